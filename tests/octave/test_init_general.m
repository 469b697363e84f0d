% DGNLkorvaneinit and DSYMkorvaneinit: the defaults of every option key per
% class, field order and unknown fields kept, the class rules and the checks.
n = 50;
progs = {@DGNLkorvaneinit, 'gmres', 0; @DSYMkorvaneinit, 'sqmr', 1};
for c = 1:rows(progs)
  f = progs{c, 1};
  d = f(speye(n), korvane_all_option_keys());
  expected = { ...
    'elbow', 10; 'lfilS', n+1; 'lfil', n+1; 'maxit', 65; 'droptolS', 0.001; ...
    'droptolc', 1e4*eps; 'droptol', 0.01; 'condest', 5; 'restol', sqrt(eps); ...
    'npresmoothing', 1; 'npostmoothing', 1; 'ncoarse', 1; 'matching', 1; 'nrestart', 30; ...
    'damping', 2/3; 'contraction', 0.5; 'mixedprecision', 0; 'coarsereduce', 1; ...
    'decoupleconstraints', progs{c, 3}; ...
    'amg', 'ilu'; 'presmoother', 'gsf'; 'postsmoother', 'gsb'; 'typecoarse', 'ilu'; ...
    'typetv', 'none'; 'FCpart', 'none'; 'solver', progs{c, 2}; 'ordering', 'amd'};
  korvane_expect_defaults(d, expected);
  assert(d.restol == 2^-26 && d.droptolc == 1e4*2^-52);

  % maxit and lfil by order
  for t = {100, 120; 445, 499; 446, 500; 0, 10}'
    r = f(sparse(t{1}, t{1}), struct('maxit', 1, 'lfil', 1, 'lfilS', 1));
    assert(r.maxit, t{2});
    assert([r.lfil r.lfilS], [t{1}+1 t{1}+1]);
  end

  % order kept, other fields passed, exact names, the class rules
  o = struct('droptol', 0.5, 'other', 7, 'amg', 'mg', 'Solver', 'x', 'solverX', 2);
  r = f(speye(9), o);
  assert(isequal(fieldnames(r), fieldnames(o)));
  assert(r.droptol, 0.01); assert(r.other, 7); assert(r.amg, 'ilu');
  assert(r.Solver, 'x'); assert(r.solverX, 2);
  r = f(speye(3), struct('amg', 2, 'droptol', 'abc', 'matching', [5 6], 'lfil', int32(3)));
  assert(r.amg, 2); assert(r.droptol, 'abc'); assert(r.matching, [1 0]);
  assert(isa(r.lfil, 'int32') && r.lfil == int32(4));
  o = struct('solver', {'a', 'b'});
  r = f(speye(3), o);
  assert(isequal(size(r), [1 1])); assert(r.solver, progs{c, 2});

  % the checks
  korvane_expect_error('Two input arguments required.', @() f(speye(2)));
  korvane_expect_error('Too many output arguments.', @() korvane_call_outputs(2, f, speye(2), struct()));
  korvane_expect_error('Second input must be a structure.', @() f(speye(2), 3));
  korvane_expect_error('First input must be a matrix.', @() f('ab', struct()));
  korvane_expect_error('First input must be a square matrix.', @() f(ones(3, 4), struct()));
end
% the SPD program differs in decoupleconstraints only from DSYM among these two keys
s = DSPDkorvaneinit(speye(4), struct('decoupleconstraints', 5, 'coarsereduce', 5));
assert([s.decoupleconstraints s.coarsereduce], [0 1]);
disp('test_init_general passed');
