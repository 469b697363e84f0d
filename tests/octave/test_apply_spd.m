% DSPDkorvanesol and DSPDkorvanedelete: one application of the
% preconditioner against a dense solve, the registry checks for forged,
% stale and released handles, and the argument checks of both entries.
unknown = 'KORVANE: the preconditioner is not a live KORVANE preconditioner (unknown handles, or already released).';
A = korvane_laplace2d(10);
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
korvane_expect_error('Two input arguments required.', @() korvane_call_outputs(1, @DSPDkorvanesol, P));
korvane_expect_error('Two input arguments required.', @() korvane_call_outputs(1, @DSPDkorvanesol, P, b, b));
korvane_expect_error('One output argument is required.', @() korvane_call_outputs(2, @DSPDkorvanesol, P, b));
bads = {b(1:end-1), [b; 1], [b b], single(b), b + 1i, sparse(b), int32(b), 'abc', {b}, []};
for k = 1:numel(bads)
  korvane_expect_some_error(@() korvane_call_outputs(1, @DSPDkorvanesol, P, bads{k}));
end
korvane_expect_error(sprintf('KORVANE: the right-hand side must be a vector with %d entries.', n), ...
             @() korvane_call_outputs(1, @DSPDkorvanesol, P, b(1:end-1)));
korvane_expect_error('KORVANE: the right-hand side must be a real full double vector.', ...
             @() korvane_call_outputs(1, @DSPDkorvanesol, P, single(b)));
korvane_expect_error('KORVANE: preconditioner must be a structure.', @() korvane_call_outputs(1, @DSPDkorvanesol, 1, b));

% ---- forged handles never reach a record
F = P(1);
F.ptr = uint64(12345678); F.param = uint64(87654321);
korvane_expect_error(unknown, @() korvane_call_outputs(1, @DSPDkorvanesol, F, b));
korvane_expect_error(unknown, @() DSPDkorvanedelete(F));
F = P(1); F.ptr = P(1).param; F.param = P(1).ptr;          % swapped
korvane_expect_error(unknown, @() korvane_call_outputs(1, @DSPDkorvanesol, F, b));
F = P(1); F.param = Q(1).param;                            % mixed pair
korvane_expect_error(unknown, @() korvane_call_outputs(1, @DSPDkorvanesol, F, b));
F = P(1); F.ptr = double(P(1).ptr);                        % wrong class
korvane_expect_error('KORVANE: field "ptr" of the preconditioner must be a 1 x 1 uint64 handle.', @() korvane_call_outputs(1, @DSPDkorvanesol, F, b));
F = P(1); F.param = [P(1).param P(1).param];               % wrong shape
korvane_expect_error('KORVANE: field "param" of the preconditioner must be a 1 x 1 uint64 handle.', @() DSPDkorvanedelete(F));
F = rmfield(P(1), 'param');
korvane_expect_error('KORVANE: the preconditioner structure lacks the fields "ptr" and "param".', @() korvane_call_outputs(1, @DSPDkorvanesol, F, b));
korvane_expect_error('KORVANE: the preconditioner structure has no elements.', @() korvane_call_outputs(1, @DSPDkorvanesol, P([]), b));
% random handles
rand('seed', 7);
for k = 1:20
  F = struct('ptr', uint64(floor(rand * 2^53)), 'param', uint64(floor(rand * 2^53)));
  korvane_expect_error(unknown, @() korvane_call_outputs(1, @DSPDkorvanesol, F, b));
end
% the apply entry matches whole names only; the release entry by prefix
G = struct('ptrx', P(1).ptr, 'paramx', P(1).param);
korvane_expect_error('KORVANE: the preconditioner structure lacks the fields "ptr" and "param".', @() korvane_call_outputs(1, @DSPDkorvanesol, G, b));

% ---- release entry: checks, prefix matching, use after release
korvane_expect_error('One input arguments required.', @() DSPDkorvanedelete());
korvane_expect_error('One input arguments required.', @() DSPDkorvanedelete(P, P));
korvane_expect_error('No output arguments.', @() korvane_call_outputs(1, @DSPDkorvanedelete, P));
korvane_expect_error('Input must be a structure.', @() DSPDkorvanedelete(3));
assert(isequal(DSPDkorvanesol(P, b), y));                 % nothing was freed
% an extra field beginning with "ptr" after "ptr": the last one wins
H = P(1); H.ptrcopy = uint64(99);
korvane_expect_error(unknown, @() DSPDkorvanedelete(H));
assert(isequal(DSPDkorvanesol(P, b), y));
H = struct('paramA', P(1).param, 'ptrA', P(1).ptr);       % prefixes suffice
DSPDkorvanedelete(H);
korvane_expect_error(unknown, @() korvane_call_outputs(1, @DSPDkorvanesol, P, b));           % use after release
korvane_expect_error(unknown, @() DSPDkorvanedelete(P));           % second release
korvane_expect_error(unknown, @() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct(), b, b));
% Q is unaffected by the release of P
assert(norm(DSPDkorvanesol(Q, b) - M * b) <= 1e-12 * norm(M * b));
DSPDkorvanedelete(Q);
korvane_expect_error(unknown, @() korvane_call_outputs(1, @DSPDkorvanesol, Q, b));

% many factorizations and releases: handles never come back
handles = uint64([]);
for k = 1:10
  [R, o] = DSPDkorvanefactor(korvane_laplace2d(4), struct());
  handles(end+1) = R(1).ptr;
  DSPDkorvanedelete(R);
  korvane_expect_error(unknown, @() korvane_call_outputs(1, @DSPDkorvanesol, R, ones(16, 1)));
end
assert(numel(unique(handles)) == 10);
% a level whose coupling block is empty (two decoupled blocks under the
% "pp" ordering): the products with it are zero, the application and the
% solve are those of the block diagonal matrix, in both precisions
A = blkdiag(speye(2), sparse(gallery('lehmer', 4)));
b = (1:6)';
for mp = [0 1]
  [R, o] = DSPDkorvanefactor(A, struct('ordering', 'pp', 'mixedprecision', mp));
  assert(numel(R) == 2 && nnz(R(1).E) == 0, 'mixedprecision %d: %d levels', mp, numel(R));
  % the blocks are small enough to be factored completely: y = A \ b up to
  % the rounding of the factor's precision
  u = eps;
  if mp, u = eps('single'); end
  y = DSPDkorvanesol(R, b);
  assert(norm(y - A \ b) <= 10 * u * cond(full(A)) * norm(A \ b), 'mixedprecision %d: apply', mp);
  out = evalc('[x, e] = DSPDkorvanesolver(A, R, o, b, zeros(6, 1));');
  assert(isempty(out) && norm(b - A * x) <= 1e4 * sqrt(eps) * norm(b), 'mixedprecision %d: %s', mp, out);
  DSPDkorvanedelete(R);
end
disp('test_apply_spd passed');
