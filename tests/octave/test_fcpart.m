% FCpart "yes": the fine/coarse reorder callbacks on ordering "amd" and
% "none", without and with a static test vector. Level 1 eliminates exactly
% the fine unknowns of the split (listed first in p), the "amd" order keeps
% the AMD order within each class, the later levels (Schur complements with
% unsorted rows) go through the same callbacks, and the solver converges.
1;
function A = read_spd(name)
  A = korvane_read_matrix(name);
end

% Factor with the fine/coarse callbacks, check level 1 and the chain, solve.
function P = factor_and_solve(A, ordering, typetv, tv, condest, nfine)
  n = rows(A);
  o = struct('FCpart', 'yes', 'ordering', ordering, 'typetv', typetv, 'condest', condest);
  if ~isempty(tv), o.tv = tv; end
  [P, e] = DSPDkorvanefactor(A, o);
  what = sprintf('%s/%s', ordering, typetv);
  assert(strcmp(e.FCpart, 'yes') && strcmp(e.ordering, ordering), what);
  p = P(1).p;
  assert(isequal(sort(p), 1:n) && isequal(P(1).invq(p), 1:n), what);
  assert(P(1).nB == nfine, '%s: level 1 nB %d, split %d', what, P(1).nB, nfine);
  if strcmp(ordering, 'amd')
    % the AMD order within the fine and within the coarse unknowns
    q = amd(A);
    fine = false(1, n);
    fine(p(1:nfine)) = true;
    assert(isequal(p, [q(fine(q)) q(~fine(q))]), what);
  end
  for l = 2:numel(P)
    assert(P(l).n == P(l-1).n - P(l-1).nB, what);
  end
  xs = ((1:n)' / n) .^ 2 + 1;
  b = A * xs;
  [x, s] = DSPDkorvanesolver(A, P, struct('restol', 1e-10, 'maxit', 500), b, zeros(n, 1));
  assert(s.niter >= 1 && s.niter < 500, '%s: %d iterations', what, s.niter);
  assert(norm(x - xs) <= 1e-7 * norm(xs), '%s: error %g', what, norm(x - xs) / norm(xs));
end

% ---- 2D Laplacian of order 400: the split of the scaled matrix is the
% checkerboard, 200 fine unknowns with no coupling among them
A = korvane_laplace2d(20);
n = rows(A);
tv = 1 + mod((1:n)', 7) / 4;
fine_sets = {};
for ord = {'amd', 'none'}
  for t = {{'none', []}, {'static', tv}}
    P = factor_and_solve(A, ord{1}, t{1}{1}, t{1}{2}, 4, 200);
    F = P(1).p(1:200);
    assert(nnz(A(F, F)) == 200);   % diagonal fine block
    assert(numel(P) >= 3);          % later levels reordered by the same callbacks
    fine_sets{end+1} = sort(F);
    DSPDkorvanedelete(P);
  end
end
for k = 2:numel(fine_sets)
  assert(isequal(fine_sets{k}, fine_sets{1}));
end

% a larger grid: several levels whose matrices are Schur complements with
% unsorted rows, which AMD accepts
A = korvane_laplace2d(60);
P = factor_and_solve(A, 'amd', 'none', [], 4, 1800);
assert(numel(P) >= 5);
DSPDkorvanedelete(P);

% ---- a real matrix; fine counts of the split of the SPD-scaled matrix with
% strength threshold 1/condest ("amd") or 0.25 ("none"), plain and with the
% test vector of ones
A = read_spd('494_bus.mtx');
n = rows(A);
cases = {'amd', 'none', [], 279; 'none', 'none', [], 278; ...
         'amd', 'static', ones(n, 1), 269; 'none', 'static', ones(n, 1), 267};
for k = 1:rows(cases)
  P = factor_and_solve(A, cases{k, 1}, cases{k, 2}, cases{k, 3}, 5, cases{k, 4});
  DSPDkorvanedelete(P);
end
% with condest 4 both orderings split with 0.25: the same fine unknowns
Pa = factor_and_solve(A, 'amd', 'none', [], 4, 278);
Pn = factor_and_solve(A, 'none', 'none', [], 4, 278);
assert(isequal(sort(Pa(1).p(1:278)), sort(Pn(1).p(1:278))));
DSPDkorvanedelete(Pa);
DSPDkorvanedelete(Pn);
