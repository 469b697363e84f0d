// Preconditioned conjugate gradients by reverse communication. The state
// that survives between the calls of one run lives in a PcgState record;
// dpcg_ keeps one such record in static storage (one run at a time per
// process), while the template can run on any record the caller owns.
#pragma once

#include "core/records.h"

namespace korvane {

template <class R> struct PcgState {
    R rho = 0;     // r^T z of the current iteration
    R alpha = 0;   // p^T A p, then the step length (briefly beta)
    R falpha = 0;  // step factor rho / p^T A p
    bool lp = false, rp = false;  // left / right preconditioning on
    // energy-norm estimate (stopping test 3)
    R nu[4] = {0, 0, 0, 0};
    Int nupos = 1;
    R sumnu = 0;
    R nrm0 = 0;
    R nrmd = 0;
    R nrmx = 0;
    R nrmx0 = -1;
};

// One call of the method: starts, or continues after the request last issued
// (resume point KrylovInts(10)). work holds 5n reals in five columns:
// r, p, q = A p, z, and the accumulated update.
template <class R>
void pcg_run(PcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work);

}  // namespace korvane
