// Constrained reorder callbacks "metisn" and "metise": constrained scaling
// preamble, then nested dissection (vertex or edge separators) of the graph
// of A + A^T between free unknowns, in which the constrained unknowns are
// isolated vertices; then the free unknowns in that order and the
// constrained ones by constraint number.
#include <cstdio>

#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/cscaling.h"

namespace korvane {
namespace {

template <class R>
Int perm_cmetis(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param,
                const NestedDissectionRun &run) {
    const Int st = constrained_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    const Int n = A.nc;
    const Int *marks = param->indexpartial;
    if (count_constraint_marks(n, marks, invq) < 0) return REORDER_BAD_MARKS;
    const Int status = nd_order(A, marks, p, invq, param, run);
    if (status) return status;  // a failed run leaves no usable order
    *nB = place_constrained_last(n, marks, p, p, invq);
    return 0;
}

}  // namespace
}  // namespace korvane

extern "C" {
Int DGNLperm_cmetis_n(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                      FactorParams *param) {
    return korvane::perm_cmetis(A, rowscal, colscal, p, invq, nB, param, korvane::kNodeDissection);
}
Int SGNLperm_cmetis_n(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                      SFactorParams *param) {
    return korvane::perm_cmetis(A, rowscal, colscal, p, invq, nB, param, korvane::kNodeDissection);
}
Int DGNLperm_cmetis_e(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                      FactorParams *param) {
    return korvane::perm_cmetis(A, rowscal, colscal, p, invq, nB, param, korvane::kEdgeDissection);
}
Int SGNLperm_cmetis_e(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                      SFactorParams *param) {
    return korvane::perm_cmetis(A, rowscal, colscal, p, invq, nB, param, korvane::kEdgeDissection);
}
}
