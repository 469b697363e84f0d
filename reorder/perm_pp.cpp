// Final-pivoting reorder callback: scaling preamble (messages on standard
// output), then the diagonally dominant rows first; only they form nB.
#include <cstdio>

#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/pivot_preselect.h"

namespace korvane {
namespace {

template <class R>
Int perm_pp(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int st = scaling_preamble(A, rowscal, colscal, param, stdout);
    if (st) return st;
    const Int n = A.nc;
    grow_ibuff(param, 2 * n, "permPP:ibuff");
    grow_dbuff(param, 3 * n, "permPP:dbuff");
    // invq receives the 0-based position of every unknown
    const Int sel = preselect_positions(A, R(0.5), invq, nB, param->dbuff, param->ibuff);
    if (sel) return sel;  // the positions are no permutation: do not hand them out
    for (Int i = 0; i < n; ++i) p[invq[i]] = i;
    for (Int k = 0; k < n; ++k) {
        ++p[k];
        ++invq[k];
    }
    return 0;
}

}  // namespace
}  // namespace korvane

extern "C" {
Int DSPDperm_pp(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                FactorParams *param) {
    return korvane::perm_pp(A, rowscal, colscal, p, invq, nB, param);
}
Int SSPDperm_pp(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                SFactorParams *param) {
    return korvane::perm_pp(A, rowscal, colscal, p, invq, nB, param);
}
}
