% Dynamic test vectors: the factorization stops at every level for a new
% test vector and is continued by four-input calls. Echoing the vector that
% was handed out must give exactly the hierarchy of a static run; every S
% handed out is that level's matrix; refused resume calls leave the waiting
% preconditioner untouched.
1;
% Runs a dynamic factorization to the end, resuming every time with the
% vector handed out. Returns the hierarchy and the S and tv of every stop.
function [P, Ss, tvs] = echo_run(A, o)
  Ss = {}; tvs = {};
  [P, e, flag, S, tv] = DSPDkorvanefactor(A, o);
  while flag == -1
    assert(isempty(P(1).p) && isempty(P(1).L));  % an interrupted PREC shows no factors
    Ss{end+1} = S; tvs{end+1} = tv;
    assert(isequal(size(tv), [rows(A) 1]));
    [P, e, flag, S, tv] = DSPDkorvanefactor(A, o, P, tv);
  end
  assert(flag == 0 && isempty(S) && isempty(tv));
end

% levels that neither are dense nor stored unfactored
function k = interrupting_levels(P)
  k = numel(P);
  if ~issparse(P(end).L) || P(end).nB == 0
    k = k - 1;
  end
end

% --- echo equivalence, interrupt count, S of every stop ---
% fixtures: a dense last level; a sparse (complete) last level after one
% partial level; four levels
cases = {korvane_laplace2d(24, 24), 5; korvane_laplace2d(100, 6), 3; korvane_laplace2d(60, 30), 3};
checked_later_S = 0;
for c = 1:rows(cases)
  Ac = cases{c, 1}; nc = rows(Ac);
  tvc = 1 + 0.5 * sin((1:nc)' / 7);
  dc = struct('droptol', 0.01, 'droptolS', 0.001, 'condest', cases{c, 2}, 'amg', 'amli', ...
              'tv', tvc, 'typetv', 'dynamic');
  sc = dc; sc.typetv = 'static';
  [Pd, Ss, tvs] = echo_run(Ac, dc);
  [Ps, ~] = DSPDkorvanefactor(Ac, sc);
  assert(numel(Ps) >= 2, 'the fixture should have several levels');
  korvane_same_hierarchy(Pd, Ps, sprintf('case %d: dynamic echo vs static', c));
  assert(numel(Ss) == interrupting_levels(Ps));
  assert(isequal(Ss{1}, tril(Ac)));          % level 1: the input matrix
  assert(isequal(tvs{1}, tvc));              % and the caller's vector
  for l = 2:numel(Ss)
    nl = Ps(l).n;
    assert(isequal(size(Ss{l}), [nl nl]));
    assert(all(isfinite(tvs{l}(1:nl))));
    % the kept level matrix is S scaled by the level's factors (powers of two)
    Ah = Ps(l-1).A_H;
    if ~isempty(Ah)
      d = Ps(l).colscal(:);
      Sback = diag(sparse(1 ./ d)) * Ah * diag(sparse(1 ./ d));
      assert(isequal(Ss{l}, Sback), 'case %d: S of level %d is not the level matrix', c, l);
      checked_later_S = checked_later_S + 1;
    end
  end
  DSPDkorvanedelete(Pd); DSPDkorvanedelete(Ps);
end
assert(checked_later_S >= 4);

A = korvane_laplace2d(24);
n = rows(A);
tv0 = 1 + 0.5 * sin((1:n)' / 7);
base = struct('droptol', 0.01, 'droptolS', 0.001, 'condest', 5, 'amg', 'amli', 'tv', tv0);
dyn = base; dyn.typetv = 'dynamic';
sta = base; sta.typetv = 'static';
[Pd, Ss, tvs] = echo_run(A, dyn);
[Ps, ~] = DSPDkorvanefactor(A, sta);
DSPDkorvanedelete(Pd);

% a matrix factored completely on level 1 (sparse factor) stops exactly once
e1 = ones(200, 1);
A1 = spdiags([-e1 2.5*e1 -e1], -1:1, 200, 200);
o1 = struct('typetv', 'dynamic', 'tv', e1, 'droptol', 0.01, 'droptolS', 0.001);
[P1, S1] = echo_run(A1, o1);
assert(numel(P1) == 1 && issparse(P1(1).L) && P1(1).nB == 200);
assert(numel(S1) == 1 && interrupting_levels(P1) == 1);
o1.typetv = 'static';
[Q1, ~] = DSPDkorvanefactor(A1, o1);
korvane_same_hierarchy(P1, Q1, 'one level');
DSPDkorvanedelete(P1); DSPDkorvanedelete(Q1);

% --- the two-output form interrupts as well and can be continued ---
[P2, e2] = DSPDkorvanefactor(A, dyn);
assert(isempty(P2(1).p) && all(P2(1).rowscal == 0));
expect_some = false;
try
  DSPDkorvanesol(P2, ones(n, 1));
catch
  expect_some = true;
end
assert(expect_some, 'applying an interrupted preconditioner must fail');
tv = tv0;
stops = 1;
while isempty(P2(1).p)
  [P2, e2] = DSPDkorvanefactor(A, dyn, P2, tv);
  if isempty(P2(1).p)
    stops = stops + 1;
    tv = tvs{stops};
  end
end
assert(stops == numel(Ss));
korvane_same_hierarchy(P2, Ps, 'two-output resumes vs static');
y = DSPDkorvanesol(P2, ones(n, 1));
assert(all(isfinite(y)));
DSPDkorvanedelete(P2);
DSPDkorvanedelete(Ps);

% --- level 1 resumed with a new matrix of the same order: the
% factorization continues on the new matrix ---
[P3, e3, flag, ~, ~] = DSPDkorvanefactor(A, dyn);
assert(flag == -1);
A2 = 2 * A;
[P3, e3, flag, S, tv] = DSPDkorvanefactor(A2, dyn, P3, tv0);
while flag == -1
  [P3, e3, flag, S, tv] = DSPDkorvanefactor(A2, dyn, P3, tv);
end
[P4, ~] = DSPDkorvanefactor(A2, sta);
korvane_same_hierarchy(P3, P4, 'level 1 on the resume call''s matrix');
DSPDkorvanedelete(P3); DSPDkorvanedelete(P4);

% --- options of a resume call have no effect ---
[P5, e5, flag, S, tv] = DSPDkorvanefactor(A, dyn);
other = dyn; other.droptol = 0.5; other.condest = 100;
while flag == -1
  [P5, e5, flag, S, tv] = DSPDkorvanefactor(A, other, P5, tv);
end
[P6, ~] = DSPDkorvanefactor(A, sta);
korvane_same_hierarchy(P5, P6, 'options of resume calls');
assert(e5.droptol == 0.01);  % the echo shows the record the factorization used
DSPDkorvanedelete(P5); DSPDkorvanedelete(P6);

% --- refusals leave the waiting preconditioner untouched ---
[P7, e7, flag, S7, tv7] = DSPDkorvanefactor(A, dyn);
[P7, e7, flag, S7, tv7] = DSPDkorvanefactor(A, dyn, P7, tv7);   % now waiting on level 2
assert(flag == -1 && rows(S7) < n);
nl = rows(S7);
% a matrix of another order
korvane_expect_error(sprintf('KORVANE: the matrix must have the order %d of the interrupted factorization.', n), ...
             @() korvane_call_outputs(5, @DSPDkorvanefactor, korvane_laplace2d(5), dyn, P7, tv7));
% a missing or short test vector
msg = sprintf('KORVANE: the new test vector must be a real full double vector with at least %d entries.', nl);
korvane_expect_error(msg, @() korvane_call_outputs(5, @DSPDkorvanefactor, A, dyn, P7, []));
korvane_expect_error(msg, @() korvane_call_outputs(5, @DSPDkorvanefactor, A, dyn, P7, tv7(1:nl-1)));
korvane_expect_error(msg, @() korvane_call_outputs(5, @DSPDkorvanefactor, A, dyn, P7, single(tv7)));
% an unknown handle
fake = P7(1); fake.ptr = uint64(123456789); fake.param = uint64(987654321);
expect_some = false;
try
  korvane_call_outputs(5, @DSPDkorvanefactor, A, dyn, fake, tv7);
catch
  expect_some = true;
end
assert(expect_some, 'an unknown handle must be refused');
% a preconditioner that is not waiting
[Pc, ~] = DSPDkorvanefactor(A, sta);
korvane_expect_error('KORVANE: the preconditioner does not wait for a new test vector.', ...
             @() korvane_call_outputs(5, @DSPDkorvanefactor, A, dyn, Pc, tv7));
yc = DSPDkorvanesol(Pc, ones(n, 1));  % still usable
assert(all(isfinite(yc)));
% after all the refusals, P7 goes on exactly as without them; a vector
% of exactly the level's order is accepted
[P7, e7, flag, S, tv] = DSPDkorvanefactor(A, dyn, P7, tv7(1:nl));
while flag == -1
  [P7, e7, flag, S, tv] = DSPDkorvanefactor(A, dyn, P7, tv);
end
korvane_same_hierarchy(P7, Pc, 'after refusals');
DSPDkorvanedelete(P7);
DSPDkorvanedelete(Pc);

% a released preconditioner (waiting or not) is refused
[P8, e8, flag, S8, tv8] = DSPDkorvanefactor(A, dyn);
DSPDkorvanedelete(P8);   % releasing a waiting preconditioner
expect_some = false;
try
  korvane_call_outputs(5, @DSPDkorvanefactor, A, dyn, P8, tv8);
catch
  expect_some = true;
end
assert(expect_some, 'a released handle must be refused');
% and one released while waiting on a later level
[P9, e9, flag, S9, tv9] = DSPDkorvanefactor(A, dyn);
[P9, e9, flag, S9, tv9] = DSPDkorvanefactor(A, dyn, P9, tv9);
DSPDkorvanedelete(P9);

% a resume call with a numeric third input is an ordinary call
[P10, e10, flag, ~, ~] = DSPDkorvanefactor(A, sta, 0, 0);
assert(flag == 0 && ~isempty(P10(1).p));
DSPDkorvanedelete(P10);
disp('test_resume passed');
