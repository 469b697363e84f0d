// The library's own level-1 vector kernels, with the calling conventions of
// the BLAS routines they replace (strides, a negative stride walking from the
// end, empty results for n <= 0). Reductions follow the fixed order of
// core/fixed_order.h, so their bits depend neither on the processor nor on a
// thread count; the elementwise kernels involve one rounding per operation
// and no fused multiply-add. Every routine is one template on the real type.
#include "core/blas.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "core/fixed_order.h"
#include "core/packed_cholesky.h"
#include "core/parallel.h"

namespace korvane::blas {
namespace {

using fixed::kSumBlock;
using fixed::kSumLanes;

// Work per thread below which a kernel stays in the calling thread: blocks
// of a reduction, entries of an elementwise kernel.
constexpr std::int64_t kParallelBlocks = 16;
constexpr std::int64_t kParallelEntries = 16 * kSumBlock;

// The fixed tree over the partials part(0) .. part(nb-1). A long vector has
// its partials computed on the threads first; the tree then joins the same
// values in the same order, so the result does not depend on the split.
template <class T, class Part, class Combine>
T reduce_blocks(std::int64_t nb, const Part &part, const Combine &combine) {
    if (par::threads_for(nb, kParallelBlocks) <= 1) return fixed::stream_reduce<T>(nb, part, combine);
    thread_local std::vector<T> partials;
    partials.resize(static_cast<std::size_t>(nb));
    T *out = partials.data();
    par::for_chunks(nb, kParallelBlocks, [&](std::int64_t b0, std::int64_t b1) {
        for (std::int64_t b = b0; b < b1; ++b) out[b] = part(b);
    });
    return fixed::stream_reduce<T>(nb, [out](std::int64_t b) { return out[b]; }, combine);
}

// body(begin, end) over [0, n), on the threads for a long vector.
template <class Body> void for_entries(std::int64_t n, const Body &body) {
    par::for_chunks(n, kParallelEntries, body);
}

// First entry of a strided vector as the BLAS conventions place it: a
// negative stride starts from the far end, so that entry i is at base[i*inc].
template <class P> P stride_base(std::int64_t n, P x, std::int64_t inc) {
    return inc < 0 ? x + (n - 1) * (-inc) : x;
}

// Lanes of one block of len entries: lane j holds the sum of term(i) over
// i = j, j + kSumLanes, ... < len, added in increasing i.
template <class R, class Term> R block_sum(std::int64_t len, const Term &term) {
    R acc[kSumLanes] = {};
    std::int64_t i = 0;
    for (; i + kSumLanes <= len; i += kSumLanes)
        for (int j = 0; j < kSumLanes; ++j) acc[j] += term(i + j);
    for (int j = 0; i + j < len; ++j) acc[j] += term(i + j);
    return fixed::combine_lanes(acc);
}

// Sum over n entries of term(i) in the fixed order.
template <class R, class Term> R fixed_sum(std::int64_t n, const Term &term) {
    if (n <= 0) return R(0);
    const std::int64_t nb = fixed::block_count(n);
    auto part = [&](std::int64_t b) {
        const std::int64_t first = b * kSumBlock;
        const std::int64_t len = first + kSumBlock <= n ? kSumBlock : n - first;
        return block_sum<R>(len, [&](std::int64_t i) { return term(first + i); });
    };
    return reduce_blocks<R>(nb, part, [](R a, R b) { return a + b; });
}

template <class R> R dot_t(std::int64_t n, const R *x, std::int64_t incx, const R *y, std::int64_t incy) {
    if (n <= 0) return R(0);
    if (incx == 1 && incy == 1) return fixed_sum<R>(n, [x, y](std::int64_t i) { return x[i] * y[i]; });
    const R *xb = stride_base(n, x, incx), *yb = stride_base(n, y, incy);
    return fixed_sum<R>(n, [=](std::int64_t i) { return xb[i * incx] * yb[i * incy]; });
}

template <class R> R asum_t(std::int64_t n, const R *x, std::int64_t incx) {
    if (n <= 0 || incx <= 0) return R(0);
    if (incx == 1) return fixed_sum<R>(n, [x](std::int64_t i) { return std::fabs(x[i]); });
    return fixed_sum<R>(n, [=](std::int64_t i) { return std::fabs(x[i * incx]); });
}

// A sum of squares s * 2^k, with s in [0.5, 1) when it is finite and nonzero
// (s = 0, infinity or NaN carry k = 0). Scaling by powers of two is exact, so
// carrying the exponent apart changes no rounding of the sums; it only keeps
// them from overflowing or underflowing.
template <class R> struct ScaledSquares {
    R s;
    int k;
};

template <class R> ScaledSquares<R> normalized(R s, int k) {
    if (s == R(0) || !std::isfinite(s)) return {s, 0};
    int e = 0;
    const R f = std::frexp(s, &e);
    return {f, k + e};
}

template <class R> ScaledSquares<R> add_squares(ScaledSquares<R> a, ScaledSquares<R> b) {
    if (a.s == R(0)) return b;
    if (b.s == R(0)) return a;
    if (!std::isfinite(a.s) || !std::isfinite(b.s)) return {a.s + b.s, 0};
    const int k = a.k > b.k ? a.k : b.k;
    return normalized(std::ldexp(a.s, a.k - k) + std::ldexp(b.s, b.k - k), k);
}

// Below this a block's plain sum of squares may have lost digits to
// underflow (squares below the smallest normal number, up to kSumBlock of
// them): the block is then summed again scaled.
template <class R> R plain_floor() {
    constexpr int margin = std::numeric_limits<R>::digits + 16;
    return std::ldexp(R(1), std::numeric_limits<R>::min_exponent - 1 + margin);
}

// Squares of one block of len entries x[i*inc]. The plain sum serves unless
// it overflowed or is tiny; then the entries are scaled by the power of two
// that brings the largest magnitude into [0.5, 1) and summed again in the
// same order. Infinity and NaN entries give an infinite or NaN sum.
template <class R> ScaledSquares<R> block_squares(std::int64_t len, const R *x, std::int64_t inc) {
    const R s = block_sum<R>(len, [=](std::int64_t i) { return x[i * inc] * x[i * inc]; });
    if (std::isnan(s) || (s >= plain_floor<R>() && s <= std::numeric_limits<R>::max())) return normalized(s, 0);
    R amax = R(0);
    for (std::int64_t i = 0; i < len; ++i) {
        const R a = std::fabs(x[i * inc]);
        if (a > amax) amax = a;
    }
    if (amax == R(0) || std::isinf(amax)) return {amax, 0};
    int e = 0;
    (void)std::frexp(amax, &e);
    const R t = block_sum<R>(len, [=](std::int64_t i) {
        const R v = std::ldexp(x[i * inc], -e);
        return v * v;
    });
    return normalized(t, 2 * e);
}

template <class R> R nrm2_t(std::int64_t n, const R *x, std::int64_t incx) {
    if (n <= 0 || incx <= 0) return R(0);
    const std::int64_t nb = fixed::block_count(n);
    auto part = [&](std::int64_t b) {
        const std::int64_t first = b * kSumBlock;
        const std::int64_t len = first + kSumBlock <= n ? kSumBlock : n - first;
        return block_squares<R>(len, x + first * incx, incx);
    };
    ScaledSquares<R> q = reduce_blocks<ScaledSquares<R>>(nb, part, add_squares<R>);
    if (q.s == R(0) || !std::isfinite(q.s)) return std::sqrt(q.s);
    if (q.k % 2 != 0) {  // an even exponent halves exactly under the root
        q.s *= R(2);
        q.k -= 1;
    }
    return std::ldexp(std::sqrt(q.s), q.k / 2);
}

template <class R> void axpy_t(std::int64_t n, R a, const R *x, std::int64_t incx, R *y, std::int64_t incy) {
    if (n <= 0 || a == R(0)) return;
    if (incx == 1 && incy == 1) {
        for_entries(n, [=](std::int64_t b, std::int64_t e) {
            for (std::int64_t i = b; i < e; ++i) y[i] += a * x[i];
        });
        return;
    }
    const R *xb = stride_base(n, x, incx);
    R *yb = stride_base(n, y, incy);
    for (std::int64_t i = 0; i < n; ++i) yb[i * incy] += a * xb[i * incx];
}

template <class R> void copy_t(std::int64_t n, const R *x, std::int64_t incx, R *y, std::int64_t incy) {
    if (n <= 0) return;
    if (incx == 1 && incy == 1) {
        for_entries(n, [=](std::int64_t b, std::int64_t e) {
            for (std::int64_t i = b; i < e; ++i) y[i] = x[i];
        });
        return;
    }
    const R *xb = stride_base(n, x, incx);
    R *yb = stride_base(n, y, incy);
    for (std::int64_t i = 0; i < n; ++i) yb[i * incy] = xb[i * incx];
}

// x := a x; a = 0 clears x (also entries that are not finite), as the BLAS
// installed before these kernels did and as callers clearing a work vector
// by it expect.
template <class R> void scal_t(std::int64_t n, R a, R *x, std::int64_t incx) {
    if (n <= 0 || incx <= 0) return;
    if (incx == 1) {
        for_entries(n, [=](std::int64_t b, std::int64_t e) {
            if (a == R(0))
                for (std::int64_t i = b; i < e; ++i) x[i] = R(0);
            else
                for (std::int64_t i = b; i < e; ++i) x[i] *= a;
        });
        return;
    }
    if (a == R(0)) {
        for (std::int64_t i = 0; i < n; ++i) x[i * incx] = R(0);
        return;
    }
    for (std::int64_t i = 0; i < n; ++i) x[i * incx] *= a;
}

// (x, y) := (c x + s y, c y - s x)
template <class R> void rot_t(std::int64_t n, R *x, std::int64_t incx, R *y, std::int64_t incy, R c, R s) {
    if (n <= 0) return;
    if (incx == 1 && incy == 1) {
        for_entries(n, [=](std::int64_t b, std::int64_t e) {
            for (std::int64_t i = b; i < e; ++i) {
                const R u = x[i], v = y[i];
                x[i] = c * u + s * v;
                y[i] = c * v - s * u;
            }
        });
        return;
    }
    R *xb = stride_base(n, x, incx), *yb = stride_base(n, y, incy);
    for (std::int64_t i = 0; i < n; ++i) {
        const R u = xb[i * incx], v = yb[i * incy];
        xb[i * incx] = c * u + s * v;
        yb[i * incy] = c * v - s * u;
    }
}

// Plane rotation that zeroes b: r = +-sqrt(a^2 + b^2) with the sign of the
// larger of a and b, c = a/r, s = b/r, both scaled by |a| + |b| against
// overflow. On return a holds r and b the reconstruction value z: s when
// |a| > |b|, 1/c when |a| <= |b| and c != 0, else 1.
template <class R> void rotg_t(R *a, R *b, R *c, R *s) {
    const R fa = *a, fb = *b;
    const R roe = std::fabs(fa) > std::fabs(fb) ? fa : fb;
    const R scale = std::fabs(fa) + std::fabs(fb);
    if (scale == R(0)) {
        *c = R(1);
        *s = R(0);
        *a = R(0);
        *b = R(0);
        return;
    }
    const R qa = fa / scale, qb = fb / scale;
    R r = scale * std::sqrt(qa * qa + qb * qb);
    if (roe < R(0)) r = -r;
    *c = fa / r;
    *s = fb / r;
    R z = R(1);
    if (std::fabs(fa) > std::fabs(fb)) z = *s;
    else if (*c != R(0)) z = R(1) / *c;
    *a = r;
    *b = z;
}

// First index (1-based) of the largest magnitude; an entry replaces the
// current maximum only when strictly larger.
template <class R> std::int64_t iamax_t(std::int64_t n, const R *x, std::int64_t incx) {
    if (n <= 0 || incx <= 0) return 0;
    std::int64_t best = 1;
    R m = std::fabs(x[0]);
    for (std::int64_t i = 1; i < n; ++i) {
        const R a = std::fabs(x[i * incx]);
        if (a > m) {
            m = a;
            best = i + 1;
        }
    }
    return best;
}

}  // namespace

#define KORVANE_BLAS_LEVEL1(R)                                                                           \
    R asum(std::int64_t n, const R *x, std::int64_t incx) { return asum_t(n, x, incx); }                 \
    void axpy(std::int64_t n, R a, const R *x, std::int64_t incx, R *y, std::int64_t incy) {             \
        axpy_t(n, a, x, incx, y, incy);                                                                  \
    }                                                                                                    \
    void copy(std::int64_t n, const R *x, std::int64_t incx, R *y, std::int64_t incy) {                  \
        copy_t(n, x, incx, y, incy);                                                                     \
    }                                                                                                    \
    R dot(std::int64_t n, const R *x, std::int64_t incx, const R *y, std::int64_t incy) {                \
        return dot_t(n, x, incx, y, incy);                                                               \
    }                                                                                                    \
    R nrm2(std::int64_t n, const R *x, std::int64_t incx) { return nrm2_t(n, x, incx); }                 \
    void rot(std::int64_t n, R *x, std::int64_t incx, R *y, std::int64_t incy, R c, R s) {               \
        rot_t(n, x, incx, y, incy, c, s);                                                                \
    }                                                                                                    \
    void rotg(R *a, R *b, R *c, R *s) { rotg_t(a, b, c, s); }                                            \
    void scal(std::int64_t n, R a, R *x, std::int64_t incx) { scal_t(n, a, x, incx); }                  \
    std::int64_t iamax(std::int64_t n, const R *x, std::int64_t incx) { return iamax_t(n, x, incx); }
KORVANE_BLAS_LEVEL1(double)
KORVANE_BLAS_LEVEL1(float)
#undef KORVANE_BLAS_LEVEL1

std::int64_t pptrf_lower(std::int64_t n, double *ap) { return packed_cholesky_lower(n, ap); }
std::int64_t pptrf_lower(std::int64_t n, float *ap) { return packed_cholesky_lower(n, ap); }
std::int64_t pptrs_lower(std::int64_t n, std::int64_t nrhs, const double *ap, double *b, std::int64_t ldb) {
    return packed_cholesky_solve(n, nrhs, ap, b, ldb);
}
std::int64_t pptrs_lower(std::int64_t n, std::int64_t nrhs, const float *ap, float *b, std::int64_t ldb) {
    return packed_cholesky_solve(n, nrhs, ap, b, ldb);
}

}  // namespace korvane::blas
