% DSPDKORVANEFACTOR  Build the multilevel preconditioner of a sparse SPD matrix.
%
%   [PREC, options] = DSPDkorvanefactor(A, options)
%   [PREC, options, flag, S, tv] = DSPDkorvanefactor(A, options)
%   [PREC, options, flag, S, tv] = DSPDkorvanefactor(A, options, PREC, tv)
%
%   Scales and reorders A level by level, factors the leading block of each
%   level by an incomplete LDL^T with inverse-based dropping (pivots whose
%   inverse factor would grow past options.condest are passed on to the
%   next level) and continues with the approximate Schur complement, until
%   the remainder is factored by dense Cholesky or a complete incomplete
%   LDL^T. Only the lower triangle of A is read: a matrix with entries
%   above its diagonal only, or one that stores both triangles and is not
%   symmetric (a mirrored pair apart by more than 8*eps times the larger
%   of the two), draws a warning.
%
%   Inputs:   A        sparse symmetric positive definite matrix (real double)
%             options  struct from DSPDkorvaneinit, possibly changed
%   Outputs:  PREC     1 x nlev struct array, one element per level, with the
%                      fields n, nB, L, D, U, E, F, rowscal, colscal, p, invq,
%                      param, ptr, isreal, isdefinite, issymmetric,
%                      ishermitian, issingle, A_H, errorL, errorU, errorS;
%                      param and ptr are handles of the native records
%             options  the options actually used (condest and elbow as the
%                      factorization left them)
%             flag, S, tv  (five-output form) interrupt flag, Schur
%                      complement and test vector of a dynamic test vector
%
%   Dynamic test vector (options.typetv neither "none" nor "static", first
%   vector in options.tv): the factorization stops on every level it opens
%   and returns an interrupted PREC with flag = -1 (the two-output form
%   stops as well, it only does not hand out flag, S and tv). S is the
%   level's matrix (lower triangle) and tv its current test vector: tv has
%   size(A, 1) entries, of which the first size(S, 1) belong to the level
%   (the rest is not used). Compute a new test vector of at least size(S, 1)
%   entries and continue with the four-input form, passing the
%   interrupted PREC and the new vector; the options of a continuing call do
%   not change the factorization. Repeat until flag is 0 (then S and tv are
%   empty). An interrupted PREC cannot be applied or used by the solver.
%   A four-input call whose third input is numeric is an ordinary call.
%
%   A, options.tv and the new test vector of a continuing call must hold no
%   NaN or Inf: such a call is refused before any work (a refused continuing
%   call leaves PREC waiting as it was). A factorization whose arithmetic
%   produces a NaN or Inf ends with an error and hands nothing out.
%
%   Scales: a static options.tv whose largest entry lies outside 2^+-32 is
%   brought near 1 by an exact power of two first, which leaves the
%   factorization as it is. With options.mixedprecision 1 (a hierarchy in
%   single precision) an A whose largest entry lies outside 2^+-64 is
%   factored as 4^k A, its largest entry brought to [1, 4): L and D are
%   those of A, but rowscal and colscal of PREC(1) then hold the scaling of
%   4^k A, and 2^k times them is the scaling of A. The power 2^k stays with
%   the native records; DSPDkorvanesol and DSPDkorvanesolver apply it, so
%   that the results are those of A.
%
%   A must be positive definite. A diagonal entry <= 0 is refused before
%   any work ("the matrix is not positive definite: A(k,k) = v <= 0"). A
%   factorization that meets a pivot <= 0 ends with an error and hands
%   nothing out: the status message, then a line with the pivot, its row of
%   A and the cause, which factorizations in double precision (and without
%   the test vector) tell apart: the matrix is not positive definite
%   (korvane:notPositiveDefinite, also for the diagonal check); or only
%   single precision breaks down (korvane:singlePrecision: mixedprecision
%   1 on a matrix too ill-conditioned for it; factor with 0);
%   or only the test-vector compensation does (korvane:factorFailed;
%   options.typetv, try "none"). The last level shifts an exactly zero
%   pivot instead and warns.
%
%   Cycles: with options.amg "amli" or "mg" given here (not only to the
%   solver) every level keeps its matrix, which the cycles need.
%   options.ncoarse sets the coarse corrections of these cycles in the
%   solver; ncoarse = 0 makes none, so that the preconditioner of "amli",
%   and of "mg" with presmoother "ilu", is singular. What the solver then
%   does depends on the method: "bcg", "sbcg" and "sqmr" end in the
%   breakdown error; "cg" and "fcg" usually meet their test far from the
%   solution and warn, "gmres" and "fgmres" run to options.maxit and warn
%   (on very small systems these break down too). Each message names the
%   singular preconditioner as the cause (see DSPDkorvanesolver).
%
%   Option values: droptol and droptolS are numbers >= 0 (Inf drops every
%   off-diagonal entry of the factors, or of the Schur complements:
%   droptol Inf gives a diagonal preconditioner of one level); condest is
%   a number > 0, a bound below 1 acts as 1 and comes back as 1, Inf
%   passes no pivot on (the whole matrix is one level). Text fields
%   (ordering, amg, solver, ...) take texts, numeric fields numbers. Any
%   other value, NaN included, is refused before any work with the error
%   korvane:invalidOption, whose message names the field and what it
%   accepts.
%
%   Errors carry identifiers (err.identifier), among them korvane:nargin,
%   korvane:invalidInput, korvane:nonFinite, korvane:invalidOption,
%   korvane:factorFailed, korvane:memory; warnings too, e.g.
%   korvane:droptolSRatio for the droptolS advice and
%   korvane:zeroPivotsShifted: warning('off', ID) silences one (the README
%   lists them all).
%
%   The native memory stays allocated until DSPDkorvanedelete(PREC).
%
%   Example:
%     A = gallery('poisson', 100);  b = A * ones(size(A, 1), 1);
%     options = DSPDkorvaneinit(A, struct('droptol', [], 'condest', []));
%     options.condest = 10;   % the defaults of the two fields, then a change
%     [PREC, options] = DSPDkorvanefactor(A, options);
%     [x, options] = DSPDkorvanesolver(A, PREC, options, b, zeros(size(b)));
%     DSPDkorvanedelete(PREC);
%
%   Threads: the orderings and the factorization of each level run in the
%   calling thread; the scalings, copies and coupling blocks run on
%   OMP_NUM_THREADS threads (all processors where it is unset), which also
%   make the level sets that the solver's threads sweep by. The result is
%   the same for every count.
%
%   See also DSPDkorvaneinit, DSPDkorvanesolver, DSPDkorvanesol, DSPDkorvanedelete.
