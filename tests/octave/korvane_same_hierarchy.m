% korvane_same_hierarchy(P, Q, what): asserts that two exported hierarchies
% have the same levels, factors, permutations, scalings and coarse matrices.
function korvane_same_hierarchy(P, Q, what)
  assert(numel(P) == numel(Q), '%s: level count %d vs %d', what, numel(P), numel(Q));
  for l = 1:numel(P)
    for f = {'n', 'nB', 'L', 'D', 'p', 'invq', 'E', 'rowscal', 'A_H', 'issingle'}
      assert(isequal(P(l).(f{1}), Q(l).(f{1})), '%s: field %s differs on level %d', what, f{1}, l);
    end
  end
end
