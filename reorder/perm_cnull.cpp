// Constrained reorder callback "none": constrained scaling preamble, then the
// free unknowns in their natural order and the constrained ones behind them
// by constraint number; nB is the number of free unknowns.
#include <cstdio>

#include "reorder/callbacks.h"
#include "reorder/cscaling.h"

namespace korvane {
namespace {

template <class R>
Int perm_cnull(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int st = constrained_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    const Int n = A.nc;
    const Int *marks = param->indexpartial;
    if (count_constraint_marks(n, marks, invq) < 0) return REORDER_BAD_MARKS;
    for (Int k = 0; k < n; ++k) p[k] = k + 1;
    *nB = place_constrained_last(n, marks, p, p, invq);
    return 0;
}

}  // namespace
}  // namespace korvane

extern "C" {
Int DGNLperm_cnull(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                   FactorParams *param) {
    return korvane::perm_cnull(A, rowscal, colscal, p, invq, nB, param);
}
Int SGNLperm_cnull(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                   SFactorParams *param) {
    return korvane::perm_cnull(A, rowscal, colscal, p, invq, nB, param);
}
}
