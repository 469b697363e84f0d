% korvane_expect_defaults(d, expected): asserts that the options struct d
% has exactly the keys of the first column of expected, in that order, and
% the values of the second column (texts equal, numbers real 1 x 1 within
% 4 eps relative).
function korvane_expect_defaults(d, expected)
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
end
