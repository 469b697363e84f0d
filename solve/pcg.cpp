// Conjugate gradients with one symmetric positive definite preconditioner,
// as a reverse-communication routine. Besides the common stopping tests it
// offers test 3: an estimate of the energy-norm error over a window of four
// iterations.
#include "solve/pcg.h"

#include <cmath>

#include "core/blas.h"
#include "solve/krylov.h"

namespace korvane {
namespace {

enum Phase { START, RESUME1, PRECOND, RESUME2, RESUME3, RESUME4, TEST, CLOSE, DONE };

}  // namespace

template <class R>
void pcg_run(PcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    R *r = work, *p = work + n, *q = work + 2 * n, *z = work + 3 * n, *dx = work + 4 * n;
    const R fn = R(n);

    auto request = [&](Int code, Int xpos, Int ypos, Int resume) {
        ki[KI_STATUS] = code;
        ki[KI_XPOS] = xpos;
        ki[KI_YPOS] = ypos;
        ki[KI_RESUME] = resume;
    };
    // A limit of 0 or less means no limit, as in the common stopping test.
    auto limit_reached = [&]() { return ki[KI_MAXIT] > 0 && ki[KI_NMATVEC] >= ki[KI_MAXIT]; };

    Phase ph = START;
    if (ki[KI_STATUS] > 0) {
        switch (ki[KI_RESUME]) {
            case 1: ph = RESUME1; break;
            case 2: ph = RESUME2; break;
            case 3: ph = RESUME3; break;
            case 4: ph = RESUME4; break;
            default: ph = START; break;
        }
    }

    while (ph != DONE) {
        switch (ph) {
            case START: {
                const Int worksize = 5 * n, defaultstop = KTEST_RESID_R0;
                krylov_start(KrylovInts, KrylovReals, worksize, defaultstop, &st.lp, &st.rp, work);
                if (ki[KI_STATUS] < 0) return;
                st.nupos = 1;
                st.nrmx0 = R(-1);
                blas::copy(n, sol, 1, p, 1);
                request(KRQ_MATVEC, n + 1, 2 * n + 1, 1);
                return;
            }
            case RESUME1: {  // q holds A x0
                ki[KI_NMATVEC] += 1;
                ki[KI_NRESIDMV] = 1;
                if (ki[KI_STOPTEST] == KTEST_ENERGY) {
                    st.falpha = blas::dot(n, rhs, 1, sol, 1);
                    st.alpha = R(2) * st.falpha;
                    st.nrm0 = st.alpha - blas::dot(n, sol, 1, q, 1);
                    for (R &v : st.nu) v = R(0);
                    kr[KR_FLOPS] += R(4) * fn;
                }
                for (Int i = 0; i < n; ++i) r[i] = rhs[i] - q[i];
                kr[KR_FLOPS] += fn;
                kr[KR_REFNORM] = kr[KR_RESNORM] = blas::nrm2(n, r, 1);
                kr[KR_FLOPS] += R(2) * fn;
                if (ki[KI_STOPTEST] == KTEST_RESID_B || ki[KI_STOPTEST] == KTEST_UPDATE_B) {
                    kr[KR_TARGET] = kr[KR_RTOL] * std::sqrt(sum_of_squares(n, rhs, Int(1))) + kr[KR_ATOL];
                    kr[KR_FLOPS] += R(2) * fn;
                } else if (ki[KI_STOPTEST] != KTEST_USER) {
                    kr[KR_TARGET] = kr[KR_RTOL] * kr[KR_REFNORM] + kr[KR_ATOL];
                }
                ph = PRECOND;
                break;
            }
            case PRECOND:
                if (st.lp || st.rp) {
                    // one preconditioner: with both sides on only the left one is asked for
                    request(st.lp ? KRQ_LEFT : KRQ_RIGHT, 1, 3 * n + 1, 2);
                    return;
                }
                blas::copy(n, r, 1, z, 1);
                ph = RESUME2;
                break;
            case RESUME2: {  // z holds the preconditioned residual
                st.rho = blas::dot(n, r, 1, z, 1);
                kr[KR_FLOPS] += R(2) * fn;
                if (ki[KI_NMATVEC] == 1) {
                    blas::copy(n, z, 1, p, 1);
                } else {
                    st.alpha = st.rho / kr[KR_RATE];  // beta
                    for (Int i = 0; i < n; ++i) p[i] = st.alpha * p[i] + z[i];
                    kr[KR_FLOPS] += R(2) * fn;
                }
                kr[KR_RATE] = st.rho;
                request(KRQ_MATVEC, n + 1, 2 * n + 1, 3);
                return;
            }
            case RESUME3: {  // q holds A p
                ki[KI_NMATVEC] += 1;
                st.alpha = blas::dot(n, p, 1, q, 1);
                kr[KR_FLOPS] += R(2) * fn;
                if (krylov_breakdown(st.alpha, KrylovInts)) {
                    ph = CLOSE;
                    break;
                }
                st.falpha = st.rho / st.alpha;
                if (ki[KI_STOPTEST] == KTEST_ENERGY) {
                    const R nu = st.rho * st.rho / st.alpha;
                    st.nu[st.nupos - 1] = nu;
                    st.nupos += 1;
                    st.nrm0 += nu;
                    st.sumnu = st.nu[0] + st.nu[1] + st.nu[2] + st.nu[3];
                    if (st.nupos > 4) st.nupos = 1;
                }
                const R step = st.falpha;
                for (Int i = 0; i < n; ++i) dx[i] += step * p[i];
                for (Int i = 0; i < n; ++i) r[i] -= step * q[i];
                st.alpha = step;
                kr[KR_FLOPS] += R(4) * fn;
                if (ki[KI_STOPTEST] == KTEST_USER) {
                    request(KRQ_USERTEST, 4 * n + 1, 3 * n + 1, 4);
                    return;
                }
                ph = TEST;
                break;
            }
            case RESUME4:
                if (ki[KI_STOPTEST] == KTEST_USER)
                    ph = ki[KI_CONVERGED] == 1 ? CLOSE : PRECOND;
                else
                    ph = TEST;
                break;
            case TEST:
                if (ki[KI_STOPTEST] == KTEST_ENERGY) {
                    const R rtol = kr[KR_RTOL];
                    const bool met = ki[KI_NMATVEC] >= 5 && st.sumnu < rtol * rtol * (st.nrm0 + st.sumnu);
                    // a step length that is not a number counts as nonzero
                    if (!met && !limit_reached() && st.alpha != R(0)) {
                        ph = PRECOND;
                        break;
                    }
                    kr[KR_TARGET] = rtol * std::sqrt(st.nrm0 + st.sumnu);
                    st.nrmd = blas::nrm2(n, p, 1);
                    st.nrmx = blas::nrm2(n, dx, 1);
                    if (st.nrmx0 < R(0)) st.nrmx0 = blas::nrm2(n, sol, 1);
                    kr[KR_FLOPS] += R(4) * fn;
                    ph = (limit_reached() || st.nrmd <= R(0.5) * rtol * (st.nrmx0 + st.nrmx)) ? CLOSE : PRECOND;
                } else {
                    ph = krylov_stoptest(n, KrylovInts, Int(1), KrylovReals, r, p, st.alpha) ? CLOSE : PRECOND;
                }
                break;
            case CLOSE:
                krylov_tidy_cg(n, KrylovInts, KrylovReals, sol, dx);
                ph = DONE;
                break;
            case DONE:
                break;
        }
    }
}

template void pcg_run<double>(PcgState<double> &, Int, const double *, double *, Int *, double *, double *);

}  // namespace korvane

extern "C" void dpcg_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
                      double *work) {
    static korvane::PcgState<double> state;
    korvane::pcg_run(state, *n, rhs, sol, KrylovInts, KrylovReals, work);
}
