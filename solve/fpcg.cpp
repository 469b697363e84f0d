// Flexible conjugate gradients as a reverse-communication routine. Each new
// direction (the preconditioned residual) is A-orthogonalised by modified
// Gram-Schmidt against the MI most recent directions of a ring of m+1; the
// stopping tests are those of the plain CG, energy-norm estimate included.
#include "solve/fpcg.h"

#include <algorithm>

#include "core/blas.h"
#include "core/krylov_worksize.h"
#include "core/parallel.h"
#include "solve/krylov.h"
#include "solve/krylov_steps.h"

namespace korvane {
namespace {

enum Phase { START, RESUME1, INITCHECK, PRECOND, RESUME2, RESUME3, RESUME4, TEST, ADVANCE, CLOSE, DONE };

}  // namespace

template <class R>
void fcg_run(FcgState<R> &st, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    // A window below one direction does not exist: m < 0 acts as 0.
    const Int m = std::max<Int>(ki[KI_RESTART], 0);
    R *r = work, *x0copy = work + n, *dx = work + 2 * n;
    auto dir = [&](Int s) { return work + (s + 3) * n; };        // p_s
    auto prod = [&](Int s) { return work + (s + m + 4) * n; };   // q_s = A p_s
    R *dval = work + (2 * m + 5) * n;  // d_s at dval[s], m+1 values
    const R fn = R(n);

    auto clear_counters = [&]() {
        for (int k : {KI_NMATVEC, KI_XPOS, KI_YPOS, KI_RESUME, KI_NRESIDMV}) ki[k] = 0;
    };

    const Phase resume[] = {START, RESUME1, RESUME2, RESUME3, RESUME4};
    Phase ph = resume[krylov_resume_point(KrylovInts, 4)];

    while (ph != DONE) {
        switch (ph) {
            case START: {
                const Int need = fcg_worksize(n, m);
                if (need > ki[KI_WORKLEN]) {
                    ki[KI_STATUS] = KRS_WORK;
                    ki[KI_WORKLEN] = need;
                }
                krylov_sides(KrylovInts, Int(KTEST_RESID_R0), &st.lp, &st.rp);
                ki[KI_CONVERGED] = 0;
                ki[KI_PENDING] = 0;
                if (!krylov_tolerances(KrylovInts, KrylovReals) || ki[KI_STATUS] < 0) {
                    clear_counters();
                    return;
                }
                par::for_each(0, n - 1, [&](Int i) { dx[i] = R(0); });
                st.nupos = 1;
                st.nrmx0 = R(-1);
                st.mi = 0;
                st.mipos = 0;
                st.alpha = R(0);
                if (ki[KI_ZEROGUESS] == 0) {
                    ki[KI_NMATVEC] = ki[KI_NRESIDMV] = 0;
                    blas::copy(n, sol, 1, x0copy, 1);
                    krylov_request(KrylovInts, KRQ_MATVEC, n + 1, 2 * n + 1, 1);
                    return;
                }
                ki[KI_XPOS] = ki[KI_YPOS] = ki[KI_RESUME] = 0;
                ki[KI_NMATVEC] = ki[KI_NRESIDMV] = 1;  // as if A x0 had been formed
                if (ki[KI_STOPTEST] == KTEST_ENERGY) {
                    st.falpha = st.alpha = st.nrm0 = R(0);
                    for (R &v : st.nu) v = R(0);
                }
                blas::copy(n, rhs, 1, r, 1);
                ph = INITCHECK;
                break;
            }
            case RESUME1:  // dx holds A x0
                cg_initial_residual(st, n, KrylovInts, KrylovReals, rhs, sol, dx, r);
                par::for_each(0, n - 1, [&](Int i) { dx[i] = R(0); });  // from here on: the update
                ph = INITCHECK;
                break;
            case INITCHECK: {
                cg_start_target(n, KrylovInts, KrylovReals, rhs, r);
                const Int code = ki[KI_STOPTEST];
                if (kr[KR_REFNORM] == R(0)) {  // x0 solves the system
                    ki[KI_STATUS] = KRS_CONVERGED;
                    ph = CLOSE;
                } else if (code == KTEST_USER) {
                    ph = ki[KI_CONVERGED] == 1 ? CLOSE : PRECOND;
                } else if (code < 0) {
                    // No step has been taken yet, so there is no update to
                    // measure: only the iteration limit can end the run here.
                    if (krylov_limit_reached(KrylovInts)) {
                        ki[KI_STATUS] = KRS_MAXIT;
                        ph = CLOSE;
                    } else {
                        ph = PRECOND;
                    }
                } else {
                    ph = krylov_stoptest(n, KrylovInts, Int(1), KrylovReals, r, dir(st.mipos), st.alpha) ? CLOSE
                                                                                                       : PRECOND;
                }
                break;
            }
            case PRECOND:
                if (st.lp || st.rp) {
                    // one preconditioner: with both sides on only the left one is asked for
                    krylov_request(KrylovInts, st.lp ? KRQ_LEFT : KRQ_RIGHT, 1, (st.mipos + 3) * n + 1, 2);
                    return;
                }
                blas::copy(n, r, 1, dir(st.mipos), 1);
                ph = RESUME2;
                break;
            case RESUME2: {  // the current direction slot holds z = M^-1 r
                R *p = dir(st.mipos);
                st.ring = st.mipos;
                for (st.step = 0; st.step < st.mi; ++st.step) {
                    st.ring = st.ring == 0 ? m : st.ring - 1;
                    const R f = blas::dot(n, prod(st.ring), 1, p, 1) / (-dval[st.ring]);
                    blas::axpy(n, f, dir(st.ring), 1, p, 1);
                    kr[KR_FLOPS] += R(4) * fn;
                }
                st.rho = blas::dot(n, r, 1, p, 1);
                kr[KR_RATE] = st.rho;
                kr[KR_FLOPS] += R(2) * fn;
                krylov_request(KrylovInts, KRQ_MATVEC, (st.mipos + 3) * n + 1, (m + st.mipos + 4) * n + 1, 3);
                return;
            }
            case RESUME3: {  // q_MIPOS = A p_MIPOS
                R *p = dir(st.mipos), *q = prod(st.mipos);
                const bool breakdown = cg_step_length(st, n, KrylovInts, KrylovReals, p, q);
                dval[st.mipos] = st.alpha;  // p^T A p
                if (breakdown) {
                    ph = CLOSE;
                    break;
                }
                const R step = st.falpha;
                blas::axpy(n, step, p, 1, dx, 1);
                blas::axpy(n, -step, q, 1, r, 1);
                st.alpha = step;
                kr[KR_FLOPS] += R(4) * fn;
                if (ki[KI_STOPTEST] == KTEST_USER) {
                    krylov_request(KrylovInts, KRQ_USERTEST, 2 * n + 1, n + 1, 4);
                    return;
                }
                ph = TEST;
                break;
            }
            case RESUME4:  // after the caller's test
            case TEST:
                ph = cg_test(st, n, KrylovInts, KrylovReals, sol, r, dir(st.mipos), dx) ? CLOSE : ADVANCE;
                break;
            case ADVANCE: {
                st.mi += 1;
                if (st.mi > m) {
                    // the fallback window must fit the ring: 0 <= KrylovInts(15) <= m
                    st.mi = std::min(std::max<Int>(ki[KI_TRUNCATE], 0), m);
                }
                st.mipos += 1;
                if (st.mipos > m) st.mipos = 0;
                ph = PRECOND;
                break;
            }
            case CLOSE:
                krylov_tidy_cg(n, KrylovInts, KrylovReals, sol, dx);
                ph = DONE;
                break;
            case DONE:
                break;
        }
    }
}

// The caller's arrays hold the complete state whenever control is with the
// caller; the state is read only when a run continues (a starting run fills
// every slot it uses), so the arrays need no initialisation.
template <class R>
void fcg_nosave(Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals, R *work, Int *fcgistate,
                R *fcgrstate, R *fcgstep, Int *fcgsides) {
    const Int status = KrylovInts[KI_STATUS - 1], resume = KrylovInts[KI_RESUME - 1];
    FcgState<R> st;
    if (status > 0 && resume >= 1 && resume <= 4) {
        st.ring = fcgistate[1];
        st.step = fcgistate[2];
        st.nupos = fcgistate[3];
        st.mi = fcgistate[4];
        st.mipos = fcgistate[5];
        st.alpha = fcgrstate[0];
        st.rho = fcgrstate[1];
        st.nrm0 = fcgrstate[2];
        st.sumnu = fcgrstate[3];
        for (int k = 0; k < 4; ++k) st.nu[k] = fcgrstate[4 + k];
        st.nrmx = fcgrstate[8];
        st.nrmx0 = fcgrstate[9];
        st.nrmd = fcgrstate[10];
        st.falpha = fcgstep[0];
        st.lp = fcgsides[0] != 0;
        st.rp = fcgsides[1] != 0;
    }
    fcg_run(st, n, rhs, sol, KrylovInts, KrylovReals, work);
    fcgistate[0] = 1;  // unit stride of the vector operations
    fcgistate[1] = st.ring;
    fcgistate[2] = st.step;
    fcgistate[3] = st.nupos;
    fcgistate[4] = st.mi;
    fcgistate[5] = st.mipos;
    fcgrstate[0] = st.alpha;
    fcgrstate[1] = st.rho;
    fcgrstate[2] = st.nrm0;
    fcgrstate[3] = st.sumnu;
    for (int k = 0; k < 4; ++k) fcgrstate[4 + k] = st.nu[k];
    fcgrstate[8] = st.nrmx;
    fcgrstate[9] = st.nrmx0;
    fcgrstate[10] = st.nrmd;
    fcgstep[0] = st.falpha;
    fcgsides[0] = st.lp ? -1 : 0;
    fcgsides[1] = st.rp ? -1 : 0;
}

template void fcg_run<double>(FcgState<double> &, Int, const double *, double *, Int *, double *, double *);
template void fcg_run<float>(FcgState<float> &, Int, const float *, float *, Int *, float *, float *);
template void fcg_nosave<double>(Int, const double *, double *, Int *, double *, double *, Int *, double *,
                                 double *, Int *);
template void fcg_nosave<float>(Int, const float *, float *, Int *, float *, float *, Int *, float *, float *,
                                Int *);

}  // namespace korvane

extern "C" {
void dfpcg_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
            double *work) {
    static korvane::FcgState<double> state;
    korvane::fcg_run(state, *n, rhs, sol, KrylovInts, KrylovReals, work);
}

void dfpcgnosave_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
                  double *work, Int *fcgistate, double *fcgrstate, double *fcgstep, Int *fcgsides) {
    korvane::fcg_nosave(*n, rhs, sol, KrylovInts, KrylovReals, work, fcgistate, fcgrstate, fcgstep, fcgsides);
}

void sfpcgnosave_(const Int *n, const float *rhs, float *sol, Int *KrylovInts, float *KrylovReals,
                  float *work, Int *fcgistate, float *fcgrstate, float *fcgstep, Int *fcgsides) {
    korvane::fcg_nosave(*n, rhs, sol, KrylovInts, KrylovReals, work, fcgistate, fcgrstate, fcgstep, fcgsides);
}
}
