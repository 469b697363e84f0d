// The final status of a solve and the measurements it is decided on: the
// true relative residual of the caller's system and the level that rounding
// allows for it.
#include "solve/solve_status.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/blas.h"
#include "solve/krylov.h"
#include "solve/matvec.h"

namespace korvane {

Int solve_final_status(Int end, double rel, double rounding, double restol) {
    if (end == KRS_WORK || end == KRS_TOLERANCE) return end;
    // (a residual beyond the range of doubles, +infinity, compares as the
    // largest of all)
    if (std::isnan(rel)) return end == KRS_CONVERGED ? Int(KRS_NONFINITE) : end;
    // the computed residual is known only down to the rounding level
    const double measured = std::max(rel, rounding);
    if (measured <= restol) return KRS_CONVERGED;
    if (end == KRS_CONVERGED)
        return measured <= kTrueResidualFactor * restol ? Int(KRS_CONVERGED) : Int(KRS_INACCURATE);
    if (at_rounding_level(rel, rounding)) return KRS_INACCURATE;
    return end;
}

double solve_true_residual(const CsrMatrix &A, const LevelScaling &colscal, const double *rhs, const double *sol,
                           double *w, double *bnorm) {
    const Int n = A.nr;
    DSYMmatvec(sol, w, A);
    for (Int i = 0; i < n; ++i) w[i] = (rhs[i] - w[i]) / colscal[i];
    const double rnorm = blas::nrm2(n, w, 1);
    for (Int i = 0; i < n; ++i) w[i] = rhs[i] / colscal[i];
    *bnorm = blas::nrm2(n, w, 1);
    return *bnorm > 0.0 ? rnorm / *bnorm : 0.0;
}

double solve_abs_product_norm(const CsrMatrix &A, const LevelScaling &colscal, const double *y, double *w) {
    const Int n = A.nr;
    for (Int i = 0; i < n; ++i) w[i] = 0.0;
    for (Int i = 0; i < n; ++i)
        for (Int k = A.ia[i] - 1; k < A.ia[i + 1] - 1; ++k) {
            const Int j = A.ja[k] - 1;
            const double a = std::fabs(A.a[k]);
            w[i] += a * std::fabs(y[j]);
            if (j != i) w[j] += a * std::fabs(y[i]);
        }
    for (Int i = 0; i < n; ++i) w[i] = w[i] / colscal[i];
    return blas::nrm2(n, w, 1);
}

double solve_rounding_level(double absx, double absx0, double bnorm) {
    return bnorm > 0.0 ? DBL_EPSILON * (absx + absx0) / bnorm : 0.0;
}

}  // namespace korvane
