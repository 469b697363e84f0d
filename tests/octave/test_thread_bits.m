% One result for every thread count: separate processes under
% OMP_NUM_THREADS=1 and 4 factor the same matrix and return the same bits
% of the solution, iteration count and preconditioner application, for the
% plain multilevel solve (with and without the coarse reduction), the
% AMLI-like and the multigrid cycle (also with the ILU smoother), in double
% and mixed precision. The levels are large enough for the triangular
% sweeps to run on threads.
mexdir = fileparts(which('DSPDkorvanesolver'));
configs = {struct('amg', 'ilu'), struct('amg', 'ilu', 'coarsereduce', 0), struct('amg', 'amli'), ...
           struct('amg', 'mg'), struct('amg', 'mg', 'presmoother', 'ilu', 'postsmoother', 'ilu'), ...
           struct('amg', 'ilu', 'mixedprecision', 1), struct('amg', 'amli', 'mixedprecision', 1), ...
           struct('amg', 'mg', 'mixedprecision', 1)};
save_file = @(t) [tempname() sprintf('_threads%d.mat', t)];
counts = [1 4];
files = arrayfun(save_file, counts, 'UniformOutput', false);
octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
cfgfile = [tempname() '_configs.mat'];
save('-binary', cfgfile, 'configs');
for c = 1:numel(counts)
  script = [sprintf('addpath(''%s''); load(''%s''); ', mexdir, cfgfile) ...
            'A = gallery(''poisson'', 250); n = rows(A); b = A * ((1:n)'' / n); r = cell(size(configs)); ' ...
            'for k = 1:numel(configs), ' ...
            '[P, o] = DSPDkorvanefactor(A, configs{k}); ' ...
            '[x, e] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1)); y = DSPDkorvanesol(P, b); ' ...
            'r{k} = {typecast(x, ''uint64''), e.niter, typecast(y, ''uint64'')}; DSPDkorvanedelete(P); end, ' ...
            sprintf('save(''-binary'', ''%s'', ''r'');', files{c})];
  [status, out] = system(sprintf('OMP_NUM_THREADS=%d "%s" --no-gui --norc --no-history --quiet --eval "%s" 2>&1', ...
                                 counts(c), octave, script));
  assert(status == 0, 'OMP_NUM_THREADS=%d: %s', counts(c), out);
end
results = cellfun(@(f) load(f).r, files, 'UniformOutput', false);
cellfun(@delete, [files {cfgfile}]);
for k = 1:numel(configs)
  names = fieldnames(configs{k});
  label = strjoin(cellfun(@(f) sprintf('%s=%s', f, num2str(configs{k}.(f))), names', 'UniformOutput', false), ' ');
  assert(results{1}{k}{2} > 1, '%s: no iterations', label);
  for c = 2:numel(counts)
    assert(isequal(results{1}{k}, results{c}{k}), '%s: OMP_NUM_THREADS=%d changed the bits', label, counts(c));
  end
end
disp('test_thread_bits passed');
