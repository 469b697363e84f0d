// Restarted GMRES and its flexible variant as reverse-communication
// routines. The Arnoldi vectors are orthogonalised by dmgsro_; the
// least-squares problem of a cycle is kept triangular by Givens rotations, so
// |g_{K+1}| is the residual estimate of every step. Tests >= 3 compare the
// true residual at the end of every cycle, restart from it without a second
// product and scale the inner target of the next cycle by what they learnt.
//
// The flexible variant keeps every right-preconditioned vector z_k and forms
// the correction as Z y, so the preconditioner may change between calls.
#include "solve/gmres.h"

#include <cmath>

#include "core/blas.h"
#include "core/parallel.h"
#include "solve/krylov.h"
#include "solve/krylov_steps.h"
#include "solve/mgsro.h"

namespace korvane {
namespace {

enum Phase {
    START,
    RESTART,
    RESID,       // resume 1: A sol is in column 1
    LEFTRES,     // resume 2: left-preconditioned residual in column 1
    CYCLESTART,
    NEXTSTEP,
    STEP_PROD,   // resume 3: ask for the product
    STEP_LEFT,   // resume 4: ask for the left preconditioner
    STEP_DONE,   // resume 5: the new vector is in column K+1
    ENDCYCLE,
    CORRECTED,   // gmres resume 6: correction ready (right-preconditioned in scratch)
    STOPPART,
    AFTERTEST,   // gmres resume 7 / fgmres resume 6
    TRUERES,     // gmres resume 8 / fgmres resume 7
    FINISH,
    DONE
};

}  // namespace

template <class R>
void gmres_run(GmresState<R> &st, bool flexible, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals,
               R *work) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const R fn = R(n);
    const Int resume_test = flexible ? 6 : 7, resume_true = flexible ? 7 : 8;

    auto norm = [&](const R *x) {
        return flexible ? std::sqrt(sum_of_squares(n, x, Int(1))) : blas::nrm2(n, x, 1);
    };
    auto colpos = [&](Int k) { return (k - 1) * n + 1; };  // 1-based position of column k
    auto col = [&](Int k) { return work + (k - 1) * n; };
    auto zpos = [&](Int k) { return st.iz + (k - 1) * n + 1; };
    auto zvec = [&](Int k) { return work + st.iz + (k - 1) * n; };
    auto hcol = [&](Int k) { return work + st.hess + k * (k - 1) / 2; };  // h(1..k+1, k)
    // R(i, k) of the triangular factor, in place of column k of the Hessenberg
    auto rfac = [&](Int i, Int k) -> R & { return work[st.hess + k * (k - 1) / 2 + i - 1]; };
    auto c_ = [&](Int i) -> R & { return work[st.vc + i - 1]; };
    auto s_ = [&](Int i) -> R & { return work[st.vs + i - 1]; };
    auto g_ = [&](Int i) -> R & { return work[st.vrn + i - 1]; };
    auto scratch = [&]() { return work + st.idx; };

    auto below_limit = [&]() { return !krylov_limit_reached(KrylovInts); };
    // final status of a run that ended by its test (slot 1 still a request)
    auto final_status = [&]() {
        if (ki[KI_STATUS] <= 0) return;
        const Int code = ki[KI_STOPTEST];
        if ((code == KTEST_USER && ki[KI_CONVERGED] == 1) || kr[KR_TESTVAL] <= kr[KR_TARGET])
            ki[KI_STATUS] = KRS_CONVERGED;
        else
            ki[KI_STATUS] = below_limit() ? KRS_NOCRITERION : KRS_MAXIT;
    };

    Phase ph = START;
    if (ki[KI_STATUS] > 0) {
        const Int rp = ki[KI_RESUME];
        if (rp == 1) ph = RESID;
        else if (rp == 2) ph = LEFTRES;
        else if (rp == 3) ph = STEP_PROD;
        else if (rp == 4) ph = STEP_LEFT;
        else if (rp == 5) ph = STEP_DONE;
        else if (!flexible && rp == 6) ph = CORRECTED;
        else if (rp == resume_test) ph = AFTERTEST;
        else if (rp == resume_true) ph = TRUERES;
    } else {
        ki[KI_RESUME] = 0;
    }

