% A = korvane_read_matrix(name): the symmetric Matrix Market file `name`
% (lower triangle stored) of the test data folder (KORVANE_MATRIX_DIR, else
% tests/data) as a full sparse symmetric matrix.
function A = korvane_read_matrix(name)
  mdir = getenv('KORVANE_MATRIX_DIR');
  if isempty(mdir), mdir = fullfile(fileparts(mfilename('fullpath')), '..', 'data'); end
  fid = fopen(fullfile(mdir, name));
  assert(fid >= 0, 'cannot open %s', name);
  line = fgetl(fid);
  while line(1) == '%', line = fgetl(fid); end
  sz = sscanf(line, '%d');
  ijv = fscanf(fid, '%f', [3 sz(3)])';
  fclose(fid);
  L = sparse(ijv(:,1), ijv(:,2), ijv(:,3), sz(1), sz(2));
  A = L + tril(L, -1)';
end
