% korvane_setup_threads_run: factors problems long enough for the setup's
% threaded loops (conversion at the gateway, scalings, copies, coupling
% blocks) to be split, and prints a sum of the bytes of every field of
% PREC per problem; test_setup_threads compares the prints of processes
% with different thread counts.
function korvane_setup_threads_run()
  cases = {
    'defaults', korvane_laplace2d(260), struct()
    'mg', korvane_laplace2d(200, 230), struct('amg', 'mg')
  };
  fields = {'n', 'nB', 'L', 'D', 'E', 'rowscal', 'colscal', 'p', 'invq', 'A_H', 'errorL', 'errorS'};
  for c = 1:rows(cases)
    A = cases{c, 2};
    o = DSPDkorvaneinit(A, struct());
    names = fieldnames(cases{c, 3});
    for i = 1:numel(names), o.(names{i}) = cases{c, 3}.(names{i}); end
    [P, o] = DSPDkorvanefactor(A, o);
    printf('%s: levels %d prec %s\n', cases{c, 1}, numel(P), korvane_prec_digest(P, fields));
    DSPDkorvanedelete(P);
  end
end
