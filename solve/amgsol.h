// One application of the multilevel preconditioner: sol = M^-1 rhs for the
// chain starting at PRE (the scaling of level 1 is the caller's business).
// work needs 2n reals for the plain solve; the AMLI-like and multigrid
// cycles need more (their callers size it). rhs, sol and work must not
// overlap; rhs is only read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/krylov_worksize.h"
#include "core/records.h"

namespace korvane {

// Entry lists of the level factors whose forward sweeps run as one loop
// over all entries (symildlc_solve_consuming_flat): for level l (1-based),
// row[l-1] points to the row of each entry (the columns are the factor's own
// index array), or is null where the level keeps the sweep by rows;
// frow[l-1] points to the row of each entry of the level's coupling block F
// for the product F^T z (gnl_mathvec_flat), or is null. The lists live in
// the parameter record's integer work buffer when they fit there (its pages
// are resident after the factorization, and the solve does not use it),
// else in own.
struct FlatFactors {
    std::vector<const std::int32_t *> row, frow;
    std::unique_ptr<std::int32_t[]> own;
};

// Fills ff for the chain at PRE and the options of param: a level whose
// plain solve sweeps its factor gets an entry list when its rows hold 4 to
// 16 entries on average (shorter rows end too often for the per-entry work
// of the flat loop to pay off, longer ones rarely) and its order fits 32
// bits. With the coarse reduction every F of an order that fits 32 bits gets
// its list; without it only the last level sweeps its factor. The lists
// overwrite param's integer work buffer when they fit into it.
template <class R> void flat_factors(const LevelRecordT<R> *PRE, FactorParamsT<R> *param, FlatFactors *ff);

// Whether amg_sol_internal runs the plain solve for these options: no AMLI
// or multigrid cycle, or one whose coarse systems were not kept.
template <class R> bool runs_plain_solve(const FactorParamsT<R> *param);

// ff, when given, holds flat_factors(PRE, param) for the plain solve.
template <class R>
void amg_sol_internal(LevelRecordT<R> *PRE, FactorParamsT<R> *param, const R *rhs, R *sol, R *work,
                      const FlatFactors *ff = nullptr);

// The plain forward/backward solve over the chain (cycle code 0).
template <class R>
void amg_plain_solve(LevelRecordT<R> *PRE, FactorParamsT<R> *param, const R *rhs, R *sol, R *work,
                     const FlatFactors *ff = nullptr);

// Sum over all levels l of (n - J(l)), J(l) = nB(1) + ... + nB(l).
template <class R> Int amg_remaining_sum(const LevelRecordT<R> *PRE);

// Reals of the inner-solver area of the cycles that a level whose coarse
// system has order mc takes: the work of its inner flexible CG, and in the
// multigrid cycle (amgcode 2) also that solve's solution and right-hand side.
inline Int cycle_inner_length(Int mc, Int nrestart, Int amgcode) {
    return fcg_worksize(mc, nrestart) + (amgcode == 2 ? 2 * mc : 0);
}

// The whole inner-solver area: cycle_inner_length(n - J(l)) summed over all
// levels l.
template <class R> Int amg_inner_area(const LevelRecordT<R> *PRE, Int nrestart, Int amgcode);

// The four lines of the warning that an AMLI-like or multigrid cycle cannot
// run because the factorization did not keep the coarse systems, and that
// the plain multilevel solve runs instead.
extern const char kCycleDroppedWarning[];

// The multigrid cycle refuses the ILU smoother on factors whose rows were
// not cut at the block border and leaves its input as the result; it says
// so once until this reset, which the solve driver and the apply entry call
// at their start: once per solve or application, not once per cycle.
void amg_cycle_messages_reset();

}  // namespace korvane

extern "C" {
void DSPDAMGsol_internal(LevelRecord *PRE, FactorParams *param, const double *rhs, double *sol,
                         double *work);
void SSPDAMGsol_internal(SLevelRecord *PRE, SFactorParams *param, const float *rhs, float *sol,
                         float *work);
}
