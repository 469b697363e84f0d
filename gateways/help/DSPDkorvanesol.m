% DSPDKORVANESOL  Apply the multilevel preconditioner once.
%
%   y = DSPDkorvanesol(PREC, b)
%
%   Returns y = M^-1 b, where M is the multilevel preconditioner PREC built
%   by DSPDkorvanefactor.
%
%   Inputs:   PREC  preconditioner struct from DSPDkorvanefactor
%             b     real double vector with PREC(1).n entries, no NaN or Inf
%   Output:   y     the preconditioned vector
%
%   A single-precision PREC (issingle 1) takes a b whose scaled entries
%   float does not hold (the largest outside 2^+-64) at a power of two that
%   brings them near 1, and gives y at the scale of b; b within that range
%   is applied as it is.
%
%   Example:
%     y = DSPDkorvanesol(PREC, b);
%
%   See also DSPDkorvanefactor, DSPDkorvanesolver, DSPDkorvanedelete.
