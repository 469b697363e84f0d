// Diagonal-dominance preselection (ratios, rejection of weak rows, weights,
// sort) and the position map built from it.
//
// Ratio of row i: r_i = |a_ii| / s_i with s_i the absolute row sum of the
// full symmetric matrix (diagonal once). A row is weak when it is far below
// the best ratio, below the mean and not dominant (r_i <= 0.51); weak rows
// are never selected and their couplings are removed from the others' sums
// before the final ratios are taken. The single build forms some of the
// comparisons in double precision, as the casts below show.
#include "reorder/pivot_preselect.h"

#include <cmath>
#include <cstdio>

#include "core/sort.h"

namespace korvane {

template <class R>
void diag_dominance_select(const CsrMatrixT<R> &A, R tol, Int *ind, Int *nsel, R *rmax, R *rmean, R *dwork,
                           Int *cnt) {
    const Int n = A.nr;
    const Int *ia = A.ia, *ja = A.ja;
    const R *a = A.a;
    R *ratio = dwork;          // row parts, then ratios, then weights
    R *sum = dwork + n;        // transposed parts, then full row sums
    R *diag = dwork + 2 * n;   // diagonal magnitudes
    const double dominant = 0.51;

    for (Int i = 0; i < n; ++i) {
        ratio[i] = sum[i] = diag[i] = R(0);
        ind[i] = cnt[i] = 0;
    }
    for (Int i = 0; i < n; ++i)
        for (Int k = ia[i] - 1; k < ia[i + 1] - 1; ++k) {
            const R v = std::fabs(a[k]);
            if (v == R(0)) continue;  // exact zeros do not count; NaN does
            const Int j = ja[k] - 1;
            ratio[i] += v;
            ++ind[i];
            if (j == i) {
                diag[i] = v;
            } else {
                sum[j] += v;
                ++cnt[j];
            }
        }

    R mx = R(0), mean = R(0);
    for (Int i = 0; i < n; ++i) {
        cnt[i] += ind[i];
        sum[i] += ratio[i];
        ratio[i] = diag[i] / sum[i];
        if (ratio[i] > mx) mx = ratio[i];
        mean += ratio[i];
        ind[i] = 0;
    }
    mean /= R(n);

    // weak rows
    const R tolmax = tol * mx;
    for (Int i = 0; i < n; ++i) {
        const R r = ratio[i];
        if (static_cast<double>(tolmax) > 2.0 * static_cast<double>(r) && r < mean &&
            static_cast<double>(r) <= dominant)
            ind[i] = -1;
    }
    // remove the couplings with weak rows
    for (Int i = 0; i < n; ++i)
        for (Int k = ia[i] - 1; k < ia[i + 1] - 1; ++k) {
            const Int j = ja[k] - 1;
            const R v = std::fabs(a[k]);
            if (ind[i]) sum[j] -= v;
            if (ind[j]) sum[i] -= v;
        }
    for (Int i = 0; i < n; ++i) {
        ratio[i] = ind[i] ? R(-1) : diag[i] / sum[i];
        ind[i] = 0;
    }

    // selection in increasing row order; weights overwrite ratios already read
    Int m = 0;
    for (Int i = 0; i < n; ++i) {
        const R r = ratio[i];
        if (r < tolmax && r < mean && static_cast<double>(r) <= dominant) continue;
        const R c = static_cast<R>(cnt[i] - 1);
        ratio[m] = r * r / (c * c + R(1));
        ind[m] = i;
        ++m;
    }
    qsortr2i(ratio, cnt, ind, Int(0), m - 1);
    *nsel = m;
    *rmax = mx;
    *rmean = mean;
}

template <class R> Int preselect_positions(const CsrMatrixT<R> &A, R tol, Int *pos, Int *nB, R *dwork, Int *iwork) {
    const Int n = A.nr;
    for (Int i = 0; i < n; ++i) pos[i] = -1;
    Int nsel = 0;
    R rmax = R(0), rmean = R(0);
    diag_dominance_select(A, tol, iwork, &nsel, &rmax, &rmean, dwork, iwork + n);
    for (Int k = 0; k < nsel; ++k) pos[iwork[k]] = k;
    *nB = nsel;
    Int next = nsel;
    for (Int i = 0; i < n; ++i)
        if (pos[i] < 0) pos[i] = next++;
    if (next != n) {
        std::fputs("  ** counting error - type 1 \n", stdout);
        std::fflush(stdout);
        return 1;
    }
    return 0;
}

template void diag_dominance_select<double>(const CsrMatrixT<double> &, double, Int *, Int *, double *, double *,
                                            double *, Int *);
template void diag_dominance_select<float>(const CsrMatrixT<float> &, float, Int *, Int *, float *, float *,
                                           float *, Int *);
template Int preselect_positions<double>(const CsrMatrixT<double> &, double, Int *, Int *, double *, Int *);
template Int preselect_positions<float>(const CsrMatrixT<float> &, float, Int *, Int *, float *, Int *);

}  // namespace korvane

extern "C" {
Int DPPpermF(CsrMatrix A, double tol, Int *pos, Int *nB, double *dwork, Int *iwork) {
    return korvane::preselect_positions(A, tol, pos, nB, dwork, iwork);
}
Int SPPpermF(SCsrMatrix A, float tol, Int *pos, Int *nB, float *dwork, Int *iwork) {
    return korvane::preselect_positions(A, tol, pos, nB, dwork, iwork);
}
void DSPDwDiagRF(CsrMatrix A, double tol, Int *ind, Int *nsel, double *rmax, double *rmean, double *dwork,
                 Int *iwork2) {
    korvane::diag_dominance_select(A, tol, ind, nsel, rmax, rmean, dwork, iwork2);
}
void SSPDwDiagRF(SCsrMatrix A, float tol, Int *ind, Int *nsel, float *rmax, float *rmean, float *dwork,
                 Int *iwork2) {
    korvane::diag_dominance_select(A, tol, ind, nsel, rmax, rmean, dwork, iwork2);
}
}
