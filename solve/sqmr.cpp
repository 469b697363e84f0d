// Symmetric QMR as a reverse-communication routine. Test 3 works on an
// adjusted target for tau, asks also that the last correction be small, and
// closes with a check of the true residual that sends the run back to
// iterating (with a tighter target) when it fails. An x0 with a zero
// residual ends the run at once.
#include "solve/sqmr.h"

#include <algorithm>
#include <cmath>

#include "core/blas.h"
#include "core/krylov_worksize.h"
#include "core/parallel.h"
#include "solve/krylov.h"
#include "solve/krylov_steps.h"

namespace korvane {
namespace {

enum Phase { START, R1, R2, R3, R4, R5, R6, CONTINUE, R7, R8, CLOSE, DONE };

}  // namespace

template <class R>
void sqmr_run(SqmrState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const R fn = R(n);
    R *r = work, *p = work + n, *t = work + 2 * n, *tt = work + 3 * n, *x = work + 4 * n, *d = work + 5 * n;
    const Int P_R = 1, P_P = n + 1, P_T = 2 * n + 1, P_TT = 3 * n + 1, P_X = 4 * n + 1;

    auto limit_reached = [&]() { return krylov_limit_reached(KrylovInts); };
    auto precres = [&]() -> const R * { return (st.lp && st.rp) ? tt : (st.lp || st.rp) ? t : r; };
    auto rhohat = [&]() { return blas::nrm2(n, st.lp ? t : r, 1); };
    auto test3_target = [&]() { return st.adjust * kr[KR_RTOL] * (kr[12] * st.nrmx + st.nrmb); };
    auto test3_bound = [&]() { return kr[KR_RTOL] * (kr[12] * st.nrmx + st.nrmb); };  // unadjusted
    // tt = A x becomes the true residual b - A x; its norm is the test value
    auto true_residual = [&]() {
        par::for_each(0, n - 1, [&](Int i) { tt[i] = rhs[i] - tt[i]; });
        kr[KR_FLOPS] += fn;
        kr[KR_TESTVAL] = blas::nrm2(n, tt, 1);
        return kr[KR_TESTVAL];
    };

    const Phase resume[] = {START, R1, R2, R3, R4, R5, R6, R7, R8};
    Phase ph = resume[krylov_resume_point(KrylovInts, 8)];

    while (ph != DONE) {
        switch (ph) {
            case START:
                st.adjust = R(1);
                bicg_begin(n, KrylovInts, KrylovReals, sqmr_worksize(n), &st.lp, &st.rp, sol, x, P_X, P_T, work);
                return;
            case R1: {  // t = A x0
                const bool asked = bicg_initial_residual(n, KrylovInts, KrylovReals, rhs, t, r, st.lp, P_T);
                if (std::all_of(r, r + n, [](R v) { return v == R(0); })) {
                    // x0 solves the system: sol keeps it, no closing check
                    ki[KI_STATUS] = KRS_CONVERGED;
                    ph = DONE;
                    break;
                }
                if (asked) return;
                ph = R2;
                break;
            }
            case R2:
                st.theta = R(0);
                st.tau = rhohat();
                if (st.rp) {
                    krylov_request(KrylovInts, KRQ_RIGHT, st.lp ? P_T : P_R, P_P, 3);
                    return;
                }
                blas::copy(n, st.lp ? t : r, 1, p, 1);
                ph = R3;
                break;
            case R3: {
                const R nr0 = bicg_reference(n, KrylovReals, p, r, st.rho);
                kr[KR_RESNORM] = st.tau;
                if (nr0 != R(0)) st.adjust = R(0.5) * st.tau / nr0;
                if (ki[KI_STOPTEST] == KTEST_ENERGY) st.delaycount = 1;
                if (bicg_start_target(n, KrylovInts, KrylovReals, rhs, x, nr0, st.tau, st.adjust, st.nrmb, st.nrmx)) {
                    ph = CLOSE;
                    break;
                }
                krylov_request(KrylovInts, KRQ_MATVEC, P_P, P_T, 4);
                return;
            }
            case R4:  // t = A p; the iterate moves in the QMR step
                if (bicg_step<R>(n, KrylovInts, KrylovReals, p, p, t, st.rho, nullptr, r, st.alpha, st.aalpha)) {
                    ph = CLOSE;
                    break;
                }
                if (st.lp) {
                    krylov_request(KrylovInts, KRQ_LEFT, P_R, P_T, 5);
                    return;
                }
                ph = R5;
                break;
            case R5: {  // QMR step
                st.theta_old = st.theta;
                st.aalpha = std::fabs(st.tau);
                if (krylov_breakdown(st.aalpha, KrylovInts)) {
                    ph = CLOSE;
                    break;
                }
                st.theta = rhohat() / st.tau;
                st.c2 = R(1) / (R(1) + st.theta * st.theta);
                st.tau = st.tau * st.theta * std::sqrt(st.c2);
                kr[KR_RESNORM] = st.tau;
                blas::scal(n, st.theta_old * st.theta_old * st.c2, d, 1);
                blas::axpy(n, st.c2 * st.alpha, p, 1, d, 1);
                blas::axpy(n, R(1), d, 1, x, 1);
                kr[KR_FLOPS] += R(7) * fn;
                if (ki[KI_STOPTEST] == KTEST_USER) {
                    // tt is free here in every mode (it is written only by the
                    // right preconditioning that follows), so it is the scratch
                    krylov_request(KrylovInts, KRQ_USERTEST, P_X, P_TT, 6);
                    return;
                }
                ph = R6;
                break;
            }
            case R6: {
                const Int code = ki[KI_STOPTEST];
                bool stop = false;
                if (code == KTEST_USER) {
                    stop = ki[KI_CONVERGED] == 1;
                } else if (code == KTEST_ENERGY) {
                    if (st.delaycount < 4) {
                        st.delaycount += 1;
                    } else {
                        st.delaycount = 1;
                        st.nrmx = blas::nrm2(n, x, 1);
                        kr[KR_FLOPS] += R(2) * fn;
                    }
                    kr[KR_TARGET] = test3_target();
                    if (limit_reached() || st.tau <= kr[KR_TARGET]) {
                        st.nrmd = blas::nrm2(n, d, 1);
                        kr[KR_FLOPS] += R(2) * fn;
                        stop = limit_reached() || st.nrmd <= R(0.5) * st.nrmx * kr[KR_RTOL];
                    }
                } else {
                    // codes above 3 are the residual test of code 1 throughout
                    stop = krylov_stoptest(n, KrylovInts, Int(1), KrylovReals, r, d, R(1));
                }
                ph = stop ? CLOSE : CONTINUE;
                break;
            }
            case CONTINUE:
                st.rho_old = st.rho;
                kr[8] = kr[7];
                if (st.rp) {
                    krylov_request(KrylovInts, KRQ_RIGHT, st.lp ? P_T : P_R, st.lp ? P_TT : P_T, 7);
                    return;
                }
                ph = R7;
                break;
            case R7: {
                const R *v = precres();
                st.rho = blas::dot(n, v, 1, r, 1);
                kr[KR_FLOPS] += R(2) * fn;
                kr[7] = std::fabs(st.rho);
                st.aalpha = kr[7];
                if (krylov_breakdown(st.aalpha, KrylovInts)) {
                    ph = CLOSE;
                    break;
                }
                const R beta = st.rho / st.rho_old;
                par::for_each(0, n - 1, [&](Int i) { p[i] = beta * p[i] + v[i]; });
                kr[KR_FLOPS] += R(2) * fn;
                krylov_request(KrylovInts, KRQ_MATVEC, P_P, P_T, 4);
                return;
            }
            case CLOSE:
                // an update-norm test is judged on its own test value
                bicg_status(KrylovInts, KrylovReals, ki[KI_STOPTEST] < 0 ? kr[KR_TESTVAL] : kr[KR_RESNORM]);
                if (ki[KI_STATUS] < 0) {
                    blas::copy(n, x, 1, sol, 1);
                    ph = DONE;
                    break;
                }
                // Closing check, not counted. Its product goes to tt, which the
                // iteration reads only after rewriting it, so a failed check
                // leaves the (left-preconditioned) residual in t intact.
                krylov_request(KrylovInts, KRQ_MATVEC, P_X, P_TT, 8);
                return;
            case R8: {  // tt = A x
                ki[KI_STATUS] = KRS_CONVERGED;
                true_residual();
                if (ki[KI_STOPTEST] == KTEST_ENERGY) {
                    if (kr[KR_TESTVAL] != R(0)) st.adjust = R(0.5) * kr[KR_RESNORM] / kr[KR_TESTVAL];
                    st.nrmx = blas::nrm2(n, x, 1);
                    kr[KR_TARGET] = test3_target();
                    if (kr[KR_TESTVAL] <= test3_bound()) {
                        blas::copy(n, x, 1, sol, 1);
                        ph = DONE;
                        break;
                    }
                    // the true residual misses the target
                    if (!limit_reached() && kr[KR_RESNORM] > kr[KR_TARGET]) {
                        ph = CONTINUE;  // iterate on with the tighter target
                        break;
                    }
                    // The check failed and the run cannot go on: at the limit,
                    // or (below it only tau = 0 meets the tightened target) with
                    // a recursion that has run out, which the next step would
                    // divide by. Not a met test: the true residual of x judges it.
                    ki[KI_STATUS] = limit_reached()            ? KRS_MAXIT
                                    : kr[KR_RESNORM] == R(0) ? KRS_BREAKDOWN
                                                             : KRS_NOCRITERION;
                }
                // other codes: the check reports the true residual and ends the run
                blas::copy(n, x, 1, sol, 1);
                ph = DONE;
                break;
            }
            case DONE:
                break;
        }
    }
}

template void sqmr_run<double>(SqmrState<double> &, Int, const double *, double *, Int *, double *, double *);

}  // namespace korvane

extern "C" void dsymqmr_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
                         double *work) {
    static korvane::SqmrState<double> state;
    korvane::sqmr_run(state, *n, rhs, sol, KrylovInts, KrylovReals, work);
}