    R rho = R(0);
    while (ph != DONE) {
        switch (ph) {
            case START: {
                st.m = gmres_restart_length(ki[KI_RESTART]);
                const Int m = st.m;
                st.idx = n * (m + 1);
                st.iz = n * (m + 2);
                st.hess = flexible ? n * (2 * m + 2) : n * (m + 2);
                st.vc = st.hess + m * (m + 1) / 2 + 1;
                st.vs = st.vc + m;
                st.vrn = st.vs + m;
                krylov_start(KrylovInts, KrylovReals, gmres_worksize(n, m, flexible), Int(KTEST_RESID_R0), &st.lp,
                             &st.rp, work);
                if (ki[KI_STATUS] < 0) return;
                st.adjust = R(1);
                ph = RESTART;
                break;
            }
            case RESTART:
                st.k = 0;
                blas::copy(n, sol, 1, col(2), 1);
                if (flexible && ki[KI_ZEROGUESS] != 0 && ki[KI_NMATVEC] == 0) {
                    // the initial guess is zero: A sol is not asked for. Only
                    // the first start may rely on it; sol changes afterwards.
                    par::for_each(0, n - 1, [&](Int i) { col(1)[i] = R(0); });
                    ph = RESID;
                    break;
                }
                krylov_request(KrylovInts, KRQ_MATVEC, n + 1, 1, 1);
                return;
            case RESID: {  // column 1 holds A sol
                ki[KI_NMATVEC] += 1;
                ki[KI_NRESIDMV] += 1;
                R *c1 = col(1), *c2 = col(2);
                kr[KR_FLOPS] += R(3) * fn;
                if (st.lp) {
                    par::for_each(0, n - 1, [&](Int i) { c2[i] = rhs[i] - c1[i]; });
                    st.alpha0 = norm(c2);
                    krylov_request(KrylovInts, KRQ_LEFT, n + 1, 1, 2);
                    return;
                }
                par::for_each(0, n - 1, [&](Int i) { c1[i] = rhs[i] - c1[i]; });
                st.alpha0 = norm(c1);
                rho = st.alpha0;
                ph = CYCLESTART;
                break;
            }
            case LEFTRES:
                rho = norm(col(1));
                kr[KR_FLOPS] += R(2) * fn;
                ph = CYCLESTART;
                break;
            case CYCLESTART: {
                const Int code = ki[KI_STOPTEST];
                st.alpha = rho;
                if (ki[KI_NMATVEC] == 1 && code != KTEST_USER) {
                    const R rtol = kr[KR_RTOL], atol = kr[KR_ATOL];
                    if (code == 2 || code == -2) {
                        st.nrmb = norm(rhs);
                        kr[KR_TARGET] = rtol * st.nrmb + atol;
                        kr[KR_FLOPS] += R(2) * fn;
                    } else if (code == 1 || code == -1) {
                        kr[KR_TARGET] = rtol * rho + atol;
                    } else {
                        st.nrmb = norm(rhs);
                        kr[KR_TARGET] = rtol * (kr[12] * norm(sol) + st.nrmb);
                        kr[KR_FLOPS] += R(4) * fn;
                    }
                    kr[KR_REFNORM] = rho;
                }
                kr[KR_RESNORM] = rho;
                g_(1) = rho;
                const R T = kr[KR_TARGET];
                if (st.alpha0 == R(0)) {  // sol solves the system
                    ki[KI_STATUS] = KRS_CONVERGED;
                    kr[KR_TESTVAL] = R(0);
                    ph = FINISH;
                    break;
                }
                if (code >= 0 && code != KTEST_USER && code != KTEST_ENERGY && rho <= T) {
                    ki[KI_STATUS] = KRS_CONVERGED;
                    kr[KR_TESTVAL] = rho;
                    ph = FINISH;
                    break;
                }
                if (code == KTEST_ENERGY && st.alpha0 <= T) {
                    ki[KI_STATUS] = KRS_CONVERGED;
                    kr[KR_TESTVAL] = st.alpha0;
                    ph = FINISH;
                    break;
                }
                blas::scal(n, R(1) / rho, col(1), 1);
                kr[KR_FLOPS] += fn;
                ph = NEXTSTEP;
                break;
            }
            case NEXTSTEP: {
                st.k += 1;
                const Int K = st.k;
                if (flexible) {
                    if (st.rp) {
                        krylov_request(KrylovInts, KRQ_RIGHT, colpos(K), zpos(K), 3);
                        return;
                    }
                    blas::copy(n, col(K), 1, zvec(K), 1);
                } else if (st.rp) {
                    krylov_request(KrylovInts, KRQ_RIGHT, colpos(K), st.lp ? colpos(K + 1) : st.idx + 1, 3);
                    return;
                }
                ph = STEP_PROD;
                break;
            }
            case STEP_PROD: {
                const Int K = st.k;
                Int x;
                if (flexible) x = zpos(K);
                else if (st.rp) x = st.lp ? colpos(K + 1) : st.idx + 1;
                else x = colpos(K);
                krylov_request(KrylovInts, KRQ_MATVEC, x, st.lp ? st.idx + 1 : colpos(K + 1), 4);
                return;
            }
            case STEP_LEFT:
                if (st.lp) {
                    krylov_request(KrylovInts, KRQ_LEFT, st.idx + 1, colpos(st.k + 1), 5);
                    return;
                }
                ph = STEP_DONE;
                break;
            case STEP_DONE: {  // column K+1 holds the new vector
                ki[KI_NMATVEC] += 1;
                const Int K = st.k, kp1 = K + 1;
                R *h = hcol(K);
                Int info = 0;
                mgs_reorth(false, n, n, kp1, kp1, kr[KR_FLOPS], work, h, info);
                if (info == -1 || info == -2) {
                    ki[KI_PENDING] = info;  // reported as a breakdown at the next test point
                    // The new vector is unusable and its coefficients were not
                    // formed: the step is dropped, the cycle ends with K-1 steps
                    // and the run with a breakdown.
                    st.k -= 1;
                    ph = ENDCYCLE;
                    break;
                }
                // With info -3 the vector orthogonalised to zero: the Krylov
                // space is invariant (h(K+1) = 0), so the cycle's least-squares
                // problem is solved exactly. That is the end of the cycle, not
                // an error: the column is rotated like any other, and the end
                // of the cycle tests the correction as usual (with an inexact
                // preconditioner the next cycle goes on from its residual).
                for (Int i = 1; i < K; ++i) blas::rot(1, &h[i - 1], 1, &h[i], 1, c_(i), s_(i));
                blas::rotg(&h[K - 1], &h[K], &c_(K), &s_(K));
                kr[KR_FLOPS] += R(6 * K + (flexible ? 0 : 2));
                g_(K + 1) = -s_(K) * g_(K);
                g_(K) = c_(K) * g_(K);
                const R est = std::fabs(g_(K + 1));
                kr[KR_RESNORM] = est;
                if (info == 0 && K < st.m && (ki[KI_STOPTEST] < 0 || est > st.adjust * kr[KR_TARGET]) &&
                    below_limit()) {
                    ph = NEXTSTEP;
                    break;
                }
                ph = ENDCYCLE;
                break;
            }
            case ENDCYCLE: {
                Int K = st.k;
                while (K > 0 && rfac(K, K) == R(0)) K -= 1;
                st.k = K;
                if (K == 0) {
                    // nothing left of the triangular system: sol unchanged
                    ki[KI_STATUS] = KRS_BREAKDOWN;
                    if (ki[KI_PENDING] == 0) ki[KI_PENDING] = -4;
                    ph = FINISH;
                    break;
                }
                g_(K) = g_(K) / rfac(K, K);
                for (Int i = K - 1; i >= 1; --i) {
                    blas::axpy(i, -g_(i + 1), &rfac(1, i + 1), 1, &g_(1), 1);
                    g_(i) = g_(i) / rfac(i, i);
                }
                if (flexible) {
                    for (Int k = 1; k <= K; ++k) blas::axpy(n, g_(k), zvec(k), 1, sol, 1);
                    kr[KR_FLOPS] += R(2 * n * K + K * (K + 1));
                    ph = STOPPART;
                    break;
                }
                blas::scal(n, g_(1), col(1), 1);
                for (Int k = 2; k <= K; ++k) blas::axpy(n, g_(k), col(k), 1, col(1), 1);
                kr[KR_FLOPS] += R(K * (K + 1) + 2 * K * n - n);
                if (st.rp) {
                    krylov_request(KrylovInts, KRQ_RIGHT, 1, st.idx + 1, 6);
                    return;
                }
                ph = CORRECTED;
                break;
            }
            case CORRECTED:
                blas::axpy(n, R(1), st.rp ? scratch() : col(1), 1, sol, 1);
                kr[KR_FLOPS] += fn;
                ph = STOPPART;
                break;
            case STOPPART: {
                const Int code = ki[KI_STOPTEST];
                const Int K = st.k;
                if (code == KTEST_USER) {
                    krylov_request(KrylovInts, KRQ_USERTEST, -1, st.idx + 1, resume_test);
                    return;
                }
                if (code < 0) {
                    if (ki[KI_NMATVEC] <= st.m + 1) {
                        kr[KR_REFNORM] = std::fabs(g_(1));
                        if (code == KTEST_UPDATE_FIRST) kr[KR_TARGET] = kr[KR_RTOL] * std::fabs(g_(1)) + kr[KR_ATOL];
                    }
                    kr[KR_TESTVAL] = std::fabs(g_(K));
                } else if (code == 1 || code == 2) {
                    kr[KR_TESTVAL] = kr[KR_RESNORM];
                } else {
                    kr[KR_TARGET] = kr[KR_RTOL] * (kr[12] * norm(sol) + st.nrmb);
                    st.k = 0;
                    blas::copy(n, sol, 1, col(2), 1);
                    krylov_request(KrylovInts, KRQ_MATVEC, n + 1, 1, resume_true);
                    return;
                }
                ph = AFTERTEST;
                break;
            }
            case AFTERTEST: {
                const Int code = ki[KI_STOPTEST];
                if (ki[KI_PENDING] != 0) {  // the cycle broke down
                    ki[KI_STATUS] = KRS_BREAKDOWN;
                    ph = FINISH;
                    break;
                }
                const bool goon =
                    code == KTEST_USER ? ki[KI_CONVERGED] == 0 : kr[KR_TESTVAL] > kr[KR_TARGET];
                if (below_limit() && goon) {
                    ph = RESTART;
                    break;
                }
                final_status();
                ph = FINISH;
                break;
            }
            case TRUERES: {  // column 1 holds A sol (tests >= 3)
                R *c1 = col(1), *c2 = col(2);
                kr[KR_FLOPS] += R(3) * fn;
                if (st.lp) {
                    par::for_each(0, n - 1, [&](Int i) { c2[i] = rhs[i] - c1[i]; });
                    st.alpha0 = norm(c2);
                } else {
                    par::for_each(0, n - 1, [&](Int i) { c1[i] = rhs[i] - c1[i]; });
                    st.alpha0 = norm(c1);
                }
                kr[KR_TESTVAL] = st.alpha0;
                if (ki[KI_PENDING] != 0) {  // the cycle broke down
                    ki[KI_STATUS] = KRS_BREAKDOWN;
                    ph = FINISH;
                    break;
                }
                st.adjust = R(0.5) * kr[KR_RESNORM] / st.alpha0;
                if (below_limit() && st.alpha0 > kr[KR_TARGET]) {
                    ki[KI_NMATVEC] += 1;
                    ki[KI_NRESIDMV] += 1;
                    if (st.lp) {
                        krylov_request(KrylovInts, KRQ_LEFT, n + 1, 1, 2);
                        return;
                    }
                    rho = st.alpha0;
                    ph = CYCLESTART;
                    break;
                }
                final_status();
                ph = FINISH;
                break;
            }
            case FINISH: {
                const Int steps = ki[KI_NMATVEC] - ki[KI_NRESIDMV];
                if (kr[KR_REFNORM] != R(0) && kr[KR_TESTVAL] != R(0) && steps > 0)
                    kr[KR_RATE] = std::log10(kr[KR_REFNORM] / kr[KR_TESTVAL]) / R(steps);
                else
                    kr[KR_RATE] = R(0);
                ph = DONE;
                break;
            }
            case DONE:
                break;
        }
    }
}

template void gmres_run<double>(GmresState<double> &, bool, Int, const double *, double *, Int *, double *,
                                double *);

}  // namespace korvane

extern "C" void dgmres_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
                        double *work) {
    static korvane::GmresState<double> state;
    korvane::gmres_run(state, false, *n, rhs, sol, KrylovInts, KrylovReals, work);
}
