% Result check: factors model problems and real matrices with each ordering
% and a few apply variants, solves once with CG, and compares an MD5 sum of
% the exact bytes of every level's arrays (p, invq, scalings, L, D, E, F,
% ...), of the solution and of the iteration count against the sums stored
% in tests/data/result_checksums.txt. Any difference fails and names the
% case and the field.
%
% Every sum in the library runs in a fixed order of its own, so the sums
% hold on every x86-64 machine, whatever BLAS kernels or thread counts it
% has.
%
% Rewriting the stored sums (only against code whose results are known to
% be right):  KORVANE_WRITE_CHECKSUMS=1 ctest -R result_checksums
1;  % a script: the helpers below come first

function out = run_case(tag, A, extra, fields)
  n = rows(A);
  b = A * ((1:n)' / n);
  o = DSPDkorvaneinit(A, struct());
  names = fieldnames(extra);
  for i = 1:numel(names), o.(names{i}) = extra.(names{i}); end
  o.restol = 1e-8;
  [P, o] = DSPDkorvanefactor(A, o);
  out = {};
  for l = 1:numel(P)
    for f = 1:numel(fields)
      out{end + 1, 1} = sprintf('%s level %d %s %s', tag, l, fields{f}, korvane_bytes_sum(P(l).(fields{f})));
    end
  end
  [x, o] = DSPDkorvanesolver(A, P, o, b, zeros(n, 1));
  DSPDkorvanedelete(P);
  out{end + 1, 1} = sprintf('%s niter %d', tag, o.niter);
  out{end + 1, 1} = sprintf('%s solution %s', tag, korvane_bytes_sum(x));
end

mdir = getenv('KORVANE_MATRIX_DIR');
if isempty(mdir), mdir = fullfile(fileparts(mfilename('fullpath')), '..', 'data'); end
stored = fullfile(mdir, 'result_checksums.txt');
rewrite = ~isempty(getenv('KORVANE_WRITE_CHECKSUMS'));

e2 = @(m) spdiags(ones(m, 1) * [-1 2 -1], -1:1, m, m);
poisson3d = @(m) kron(kron(speye(m), speye(m)), e2(m)) + kron(kron(speye(m), e2(m)), speye(m)) ...
                 + kron(kron(e2(m), speye(m)), speye(m));
problems = {
  'poisson2d-80', korvane_laplace2d(80)
  'poisson3d-16', poisson3d(16)
  'aniso2d-60', kron(speye(60), e2(60)) + 1e-3 * kron(e2(60), speye(60))
};
for name = {'494_bus', 'bcsstk02', 'bar', 'ani4', 'C9840', 'lap3D'}
  problems(end + 1, :) = {name{1}, korvane_read_matrix([name{1} '.mtx'])};
end

% option sets: every ordering, and the apply variants of the defaults
configs = {'default', struct()};
for o = {'amd', 'metisn', 'metise', 'rcm', 'amf', 'mmd'}
  configs(end + 1, :) = {o{1}, struct('ordering', o{1})};
end
variants = {
  'coarsereduce0', struct('coarsereduce', 0)
  'amli', struct('amg', 'amli', 'ncoarse', 2)
  'mg', struct('amg', 'mg')
};

fields = {'n', 'nB', 'L', 'D', 'U', 'E', 'F', 'rowscal', 'colscal', 'p', 'invq', ...
          'A_H', 'isdefinite', 'issingle', 'errorL', 'errorU', 'errorS'};
lines = {};
for k = 1:rows(problems)
  cases = configs;
  if k <= 3, cases = [configs; variants]; end   % apply variants on the model problems
  if strcmp(problems{k, 1}, 'C9840')            % "amf" and "mmd" take seconds on it
    cases = cases(~ismember(cases(:, 1), {'amf', 'mmd'}), :);
  end
  for c = 1:rows(cases)
    tag = [problems{k, 1} ' ' cases{c, 1}];
    lines = [lines; run_case(tag, problems{k, 2}, cases{c, 2}, fields)];
  end
end

korvane_compare_sums(lines, stored, rewrite);
