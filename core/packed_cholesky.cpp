// Packed lower Cholesky factor and solves (see core/packed_cholesky.h).
//
// The factorization is left-looking by panels of columns. A panel first
// takes the updates of all columns left of it, in chunks of kChunk columns
// and blocks of kRows rows so that the part of the factor it reads stays in
// cache while every column of the panel uses it; then its own columns are
// finished one by one. Each entry still receives its updates one at a time in
// increasing k, so the panel width, the chunks and the row blocks change no
// bit of the result. The inner loop takes four k at once for two columns:
// the four subtractions of an entry stay in their order, in a register.
#include "core/packed_cholesky.h"

#include <algorithm>
#include <cmath>

#include "core/blas.h"

namespace korvane {
namespace {

constexpr std::int64_t kChunk = 128;  // columns k per pass over a row block
constexpr std::int64_t kRows = 512;   // rows per block

// Column j (0-based) of the packed lower triangle, indexed by the row:
// col(j)[i] = entry (i, j) for i >= j.
template <class R> struct Packed {
    R *ap;
    std::int64_t n;
    R *col(std::int64_t j) const { return ap + j * (2 * n - j + 1) / 2 - j; }
};

// c[i] -= sum over the k in [k0, k1) of L(i,k) L(jc,k), for i in [lo, hi), in
// increasing k. c is column jc.
template <class R>
void update_one(const Packed<R> &P, R *c, std::int64_t jc, std::int64_t k0, std::int64_t k1, std::int64_t lo,
                std::int64_t hi) {
    std::int64_t k = k0;
    for (; k + 4 <= k1; k += 4) {
        const R *__restrict a0 = P.col(k), *__restrict a1 = P.col(k + 1);
        const R *__restrict a2 = P.col(k + 2), *__restrict a3 = P.col(k + 3);
        const R l0 = a0[jc], l1 = a1[jc], l2 = a2[jc], l3 = a3[jc];
        for (std::int64_t i = lo; i < hi; ++i) {
            R t = c[i];
            t -= a0[i] * l0;
            t -= a1[i] * l1;
            t -= a2[i] * l2;
            t -= a3[i] * l3;
            c[i] = t;
        }
    }
    for (; k < k1; ++k) {
        const R *__restrict a = P.col(k);
        const R l = a[jc];
        for (std::int64_t i = lo; i < hi; ++i) c[i] -= a[i] * l;
    }
}

// The same for the two columns j and j+1 at once, rows [lo, hi) with
// lo >= j + 1 (both columns have those rows).
template <class R>
void update_two(const Packed<R> &P, std::int64_t j, std::int64_t k0, std::int64_t k1, std::int64_t lo,
                std::int64_t hi) {
    R *__restrict c0 = P.col(j);
    R *__restrict c1 = P.col(j + 1);
    std::int64_t k = k0;
    for (; k + 4 <= k1; k += 4) {
        const R *__restrict a0 = P.col(k), *__restrict a1 = P.col(k + 1);
        const R *__restrict a2 = P.col(k + 2), *__restrict a3 = P.col(k + 3);
        const R l00 = a0[j], l10 = a1[j], l20 = a2[j], l30 = a3[j];
        const R l01 = a0[j + 1], l11 = a1[j + 1], l21 = a2[j + 1], l31 = a3[j + 1];
        for (std::int64_t i = lo; i < hi; ++i) {
            R t = c0[i], u = c1[i];
            const R v0 = a0[i], v1 = a1[i], v2 = a2[i], v3 = a3[i];
            t -= v0 * l00;
            u -= v0 * l01;
            t -= v1 * l10;
            u -= v1 * l11;
            t -= v2 * l20;
            u -= v2 * l21;
            t -= v3 * l30;
            u -= v3 * l31;
            c0[i] = t;
            c1[i] = u;
        }
    }
    for (; k < k1; ++k) {
        const R *__restrict a = P.col(k);
        const R l0 = a[j], l1 = a[j + 1];
        for (std::int64_t i = lo; i < hi; ++i) {
            c0[i] -= a[i] * l0;
            c1[i] -= a[i] * l1;
        }
    }
}

// Updates of the columns [j0, j1) by the columns [k0, k1) (k1 <= j0) on the
// rows [r0, r1): column j takes the rows from max(r0, j) on.
template <class R>
void update_panel(const Packed<R> &P, std::int64_t j0, std::int64_t j1, std::int64_t k0, std::int64_t k1,
                  std::int64_t r0, std::int64_t r1) {
    std::int64_t j = j0;
    for (; j + 2 <= j1; j += 2) {
        const std::int64_t lo = std::max(r0, j);
        if (lo >= r1) break;
        if (lo == j) {  // row j lies in column j only
            update_one(P, P.col(j), j, k0, k1, j, j + 1);
            update_two(P, j, k0, k1, j + 1, r1);
        } else {
            update_two(P, j, k0, k1, lo, r1);
        }
    }
    for (; j < j1; ++j) {
        const std::int64_t lo = std::max(r0, j);
        if (lo < r1) update_one(P, P.col(j), j, k0, k1, lo, r1);
    }
}

}  // namespace

template <class R> std::int64_t packed_cholesky_lower(std::int64_t n, R *ap, std::int64_t panel) {
    if (n < 0 || panel < 1) return -1;
    const Packed<R> P{ap, n};
    for (std::int64_t j0 = 0; j0 < n; j0 += panel) {
        const std::int64_t j1 = std::min(j0 + panel, n);
        for (std::int64_t r0 = j0; r0 < n; r0 += kRows) {
            const std::int64_t r1 = std::min(r0 + kRows, n);
            for (std::int64_t k0 = 0; k0 < j0; k0 += kChunk)
                update_panel(P, j0, j1, k0, std::min(k0 + kChunk, j0), r0, r1);
        }
        for (std::int64_t j = j0; j < j1; ++j) {
            R *c = P.col(j);
            update_one(P, c, j, j0, j, j, n);
            const R d = c[j];
            if (!(d > R(0))) return j + 1;
            const R s = std::sqrt(d);
            c[j] = s;
            for (std::int64_t i = j + 1; i < n; ++i) c[i] /= s;
        }
    }
    return 0;
}

template <class R>
std::int64_t packed_cholesky_solve(std::int64_t n, std::int64_t nrhs, const R *ap, R *b, std::int64_t ldb) {
    if (n < 0 || nrhs < 0 || ldb < std::max<std::int64_t>(1, n)) return -1;
    const Packed<R> P{const_cast<R *>(ap), n};
    for (std::int64_t r = 0; r < nrhs; ++r) {
        R *x = b + r * ldb;
        // L y = x, by columns: y(j) final, then taken out of the rows below
        for (std::int64_t j = 0; j < n; ++j) {
            if (x[j] == R(0)) continue;
            const R *c = P.col(j);
            x[j] /= c[j];
            const R t = x[j];
            for (std::int64_t i = j + 1; i < n; ++i) x[i] -= t * c[i];
        }
        // L^T x = y, from the last row up: a fixed-order dot with the column
        for (std::int64_t j = n - 1; j >= 0; --j) {
            const R *c = P.col(j);
            const R t = blas::dot(n - 1 - j, c + j + 1, 1, x + j + 1, 1);
            x[j] = (x[j] - t) / c[j];
        }
    }
    return 0;
}

template std::int64_t packed_cholesky_lower<double>(std::int64_t, double *, std::int64_t);
template std::int64_t packed_cholesky_lower<float>(std::int64_t, float *, std::int64_t);
template std::int64_t packed_cholesky_solve<double>(std::int64_t, std::int64_t, const double *, double *, std::int64_t);
template std::int64_t packed_cholesky_solve<float>(std::int64_t, std::int64_t, const float *, float *, std::int64_t);

}  // namespace korvane
