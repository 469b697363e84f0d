% h = korvane_bytes_sum(v): MD5 of the class, size and exact bytes of v
% (sparse: row, column, value).
function h = korvane_bytes_sum(v)
  if issparse(v)
    [i, j, x] = find(v);
    parts = {i, j, x};
  else
    parts = {v};
  end
  bytes = [uint8(class(v)), typecast(double(size(v)), 'uint8')];
  for p = 1:numel(parts)
    bytes = [bytes, typecast(parts{p}(:)', 'uint8')];
  end
  h = hash('md5', char(bytes));
end
