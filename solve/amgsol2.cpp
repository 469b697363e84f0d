// Multigrid cycle: on every level but the last, npre smoothing steps on the
// level's own matrix, cnt coarse corrections by the level's block
// elimination with the next level solved recursively (or by an inner
// flexible CG), and npre smoothing steps with the adjoint smoother. Every
// correction is computed from the current residual and summed up.
#include <cstdio>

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
            for (Int i = 1; i <= m; ++i) Y1[i] = s1[i];
        else
            for (Int i = 1; i <= m; ++i) Y1[i] += s1[i];
        first = false;
    };
    // s := the smoother's correction for the residual s
    auto smoothing_step = [&](bool post) {
        for (Int i = 1; i <= m; ++i) res1[i] = s1[i];
        for (Int i = 1; i <= m; ++i) w1[i] = s1[p1[i]];
        apply_smoother(smoother, post, m, PRE, damping, w1 + 1);
        for (Int i = 1; i <= m; ++i) s1[i] = w1[invq1[i]];
        add_correction();
    };
    // s := base - A s (the residual after the correction held in s)
    auto residual_update = [&](const R *base1) {
        sym_matvec(s1 + 1, w1 + 1, PRE->A);
        for (Int i = 1; i <= m; ++i) s1[i] = base1[i] - w1[i];
    };

    for (Int t = 0; t < npre; ++t) {
        if (t >= 1) residual_update(res1);
        smoothing_step(false);
    }
    if (npre >= 1)
        for (Int i = 1; i <= m; ++i) B1[i] = res1[i];

    const bool scaled = !cc.next_dense;
    for (Int j = 0; j < cc.cnt; ++j) {
        if (j >= 1 || npre >= 1) residual_update(B1);
        for (Int i = 1; i <= m; ++i) B1[i] = s1[i];
        cycle::forward_step(PRE, n, J, coarse_reduce, scaled, sol, work);
        if (cc.inner) {
            // flexible CG on the coarse system from zero, preconditioned by the next level
            R *V = work + 2 * n + 2 * nsave + krylovpos;
            R *vx = V, *vb = V + mc;
            for (Int i = 1; i <= mc; ++i) vb[i - 1] = sol1[Jc + i];
            cycle::inner_solve<R>(next->A, mc, param, vb, vx, V + 2 * mc, &sol1[Jc + 1], [&](Int worklen) {
                amg_sol2(next, lev + 1, n, nsave, nkrylov, Jc, savepos + m, krylovpos + worklen + 2 * mc, param, sol,
                         work);
            });
            for (Int i = 1; i <= mc; ++i) sol1[Jc + i] = vx[i - 1];
        } else {
            amg_sol2(next, lev + 1, n, nsave, nkrylov, Jc, savepos + m, krylovpos + cycle_inner_length(mc, nrestart, 2), param,
                     sol, work);
        }
        if (scaled) {
            const R *cs1 = next->colscal - 1;
            for (Int i = 1; i <= mc; ++i) sol1[Jc + i] *= cs1[i];
        }
        for (Int i = 1; i <= mc; ++i) work1[Jc + i] = sol1[Jc + i];
        cycle::backward_step(PRE, n, J, coarse_reduce, sol, work);
        add_correction();
    }
    if (cc.cnt >= 1)
        for (Int i = 1; i <= m; ++i) res1[i] = B1[i];

    for (Int t = 0; t < npre; ++t) {
        residual_update(res1);
        smoothing_step(true);
    }

    if (first)
        for (Int i = 1; i <= m; ++i) s1[i] = R(0);  // no correction at all
    else
        for (Int i = 1; i <= m; ++i) s1[i] = Y1[i];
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
