% Mixed precision: a single-precision hierarchy, exported (widened) and
% applied from double vectors.
1;
function expect_error(msg, f)
  got = '';
  try
    f();
  catch err
    got = regexprep(err.message, '^\w+korvane\w*: ', '', 'once');  % Octave prefixes the module name
  end
  assert(strcmp(got, msg), 'expected error "%s", got "%s"', msg, got);
end

function expect_some_error(f)
  failed = false;
  try
    f();
  catch
    failed = true;
  end
  assert(failed, 'an error was expected');
end

function call_outputs(k, f, varargin)
  out = cell(1, k);
  [out{:}] = f(varargin{:});
end

function A = laplace2d(m)
  e = ones(m, 1);
  T = spdiags([-e 2*e -e], -1:1, m, m);
  A = kron(speye(m), T) + kron(T, speye(m));
end

A = laplace2d(10);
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
