// The final status of a solve and the measurements it is decided on: the
// true relative residual of the caller's system and the level that rounding
// allows for it.
#include "solve/solve_status.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/blas.h"
#include "solve/krylov.h"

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

namespace {

// ay := A y (unless ay is null) and absy := |A| |y| in one sweep of the
// upper triangle, each stored off-diagonal entry standing for its mirror too.
void product_sweep(const CsrMatrix &A, const double *y, double *ay, double *absy) {
    const Int n = A.nr;
    for (Int i = 0; i < n; ++i) absy[i] = 0.0;
    if (ay)
        for (Int i = 0; i < n; ++i) ay[i] = 0.0;
    for (Int i = 0; i < n; ++i)
        for (Int k = A.ia[i] - 1; k < A.ia[i + 1] - 1; ++k) {
            const Int j = A.ja[k] - 1;
            const double a = A.a[k], fa = std::fabs(a);
            absy[i] += fa * std::fabs(y[j]);
            if (ay) ay[i] += a * y[j];
            if (j != i) {
                absy[j] += fa * std::fabs(y[i]);
                if (ay) ay[j] += a * y[i];
            }
        }
}

}  // namespace

AnswerMeasures solve_measure_answer(const CsrMatrix &A, const LevelScaling &colscal, const double *rhs,
                                    const double *sol, double *w) {
    const Int n = A.nr;
    double *ay = w, *absy = w + n;
    product_sweep(A, sol, ay, absy);
    AnswerMeasures m;
    for (Int i = 0; i < n; ++i) {
        ay[i] = (rhs[i] - ay[i]) / colscal[i];
        absy[i] = absy[i] / colscal[i];
    }
    const double rnorm = blas::nrm2(n, ay, 1);
    m.absx = blas::nrm2(n, absy, 1);
    for (Int i = 0; i < n; ++i) ay[i] = rhs[i] / colscal[i];
    m.bnorm = blas::nrm2(n, ay, 1);
    m.rel = m.bnorm > 0.0 ? rnorm / m.bnorm : 0.0;
    return m;
}

double solve_abs_product_norm(const CsrMatrix &A, const LevelScaling &colscal, const double *y, double *w) {
    const Int n = A.nr;
    product_sweep(A, y, nullptr, w);
    for (Int i = 0; i < n; ++i) w[i] = w[i] / colscal[i];
    return blas::nrm2(n, w, 1);
}

double solve_rounding_level(double absx, double absx0, double bnorm) {
    return bnorm > 0.0 ? DBL_EPSILON * (absx + absx0) / bnorm : 0.0;
}

}  // namespace korvane
