function T = bench_orderings(problems, long_run)
% Time of each ordering alone on the 2-D and 3-D Poisson problems of about
% 250,000 unknowns: a factorization with droptol 100, where next to nothing
% but the ordering of the first level runs, beside Octave's own amd.
% Medians of 3 runs (one run above long_run seconds); ratio = time / time
% of "amd". Prints a table and returns its rows.
T = struct('problem', {}, 'ordering', {}, 'seconds', {}, 'ratio', {});
names = {'poisson2d-250000', 'poisson3d-250047'};
orderings = {'amd', 'metisn', 'metise', 'rcm', 'amf', 'mmd', 'pp'};
have_ours = exist('DSPDkorvanefactor') == 3;
printf('\nordering alone (factor with droptol 100), seconds\n');
printf('%-16s %-12s %8s %7s\n', 'problem', 'ordering', 'time', 'ratio');
for k = 1:numel(problems)
  if ~any(strcmp(problems(k).name, names))
    continue;
  end
  A = problems(k).A;
  t_amd = NaN;
  for j = 1:numel(orderings) * have_ours
    t = median_time(@() factor_only(A, orderings{j}), long_run);
    if j == 1, t_amd = t; end
    T(end+1) = struct('problem', problems(k).name, 'ordering', orderings{j}, 'seconds', t, 'ratio', t / t_amd);
    printf('%-16s %-12s %8.3f %7.2f\n', problems(k).name, orderings{j}, t, t / t_amd);
    fflush(stdout);
  end
  t = median_time(@() amd(A), long_run);
  T(end+1) = struct('problem', problems(k).name, 'ordering', 'octave amd', 'seconds', t, 'ratio', t / t_amd);
  printf('%-16s %-12s %8.3f %7.2f\n', problems(k).name, 'octave amd', t, t / t_amd);
  fflush(stdout);
end
end

function factor_only(A, ordering)
options = DSPDkorvaneinit(A, struct());
options.ordering = ordering;
options.droptol = 100;
[PREC, options] = DSPDkorvanefactor(A, options);
DSPDkorvanedelete(PREC);
end

function t = median_time(f, long_run)
times = [];
for rep = 1:3
  s = tic;
  f();
  times(end+1) = toc(s);
  if times(end) > long_run
    break;
  end
end
t = median(times);
end
