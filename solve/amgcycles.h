// The AMLI-like cycle (DSPDAMGsol1) and the multigrid cycle (DSPDAMGsol2)
// of the multilevel preconditioner, with the steps they share. Both recurse
// over the level chain; one call treats one level. Arguments of a call:
//   PRE       the level to treat, lev its 1-based number
//   n         order of the whole system (length of sol)
//   nsave     length of each saved-vector region of work
//   nkrylov   the caller's total for the inner-solver work (passed on only)
//   offset    J, the number of positions eliminated above the level
//   savepos   position of the level's segments in the saved-vector regions
//   krylovpos position of the level's part of the inner-solver area
//   sol       in: sol(J+1..n) the level's right-hand side; out: its result
// Work layout (reals, 1-based):
//   AMLI:      work(1..n) scratch, then two regions of nsave (coarse solution
//              sum, coarse residual), then the inner-solver area of
//              cycle_inner_length(n - J(l)) per level l = 1..nlev-1 that
//              needs one (decoded ncoarse < 0).
//   multigrid: work(1..n) scratch, work(n+1..2n) residual copy, then two
//              regions of nsave (level right-hand side, correction sum), then
//              the inner-solver area of cycle_inner_length(n - J(l)) per level.
// Nothing is allocated; the inner flexible CG keeps its state in each
// call's own frame, so the nested inner solves never share state.
#pragma once

#include <functional>

#include "core/records.h"

namespace korvane {

template <class R>
void amg_sol1(LevelRecordT<R> *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
              Int krylovpos, FactorParamsT<R> *param, R *sol, R *work);
template <class R>
void amg_sol2(LevelRecordT<R> *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
              Int krylovpos, FactorParamsT<R> *param, R *sol, R *work);

namespace cycle {

// Number of coarse corrections of a level and whether the coarse system is
// solved by the inner flexible CG instead.
struct CoarseCount {
    Int cnt = 0;
    bool inner = false;
    bool next_dense = false;  // the next level is a dense last level
};
template <class R> CoarseCount coarse_count(const LevelRecordT<R> *PRE, Int lev, const FactorParamsT<R> *param);

// The last level: dense packed Cholesky solve in place (lev >= 2 and no
// factor indices), or permute, complete solve, permute back.
template <class R> void last_level_solve(LevelRecordT<R> *PRE, Int lev, Int n, Int J, R *sol, R *work);

// Restriction: permutes sol(J+1..n) into work, forward-solves the block and
// leaves the block part in sol(J+1..J+nB) and the coarse right-hand side in
// sol(J+nB+1..n), scaled by the next level's colscal when scale is set.
template <class R>
void forward_step(LevelRecordT<R> *PRE, Int n, Int J, bool coarse_reduce, bool scale, R *sol, R *work);

// Prolongation: with the coarse solution in work(J+nB+1..n) and the block
// part of the forward step in sol(J+1..J+nB), back-substitutes and writes
// the level's result, inverse-permuted, into sol(J+1..n).
template <class R> void backward_step(LevelRecordT<R> *PRE, Int n, Int J, bool coarse_reduce, R *sol, R *work);

// y(1..m) := A x with the matrix A of level (order m): from its kept copy
// by rows, split among the threads, where there is one, else by scatter;
// the same bits either way.
template <class R> void level_product(const LevelRecordT<R> *level, const R *x, R *y);

// Control and state arrays of one inner flexible CG run.
template <class R> struct InnerSolve {
    Int c[16] = {};  // KrylovInts(1..16)
    R r[16] = {};    // KrylovReals(1..16)
    Int istate[6] = {};
    R rstate[11] = {};
    R step[1] = {};
    Int sides[2] = {};
};
// Settings of the inner run for a coarse system of order mc: right
// preconditioning, residual test relative to the right-hand side, at most
// 1 - ncoarse products, zero initial guess, tolerance contraction.
template <class R> void inner_setup(InnerSolve<R> &s, Int mc, Int ncoarse, const FactorParamsT<R> *param);
// One call of the re-entrant flexible CG; returns the request or status.
template <class R> Int inner_call(InnerSolve<R> &s, Int mc, const R *rhs, R *x, R *work);
// The inner flexible CG on S x = rhs (S the matrix of level, of order mc)
// from x = 0, with work as its
// work array. Each preconditioner application copies its input into
// coarse(0..mc-1), calls precondition(worklen) with the run's own work
// length, and takes the result from there. At the final status the current
// iterate is taken as it is.
template <class R>
void inner_solve(const LevelRecordT<R> *level, Int mc, const FactorParamsT<R> *param, const R *rhs, R *x, R *work,
                 R *coarse, const std::function<void(Int)> &precondition);

}  // namespace cycle
}  // namespace korvane

extern "C" {
void DSPDAMGsol1(LevelRecord *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
                 Int krylovpos, FactorParams *param, double *sol, double *work);
void DSPDAMGsol2(LevelRecord *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
                 Int krylovpos, FactorParams *param, double *sol, double *work);
void SSPDAMGsol1(SLevelRecord *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
                 Int krylovpos, SFactorParams *param, float *sol, float *work);
void SSPDAMGsol2(SLevelRecord *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
                 Int krylovpos, SFactorParams *param, float *sol, float *work);
}
