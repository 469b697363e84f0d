function bench_readme_tables(csvfile)
% Prints the README's benchmark tables (Markdown) from the rows of
% bench/results.csv (or csvfile): total seconds and iterations per problem,
% method and thread count, then the time per iteration of ours with the
% defaults beside its memory-bandwidth limit on the model problems.
if nargin < 1
  csvfile = fullfile(fileparts(mfilename('fullpath')), 'results.csv');
end
fid = fopen(csvfile, 'r');
header = fgetl(fid);
C = textscan(fid, '%s %f %f %s %f %f %f %f %f %f %f %f %f %f %s', 'Delimiter', ',');
fclose(fid);
names = strsplit(header, ',');
R = cell2struct(C, names, 2);
methods = {'ours-default', 'ours-tuned', 'ours-amli', 'ours-mg', 'ichol0+pcg', 'ict0.01+pcg', ...
           'ict0.001+pcg', 'ict0.0001+pcg', 'chol'};
heads = regexprep(methods, '\+pcg$', '');
[problems, first] = unique(R.problem, 'stable');
counts = unique(R.threads)';
printf('| problem | n | threads | %s |\n', strjoin(heads, ' | '));
printf('|%s\n', repmat('---|', 1, 3 + numel(methods)));
for k = 1:numel(problems)
  for t = counts
    at = strcmp(R.problem, problems{k}) & R.threads == t;
    if ~any(at), continue; end
    cells = cell(1, numel(methods));
    for j = 1:numel(methods)
      i = find(at & strcmp(R.method, methods{j}), 1);
      if isempty(i)
        cells{j} = '';
      elseif ~isempty(strfind(R.note{i}, 'skipped'))
        cells{j} = 'skipped';
      elseif R.iterations(i) > 0
        cells{j} = sprintf('%.2f (%d)', R.total_s(i), R.iterations(i));
      else
        cells{j} = sprintf('%.2f', R.total_s(i));
      end
    end
    printf('| %s | %d | %d | %s |\n', problems{k}, R.n(first(k)), t, strjoin(cells, ' | '));
  end
end
printf('\n| problem | threads | MB per iteration | ms per iteration | limit ms | measured / limit |\n');
printf('|---|---|---|---|---|---|\n');
for k = 1:numel(problems)
  if R.n(first(k)) < 4e4, continue; end
  for t = counts
    i = find(strcmp(R.problem, problems{k}) & R.threads == t & strcmp(R.method, 'ours-default'), 1);
    if isempty(i), continue; end
    printf('| %s | %d | %.0f | %.2f | %.2f | %.1f |\n', problems{k}, t, R.iter_MB(i), R.ms_per_iter(i), ...
           R.limit_ms(i), R.ms_per_iter(i) / R.limit_ms(i));
  end
end
end
