% DGNLkorvaneinit and DSYMkorvaneinit: the defaults of every option key per
% class, field order and unknown fields kept, the class rules and the checks.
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

function two_outputs(f, varargin)
  [a, b] = f(varargin{:});
end

function opts = all_keys()
  num = {'elbow','lfilS','lfil','maxit','droptolS','droptolc','droptol','condest', ...
         'restol','npresmoothing','npostmoothing','ncoarse','matching','nrestart', ...
         'damping','contraction','mixedprecision','coarsereduce','decoupleconstraints'};
  txt = {'amg','presmoother','postsmoother','typecoarse','typetv','FCpart','solver','ordering'};
  opts = struct();
  for k = 1:numel(num), opts.(num{k}) = -123; end
  for k = 1:numel(txt), opts.(txt{k}) = 'xyz'; end
end

n = 50;
progs = {@DGNLkorvaneinit, 'gmres', 0; @DSYMkorvaneinit, 'sqmr', 1};
for c = 1:rows(progs)
  f = progs{c, 1};
  d = f(speye(n), all_keys());
  expected = { ...
    'elbow', 10; 'lfilS', n+1; 'lfil', n+1; 'maxit', 65; 'droptolS', 0.001; ...
    'droptolc', 1e4*eps; 'droptol', 0.01; 'condest', 5; 'restol', sqrt(eps); ...
    'npresmoothing', 1; 'npostmoothing', 1; 'ncoarse', 1; 'matching', 1; 'nrestart', 30; ...
    'damping', 2/3; 'contraction', 0.5; 'mixedprecision', 0; 'coarsereduce', 1; ...
    'decoupleconstraints', progs{c, 3}; ...
    'amg', 'ilu'; 'presmoother', 'gsf'; 'postsmoother', 'gsb'; 'typecoarse', 'ilu'; ...
    'typetv', 'none'; 'FCpart', 'none'; 'solver', progs{c, 2}; 'ordering', 'amd'};
  assert(isequal(fieldnames(d), expected(:,1)));
  for k = 1:rows(expected)
    v = d.(expected{k,1});
    if ischar(expected{k,2})
      assert(ischar(v) && strcmp(v, expected{k,2}), expected{k,1});
    else
      assert(isa(v, 'double') && isequal(size(v), [1 1]), expected{k,1});
      assert(abs(v - expected{k,2}) <= 4*eps*abs(expected{k,2}), '%s: %g', expected{k,1}, v);
    end
  end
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
  expect_error('Two input arguments required.', @() f(speye(2)));
  expect_error('Too many output arguments.', @() two_outputs(f, speye(2), struct()));
  expect_error('Second input must be a structure.', @() f(speye(2), 3));
  expect_error('First input must be a matrix.', @() f('ab', struct()));
  expect_error('First input must be a square matrix.', @() f(ones(3, 4), struct()));
end
% the SPD program differs in decoupleconstraints only from DSYM among these two keys
s = DSPDkorvaneinit(speye(4), struct('decoupleconstraints', 5, 'coarsereduce', 5));
assert([s.decoupleconstraints s.coarsereduce], [0 1]);
disp('test_init_general passed');
