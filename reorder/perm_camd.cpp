// Constrained reorder callback "amd": constrained scaling preamble, then
// constrained approximate minimum degree (SuiteSparse CAMD, long-integer
// interface) with the level's marks as constraint sets, so the free unknowns
// (set 0) come first and the constrained ones follow by constraint number.
// The level's own ia/ja are shifted to 0-based for the call and back on
// every path.
#include <camd.h>

#include <cstdio>

#include "reorder/callbacks.h"
#include "reorder/cscaling.h"

namespace korvane {
namespace {

template <class R>
Int perm_camd(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int st = constrained_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    const Int n = A.nc;
    const Int *marks = param->indexpartial;
    const Int m = count_constraint_marks(n, marks, invq);
    if (m < 0) return REORDER_BAD_MARKS;

    if (m == n) {
        // nothing to order: every unknown is constrained
        for (Int k = 0; k < n; ++k) p[k] = k + 1;
    } else {
        for (Int i = 0; i <= n; ++i) --A.ia[i];
        const Int nnz = A.ia[n];
        for (Int k = 0; k < nnz; ++k) --A.ja[k];

        double control[CAMD_CONTROL], info[CAMD_INFO];
        camd_l_defaults(control);
        const Int status = camd_l_order(n, A.ia, A.ja, p, control, info, marks);

        for (Int k = 0; k < nnz; ++k) ++A.ja[k];
        for (Int i = 0; i <= n; ++i) ++A.ia[i];

        if (status < 0) return status;  // out of memory or invalid input
        for (Int k = 0; k < n; ++k) ++p[k];
    }
    // CAMD already orders by constraint set; the placement makes the
    // contract (free first, then mark 1, 2, ...) independent of it
    *nB = place_constrained_last(n, marks, p, p, invq);
    return 0;  // CAMD_OK, or CAMD_OK_BUT_JUMBLED (unsorted/duplicate entries)
}

}  // namespace
}  // namespace korvane

extern "C" {
Int DGNLperm_camd(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                  FactorParams *param) {
    return korvane::perm_camd(A, rowscal, colscal, p, invq, nB, param);
}
Int SGNLperm_camd(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                  SFactorParams *param) {
    return korvane::perm_camd(A, rowscal, colscal, p, invq, nB, param);
}
}
