% DSPDkorvanesolver with every Krylov method by its option name: each one
% solves an SPD Poisson system with the multilevel preconditioner, with the
% default stopping test and with a residual-free start; short restart
% lengths of GMRES run with 15; a zero right-hand side
% gives x = 0 at once.
A = korvane_laplace2d(20);
n = rows(A);
xs = sin((1:n)' / 7);
b = A * xs;
x0 = zeros(n, 1);
[P, po] = DSPDkorvanefactor(A, struct('droptol', 1e-2));

solvers = {'cg', 'fcg', 'gmres', 'fgmres', 'bcg', 'sbcg', 'sqmr'};
for k = 1:numel(solvers)
  s = solvers{k};
  for nr = [2 8]
    o = struct('solver', s, 'restol', 1e-10, 'maxit', 500, 'nrestart', nr);
    [x, e] = DSPDkorvanesolver(A, P, o, b, x0);
    assert(strcmp(e.solver, s), 'solver %s echoed as %s', s, e.solver);
    assert(norm(x - xs) <= 1e-6 * norm(xs), '%s nrestart %d: error %g', s, nr, norm(x - xs) / norm(xs));
    assert(e.niter >= 2 && e.niter < 500, '%s: %d products', s, e.niter);
    % starting at the solution: at most a few products
    [x2, e2] = DSPDkorvanesolver(A, P, o, b, xs);
    assert(norm(x2 - xs) <= 1e-6 * norm(xs), '%s from the solution', s);
    assert(e2.niter <= e.niter, '%s from the solution: %d products', s, e2.niter);
  end
end

% b = 0: every method answers x = 0 at once, from any start
for k = 1:numel(solvers)
  s = solvers{k};
  for start = {x0, xs}
    o = struct('solver', s, 'restol', 1e-10, 'maxit', 500);
    [x, e] = DSPDkorvanesolver(A, P, o, zeros(n, 1), start{1});
    assert(isequal(x, zeros(n, 1)), '%s with b = 0: |x| = %g', s, norm(x));
    assert(e.niter == 0, '%s with b = 0: %d products', s, e.niter);
    assert(strcmp(e.solver, s) && e.restol == 1e-10 && e.maxit == 500);
  end
end

% flexible CG with a truncation length of 0 (no earlier directions kept)
% converges; a negative length is refused (test_option_values)
[x, e] = DSPDkorvanesolver(A, P, struct('solver', 'fcg', 'nrestart', 0, 'restol', 1e-8, 'maxit', 2000), b, x0);
assert(norm(x - xs) <= 1e-5 * norm(xs));

% GMRES replaces a restart length of 1 or 0 by 15, and the work is sized
% for the length it runs with
for s = {'gmres', 'fgmres'}
  niter = [];
  for nr = [1 0 15 2]
    [x, e] = DSPDkorvanesolver(A, P, struct('solver', s{1}, 'nrestart', nr, 'restol', 1e-10), b, x0);
    assert(norm(x - xs) <= 1e-6 * norm(xs), '%s nrestart %d: error %g', s{1}, nr, norm(x - xs) / norm(xs));
    niter(end + 1) = e.niter;
  end
  assert(all(niter(1:3) == niter(3)) && niter(3) < niter(4), '%s products %s', s{1}, mat2str(niter));
end

DSPDkorvanedelete(P);
disp('test_solvers_all passed');
