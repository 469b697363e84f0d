// Conjugate gradients with one symmetric positive definite preconditioner,
// as a reverse-communication routine. Besides the common stopping tests it
// offers test 3: an estimate of the energy-norm error over a window of four
// iterations.
#include "solve/pcg.h"

#include "core/blas.h"
#include "core/krylov_worksize.h"
#include "core/parallel.h"
#include "solve/krylov.h"
#include "solve/krylov_steps.h"

namespace korvane {
namespace {

// Solves with conjugate gradients across many calls: each call maps the stored resume point to a
// phase and runs until it must ask the caller for a product, a preconditioning or a test, or until
// the run closes. A step goes from PRECOND through RESUME2 and RESUME3 to the test and back.
// Between calls the vectors stay in work, the scalars in st and the previous rho in KrylovReals,
// so all three must be preserved apart from the requested result.
enum Phase { START, RESUME1, PRECOND, RESUME2, RESUME3, RESUME4, TEST, CLOSE, DONE };

}  // namespace

template <class R>
void pcg_run(PcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    R *r = work, *p = work + n, *q = work + 2 * n, *z = work + 3 * n, *dx = work + 4 * n;
    const R fn = R(n);

    // The table is needed because PRECOND is a phase without a resume point of its own: point 2
    // means RESUME2, whose enum value is 3.
    const Phase resume[] = {START, RESUME1, RESUME2, RESUME3, RESUME4};
    Phase ph = resume[krylov_resume_point(KrylovInts, 4)];

    while (ph != DONE) {
        switch (ph) {
            case START: {
                const Int worksize = pcg_worksize(n), defaultstop = KTEST_RESID_R0;
                krylov_start(KrylovInts, KrylovReals, worksize, defaultstop, &st.lp, &st.rp, work);
                if (ki[KI_STATUS] < 0) return;
                st.nupos = 1;
                st.nrmx0 = R(-1);
                blas::copy(n, sol, 1, p, 1);
                // Positions in work are 1-based: for n = 100 the caller finds x0 in p at 101 and
                // puts A x0 into q at 201.
                krylov_request(KrylovInts, KRQ_MATVEC, n + 1, 2 * n + 1, 1);
                return;
            }
            case RESUME1:  // q holds A x0
                cg_initial_residual(st, n, KrylovInts, KrylovReals, rhs, sol, q, r);
                cg_start_target(n, KrylovInts, KrylovReals, rhs, r);
                if (kr[KR_REFNORM] == R(0)) {  // x0 solves the system
                    ki[KI_STATUS] = KRS_CONVERGED;
                    // dx is still zero from krylov_start, so closing adds nothing to x0.
                    ph = CLOSE;
                    break;
                }
                ph = PRECOND;
                break;
            case PRECOND:
                if (st.lp || st.rp) {
                    // one preconditioner: with both sides on only the left one is asked for
                    krylov_request(KrylovInts, st.lp ? KRQ_LEFT : KRQ_RIGHT, 1, 3 * n + 1, 2);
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
                    // KR_RATE still holds the previous rho here and is overwritten only after the
                    // division: rho falling from 8 to 2 gives beta 0.25.
                    st.alpha = st.rho / kr[KR_RATE];  // beta
                    par::for_each(0, n - 1, [&](Int i) { p[i] = st.alpha * p[i] + z[i]; });
                    kr[KR_FLOPS] += R(2) * fn;
                }
                kr[KR_RATE] = st.rho;
                krylov_request(KrylovInts, KRQ_MATVEC, n + 1, 2 * n + 1, 3);
                return;
            }
            case RESUME3: {  // q holds A p
                // On a true result the run closes before dx and r take this step, so sol receives
                // only the steps completed so far.
                if (cg_step_length(st, n, KrylovInts, KrylovReals, p, q)) {
                    ph = CLOSE;
                    break;
                }
                const R step = st.falpha;
                par::for_each(0, n - 1, [&](Int i) { dx[i] += step * p[i]; });
                par::for_each(0, n - 1, [&](Int i) { r[i] -= step * q[i]; });
                st.alpha = step;
                kr[KR_FLOPS] += R(4) * fn;
                if (ki[KI_STOPTEST] == KTEST_USER) {
                    // z is free at this point, as the next preconditioning rewrites it before it
                    // is read again.
                    krylov_request(KrylovInts, KRQ_USERTEST, 4 * n + 1, 3 * n + 1, 4);
                    return;
                }
                ph = TEST;
                break;
            }
            case RESUME4:  // after the caller's test
            case TEST:
                // r is already the new residual, so another round can begin directly at PRECOND.
                ph = cg_test(st, n, KrylovInts, KrylovReals, sol, r, p, dx) ? CLOSE : PRECOND;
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
