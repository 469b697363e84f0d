// Preconditioned conjugate gradients by reverse communication. The state
// that survives between the calls of one run lives in a PcgState record;
// dpcg_ keeps one such record in static storage (one run at a time per
// process), while the template can run on any record the caller owns.
#pragma once

#include "core/records.h"
#include "solve/krylov_steps.h"

namespace korvane {

template <class R> struct PcgState : CgCommonState<R> {};

// One call of the method: starts, or continues after the request last issued
// (resume point KrylovInts(10)). work holds 5n reals in five columns:
// r, p, q = A p, z, and the accumulated update.
template <class R>
void pcg_run(PcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work);

}  // namespace korvane
