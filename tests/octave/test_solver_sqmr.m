% DSPDkorvanesolver with "sqmr" where its recursion ends early: an exact
% preconditioner, an initial guess that solves the system, a breakdown away
% from the solution, and a nearly singular system whose true residual cannot
% reach restol * norm(b).
o = struct('solver', 'sqmr');

% ---- an exact preconditioner: the first step solves the system
e3 = ones(3, 1);
systems = {speye(50), struct(), sparse([2 -1; -1 2]), struct(), ...
           spdiags([-e3 2*e3 -e3], -1:1, 3, 3), struct('droptol', 0, 'droptolS', 0)};
for k = 1:2:numel(systems)
  A = systems{k};
  n = rows(A);
  xs = (1:n)' / n;
  b = A * xs;
  [P, po] = DSPDkorvanefactor(A, systems{k + 1});
  [x, e] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1));
  assert(norm(x - xs) <= 1e-15 * norm(xs), 'order %d: error %g', n, norm(x - xs));
  assert(e.niter, 2);
  DSPDkorvanedelete(P);
end

% ---- an initial guess that solves the system comes back as it is
A = gallery('poisson', 40);
n = rows(A);
[P, po] = DSPDkorvanefactor(A, struct());
[x, e] = DSPDkorvanesolver(A, P, o, A * ones(n, 1), ones(n, 1));
assert(isequal(x, ones(n, 1)));
assert(e.niter, 1);
DSPDkorvanedelete(P);

% ---- p'Ap = 0 at once, far from the solution: the breakdown stays an error
A = sparse([1 0; 0 -1]);
[P, po] = DSPDkorvanefactor(A, struct());
korvane_expect_error(sprintf(['iterative solver breaks down.\nMost likely you need to recompute KORVANE ' ...
                              'preconditioner using a smaller `options.droptol''']), ...
                     @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, o, [1; 1], [0; 0]));
DSPDkorvanedelete(P);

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
