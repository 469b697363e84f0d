// Solve driver: A x = b for a sparse SPD matrix with the Krylov method chosen
// in the options, preconditioned by a finished multilevel hierarchy.
#pragma once

#include "core/records.h"

namespace korvane {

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
// Returns the final status (also left in KrylovInts(1)): how the Krylov
// method ended, judged by the true relative residual of its answer
// (dparam[DP_TRUE_RESIDUAL]) as solve_final_status says; -4 for a restol
// outside (0, 1) before any work.
Int DSPDAMGsolver(CsrMatrix *A, LevelRecord *PREC, FactorParams *param, double *rhs, double *sol);
}
