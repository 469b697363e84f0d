% DSPDkorvanesolver: argument checks and their order, the solve against a
% dense solution, options written into the record and echoed, "niter", and
% the iteration-limit warning.
A = korvane_laplace2d(15);
n = rows(A);
b = A * ((1:n)' / n);
x0 = zeros(n, 1);
[P, po] = DSPDkorvanefactor(A, struct());

% ---- checks in their order
korvane_expect_error('five input arguments required.', @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct(), b));
korvane_expect_error('two output arguments required.', @() korvane_call_outputs(1, @DSPDkorvanesolver, A, P, struct(), b, x0));
korvane_expect_error('two output arguments required.', @() korvane_call_outputs(3, @DSPDkorvanesolver, A, P, struct(), b, x0));
korvane_expect_error('Third input must be a structure.', @() korvane_call_outputs(2, @DSPDkorvanesolver, 'x', P, 1, b, x0));
korvane_expect_error('First input must be a matrix.', @() korvane_call_outputs(2, @DSPDkorvanesolver, 'x', P, struct(), b, x0));
korvane_expect_error('First input must be a square matrix.', @() korvane_call_outputs(2, @DSPDkorvanesolver, sparse(3, 4), P, struct(), b, x0));
korvane_expect_error('KORVANE: input matrix must be in sparse format.', @() korvane_call_outputs(2, @DSPDkorvanesolver, full(A), P, struct(), b, x0));
korvane_expect_error('KORVANE: input matrix must be real.', @() korvane_call_outputs(2, @DSPDkorvanesolver, A * 1i, P, struct(), b, x0));
korvane_expect_error('KORVANE: the options structure has no elements.', ...
             @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct('a', {}), b, x0));
korvane_expect_error('KORVANE: the order of the matrix (16) differs from the order of the preconditioner (225).', ...
             @() korvane_call_outputs(2, @DSPDkorvanesolver, korvane_laplace2d(4), P, struct(), ones(16, 1), zeros(16, 1)));
vmsg = sprintf('KORVANE: the right-hand side b must be a vector with %d entries.', n);
korvane_expect_error(vmsg, @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct(), b(2:end), x0));
korvane_expect_error(vmsg, @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct(), [b b], x0));
korvane_expect_error('KORVANE: the right-hand side b must be a real full double vector.', ...
             @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct(), b + 1i, x0));
korvane_expect_error('KORVANE: the initial guess x0 must be a real full double vector.', ...
             @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct(), b, single(x0)));
korvane_expect_error(sprintf('KORVANE: the initial guess x0 must be a vector with %d entries.', n), ...
             @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct(), b, [x0; 0]));
korvane_expect_error('KORVANE: option `maxit'' must be a finite number.', ...
             @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct('maxit', NaN), b, x0));
korvane_expect_error('KORVANE: option `restol'' must not be empty.', ...
             @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct('restol', []), b, x0));

% ---- the solve, with the options echo
o = struct('restol', 1e-10, 'maxit', 200.9, 'solver', 'nosuchmethod', 'note', 'abc', ...
           'extra', [1; 2; 3], 'nrestart', int16(5), 'coarsereduce', 7, 'amg', 'ilu');
[x, e] = DSPDkorvanesolver(A, P, o, b, x0);
xs = A \ b;
assert(norm(x - xs) <= 1e-7 * norm(xs));
names = fieldnames(o);
assert(isequal(fieldnames(e), [names; {'niter'}]));   % niter appended last
assert(e.restol, 1e-10); assert(e.maxit, 200); assert(e.solver, 'cg');
assert(e.note, 'abc'); assert(e.extra, [1; 2; 3]); assert(e.coarsereduce, 7);
assert(isa(e.nrestart, 'int16') && e.nrestart == 5);
assert(e.niter >= 1 && e.niter <= 200 && e.niter == fix(e.niter));
% niter present: stays in its position
o2 = struct('niter', -1, 'maxit', 300);
[x2, e2] = DSPDkorvanesolver(A, P, o2, b, x0);
assert(isequal(fieldnames(e2), {'niter'; 'maxit'}));
assert(e2.niter, e.niter);   % same system, same record settings apart from maxit
% the options stay in the record: a later solve without them uses them
[x3, e3] = DSPDkorvanesolver(A, P, struct(), b, x0);
assert(isequal(fieldnames(e3), {'niter'}));
assert(e3.niter, e.niter);
assert(isequal(x3, x));
% only the lower triangle of A is read (the preconditioner is kept)
Au = tril(A) + 3 * triu(sprandn(n, n, 0.05), 1);
[x4, e4] = DSPDkorvanesolver(Au, P, struct(), b, x0);
assert(isequal(x4, x3));
% the initial guess is used: starting at the solution needs no more work
[x5, e5] = DSPDkorvanesolver(A, P, struct(), b, xs);
assert(e5.niter <= e.niter && norm(x5 - xs) <= 1e-7 * norm(xs));

% ---- the iteration limit: a warning, both outputs returned
out = evalc('[x6, e6] = DSPDkorvanesolver(A, P, struct(''maxit'', 1, ''restol'', 1e-14), b, x0);');
assert(~isempty(strfind(out, sprintf(['!!! KORVANE Warning !!!\nnumber of iteration steps exceeded ' ...
        'its limit.\nEither increase `options.maxit''\n or recompute KORVANE preconditioner ' ...
        'using a smaller `options.droptol''\n']))));
assert(isequal(size(x6), [n 1]) && e6.maxit == 1);
DSPDkorvanedelete(P);
disp('test_solver_spd passed');
