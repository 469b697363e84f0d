% DSPDkorvanefactor: argument checks and their order, options applied by
% name and class, the status messages, the exported level chain checked
% against the input matrix, the options echo and the five-output form.
1;
function release_all(P)
  DSPDkorvanedelete(P);
end

% Checks the exported chain against A: level matrices, scalings,
% permutations, and (for an exact factorization) each block's LDL^T.
function check_chain(P, A, exact)
  names = {'n','nB','L','D','U','E','F','rowscal','colscal','p','invq','param','ptr', ...
           'isreal','isdefinite','issymmetric','ishermitian','issingle','A_H', ...
           'errorL','errorU','errorS'};
  assert(isequal(fieldnames(P), names(:)));
  nlev = numel(P);
  assert(isequal(size(P), [1 nlev]));
  assert(P(1).n == rows(A));
  M = A;  % matrix of the current level, full symmetric
  for l = 1:nlev
    Q = P(l);
    n = Q.n; nB = Q.nB; last = (l == nlev);
    assert(isa(Q.ptr, 'uint64') && isa(Q.param, 'uint64'));
    assert(Q.ptr == P(1).ptr && Q.param == P(1).param);
    assert([Q.isreal Q.isdefinite Q.issymmetric Q.ishermitian Q.issingle], [1 1 1 1 0]);
    assert(isempty(Q.U) && isempty(Q.F));
    assert([Q.errorL Q.errorU Q.errorS], [0 0 0]);
    assert(isequal(size(Q.p), [1 n]) && isequal(sort(Q.p), 1:n));
    assert(isequal(Q.invq(Q.p), 1:n));
    assert(isequal(Q.rowscal, Q.colscal) && all(Q.rowscal > 0));
    assert(all(abs(log2(Q.rowscal) - round(log2(Q.rowscal))) == 0));  % powers of two
    if l > 1
      assert(n == P(l-1).n - P(l-1).nB);
    end
    S = diag(sparse(Q.rowscal));
    As = S * M * S;
    Ap = As(Q.p, Q.p);
    B = Ap(1:nB, 1:nB);
    if last && issparse(Q.L) == 0 && nB > 0
      % dense last level: R upper triangular with R'R = remainder
      R = Q.L;
      assert(isequal(size(R), [nB nB]) && isequal(R, triu(R)));
      assert(issparse(Q.D) && isequal(full(diag(Q.D)), diag(R)));
      if exact
        assert(norm(R' * R - B, 1) <= 1e-10 * norm(B, 1));
      end
    else
      L = Q.L; D = Q.D;
      assert(issparse(L) && issparse(D) && isequal(size(D), [nB nB]));
      assert(nnz(D - diag(diag(D))) == 0);
      assert(isequal(size(L, 2), nB));
      Lb = L(1:nB, 1:nB);
      assert(nnz(triu(Lb, 1)) == 0);            % lower triangular
      assert(max(abs(full(diag(Lb)) .* full(diag(D)) - 1)) < 1e-12);  % pivots and reciprocals
      if exact
        assert(norm(Lb * D * Lb' - B, 1) <= 1e-10 * norm(B, 1));
      end
    end
    if ~last
      C = Ap(nB+1:n, 1:nB);            % coupling block of the rejected part
      E = Q.E;
      assert(issparse(E) && isequal(size(E), [n-nB nB]));
      if size(Q.L, 1) == nB            % coarse reduction: E holds the coupling
        if exact || l == 1             % the level matrix is known
          assert(norm(E - C, 1) <= 1e-14 * max(1, norm(C, 1)));
        end
      else
        assert(nnz(E) == 0);
      end
      % next level matrix: the Schur complement (exact when nothing dropped)
      Lb = Q.L(1:nB, 1:nB) * Q.D;      % unit lower factor
      Dp = inv(Q.D);
      Sc = Ap(nB+1:n, nB+1:n) - C * (Lb' \ (Dp \ (Lb \ C')));
      M = Sc;  % the next level's matrix when nothing was dropped
      assert(issparse(Q.A_H));
    else
      assert(isempty(Q.A_H) && issparse(Q.A_H));
    end
  end
end

% ---- checks and their order
A = korvane_laplace2d(5);
o = DSPDkorvaneinit(A, struct('droptol', 0));
korvane_expect_error('Two/four input arguments required.', @() korvane_call_outputs(2, @DSPDkorvanefactor, A));
korvane_expect_error('Two/four input arguments required.', @() korvane_call_outputs(2, @DSPDkorvanefactor, A, o, 1));
korvane_expect_error('Two/four input arguments required.', @() korvane_call_outputs(7, @DSPDkorvanefactor, A, o, 1));
korvane_expect_error('wrong number of output arguments.', @() korvane_call_outputs(3, @DSPDkorvanefactor, A, o));
korvane_expect_error('wrong number of output arguments.', @() korvane_call_outputs(1, @DSPDkorvanefactor, A, o));
korvane_expect_error('Second input must be a structure.', @() korvane_call_outputs(2, @DSPDkorvanefactor, 'x', 1));
korvane_expect_error('First input must be a matrix.', @() korvane_call_outputs(2, @DSPDkorvanefactor, 'x', o));
korvane_expect_error('First input must be a matrix.', @() korvane_call_outputs(2, @DSPDkorvanefactor, sparse(true(3)), o));
korvane_expect_error('First input must be a square matrix.', @() korvane_call_outputs(2, @DSPDkorvanefactor, sparse(3, 4), o));
korvane_expect_error('First input must be a square matrix.', @() korvane_call_outputs(2, @DSPDkorvanefactor, ones(3, 4), o));
korvane_expect_error('KORVANE: input matrix must be in sparse format.', @() korvane_call_outputs(2, @DSPDkorvanefactor, full(A), o));
korvane_expect_error('KORVANE: input matrix must be real.', @() korvane_call_outputs(2, @DSPDkorvanefactor, A + 1i*speye(25), o));
korvane_expect_error('KORVANE: the options structure has no elements.', ...
             @() korvane_call_outputs(2, @DSPDkorvanefactor, A, struct('droptol', {})));
% bad option values are refused with the option's name
bad = {'lfil', NaN, 'KORVANE: option `lfil'' must be a finite number.'; ...
       'maxit', Inf, 'KORVANE: option `maxit'' must be a finite number.'; ...
       'elbow', NaN, 'KORVANE: option `elbow'' must be a finite number.'; ...
       'elbow', -Inf, 'KORVANE: option `elbow'' must be a finite number.'; ...
       'lfil', 1e30, 'KORVANE: option `lfil'' is out of range.'; ...
       'droptol', [], 'KORVANE: option `droptol'' must not be empty.'; ...
       'lfil', zeros(1, 0), 'KORVANE: option `lfil'' must not be empty.'; ...
       'condest', 1 + 2i, 'KORVANE: option `condest'' must be real.'; ...
       'droptol', {0.1}, 'KORVANE: option `droptol'' must be a full numeric array.'; ...
       'coarsereduce', [], 'KORVANE: option `coarsereduce'' must not be empty.'};
for k = 1:rows(bad)
  korvane_expect_error(bad{k, 3}, @() korvane_call_outputs(2, @DSPDkorvanefactor, A, struct(bad{k, 1}, bad(k, 2))));
end
korvane_expect_error('KORVANE: options.tv must be a real full double vector with at least 25 entries.', ...
             @() korvane_call_outputs(2, @DSPDkorvanefactor, A, struct('typetv', 'static', 'tv', ones(24, 1))));
korvane_expect_error('KORVANE: options.tv must be a real full double vector with at least 25 entries.', ...
             @() korvane_call_outputs(2, @DSPDkorvanefactor, A, struct('typetv', 'static', 'tv', single(ones(25, 1)))));

% ---- an exact factorization of a 2-D Laplacian: every level checked
A = korvane_laplace2d(12);
opts = DSPDkorvaneinit(A, struct('droptol', 0, 'droptolS', 0, 'condest', 0, 'lfil', 0, 'lfilS', 0));
opts.droptol = 0; opts.droptolS = 0;
[P, oo] = DSPDkorvanefactor(A, opts);
assert(numel(P) >= 1);
check_chain(P, A, true);
% defaults: coarse reduction and discarded coarse matrices
for l = 1:numel(P) - 1
  assert(isequal(size(P(l).L), [P(l).nB P(l).nB]));
  assert(isequal(size(P(l).A_H), (P(l).n - P(l).nB) * [1 1]) && nnz(P(l).A_H) == 0);
end
release_all(P);

% default options on a real matrix; ill-conditioned, several levels
Ab = korvane_read_matrix('494_bus.mtx');
[P, oo] = DSPDkorvanefactor(Ab, DSPDkorvaneinit(Ab, struct('droptol', 1, 'condest', 1)));
check_chain(P, Ab, false);
release_all(P);

% only the lower triangle is read
A = korvane_laplace2d(6);
Au = tril(A) + 5 * triu(sprand(36, 36, 0.3), 1);
o = struct('droptol', 0, 'droptolS', 0);
[P1, o1] = DSPDkorvanefactor(A, o);
[P2, o2] = DSPDkorvanefactor(Au, o);
for l = 1:numel(P1)
  assert(isequal(P1(l).L, P2(l).L) && isequal(P1(l).D, P2(l).D) && isequal(P1(l).p, P2(l).p));
end
assert(P1(1).ptr ~= P2(1).ptr && P1(1).param ~= P2(1).param);
release_all(P1); release_all(P2);

% ---- options by name and class, and their echo
A = korvane_laplace2d(8);
o = struct('lfil', 2.9, 'lfilS', int32(7), 'condest', single(4), 'droptol', [0.01 0.02], ...
           'extra', [1 2 3], 'note', 'keep me', 'ordering', 'rcm', 'coarsereduce', [1 0], ...
           'Droptol', 5, 'elbow', 3);
[P, e] = DSPDkorvanefactor(A, o);
assert(isequal(fieldnames(e), fieldnames(o)));
assert(e.lfil, 2); assert(isa(e.lfilS, 'int32') && e.lfilS == 7);
assert(isa(e.condest, 'single'));
assert(e.droptol, [0.01 0]); assert(e.extra, [1 2 3]); assert(e.note, 'keep me');
assert(e.ordering, 'rcm'); assert(e.coarsereduce, [1 0]); assert(e.Droptol, 5);
assert(e.elbow > 0);  % the value the driver wrote back
release_all(P);
[P, e] = DSPDkorvanefactor(A, struct('ordering', 'amd', 'solver', 'fsqmr', 'typetv', 'none'));
assert(e.ordering, 'amd'); assert(e.typetv, 'none');
assert(e.solver, 'cg');   % a text that names no Krylov method comes back as "cg"
release_all(P);
% texts that name a method (by prefix) come back as given, also on a
% five-output call; the record keeps them for the solve
for s = {'cg', 'gmresx', 'fcg', 'sqmr', 'bcg'}
  [P, e, flag, S, tvo] = DSPDkorvanefactor(A, struct('solver', s{1}));
  assert(e.solver, s{1});
  [x, es] = DSPDkorvanesolver(A, P, struct('restol', 1e-8), ones(64, 1), zeros(64, 1));
  assert(es.niter > 0 && norm(A * x - ones(64, 1)) <= 1e-6 * 8);
  release_all(P);
end
% an unknown method in the record: the later solve runs CG, exactly as the
% solve that is given the unknown text itself
[P, e] = DSPDkorvanefactor(A, struct('solver', 'nosuch'));
assert(e.solver, 'cg');
[x1, e1] = DSPDkorvanesolver(A, P, struct('solver', 'cg'), ones(64, 1), zeros(64, 1));
[x2, e2] = DSPDkorvanesolver(A, P, struct('solver', 'nosuch'), ones(64, 1), zeros(64, 1));
assert(isequal(x1, x2) && e1.niter == e2.niter && strcmp(e2.solver, 'cg'));
release_all(P);
% storage that cannot be sized: the driver's status -2 becomes the overflow message
korvane_expect_error('memory overflow, please increase `options.elbow'' and retry', ...
             @() korvane_call_outputs(2, @DSPDkorvanefactor, A, struct('elbow', 1e17)));
% lfil negative: the driver's status -4 becomes the lfil message
korvane_expect_error('Illegal value for `options.lfil''', @() korvane_call_outputs(2, @DSPDkorvanefactor, A, struct('lfil', -2.9)));
% coarse reduction off: L has n_l rows and E is empty; NaN sets the bit
[P, e] = DSPDkorvanefactor(korvane_laplace2d(12), struct('coarsereduce', 0, 'droptol', 0, 'droptolS', 0));
check_chain(P, korvane_laplace2d(12), true);
if numel(P) > 1
  assert(size(P(1).L, 1) == P(1).n && nnz(P(1).E) == 0);
end
release_all(P);
[P, e] = DSPDkorvanefactor(korvane_laplace2d(12), struct('coarsereduce', NaN));
if numel(P) > 1, assert(size(P(1).L, 1) == P(1).nB); end
assert(isnan(e.coarsereduce));
release_all(P);
% droptolS warning
out = evalc('[P, e] = DSPDkorvanefactor(A, struct(''droptol'', 0.01, ''droptolS'', 0.00125));');
assert(isempty(strfind(out, 'KORVANE Warning')));
release_all(P);
out = evalc('[P, e] = DSPDkorvanefactor(A, struct(''droptol'', 0.01, ''droptolS'', 0.002));');
assert(~isempty(strfind(out, sprintf(['!!! KORVANE Warning !!!\n`param.droptolS'' is recommended ' ...
        'to be one order of magnitude less than `param.droptol''\n']))));
release_all(P);
% a static test vector is taken (copied) and may go away afterwards
tv = ones(64, 1);
[P, e] = DSPDkorvanefactor(A, struct('typetv', 'static', 'tv', tv, 'droptol', 0.01));
clear tv;
assert(e.typetv, 'static'); assert(isequal(e.tv, ones(64, 1)));
release_all(P);
% four inputs with a numeric third input: an ordinary factorization
[P, e] = DSPDkorvanefactor(A, struct('droptol', 0.01), 0, 0);
release_all(P);

% ---- five outputs after a completed factorization
[P, e, flag, S, tvo] = DSPDkorvanefactor(A, struct());
assert(flag, 0); assert(isequal(size(S), [0 0]) && isequal(size(tvo), [0 0]));
release_all(P);

% ---- failures: the status message, no crash, the host keeps working
% (a diagonal entry <= 0 is refused before factoring; a pivot <= 0 is named)
Z = korvane_laplace2d(4); Z(5, 5) = 0;                                  % a zero diagonal entry
Z2 = korvane_laplace2d(4); Z2(3, 3) = 0; Z2 = sparse(Z2 .* (abs(Z2) > 0));  % a missing one
for c = {Z, 5; Z2, 3; sparse(16, 16), 1}'
  korvane_expect_error(sprintf('the matrix is not positive definite: A(%d,%d) = 0 <= 0', c{2}, c{2}), ...
                       @() korvane_call_outputs(2, @DSPDkorvanefactor, c{1}, struct()));
end
msg = korvane_error_message(@() korvane_call_outputs(2, @DSPDkorvanefactor, ...
                                                     korvane_laplace2d(4) - 3 * speye(16), struct()));
start = sprintf('zero pivot encountered, please reduce `options.droptol''\nthe matrix is not positive definite (pivot ');
assert(strncmp(msg, start, numel(start)), 'got "%s"', msg);
[P, e] = DSPDkorvanefactor(korvane_laplace2d(4), struct());
release_all(P);

% ---- the empty matrix: a 1 x 0 struct
[P, e] = DSPDkorvanefactor(sparse(0, 0), struct('droptol', 0.1));
assert(isequal(size(P), [1 0]));
assert(e.droptol, 0.1);
% no element carries handles: nothing stays registered, nothing to release
korvane_expect_error('KORVANE: the preconditioner structure has no elements.', @() DSPDkorvanedelete(P));
disp('test_factor_spd passed');
