% korvane_one_result_run(): factors and solves a table of problems and
% option sets and prints, per case, the iteration count and MD5 sums of the
% exact bytes of the solution, of one application of the preconditioner and
% of every array of every level of PREC. Run in processes with different
% thread counts, its output must be the same to the last byte.
function korvane_one_result_run()
  e2 = @(m) spdiags(ones(m, 1) * [-1 2 -1], -1:1, m, m);
  poisson3d = @(m) kron(kron(speye(m), speye(m)), e2(m)) + kron(kron(speye(m), e2(m)), speye(m)) ...
                   + kron(kron(e2(m), speye(m)), speye(m));
  p2 = korvane_laplace2d(150);
  dense = struct('droptol', 0.001, 'droptolS', 0.0001);   % ends on a dense last level
  cases = {
    'cg', p2, struct()
    'gmres', p2, struct('solver', 'gmres')
    'sqmr', p2, struct('solver', 'sqmr')
    'fcg', p2, struct('solver', 'fcg')
    'mixed', p2, struct('mixedprecision', 1)
    'amli', p2, struct('amg', 'amli', 'ncoarse', 2)
    'mg', korvane_laplace2d(60), struct('amg', 'mg')
    'mg-2d', p2, struct('amg', 'mg')
    'amli-inner', korvane_laplace2d(250), struct('amg', 'amli', 'ncoarse', -1)
    'no-reduction', p2, struct('coarsereduce', 0)
    'rcm-3d', poisson3d(20), struct('ordering', 'rcm')
    'metisn', korvane_read_matrix('bcsstk02.mtx'), struct('ordering', 'metisn')
    'metisn-2d', p2, struct('ordering', 'metisn')
    'dense', korvane_laplace2d(60), dense
    'dense-mixed', korvane_laplace2d(60), setfield(dense, 'mixedprecision', 1)
    'dense-gmres', korvane_laplace2d(60), setfield(dense, 'solver', 'gmres')
  };
  fields = {'n', 'nB', 'L', 'D', 'U', 'E', 'F', 'rowscal', 'colscal', 'p', 'invq', ...
            'A_H', 'isdefinite', 'issingle', 'errorL', 'errorU', 'errorS'};
  for c = 1:rows(cases)
    A = cases{c, 2};
    n = rows(A);
    b = A * sin((1:n)' / 9);
    o = cases{c, 3};
    o.restol = 1e-8;
    [P, o] = DSPDkorvanefactor(A, o);
    [x, o] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1));
    y = DSPDkorvanesol(P, b);
    printf('%s: levels %d, last level %s of order %d, niter %d\n', cases{c, 1}, numel(P), ...
           ifelse_text(issparse(P(end).L), 'sparse', 'dense'), P(end).nB, o.niter);
    printf('%s: x %s apply %s prec %s\n', cases{c, 1}, korvane_bytes_sum(x), korvane_bytes_sum(y), ...
           korvane_prec_digest(P, fields));
    DSPDkorvanedelete(P);
  end
end

function t = ifelse_text(c, a, b)
  if c, t = a; else, t = b; end
end
