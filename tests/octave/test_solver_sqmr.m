% DSPDkorvanesolver with "sqmr" on a nearly singular system whose true
% residual cannot reach restol * norm(b): the run ends with an iterate as
% good as CG's instead of a breakdown. (Exact preconditioners, exact initial
% guesses and breakdowns away from the solution: test_solver_status.)

% ---- a shifted grid Laplacian (smallest eigenvalue 4e-10): CG stops on its
% estimate with a true residual of about 5e-8 * norm(b), above restol. The
% closing checks of QMR keep failing there until a divisor of the recursion
% underflows to zero; the run ends with its iterate, which is as good.
m = 50;
T = spdiags(ones(m, 1) * [-1 2 -1], -1:1, m, m);
T(1, 1) = 1; T(m, m) = 1;
A = kron(speye(m), T) + kron(T, speye(m)) + 4e-10 * speye(m^2);
n = m^2;
randn('state', 1);
b = randn(n, 1);
[P, po] = DSPDkorvanefactor(A, DSPDkorvaneinit(A, struct()));
res = zeros(1, 2);
solvers = {'cg', 'sqmr'};
for k = 1:2
  po.solver = solvers{k};
  [x, e] = DSPDkorvanesolver(A, P, po, b, zeros(n, 1));
  res(k) = norm(b - A * x) / norm(b);
end
assert(res(2) < 1e-6 && res(2) < 10 * res(1), 'cg %g, sqmr %g', res(1), res(2));
DSPDkorvanedelete(P);
disp('test_solver_sqmr passed');
