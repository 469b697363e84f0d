// Finiteness of what a factorization takes in and hands out: the matrix of
// every opened level, and the factor, coupling block, kept matrix and
// scaling of every finished level. One read-only pass over each; nothing
// is changed.
#include <cmath>
#include <limits>

#include "core/factor_driver_state.h"

namespace korvane::driver {

namespace {

template <class R> bool all_finite(const R *v, Int n) {
    bool ok = true;
    for (Int i = 0; i < n; ++i) ok &= std::fabs(v[i]) <= std::numeric_limits<R>::max();  // false for NaN
    return ok;
}

template <class R> bool matrix_finite(const CsrMatrixT<R> &M) {
    return M.ia == nullptr || M.nr <= 0 || all_finite(M.a, M.ia[M.nr] - 1);
}

}  // namespace

template <class R> bool level_matrix_finite(const DriverStateT<R> &st) { return matrix_finite(st.lm); }

template <class R> bool level_results_finite(const LevelRecordT<R> *rec) {
    if (rec->colscal != nullptr && !all_finite(rec->colscal, rec->n)) return false;
    const CsrMatrixT<R> &LU = rec->LU;
    if (LU.a != nullptr && rec->nB > 0) {
        if (LU.ja == nullptr) {
            // dense packed Cholesky factor
            if (!all_finite(LU.a, LU.nnz)) return false;
        } else {
            // reciprocal pivots, then the factor rows from jlu(1) to nnz
            const Int start = LU.ja[0];
            if (!all_finite(LU.a, rec->nB) || !all_finite(LU.a + start - 1, LU.nnz - start + 1))
                return false;
        }
    }
    return matrix_finite(rec->F) && matrix_finite(rec->A);
}

#define KORVANE_DRIVER_FINITE(R)                                           \
    template bool level_matrix_finite<R>(const DriverStateT<R> &);        \
    template bool level_results_finite<R>(const LevelRecordT<R> *);
KORVANE_DRIVER_FINITE(double)
KORVANE_DRIVER_FINITE(float)
#undef KORVANE_DRIVER_FINITE

}  // namespace korvane::driver
