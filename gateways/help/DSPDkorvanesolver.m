% DSPDKORVANESOLVER  Solve A x = b with a preconditioned Krylov method.
%
%   [x, options] = DSPDkorvanesolver(A, PREC, options, b, x0)
%
%   Runs the Krylov method named by options.solver ("cg" by default),
%   preconditioned by PREC from DSPDkorvanefactor, from the initial guess x0
%   until the relative residual reaches options.restol or options.maxit
%   iterations are done.
%
%   Inputs:   A        the sparse SPD matrix that PREC was built from
%             PREC     preconditioner struct from DSPDkorvanefactor
%             options  options struct (as returned by DSPDkorvanefactor)
%             b, x0    right-hand side and initial guess, real double
%                      vectors with size(A,1) entries
%             A, b and x0 must hold no NaN or Inf (the call is refused)
%   Outputs:  x        the solution
%             options  the options used, with the field niter (number of
%                      matrix-vector products of this solve) added last
%                      or updated in its place
%
%   Example:
%     [x, options] = DSPDkorvanesolver(A, PREC, options, b, zeros(size(b)));
%     printf('%d matrix-vector products\n', options.niter);
%
%   See also DSPDkorvaneinit, DSPDkorvanefactor, DSPDkorvanesol, DSPDkorvanedelete.
