// Biconjugate gradients as a reverse-communication routine. The method keeps
// its own iterate in work and writes sol when the run closes; left, right
// and two-sided preconditioning run the same recurrences on the
// unpreconditioned residual.
#include "solve/bcg.h"

#include <cmath>

#include "core/blas.h"
#include "solve/krylov.h"

namespace korvane {
namespace {

enum Phase { START, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, FINISH, DONE };

}  // namespace

template <class R>
void bicg_start_target(Int n, Int *KrylovInts, R *KrylovReals, const R *rhs, const R *x, R nr0, R &nrmb) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const Int code = ki[KI_STOPTEST];
    const R rtol = kr[KR_RTOL], atol = kr[KR_ATOL];
    if (code == 2 || code == -2) {
        nrmb = blas::nrm2(n, rhs, 1);
        kr[KR_TARGET] = rtol * nrmb + atol;
        kr[KR_FLOPS] += R(2 * n);
    } else if (code == KTEST_ENERGY) {
        nrmb = blas::nrm2(n, rhs, 1);
        kr[KR_TARGET] = rtol * (kr[12] * blas::nrm2(n, x, 1) + nrmb);
    } else if (code != KTEST_USER) {
        kr[KR_TARGET] = rtol * nr0 + atol;
    }
}

template <class R> void bicg_close(Int n, Int *KrylovInts, R *KrylovReals, R *sol, const R *x) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    if (ki[KI_PENDING] != 0) {
        ki[KI_STATUS] = ki[KI_PENDING];
    } else if (ki[KI_STATUS] > 0) {
        if ((ki[KI_STOPTEST] == KTEST_USER && ki[KI_CONVERGED] == 1) || kr[KR_TARGET] >= kr[KR_TESTVAL])
            ki[KI_STATUS] = KRS_CONVERGED;
        else if (ki[KI_MAXIT] > 0 && ki[KI_NMATVEC] >= ki[KI_MAXIT])
            ki[KI_STATUS] = KRS_MAXIT;
        else
            ki[KI_STATUS] = KRS_NOCRITERION;
    }
    const Int steps = ki[KI_NMATVEC] - ki[KI_NRESIDMV];
    if (kr[KR_REFNORM] > R(0) && kr[KR_TESTVAL] > R(0) && steps > 0)
        kr[7] = std::log10(kr[KR_REFNORM] / kr[KR_TESTVAL]) / R(steps);
    else
        kr[7] = R(0);
    blas::copy(n, x, 1, sol, 1);
}

