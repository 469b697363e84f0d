% DSPDkorvanesol and DSPDkorvanedelete: one application of the
% preconditioner against a dense solve, the registry checks for forged,
% stale and released handles, and the argument checks of both entries.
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

unknown = 'KORVANE: the preconditioner is not a live KORVANE preconditioner (unknown handles, or already released).';
A = laplace2d(10);
n = rows(A);
b = (1:n)' / n;

% exact factorization: M^-1 b = A^-1 b
[P, o] = DSPDkorvanefactor(A, struct('droptol', 0, 'droptolS', 0));
y = DSPDkorvanesol(P, b);
assert(isequal(size(y), [n 1]));
assert(norm(y - A \ b) <= 1e-10 * norm(A \ b));
y2 = DSPDkorvanesol(P, b');                 % a row vector is a vector too
assert(isequal(y2, y));
assert(isequal(DSPDkorvanesol(P, b), y));   % repeated calls reuse the grown buffer
assert(isequal(DSPDkorvanesol(P(end), b), y));  % every element carries the handles

% default (inexact) preconditioner: symmetric positive definite action
[Q, o] = DSPDkorvanefactor(A, struct());
M = zeros(n);
for k = 1:n
  ek = zeros(n, 1); ek(k) = 1;
  M(:, k) = DSPDkorvanesol(Q, ek);
end
assert(norm(M - M', 1) <= 1e-10 * norm(M, 1));
assert(min(eig((M + M') / 2)) > 0);
% as a preconditioner it reduces the condition number
assert(cond(M * full(A)) < cond(full(A)));

% ---- argument checks of the apply entry
expect_error('Two input arguments required.', @() call_outputs(1, @DSPDkorvanesol, P));
expect_error('Two input arguments required.', @() call_outputs(1, @DSPDkorvanesol, P, b, b));
expect_error('One output argument is required.', @() call_outputs(2, @DSPDkorvanesol, P, b));
bads = {b(1:end-1), [b; 1], [b b], single(b), b + 1i, sparse(b), int32(b), 'abc', {b}, []};
for k = 1:numel(bads)
  expect_some_error(@() call_outputs(1, @DSPDkorvanesol, P, bads{k}));
end
expect_error(sprintf('KORVANE: the right-hand side must be a vector with %d entries.', n), ...
             @() call_outputs(1, @DSPDkorvanesol, P, b(1:end-1)));
expect_error('KORVANE: the right-hand side must be a real full double vector.', ...
             @() call_outputs(1, @DSPDkorvanesol, P, single(b)));
expect_error('KORVANE: preconditioner must be a structure.', @() call_outputs(1, @DSPDkorvanesol, 1, b));

% ---- forged handles never reach a record
F = P(1);
F.ptr = uint64(12345678); F.param = uint64(87654321);
expect_error(unknown, @() call_outputs(1, @DSPDkorvanesol, F, b));
expect_error(unknown, @() DSPDkorvanedelete(F));
F = P(1); F.ptr = P(1).param; F.param = P(1).ptr;          % swapped
expect_error(unknown, @() call_outputs(1, @DSPDkorvanesol, F, b));
F = P(1); F.param = Q(1).param;                            % mixed pair
expect_error(unknown, @() call_outputs(1, @DSPDkorvanesol, F, b));
F = P(1); F.ptr = double(P(1).ptr);                        % wrong class
expect_error('KORVANE: field "ptr" of the preconditioner must be a 1 x 1 uint64 handle.', @() call_outputs(1, @DSPDkorvanesol, F, b));
F = P(1); F.param = [P(1).param P(1).param];               % wrong shape
expect_error('KORVANE: field "param" of the preconditioner must be a 1 x 1 uint64 handle.', @() DSPDkorvanedelete(F));
F = rmfield(P(1), 'param');
expect_error('KORVANE: the preconditioner structure lacks the fields "ptr" and "param".', @() call_outputs(1, @DSPDkorvanesol, F, b));
expect_error('KORVANE: the preconditioner structure has no elements.', @() call_outputs(1, @DSPDkorvanesol, P([]), b));
% random handles
rand('seed', 7);
for k = 1:20
  F = struct('ptr', uint64(floor(rand * 2^53)), 'param', uint64(floor(rand * 2^53)));
  expect_error(unknown, @() call_outputs(1, @DSPDkorvanesol, F, b));
end
% the apply entry matches whole names only; the release entry by prefix
G = struct('ptrx', P(1).ptr, 'paramx', P(1).param);
expect_error('KORVANE: the preconditioner structure lacks the fields "ptr" and "param".', @() call_outputs(1, @DSPDkorvanesol, G, b));

% ---- release entry: checks, prefix matching, use after release
expect_error('One input arguments required.', @() DSPDkorvanedelete());
expect_error('One input arguments required.', @() DSPDkorvanedelete(P, P));
expect_error('No output arguments.', @() call_outputs(1, @DSPDkorvanedelete, P));
expect_error('Input must be a structure.', @() DSPDkorvanedelete(3));
assert(isequal(DSPDkorvanesol(P, b), y));                 % nothing was freed
% an extra field beginning with "ptr" after "ptr": the last one wins
H = P(1); H.ptrcopy = uint64(99);
expect_error(unknown, @() DSPDkorvanedelete(H));
assert(isequal(DSPDkorvanesol(P, b), y));
H = struct('paramA', P(1).param, 'ptrA', P(1).ptr);       % prefixes suffice
DSPDkorvanedelete(H);
expect_error(unknown, @() call_outputs(1, @DSPDkorvanesol, P, b));           % use after release
expect_error(unknown, @() DSPDkorvanedelete(P));           % second release
expect_error(unknown, @() call_outputs(2, @DSPDkorvanesolver, A, P, struct(), b, b));
% Q is unaffected by the release of P
assert(norm(DSPDkorvanesol(Q, b) - M * b) <= 1e-12 * norm(M * b));
DSPDkorvanedelete(Q);
expect_error(unknown, @() call_outputs(1, @DSPDkorvanesol, Q, b));

% many factorizations and releases: handles never come back
handles = uint64([]);
for k = 1:10
  [R, o] = DSPDkorvanefactor(laplace2d(4), struct());
  handles(end+1) = R(1).ptr;
  DSPDkorvanedelete(R);
  expect_error(unknown, @() call_outputs(1, @DSPDkorvanesol, R, ones(16, 1)));
end
assert(numel(unique(handles)) == 10);
disp('test_apply_spd passed');
