// Biconjugate gradients as a reverse-communication routine. The method keeps
// its own iterate in work and writes sol when the run closes; left, right
// and two-sided preconditioning run the same recurrences on the
// unpreconditioned residual.
#include "solve/bcg.h"

#include <cmath>

#include "core/blas.h"
#include "core/krylov_worksize.h"
#include "core/parallel.h"
#include "solve/krylov.h"
#include "solve/krylov_steps.h"

namespace korvane {
namespace {

// R1 to R11 must stay consecutive and in this order: the resume point handed to krylov_request is
// turned into a phase by arithmetic on R1.
enum Phase { START, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, FINISH, DONE };

}  // namespace

// Each call runs phases until one needs the caller, issues a request and returns; the next call
// enters at the phase named by that request's last argument. Only st, work and the two Krylov
// arrays carry over, so they must survive between calls.
template <class R>
void bcg_run(BcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const R fn = R(n);
    R *r = work, *rt = work + n, *p = work + 2 * n, *pt = work + 3 * n, *z = work + 4 * n, *zt = work + 5 * n,
      *x = work + 6 * n;
    // 1-based positions in work, as requests name vectors to the caller: with n = 100, P_Z = 401
    // is z[0] = work[400].
    const Int P_R = 1, P_RT = n + 1, P_P = 2 * n + 1, P_PT = 3 * n + 1, P_Z = 4 * n + 1, P_ZT = 5 * n + 1,
              P_X = 6 * n + 1;

    const Int rp = krylov_resume_point(KrylovInts, 11);
    // Resume point 5 gives R1 + 4 = R5; 0 starts a new run.
    Phase ph = rp == 0 ? START : static_cast<Phase>(R1 + rp - 1);

    while (ph != DONE) {
        switch (ph) {
            case START:
                bicg_begin(n, KrylovInts, KrylovReals, bcg_worksize(n), &st.lp, &st.rp, sol, x, P_X, P_Z, work);
                return;
            case R1:  // z = A x0
                // A true result ends the call with a request pending. Otherwise r is ready and the
                // shadow residual starts as its copy.
                if (bicg_initial_residual(n, KrylovInts, KrylovReals, rhs, z, r, st.lp, P_Z)) return;
                blas::copy(n, r, 1, rt, 1);
                ph = R3;
                break;
            // Entered only by resuming. rt becomes M_L^-T z here, replacing the plain copy made in
            // R1.
            case R2:  // z = M_L^-1 r0
                krylov_request(KrylovInts, KRQ_LEFT_T, P_Z, P_RT, 3);
                return;
            case R3:
                if (st.rp) {
                    krylov_request(KrylovInts, KRQ_RIGHT, st.lp ? P_Z : P_R, P_P, 4);
                    return;
                }
                blas::copy(n, st.lp ? z : r, 1, p, 1);
                ph = R4;
                break;
            case R4: {
                blas::copy(n, rt, 1, pt, 1);
                // rho must be set before the first step, which R5 computes from it.
                if (bicg_reference_test(n, KrylovInts, KrylovReals, rhs, x, rt, r, st.rho, st.nrmb)) {
                    ph = FINISH;
                    break;
                }
                krylov_request(KrylovInts, KRQ_MATVEC, P_P, P_Z, 5);
                return;
            }
            case R5:  // z = A p
                // Uses up A p at once, because z is overwritten by the transposed product
                // requested in R6.
                if (bicg_step(n, KrylovInts, KrylovReals, pt, p, z, st.rho, x, r, st.alpha, st.aalpha)) {
                    ph = FINISH;
                    break;
                }
                if (ki[KI_STOPTEST] == KTEST_USER) {
                    // zt is free to lend here: R7 or R8 refills it before R9 reads it.
                    krylov_request(KrylovInts, KRQ_USERTEST, P_X, P_ZT, 6);
                    return;
                }
                ph = R6;
                break;
            case R6:
                // Testing before the transposed product spares a run that ends here one A^T.
                if (bicg_test(n, KrylovInts, KrylovReals, x, r, p, st.alpha, st.nrmb)) {
                    ph = FINISH;
                    break;
                }
                krylov_request(KrylovInts, KRQ_MATVEC_T, P_PT, P_Z, 7);
                return;
            case R7:  // z = A^T pt
                if (st.rp) {
                    krylov_request(KrylovInts, KRQ_RIGHT_T, P_Z, P_ZT, 8);
                    return;
                }
                ph = R8;
                break;
            case R8:
                if (st.lp) {
                    // Source and target swap so that neither solve works in place: with both sides
                    // on, the path is z, zt, z; with left only, z to zt.
                    krylov_request(KrylovInts, KRQ_LEFT_T, st.rp ? P_ZT : P_Z, st.rp ? P_Z : P_ZT, 9);
                    return;
                }
                ph = R9;
                break;
            case R9: {
                ki[KI_NMATVEC] += 1;
                // One transposed solve leaves the result in zt; none or two leave it in z.
                const R *w = (st.lp != st.rp) ? zt : z;
                blas::axpy(n, -st.alpha, w, 1, rt, 1);
                // Saved before the new dot product overwrites rho, since beta in R11 needs both
                // values.
                st.rho_old = st.rho;
                kr[8] = kr[7];
                st.rho = blas::dot(n, rt, 1, r, 1);
                kr[KR_FLOPS] += R(4) * fn;
                kr[7] = std::fabs(st.rho);
                const R arho = kr[7];
                if (krylov_breakdown(arho, KrylovInts)) {
                    // No closing step (the rate keeps |rho|), but the iterate
                    // of the step just made is handed out: it may already be
                    // the answer (rho vanishes with the residual).
                    blas::copy(n, x, 1, sol, 1);
                    return;
                }
                if (st.lp) {
                    krylov_request(KrylovInts, KRQ_LEFT, P_R, P_Z, 10);
                    return;
                }
                ph = R10;
                break;
            }
            case R10:
                if (st.rp) {
                    // r itself is never a target, as the recurrence goes on from the
                    // unpreconditioned residual.
                    krylov_request(KrylovInts, KRQ_RIGHT, st.lp ? P_Z : P_R, st.lp ? P_ZT : P_Z, 11);
                    return;
                }
                ph = R11;
                break;
            case R11: {
                const R beta = st.rho / st.rho_old;
                // The preconditioned residual is in zt after two solves, in z after one, and is r
                // itself after none. It must be used before the next product overwrites z.
                const R *v = (st.lp && st.rp) ? zt : (st.lp || st.rp) ? z : r;
                par::for_each(0, n - 1, [&](Int i) { p[i] = beta * p[i] + v[i]; });
                par::for_each(0, n - 1, [&](Int i) { pt[i] = beta * pt[i] + rt[i]; });
                kr[KR_FLOPS] += R(4) * fn;
                krylov_request(KrylovInts, KRQ_MATVEC, P_P, P_Z, 5);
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

// The template body lives in this source file, so another real type needs its own instantiation
// here.
template void bcg_run<double>(BcgState<double> &, Int, const double *, double *, Int *, double *, double *);

}  // namespace korvane

extern "C" void dbcg_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
                      double *work) {
    static korvane::BcgState<double> state;
    korvane::bcg_run(state, *n, rhs, sol, KrylovInts, KrylovReals, work);
}
