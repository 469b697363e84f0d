// One application of the multilevel preconditioner: sol = M^-1 rhs for the
// chain starting at PRE (the scaling of level 1 is the caller's business).
// work needs 2n reals for the plain solve; the AMLI-like and multigrid
// cycles need more (their callers size it). rhs, sol and work must not
// overlap; rhs is only read.
#pragma once

#include "core/records.h"

namespace korvane {

template <class R>
void amg_sol_internal(LevelRecordT<R> *PRE, FactorParamsT<R> *param, const R *rhs, R *sol, R *work);

// The plain forward/backward solve over the chain (cycle code 0).
template <class R>
void amg_plain_solve(LevelRecordT<R> *PRE, FactorParamsT<R> *param, const R *rhs, R *sol, R *work);

// Sum over all levels l of (n - J(l)), J(l) = nB(1) + ... + nB(l).
template <class R> Int amg_remaining_sum(const LevelRecordT<R> *PRE);

}  // namespace korvane

extern "C" {
void DSPDAMGsol_internal(LevelRecord *PRE, FactorParams *param, const double *rhs, double *sol,
                         double *work);
void SSPDAMGsol_internal(SLevelRecord *PRE, SFactorParams *param, const float *rhs, float *sol,
                         float *work);
}
