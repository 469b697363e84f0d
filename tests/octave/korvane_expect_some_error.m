% korvane_expect_some_error(f): calls f and asserts that it fails.
function korvane_expect_some_error(f)
  failed = false;
  try
    f();
  catch
    failed = true;
  end
  assert(failed, 'an error was expected');
end
