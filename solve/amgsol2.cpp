// Multigrid cycle: on every level but the last, npre smoothing steps on the
// level's own matrix, cnt coarse corrections by the level's block
// elimination with the next level solved recursively (or by an inner
// flexible CG), and npre smoothing steps with the adjoint smoother. Every
// correction is computed from the current residual and summed up.
#include <cstdio>

#include "core/blas.h"
#include "core/flags.h"
#include "core/warnings.h"
#include "solve/amgcycles.h"
#include "solve/amgsol.h"
#include "solve/krylov.h"
#include "solve/matvec.h"
#include "solve/smoothers.h"

namespace korvane {

namespace {
// the refusal of the ILU smoother has been printed since the last reset
bool ilu_refusal_printed = false;
}  // namespace

void amg_cycle_messages_reset() { ilu_refusal_printed = false; }

template <class R>
void amg_sol2(LevelRecordT<R> *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
              Int krylovpos, FactorParamsT<R> *param, R *sol, R *work) {
    const Int smoother = param->iparam[IP_PRESMOOTHER];
    if (smoother == SMOOTH_ILU && !(param->iparam[IP_OPTBITS] & TAILOR)) {
        if (!ilu_refusal_printed && warning_enabled(Warning::IluSmootherRefused)) {
            std::printf("Error! Multigrid AMG solver. For ILU smoother option the switch `COARSE_REDUCE' must be set "
                        "before factorizing the matrix\n");
            std::fflush(stdout);
            ilu_refusal_printed = true;
        }
        return;
    }
    const Int J = offset;
    const cycle::CoarseCount cc = cycle::coarse_count(PRE, lev, param);
    if (lev >= PRE->nlev) {
        cycle::last_level_solve(PRE, lev, n, J, sol, work);
        return;
    }
    const bool coarse_reduce = (param->iparam[IP_FLAGS] & COARSE_REDUCE) != 0;
    LevelRecordT<R> *next = PRE->next;
    const Int m = n - J, Jc = J + PRE->nB, mc = n - Jc;
    const Int npre = param->iparam[IP_NPRESMOOTH];
    const Int nrestart = param->iparam[IP_KRYLOV + KI_RESTART];
    const R damping = param->damping;
    const Int *p1 = PRE->p - 1, *invq1 = PRE->invq - 1;

    R *s1 = sol + J - 1;                        // s(i) = sol(J+i): residual, then correction
    R *w1 = work + J - 1;                       // w(i) = work(J+i): scratch
    R *res1 = work + n + J - 1;                 // residual of the last correction
    R *B1 = work + 2 * n + savepos - 1;         // level residual handed to the coarse correction
    R *Y1 = work + 2 * n + nsave + savepos - 1; // sum of the corrections
    R *sol1 = sol - 1, *work1 = work - 1;

    bool first = true;
    auto add_correction = [&] {
        if (first)
            blas::copy(m, s1 + 1, 1, Y1 + 1, 1);
        else
            blas::axpy(m, R(1), s1 + 1, 1, Y1 + 1, 1);
        first = false;
    };
    // s := the smoother's correction for the residual s
    auto smoothing_step = [&](bool post) {
        blas::copy(m, s1 + 1, 1, res1 + 1, 1);
        for (Int i = 1; i <= m; ++i) w1[i] = s1[p1[i]];
        apply_smoother(smoother, post, m, PRE, damping, w1 + 1);
        for (Int i = 1; i <= m; ++i) s1[i] = w1[invq1[i]];
        add_correction();
    };
    // s := base - A s (the residual after the correction held in s; base +
    // (-1) A s rounds as base - A s)
    auto residual_update = [&](const R *base1) {
        cycle::level_product(PRE, s1 + 1, w1 + 1);
        blas::copy(m, base1 + 1, 1, s1 + 1, 1);
        blas::axpy(m, R(-1), w1 + 1, 1, s1 + 1, 1);
    };

    for (Int t = 0; t < npre; ++t) {
        if (t >= 1) residual_update(res1);
        smoothing_step(false);
    }
    if (npre >= 1) blas::copy(m, res1 + 1, 1, B1 + 1, 1);

    const bool scaled = !cc.next_dense;
    for (Int j = 0; j < cc.cnt; ++j) {
        if (j >= 1 || npre >= 1) residual_update(B1);
        blas::copy(m, s1 + 1, 1, B1 + 1, 1);
        cycle::forward_step(PRE, n, J, coarse_reduce, scaled, sol, work);
        if (cc.inner) {
            // flexible CG on the coarse system from zero, preconditioned by the next level
            R *V = work + 2 * n + 2 * nsave + krylovpos;
            R *vx = V, *vb = V + mc;
            blas::copy(mc, &sol1[Jc + 1], 1, vb, 1);
            cycle::inner_solve<R>(next, mc, param, vb, vx, V + 2 * mc, &sol1[Jc + 1], [&](Int worklen) {
                amg_sol2(next, lev + 1, n, nsave, nkrylov, Jc, savepos + m, krylovpos + worklen + 2 * mc, param, sol,
                         work);
            });
            blas::copy(mc, vx, 1, &sol1[Jc + 1], 1);
        } else {
            amg_sol2(next, lev + 1, n, nsave, nkrylov, Jc, savepos + m, krylovpos + cycle_inner_length(mc, nrestart, 2), param,
                     sol, work);
        }
        if (scaled) {
            const R *cs1 = next->colscal - 1;
            for (Int i = 1; i <= mc; ++i) sol1[Jc + i] *= cs1[i];
        }
        blas::copy(mc, &sol1[Jc + 1], 1, &work1[Jc + 1], 1);
        cycle::backward_step(PRE, n, J, coarse_reduce, sol, work);
        add_correction();
    }
    if (cc.cnt >= 1) blas::copy(m, B1 + 1, 1, res1 + 1, 1);

    for (Int t = 0; t < npre; ++t) {
        residual_update(res1);
        smoothing_step(true);
    }

    if (first)
        for (Int i = 1; i <= m; ++i) s1[i] = R(0);  // no correction at all
    else
        blas::copy(m, Y1 + 1, 1, s1 + 1, 1);
}

template void amg_sol2<double>(LevelRecordT<double> *, Int, Int, Int, Int, Int, Int, Int, FactorParamsT<double> *,
                               double *, double *);
template void amg_sol2<float>(LevelRecordT<float> *, Int, Int, Int, Int, Int, Int, Int, FactorParamsT<float> *,
                              float *, float *);

}  // namespace korvane

extern "C" {
void DSPDAMGsol2(LevelRecord *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
                 Int krylovpos, FactorParams *param, double *sol, double *work) {
    korvane::amg_sol2(PRE, lev, n, nsave, nkrylov, offset, savepos, krylovpos, param, sol, work);
}
void SSPDAMGsol2(SLevelRecord *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
                 Int krylovpos, SFactorParams *param, float *sol, float *work) {
    korvane::amg_sol2(PRE, lev, n, nsave, nkrylov, offset, savepos, krylovpos, param, sol, work);
}
}
