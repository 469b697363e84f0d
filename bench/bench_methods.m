function M = bench_methods(have_ours)
% The methods of the benchmark; each returns setup and solve seconds (wall
% time), the number of stored factor entries, iterations, the true relative
% residual and, for our plain multilevel solve, the bytes one iteration
% moves (bench_iteration_bytes; NaN for the others).
% maxn: larger problems skip the method (the cycles cost several plain
% applications per iteration; the whole run must stay near 15 minutes).
% threaded: the method runs a second time on all threads (run_bench); the
% others run on one thread only.
M = struct('name', {}, 'run', {}, 'maxn', {}, 'threaded', {});
if have_ours
  M(end+1) = struct('name', 'ours-default', 'run', @(A, b, tol) run_ours(A, b, tol, struct()), 'maxn', Inf, 'threaded', true);
  M(end+1) = struct('name', 'ours-tuned', 'run', @(A, b, tol) run_ours(A, b, tol, bench_tuned_options()), 'maxn', Inf, 'threaded', true);
  M(end+1) = struct('name', 'ours-amli', 'run', @(A, b, tol) run_ours(A, b, tol, struct('amg', 'amli', 'ncoarse', 2)), 'maxn', 3e5, 'threaded', false);
  M(end+1) = struct('name', 'ours-mg', 'run', @(A, b, tol) run_ours(A, b, tol, struct('amg', 'mg')), 'maxn', 3e5, 'threaded', false);
  M(end+1) = struct('name', 'ours-rcm', 'run', @(A, b, tol) run_ours(A, b, tol, struct('ordering', 'rcm')), 'maxn', 3e5, 'threaded', false);
  M(end+1) = struct('name', 'ours-nocoarsered', 'run', @(A, b, tol) run_ours(A, b, tol, struct('coarsereduce', 0)), 'maxn', 3e5, 'threaded', false);
end
M(end+1) = struct('name', 'ichol0+pcg', 'run', @(A, b, tol) run_ichol(A, b, tol, struct('type', 'nofill')), 'maxn', Inf, 'threaded', false);
for t = [1e-2 1e-3 1e-4]
  M(end+1) = struct('name', sprintf('ict%g+pcg', t), ...
                    'run', @(A, b, tol) run_ichol(A, b, tol, struct('type', 'ict', 'droptol', t)), 'maxn', Inf, 'threaded', false);
end
M(end+1) = struct('name', 'chol', 'run', @run_chol, 'maxn', Inf, 'threaded', false);
end

function r = result()
r = struct('setup', 0, 'solve', 0, 'nnzfactor', 0, 'iter', -1, 'relres', NaN, 'note', '', 'bytes', NaN);
end

function r = run_ours(A, b, tol, extra)
r = result();
n = size(A, 1);
options = DSPDkorvaneinit(A, struct());
names = fieldnames(extra);
for i = 1:numel(names)
  options.(names{i}) = extra.(names{i});
end
options.restol = tol;
options.maxit = 2000;
t = tic;
[PREC, options] = DSPDkorvanefactor(A, options);
r.setup = toc(t);
for l = 1:numel(PREC)   % the coupling blocks E are stored too
  r.nnzfactor = r.nnzfactor + nnz(PREC(l).L) + nnz(PREC(l).E);
end
if ~isfield(extra, 'amg')   % the cycles apply the levels several times per iteration
  r.bytes = bench_iteration_bytes(A, PREC, ~isfield(extra, 'coarsereduce') || extra.coarsereduce ~= 0);
end
t = tic;
[x, options] = DSPDkorvanesolver(A, PREC, options, b, zeros(n, 1));
r.solve = toc(t);
DSPDkorvanedelete(PREC);
r.iter = options.niter;
r.relres = norm(b - A * x) / norm(b);
end

function r = run_ichol(A, b, tol, opts)
% ichol with diagcomp retries when it breaks down.
r = result();
alpha = 0;
t = tic;
while true
  try
    if alpha > 0
      opts.diagcomp = alpha;
    end
    L = ichol(A, opts);
    break;
  catch
    alpha = max(2 * alpha, 1e-3);
    if alpha > 1e3
      r.setup = toc(t);
      r.note = ' breakdown';
      return;
    end
  end
end
r.setup = toc(t);
if alpha > 0
  r.note = sprintf(' diagcomp=%g', alpha);
end
r.nnzfactor = nnz(L);
t = tic;
[x, flag, ~, iter] = pcg(A, b, tol, 2000, L, L');
r.solve = toc(t);
r.iter = iter;
r.relres = norm(b - A * x) / norm(b);
if flag ~= 0
  r.note = [r.note sprintf(' pcg flag %d', flag)];
end
end

function r = run_chol(A, b, ~)
% Skipped when the factor would not fit in memory in reasonable time.
r = result();
q = amd(A);
count = sum(symbfact(A(q, q)));
if count > 3e8
  r.nnzfactor = count;
  r.note = ' skipped (factor too large)';
  return;
end
t = tic;
[R, p, Q] = chol(A);
r.setup = toc(t);
if p ~= 0
  r.note = ' not positive definite';
  return;
end
r.nnzfactor = nnz(R);
t = tic;
x = Q * (R \ (R' \ (Q' * b)));
r.solve = toc(t);
r.iter = 0;
r.relres = norm(b - A * x) / norm(b);
end
