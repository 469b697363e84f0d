// Reorder callback "amf": scaling preamble, then approximate minimum fill
// (r2hamdf4_) on the graph of A + A^T without its diagonal, in a column
// array enlarged to the fill workspace. Levels of fewer than 8 unknowns keep
// the identity order. The ordering step also serves the constrained "amf"
// callback, which flags its constrained unknowns.
#include <algorithm>
#include <cstdio>

#include "core/alloc.h"
#include "ordering/amf.h"
#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/graph.h"

namespace korvane {

// Status of a failed approximate minimum fill run (an inconsistent graph).
constexpr Int REORDER_AMF_FAILED = -1;

template <class R>
Int amf_marked_order(const CsrMatrixT<R> &A, const Int *marks, Int *p, Int *invq, FactorParamsT<R> *param) {
    Int n = A.nc;
    if (n == 0) return 0;
    grow_ibuff(param, 9 * n + 3, "permamf:ibuff");
    Int *w = param->ibuff;
    CsrMatrixT<R> B;
    bool allocated = ordering_graph(&B, A, w + 8 * n + 2, param);

    // fill workspace: max(2 nnz(A), entries of B with diagonal + n)
    const Int nnz = A.ia[n] - 1;
    Int iwlen = 2 * nnz;
    const Int e = B.ia[n] - 1;
    if (e + n > iwlen) {
        iwlen = e + n;
        if (allocated) {
            B.ja = realloc_array(B.ja, iwlen, "permcamf:B.ja");
        } else if (param->nispare < iwlen) {
            Int *ja = alloc_array<Int>(iwlen, "permcamf:B.ja");
            std::copy(B.ja, B.ja + e, ja);
            B.ja = ja;
            allocated = true;
        }
    }
    graph_remove_diagonal(n, B.ia, B.ja);

    Int status = 0;
    if (n < 8) {
        for (Int k = 0; k < n; ++k) invq[k] = k + 1;
    } else {
        Int *len = w;
        for (Int i = 0; i < n; ++i) {
            len[i] = B.ia[i + 1] - B.ia[i];
            // a marked unknown without neighbours keeps 0; the constrained
            // callback's placement puts it last all the same
            if (marks != nullptr && marks[i] != 0) len[i] = -len[i];
        }
        Int pfree = B.ia[n], ncompress = 0;
        r2hamdf4_(&n, &n, &iwlen, B.ia, &pfree, len, B.ja, w + n, invq, w + 2 * n, &ncompress,
                  w + 3 * n, w + 4 * n, w + 5 * n, w + 6 * n, w + 7 * n);
        if (ncompress < 0) status = REORDER_AMF_FAILED;
    }
    if (allocated) B.ja = free_array(B.ja);
    if (status) return status;  // invq is no permutation: p is not built
    for (Int k = 0; k < n; ++k) p[invq[k] - 1] = k + 1;
    return 0;
}

template <class R> Int amf_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int status = amf_marked_order<R>(A, nullptr, p, invq, param);
    if (status) return status;
    *nB = A.nc;
    return 0;
}

template Int amf_marked_order<double>(const CsrMatrixT<double> &, const Int *, Int *, Int *,
                                      FactorParamsT<double> *);
template Int amf_marked_order<float>(const CsrMatrixT<float> &, const Int *, Int *, Int *,
                                     FactorParamsT<float> *);
template Int amf_order<double>(const CsrMatrixT<double> &, Int *, Int *, Int *, FactorParamsT<double> *);
template Int amf_order<float>(const CsrMatrixT<float> &, Int *, Int *, Int *, FactorParamsT<float> *);

namespace {
template <class R>
Int perm_amf(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int st = scaling_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    return amf_order(A, p, invq, nB, param);
}
}  // namespace

}  // namespace korvane

extern "C" {
Int DGNLperm_amf(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param) {
    return korvane::perm_amf(A, rowscal, colscal, p, invq, nB, param);
}
Int SGNLperm_amf(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param) {
    return korvane::perm_amf(A, rowscal, colscal, p, invq, nB, param);
}
}
