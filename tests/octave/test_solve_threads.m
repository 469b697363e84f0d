% The thread count does not change a result: solves under OMP_NUM_THREADS=4
% give the bits of solves under 1, for the plain multilevel solve with and
% without the coarse reduction, the AMLI-like and the multigrid cycle, and a
% single-precision hierarchy. Each count runs in its own octave-cli, since
% the OpenMP runtime reads the variable once per process.
1;
function file = run_with_threads(threads, octave, mexdir)
  file = [tempname() '.mat'];
  script = ['addpath(''' mexdir '''); A = gallery(''poisson'', 150); n = rows(A); ' ...
            'b = A * (((1:n)'' / n) .^ 2); ' ...
            'opts = {struct(), struct(''coarsereduce'', 0), struct(''amg'', ''amli''), ' ...
            'struct(''amg'', ''mg''), struct(''mixedprecision'', 1)}; ' ...
            'xs = cell(size(opts)); its = zeros(size(opts)); ' ...
            'for k = 1:numel(opts), [P, o] = DSPDkorvanefactor(A, opts{k}); ' ...
            '[xs{k}, e] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1)); its(k) = e.niter; ' ...
            'xs{end + 1} = DSPDkorvanesol(P, b); DSPDkorvanedelete(P); end, ' ...
            'save(''-binary'', ''' file ''', ''xs'', ''its'');'];
  cmd = sprintf('OMP_NUM_THREADS=%d "%s" --no-gui --norc --no-history --quiet --eval "%s" 2>&1', ...
                threads, octave, script);
  [status, out] = system(cmd);
  assert(status == 0, 'the run with %d threads failed: %s', threads, out);
end

octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
mexdir = fileparts(which('DSPDkorvanefactor'));
one = load(run_with_threads(1, octave, mexdir));
four = load(run_with_threads(4, octave, mexdir));
assert(isequal(one.its, four.its), 'iterations differ: %s against %s', mat2str(one.its), mat2str(four.its));
assert(all(one.its > 3), 'the fixture should take several iterations');
for k = 1:numel(one.xs)
  assert(isequal(typecast(one.xs{k}, 'uint64'), typecast(four.xs{k}, 'uint64')), ...
         'result %d differs between 1 and 4 threads', k);
end
disp('test_solve_threads passed');
