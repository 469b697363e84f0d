// Symmetric QMR by reverse communication: the recurrences of symmetric BiCG
// smoothed by the quasi-minimal residual recurrence, so the residual estimate
// tau decreases monotonically. dsymqmr_ keeps its SqmrState in static
// storage (one run at a time per process).
#pragma once

#include "core/records.h"

namespace korvane {

template <class R> struct SqmrState {
    R rho = 0, rho_old = 0;
    R alpha = 0;    // p . A p, then the BiCG step
    R aalpha = 0;   // value handed to the breakdown test
    R tau = 0;      // quasi-residual
    R theta = 0, theta_old = 0;
    R c2 = 0;       // 1 / (1 + theta^2)
    R adjust = 1;   // factor of the test-3 target
    R nrmb = 0;     // norm of b
    R nrmx = 0;     // cached norm of x (test 3)
    R nrmd = 0;     // norm of the last correction (test 3)
    Int delaycount = 1;
    bool lp = false, rp = false;
};

// One call; work of 6n reals: r, p, t, tt, x, d.
template <class R>
void sqmr_run(SqmrState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work);

}  // namespace korvane

extern "C" {
void dsymqmr_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
              double *work);
}
