% DSPDkorvanesolver with "sqmr" on nearly singular systems whose true
% residual cannot reach restol * norm(b): the run ends with an iterate as
% good as CG's and the warning that rounding allows no better, instead of a
% breakdown error or a plain success. (Exact preconditioners, exact initial
% guesses and breakdowns away from the solution: test_solver_status.)

% ---- shifted grid Laplacians (smallest eigenvalues 4e-10 and 4e-11): CG
% stops on its estimate with a true residual of about 5e-8 * norm(b), above
% restol. The closing checks of QMR keep failing there until a divisor of
% the recursion underflows to zero; the iterate is as good as CG's.
rounding = 'at the level that rounding allows';
for c = [50 4e-10 1.49e-8; 40 4e-11 1e-10]'
  m = c(1);
  T = spdiags(ones(m, 1) * [-1 2 -1], -1:1, m, m);
  T(1, 1) = 1; T(m, m) = 1;
  A = kron(speye(m), T) + kron(T, speye(m)) + c(2) * speye(m^2);
  n = m^2;
  randn('state', 1);
  b = randn(n, 1);
  [P, po] = DSPDkorvanefactor(A, DSPDkorvaneinit(A, struct()));
  po.restol = c(3);
  res = zeros(1, 2);
  solvers = {'cg', 'sqmr'};
  for k = 1:2
    po.solver = solvers{k};
    out = evalc('[x, e] = DSPDkorvanesolver(A, P, po, b, zeros(n, 1));');
    res(k) = norm(b - A * x) / norm(b);
    assert(isempty(out) || ~isempty(strfind(out, rounding)), '%s shift %g: %s', solvers{k}, c(2), out);
    assert(~isempty(out) || res(k) <= 1e4 * c(3), '%s shift %g: %g without a word', solvers{k}, c(2), res(k));
  end
  % sqmr's own closing check failed: not a plain success
  assert(~isempty(strfind(out, rounding)), 'sqmr shift %g: %s', c(2), out);
  assert(res(2) < 1e-5 && res(2) < 10 * res(1), 'shift %g: cg %g, sqmr %g', c(2), res(1), res(2));
  DSPDkorvanedelete(P);
end
disp('test_solver_sqmr passed');
