// Steps that several reverse-communication Krylov methods share: issuing a
// request, the product limit, the start-up, residual, step-length and
// stopping-test steps of the BiCG family (BiCG, symmetric BiCG, symmetric
// QMR) and of the CG family (CG, flexible CG), and the closing of a run.
// Each step does exactly the vector work and the flop counting of the
// methods that call it, in the same order.
#pragma once

#include "core/records.h"
#include "solve/krylov.h"

namespace korvane {

// Hands request `code` to the caller: input at work position xpos, output
// at ypos; the method continues at resume point `resume`.
inline void krylov_request(Int *KrylovInts, Int code, Int xpos, Int ypos, Int resume) {
    Int *ki = KrylovInts - 1;
    ki[KI_STATUS] = code;
    ki[KI_XPOS] = xpos;
    ki[KI_YPOS] = ypos;
    ki[KI_RESUME] = resume;
}

// The limit on products is reached; a limit of 0 or less means no limit.
inline bool krylov_limit_reached(const Int *KrylovInts) {
    const Int *ki = KrylovInts - 1;
    return ki[KI_MAXIT] > 0 && ki[KI_NMATVEC] >= ki[KI_MAXIT];
}

// Resume point of a continuing run: KrylovInts(10) when KrylovInts(1) > 0
// and it lies in 1..last; 0 (a new start) otherwise.
inline Int krylov_resume_point(const Int *KrylovInts, Int last) {
    const Int *ki = KrylovInts - 1;
    return ki[KI_STATUS] > 0 && ki[KI_RESUME] >= 1 && ki[KI_RESUME] <= last ? ki[KI_RESUME] : 0;
}

// Start-up steps shared by the common start-up and the flexible CG's own:
// the preconditioning sides of KrylovInts(2), and the stopping test
// defaultstop where KrylovInts(3) is 0.
void krylov_sides(Int *KrylovInts, Int defaultstop, bool *lp, bool *rp);
// Invalid tolerances end a new run (KrylovInts(1) = 0) with status -4 and
// false; a continuing run gets rtol 1e-6, atol 1e-16 instead. Then clears
// KrylovReals(3..10) and a negative flop count.
template <class R> bool krylov_tolerances(Int *KrylovInts, R *KrylovReals);

// Convergence rate of a closing run into KrylovReals(7): log10 of the drop
// from the reference norm to the test value per counted product, else 0.
template <class R> void krylov_rate(const Int *KrylovInts, R *KrylovReals);

// ---- BiCG family: the iterate x lives in work and goes to sol at the end.

// Start-up (worksize reals of work) and the request of A x0 (x0 copied from
// sol to x, at work position xpos; the product to ypos, resume point 1).
// Returns after a negative start-up status without a request.
template <class R>
void bicg_begin(Int n, Int *KrylovInts, R *KrylovReals, Int worksize, bool *lp, bool *rp, const R *sol, R *x,
                Int xpos, Int ypos, R *work);

// After the product A x0 (in ax): counts it, r := rhs - A x0. With left
// preconditioning asks for M_L^-1 r (r at position 1, to zpos, resume point
// 2) and returns true.
template <class R>
bool bicg_initial_residual(Int n, Int *KrylovInts, R *KrylovReals, const R *rhs, const R *ax, R *r, bool lp,
                           Int zpos);

// rho := a . r with |rho| in KrylovReals(7), the previous |rho| (8) := 1,
// the reference norm (3) := norm2(r); returns norm2(r).
template <class R> R bicg_reference(Int n, R *KrylovReals, const R *a, const R *r, R &rho);

// Target of a run set at its start from the initial residual norm nr0
// (nrmb := norm2(b), nrmx := norm2(x) where a test needs them; the target
// of test 3 carries the factor adjust). True when a residual test is met at
// once by `value` (nr0, or SQMR's tau); the test value is then nr0.
template <class R>
bool bicg_start_target(Int n, Int *KrylovInts, R *KrylovReals, const R *rhs, const R *x, R nr0, R value, R adjust,
                       R &nrmb, R &nrmx);

// bicg_reference, residual norm (5) := norm2(r) and bicg_start_target on
// norm2(r) with factor 1: the first test of BiCG and symmetric BiCG.
template <class R>
bool bicg_reference_test(Int n, Int *KrylovInts, R *KrylovReals, const R *rhs, const R *x, const R *a, const R *r,
                         R &rho, R &nrmb);

// After the product z = A p: counts it; alpha := a . z, the divisor, and
// aalpha := |alpha| for the breakdown test (true on a breakdown). Else alpha
// becomes the step rho / alpha, x += alpha p (unless x is null) and
// r -= alpha z.
template <class R>
bool bicg_step(Int n, Int *KrylovInts, R *KrylovReals, const R *a, const R *p, const R *z, R rho, R *x, R *r,
               R &alpha, R &aalpha);

// The stopping test after a BiCG step: the caller's answer under test 999,
// else the common test on r and |alpha| p (the target of test 3 refreshed
// with the current x). True when the run ends.
template <class R>
bool bicg_test(Int n, Int *KrylovInts, R *KrylovReals, const R *x, const R *r, const R *p, R alpha, R nrmb);

// Final status (a pending error first; a run ended by a test converged when
// its `value` meets the target) and the rate.
template <class R> void bicg_status(Int *KrylovInts, R *KrylovReals, R value);

// Closing step: final status on the test value, rate, sol := x.
template <class R> void bicg_close(Int n, Int *KrylovInts, R *KrylovReals, R *sol, const R *x);

// ---- CG family: sol keeps x0, the update dx is added at the end.

// What CG and flexible CG keep between the calls of one run besides their
// own vectors.
template <class R> struct CgCommonState {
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

// After the product A x0 (in ax): counts it, starts the energy estimate of
// test 3, r := rhs - A x0.
template <class R>
void cg_initial_residual(CgCommonState<R> &st, Int n, Int *KrylovInts, R *KrylovReals, const R *rhs, const R *sol,
                         const R *ax, R *r);

// Reference and residual norms := norm2(r), and the target of the test.
template <class R> void cg_start_target(Int n, Int *KrylovInts, R *KrylovReals, const R *rhs, const R *r);

// After the product q = A p: counts it; alpha := p . q and the breakdown
// test (true on a breakdown). Else the step factor falpha := rho / alpha and
// the energy window of test 3 moves on; alpha keeps p . q.
template <class R>
bool cg_step_length(CgCommonState<R> &st, Int n, Int *KrylovInts, R *KrylovReals, const R *p, const R *q);

// The stopping test after a step with direction p and accumulated update
// dx: the caller's answer under test 999, the energy-norm estimate under
// test 3, else the common test. True when the run ends.
template <class R>
bool cg_test(CgCommonState<R> &st, Int n, Int *KrylovInts, R *KrylovReals, const R *sol, const R *r, const R *p,
             const R *dx);

}  // namespace korvane
