% [msg, id] = korvane_error_message(f): calls f, asserts that it fails, and
% returns the message without the module-name prefix that Octave adds, and
% the identifier.
function [msg, id] = korvane_error_message(f)
  msg = [];
  id = '';
  try
    f();
  catch err
    msg = regexprep(err.message, '^\w+korvane\w*: ', '', 'once');
    id = err.identifier;
  end
  assert(ischar(msg), 'an error was expected');
end
