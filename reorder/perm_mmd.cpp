// Reorder callback "mmd": scaling preamble, then quotient minimum degree
// (genqmd_) on the graph of A + A^T without its diagonal. Also home of the
// graph part that the graph-ordering callbacks share.
#include <cstdio>

#include "core/alloc.h"
#include "ordering/genqmd.h"
#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/graph.h"

namespace korvane {

// Builds the graph with its diagonal still in place. rowstarts needs n + 1 entries and becomes
// B->ia, so the caller must never free that pointer. A true result hands B->ja to the caller, who
// has to release it with free_array.
template <class R>
bool ordering_graph(CsrMatrixT<R> *B, const CsrMatrixT<R> &A, Int *rowstarts, FactorParamsT<R> *param) {
    setup_graph(B, rowstarts, param->ispare, param->nispare, nullptr, A);
    const Int n = A.nc;
    if (B->ia[n] >= 0) return false;
    // Restores the true end of the last row, which the callers need before they walk the graph.
    B->ia[n] = -B->ia[n];
    return true;
}

template <class R> Int mmd_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    Int n = A.nc;
    if (n == 0) {
        *nB = 0;
        return 0;
    }
    // Six work arrays of length n are followed by n + 1 row starts. For n = 4 that makes 29
    // entries, with the row starts in 24..28.
    grow_ibuff(param, 7 * n + 1, "permmmd:ibuff");
    Int *w = param->ibuff;
    CsrMatrixT<R> B;
    const bool allocated = ordering_graph(&B, A, w + 6 * n, param);
    // Only this caller strips the diagonal; ordering_graph leaves that choice open.
    graph_remove_diagonal(n, B.ia, B.ja);
    // Output slot required by the call; its value is not used afterwards.
    Int nsubs = 0;
    // work: degrees, marker, reach set, neighbourhood set, supernode sizes, links
    genqmd_(&n, B.ia, B.ja, p, invq, w + 5 * n, w, w + n, w + 2 * n, w + 3 * n, w + 4 * n, &nsubs);
    // The ordering is already in p and invq, so the graph can go. The row starts stay in ibuff.
    if (allocated) B.ja = free_array(B.ja);
    *nB = n;
    return 0;
}

template bool ordering_graph<double>(CsrMatrixT<double> *, const CsrMatrixT<double> &, Int *,
                                     FactorParamsT<double> *);
template bool ordering_graph<float>(CsrMatrixT<float> *, const CsrMatrixT<float> &, Int *,
                                    FactorParamsT<float> *);
template Int mmd_order<double>(const CsrMatrixT<double> &, Int *, Int *, Int *, FactorParamsT<double> *);
template Int mmd_order<float>(const CsrMatrixT<float> &, Int *, Int *, Int *, FactorParamsT<float> *);

namespace {
// Scaling comes first, and its failure status is passed on without an order being computed.
template <class R>
Int perm_mmd(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int st = scaling_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    return mmd_order(A, p, invq, nB, param);
}
}  // namespace

}  // namespace korvane

extern "C" {
Int DGNLperm_mmd(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param) {
    return korvane::perm_mmd(A, rowscal, colscal, p, invq, nB, param);
}
Int SGNLperm_mmd(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param) {
    return korvane::perm_mmd(A, rowscal, colscal, p, invq, nB, param);
}
}
