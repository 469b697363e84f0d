% Option values that mean nothing are refused with the identifier
% korvane:invalidOption and a message naming the field and what it
% accepts, before any record changes; the values at the ends of the
% accepted ranges keep their meaning; errors carry identifiers; warnings
% print by default and are silenced by warning('off', ID) or
% warning('off', 'all').
saved = warning();
A = korvane_laplace2d(20);
n = rows(A);
b = A * ones(n, 1);
x0 = zeros(n, 1);

% ---- refusals: field, value, what the message says it accepts
factor_bad = {
  'droptol', NaN, 'must be a number >= 0.'
  'droptol', -1, 'must be a number >= 0.'
  'droptol', '0.1', 'must be a number >= 0, not a text.'
  'droptolS', NaN, 'must be a number >= 0.'
  'droptolS', -1e-3, 'must be a number >= 0.'
  'condest', 0, 'must be a number > 0.'
  'condest', -5, 'must be a number > 0.'
  'condest', NaN, 'must be a number > 0.'
  'condest', 'big', 'must be a number > 0, not a text.'
  'ordering', 5, 'must be a text.'
  'amg', {'amli'}, 'must be a text.'
  'nrestart', -1, 'must be a number >= 0.'
  'lfil', '10', 'must be a number, not a text.'
  'coarsereduce', 'no', 'must be a number, not a text.'
};
solver_bad = {
  'restol', '1e-3', 'must be a number between 0 and 1, not a text.'
  'maxit', '5', 'must be a number, not a text.'
  'solver', 3, 'must be a text.'
  'nrestart', -1, 'must be a number >= 0.'
  'nrestart', -0.5 - 1, 'must be a number >= 0.'
};
[P, o] = DSPDkorvanefactor(A, struct());
for t = {{factor_bad, @(opts) korvane_call_outputs(2, @DSPDkorvanefactor, A, opts)}, ...
         {solver_bad, @(opts) korvane_call_outputs(2, @DSPDkorvanesolver, A, P, opts, b, x0)}}
  [bad, call] = deal(t{1}{:});
  for k = 1:rows(bad)
    err = [];
    try
      call(struct(bad{k, 1}, bad(k, 2)));
    catch err
    end
    assert(~isempty(err), '%s: no error', bad{k, 1});
    want = sprintf('KORVANE: option `%s'' %s', bad{k, 1}, bad{k, 3});
    assert(strcmp(err.identifier, 'korvane:invalidOption'), '%s: identifier "%s"', bad{k, 1}, err.identifier);
    assert(strcmp(regexprep(err.message, '^\w+: ', '', 'once'), want), '%s: "%s"', bad{k, 1}, err.message);
  end
end
% the solver's tolerance error for a numeric restol outside (0, 1)
try
  korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct('restol', 1.5), b, x0);
  assert(false, 'restol 1.5 accepted');
catch err
  assert(strcmp(err.identifier, 'korvane:invalidOption') && ~isempty(strfind(err.message, '`options.restol''')));
end
% a refused call leaves the record as it was: the solver field before the
% bad maxit does not reach it
[x1, e1] = DSPDkorvanesolver(A, P, struct('solver', 'gmres', 'nrestart', 30, 'restol', 1e-10), b, x0);
korvane_expect_some_error(@() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, ...
                          struct('solver', 'cg', 'nrestart', 2, 'maxit', '5'), b, x0));
[x2, e2] = DSPDkorvanesolver(A, P, struct('restol', 1e-10), b, x0);
assert(isequal(x1, x2) && e1.niter == e2.niter, 'the refused call changed the record');
[x3, e3] = DSPDkorvanesolver(A, P, struct('solver', 'cg', 'nrestart', 2, 'restol', 1e-10), b, x0);
assert(e3.niter ~= e1.niter, 'the record check cannot tell the methods apart');
DSPDkorvanedelete(P);

% ---- values that stay and what they mean
% droptol Inf drops every off-diagonal entry: one level, a diagonal L
[P, o] = DSPDkorvanefactor(A, struct('droptol', Inf, 'droptolS', Inf));
assert(numel(P) == 1 && nnz(P(1).L - diag(diag(P(1).L))) == 0 && o.droptol == Inf);
[x, e] = DSPDkorvanesolver(A, P, o, b, x0);
assert(norm(b - A * x) <= 1e-6 * norm(b));
DSPDkorvanedelete(P);
% condest Inf passes no pivot on: the whole matrix is the first level
[P, o] = DSPDkorvanefactor(A, struct('condest', Inf));
assert(numel(P) == 1 && P(1).nB == n && o.condest == Inf);
DSPDkorvanedelete(P);
% a bound in (0, 1) acts as 1 and comes back so
[P1, o1] = DSPDkorvanefactor(A, struct('condest', 1));
[P, o] = DSPDkorvanefactor(A, struct('condest', 0.25));
assert(o.condest == 1 && numel(P) == numel(P1) && isequal(P(1).L, P1(1).L));
DSPDkorvanedelete(P); DSPDkorvanedelete(P1);
% nrestart 0: fcg keeps no earlier direction, gmres runs with 15
[P, o] = DSPDkorvanefactor(A, struct());
for s = {'fcg', 'gmres'}
  [x, e] = DSPDkorvanesolver(A, P, struct('solver', s{1}, 'nrestart', 0, 'restol', 1e-8, 'maxit', 2000), b, x0);
  assert(norm(b - A * x) <= 1e-5 * norm(b), '%s nrestart 0', s{1});