template <class R>
void bcg_run(BcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const R fn = R(n);
    R *r = work, *rt = work + n, *p = work + 2 * n, *pt = work + 3 * n, *z = work + 4 * n, *zt = work + 5 * n,
      *x = work + 6 * n;
    const Int P_R = 1, P_RT = n + 1, P_P = 2 * n + 1, P_PT = 3 * n + 1, P_Z = 4 * n + 1, P_ZT = 5 * n + 1,
              P_X = 6 * n + 1;

    auto request = [&](Int code, Int xpos, Int ypos, Int resume) {
        ki[KI_STATUS] = code;
        ki[KI_XPOS] = xpos;
        ki[KI_YPOS] = ypos;
        ki[KI_RESUME] = resume;
    };

    Phase ph = START;
    if (ki[KI_STATUS] > 0 && ki[KI_RESUME] >= 1 && ki[KI_RESUME] <= 11)
        ph = static_cast<Phase>(R1 + ki[KI_RESUME] - 1);

    while (ph != DONE) {
        switch (ph) {
            case START:
                krylov_start(KrylovInts, KrylovReals, 7 * n, Int(KTEST_RESID_R0), &st.lp, &st.rp, work);
                if (ki[KI_STATUS] < 0) return;
                blas::copy(n, sol, 1, x, 1);
                request(KRQ_MATVEC, P_X, P_Z, 1);
                return;
            case R1:  // z = A x0
                ki[KI_NMATVEC] += 1;
                ki[KI_NRESIDMV] += 1;
                for (Int i = 0; i < n; ++i) r[i] = rhs[i] - z[i];
                kr[KR_FLOPS] += fn;
                if (st.lp) {
                    request(KRQ_LEFT, P_R, P_Z, 2);
                    return;
                }
                blas::copy(n, r, 1, rt, 1);
                ph = R3;
                break;
            case R2:  // z = M_L^-1 r0
                request(KRQ_LEFT_T, P_Z, P_RT, 3);
                return;
            case R3:
                if (st.rp) {
                    request(KRQ_RIGHT, st.lp ? P_Z : P_R, P_P, 4);
                    return;
                }
                blas::copy(n, st.lp ? z : r, 1, p, 1);
                ph = R4;
                break;
            case R4: {
                blas::copy(n, rt, 1, pt, 1);
                st.rho = blas::dot(n, rt, 1, r, 1);
                kr[KR_FLOPS] += R(2) * fn;
                kr[7] = std::fabs(st.rho);
                const R nr0 = blas::nrm2(n, r, 1);
                kr[KR_REFNORM] = kr[KR_RESNORM] = nr0;
                kr[8] = R(1);
                bicg_start_target(n, KrylovInts, KrylovReals, rhs, x, nr0, st.nrmb);
                if (ki[KI_STOPTEST] >= 0 && nr0 <= kr[KR_TARGET]) {
                    kr[KR_TESTVAL] = nr0;
                    ph = FINISH;
                    break;
                }
                request(KRQ_MATVEC, P_P, P_Z, 5);
                return;
            }
            case R5: {  // z = A p
                ki[KI_NMATVEC] += 1;
                st.alpha = blas::dot(n, pt, 1, z, 1);
                kr[KR_FLOPS] += R(2) * fn;
                st.aalpha = std::fabs(st.alpha);
                if (krylov_breakdown(st.aalpha, KrylovInts)) {
                    ph = FINISH;
                    break;
                }
                st.alpha = st.rho / st.alpha;
                blas::axpy(n, st.alpha, p, 1, x, 1);
                blas::axpy(n, -st.alpha, z, 1, r, 1);
                kr[KR_FLOPS] += R(4) * fn;
                if (ki[KI_STOPTEST] == KTEST_USER) {
                    request(KRQ_USERTEST, P_X, P_ZT, 6);
                    return;
                }
                ph = R6;
                break;
            }
            case R6: {
                const Int code = ki[KI_STOPTEST];
                bool stop;
                if (code == KTEST_USER) {
                    stop = ki[KI_CONVERGED] == 1;
                } else {
                    // codes above 3 are the residual test of code 1 throughout
                    if (code == KTEST_ENERGY)
                        kr[KR_TARGET] = kr[KR_RTOL] * (kr[12] * blas::nrm2(n, x, 1) + st.nrmb);
                    stop = krylov_stoptest(n, KrylovInts, Int(1), KrylovReals, r, p, std::fabs(st.alpha));
                }
                if (stop) {
                    ph = FINISH;
                    break;
                }
                request(KRQ_MATVEC_T, P_PT, P_Z, 7);
                return;
            }
            case R7:  // z = A^T pt
                if (st.rp) {
                    request(KRQ_RIGHT_T, P_Z, P_ZT, 8);
                    return;
                }
                ph = R8;
                break;
            case R8:
                if (st.lp) {
                    request(KRQ_LEFT_T, st.rp ? P_ZT : P_Z, st.rp ? P_Z : P_ZT, 9);
                    return;
                }
                ph = R9;
                break;
            case R9: {
                ki[KI_NMATVEC] += 1;
                const R *w = (st.lp != st.rp) ? zt : z;
                blas::axpy(n, -st.alpha, w, 1, rt, 1);
                st.rho_old = st.rho;
                kr[8] = kr[7];
                st.rho = blas::dot(n, rt, 1, r, 1);
                kr[KR_FLOPS] += R(4) * fn;
                kr[7] = std::fabs(st.rho);
                const R arho = kr[7];
                if (krylov_breakdown(arho, KrylovInts)) return;  // sol keeps x0
                if (st.lp) {
                    request(KRQ_LEFT, P_R, P_Z, 10);
                    return;
                }
                ph = R10;
                break;
            }
            case R10:
                if (st.rp) {
                    request(KRQ_RIGHT, st.lp ? P_Z : P_R, st.lp ? P_ZT : P_Z, 11);
                    return;
                }
                ph = R11;
                break;
            case R11: {
                const R beta = st.rho / st.rho_old;
                const R *v = (st.lp && st.rp) ? zt : (st.lp || st.rp) ? z : r;
                for (Int i = 0; i < n; ++i) p[i] = beta * p[i] + v[i];
                for (Int i = 0; i < n; ++i) pt[i] = beta * pt[i] + rt[i];
                kr[KR_FLOPS] += R(4) * fn;
                request(KRQ_MATVEC, P_P, P_Z, 5);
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

template void bicg_start_target<double>(Int, Int *, double *, const double *, const double *, double,
                                          double &);
template void bicg_close<double>(Int, Int *, double *, double *, const double *);
template void bcg_run<double>(BcgState<double> &, Int, const double *, double *, Int *, double *, double *);

}  // namespace korvane

extern "C" void dbcg_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
                      double *work) {
    static korvane::BcgState<double> state;
    korvane::bcg_run(state, *n, rhs, sol, KrylovInts, KrylovReals, work);
}
