% NaN and Inf: the factor and solver gateways refuse an input holding one
% before any work (a refused call of the dynamic protocol leaves the
% waiting factorization as it was), and a factorization whose arithmetic
% breaks down ends with an error instead of handing out NaN or Inf.
1;
% Runs a dynamic factorization to the end, continuing with the vector
% handed out each time.
function [P, flag] = echo_rest(A, o, P, flag, tv)
  while flag == -1
    [P, ~, flag, ~, tv] = DSPDkorvanefactor(A, o, P, tv);
  end
end

function expect_released(P)
  failed = false;
  try
    DSPDkorvanesol(P, ones(P(1).n, 1));
  catch
    failed = true;
  end
  assert(failed, 'the preconditioner should have been released');
end

A = korvane_laplace2d(24);   % three levels, the last one dense
n = rows(A);
e = ones(n, 1);
sta = struct('typetv', 'static', 'tv', e, 'droptol', 0.01, 'droptolS', 0.001, 'condest', 5);
dyn = setfield(sta, 'typetv', 'dynamic');
with = @(v, k, x) [v(1:k-1); x; v(k+1:end)];
A_nan = A; A_nan(5, 4) = NaN;    % lower triangle, read by the factorization
A_inf = A; A_inf(1, 2) = Inf;    % strict upper triangle, not read: refused all the same
b = A * e;

% ---- refused inputs: the message names the input ----
[P, ~] = DSPDkorvanefactor(A, struct());
[Pw, ~, flag, ~, ~] = DSPDkorvanefactor(A, dyn);   % waits on level 1
assert(flag == -1);
mA = 'KORVANE: the matrix A has NaN or Inf entries.';
mtv = 'KORVANE: options.tv has NaN or Inf entries.';
mnew = 'KORVANE: the new test vector has NaN or Inf entries.';
% maxit 1 in every refused solver call: a call that wrote its options
% would leave the record with it
so = struct('maxit', 1);
cases = {
  'factor: A with NaN',           mA,  @() korvane_call_outputs(2, @DSPDkorvanefactor, A_nan, struct());
  'factor: A with Inf',           mA,  @() korvane_call_outputs(2, @DSPDkorvanefactor, A_inf, struct());
  'factor: options.tv with NaN',  mtv, @() korvane_call_outputs(2, @DSPDkorvanefactor, A, setfield(sta, 'tv', with(e, 3, NaN)));
  'factor: options.tv with -Inf', mtv, @() korvane_call_outputs(5, @DSPDkorvanefactor, A, setfield(dyn, 'tv', with(e, n, -Inf)));
  'continuing: new tv with NaN',  mnew, @() korvane_call_outputs(5, @DSPDkorvanefactor, A, dyn, Pw, with(e, 3, NaN));
  'continuing: new tv with Inf',  mnew, @() korvane_call_outputs(2, @DSPDkorvanefactor, A, dyn, Pw, with(e, 1, Inf));
  'continuing: A with NaN',       mA,  @() korvane_call_outputs(5, @DSPDkorvanefactor, A_nan, dyn, Pw, e);
  'solver: A with NaN',           mA,  @() korvane_call_outputs(2, @DSPDkorvanesolver, A_nan, P, so, b, 0 * e);
  'solver: A with Inf',           mA,  @() korvane_call_outputs(2, @DSPDkorvanesolver, A_inf, P, so, b, 0 * e);
  'solver: b with NaN',           'KORVANE: the right-hand side b has NaN or Inf entries.', ...
                                  @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, so, with(b, 7, NaN), 0 * e);
  'solver: x0 with Inf',          'KORVANE: the initial guess x0 has NaN or Inf entries.', ...
                                  @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, so, b, with(0 * e, n, Inf));
};
for k = 1:rows(cases)
  try
    korvane_expect_error(cases{k, 2}, cases{k, 3});
  catch err
    error('%s: %s', cases{k, 1}, err.message);
  end
