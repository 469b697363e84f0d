// Fine/coarse reorder callbacks on an approximate minimum degree order
// (SuiteSparse AMD, long-integer interface): DSYMperm_amd_fc and
// DSYMperm_amd_fcv. AMD orders a 0-based copy of the level's pattern, so the
// level's own ia/ja are never touched.
#include <amd.h>

#include "core/alloc.h"
#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/perm_fc.h"

namespace korvane {
namespace {

// AMD order into p and its inverse into invq, nB = n. The row starts go to
// ibuff, the column indices to ispare when it is long enough, else to a
// temporary array. A negative AMD status is returned as it is; status 1
// (rows unsorted or with repeated indices, normal on Schur complement
// levels) is a valid order and counts as 0.
template <class R> Int amd_fc_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int n = A.nc;
    if (n == 0) {  // AMD refuses the empty arrays of an empty level
        *nB = 0;
        return 0;
    }
    grow_ibuff(param, n + 1, "perm_amd:ibuff");
    const Int nnz = A.ia[n] - 1;
    const bool lent = param->ispare != nullptr && nnz <= param->nispare;
    Int *cols = lent ? param->ispare : alloc_array<Int>(nnz, "perm_amd:ja");
    Int *rows = param->ibuff;
    for (Int i = 0; i <= n; ++i) rows[i] = A.ia[i] - 1;
    for (Int k = 0; k < nnz; ++k) cols[k] = A.ja[k] - 1;

    double control[AMD_CONTROL], info[AMD_INFO];
    amd_l_defaults(control);
    const Int status = amd_l_order(n, rows, cols, p, control, info);
    if (!lent) FRee(cols);

    if (status < 0) return status;  // out of memory or invalid pattern
    for (Int k = 0; k < n; ++k) {
        invq[p[k]] = k + 1;
        ++p[k];
    }
    *nB = n;
    return 0;
}

template <class R>
Int perm_amd_fc(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param,
                bool with_tv) {
    return fc_callback_ordered<R>(A, rowscal, colscal, p, invq, nB, param, with_tv,
                                  with_tv ? kPermFcLabels : kSymPermFcLabels, amd_fc_order<R>);
}

}  // namespace
}  // namespace korvane

extern "C" {
Int DSYMperm_amd_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                    FactorParams *param) {
    return korvane::perm_amd_fc(A, rowscal, colscal, p, invq, nB, param, false);
}
Int SSYMperm_amd_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                    SFactorParams *param) {
    return korvane::perm_amd_fc(A, rowscal, colscal, p, invq, nB, param, false);
}
Int DSYMperm_amd_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param) {
    return korvane::perm_amd_fc(A, rowscal, colscal, p, invq, nB, param, true);
}
Int SSYMperm_amd_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param) {
    return korvane::perm_amd_fc(A, rowscal, colscal, p, invq, nB, param, true);
}
}
