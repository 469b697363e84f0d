% DSPDKORVANEDELETE  Release the native memory of a preconditioner.
%
%   DSPDkorvanedelete(PREC)
%
%   Frees everything that DSPDkorvanefactor allocated for PREC. Afterwards
%   PREC can no longer be used; a second release is an error.
%
%   Input:    PREC  preconditioner struct from DSPDkorvanefactor
%
%   Example:
%     DSPDkorvanedelete(PREC);
%
%   See also DSPDkorvanefactor.
