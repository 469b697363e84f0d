% Mixed precision: the whole hierarchy is built in single precision. Its
% exported factors agree with a double run where the structure is the same,
% a dense last level is a single packed Cholesky factor, the preconditioned
% solve converges, and dynamic test vectors resume as in double precision.
1;
function r = relerr(X, Y)
  r = norm(full(X - Y), 'fro') / max(norm(full(Y), 'fro'), realmin);
end

A = korvane_laplace2d(20);
n = rows(A);

% --- single hierarchy against a double one ---
o = struct('droptol', 0.01, 'droptolS', 0.001);
[Pd, ~] = DSPDkorvanefactor(A, o);
om = o; om.mixedprecision = 1;
[Pm, em] = DSPDkorvanefactor(A, om);
assert(em.mixedprecision == 1);
assert(all([Pm.issingle] == 1) && all([Pd.issingle] == 0));
assert(numel(Pm) >= 2, 'the fixture should have several levels');
compared = 0;
for l = 1:min(numel(Pm), numel(Pd))
  if Pm(l).nB ~= Pd(l).nB || ~isequal(Pm(l).p, Pd(l).p)
    break;   % the rounding changed a pivoting decision: the rest differs
  end
  assert(isequal(Pm(l).rowscal, Pd(l).rowscal));   % powers of two, exact in single
  assert(issparse(Pm(l).L) == issparse(Pd(l).L));
  if issparse(Pd(l).L) && ~isequal(spones(Pm(l).L), spones(Pd(l).L))
    break;
  end
  assert(relerr(Pm(l).L, Pd(l).L) < 1e-5, 'L of level %d: %g', l, relerr(Pm(l).L, Pd(l).L));
  assert(relerr(Pm(l).D, Pd(l).D) < 1e-5, 'D of level %d', l);
  if ~isempty(Pd(l).E)
    assert(relerr(Pm(l).E, Pd(l).E) < 1e-5, 'E of level %d', l);
  end
  % the exported values are floats widened to double
  assert(isequal(double(single(nonzeros(Pm(l).D))), nonzeros(Pm(l).D)));
  compared = compared + 1;
end
assert(compared >= 1);

% --- a dense last level: single packed Cholesky ---
od = struct('droptol', 0.001, 'droptolS', 0.0001);
[Pdd, ~] = DSPDkorvanefactor(A, od);
odm = od; odm.mixedprecision = 1;
[Pdm, ~] = DSPDkorvanefactor(A, odm);
last = numel(Pdm);
assert(~issparse(Pdm(last).L), 'the fixture should end on a dense level');
Rm = Pdm(last).L;
assert(isequal(Rm, triu(Rm)));
assert(isequal(double(single(Rm)), Rm));
assert(isequal(diag(Pdm(last).D), diag(Rm)));
if numel(Pdd) == last && ~issparse(Pdd(last).L) && isequal(size(Pdd(last).L), size(Rm))
  assert(relerr(Rm, Pdd(last).L) < 1e-4);
