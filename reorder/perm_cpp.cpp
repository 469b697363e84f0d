// Final-pivoting reorder callback with constrained unknowns: constrained
// scaling preamble (messages on standard output), the diagonally dominant
// rows first as in the plain final pivoting, but with every constrained
// unknown taken out and put last by constraint number; nB is the number of
// preselected free unknowns.
#include <cstdio>

#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/cscaling.h"
#include "reorder/pivot_preselect.h"

namespace korvane {
namespace {

template <class R>
Int perm_cpp(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int st = constrained_preamble(A, rowscal, colscal, param, stdout);
    if (st) return st;
    const Int n = A.nc;
    const Int *marks = param->indexpartial;
    if (count_constraint_marks(n, marks, p) < 0) return REORDER_BAD_MARKS;
    grow_ibuff(param, 2 * n, "permPP:ibuff");
    grow_dbuff(param, 3 * n, "permPP:dbuff");
    // invq receives the 0-based position of every unknown
    Int nsel = 0;
    const Int sel = preselect_positions(A, R(0.5), invq, &nsel, param->dbuff, param->ibuff);
    if (sel) return sel;  // the positions are no permutation: do not hand them out
    for (Int i = 0; i < n; ++i) p[invq[i]] = i + 1;
    // the preselected free unknowns stay in front and form nB
    Int kept = 0;
    for (Int j = 0; j < nsel; ++j)
        if (marks == nullptr || marks[p[j] - 1] == 0) ++kept;
    place_constrained_last(n, marks, p, p, invq);
    *nB = kept;
    return 0;
}

}  // namespace
}  // namespace korvane

extern "C" {
Int DSPDperm_cpp(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param) {
    return korvane::perm_cpp(A, rowscal, colscal, p, invq, nB, param);
}
Int SSPDperm_cpp(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param) {
    return korvane::perm_cpp(A, rowscal, colscal, p, invq, nB, param);
}
}
