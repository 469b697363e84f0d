% DSPDkorvanesolver's status on odd systems: an exact preconditioner or an
% exact initial guess is a success for every method, a breakdown away from
% the solution stays an error, the scale of b and A changes nothing, a stop
% far from the solution is reported, an upper triangle draws a warning, and
% failures say their code and meaning.
solvers = {'cg', 'fcg', 'gmres', 'fgmres', 'bcg', 'sbcg', 'sqmr'};
tri = @(m) spdiags(ones(m, 1) * [-1 2 -1], -1:1, m, m);

% ---- exact preconditioners: the first step solves the system
exact = {
  'identity 50', speye(50), struct()
  '2 x 2', sparse([2 -1; -1 2]), struct()
  'tridiagonal 3', tri(3), struct('droptol', 1e-4, 'droptolS', 1e-5)
  'tridiagonal 10', tri(10), struct('condest', 50, 'droptol', 1e-6, 'droptolS', 1e-7)
};
for c = 1:rows(exact)
  A = exact{c, 2};
  n = rows(A);
  b = A * (1:n)' / n;
  [P, o] = DSPDkorvanefactor(A, exact{c, 3});
  for k = 1:numel(solvers)
    o.solver = solvers{k};
    [x, e] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1));
    assert(norm(b - A * x) <= 1e-12 * norm(b), '%s %s: residual %g', exact{c, 1}, solvers{k}, norm(b - A * x) / norm(b));
  end
  DSPDkorvanedelete(P);
end

% ---- a warm restart from the exact solution: one product, x0 returned
A = korvane_laplace2d(40);
n = rows(A);
b = A * ones(n, 1);
[P, o] = DSPDkorvanefactor(A, struct());
for k = 1:numel(solvers)
  o.solver = solvers{k};
  [x, e] = DSPDkorvanesolver(A, P, o, b, ones(n, 1));
  assert(isequal(x, ones(n, 1)) && e.niter == 1, '%s from the solution: %d products', solvers{k}, e.niter);
end
DSPDkorvanedelete(P);

% ---- a breakdown away from the solution stays an error: with the
% preconditioner of the identity, CG meets p'Ap = 0 on diag(1, -1) at once
[P, o] = DSPDkorvanefactor(speye(2), struct());
breakdown = sprintf(['iterative solver breaks down (error code -3: a quantity it must divide by ' ...
                     'is exactly zero).\nMost likely you need to recompute KORVANE preconditioner ' ...
                     'using a smaller `options.droptol''']);
for s = {'cg', 'fcg', 'bcg', 'sbcg', 'sqmr'}
  o.solver = s{1};
  korvane_expect_error(breakdown, @() korvane_call_outputs(2, @DSPDkorvanesolver, sparse([1 0; 0 -1]), P, o, [1; 1], [0; 0]));
end
% every other failure names its code and meaning in one error
korvane_expect_error(['iterative solver exited with error code -4: invalid tolerance, ' ...
                      '`options.restol'' must lie between 0 and 1.'], ...
                     @() korvane_call_outputs(2, @DSPDkorvanesolver, speye(2), P, struct('restol', 0), [1; 1], [0; 0]));
DSPDkorvanedelete(P);

% ---- the scale of b and of A: the iterations of scale 1
A0 = korvane_laplace2d(50);
n = rows(A0);
b0 = A0 * ones(n, 1);
[P, o] = DSPDkorvanefactor(A0, struct());
for s = {'cg', 'sqmr', 'gmres'}
  o.solver = s{1};
  [x1, e1] = DSPDkorvanesolver(A0, P, o, b0, zeros(n, 1));
  for scale = [1e-300 1e-200 1e-100 1e-50 1e50 1e100 1e150 1e200 1e300]
    [x, e] = DSPDkorvanesolver(A0, P, o, scale * b0, zeros(n, 1));
    assert(e.niter == e1.niter, '%s, b scaled by %g: %d products, %d at scale 1', s{1}, scale, e.niter, e1.niter);
    assert(norm(x / scale - x1) <= 1e-10 * norm(x1), '%s, b scaled by %g', s{1}, scale);
  end
