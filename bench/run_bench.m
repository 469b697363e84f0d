% Benchmark: our multilevel preconditioner against what an Octave user would
% pick instead (ichol + pcg, sparse Cholesky), side by side in one run.
% Prints one table and writes bench/results.csv, then the time of each
% ordering alone (bench_orderings, bench/orderings.csv). Timings are medians of 3
% runs (a single run where one run takes longer than `long_run` seconds, to keep the whole run near 15 minutes).
restol = 1e-8;
iterstr = @(it) regexprep(sprintf('%d', it), '^-1$', '-');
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
rows = {};
fmt = '%-16s %8s %9s %-16s %6s %8s %8s %8s %6s %9s\n';
printf(fmt, 'problem', 'n', 'nnz', 'method', 'fill', 'setup', 'solve', 'total', 'iter', 'relres');
for k = 1:numel(problems)
  A = problems(k).A;
  n = size(A, 1);
  b = A * ones(n, 1);
  nnzl = nnz(tril(A));
  methods = bench_methods(have_ours);
  for j = 1:numel(methods)
    if n > methods(j).maxn
      continue;
    end
    r = bench_measure(methods(j).run, A, b, restol, long_run);
    r.problem = problems(k).name;
    r.method = methods(j).name;
    r.n = n;
    r.nnz = nnz(A);
    r.fill = r.nnzfactor / nnzl;
    rows{end+1} = r;
    printf('%-16s %8d %9d %-16s %6.2f %8.3f %8.3f %8.3f %6s %9.2e%s\n', r.problem, n, r.nnz, ...
           r.method, r.fill, r.setup, r.solve, r.setup + r.solve, iterstr(r.iter), r.relres, r.note);
    fflush(stdout);
  end
end
fid = fopen(fullfile(here, 'results.csv'), 'w');
fprintf(fid, 'problem,n,nnz,method,fill,setup_s,solve_s,total_s,iterations,relres,note\n');
for i = 1:numel(rows)
  r = rows{i};
  fprintf(fid, '%s,%d,%d,%s,%.4f,%.4f,%.4f,%.4f,%d,%.3e,%s\n', r.problem, r.n, r.nnz, r.method, ...
          r.fill, r.setup, r.solve, r.setup + r.solve, r.iter, r.relres, strtrim(r.note));
end
fclose(fid);
T = bench_orderings(problems, long_run);
fid = fopen(fullfile(here, 'orderings.csv'), 'w');
fprintf(fid, 'problem,ordering,seconds,ratio_to_amd\n');
for i = 1:numel(T)
  fprintf(fid, '%s,%s,%.4f,%.3f\n', T(i).problem, T(i).ordering, T(i).seconds, T(i).ratio);
end
fclose(fid);
