% DSPDkorvanesolver at its edges: systems of order 1 to 4 with every method
% and window length, extreme pairs of b and x0, invalid tolerances, a
% tolerance below what rounding allows, a single-precision preconditioner
% on a 2 x 2 system, a badly scaled system, and messages printed once per
% solve. Status 0 (no word) always means a true relative residual of at
% most 1e4 restol.
solvers = {'cg', 'fcg', 'gmres', 'fgmres', 'bcg', 'sbcg', 'sqmr'};
warn = '!!! KORVANE Warning !!!';
rounding = 'at the level that rounding allows';

% ---- order 1 to 4, windows of 2, n and 30: the exact answer, no error
for n = 1:4
  A = spdiags(ones(n, 1) * [-1 3 -1], -1:1, n, n);
  b = (1:n)';
  [P, o] = DSPDkorvanefactor(A, struct());
  for k = 1:numel(solvers)
    for nr = unique([2 n 30])
      o.solver = solvers{k};
      o.nrestart = nr;
      out = evalc('[x, e] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1));');
      assert(isempty(out) && norm(b - A * x) <= 1e-14 * norm(b), '%s n %d nrestart %d: %s', solvers{k}, n, nr, out);
    end
  end
  DSPDkorvanedelete(P);
end

% ---- b and x0 at extreme scales: never a wrong answer without a word. A
% pair is solved at a scale near 1 (so (2^8 b, 2^8 x0) gives 2^8 times the
% answer of (b, x0), to the bit), unless x0 is so much larger than b that b
% would lose digits: then it is solved as given.
A = gallery('poisson', 10);
n = rows(A);
[P, o] = DSPDkorvanefactor(A, struct());
pairs = [1e-300 1e30; 1e-320 1e6; 1e300 1e-300; 1 1e300; 1e-200 0; 1e200 1];
for c = 1:rows(pairs)
  b = pairs(c, 1) * ones(n, 1);
  x0 = pairs(c, 2) * ones(n, 1);
  for s = {'cg', 'gmres', 'sqmr'}
    o.solver = s{1};
    out = evalc('[x, e] = DSPDkorvanesolver(A, P, o, b, x0);');
    rel = norm(b - A * x) / norm(b);
    tag = sprintf('%s, b %g x0 %g', s{1}, pairs(c, 1), pairs(c, 2));
    assert(~isempty(out) || rel <= 1e4 * sqrt(eps), '%s: relative residual %g without a word', tag, rel);
    if pairs(c, 1) >= 1e-200 && pairs(c, 2) <= pairs(c, 1)   % x0 no larger than b: solved as usual
      assert(isempty(out) && rel <= 1e-7, '%s: %g %s', tag, rel, out);
      % solved at a scale near 1, so (2^8 b, 2^8 x0) runs the same iterates
      out2 = evalc('[x2, e2] = DSPDkorvanesolver(A, P, o, 2^8 * b, 2^8 * x0);');
      assert(isequal(x2, 2^8 * x) && e2.niter == e.niter && isempty(out2), '%s: not the same iterates at 2^8', tag);
    else                                                      % x0 far too large: the rounding level
      assert(~isempty(strfind(out, rounding)) && any(x), '%s: %s', tag, out);
    end
  end
end
DSPDkorvanedelete(P);

% ---- restol must lie in (0, 1): the invalid-tolerance error, before any
% work and before the preconditioner's record keeps the value
invalid = ['iterative solver exited with error code -4: invalid tolerance, ' ...
           '`options.restol'' must lie between 0 and 1.'];
A = gallery('poisson', 5);
[P, o] = DSPDkorvanefactor(A, struct());
for s = {'cg', 'fcg', 'gmres', 'bcg', 'sqmr'}
  for r = [NaN Inf -Inf -1 0 1]
    o.solver = s{1};
    o.restol = r;
    korvane_expect_error(invalid, @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, o, ones(25, 1), zeros(25, 1)));
    % a later call without the field solves with the tolerance kept before
    [x, e] = DSPDkorvanesolver(A, P, struct('solver', s{1}), ones(25, 1), zeros(25, 1));
    assert(norm(ones(25, 1) - A * x) <= 1e-7 * 5, '%s after restol %g', s{1}, r);
  end
end
DSPDkorvanedelete(P);

