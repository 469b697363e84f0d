% Demo: solve a 2-D Poisson problem with the multilevel preconditioner.
% Builds the 5-point Laplacian on an m x m grid, then init, factor, solver
% and delete, and prints levels, fill, times, iterations and the true
% relative residual.
m = 1000;
needed = {'DSPDkorvaneinit', 'DSPDkorvanefactor', 'DSPDkorvanesolver', 'DSPDkorvanedelete'};
for k = 1:numel(needed)
  if exist(needed{k}) ~= 3
    printf('demo: module %s is not built yet\n', needed{k});
    return;
  end
end
e = ones(m, 1);
T = spdiags([-e 2*e -e], -1:1, m, m);
A = kron(speye(m), T) + kron(T, speye(m));
n = size(A, 1);
b = A * ones(n, 1);

options = DSPDkorvaneinit(A, struct());
tic; [PREC, options] = DSPDkorvanefactor(A, options); tfactor = toc;
% fill: stored factor entries (L and the coupling blocks E of all levels)
% over nnz of the lower triangle of A, as in the benchmark tables
nnzfactor = 0;
for l = 1:numel(PREC)
  nnzfactor = nnzfactor + nnz(PREC(l).L) + nnz(PREC(l).E);
end
tic; [x, options] = DSPDkorvanesolver(A, PREC, options, b, zeros(n, 1)); tsolve = toc;
DSPDkorvanedelete(PREC);

printf('2-D Poisson, %d x %d grid: n = %d, nnz(A) = %d\n', m, m, n, nnz(A));
% the library's threads: OMP_NUM_THREADS where set, else every processor
printf('threads         %d\n', nproc('overridable'));
printf('levels          %d\n', numel(PREC));
printf('fill            %.2f (nnz of L and E / nnz(tril(A)))\n', nnzfactor / nnz(tril(A)));
% wall time: the library's own timing records sum CPU time over the threads
printf('factor time     %.2f s (wall)\n', tfactor);
printf('solve time      %.2f s (wall)\n', tsolve);
printf('iterations      %d\n', options.niter);
printf('rel. residual   %.2e\n', norm(b - A * x) / norm(b));
