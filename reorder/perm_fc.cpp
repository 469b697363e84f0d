// Frame of the fine/coarse reorder callbacks and the two members without a
// fill-reducing ordering, DSYMperm_fc and DSYMperm_fcv (the split's own
// order).
#include "reorder/perm_fc.h"

#include <cstdio>

#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/fc_split.h"

namespace korvane {

// The extern declarations in the header give these const objects external linkage, so the other
// callback files can refer to them; without that include they would be private to this translation
// unit.
const FcBufferLabels kSymPermFcLabels = {"sympermFC:ibuff", "sympermFC:dbuff"};
const FcBufferLabels kPermFcLabels = {"permFC:ibuff", "permFC:dbuff"};

namespace {

// The split on the scaled level, weighted by testvector / colscal in the
// test-vector form; the test vector is multiplied back right after.
template <class R>
void split_level(const CsrMatrixT<R> &A, const R *colscal, FactorParamsT<R> *param, bool with_tv, R tol,
                 Int *p, Int *invq, Int *nB, Int *iwork) {
    const Int n = A.nc;
    // The plain form returns before testvector is read, so that pointer matters to the test-vector
    // form alone.
    if (!with_tv) {
        symindfc(p, invq, nB, param->dbuff, iwork, tol, A);
        return;
    }
    R *tv = param->testvector;
    // The caller's array is changed in place, so colscal must hold no zero among its first n
    // entries, and no return may come between this loop and the one that multiplies back.
    for (Int i = 0; i < n; ++i) tv[i] = tv[i] / colscal[i];
    symindfcv(p, invq, nB, tv, param->dbuff, tol, A, iwork);
    for (Int i = 0; i < n; ++i) tv[i] = colscal[i] * tv[i];
}

}  // namespace

template <class R>
Int fc_callback_plain(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB,
                      FactorParamsT<R> *param, bool with_tv) {
    const Int st = scaling_preamble(A, rowscal, colscal, param, stderr);
    // Unlike the ordering status further down, a positive value ends the callback here too.
    if (st) return st;
    const Int n = A.nc;
    // All 7n+3 entries are work space, since the split writes its result straight to p and invq; n
    // = 100 asks for 703.
    grow_ibuff(param, 7 * n + 3, kSymPermFcLabels.ibuff);
    grow_dbuff(param, 3 * n, kSymPermFcLabels.dbuff);
    split_level(A, colscal, param, with_tv, R(0.25), p, invq, nB, param->ibuff);
    return 0;
}

// The ordering leaves its permutation in p, so the split must write elsewhere and p stays intact
// until the composition. With the order 4 2 3 1 and unknowns 1 and 4 fine, the result is 4 1 2 3
// with nB = 2.
template <class R>
Int fc_callback_ordered(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB,
                        FactorParamsT<R> *param, bool with_tv, const FcBufferLabels &labels,
                        FcOrderingStep<R> ordering) {
    Int st = scaling_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    st = ordering(A, p, invq, nB, param);
    // A positive status does not stop the callback: the split still runs and 0 is returned.
    if (st < 0) return st;  // no order: nothing to split

    const Int n = A.nc;
    grow_ibuff(param, 9 * n + 3, labels.ibuff);
    grow_dbuff(param, 3 * n, labels.dbuff);
    // These pointers are taken after the grow, so they refer to the enlarged buffer.
    Int *split_invq = param->ibuff, *split_p = param->ibuff + n, *iwork = param->ibuff + 2 * n;
    // The entry must be nonzero; a value of 5 gives a tolerance of 0.2.
    const R tol = R(1) / param->dparam[DP_CONDEST];
    split_level(A, colscal, param, with_tv, tol, split_p, split_invq, nB, iwork);
    // only the split's classes survive; each keeps the fill-reducing order
    fc_compose(n, *nB, split_invq, p, invq, param->ibuff + n, param->ibuff + 2 * n);
    return 0;
}

// The template bodies exist in this file alone, so callers elsewhere link against these
// instantiations; another scalar type needs its own pair.
template Int fc_callback_plain<double>(CsrMatrixT<double>, double *, double *, Int *, Int *, Int *,
                                       FactorParamsT<double> *, bool);
template Int fc_callback_plain<float>(CsrMatrixT<float>, float *, float *, Int *, Int *, Int *,
                                      FactorParamsT<float> *, bool);
template Int fc_callback_ordered<double>(CsrMatrixT<double>, double *, double *, Int *, Int *, Int *,
                                         FactorParamsT<double> *, bool, const FcBufferLabels &,
                                         FcOrderingStep<double>);
template Int fc_callback_ordered<float>(CsrMatrixT<float>, float *, float *, Int *, Int *, Int *,
                                        FactorParamsT<float> *, bool, const FcBufferLabels &,
                                        FcOrderingStep<float>);

}  // namespace korvane

extern "C" {
Int DSYMperm_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                FactorParams *param) {
    return korvane::fc_callback_plain(A, rowscal, colscal, p, invq, nB, param, false);
}
Int SSYMperm_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                SFactorParams *param) {
    return korvane::fc_callback_plain(A, rowscal, colscal, p, invq, nB, param, false);
}
// param->testvector must hold n entries here, as it is used without a null check.
Int DSYMperm_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param) {
    return korvane::fc_callback_plain(A, rowscal, colscal, p, invq, nB, param, true);
}
Int SSYMperm_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param) {
    return korvane::fc_callback_plain(A, rowscal, colscal, p, invq, nB, param, true);
}
}
