// Constrained reorder callbacks "metisn" and "metise": constrained scaling
// preamble, then nested dissection (vertex or edge separators) of the graph
// of A + A^T between free unknowns, in which the constrained unknowns are
// isolated vertices; then the free unknowns in that order and the
// constrained ones by constraint number.
#include <cstdio>

#include "core/alloc.h"
#include "ordering/nested_dissection.h"
#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/cscaling.h"
#include "reorder/graph.h"

namespace korvane {
namespace {

enum class Separators { Node, Edge };

template <class R>
Int perm_cmetis(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param,
                Separators kind) {
    const Int st = constrained_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    Int n = A.nc;
    const Int *marks = param->indexpartial;
    if (count_constraint_marks(n, marks, invq) < 0) return REORDER_BAD_MARKS;

    grow_ibuff(param, n + 1, kind == Separators::Node ? "perm_metis_N:ibuff" : "perm_metis_E:ibuff");
    CsrMatrixT<R> B;
    setup_graph(&B, param->ibuff, param->ispare, param->nispare, marks, A);
    bool allocated = false;
    if (B.ia[n] < 0) {
        B.ia[n] = -B.ia[n];
        allocated = true;
    }
    graph_remove_diagonal(n, B.ia, B.ja);

    Int status = 0;
    if (B.ia[n] <= 1) {
        for (Int k = 0; k < n; ++k) p[k] = invq[k] = k + 1;
    } else {
        Int numbering = 1;
        Int options[8] = {1, 3, 1, 2, 0, 1, 200, 1};
        if (kind == Separators::Node) {
            status = METIS_NodeND_ord(&n, B.ia, B.ja, &numbering, options, p, invq, 1.1f, 3, 200);
        } else {
            options[0] = 0;  // the routine's defaults
            status = METIS_EdgeND_ord(&n, B.ia, B.ja, &numbering, options, p, invq, 1.1f, 3, 200);
        }
    }
    if (allocated) B.ja = free_array(B.ja);
    if (status) return status;  // a failed run leaves no usable order

    *nB = place_constrained_last(n, marks, p, p, invq);
    return 0;
}

}  // namespace
}  // namespace korvane

extern "C" {
Int DGNLperm_cmetis_n(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                      FactorParams *param) {
    return korvane::perm_cmetis(A, rowscal, colscal, p, invq, nB, param, korvane::Separators::Node);
}
Int SGNLperm_cmetis_n(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                      SFactorParams *param) {
    return korvane::perm_cmetis(A, rowscal, colscal, p, invq, nB, param, korvane::Separators::Node);
}
Int DGNLperm_cmetis_e(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                      FactorParams *param) {
    return korvane::perm_cmetis(A, rowscal, colscal, p, invq, nB, param, korvane::Separators::Edge);
}
Int SGNLperm_cmetis_e(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                      SFactorParams *param) {
    return korvane::perm_cmetis(A, rowscal, colscal, p, invq, nB, param, korvane::Separators::Edge);
}
}