end
DSPDkorvanedelete(P);
% near the ends of the range: b = 1e308 [1; 1] has the solution 1e308 [1; 1]
A = sparse([2 -1; -1 2]);
[P, o] = DSPDkorvanefactor(A, struct());
for k = 1:numel(solvers)
  o.solver = solvers{k};
  for scale = [1e308 1e-320]
    [x, e] = DSPDkorvanesolver(A, P, o, scale * [1; 1], [0; 0]);
    assert(norm(x / scale - [1; 1]) <= 1e-6, '%s, b = %g [1; 1]: x = %s', solvers{k}, scale, mat2str(x));
  end
end
DSPDkorvanedelete(P);
% A scaled by c: with k even the level scaling takes up 2^k exactly, and the
% solve of c 2^k A equals that of c A to the bit, so an extreme scale runs
% as its reduced scale c in [1, 4) does
for scale = [1e-300 1e-200 1e-100 1e100 1e200 1e300]
  k = 2 * floor(log2(scale) / 2);
  c = scale / 2^k;
  [Pc, oc] = DSPDkorvanefactor(c * A0, struct());
  [Ps, os] = DSPDkorvanefactor(scale * A0, struct());
  [xc, ec] = DSPDkorvanesolver(c * A0, Pc, oc, b0, zeros(n, 1));
  [xs, es] = DSPDkorvanesolver(scale * A0, Ps, os, b0, zeros(n, 1));
  assert(es.niter == ec.niter && isequal(xs * 2^k, xc), 'A scaled by %g', scale);
  assert(norm(b0 - scale * A0 * xs) <= 1e-8 * norm(b0));
  DSPDkorvanedelete(Pc);
  DSPDkorvanedelete(Ps);
end

% ---- a singular preconditioner: the cycles without coarse corrections
A = korvane_laplace2d(100);
n = rows(A);
b = A * ones(n, 1);
for cycle = {struct('amg', 'amli', 'ncoarse', 0), struct('amg', 'mg', 'presmoother', 'ilu', 'ncoarse', 0)}
  [P, o] = DSPDkorvanefactor(A, cycle{1});
  out = evalc('[x, e] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1));');
  rel = norm(b - A * x) / norm(b);
  assert(rel > 0.1, 'a zero coarse part: relative residual %g', rel);
  want = sprintf('the true relative residual norm(b - A*x)/norm(b) = %.2e is far above', rel);
  cause = sprintf('With `options.ncoarse'' = 0 the "%s" cycle makes no coarse correction', cycle{1}.amg);
  assert(~isempty(strfind(out, '!!! KORVANE Warning !!!')) && ~isempty(strfind(out, want)) ...
         && ~isempty(strfind(out, cause)), 'warning: %s', out);
  assert(isfield(e, 'niter') && e.niter > 0);
  % with coarse corrections the same cycle converges without a word
  o.ncoarse = 1;
  out = evalc('[x, e] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1));');
  assert(isempty(out) && norm(b - A * x) <= 1e-6 * norm(b), 'ncoarse 1: %s', out);
  DSPDkorvanedelete(P);
end

% ---- a matrix given as its upper triangle: its diagonal is used, with a warning
A = korvane_laplace2d(10);
n = rows(A);
b = A * ones(n, 1);
upper = sprintf('A has entries above its diagonal but none below it');
out = evalc('[P, o] = DSPDkorvanefactor(triu(A), struct());');
assert(~isempty(strfind(out, upper)), 'factor: %s', out);
out = evalc('[x, e] = DSPDkorvanesolver(triu(A), P, o, b, zeros(n, 1));');
assert(~isempty(strfind(out, upper)), 'solver: %s', out);
assert(norm(x - b ./ diag(A)) <= 1e-10 * norm(x));   % the diagonal system
DSPDkorvanedelete(P);
% a whole matrix, its lower triangle and a diagonal one draw no warning
for M = {A, tril(A), speye(n)}
  out = evalc('[P, o] = DSPDkorvanefactor(M{1}, struct()); [x, e] = DSPDkorvanesolver(M{1}, P, o, b, zeros(n, 1));');
  assert(isempty(out), 'no warning expected: %s', out);
  DSPDkorvanedelete(P);
end
disp('test_solver_status passed');
