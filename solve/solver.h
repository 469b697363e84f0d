// Solve driver: A x = b for a sparse SPD matrix with the Krylov method chosen
// in the options, preconditioned by a finished multilevel hierarchy.
#pragma once

#include "core/records.h"

namespace korvane {

// A solve whose Krylov method reports convergence while the true relative
// residual norm(b - A x) / norm(b) exceeds this many times the tolerance
// restol ends with KRS_INACCURATE instead (the answer is still returned).
constexpr double kTrueResidualFactor = 1e4;

// Length of the preconditioner part of dbuff during a solve:
// 4n + max(n, G) + H (the Krylov work follows it).
Int solver_precond_length(const LevelRecord *PREC, const FactorParams *param, Int n);

// DSPDAMGsolver; without restore_inputs A and rhs are left scaled, for a
// caller that discards its copies of them right after the call.
Int spd_amg_solve(CsrMatrix *A, LevelRecord *PREC, FactorParams *param, double *rhs, double *sol,
                  bool restore_inputs);

}  // namespace korvane

extern "C" {
// A: upper triangle with diagonal (scaled in place during the call and
// restored); rhs scaled and restored; sol: initial guess in, solution out.
// Returns the final status of the Krylov method (KrylovInts(1)), or
// KRS_INACCURATE (-11) when the method reported convergence but the true
// relative residual (then in dparam[DP_TRUE_RESIDUAL]) is far above restol.
Int DSPDAMGsolver(CsrMatrix *A, LevelRecord *PREC, FactorParams *param, double *rhs, double *sol);
}
