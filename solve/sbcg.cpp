// Symmetric BiCG as a reverse-communication routine: the recurrences of
// preconditioned CG without any assumption of definiteness (a zero or
// non-finite divisor is a breakdown). The iterate lives in work and is
// written to sol when the run closes.
#include "solve/sbcg.h"

#include <cmath>

#include "core/blas.h"
#include "solve/bcg.h"
#include "solve/krylov.h"

namespace korvane {
namespace {

enum Phase { START, R1, R2, R3, R4, R5, R6, R7, FINISH, DONE };

}  // namespace

template <class R>
void sbcg_run(SbcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const R fn = R(n);
    R *r = work, *p = work + n, *z = work + 2 * n, *zz = work + 3 * n, *x = work + 4 * n;
    const Int P_R = 1, P_P = n + 1, P_Z = 2 * n + 1, P_ZZ = 3 * n + 1, P_X = 4 * n + 1;

    auto request = [&](Int code, Int xpos, Int ypos, Int resume) {
        ki[KI_STATUS] = code;
        ki[KI_XPOS] = xpos;
        ki[KI_YPOS] = ypos;
        ki[KI_RESUME] = resume;
    };
    // the preconditioned residual
    auto precres = [&]() -> const R * { return (st.lp && st.rp) ? zz : (st.lp || st.rp) ? z : r; };

    Phase ph = START;
    if (ki[KI_STATUS] > 0 && ki[KI_RESUME] >= 1 && ki[KI_RESUME] <= 7)
        ph = static_cast<Phase>(R1 + ki[KI_RESUME] - 1);

    while (ph != DONE) {
        switch (ph) {
            case START:
                krylov_start(KrylovInts, KrylovReals, 5 * n, Int(KTEST_RESID_R0), &st.lp, &st.rp, work);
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
                ph = R2;
                break;
            case R2:
                if (st.rp) {
                    request(KRQ_RIGHT, st.lp ? P_Z : P_R, P_P, 3);
                    return;
                }
                blas::copy(n, st.lp ? z : r, 1, p, 1);
                ph = R3;
                break;
            case R3: {
                st.rho = blas::dot(n, p, 1, r, 1);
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
                request(KRQ_MATVEC, P_P, P_Z, 4);
                return;
            }
            case R4: {  // z = A p
                ki[KI_NMATVEC] += 1;
                st.alpha = blas::dot(n, p, 1, z, 1);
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
                    request(KRQ_USERTEST, P_X, P_Z, 5);
                    return;
                }
                ph = R5;
                break;
            }
            case R5: {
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
                st.rho_old = st.rho;
                kr[8] = kr[7];
                if (st.lp) {
                    request(KRQ_LEFT, P_R, P_Z, 6);
                    return;
                }
                ph = R6;
                break;
            }
            case R6:
                if (st.rp) {
                    request(KRQ_RIGHT, st.lp ? P_Z : P_R, st.lp ? P_ZZ : P_Z, 7);
                    return;
                }
                ph = R7;
                break;
            case R7: {
                const R *v = precres();
                st.rho = blas::dot(n, v, 1, r, 1);
                kr[7] = std::fabs(st.rho);
                const R arho = kr[7];
                if (krylov_breakdown(arho, KrylovInts)) return;  // sol keeps x0
                st.alpha = st.rho / st.rho_old;  // beta
                for (Int i = 0; i < n; ++i) p[i] = st.alpha * p[i] + v[i];
                kr[KR_FLOPS] += R(8) * fn;
                request(KRQ_MATVEC, P_P, P_Z, 4);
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
    static korvane::SbcgState<double> state;
    korvane::sbcg_run(state, *n, rhs, sol, KrylovInts, KrylovReals, work);
}
