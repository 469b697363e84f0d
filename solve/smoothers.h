// Smoothers of the multigrid cycle. Each works in place on a level's
// permuted vector w(1..m), starting from a zero iterate: w enters as the
// permuted residual and leaves as the permuted correction. They read the
// level's matrix A (upper triangle with diagonal, in the level's numbering
// before the permutation) directly through p and invq: position i of the
// permuted matrix A(p,p) is row p(i) of A, and a stored entry (r, c, a) lies
// at position invq(c). No permuted or full copy is formed.
#pragma once

#include "core/records.h"

namespace korvane {

// Smoother codes of the multigrid cycle (presmoothercode).
enum SmootherCode : Int {
    SMOOTH_GSF = 1,       // forward Gauss-Seidel before, backward after
    SMOOTH_GSB = 2,       // backward Gauss-Seidel before, forward after
    SMOOTH_JACOBI = 3,    // damped Jacobi
    SMOOTH_ILU = 4,       // solve with the factor of the leading block
    SMOOTH_IDENTITY = 5,  // the correction is the residual itself
};

// w := (D + L)^-1 w, D and L the diagonal and strict lower triangle of A(p,p).
template <class R> void gs_forward_sweep(Int m, const CsrMatrixT<R> &A, const Int *p, const Int *invq, R *w);
// w := (D + U)^-1 w, U the strict upper triangle of A(p,p).
template <class R> void gs_backward_sweep(Int m, const CsrMatrixT<R> &A, const Int *p, const Int *invq, R *w);
// w(i) := damping * w(i) / d(i).
template <class R>
void jacobi_step(Int m, const CsrMatrixT<R> &A, const Int *p, const Int *invq, R damping, R *w);
// w(1..nB) := (L D L^T)^-1 w(1..nB) with the level factor of the leading
// block (its rows cut at the block border); w(nB+1..m) := 0.
template <class R> void ilu_step(Int m, LevelRecordT<R> *level, R *w);

// The smoother of code on level (order m): the variant before the coarse
// correction (post = false) or after it (post = true). A row of A without a
// stored diagonal divides by 1.
template <class R>
void apply_smoother(Int code, bool post, Int m, LevelRecordT<R> *level, R damping, R *w);

}  // namespace korvane