end
% R' * R reproduces the remainder the single run factored: its product
% is symmetric positive definite of the level's order
M = Rm' * Rm;
assert(norm(M - M', 'fro') <= 1e-12 * norm(M, 'fro'));
assert(rows(M) == Pdm(last).n);

% --- solving with the single hierarchy ---
b = A * ((1:n)' / n);
x0 = zeros(n, 1);
[x, es] = DSPDkorvanesolver(A, Pm, struct('restol', 1e-6, 'maxit', 200), b, x0);
assert(norm(b - A * x) <= 1e-6 * norm(b) * 1.0001, 'residual %g', norm(b - A * x) / norm(b));
[x2, es2] = DSPDkorvanesolver(A, Pdm, struct('restol', 1e-6, 'maxit', 200), b, x0);
assert(norm(b - A * x2) <= 1e-6 * norm(b) * 1.0001);
DSPDkorvanedelete(Pd); DSPDkorvanedelete(Pm);
DSPDkorvanedelete(Pdd); DSPDkorvanedelete(Pdm);

% every ordering, the fine/coarse splittings and the cycles run in single
% precision through the single callbacks stored in the single record
cfg = {struct('ordering', 'rcm'), struct('ordering', 'mmd'), struct('ordering', 'amf'), ...
       struct('ordering', 'metisn'), struct('ordering', 'metise'), ...
       struct('ordering', 'amd', 'FCpart', 'yes', 'typetv', 'static', 'tv', ones(n, 1)), ...
       struct('ordering', 'none', 'FCpart', 'yes'), struct('amg', 'mg'), ...
       struct('amg', 'amli', 'typecoarse', 'amg')};
for i = 1:numel(cfg)
  oc = cfg{i}; oc.mixedprecision = 1;
  [Pc, ~] = DSPDkorvanefactor(A, oc);
  assert(all([Pc.issingle] == 1), 'configuration %d', i);
  [x, ~] = DSPDkorvanesolver(A, Pc, struct('restol', 1e-6, 'maxit', 300), b, x0);
  assert(norm(b - A * x) <= 1e-6 * norm(b) * 1.0001, 'configuration %d: residual %g', i, ...
         norm(b - A * x) / norm(b));
  DSPDkorvanedelete(Pc);
end

% --- mixed precision with a dynamic test vector ---
A = korvane_laplace2d(24);
n = rows(A);
tv0 = 1 + 0.5 * sin((1:n)' / 7);
base = struct('droptol', 0.01, 'droptolS', 0.001, 'condest', 5, 'amg', 'amli', 'tv', tv0, ...
              'mixedprecision', 1);
dyn = base; dyn.typetv = 'dynamic';
sta = base; sta.typetv = 'static';
[Ps, ~] = DSPDkorvanefactor(A, sta);
assert(all([Ps.issingle] == 1));
[P, e, flag, S, tv] = DSPDkorvanefactor(A, dyn);
stops = 0;
while flag == -1
  stops = stops + 1;
  assert(isa(tv, 'double') && isequal(size(tv), [n 1]));
  nl = rows(S);
  if stops == 1
    assert(isequal(S, tril(A)));
    assert(isequal(tv, double(single(tv0))));   % the vector went through single precision
  else
    % values handed out are the single level matrix widened
    assert(isequal(double(single(nonzeros(S))), nonzeros(S)));
    d = Ps(stops).colscal(:);
    Ah = Ps(stops-1).A_H;
    if ~isempty(Ah)
      assert(isequal(S, diag(sparse(1 ./ d)) * Ah * diag(sparse(1 ./ d))));
    end
  end
  assert(all(isfinite(tv(1:nl))));
  [P, e, flag, S, tv] = DSPDkorvanefactor(A, dyn, P, tv);
end
assert(stops >= 2);
korvane_same_hierarchy(P, Ps, 'mixed dynamic echo vs mixed static');
y = DSPDkorvanesol(P, ones(n, 1));
assert(isequal(y, DSPDkorvanesol(Ps, ones(n, 1))));
DSPDkorvanedelete(P); DSPDkorvanedelete(Ps);

% a mixed factorization released while it waits (on level 1 and later)
[P, e, flag, S, tv] = DSPDkorvanefactor(A, dyn);
DSPDkorvanedelete(P);
[P, e, flag, S, tv] = DSPDkorvanefactor(A, dyn);
[P, e, flag, S, tv] = DSPDkorvanefactor(A, dyn, P, tv);
assert(flag == -1);
DSPDkorvanedelete(P);
% the new vector is used: resuming with another vector on level 1 gives
% the static hierarchy of that vector
tv1 = 1 + 0.25 * cos((1:n)' / 5);
[P, e, flag, S, tv] = DSPDkorvanefactor(A, dyn);
[P, e, flag, S, tv] = DSPDkorvanefactor(A, dyn, P, tv1);
while flag == -1
  [P, e, flag, S, tv] = DSPDkorvanefactor(A, dyn, P, tv);
end
sta1 = sta; sta1.tv = tv1;
[Q, ~] = DSPDkorvanefactor(A, sta1);
korvane_same_hierarchy(P, Q, 'mixed resume with a new vector');
DSPDkorvanedelete(P); DSPDkorvanedelete(Q);
% --- texts that the decoding replaces (an unknown amg; FCpart other than
% yes with a test-vector type): the single run still reads valid options
for c = {{'amg', 'xyz', 'amg', 'ilu'}, {'FCpart', 'no', 'FCpart', 'none'}}
  kv = c{1};
  oc = DSPDkorvaneinit(A, struct());
  oc.mixedprecision = 1;
  oc.typetv = 'static';
  oc.(kv{1}) = kv{2};
  [P, e] = DSPDkorvanefactor(A, oc);
  assert(strcmp(e.(kv{3}), kv{4}), '%s echoed as %s', kv{3}, e.(kv{3}));
  assert(all([P.issingle] == 1));
  [x, ~] = DSPDkorvanesolver(A, P, e, A * ones(n, 1), zeros(n, 1));
  assert(norm(x - 1) <= 1e-4 * sqrt(n));
  DSPDkorvanedelete(P);
end
disp('test_mixed passed');
