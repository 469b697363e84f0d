// Steps shared by the AMLI-like and the multigrid cycle: the count of coarse
// corrections, the last level, the restriction and prolongation through the
// level factor, and the inner flexible CG.
#include "core/blas.h"
#include "core/coupling_copies.h"
#include "core/flags.h"
#include "core/solve_data.h"
#include "core/krylov_worksize.h"
#include "solve/amgcycles.h"
#include "solve/fpcg.h"
#include "solve/krylov.h"
#include "solve/matvec.h"
#include "solve/triangular.h"

namespace korvane::cycle {

// IP_NCOARSE is read as follows: 3 asks for three corrections, -4 for one inner flexible CG solve
// (cnt 1, inner set), and 0 for none, in which case amg_sol1 uses a zero coarse part.
template <class R> CoarseCount coarse_count(const LevelRecordT<R> *PRE, Int lev, const FactorParamsT<R> *param) {
    CoarseCount cc;
    const Int k = param->iparam[IP_NCOARSE];
    cc.cnt = k;
    if (k < 0) {
        cc.cnt = 1;
        cc.inner = true;
    }
    // The next level counts as dense only if it is the last one and its factor has no index array;
    // amg_sol1 then also leaves out the colscal scaling on the way down and up.
    cc.next_dense = lev == PRE->nlev - 1 && PRE->next != nullptr && PRE->next->LU.ja == nullptr;
    if (cc.next_dense) {
        // the dense solve is exact: one correction suffices
        cc.inner = false;
        if (cc.cnt > 1) cc.cnt = 1;
    }
    return cc;
}

// Solves in place on sol(J+1..n), with work as scratch. No scaling is applied here: forward_step
// has already scaled the right-hand side, and the calling cycle scales the result.
template <class R> void last_level_solve(LevelRecordT<R> *PRE, Int lev, Int n, Int J, R *sol, R *work) {
    const Int m = n - J, b = PRE->nB;
    R *sol1 = sol - 1, *work1 = work - 1;
    Int *jlu = PRE->LU.ja;
    const R *alu = PRE->LU.a;
    if (lev >= 2 && jlu == nullptr) {
        // dense packed Cholesky factor: unit scaling, identity permutation
        if (m > 0) {
            blas::copy(m, &sol1[J + 1], 1, &work1[J + 1], 1);
            blas::copy(m, &work1[J + 1], 1, &sol1[J + 1], 1);
        }
        // The packed solve overwrites its right-hand side, so sol holds the solution on return.
        if (b > 0) blas::pptrs_lower(b, 1, alu, &sol1[J + 1], b);
        return;
    }
    const Int *p1 = PRE->p - 1, *invq1 = PRE->invq - 1;
    const TriangularLevels *sets = solve_data_sweeps_of(PRE);
    for (Int i = 1; i <= m; ++i) work1[J + i] = sol1[J + p1[i]];
    with_end_mark(jlu, b, PRE->LU.nnz, [&] { symildlc_solve(b, &work1[J + 1], &sol1[J + 1], alu, jlu, sets); });
    // A permutation cannot be gathered in place, so the solution goes through work first.
    blas::copy(m, &sol1[J + 1], 1, &work1[J + 1], 1);
    for (Int i = 1; i <= m; ++i) sol1[J + i] = work1[J + invq1[i]];
}

// Turns the right-hand side in sol(J+1..n) into the block part in sol(J+1..J+b) and the coarse
// right-hand side behind it. The block part must stay untouched until backward_step reads it; the
// recursion respects this because it works from offset Jc on.
template <class R>
void forward_step(LevelRecordT<R> *PRE, Int n, Int J, bool coarse_reduce, bool scale, R *sol, R *work) {
    const Int m = n - J, b = PRE->nB, Jc = J + b, mc = n - Jc;
    R *sol1 = sol - 1, *work1 = work - 1;
    const Int *p1 = PRE->p - 1;
    Int *jlu = PRE->LU.ja;
    const R *alu = PRE->LU.a;
    const TriangularLevels *sets = solve_data_sweeps_of(PRE);
    for (Int i = 1; i <= m; ++i) work1[J + i] = sol1[J + p1[i]];
    if (coarse_reduce) {
        // x_B := A_B^-1 b_B; coarse right-hand side b_C - F^T x_B
        with_end_mark(jlu, b, PRE->LU.nnz, [&] { symildlc_solve(b, &work1[J + 1], &sol1[J + 1], alu, jlu, sets); });
        const CsrMatrixT<R> &F = PRE->F;
        if (const RowCopyT<R> *ft = coupling_transpose_copy(PRE))
            rows_matvec(&sol1[J + 1], &sol1[Jc + 1], *ft);
        else
            gnl_mathvec(&sol1[J + 1], &sol1[Jc + 1], F);
        // With mc = 10 and F.nc = 7 the product fills seven entries, and the last three are
        // cleared here so that the subtraction below does not pick up old values of sol.
        for (Int i = Jc + (F.nc > 0 ? F.nc : 0) + 1; i <= n; ++i) sol1[i] = R(0);  // beyond F: no coupling
        for (Int i = 1; i <= mc; ++i) sol1[Jc + i] = work1[Jc + i] - sol1[Jc + i];
    } else {
        with_end_mark(jlu, b, PRE->LU.nnz,
                      [&] { sympildlc_lsolve(m, b, &work1[J + 1], &sol1[J + 1], alu, jlu, sets); });
        // The sweep over all m rows leaves the update from the eliminated block in the coarse part
        // of sol; adding the permuted right-hand side, still held in work, completes it.
        blas::axpy(mc, R(1), &work1[Jc + 1], 1, &sol1[Jc + 1], 1);
    }
    if (scale) {
        const R *cs1 = PRE->next->colscal - 1;
        for (Int i = 1; i <= mc; ++i) sol1[Jc + i] *= cs1[i];
    }
}

// Expects the coarse solution, already scaled, in work(Jc+1..n) and the block part left by
// forward_step in sol(J+1..J+b). The result replaces sol(J+1..n), so that block part is gone
// afterwards.
template <class R> void backward_step(LevelRecordT<R> *PRE, Int n, Int J, bool coarse_reduce, R *sol, R *work) {
    const Int m = n - J, b = PRE->nB, Jc = J + b;
    R *sol1 = sol - 1, *work1 = work - 1;
    const Int *invq1 = PRE->invq - 1;
    Int *jlu = PRE->LU.ja;
    const R *alu = PRE->LU.a;
    const TriangularLevels *sets = solve_data_sweeps_of(PRE);
    if (coarse_reduce) {
        // x_B - A_B^-1 F x_C
        const CsrMatrixT<R> &F = PRE->F;
        // Only the block part of work is written; x_C behind it stays in place for the final
        // gather.
        gnl_matvec(&work1[Jc + 1], &work1[J + 1], F);
        for (Int i = (F.nr > 0 ? F.nr : 0) + 1; i <= b; ++i) work1[J + i] = R(0);  // rows F does not hold
        with_end_mark(jlu, b, PRE->LU.nnz, [&] { symildlc_solve(b, &work1[J + 1], &work1[J + 1], alu, jlu, sets); });
        for (Int i = 1; i <= b; ++i) work1[J + i] = sol1[J + i] - work1[J + i];
    } else {
        // Puts the block part directly in front of x_C, so that the backward sweep can run in
        // place over one vector of length m.
        blas::copy(b, &sol1[J + 1], 1, &work1[J + 1], 1);
        with_end_mark(jlu, b, PRE->LU.nnz,
                      [&] { sympildlc_dusolve(m, b, &work1[J + 1], &work1[J + 1], alu, jlu, sets); });
    }
    for (Int i = 1; i <= m; ++i) sol1[J + i] = work1[J + invq1[i]];
}

template <class R> void level_product(const LevelRecordT<R> *level, const R *x, R *y) {
    if (const RowCopyT<R> *C = level_matrix_copy(level))
        rows_matvec(x, y, *C);
    else
        sym_matvec(x, y, level->A);
}

// The KI_ and KR_ positions count from 1, hence the shifted pointers. Starting from a fresh record
// keeps state of an earlier solve out of this one.
template <class R> void inner_setup(InnerSolve<R> &s, Int mc, Int ncoarse, const FactorParamsT<R> *param) {
    s = InnerSolve<R>();
    Int *c = s.c - 1;
    R *r = s.r - 1;
    const Int nrestart = param->iparam[IP_KRYLOV + KI_RESTART];
    c[KI_SIDE] = 2;                     // preconditioning from the right
    c[KI_STOPTEST] = KTEST_RESID_B;     // residual relative to the right-hand side
    c[KI_WORKLEN] = fcg_worksize(mc, nrestart);
    c[KI_RESTART] = nrestart;
    // An ncoarse of -1 allows 2 iterations, -4 allows 5.
    c[KI_MAXIT] = 1 - ncoarse;          // at least 2
    c[KI_ZEROGUESS] = 1;                // x0 = 0: no product with it
    c[KI_TRUNCATE] = param->iparam[IP_KRYLOV + KI_TRUNCATE];
    r[KR_RTOL] = param->contraction;
    r[KR_ATOL] = R(0);
}

// Advances the CG until it needs something from the caller and returns that request. All state
// between calls sits in s and work, so solves nested on deeper levels need their own of both.
template <class R> Int inner_call(InnerSolve<R> &s, Int mc, const R *rhs, R *x, R *work) {
    fcg_nosave(mc, rhs, x, s.c, s.r, work, s.istate, s.rstate, s.step, s.sides);
    return s.c[KI_STATUS - 1];
}

template <class R>
void inner_solve(const LevelRecordT<R> *level, Int mc, const FactorParamsT<R> *param, const R *rhs, R *x, R *work,
                 R *coarse, const std::function<void(Int)> &precondition) {
    // Needed because inner_setup declares a zero initial guess, so no residual is formed from x.
    for (Int i = 0; i < mc; ++i) x[i] = R(0);
    InnerSolve<R> in;
    inner_setup(in, mc, param->iparam[IP_NCOARSE], param);
    for (;;) {
        const Int req = inner_call(in, mc, rhs, x, work);
        // the request's input and output positions, 1-based in work
        const Int xpos = in.c[KI_XPOS - 1], ypos = in.c[KI_YPOS - 1];
        // The matrix is symmetric, so the transposed product is the same one.
        if (req == KRQ_MATVEC || req == KRQ_MATVEC_T) {
            level_product(level, work + xpos - 1, work + ypos - 1);
        } else if (req >= KRQ_LEFT && req <= KRQ_RIGHT_T) {
            // The recursive cycle works in place on coarse, the next level's slice of sol. The
            // work length passed along lets the caller place deeper inner solves behind this one's
            // area.
            blas::copy(mc, work + xpos - 1, 1, coarse, 1);
            precondition(in.c[KI_WORKLEN - 1]);
            blas::copy(mc, coarse, 1, work + ypos - 1, 1);
        } else if (req != KRQ_USERTEST) {
            // The status is not passed on: the caller takes x as it stands, also when the
            // iteration limit ended the solve.
            break;  // final status
        }
    }
}

// The templates are defined in a source file, so other files can link only to the instantiations
// listed here; a new shared step needs its own entry.
#define KORVANE_CYCLE_STEPS(R)                                                                           \
    template CoarseCount coarse_count<R>(const LevelRecordT<R> *, Int, const FactorParamsT<R> *);        \
    template void last_level_solve<R>(LevelRecordT<R> *, Int, Int, Int, R *, R *);                       \
    template void forward_step<R>(LevelRecordT<R> *, Int, Int, bool, bool, R *, R *);                    \
    template void backward_step<R>(LevelRecordT<R> *, Int, Int, bool, R *, R *);                         \
    template void inner_setup<R>(InnerSolve<R> &, Int, Int, const FactorParamsT<R> *);                   \
    template Int inner_call<R>(InnerSolve<R> &, Int, const R *, R *, R *);                               \
    template void level_product<R>(const LevelRecordT<R> *, const R *, R *);                               \
    template void inner_solve<R>(const LevelRecordT<R> *, Int, const FactorParamsT<R> *, const R *, R *, R *, R *, \
                                 const std::function<void(Int)> &);
KORVANE_CYCLE_STEPS(double)
KORVANE_CYCLE_STEPS(float)
#undef KORVANE_CYCLE_STEPS

}  // namespace korvane::cycle
