% DSPDKORVANESOL  Apply the multilevel preconditioner once.
%
%   y = DSPDkorvanesol(PREC, b)
%
%   Returns y = M^-1 b, where M is the multilevel preconditioner PREC built
%   by DSPDkorvanefactor.
%
%   Inputs:   PREC  preconditioner struct from DSPDkorvanefactor
%             b     real double vector with PREC(1).n entries
%   Output:   y     the preconditioned vector
%
%   Example:
%     y = DSPDkorvanesol(PREC, b);
%
%   See also DSPDkorvanefactor, DSPDkorvanesolver, DSPDkorvanedelete.
