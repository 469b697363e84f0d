% A matrix that is not positive definite, or that single precision or the
% test-vector compensation cannot factor, is named: a diagonal entry <= 0 is
% refused before factoring; a pivot <= 0 met by the factorization ends it
% with the status message and a second line that names the pivot, its row
% and the cause. No preconditioner with a pivot <= 0 is ever handed out.
1;
% every level's D of P is positive
function ok = pivots_positive(P)
  ok = true;
  for l = 1:numel(P)
    ok = ok && all(diag(P(l).D) > 0);
  end
end
% a dynamic factorization, continued with every test vector handed out
function dynamic_run(M, o)
  [P, e, flag, S, tv] = DSPDkorvanefactor(M, o);
  while flag == -1
    [P, e, flag, S, tv] = DSPDkorvanefactor(M, o, P, tv);
  end
  DSPDkorvanedelete(P);
end

droptol_line = 'zero pivot encountered, please reduce `options.droptol''';
num = '(-?[0-9.]+(?:e[-+][0-9]+)?)';
not_pd = ['^the matrix is not positive definite \(pivot ' num ' at row (\d+)\); a smaller droptol cannot help$'];
single = ['^single precision breaks down on this matrix \(pivot ' num ' at row (\d+)\) where double ' ...
          'precision does not; use `options.mixedprecision'' 0$'];
compensation = ['^the test-vector compensation breaks down on this matrix \(pivot ' num ' at row (\d+)\) ' ...
                'where the factorization without it does not; use `options.typetv'' "none"$'];

A = gallery('poisson', 5);
A55 = A; A55(5, 5) = 0;
A7 = A; A7(7, 7) = -0.1;
Amiss = A; Amiss(9, 9) = 0; Amiss = sparse(Amiss .* (abs(Amiss) > 0));
B = blkdiag(gallery('poisson', 6), sparse([1 2; 2 1]), gallery('poisson', 4));  % [1 2; 2 1] in rows 37:38
Mo = sparse(gallery('moler', 16));   % SPD, condition number about 4e10
Mo12 = sparse(gallery('moler', 12)); % SPD; the compensation with the test vector of ones breaks down
tv12 = ones(12, 1);

% matrix, options, first line, second line (pattern, or '' for none), rows the second line may name,
% identifier
npd = 'korvane:notPositiveDefinite'; sp = 'korvane:singlePrecision'; ff = 'korvane:factorFailed';
cases = {
  sparse([1 2; 2 1]), struct('droptol', 0),                         droptol_line, not_pd, 2, npd;
  sparse([1 2; 2 1]), struct('droptol', 0, 'mixedprecision', 1),    droptol_line, not_pd, 2, npd;
  -A,                 struct('droptol', 0), 'the matrix is not positive definite: A(1,1) = -4 <= 0', '', [], npd;
  A - 3 * speye(25),  struct('droptol', 0),                         droptol_line, not_pd, 1:25, npd;
  A - 3 * speye(25),  struct(),                                     droptol_line, not_pd, 1:25, npd;
  A - 3 * speye(25),  struct('mixedprecision', 1),                  droptol_line, not_pd, 1:25, npd;
  A55,                struct(), 'the matrix is not positive definite: A(5,5) = 0 <= 0', '', [], npd;
  A55,                struct('mixedprecision', 1), 'the matrix is not positive definite: A(5,5) = 0 <= 0', '', [], npd;
  A7,                 struct(), 'the matrix is not positive definite: A(7,7) = -0.1 <= 0', '', [], npd;
  Amiss,              struct(), 'the matrix is not positive definite: A(9,9) = 0 <= 0', '', [], npd;
  B,                  struct('droptol', 0),                         droptol_line, not_pd, 37:38, npd;
  B,                  struct('mixedprecision', 1),                  droptol_line, not_pd, 37:38, npd;
  B,                  struct('typetv', 'static', 'tv', ones(54, 1)), droptol_line, not_pd, 37:38, npd;
  Mo,                 struct('mixedprecision', 1),                  droptol_line, single, 1:16, sp;
  Mo,                 struct('mixedprecision', 1, 'droptol', 0),    droptol_line, single, 1:16, sp;
  Mo12,               struct('typetv', 'static', 'tv', tv12, 'FCpart', 'yes'), droptol_line, compensation, 1:12, ff;
};
for c = 1:rows(cases)
  [M, o, first, second, allowed, ident] = cases{c, :};
  [msg, id] = korvane_error_message(@() korvane_call_outputs(2, @DSPDkorvanefactor, M, o));
  assert(strcmp(id, ident), 'case %d: identifier %s', c, id);
  lines = strsplit(msg, "\n");
  assert(strcmp(lines{1}, first), 'case %d: first line "%s"', c, lines{1});
  if isempty(second)
    assert(numel(lines) == 1, 'case %d: "%s"', c, msg);
  else
    assert(numel(lines) == 2, 'case %d: "%s"', c, msg);
    tok = regexp(lines{2}, second, 'tokens', 'once');
    assert(~isempty(tok), 'case %d: second line "%s"', c, lines{2});
    assert(str2double(tok{1}) <= 0, 'case %d: pivot %s', c, tok{1});
    assert(any(str2double(tok{2}) == allowed), 'case %d: row %s', c, tok{2});
  end
end
% the pivot of the 2 x 2 case is exact
msg = korvane_error_message(@() korvane_call_outputs(2, @DSPDkorvanefactor, sparse([1 2; 2 1]), ...
                                                     struct('droptol', 0)));
assert(strcmp(msg, [droptol_line "\nthe matrix is not positive definite (pivot -3 at row 2); " ...
                    'a smaller droptol cannot help']));

% a dynamic test vector: the continuation that meets the pivot names it
o = struct('typetv', 'dynamic', 'tv', ones(54, 1), 'droptol', 0);
msg = korvane_error_message(@() dynamic_run(B, o));
lines = strsplit(msg, "\n");
assert(strcmp(lines{1}, droptol_line) && numel(lines) == 2 && ~isempty(regexp(lines{2}, not_pd, 'once')), msg);

% the same matrices factored in double precision, and SPD matrices near the
% single-precision limit: a preconditioner is handed out only with positive
% pivots, and the double factorization of the SPD ones succeeds
spd = {Mo, Mo12, sparse(gallery('moler', 14)), A, gallery('wathen', 4, 4)};
for k = 1:numel(spd)
  [P, e] = DSPDkorvanefactor(spd{k}, struct());
  assert(pivots_positive(P), 'SPD matrix %d', k);
  DSPDkorvanedelete(P);
end
mats = [spd, {A - 3 * speye(25), B, sparse([1 2; 2 1])}];
opts = {struct('droptol', 0), struct('mixedprecision', 1), struct('condest', 50, 'droptol', 0.1), ...
        struct('typetv', 'static'), struct('ordering', 'metisn', 'mixedprecision', 1), struct('amg', 'amli')};
handed_out = 0;
for k = 1:numel(mats)
  for j = 1:numel(opts)
    try
      [P, e] = DSPDkorvanefactor(mats{k}, opts{j});
    catch
      continue;
    end
    assert(pivots_positive(P), 'matrix %d, options %d', k, j);
    handed_out = handed_out + 1;
    DSPDkorvanedelete(P);
  end
end
assert(handed_out >= 20);
