% One result for every thread count: the table of korvane_one_result_run
% (Krylov methods, mixed precision, the cycles and their inner CG, "rcm" and "metisn"
% orderings, dense last levels) runs in separate Octave processes with
% different OpenMP thread counts, with the BLAS thread count set and unset,
% and every process must print the same bytes: the same iteration counts and
% the same bits of x, of an application of PREC and of all of PREC's arrays.
% The processes inherit everything else of this environment.
variants = {
  'OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1'
  '-u OPENBLAS_NUM_THREADS OMP_NUM_THREADS=4'
  'OMP_NUM_THREADS=4 OPENBLAS_NUM_THREADS=4'
  '-u OPENBLAS_NUM_THREADS OMP_NUM_THREADS=2'
  'OMP_NUM_THREADS=3 OPENBLAS_NUM_THREADS=1'
  '-u OPENBLAS_NUM_THREADS -u OMP_NUM_THREADS'
};
korvane_runs_agree('korvane_one_result_run', variants, 32);
