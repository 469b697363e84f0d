function A = read_mm(path)
% Reads a real Matrix Market coordinate file ("general" or "symmetric").
fid = fopen(path, 'r');
if fid < 0
  error('read_mm: cannot open %s', path);
end
header = fgetl(fid);
symmetric = ~isempty(strfind(lower(header), 'symmetric'));
line = fgetl(fid);
while ischar(line) && (isempty(line) || line(1) == '%')
  line = fgetl(fid);
end
dims = sscanf(line, '%d %d %d');
data = fscanf(fid, '%f', [3, dims(3)]);
fclose(fid);
A = sparse(data(1, :), data(2, :), data(3, :), dims(1), dims(2));
if symmetric
  A = A + tril(A, -1).';
end
end