end
% the solver calls wrote nothing into the record: maxit is still its default
[x, s] = DSPDkorvanesolver(A, P, struct('restol', 1e-10), b, 0 * e);
assert(s.niter > 1 && norm(x - e) <= 1e-8 * norm(e), 'solve after refusals: %d iterations', s.niter);
DSPDkorvanedelete(P);

% ---- after the refusals the waiting factorization goes on as if nothing
% had happened, and ends exactly as the static run ----
[Pw, flag] = echo_rest(A, dyn, Pw, flag, e);
[Ps, ~] = DSPDkorvanefactor(A, sta);
korvane_same_hierarchy(Pw, Ps, 'dynamic run after refused calls');
DSPDkorvanedelete(Pw);
DSPDkorvanedelete(Ps);
% a factorization waiting on a later level, refused, then released
[Pw, ~, flag, ~, tvw] = DSPDkorvanefactor(A, dyn);
[Pw, ~, flag, Sw, tvw] = DSPDkorvanefactor(A, dyn, Pw, tvw);
assert(flag == -1 && rows(Sw) < n);
korvane_expect_error(mnew, @() korvane_call_outputs(5, @DSPDkorvanefactor, A, dyn, Pw, with(tvw, 2, NaN)));
DSPDkorvanedelete(Pw);
expect_released(Pw);

% ---- a breakdown of the arithmetic: on the 3-D Laplacian with the
% fine/coarse split and the test vector of ones, level 2 meets rows whose
% entries are all dropped and compensated on the diagonal; their product
% with the test vector is zero, so the pivot cancels to zero and its
% reciprocal is infinite. The factorization ends with an error, the
% static run and the dynamic one alike ----
m = 12;
T = spdiags(ones(m, 1) * [-1 2 -1], -1:1, m, m);
I = speye(m);
A3 = kron(kron(T, I), I) + kron(kron(I, T), I) + kron(kron(I, I), T);
n3 = rows(A3);
o3 = struct('FCpart', 'yes', 'typetv', 'static', 'tv', ones(n3, 1), 'ordering', 'metise', ...
            'droptol', 0.1, 'droptolS', 0.01, 'condest', 50);
mbreak = ['KORVANE: the factorization produced NaN or Inf entries; try other options, ' ...
          'e.g. a smaller `options.droptol'' or `options.typetv'' "none"'];
korvane_expect_error(mbreak, @() korvane_call_outputs(2, @DSPDkorvanefactor, A3, o3));
korvane_expect_error(mbreak, @() korvane_call_outputs(5, @DSPDkorvanefactor, A3, o3));
d3 = setfield(o3, 'typetv', 'dynamic');
[P3, ~, flag, ~, tv3] = DSPDkorvanefactor(A3, d3);
assert(flag == -1);
failed = '';
try
  echo_rest(A3, d3, P3, flag, tv3);
catch err
  failed = regexprep(err.message, '^\w+korvane\w*: ', '', 'once');
end
assert(strcmp(failed, mbreak), 'dynamic run: "%s"', failed);
expect_released(P3);   % the failed continuation released the preconditioner
% the hint of the message holds, and the hierarchy then is finite
for o = {setfield(setfield(o3, 'droptol', 0.01), 'droptolS', 0.001), setfield(o3, 'typetv', 'none')}
  [P3, ~] = DSPDkorvanefactor(A3, o{1});
  for l = 1:numel(P3)
    assert(all(isfinite(nonzeros(P3(l).L))) && all(isfinite(nonzeros(P3(l).D))));
  end
  [x, s] = DSPDkorvanesolver(A3, P3, struct('restol', 1e-8), A3 * ones(n3, 1), zeros(n3, 1));
  assert(norm(x - 1) <= 1e-6 * sqrt(n3), 'solve: %d iterations', s.niter);
  DSPDkorvanedelete(P3);
end
disp('test_nonfinite passed');
