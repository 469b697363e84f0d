% The setup on threads gives one result: korvane_setup_threads_run factors
% problems long enough to split the setup's row-wise loops, in separate
% Octave processes with 1, 3 and 4 OpenMP threads, and all must print the
% same bytes (the same bits of every array of PREC).
mexdir = fileparts(which('DSPDkorvaneinit'));
here = fileparts(mfilename('fullpath'));
octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
if ~exist(octave, 'file'), octave = 'octave-cli'; end
run = sprintf('%s --no-gui --norc --no-history --quiet --eval "addpath(''%s''); addpath(''%s''); korvane_setup_threads_run"', ...
              octave, mexdir, here);
counts = [1 3 4];
outs = cell(size(counts));
errfile = [tempname() '.err'];
for v = 1:numel(counts)
  [status, outs{v}] = system(sprintf('env OMP_NUM_THREADS=%d %s 2>%s', counts(v), run, errfile));
  err = fileread(errfile);
  if status ~= 0 || ~isempty(regexp(err, 'AddressSanitizer|runtime error', 'once'))
    printf('%s', err);
    error('the run with %d threads failed (status %d):\n%s', counts(v), status, outs{v});
  end
end
delete(errfile);
lines = strsplit(strtrim(outs{1}), "\n");
assert(numel(lines) == 2, 'the first run printed %d lines:\n%s', numel(lines), outs{1});
for v = 2:numel(counts)
  assert(strcmp(outs{v}, outs{1}), 'the run with %d threads prints\n%s\nthe one with 1 thread\n%s', ...
         counts(v), outs{v}, outs{1});
end
printf('%d thread counts, %d identical lines\n', numel(counts), numel(lines));
