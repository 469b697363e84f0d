% Ordering "pp": every level's permutation (p, invq), its order n and the
% size nB of its eliminated block, for model problems with many equal
% weights (tridiagonal, Poisson, anisotropic) and for real matrices,
% compared as MD5 sums against tests/data/pp_ordering_sums.txt. The order
% of equal weights is part of the result, so any change of the selection
% or of its sort shows up here.
%
% Rewriting the stored sums (only against code whose results are known to
% be right):  KORVANE_WRITE_PP_SUMS=1 ctest -R pp_ordering

mdir = getenv('KORVANE_MATRIX_DIR');
if isempty(mdir), mdir = fullfile(fileparts(mfilename('fullpath')), '..', 'data'); end
stored = fullfile(mdir, 'pp_ordering_sums.txt');
rewrite = ~isempty(getenv('KORVANE_WRITE_PP_SUMS'));

e2 = @(m) spdiags(ones(m, 1) * [-1 2 -1], -1:1, m, m);
poisson3d = @(m) kron(kron(speye(m), speye(m)), e2(m)) + kron(kron(speye(m), e2(m)), speye(m)) ...
                 + kron(kron(e2(m), speye(m)), speye(m));
problems = {
  'tridiagonal-3000', e2(3000)
  'poisson2d-60x45', korvane_laplace2d(60, 45)
  'poisson3d-14', poisson3d(14)
  'aniso2d-50', kron(speye(50), e2(50)) + 1e-3 * kron(e2(50), speye(50))
};
for name = {'494_bus', '1138_bus', 'bcsstk02', 'airfoil', 'bar', 'gr_30_30', 'ani4', 'C9840', 'lap2D'}
  problems(end + 1, :) = {name{1}, korvane_read_matrix([name{1} '.mtx'])};
end

lines = {};
for k = 1:rows(problems)
  A = problems{k, 2};
  o = DSPDkorvaneinit(A, struct());
  o.ordering = 'pp';
  [P, o] = DSPDkorvanefactor(A, o);
  lines{end + 1, 1} = sprintf('%s levels %d', problems{k, 1}, numel(P));
  for l = 1:numel(P)
    for f = {'n', 'nB', 'p', 'invq'}
      lines{end + 1, 1} = sprintf('%s level %d %s %s', problems{k, 1}, l, f{1}, korvane_bytes_sum(P(l).(f{1})));
    end
  end
  DSPDkorvanedelete(P);
end
korvane_compare_sums(lines, stored, rewrite);
