// AMLI-like cycle: on every level the block elimination of the plain
// multilevel solve, with the coarse system of the next level solved by
// ncoarse corrections z := z + M^-1 (g - S z) (M the recursive cycle below,
// S the next level's matrix) or, for a negative ncoarse, by an inner
// flexible CG preconditioned by the recursive cycle.
#include "core/blas.h"
#include "core/flags.h"
#include "solve/amgcycles.h"
#include "solve/amgsol.h"
#include "solve/krylov.h"
#include "solve/matvec.h"

namespace korvane {

template <class R>
void amg_sol1(LevelRecordT<R> *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
              Int krylovpos, FactorParamsT<R> *param, R *sol, R *work) {
    const Int J = offset;
    const cycle::CoarseCount cc = cycle::coarse_count(PRE, lev, param);
    if (lev >= PRE->nlev) {
        cycle::last_level_solve(PRE, lev, n, J, sol, work);
        return;
    }
    const bool coarse_reduce = (param->iparam[IP_FLAGS] & COARSE_REDUCE) != 0;
    LevelRecordT<R> *next = PRE->next;
    const Int Jc = J + PRE->nB, mc = n - Jc;
    const Int nrestart = param->iparam[IP_KRYLOV + KI_RESTART];
    R *sol1 = sol - 1, *work1 = work - 1;

    // restriction; the coarse right-hand side goes to the next level's scaling
    const bool scaled = !cc.next_dense;
    cycle::forward_step(PRE, n, J, coarse_reduce, scaled, sol, work);

    R *z1 = work + n + savepos - 1;          // running sum of the coarse corrections
    R *res1 = work + n + nsave + savepos - 1;  // current coarse residual
    for (Int j = 0; j < cc.cnt; ++j) {
        blas::copy(mc, &sol1[Jc + 1], 1, res1 + 1, 1);
        if (cc.inner) {
            // flexible CG on S z = g from z = 0, preconditioned by the next level
            cycle::inner_solve<R>(next, mc, param, res1 + 1, z1 + 1, work + n + 2 * nsave + krylovpos,
                                  &sol1[Jc + 1], [&](Int worklen) {
                                      amg_sol1(next, lev + 1, n, nsave, nkrylov, Jc, savepos + mc,
                                               krylovpos + worklen, param, sol, work);
                                  });
            blas::copy(mc, z1 + 1, 1, &sol1[Jc + 1], 1);
            break;
        }
        amg_sol1(next, lev + 1, n, nsave, nkrylov, Jc, savepos + mc, krylovpos + cycle_inner_length(mc, nrestart, 1), param,
                 sol, work);
        if (j == 0)
            blas::copy(mc, &sol1[Jc + 1], 1, z1 + 1, 1);
        else
            blas::axpy(mc, R(1), &sol1[Jc + 1], 1, z1 + 1, 1);
        if (j + 1 < cc.cnt) {
            // residual of the sum: g - S z = R - S c_j (R + (-1) S c_j rounds as R - S c_j)
            cycle::level_product(next, &sol1[Jc + 1], &work1[Jc + 1]);
            blas::copy(mc, res1 + 1, 1, &sol1[Jc + 1], 1);
            blas::axpy(mc, R(-1), &work1[Jc + 1], 1, &sol1[Jc + 1], 1);
        }
    }
    if (cc.cnt <= 0)
        for (Int i = 1; i <= mc; ++i) z1[i] = R(0);  // no correction: zero coarse part

    blas::copy(mc, z1 + 1, 1, &work1[Jc + 1], 1);
    if (scaled) {
        const R *cs1 = next->colscal - 1;
        for (Int i = 1; i <= mc; ++i) work1[Jc + i] *= cs1[i];
    }
    cycle::backward_step(PRE, n, J, coarse_reduce, sol, work);
}

template void amg_sol1<double>(LevelRecordT<double> *, Int, Int, Int, Int, Int, Int, Int, FactorParamsT<double> *,
                               double *, double *);
template void amg_sol1<float>(LevelRecordT<float> *, Int, Int, Int, Int, Int, Int, Int, FactorParamsT<float> *,
                              float *, float *);

}  // namespace korvane

extern "C" {
void DSPDAMGsol1(LevelRecord *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
                 Int krylovpos, FactorParams *param, double *sol, double *work) {
    korvane::amg_sol1(PRE, lev, n, nsave, nkrylov, offset, savepos, krylovpos, param, sol, work);
}
void SSPDAMGsol1(SLevelRecord *PRE, Int lev, Int n, Int nsave, Int nkrylov, Int offset, Int savepos,
                 Int krylovpos, SFactorParams *param, float *sol, float *work) {
    korvane::amg_sol1(PRE, lev, n, nsave, nkrylov, offset, savepos, krylovpos, param, sol, work);
}
}
