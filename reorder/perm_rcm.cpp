// Reorder callback "rcm": scaling preamble, reverse Cuthill-McKee (genrcm_)
// on the graph of A + A^T with its diagonal, then the unknowns whose row is
// much denser than the average are deferred behind the others; nB excludes
// them. Also the RCM step of the fine/coarse callbacks (graph without its
// diagonal, no deferral).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/alloc.h"
#include "ordering/genrcm.h"
#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/graph.h"

namespace korvane {

// Density threshold of the deferral: trunc(max(2m, m + 2(s + 1/2))) with m
// = 2 nnz / n and s the root mean square deviation of the degrees d from m.
// The mean, the sums and n m^2 + S2 are formed in the precision R of the
// build, the rest in double, the root rounded to R.
template <class R> Int rcm_dense_threshold(Int n, Int nnz, const Int *d) {
    const R m = static_cast<R>(2 * nnz) / static_cast<R>(n);
    R s1 = 0, s2 = 0;
    for (Int i = 0; i < n; ++i) {
        s1 += static_cast<R>(d[i]);
        s2 += static_cast<R>(d[i] * d[i]);
    }
    const R q = static_cast<R>(n) * m * m + s2;
    const double dm = static_cast<double>(m);
    const double v = (static_cast<double>(q) - 2.0 * dm * static_cast<double>(s1)) / static_cast<double>(n);
    const double s = static_cast<double>(static_cast<R>(std::sqrt(v)));
    return static_cast<Int>(std::trunc(std::max(2.0 * dm, dm + 2.0 * (s + 0.5))));
}

namespace {

// Reverse Cuthill-McKee order of the graph of A + A^T into p (n >= 1), the
// diagonal kept in the graph or removed. ibuff: mask 1..n, level starts
// n+1..2n+1 (all n+1 may be filled), graph row starts 2n+2..3n+2.
template <class R> void rcm_graph_order(const CsrMatrixT<R> &A, bool keep_diagonal, Int *p, FactorParamsT<R> *param) {
    Int n = A.nc;
    grow_ibuff(param, 3 * n + 2, "permrcm:ibuff");
    Int *w = param->ibuff;
    CsrMatrixT<R> B;
    const bool allocated = ordering_graph(&B, A, w + 2 * n + 1, param);
    if (!keep_diagonal) graph_remove_diagonal(n, B.ia, B.ja);
    genrcm_(&n, B.ia, B.ja, p, w, w + n);
    if (allocated) B.ja = free_array(B.ja);
}

}  // namespace

template <class R> Int rcm_fc_order(const CsrMatrixT<R> &A, Int *p, Int *, Int *, FactorParamsT<R> *param) {
    if (A.nc > 0) rcm_graph_order(A, false, p, param);
    return 0;
}

template <class R> Int rcm_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int n = A.nc;
    if (n == 0) {
        *nB = 0;
        return 0;
    }
    rcm_graph_order(A, true, p, param);
    Int *w = param->ibuff;

    // d(i): stored entries of row i of the symmetric matrix, diagonal once
    Int *d = w;
    for (Int i = 0; i < n; ++i) d[i] = 0;
    for (Int i = 1; i <= n; ++i)
        for (Int k = A.ia[i - 1]; k < A.ia[i]; ++k)
            if (A.ja[k - 1] != i) ++d[A.ja[k - 1] - 1];
    for (Int i = 1; i <= n; ++i) d[i - 1] += A.ia[i] - A.ia[i - 1];

    const Int t = rcm_dense_threshold<R>(n, A.ia[n] - 1, d);
    Int *dense = w + n;
    Int kept = 0, ndense = 0;
    for (Int k = 0; k < n; ++k) {
        const Int i = p[k];
        if (d[i - 1] > t)
            dense[ndense++] = i;
        else
            p[kept++] = i;
    }
    for (Int k = 0; k < ndense; ++k) p[kept + k] = dense[k];
    for (Int k = 0; k < n; ++k) invq[p[k] - 1] = k + 1;
    *nB = n - ndense;
    return 0;
}

template Int rcm_dense_threshold<double>(Int, Int, const Int *);
template Int rcm_dense_threshold<float>(Int, Int, const Int *);
template Int rcm_order<double>(const CsrMatrixT<double> &, Int *, Int *, Int *, FactorParamsT<double> *);
template Int rcm_order<float>(const CsrMatrixT<float> &, Int *, Int *, Int *, FactorParamsT<float> *);
template Int rcm_fc_order<double>(const CsrMatrixT<double> &, Int *, Int *, Int *, FactorParamsT<double> *);
template Int rcm_fc_order<float>(const CsrMatrixT<float> &, Int *, Int *, Int *, FactorParamsT<float> *);

namespace {
template <class R>
Int perm_rcm(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int st = scaling_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    return rcm_order(A, p, invq, nB, param);
}
}  // namespace

}  // namespace korvane

extern "C" {
Int DSPDperm_rcm(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param) {
    return korvane::perm_rcm(A, rowscal, colscal, p, invq, nB, param);
}
Int SSPDperm_rcm(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param) {
    return korvane::perm_rcm(A, rowscal, colscal, p, invq, nB, param);
}
}
