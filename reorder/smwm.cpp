// 1x1/2x2 block pairing of a matching permutation. Fixed points and
// 2-cycles stay; a longer cycle is cut into neighbour pairs along the
// cycle, an odd one keeping its most diagonally dominant element as a 1x1
// block, or, without a usable diagonal (and in every even cycle), the
// pairing of the two along the cycle with the smaller sum of 2x2 pivot
// measures. The order returned lists the 1x1 unknowns, then the pairs.
#include <cmath>

#include "core/blas.h"
#include "reorder/mc64_support.h"

namespace korvane {
namespace {

// Stored value of entry (r, c), searched in row r (0-based), 0 if absent.
double entry(const CsrMatrix &A, Int r, Int c) {
    for (Int k = A.ia[r] - 1; k < A.ia[r + 1] - 1; ++k)
        if (A.ja[k] - 1 == c) return A.a[k];
    return 0.0;
}

// Both triangles stored: d, row and column off-diagonal sums.
struct GeneralMeasure {
    const CsrMatrix &A;
    const double *d, *rs, *cs;
    double ratio(Int u) const { return std::fmax(rs[u], cs[u]) / std::fabs(d[u]); }
    double pair(Int u, Int v) const {
        const double x = entry(A, u, v), y = entry(A, v, u);
        const double ax = std::fabs(x), ay = std::fabs(y);
        const double mass = std::fmax(std::fmax(std::fmax(0.0, rs[u] - ax), std::fmax(rs[v] - ay, cs[u] - ay)),
                                      cs[v] - ax);
        const double n1 = std::fmax(std::fabs(d[u]) + ay, ax + std::fabs(d[v]));
        const double ninf = std::fmax(std::fabs(d[u]) + ax, ay + std::fabs(d[v]));
        return mass * std::sqrt(n1 * ninf) / (std::fabs(d[u] * d[v] - x * y) + 1e-30);
    }
};

// One triangle stored: d and the off-diagonal sums of the full rows.
struct SymmetricMeasure {
    const CsrMatrix &A;
    const double *d, *o;
    double ratio(Int u) const { return o[u] / std::fabs(d[u]); }
    double pair(Int i, Int j) const {
        double e = entry(A, i, j);
        for (Int k = A.ia[j] - 1; k < A.ia[j + 1] - 1; ++k)
            if (A.ja[k] - 1 == i) e = A.a[k];
        const double ae = std::fabs(e);
        return std::fmax(0.0, std::fmax(o[i], o[j]) - ae) * (std::fmax(std::fabs(d[i]), std::fabs(d[j])) + ae) /
               (std::fabs(d[i] * d[j] - e * e) + 1e-30);
    }
};

template <class Measure> Int pair_cycles(Int *perm, Int *iwork, const double *d, Int n, const Measure &M) {
    auto succ = [&](Int i) { return perm[i] - 1; };
    Int *mark = iwork;
    for (Int i = 0; i < n; ++i) mark[i] = 0;

    // pair (u, succ(u)), (succ^2(u), succ^3(u)), ...: count pairs
    auto pair_from = [&](Int u, Int count) {
        for (Int t = 0; t < count; ++t) {
            const Int v = succ(u);
            const Int next = succ(v);
            perm[v] = u + 1;
            u = next;
        }
    };

    for (Int i = 0; i < n; ++i) {
        if (mark[i]) continue;
        Int h = 0;
        for (Int c = i; !mark[c]; c = succ(c)) {
            mark[c] = 1;
            ++h;
        }
        if (h <= 2) continue;
        const Int c0 = i, c1 = succ(i);
        if (h % 2 == 1) {
            double best = 1e30;
            Int t = -1;
            Int c = c0;
            for (Int s = 0; s < h; ++s, c = succ(c)) {
                if (d[c] == 0.0) continue;
                const double r = M.ratio(c);
                if (r < best) {
                    best = r;
                    t = c;
                }
            }
            if (t >= 0) {
                const Int s1 = succ(t);
                perm[t] = t + 1;
                pair_from(s1, (h - 1) / 2);
                continue;
            }
            double se = 0.0, so = 0.0;
            c = c0;
            for (Int w = 0; w + 1 < h; ++w, c = succ(c)) {
                const double e = M.pair(c, succ(c));
                (w % 2 == 0 ? se : so) += e;
            }
            const Int last = c;  // c(h-1)
            if (so >= se) {
                pair_from(c0, (h - 1) / 2);
                perm[last] = last + 1;
            } else {
                pair_from(c1, (h - 1) / 2);
                perm[c0] = c0 + 1;
            }
        } else {
            double se = 0.0, so = 0.0;
            Int c = c0;
            for (Int w = 0; w < h; ++w, c = succ(c)) {
                const double e = M.pair(c, succ(c));
                (w % 2 == 0 ? se : so) += e;
            }
            pair_from(so >= se ? c0 : c1, h / 2);
        }
    }

    Int *m = iwork;
    for (Int i = 0; i < n; ++i) m[i] = perm[i];
    Int pos = 0;
    for (Int i = 0; i < n; ++i)
        if (m[i] == i + 1) perm[pos++] = i + 1;
    const Int nsingle = pos;
    for (Int i = 0; i < n; ++i) {
        if (m[i] == i + 1) continue;
        const Int v = m[i];
        perm[pos++] = v;
        perm[pos++] = i + 1;
        m[v - 1] = v;
    }
    return nsingle;
}

}  // namespace
}  // namespace korvane

extern "C" Int DGNLsmwm(Int *perm, Int *iwork, double *dwork, CsrMatrix A) {
    const Int n = A.nc;
    double *d = dwork, *rs = dwork + n, *cs = dwork + 2 * n;
    for (Int i = 0; i < n; ++i) d[i] = cs[i] = 0.0;
    for (Int i = 0; i < n; ++i) {
        const Int b = A.ia[i] - 1, e = A.ia[i + 1] - 1;
        rs[i] = e > b ? korvane::blas::asum(e - b, A.a + b, 1) : 0.0;
        for (Int k = b; k < e; ++k) {
            const Int j = A.ja[k] - 1;
            if (j == i) {
                rs[i] -= std::fabs(A.a[k]);
                d[i] = A.a[k];
            } else {
                cs[j] += std::fabs(A.a[k]);
            }
        }
    }
    return korvane::pair_cycles(perm, iwork, d, n, korvane::GeneralMeasure{A, d, rs, cs});
}

extern "C" Int DSYMsmwm(Int *perm, Int *iwork, double *dwork, CsrMatrix A) {
    const Int n = A.nc;
    double *d = dwork, *o = dwork + n;
    for (Int i = 0; i < n; ++i) d[i] = o[i] = 0.0;
    for (Int i = 0; i < n; ++i) {
        const Int b = A.ia[i] - 1, e = A.ia[i + 1] - 1;
        if (e > b) o[i] += korvane::blas::asum(e - b, A.a + b, 1);
        for (Int k = b; k < e; ++k) {
            const Int j = A.ja[k] - 1;
            if (j == i) {
                o[i] -= std::fabs(A.a[k]);
                d[i] = A.a[k];
            } else {
                o[j] += std::fabs(A.a[k]);
            }
        }
    }
    return korvane::pair_cycles(perm, iwork, d, n, korvane::SymmetricMeasure{A, d, o});
}
