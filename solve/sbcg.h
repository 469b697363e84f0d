// Symmetric BiCG by reverse communication: BiCG for a symmetric matrix with
// a symmetric preconditioner, so the shadow residual equals the residual and
// each iteration needs one product and one preconditioner application.
// dsymbcg_ keeps its SbcgState in static storage (one run at a time).
#pragma once

#include "core/records.h"

namespace korvane {

template <class R> struct SbcgState {
    R rho = 0;      // (preconditioned r) . r
    R rho_old = 0;
    R alpha = 0;    // p . A p, then the step length, then beta
    R aalpha = 0;   // |p . A p|
    R nrmb = 0;
    bool lp = false, rp = false;
};

// One call; work of 5n reals: r, p, z, zz, x.
template <class R>
void sbcg_run(SbcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work);

}  // namespace korvane

extern "C" {
void dsymbcg_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
              double *work);
}
