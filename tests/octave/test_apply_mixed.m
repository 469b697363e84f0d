% Mixed precision: a single-precision hierarchy, exported (widened) and
% applied from double vectors.
A = korvane_laplace2d(10);
n = rows(A);
b = (1:n)' / n;
% mixed precision: single-precision hierarchy applied from doubles
[Ps, o] = DSPDkorvanefactor(A, struct('droptol', 0, 'droptolS', 0, 'mixedprecision', 1));
assert(all([Ps.issingle] == 1));
ys = DSPDkorvanesol(Ps, b);
assert(norm(ys - A \ b) <= 1e-4 * norm(A \ b));

% the exported factors are the widened single-precision ones
check = Ps(1);
assert(isa(check.L, 'double') && issparse(check.L));
y2 = DSPDkorvanesol(Ps, b);
assert(isequal(y2, ys));
DSPDkorvanedelete(Ps);
disp('test_apply_mixed passed');
