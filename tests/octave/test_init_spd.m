% DSPDkorvaneinit: SPD defaults for every option key, field order and
% unknown fields kept, the class rules, the checks and their order.
n = 50;
d = DSPDkorvaneinit(speye(n), korvane_all_option_keys());
expected = { ...
  'elbow', 10; 'lfilS', n+1; 'lfil', n+1; 'maxit', 65; 'droptolS', 0.001; ...
  'droptolc', 1e4*eps; 'droptol', 0.01; 'condest', 5; 'restol', sqrt(eps); ...
  'npresmoothing', 1; 'npostmoothing', 1; 'ncoarse', 1; 'matching', 0; 'nrestart', 2; ...
  'damping', 2/3; 'contraction', 0.75; 'mixedprecision', 0; 'coarsereduce', 1; ...
  'decoupleconstraints', 0; ...
  'amg', 'ilu'; 'presmoother', 'gsf'; 'postsmoother', 'gsb'; 'typecoarse', 'ilu'; ...
  'typetv', 'none'; 'FCpart', 'none'; 'solver', 'cg'; 'ordering', 'amd'};
korvane_expect_defaults(d, expected);   % 27 keys, order kept
assert(d.restol == 2^-26 && d.droptolc == 1e4*2^-52);

% maxit by order; n = 0 (also lfil, lfilS = 1)
for c = {100, 120; 445, 499; 446, 500; 10000, 500; 0, 10}'
  r = DSPDkorvaneinit(sparse(c{1}, c{1}), struct('maxit', 1, 'lfil', 1, 'lfilS', 1));
  assert(r.maxit, c{2});
  assert([r.lfil r.lfilS], [c{1}+1 c{1}+1]);
end
r = DSPDkorvaneinit(zeros(0, 0), struct('maxit', 1));
assert(r.maxit, 10);

% field order, unknown fields passed through, exact case-sensitive names
o = struct('droptol', 0.5, 'other', 7, 'amg', 'mg', 'Droptol', 3, 'droptolX', 4, ...
           'AMG', 'mg', 'note', 'hello', 'lfil', 2.5);
r = DSPDkorvaneinit(speye(9), o);
assert(isequal(fieldnames(r), fieldnames(o)));
assert(r.droptol, 0.01); assert(r.other, 7); assert(r.amg, 'ilu');
assert(r.Droptol, 3); assert(r.droptolX, 4); assert(r.AMG, 'mg');
assert(r.note, 'hello'); assert(r.lfil, 10);

% the class decides the rule: numeric under a text key passes its first
% element, text under a numeric key passes as text
r = DSPDkorvaneinit(speye(3), struct('amg', 2, 'droptol', 'abc', 'solver', [4 5]));
assert(r.amg, 2); assert(r.droptol, 'abc'); assert(r.solver, [4 0]);
% shape and class kept, default in element 1
r = DSPDkorvaneinit(speye(3), struct('droptol', [5 6], 'lfil', int32([7 8; 9 10]), ...
                                      'condest', single(1), 'other', [1 2 3], 'maxit', uint8(200)));
assert(r.droptol, [0.01 0]);
assert(isa(r.lfil, 'int32') && isequal(r.lfil, int32([4 0; 0 0])));
assert(isa(r.condest, 'single') && r.condest == single(5));
assert(r.other, [1 0 0]);
assert(isa(r.maxit, 'uint8') && r.maxit == uint8(13));
% several character rows come back as one row, read column by column
r = DSPDkorvaneinit(speye(3), struct('note', ['ab'; 'cd']));
assert(r.note, 'acbd');
% struct array: element 1 only, the output is 1 x 1
o = struct('droptol', {1, 2, 3}, 'x', {4, 5, 6});
r = DSPDkorvaneinit(speye(3), o);
assert(isequal(size(r), [1 1])); assert(r.x, 4); assert(r.droptol, 0.01);
% struct without fields; values the numeric rule cannot fill
r = DSPDkorvaneinit(speye(3), struct());
assert(isempty(fieldnames(r)));
r = DSPDkorvaneinit(speye(3), struct('droptol', [], 'lfil', {{1}}, 'e', [], 'c', {{1, 'a'}}, ...
                                      'z', 1+2i, 'coarsereduce', true, 's', sparse([0 3])));
assert(r.droptol, 0.01); assert(r.lfil, 4); assert(isempty(r.e) && isa(r.e, 'double'));
assert(isequal(r.c, {1, 'a'})); assert(r.z, 1+2i); assert(r.s, sparse([0 3]));
assert(islogical(r.coarsereduce) && r.coarsereduce);
% a sparse or full double, any numeric class, is accepted as the matrix
r = DSPDkorvaneinit(int8(ones(4)), struct('lfil', 0));
assert(r.lfil, 5);
r = DSPDkorvaneinit(single(ones(2)), struct('lfil', 0));
assert(r.lfil, 3);

% checks in their order
korvane_expect_error('Two input arguments required.', @() DSPDkorvaneinit(speye(2)));
korvane_expect_error('Two input arguments required.', @() korvane_call_outputs(2, @DSPDkorvaneinit, speye(2), struct(), 1));
korvane_expect_error('Too many output arguments.', @() korvane_call_outputs(2, @DSPDkorvaneinit, speye(2), struct()));
korvane_expect_error('Second input must be a structure.', @() DSPDkorvaneinit(speye(2), 3));
korvane_expect_error('Second input must be a structure.', @() DSPDkorvaneinit('ab', 3));
korvane_expect_error('First input must be a matrix.', @() DSPDkorvaneinit('ab', struct()));
korvane_expect_error('First input must be a matrix.', @() DSPDkorvaneinit(true(2), struct()));
korvane_expect_error('First input must be a matrix.', @() DSPDkorvaneinit({1}, struct()));
korvane_expect_error('First input must be a square matrix.', @() DSPDkorvaneinit(ones(3, 4), struct()));
korvane_expect_error('First input must be a square matrix.', @() DSPDkorvaneinit(sparse(3, 4), struct()));
korvane_expect_error('KORVANE: the options structure has no elements.', ...
             @() DSPDkorvaneinit(speye(2), struct('a', {})));
% no output requested: the struct still becomes the answer
DSPDkorvaneinit(speye(2), struct('droptol', 1));
assert(ans.droptol, 0.01);
disp('test_init_spd passed');
