% One result for every thread count: the table of korvane_one_result_run
% (Krylov methods, mixed precision, the cycles and their inner CG, "rcm" and "metisn"
% orderings, dense last levels) runs in separate Octave processes with
% different OpenMP thread counts, with the BLAS thread count set and unset,
% and every process must print the same bytes: the same iteration counts and
% the same bits of x, of an application of PREC and of all of PREC's arrays.
% The processes inherit everything else of this environment.
mexdir = fileparts(which('DSPDkorvaneinit'));
here = fileparts(mfilename('fullpath'));
octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
if ~exist(octave, 'file'), octave = 'octave-cli'; end
run = sprintf('%s --no-gui --norc --no-history --quiet --eval "addpath(''%s''); addpath(''%s''); korvane_one_result_run"', ...
              octave, mexdir, here);
variants = {
  'OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1'
  '-u OPENBLAS_NUM_THREADS OMP_NUM_THREADS=4'
  'OMP_NUM_THREADS=4 OPENBLAS_NUM_THREADS=4'
  '-u OPENBLAS_NUM_THREADS OMP_NUM_THREADS=2'
  'OMP_NUM_THREADS=3 OPENBLAS_NUM_THREADS=1'
  '-u OPENBLAS_NUM_THREADS -u OMP_NUM_THREADS'
};
outs = cell(size(variants));
errfile = [tempname() '.err'];
for v = 1:numel(variants)
  [status, outs{v}] = system(sprintf('env %s %s 2>%s', variants{v}, run, errfile));
  err = fileread(errfile);
  % a sanitizer report of a run goes to this test's output too
  if status ~= 0 || ~isempty(regexp(err, 'AddressSanitizer|runtime error', 'once'))
    printf('%s', err);
    error('the run with %s failed (status %d):\n%s', variants{v}, status, outs{v});
  end
end
delete(errfile);
lines1 = strsplit(strtrim(outs{1}), "\n");
assert(numel(lines1) == 32, 'the first run printed %d lines:\n%s', numel(lines1), outs{1});
for v = 2:numel(variants)
  if ~strcmp(outs{v}, outs{1})
    lines = strsplit(strtrim(outs{v}), "\n");
    d = setdiff(lines, lines1);
    for i = 1:numel(d), printf('differs: %s\n', d{i}); end
    error('the run with %s prints other results than the one with %s', variants{v}, variants{1});
  end
end
printf('%d thread settings, %d identical lines\n', numel(variants), numel(lines1));
