function rows = bench_all_threads(A, b, names, restol, long_run, nthreads)
% Runs the methods named in the cell names on A x = b in a separate Octave
% process started with OMP_NUM_THREADS=nthreads (the library takes its
% thread count when the process starts, so another count needs another
% process), and returns their results as bench_measure gives them, in the
% order of bench_methods, each with the field threads (the count the child
% process ran with). The child inherits everything else of this
% environment (one BLAS thread under make bench).
here = fileparts(mfilename('fullpath'));
mexdir = fileparts(which('DSPDkorvanefactor'));
octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
if ~exist(octave, 'file'), octave = 'octave-cli'; end
base = tempname();
infile = [base '.in'];
outfile = [base '.out'];
cleanup = onCleanup(@() delete_files({infile, outfile}));
save('-binary', infile, 'A', 'b', 'names', 'restol', 'long_run');
cmd = sprintf(['env OMP_NUM_THREADS=%d %s --no-gui --norc --no-history --quiet --eval ' ...
               '"addpath(''%s''); addpath(''%s''); bench_threaded_run(''%s'', ''%s'')"'], ...
              nthreads, octave, mexdir, here, infile, outfile);
[status, out] = system(cmd);
if status ~= 0 || ~exist(outfile, 'file')
  error('bench_all_threads: the run on %d threads failed (status %d):\n%s', nthreads, status, out);
end
S = load(outfile);
rows = S.rows;
end

function delete_files(files)
for i = 1:numel(files)
  if exist(files{i}, 'file'), delete(files{i}); end
end
end
