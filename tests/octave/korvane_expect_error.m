% korvane_expect_error(msg, f): calls f and asserts that it fails with the
% message msg (without the module-name prefix that Octave adds).
function korvane_expect_error(msg, f)
  got = '';
  try
    f();
  catch err
    got = regexprep(err.message, '^\w+korvane\w*: ', '', 'once');  % Octave prefixes the module name
  end
  assert(strcmp(got, msg), 'expected error "%s", got "%s"', msg, got);
end
