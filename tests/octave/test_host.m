% The host loads a module that calls into the core library; errors of the
% library become Octave errors and the host keeps running.
e = korvane_testmex('eps');
assert(e(1), 2^-52);
assert(e(2), 2^-23);
assert(korvane_testmex('sort', [3 1 2 1 5 0]), [0 1 1 2 3 5]);
assert(korvane_testmex('alloc', 1024), 1);
msg = '';
try
  korvane_testmex('alloc', 2^62);
catch err
  msg = err.message;
end
% Octave prefixes the module name to a module's error
expected = sprintf('Mem. alloc. ERROR in testmex:block. Requested bytes: %d bytes', 2^62);
assert(numel(msg) >= numel(expected) && strcmp(msg(end-numel(expected)+1:end), expected), msg);
% still alive after the failure
assert(korvane_testmex('alloc', 8), 1);
disp('test_host passed');
