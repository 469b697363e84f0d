// Flexible conjugate gradients by reverse communication: every new search
// direction is made A-orthogonal explicitly to a window of the most recent
// directions, so the preconditioner may change from one application to the
// next. One core runs on a FcgState record: dfpcg_ keeps one record in static
// storage (one run at a time per process); dfpcgnosave_ / sfpcgnosave_ keep
// it in four arrays owned by the caller, so runs may be nested.
#pragma once

#include "core/records.h"
#include "solve/krylov_steps.h"

namespace korvane {

// rho is r^T p_new of the current iteration; the window of directions
// comes on top of the common CG state.
template <class R> struct FcgState : CgCommonState<R> {
    Int mipos = 0;  // ring slot of the current direction, 0..m
    Int mi = 0;     // number of earlier directions to orthogonalise against
    Int ring = 0;   // orthogonalisation: ring slot walked backwards
    Int step = 0;   // orthogonalisation: steps done
};

// Lengths of the caller-owned state arrays of the re-entrant method.
constexpr Int FCG_ISTATE_LEN = 6;
constexpr Int FCG_RSTATE_LEN = 11;
constexpr Int FCG_STEP_LEN = 1;
constexpr Int FCG_SIDES_LEN = 2;

// One call of the method: starts, or continues after the request last issued
// (resume point KrylovInts(10)). m = KrylovInts(5); work holds fcg_worksize(n, m)
// reals: r, x0 copy / scratch, accumulated update, m+1 directions, their m+1
// products, and the m+1 values p^T A p.
template <class R>
void fcg_run(FcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work);

// The same call with the state held in the caller's four arrays
// (fcgistate: 6 integers, fcgrstate: 11 reals, fcgstep: 1 real,
// fcgsides: 2 logicals, -1 true / 0 false). They need no initialisation
// before a run starts.
template <class R>
void fcg_nosave(Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work, Int *fcgistate,
                R *fcgrstate, R *fcgstep, Int *fcgsides);

}  // namespace korvane

extern "C" {
// flexible CG with static state; work of fcg_worksize(n, m) reals, m = KrylovInts(5)
void dfpcg_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
            double *work);
// re-entrant flexible CG: the state lives in the four caller arrays
void dfpcgnosave_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
                  double *work, Int *fcgistate, double *fcgrstate, double *fcgstep, Int *fcgsides);
void sfpcgnosave_(const Int *n, const float *rhs, float *sol, Int *KrylovInts, float *KrylovReals,
                  float *work, Int *fcgistate, float *fcgrstate, float *fcgstep, Int *fcgsides);
}
