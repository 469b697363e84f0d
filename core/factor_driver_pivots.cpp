// Sign of the pivots of an SPD factorization: a finished level hands out no
// pivot <= 0, since its applied inverse would not be positive definite. The
// first pivot <= 0 met (or the diagonal entry <= 0 that a scaling refused)
// is kept in param->breakdown with the row of the input matrix it belongs
// to, so that the caller can name the cause. One read-only pass; nothing
// of the hierarchy is changed.
#include "core/factor_driver_state.h"

namespace korvane::driver {

namespace {

// Row of the input matrix that row r of rec's level matrix stands for: row r
// of a level is position nB + r in the order of the level above.
template <class R> Int input_row(const LevelRecordT<R> *rec, Int r) {
    for (const LevelRecordT<R> *up = rec->prev; up != nullptr; up = up->prev) r = up->p[up->nB + r - 1];
    return r;
}

}  // namespace

template <class R> void note_breakdown(DriverStateT<R> &st, Int r, R value) {
    PivotBreakdown &b = st.param->breakdown;
    if (b.row != 0) return;
    b.row = input_row(st.current, r);
    b.level = st.level;
    b.value = static_cast<double>(value);
}

template <class R> bool level_pivots_positive(DriverStateT<R> &st) {
    const LevelRecordT<R> *rec = st.current;
    // a dense factor exists only when its Cholesky factorization succeeded
    if (rec->LU.ja == nullptr || rec->LU.a == nullptr) return true;
    // the reciprocal pivots come first, in the level's order
    const R *d = rec->LU.a;
    for (Int k = 0; k < rec->nB; ++k) {
        if (!(d[k] > R(0))) {
            note_breakdown(st, rec->p[k], R(1) / d[k]);
            return false;
        }
    }
    return true;
}

template <class R> void note_diagonal_breakdown(DriverStateT<R> &st) {
    const CsrMatrixT<R> &M = st.lm;
    if (M.ia == nullptr) return;
    for (Int i = 1; i <= M.nr; ++i) {
        R d = R(0);  // a missing diagonal entry counts as zero
        for (Int k = M.ia[i - 1]; k < M.ia[i]; ++k)
            if (M.ja[k - 1] == i) d = M.a[k - 1];  // the last one wins, as in the scaling
        if (!(d > R(0))) {
            note_breakdown(st, i, d);
            return;
        }
    }
}

#define KORVANE_DRIVER_PIVOTS(R)                                        \
    template bool level_pivots_positive<R>(DriverStateT<R> &);          \
    template void note_breakdown<R>(DriverStateT<R> &, Int, R);        \
    template void note_diagonal_breakdown<R>(DriverStateT<R> &);
KORVANE_DRIVER_PIVOTS(double)
KORVANE_DRIVER_PIVOTS(float)
#undef KORVANE_DRIVER_PIVOTS

}  // namespace korvane::driver
