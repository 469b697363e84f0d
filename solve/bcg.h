// Biconjugate gradients by reverse communication: one product with A and one
// with A^T per iteration; the shadow system is preconditioned on the
// transposed side. dbcg_ keeps its BcgState in static storage (one run at a
// time per process).
#pragma once

#include "core/records.h"

namespace korvane {

template <class R> struct BcgState {
    R rho = 0;      // rt . r
    R rho_old = 0;
    R alpha = 0;    // pt . A p, then the step length
    R aalpha = 0;   // |pt . A p| for the breakdown test
    R nrmb = 0;     // norm of b
    bool lp = false, rp = false;
};

// One call; work of 7n reals: r, rt, p, pt, z, zt, x.
template <class R>
void bcg_run(BcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work);

}  // namespace korvane

extern "C" {
void dbcg_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals, double *work);
}
