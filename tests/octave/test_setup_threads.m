% The setup on threads gives one result: korvane_setup_threads_run factors
% problems long enough to split the setup's row-wise loops, in separate
% Octave processes with 1, 3 and 4 OpenMP threads, and all must print the
% same bytes (the same bits of every array of PREC).
korvane_runs_agree('korvane_setup_threads_run', {'OMP_NUM_THREADS=1', 'OMP_NUM_THREADS=3', 'OMP_NUM_THREADS=4'}, 2);
