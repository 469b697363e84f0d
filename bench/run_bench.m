% Benchmark: our multilevel preconditioner against what an Octave user would
% pick instead (ichol + pcg, sparse Cholesky), side by side in one run.
% Prints one table and writes bench/results.csv, then the time of each
% ordering alone (bench_orderings, bench/orderings.csv). Timings are wall
% time, medians of 3 runs (a single run where one run takes longer than
% `long_run` seconds, to keep the whole run near 15 minutes). Every method
% runs at this process's thread count; ours with the defaults and tuned runs
% again on all threads, its row right below. For our plain solve the table
% gives the wall time per iteration and its memory-bandwidth limit: the bytes
% an iteration moves (bench_iteration_bytes) over the triad bandwidth of the
% machine at the row's thread count (bench_bandwidth, bench/bandwidth.csv).
restol = 1e-8;
iterstr = @(it) regexprep(sprintf('%d', it), '^-1$', '-');
msstr = @(t) regexprep(sprintf('%.2f', t), '^NaN$', '-');
ifelse_nan = @(c, v) [NaN v](1 + c);
long_run = 5;
here = fileparts(mfilename('fullpath'));
% Matrix Market files: KORVANE_MATRIX_DIR, else the project's optional
% matrix collection beside the clone, else the repository's test matrices.
matrix_dir = getenv('KORVANE_MATRIX_DIR');
if isempty(matrix_dir)
  matrix_dir = fullfile(here, '..', '..', 'shared', 'matrices');
  if ~exist(matrix_dir, 'dir')
    matrix_dir = fullfile(here, '..', 'tests', 'data');
  end
end
have_ours = exist('DSPDkorvanefactor') == 3 && exist('DSPDkorvanesolver') == 3;
problems = bench_problems(matrix_dir);
% KORVANE_BENCH_ONLY: a regular expression; only the problems whose names
% match it run (a reduced run)
only = getenv('KORVANE_BENCH_ONLY');
if ~isempty(only)
  problems = problems(~cellfun(@isempty, regexp({problems.name}, only)));
end
% This process runs at the thread count it was started with (one under make
% bench); the methods marked threaded run a second time in a child process
% on all threads: KORVANE_BENCH_THREADS where set, else the processors of
% the affinity mask.
threads_here = nproc('overridable');
all_threads = str2double(getenv('KORVANE_BENCH_THREADS'));
if isnan(all_threads)
  [~, out] = system('env -u OMP_NUM_THREADS nproc');
  all_threads = str2double(out);
end
counts = unique([threads_here all_threads]);
bandwidth = bench_bandwidth(counts);   % GB/s
gbs_at = @(t) [bandwidth(counts == t) NaN](1);
% other jobs on the machine slow the runs on all threads most: say how busy it was
if exist('/proc/loadavg', 'file')
  printf('load average at the start: %s (%d processors)\n', strtok(fileread('/proc/loadavg')), all_threads);
end
wait_policy = getenv('OMP_WAIT_POLICY');
printf('OMP_WAIT_POLICY: %s\n', [wait_policy repmat('unset', 1, isempty(wait_policy))]);
printf('memory bandwidth (triad, best of 3): %s\n', ...
       strjoin(arrayfun(@(k) sprintf('%.1f GB/s on %d thread(s)', bandwidth(k), counts(k)), ...
                        1:numel(counts), 'UniformOutput', false), ', '));
rows = {};
fmt = '%-16s %8s %9s %-16s %7s %6s %8s %8s %8s %6s %9s %7s %7s\n';
printf(fmt, 'problem', 'n', 'nnz', 'method', 'threads', 'fill', 'setup', 'solve', 'total', 'iter', 'relres', ...
       'ms/iter', 'limit');
for k = 1:numel(problems)
  A = problems(k).A;
  n = size(A, 1);
  b = A * ones(n, 1);
  nnzl = nnz(tril(A));
  methods = bench_methods(have_ours);
  methods = methods(n <= [methods.maxn]);
  threaded = {methods([methods.threaded]).name};
  others = {};
  if ~isempty(threaded) && all_threads ~= threads_here
    others = bench_all_threads(A, b, threaded, restol, long_run, all_threads);
  end
  for j = 1:numel(methods)
    r = bench_measure(methods(j).run, A, b, restol, long_run);
    r.method = methods(j).name;
    r.threads = threads_here;
    group = {r};
    for i = 1:numel(others)
      if strcmp(others{i}.method, r.method)
        group{end+1} = others{i};
      end
    end
    for i = 1:numel(group)
      r = group{i};
      r.problem = problems(k).name;
      r.n = n;
      r.nnz = nnz(A);
      r.fill = r.nnzfactor / nnzl;
      r.ms_per_iter = ifelse_nan(r.iter > 0, 1e3 * r.solve / r.iter);
      r.limit_ms = 1e3 * r.bytes / (1e9 * gbs_at(r.threads));
      rows{end+1} = r;
      printf('%-16s %8d %9d %-16s %7d %6.2f %8.3f %8.3f %8.3f %6s %9.2e %7s %7s%s\n', r.problem, n, r.nnz, ...
             r.method, r.threads, r.fill, r.setup, r.solve, r.setup + r.solve, iterstr(r.iter), r.relres, ...
             msstr(r.ms_per_iter), msstr(r.limit_ms), r.note);
    end
    fflush(stdout);
  end
end
fid = fopen(fullfile(here, 'results.csv'), 'w');
fprintf(fid, 'problem,n,nnz,method,threads,fill,setup_s,solve_s,total_s,iterations,relres,ms_per_iter,iter_MB,limit_ms,note\n');
for i = 1:numel(rows)
  r = rows{i};
  fprintf(fid, '%s,%d,%d,%s,%d,%.4f,%.4f,%.4f,%.4f,%d,%.3e,%.4f,%.3f,%.4f,%s\n', r.problem, r.n, r.nnz, r.method, ...
          r.threads, r.fill, r.setup, r.solve, r.setup + r.solve, r.iter, r.relres, r.ms_per_iter, r.bytes / 1e6, ...
          r.limit_ms, strtrim(r.note));
end
fclose(fid);
fid = fopen(fullfile(here, 'bandwidth.csv'), 'w');
fprintf(fid, 'threads,GB_per_s\n');
fprintf(fid, '%d,%.2f\n', [counts; bandwidth]);
fclose(fid);
T = bench_orderings(problems, long_run);
fid = fopen(fullfile(here, 'orderings.csv'), 'w');
fprintf(fid, 'problem,ordering,seconds,ratio_to_amd\n');
for i = 1:numel(T)
  fprintf(fid, '%s,%s,%.4f,%.3f\n', T(i).problem, T(i).ordering, T(i).seconds, T(i).ratio);
end
fclose(fid);
