% korvane_compare_sums(lines, stored, rewrite): compares the cell column of
% sum lines against the file `stored` and fails, naming every line that
% differs or is missing; with rewrite true it writes the lines to the file
% instead.
function korvane_compare_sums(lines, stored, rewrite)
  if rewrite
    fid = fopen(stored, 'w');
    fprintf(fid, '%s\n', lines{:});
    fclose(fid);
    printf('rewrote %s (%d sums)\n', stored, numel(lines));
    return;
  end
  fid = fopen(stored, 'r');
  assert(fid >= 0, 'cannot open %s', stored);
  want = {};
  while true
    l = fgetl(fid);
    if ~ischar(l), break; end
    want{end + 1, 1} = l;
  end
  fclose(fid);
  bad = setdiff(lines, want);
  missing = setdiff(want, lines);
  for i = 1:numel(bad), printf('differs: %s\n', bad{i}); end
  for i = 1:numel(missing), printf('expected: %s\n', missing{i}); end
  assert(isempty(bad) && isempty(missing), '%d of %d result sums differ', numel(bad) + numel(missing), numel(want));
  printf('%d result sums equal\n', numel(want));
end