end

% ---- identifiers of representative errors
[Pi, oi] = DSPDkorvanefactor(speye(2), struct());
ids = {
  'korvane:nargin', @() DSPDkorvanefactor(A)
  'korvane:nargin', @() DSPDkorvanesol(P)
  'korvane:nargout', @() korvane_call_outputs(3, @DSPDkorvanefactor, A, struct())
  'korvane:invalidInput', @() korvane_call_outputs(2, @DSPDkorvanefactor, full(A), struct())
  'korvane:nonFinite', @() korvane_call_outputs(2, @DSPDkorvanefactor, A * NaN, struct())
  'korvane:invalidHandle', @() korvane_call_outputs(1, @DSPDkorvanesol, struct('ptr', uint64(1), 'param', uint64(2)), b)
  'korvane:notPositiveDefinite', @() korvane_call_outputs(2, @DSPDkorvanefactor, sparse(16, 16), struct())
  'korvane:notPositiveDefinite', @() korvane_call_outputs(2, @DSPDkorvanefactor, sparse([1 2; 2 1]), struct())
  'korvane:singlePrecision', @() korvane_call_outputs(2, @DSPDkorvanefactor, sparse(gallery('moler', 16)), ...
                                                      struct('mixedprecision', 1))
  % the test-vector compensation breaks down on this SPD matrix
  'korvane:factorFailed', @() korvane_call_outputs(2, @DSPDkorvanefactor, sparse(gallery('moler', 12)), ...
                                                   struct('typetv', 'static', 'FCpart', 'yes'))
  'korvane:memory', @() korvane_call_outputs(2, @DSPDkorvanefactor, A, struct('elbow', 1e17))
  'korvane:breakdown', @() korvane_call_outputs(2, @DSPDkorvanesolver, sparse([1 0; 0 -1]), Pi, ...
                                                struct('solver', 'cg'), [1; 1], [0; 0])
};
for k = 1:rows(ids)
  caught = false;
  try
    ids{k, 2}();
  catch err
    caught = strcmp(err.identifier, ids{k, 1});
    assert(caught, 'expected %s, got "%s": %s', ids{k, 1}, err.identifier, err.message);
  end
  assert(caught, 'no error, %s expected', ids{k, 1});
end
DSPDkorvanedelete(Pi);

% ---- warnings: printed by default, silenced by identifier or by 'all'
[Pa, oa] = DSPDkorvanefactor(A, struct('amg', 'ilu'));
cycle = sprintf(['KORVANE WARNING!\nAMLI-like AMG or classical multigrid need to selected prior to\n' ...
                 'factorization in order to maintain coarse grid systems.\nWill use multilevel ILU instead.\n']);
Au = triu(A);
An = A;
An(1, 2) = A(1, 2) + 1;
warns = {
  'korvane:droptolSRatio', '`param.droptolS'' is recommended', ...
      @() DSPDkorvanefactor(A, struct('droptol', 0.01, 'droptolS', 0.002))
  'korvane:iterationLimit', 'number of iteration steps exceeded its limit', ...
      @() DSPDkorvanesolver(A, P, struct('maxit', 1), b, x0)
  'korvane:upperTriangleOnly', 'A has entries above its diagonal but none below it', ...
      @() DSPDkorvanesolver(Au, P, struct(), b, x0)
  'korvane:nonSymmetric', 'A is not symmetric', ...
      @() DSPDkorvanesolver(An, P, struct(), b, x0)
  'korvane:cycleDropped', cycle, ...
      @() DSPDkorvanesolver(A, Pa, struct('amg', 'amli', 'restol', 1e-8), b, x0)
};
for k = 1:rows(warns)
  [id, text, f] = deal(warns{k, :});
  for state = {'default', 'id', 'all'}
    warning(saved);
    if strcmp(state{1}, 'id'), warning('off', id); end
    if strcmp(state{1}, 'all'), warning('off', 'all'); end
    out = evalc('[r1, r2] = f();');
    if isstruct(r1) && isfield(r1, 'ptr'), DSPDkorvanedelete(r1); end
    hits = numel(strfind(out, text));
    if strcmp(state{1}, 'default')
      assert(hits == 1, '%s: printed %d times: %s', id, hits, out);
    elseif strcmp(state{1}, 'id')
      assert(hits == 0, '%s off: printed %s', id, out);
    else
      assert(isempty(out), 'all off: %s printed %s', id, out);
    end
  end
end
warning(saved);
% the cycle that was asked for comes back as the one that ran
out = evalc('[x, e] = DSPDkorvanesolver(A, Pa, struct(''amg'', ''mg'', ''restol'', 1e-8), b, x0);');
assert(strcmp(e.amg, 'ilu') && numel(strfind(out, cycle)) == 1);
% another warning turned off leaves this one on
warning('off', 'korvane:iterationLimit');
out = evalc('[x, e] = DSPDkorvanesolver(A, Pa, struct(''amg'', ''mg'', ''restol'', 1e-8), b, x0);');
assert(numel(strfind(out, cycle)) == 1);
warning(saved);
DSPDkorvanedelete(Pa);
DSPDkorvanedelete(P);
disp('test_option_values passed');
