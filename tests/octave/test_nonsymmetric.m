% A matrix that stores both triangles with a mirrored pair that differs by
% more than 8 eps times the larger of the two draws one warning per factor
% and per solver call, naming the first such pair (by column, then row, of
% the lower triangle) and saying that the lower triangle is used. Matrices
% symmetric to within that level, lower triangles, upper triangles (their
% own warning) and diagonal matrices draw none.
warn = '!!! KORVANE Warning !!!';
notsym = 'A is not symmetric';
lowerused = 'Only the lower triangle of A is used';
K = gallery('poisson', 20);
n = rows(K);
U = triu(K, 1);

% ---- the case of the report: factored and solved, with one warning each
B = K;
B(1, 2) = 5;
b = B * ones(n, 1);
out = evalc('[P, o] = DSPDkorvanefactor(B, struct());');
assert(numel(strfind(out, warn)) == 1 && numel(strfind(out, notsym)) == 1, 'factor: %s', out);
assert(~isempty(strfind(out, 'A(2,1) = -1 and A(1,2) = 5 differ')) && ~isempty(strfind(out, lowerused)), 'factor: %s', out);
out = evalc('[x, e] = DSPDkorvanesolver(B, P, o, b, zeros(n, 1));');
assert(numel(strfind(out, warn)) == 1 && ~isempty(strfind(out, 'A(2,1) = -1 and A(1,2) = 5 differ')), 'solver: %s', out);
% the answer is that of the lower triangle's symmetric matrix
Bs = tril(B) + tril(B, -1)';
assert(norm(b - Bs * x) <= 1e-6 * norm(b), 'not the system of the lower triangle');
DSPDkorvanedelete(P);

% ---- a table of matrices: the pair named, or '' for no warning
e8 = 8 * eps;
Kn = K; Kn(3, 4) = 0;                 % a stored zero above, -1 below
Km = K; Km(7, 1) = 0.5;               % a new entry below without its mirror
Kd = K; Kd(:, 5) = Kd(:, 5) * (1 + 4 * e8);  % column 5 apart by 4 times the level
Kt = K + U * 2 * eps;                 % above the diagonal 2 eps apart: rounding
cases = {
  'symmetric',             K,                              ''
  'lower triangle',        tril(K),                        ''
  'within rounding',       Kt,                             ''
  'diagonal',              speye(n),                       ''
  'zero stored above',     Kn,                             'A(4,3) = -1 and A(3,4) = 0 differ'
  'missing mirror above',  Km,                             'A(7,1) = 0.5 and A(1,7) = 0 differ'
  'scaled column',         Kd,                             'A(5,4) = -1 and A(4,5) = -1.000000000000007 differ'
  'two pairs, first named', K + sparse([9 2], [3 11], [1 1], n, n), 'A(11,2) = 0 and A(2,11) = 1 differ'
};
for c = 1:rows(cases)
  A = cases{c, 2};
  expected = cases{c, 3};
  out = evalc('[P, o] = DSPDkorvanefactor(A, struct());');
  outs = evalc('[x, e] = DSPDkorvanesolver(A, P, o, ones(n, 1), zeros(n, 1));');
  DSPDkorvanedelete(P);
  for t = {out, outs}
    if isempty(expected)
      assert(isempty(strfind(t{1}, notsym)), '%s: %s', cases{c, 1}, t{1});
    else
      assert(numel(strfind(t{1}, notsym)) == 1 && ~isempty(strfind(t{1}, expected)), '%s: %s', cases{c, 1}, t{1});
    end
  end
end

% ---- the upper triangle keeps its own warning, not this one
out = evalc('[P, o] = DSPDkorvanefactor(triu(K), struct());');
assert(isempty(strfind(out, notsym)) && ~isempty(strfind(out, 'none below it')), out);
DSPDkorvanedelete(P);
disp('test_nonsymmetric passed');
