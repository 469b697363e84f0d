% DSPDKORVANESOLVER  Solve A x = b with a preconditioned Krylov method.
%
%   [x, options] = DSPDkorvanesolver(A, PREC, options, b, x0)
%
%   Runs the Krylov method named by options.solver ("cg" by default; also
%   "fcg", "gmres", "fgmres", "bcg", "sbcg", "sqmr"), preconditioned by PREC
%   from DSPDkorvanefactor, from the initial guess x0 until the stopping
%   test below is met or its matrix-vector products reach the limit
%   options.maxit (what it counts: below).
%   Only the lower triangle of A is read (A is taken as symmetric); a
%   matrix with entries above its diagonal only draws a warning, and so
%   does a matrix that stores both triangles with a mirrored pair that
%   differs by more than 8*eps times the larger of the two (the warning
%   names the first such pair; the lower triangle is used).
%
%   The solver works on the scaled system D*A*D y = D*b, x = D*y, with D
%   the diagonal scaling of PREC's first level. Stopping test of each
%   method, with the relative tolerance options.restol (which must lie
%   between 0 and 1; any other value, NaN included, is refused):
%     "cg", "fcg"      an estimate of the error in the energy norm,
%                      |x - x*|_A <= restol |x*|_A, from the decrease over
%                      the last four steps (at least four steps are taken)
%     "gmres", "fgmres", "sqmr"
%                      the true residual of the scaled system,
%                      norm(D*(b - A*x)) <= restol*norm(D*b)
%     "bcg", "sbcg"    the same, with the recursively updated residual
%   Whatever ended the iteration, the true relative residual
%   rel = norm(b - A*x)/norm(b) of the answer is then computed once and
%   decides the outcome, by the same rule for every method (rel counts as
%   at least the rounding level below, under which it cannot be measured):
%     no message     rel <= restol, or the method met its test and
%                    rel <= 1e4*restol. That margin is what the tests
%                    allow: an energy-norm error of restol can mean a
%                    relative residual of up to sqrt(cond(A))*restol, and
%                    the residual of the scaled system one of up to
%                    max(D)/min(D) times restol.
%     a warning      (x is returned) the iteration limit; rel at the level
%                    that rounding allows (about eps*norm(|A|*|x|)/norm(b),
%                    eps times the condition number of A for a small x0)
%                    after a breakdown, a stagnation or the limit, as when
%                    restol is below the attainable accuracy; rel far above
%                    restol (1e4 times) after a met test, as with a
%                    singular preconditioner or a badly scaled system.
%     an error       a breakdown (a quantity the method divides by is
%                    exactly zero) away from the solution, and every other
%                    failure; the message names the code and its meaning.
%   A zero b gives x = 0 at once; an x0 that solves the system is returned
%   at once. b and x0 at extreme scales are solved as the same system
%   brought near 1 by a power of two, unless x0 is so much larger than b
%   that b would lose digits.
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
%   15; the window of "fcg", the number of earlier directions each new one
%   is made conjugate to: 0 keeps none, so that "fcg" converges about as
%   slowly as steepest descent), amg ("ilu" plain multilevel solve, "amli",
%   "mg"; the cycles need a PREC factored with that amg option), ncoarse
%   (the coarse corrections of the cycles: k > 0 corrects each coarse
%   system k times, each time by the next level's preconditioner and a
%   residual update; k < 0 solves it by flexible CG with at most 1 - k
%   products; 0 makes no coarse correction at all, so that the
%   preconditioner of "amli", and of "mg" with presmoother "ilu", is
%   singular: "bcg", "sbcg" and "sqmr" then end in the breakdown error;
%   "cg" and "fcg" usually meet their test far from the solution and warn,
%   "gmres" and "fgmres" run to the limit and warn (on very small systems
%   these break down too); each message names that cause), npresmoothing,
%   npostmoothing, presmoother, damping, contraction.
%
%   options.maxit counts the products with A, the one of the initial
%   residual included, as options.niter does; maxit <= 0 sets no limit. A
%   run ends at most one product above the limit: with maxit 1 every
%   method but "fcg" makes 2 products; "bcg", with two products per step,
%   ends on an even count (maxit 3 gives 4, 5 gives 6); "gmres" and
%   "fgmres" pass the limit by one where it falls on the first product of
%   a restart cycle.
%
%   The options of a call are written into PREC's parameter record and
%   stay there: a later call whose options lack a field solves with the
%   value of the last call that set it, not with the default (a maxit of
%   1e9 stays for every later call). Give each call every field it relies
%   on.
%
%   Option values are checked before the preconditioner's record takes
%   any: a text in a numeric field, a number in a text field, a negative
%   nrestart and the like are refused with the error korvane:invalidOption
%   naming the field. amg "amli" or "mg" given here on a PREC factored
%   with "ilu" (which kept no coarse systems) runs the plain multilevel
%   solve, comes back as "ilu" and prints the warning "KORVANE WARNING!"
%   ... "Will use multilevel ILU instead." once per call.
%
%   Errors carry identifiers: korvane:breakdown for a breakdown,
%   korvane:invalidOption, korvane:nonFinite, korvane:solverFailed,
%   korvane:nargin, ...; the warnings korvane:iterationLimit,
%   korvane:inaccurateSolution, korvane:upperTriangleOnly,
%   korvane:nonSymmetric and korvane:cycleDropped are silenced by
%   warning('off', ID) or
%   warning('off', 'all') (the README lists them all).
%
%   Example:
%     [x, options] = DSPDkorvanesolver(A, PREC, options, b, zeros(size(b)));
%     printf('%d matrix-vector products\n', options.niter);
%
%   Threads: the products, the sweeps of the levels and the vector work
%   run on OMP_NUM_THREADS threads (all processors where it is unset;
%   OMP_NUM_THREADS=1 for none). Each iteration runs on all of them, half
%   of them or one, whichever the iterations so far found fastest, so that
%   a busy machine does not slow the solve far below its one-thread speed.
%   The result is the same for every count.
%
%   See also DSPDkorvaneinit, DSPDkorvanefactor, DSPDkorvanesol, DSPDkorvanedelete.
