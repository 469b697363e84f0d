% DSPDKORVANESOLVER  Solve A x = b with a preconditioned Krylov method.
%
%   [x, options] = DSPDkorvanesolver(A, PREC, options, b, x0)
%
%   Runs the Krylov method named by options.solver ("cg" by default; also
%   "fcg", "gmres", "fgmres", "bcg", "sbcg", "sqmr"), preconditioned by PREC
%   from DSPDkorvanefactor, from the initial guess x0 until the stopping
%   test below is met or options.maxit matrix-vector products are done.
%   Only the lower triangle of A is read (A is taken as symmetric); a
%   matrix with entries above its diagonal only draws a warning.
%
%   Stopping test, with the relative tolerance options.restol:
%     "cg", "fcg"      an estimate of the error in the energy norm,
%                      |x - x*|_A <= restol |x*|_A, from the decrease over
%                      the last four steps (at least four steps are taken)
%     "gmres", "fgmres", "sqmr"
%                      the relative residual norm(b - A*x)/norm(b) <= restol,
%                      checked with the true residual
%     "bcg", "sbcg"    the relative residual of the recursively updated
%                      residual
%   After a method reports convergence the true relative residual is
%   computed once; on nearly singular systems it can end above restol, and
%   where it ends far above (10^4 times) a warning says so. A zero b gives
%   x = 0 at once; an x0 that solves the system is returned at once.
%
%   Inputs:   A        the sparse SPD matrix that PREC was built from
%             PREC     preconditioner struct from DSPDkorvanefactor
%             options  options struct (as returned by DSPDkorvanefactor)
%             b, x0    right-hand side and initial guess, real double
%                      vectors with size(A,1) entries
%             A, b and x0 must hold no NaN or Inf (the call is refused)
%   Outputs:  x        the solution (two outputs are required)
%             options  the options used, with the field niter (number of
%                      matrix-vector products of this solve) added last
%                      or updated in its place
%
%   The options that the solve reads: solver, restol, maxit, nrestart (the
%   restart length of "gmres" and "fgmres", 2 by default; 0 and 1 run with
%   15; the window of "fcg"), amg ("ilu" plain multilevel solve, "amli",
%   "mg"; the cycles need a PREC factored with that amg option), ncoarse
%   (the coarse corrections of the cycles: k > 0 corrects each coarse
%   system k times, each time by the next level's preconditioner and a
%   residual update; k < 0 solves it by flexible CG with at most 1 - k
%   products; 0 makes no coarse correction at all, so that the
%   preconditioner of "amli", and of "mg" with presmoother "ilu", is
%   singular and the solve stops far from the solution with a warning),
%   npresmoothing, npostmoothing, presmoother, damping, contraction.
%
%   An iteration limit ends with a warning and returns the last iterate; a
%   breakdown (a quantity the method divides by is exactly zero away from
%   the solution) and every other failure end with an error that names the
%   code and what it means.
%
%   Example:
%     [x, options] = DSPDkorvanesolver(A, PREC, options, b, zeros(size(b)));
%     printf('%d matrix-vector products\n', options.niter);
%
%   See also DSPDkorvaneinit, DSPDkorvanefactor, DSPDkorvanesol, DSPDkorvanedelete.
