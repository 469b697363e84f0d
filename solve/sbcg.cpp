// Symmetric BiCG as a reverse-communication routine: the recurrences of
// preconditioned CG without any assumption of definiteness (a zero or
// non-finite divisor is a breakdown). The iterate lives in work and is
// written to sol when the run closes.
#include "solve/sbcg.h"

#include <cmath>

#include "core/blas.h"
#include "core/krylov_worksize.h"
#include "core/parallel.h"
#include "solve/krylov.h"
#include "solve/krylov_steps.h"

namespace korvane {
namespace {

// Runs the recurrences over many calls, returning to the caller for each product, preconditioning
// or user test and continuing at the numbered phase. START to R3 build the first residual and
// direction once; R4 to R7 then repeat, taking a step, testing it and forming the next direction.
// The iterate, residual and direction live in work, while rho, alpha and the side flags live in
// st, so both must survive between calls.
enum Phase { START, R1, R2, R3, R4, R5, R6, R7, FINISH, DONE };

}  // namespace

template <class R>
void sbcg_run(SbcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const R fn = R(n);
    R *r = work, *p = work + n, *z = work + 2 * n, *zz = work + 3 * n, *x = work + 4 * n;
    const Int P_R = 1, P_P = n + 1, P_Z = 2 * n + 1, P_ZZ = 3 * n + 1, P_X = 4 * n + 1;

    // the preconditioned residual
    auto precres = [&]() -> const R * { return (st.lp && st.rp) ? zz : (st.lp || st.rp) ? z : r; };

    const Int rp = krylov_resume_point(KrylovInts, 7);
    // R1 to R7 must stay consecutive in the enum: resume point 4 becomes R1 + 3, which is R4.
    Phase ph = rp == 0 ? START : static_cast<Phase>(R1 + rp - 1);

    while (ph != DONE) {
        switch (ph) {
            case START:
                bicg_begin(n, KrylovInts, KrylovReals, sbcg_worksize(n), &st.lp, &st.rp, sol, x, P_X, P_Z, work);
                return;
            case R1:  // z = A x0
                if (bicg_initial_residual(n, KrylovInts, KrylovReals, rhs, z, r, st.lp, P_Z)) return;
                ph = R2;
                break;
            case R2:
                if (st.rp) {
                    krylov_request(KrylovInts, KRQ_RIGHT, st.lp ? P_Z : P_R, P_P, 3);
                    return;
                }
                // Whichever sides are on, p ends up as the preconditioned residual, the first
                // search direction; without a preconditioner it is r itself.
                blas::copy(n, st.lp ? z : r, 1, p, 1);
                ph = R3;
                break;
            case R3: {
                if (bicg_reference_test(n, KrylovInts, KrylovReals, rhs, x, p, r, st.rho, st.nrmb)) {
                    ph = FINISH;
                    break;
                }
                krylov_request(KrylovInts, KRQ_MATVEC, P_P, P_Z, 4);
                return;
            }
            case R4:  // z = A p
                if (bicg_step(n, KrylovInts, KrylovReals, p, p, z, st.rho, x, r, st.alpha, st.aalpha)) {
                    ph = FINISH;
                    break;
                }
                if (ki[KI_STOPTEST] == KTEST_USER) {
                    // bicg_step has already used A p, so z may be overwritten during the caller's
                    // test.
                    krylov_request(KrylovInts, KRQ_USERTEST, P_X, P_Z, 5);
                    return;
                }
                ph = R5;
                break;
            case R5:
                if (bicg_test(n, KrylovInts, KrylovReals, x, r, p, st.alpha, st.nrmb)) {
                    ph = FINISH;
                    break;
                }
                // Saved before R7 replaces rho, since beta needs both values.
                st.rho_old = st.rho;
                kr[8] = kr[7];
                if (st.lp) {
                    krylov_request(KrylovInts, KRQ_LEFT, P_R, P_Z, 6);
                    return;
                }
                ph = R6;
                break;
            case R6:
                if (st.rp) {
                    // With both sides on, the chain runs from r to z to zz; with one side the
                    // result is in z. precres picks its vector by the same flags, so the two must
                    // change together.
                    krylov_request(KrylovInts, KRQ_RIGHT, st.lp ? P_Z : P_R, st.lp ? P_ZZ : P_Z, 7);
                    return;
                }
                ph = R7;
                break;
            case R7: {
                const R *v = precres();
                st.rho = blas::dot(n, v, 1, r, 1);
                kr[7] = std::fabs(st.rho);
                const R arho = kr[7];
                // The sign is dropped because a negative rho is a valid divisor; zero, infinity
                // and NaN are not, and this rho divides the next one as rho_old.
                if (krylov_breakdown(arho, KrylovInts)) {
                    // No closing step (the rate keeps |rho|), but the iterate
                    // of the step just made is handed out: it may already be
                    // the answer (rho vanishes with the residual).
                    blas::copy(n, x, 1, sol, 1);
                    return;
                }
                // st.alpha is reused for beta here: rho_old = 4 and rho = -1 give -0.25.
                st.alpha = st.rho / st.rho_old;  // beta
                par::for_each(0, n - 1, [&](Int i) { p[i] = st.alpha * p[i] + v[i]; });
                kr[KR_FLOPS] += R(8) * fn;
                // Resuming at 4 re-enters the cycle at the step, past the start-up phases.
                krylov_request(KrylovInts, KRQ_MATVEC, P_P, P_Z, 4);
                return;
            }
            case FINISH:
                bicg_close(n, KrylovInts, KrylovReals, sol, x);
                ph = DONE;
                break;
            case DONE:
                break;
        }
    }
}

template void sbcg_run<double>(SbcgState<double> &, Int, const double *, double *, Int *, double *, double *);

}  // namespace korvane

extern "C" void dsymbcg_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
                         double *work) {
    // One record serves all calls in the process, so a second run may start only after the first
    // has ended.
    static korvane::SbcgState<double> state;
    korvane::sbcg_run(state, *n, rhs, sol, KrylovInts, KrylovReals, work);
}
