// Reorder callback "none": scaling preamble and the identity order; nB keeps
// the value the caller stored.
#include <cstdio>

#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"

namespace korvane {
namespace {

template <class R>
Int perm_null(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *, FactorParamsT<R> *param) {
    const Int st = scaling_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    for (Int k = 0; k < A.nc; ++k) p[k] = invq[k] = k + 1;
    return 0;
}

}  // namespace
}  // namespace korvane

extern "C" {
Int DGNLperm_null(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                  FactorParams *param) {
    return korvane::perm_null(A, rowscal, colscal, p, invq, nB, param);
}
Int SGNLperm_null(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                  SFactorParams *param) {
    return korvane::perm_null(A, rowscal, colscal, p, invq, nB, param);
}
}
