function bytes = bench_iteration_bytes(A, PREC, reduced)
% Bytes that one CG iteration with the plain multilevel solve of PREC reads
% and writes, counted from the stored arrays, as if none of it stayed in a
% cache between two passes (a write counts its 8 bytes once, the cache's
% read of a line before the write not at all, as in the triad of
% triad_bandwidth). reduced: whether PREC was made with the coarse
% reduction (the default; coarsereduce 0 keeps the coupling rows in L).
%   - A, read once by rows on several threads: each row's stored entries
%     of the lower triangle (8-byte values and columns, 8-byte row starts),
%     then the entries of its column from a copy of 4-byte rows and
%     positions (4-byte row starts) and their 8-byte values read from the
%     stored triangle. On one thread the stored triangle is read once by
%     scatter (16 bytes per entry); the several-thread count is used.
%   - L and D of a level: 16 bytes per entry of L (unit diagonal included),
%     the value and 8-byte column of the factor's row storage, whose
%     diagonal slot holds D and the row start. The sweeps by level sets
%     (several threads) and by entry lists (one thread) read a 12- or
%     20-byte form instead; 16 is counted for all.
%     With the reduction every level but the last is swept four times
%     (forward and backward, in the restriction and again in the
%     prolongation), the last level twice; without it every level twice.
%   - The coupling block E of a level (reduced only): its copy by rows of
%     F^T (8 + 4 bytes per entry) in the restriction and F itself (8 + 8)
%     in the prolongation, with their row starts.
%   - A dense last level: its packed Cholesky factor, read twice.
%   - Vectors of 8 bytes: 16 passes of n for CG (two dot products, three
%     updates, the product's input and output, the residual norm) and, for
%     each level of m unknowns and b = nB of them eliminated, the passes of
%     the plain solve: permuting and scaling in and out (the permutation
%     indices are 8 bytes too), the two sweeps of the level's own unknowns
%     and the updates of the remaining m - b.
n = size(A, 1);
idx32 = n < 2^31;
stored = (nnz(A) + nnz(diag(A))) / 2;   % entries of the stored lower triangle
bytes = stored * 16 + (n + 1) * 8 + stored * (4 + 4 + 8) + (n + 1) * 4;   % A by rows
if ~idx32
  bytes = bytes + stored * 8;
end
vec = 16 * n;                                       % CG vectors
nlev = numel(PREC);
for l = 1:nlev
  m = PREC(l).n;
  b = PREC(l).nB;
  c = m - b;
  scaled = l >= 2;   % level 1 takes the right-hand side unscaled
  if l == nlev && ~issparse(PREC(l).L)
    bytes = bytes + 2 * 8 * b * (b + 1) / 2;   % packed factor, two solves
    vec = vec + 2 * b + 4 * b;                  % copy in, two solves in place
    continue;
  end
  entries = nnz(PREC(l).L);
  if l == nlev
    bytes = bytes + 2 * 16 * entries;
    % scale, permute in, two sweeps, permute and scale out
    vec = vec + 3 * scaled * m + 3 * m + 4 * m + (3 + scaled) * m;
  elseif reduced
    e = nnz(PREC(l).E);
    bytes = bytes + 4 * 16 * entries + e * (12 + 16) + (b + 1 + c + 1) * 8;
    % restriction: permute and scale in, sweeps of b, F^T product, update of c
    vec = vec + (3 + scaled) * m + 4 * b + (b + c) + 3 * c;
    % prolongation: copy c, F product, sweeps of b, update of b, permute out
    vec = vec + 2 * c + (b + c) + 4 * b + 3 * b + (3 + scaled) * m;
  else
    bytes = bytes + 2 * 16 * entries;
    % restriction: permute and scale in, forward sweep over all m, update of c
    vec = vec + (3 + scaled) * m + 2 * b + c + 2 * m + 3 * c;
    % prolongation: copy c, backward sweep reading m, writing b, permute out
    vec = vec + 2 * c + m + b + (3 + scaled) * m;
  end
end
bytes = bytes + 8 * vec;
end
