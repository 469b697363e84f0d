% The entry programs run their BLAS and LAPACK calls in the calling thread
% and give the caller's BLAS thread count back, on success and on error: a
% factor, solve and application under a count of 3 return the bits of a
% run under 1 (level-1 BLAS calls on vectors this long would otherwise be
% split between threads, which changes their sums). With a BLAS that has no
% thread control (count 0) the entries leave it alone.
start = korvane_testmex('blasthreads');
A = gallery('poisson', 120);
n = rows(A);
b = A * ((1:n)' / n);
runs = cell(1, 2);
counts = [1 3];
for c = 1:2
  korvane_testmex('blasthreads', counts(c));
  expected = korvane_testmex('blasthreads');   % what the BLAS took
  assert(start == 0 || expected == counts(c), 'the BLAS took %d threads for %d', expected, counts(c));
  [P, o] = DSPDkorvanefactor(A, struct());
  assert(korvane_testmex('blasthreads') == expected, 'factor: %d', korvane_testmex('blasthreads'));
  [x, e] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1));
  assert(korvane_testmex('blasthreads') == expected, 'solver: %d', korvane_testmex('blasthreads'));
  y = DSPDkorvanesol(P, b);
  assert(korvane_testmex('blasthreads') == expected, 'apply: %d', korvane_testmex('blasthreads'));
  % calls that end in an error give the count back as well
  korvane_expect_some_error(@() korvane_call_outputs(2, @DSPDkorvanesolver, A, P, struct('restol', 2), b, zeros(n, 1)));
  assert(korvane_testmex('blasthreads') == expected, 'solver error: %d', korvane_testmex('blasthreads'));
  korvane_expect_some_error(@() korvane_call_outputs(1, @DSPDkorvanesol, P, b(1:end-1)));
  assert(korvane_testmex('blasthreads') == expected, 'apply error: %d', korvane_testmex('blasthreads'));
  korvane_expect_some_error(@() korvane_call_outputs(2, @DSPDkorvanefactor, A, struct('tv', 1, 'typetv', 'static')));
  assert(korvane_testmex('blasthreads') == expected, 'factor error: %d', korvane_testmex('blasthreads'));
  DSPDkorvanedelete(P);
  runs{c} = {x, e.niter, y};
end
assert(isequal(runs{1}, runs{2}), 'a BLAS thread count of 3 changed the results');
korvane_testmex('blasthreads', max(start, 1));
disp('test_blas_threads passed');
