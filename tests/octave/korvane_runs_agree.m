function korvane_runs_agree(runner, envs, nlines)
% Runs the script runner (a korvane_*_run of this folder) in a separate
% Octave process for each environment setting of envs (arguments of env,
% e.g. 'OMP_NUM_THREADS=4' or '-u OMP_NUM_THREADS'), each inheriting the
% rest of this environment, and asserts that every run succeeds without a
% sanitizer report, that the first prints nlines lines, and that all print
% the same bytes (the lines that differ are shown).
mexdir = fileparts(which('DSPDkorvaneinit'));
here = fileparts(mfilename('fullpath'));
octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
if ~exist(octave, 'file'), octave = 'octave-cli'; end
run = sprintf('%s --no-gui --norc --no-history --quiet --eval "addpath(''%s''); addpath(''%s''); %s"', ...
              octave, mexdir, here, runner);
outs = cell(size(envs));
errfile = [tempname() '.err'];
for v = 1:numel(envs)
  [status, outs{v}] = system(sprintf('env %s %s 2>%s', envs{v}, run, errfile));
  err = fileread(errfile);
  % a sanitizer report of a run goes to this test's output too
  if status ~= 0 || ~isempty(regexp(err, 'AddressSanitizer|runtime error', 'once'))
    printf('%s', err);
    error('the run with %s failed (status %d):\n%s', envs{v}, status, outs{v});
  end
end
delete(errfile);
lines1 = strsplit(strtrim(outs{1}), "\n");
assert(numel(lines1) == nlines, 'the first run printed %d lines:\n%s', numel(lines1), outs{1});
for v = 2:numel(envs)
  if ~strcmp(outs{v}, outs{1})
    d = setdiff(strsplit(strtrim(outs{v}), "\n"), lines1);
    for i = 1:numel(d), printf('differs: %s\n', d{i}); end
    error('the run with %s prints other results than the one with %s', envs{v}, envs{1});
  end
end
printf('%d settings, %d identical lines\n', numel(envs), numel(lines1));
end