% ---- restol below the attainable accuracy on a well-conditioned matrix:
% every method returns x at the rounding level, and warns only with that
% cause. The level, eps norm(|A| |x|)/norm(b), is what any BLAS kernel's
% rounding allows; the answers end between a tenth and a third of it
A = gallery('tridiag', 50);
b = A * ones(50, 1);
[P, o] = DSPDkorvanefactor(A, struct());
for k = 1:numel(solvers)
  for r = [1e-16 1e-20 1e-170]
    o.solver = solvers{k};
    o.restol = r;
    out = evalc('[x, e] = DSPDkorvanesolver(A, P, o, b, zeros(50, 1));');
    rel = norm(b - A * x) / norm(b);
    level = eps * norm(abs(A) * abs(x)) / norm(b);
    assert(rel <= 2 * level, '%s restol %g: %g, rounding level %g', solvers{k}, r, rel, level);
    assert(isempty(out) || (~isempty(strfind(out, rounding)) && isempty(strfind(out, 'singular'))), ...
           '%s restol %g: %s', solvers{k}, r, out);
    assert(~isempty(out) || rel <= 1e4 * r, '%s restol %g: %g without a word', solvers{k}, r, rel);
  end
end
DSPDkorvanedelete(P);

% ---- a single-precision preconditioner on a 2 x 2 system: GMRES applies it
% to its whole correction, whose rounding the next cycle removes
A = sparse([2.6 -2.1; -2.1 2.6]);
b = [-1.3; 1.4];
[P, o] = DSPDkorvanefactor(A, struct('mixedprecision', 1));
for k = 1:numel(solvers)
  o.solver = solvers{k};
  out = evalc('[x, e] = DSPDkorvanesolver(A, P, o, b, [0; 0]);');
  assert(isempty(out) && norm(b - A * x) <= sqrt(eps) * norm(b), '%s: %g %s', solvers{k}, norm(b - A * x), out);
end
DSPDkorvanedelete(P);

% ---- a badly scaled system: GMRES tests the residual of the scaled system,
% which here says little about norm(b - A*x); the warning says so
K = gallery('poisson', 40);
n = rows(K);
D = spdiags(logspace(0, 8, n)', 0, n, n);
A = D * K * D;
randn('seed', 1);
b = randn(n, 1);
[P, o] = DSPDkorvanefactor(A, struct());
o.solver = 'gmres';
o.nrestart = 30;
out = evalc('[x, e] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1));');
rel = norm(b - A * x) / norm(b);
assert(rel > 1e4 * sqrt(eps) && ~isempty(strfind(out, 'the residual of the scaled system says little')), '%g: %s', rel, out);
DSPDkorvanedelete(P);

% ---- the AMLI cycle without coarse corrections on small systems: the
% failures name the singular preconditioner as their cause
singular = 'so the preconditioner is most likely singular';
for n = 3:4
  A = sparse(gallery('lehmer', n));
  b = (1:n)';
  [P, o] = DSPDkorvanefactor(A, struct('amg', 'amli', 'ncoarse', 0, 'condest', 1.5, 'droptol', 0.1));
  assert(numel(P) == 2);
  failures = 0;
  for k = 1:numel(solvers)
    o.solver = solvers{k};
    try
      out = evalc('[x, e] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1));');
    catch err
      out = err.message;
      failures += 1;
    end
    assert(~isempty(strfind(out, singular)), '%s n %d: %s', solvers{k}, n, out);
  end
  assert(failures >= 4, 'n %d: %d breakdowns', n, failures);
  DSPDkorvanedelete(P);
end

% ---- the multigrid cycle refusing its ILU smoother (factors without the
% coarse reduction) says so once per solve; the output of the C library is
% seen only by a separate process
mexdir = fileparts(which('DSPDkorvanesolver'));
script = [sprintf('addpath(''%s''); ', mexdir) ...
          'A = gallery(''poisson'', 30); b = A * ones(900, 1); ' ...
          '[P, o] = DSPDkorvanefactor(A, struct(''amg'', ''mg'', ''presmoother'', ''ilu'', ''coarsereduce'', 0)); ' ...
          'for k = 1:2, [x, e] = DSPDkorvanesolver(A, P, o, b, zeros(900, 1)); end, ' ...
          'printf(''niter %d\n'', e.niter); DSPDkorvanedelete(P);'];
octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
[status, out] = system(sprintf('"%s" --no-gui --norc --no-history --quiet --eval "%s" 2>&1', octave, script));
assert(status == 0, out);
lines = numel(strfind(out, 'Error! Multigrid AMG solver. For ILU smoother option'));
niter = sscanf(out(strfind(out, 'niter'):end), 'niter %d');
assert(lines == 2 && niter > 10, 'two solves of %d products printed %d lines: %s', niter, lines, out);
disp('test_solver_edges passed');
