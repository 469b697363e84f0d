% Data at any representable scale. A single-precision hierarchy takes a
% matrix, and its application a right-hand side, whose entries float does not
% hold at a power of two that brings them back; a static test vector far from
% 1 is brought near it the same way. A result at scale s = r 2^k is then the
% result at scale r (in [1, 2) or [1, 4)) times 2^k, to the bit; b, A and tv
% within range run as they always did. A right-hand side with NaN or Inf
% entries is refused in both precisions.
1;

% binary exponent of the largest |entry|: x = m 2^e, 1 <= m < 2
function e = top_exponent(x)
  [~, e] = log2(full(max(abs(x(:)))));
  e = e - 1;
end

% x 2^k, exact also where 2^k itself is out of range
function y = times_pow2(x, k)
  h = fix(k / 2);
  y = (x * 2^h) * 2^(k - h);
end

A = korvane_laplace2d(10);
n = rows(A);
b = (1:n)' / n;
single = struct('mixedprecision', 1);
[P1, o1] = DSPDkorvanefactor(A, single);
y1 = DSPDkorvanesol(P1, b);
% a change of the float rounding of b moves y by a few eps('single') cond(A)
tol = 4 * condest(A) * eps('single');

% ---- b at any scale in one application. s b = 2^k (r b) exactly, so the
% answer is 2^k times that of r b; to rounding, s times that of b.
for s = [1e38, 1e-46, 1e300, 1e-300, 2^130, 2^-160, 2^1000, 2^-1000, 1e30, 1e-30]
  k = top_exponent(s);
  r = times_pow2(s, -k);
  ys = DSPDkorvanesol(P1, s * b);
  assert(all(isfinite(ys)), 'b at %g: non-finite entries', s);
  assert(isequal(ys, 2^k * DSPDkorvanesol(P1, r * b)), 'b at %g: not 2^%d times the answer at %g', s, k, r);
  assert(norm(ys / s - y1) <= tol * norm(y1), 'b at %g: %g', s, norm(ys / s - y1) / norm(y1));
end
% one entry far out of range: the others fall below its rounding level
e7 = zeros(n, 1);
e7(7) = 1;
bb = ones(n, 1);
bb(7) = 1e40;
yb = DSPDkorvanesol(P1, bb);
y7 = 1e40 * DSPDkorvanesol(P1, e7);
assert(all(isfinite(yb)) && norm(yb - y7) <= tol * norm(y7), 'one entry 1e40: %g', norm(yb - y7) / norm(y7));
% b within range keeps its bits: the factor of a power of two is 1
assert(isequal(DSPDkorvanesol(P1, 2^40 * b), 2^40 * y1));

% ---- NaN and Inf in b are refused in both precisions, as the solver does
[P0, o0] = DSPDkorvanefactor(A, struct());
for bad = [NaN, Inf, -Inf]
  bn = b;
  bn(5) = bad;
  for P = {P0, P1}
    korvane_expect_error('KORVANE: the right-hand side b has NaN or Inf entries.', @() korvane_call_outputs(1, @DSPDkorvanesol, P{1}, bn));
  end
end
DSPDkorvanedelete(P0);

% ---- A at any scale in single precision. s A = 4^-k (r A) exactly, with r A
% within range: the hierarchy of s A is that of r A (colscal then holds the
% scaling of r A), and its applications and solves give 4^k times the answers
% of r A; to rounding, 1/s times those of A.
for s = [1e38, 1e-46, 1e-200, 1e200, 2^-664, 2^400, 2^-1000]
  k = -floor(top_exponent(s * A) / 2);
  r = s * 4^k;
  [Ps, os] = DSPDkorvanefactor(s * A, single);
  [Pr, or] = DSPDkorvanefactor(r * A, single);
  tag = sprintf('A at %g', s);
  korvane_same_hierarchy(Ps, Pr, tag);
  assert(isequal(Ps(1).colscal, Pr(1).colscal), '%s: colscal', tag);
  ys = DSPDkorvanesol(Ps, b);
  assert(isequal(ys, 4^k * DSPDkorvanesol(Pr, b)), '%s: application not 4^%d times that at %g', tag, k, r);
  assert(norm(s * ys - y1) <= tol * norm(y1), '%s: application %g', tag, norm(s * ys - y1) / norm(y1));
  [xs, es] = DSPDkorvanesolver(s * A, Ps, os, b, zeros(n, 1));
  [xr, er] = DSPDkorvanesolver(r * A, Pr, or, b, zeros(n, 1));
  assert(isequal(xs, 4^k * xr) && es.niter == er.niter, '%s: solve not 4^%d times that at %g', tag, k, r);
  assert(norm(s * xs - A \ b) <= 1e-5 * norm(A \ b), '%s: solve', tag);
  DSPDkorvanedelete(Ps);
  DSPDkorvanedelete(Pr);
end
% A at a power of two: the L and D of A itself, and its answers times 1/s
% (A comes to A / 4, whose first-level scaling is twice that of A)
[P4, ~] = DSPDkorvanefactor(2^-664 * A, single);
assert(numel(P4) == numel(P1));
for l = 1:numel(P1)
  for f = {'n', 'nB', 'L', 'D', 'p', 'invq', 'E', 'A_H'}
    assert(isequal(P4(l).(f{1}), P1(l).(f{1})), 'A at 2^-664: field %s differs on level %d', f{1}, l);
  end
end
assert(isequal(P4(1).colscal, 2 * P1(1).colscal) && isequal(DSPDkorvanesol(P4, b), 2^664 * y1));
DSPDkorvanedelete(P4);

% tiny couplings that float cannot hold leave the matrix within range: it
% solves in single precision as before
K = gallery('poisson', 10);
K = diag(diag(K)) + 1e-50 * (K - diag(diag(K)));
[PK, oK] = DSPDkorvanefactor(K, single);
[x, e] = DSPDkorvanesolver(K, PK, oK, b, zeros(n, 1));
assert(norm(K * x - b) <= 1e-6 * norm(b), 'couplings of 1e-50: %g', norm(K * x - b) / norm(b));
DSPDkorvanedelete(PK);
DSPDkorvanedelete(P1);

% ---- a static test vector at any scale, in both precisions: tv = s ones and
% tv = r ones (r = s 2^-k in [1, 2)) give the same hierarchy, and powers of
% two the hierarchy of tv = ones
for mp = [0 1]
  base = struct('mixedprecision', mp, 'typetv', 'static');
  opts = @(v) setfield(base, 'tv', v);
  [Pone, ~] = DSPDkorvanefactor(A, opts(ones(n, 1)));
  yone = DSPDkorvanesol(Pone, b);
  for s = [1e160, 1e300, 1e-200, 1e-300, 2^1000, 2^-1060]
    k = top_exponent(s);
    r = times_pow2(s, -k);
    tag = sprintf('mixedprecision %d, tv at %g', mp, s);
    [Ps, ~] = DSPDkorvanefactor(A, opts(s * ones(n, 1)));
    [Pr, ~] = DSPDkorvanefactor(A, opts(r * ones(n, 1)));
    korvane_same_hierarchy(Ps, Pr, tag);
    if r == 1
      korvane_same_hierarchy(Ps, Pone, tag);
    end
    ys = DSPDkorvanesol(Ps, b);
    assert(norm(ys - yone) <= tol * norm(yone), '%s: %g', tag, norm(ys - yone) / norm(yone));
    DSPDkorvanedelete(Ps);
    DSPDkorvanedelete(Pr);
  end
  DSPDkorvanedelete(Pone);
end
disp('test_scale_range passed');
