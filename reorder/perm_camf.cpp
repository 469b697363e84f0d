// Constrained reorder callback "amf": constrained scaling preamble, then the
// approximate minimum fill step of the plain "amf" callback on the graph of
// A + A^T without its diagonal, with the rows of constrained unknowns flagged by a negated
// length so that they are eliminated last; then the free unknowns in that
// order and the constrained ones by constraint number. Levels of fewer than
// 8 unknowns keep the natural order of the free unknowns.
#include <cstdio>

#include "reorder/callbacks.h"
#include "reorder/cscaling.h"

namespace korvane {
namespace {

template <class R>
Int perm_camf(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int st = constrained_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    const Int n = A.nc;
    const Int *marks = param->indexpartial;
    const Int m = count_constraint_marks(n, marks, invq);
    if (m < 0) return REORDER_BAD_MARKS;
    if (m == n) {
        // nothing to order: every unknown is constrained (or the level is empty)
        for (Int k = 0; k < n; ++k) p[k] = k + 1;
    } else {
        const Int status = amf_marked_order(A, marks, p, invq, param);
        if (status) return status;
    }
    *nB = place_constrained_last(n, marks, p, p, invq);
    return 0;
}

}  // namespace
}  // namespace korvane

extern "C" {
Int DGNLperm_camf(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                  FactorParams *param) {
    return korvane::perm_camf(A, rowscal, colscal, p, invq, nB, param);
}
Int SGNLperm_camf(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                  SFactorParams *param) {
    return korvane::perm_camf(A, rowscal, colscal, p, invq, nB, param);
}
}
