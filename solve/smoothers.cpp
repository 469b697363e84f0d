// Gauss-Seidel, damped Jacobi, ILU and identity smoothers on the stored
// upper triangle of a level matrix, ordered by the level's permutation.
#include "solve/smoothers.h"

#include "core/solve_data.h"
#include "solve/triangular.h"

namespace korvane {
namespace {

// d(i): the value stored at position i of row p(i), 1 when there is none.
template <class R> R diagonal_at(Int i, const Int *ia1, const Int *ja1, const R *a1, const Int *p1, const Int *invq1) {
    const Int r = p1[i];
    R d = R(1);
    for (Int k = ia1[r]; k < ia1[r + 1]; ++k)
        if (invq1[ja1[k]] == i) d = a1[k];
    return d;
}

}  // namespace

// An entry (r, c, a) of row r = p(i) at position k = invq(c) stands in row i
// at column k and in row k at column i of A(p,p). Entries with k < i are
// gathered into row i; entries with k > i are scattered into the rows below
// once w(i) is final, which accounts for their mirror.
template <class R> void gs_forward_sweep(Int m, const CsrMatrixT<R> &A, const Int *p, const Int *invq, R *w) {
    const Int *ia1 = A.ia - 1, *ja1 = A.ja - 1, *p1 = p - 1, *invq1 = invq - 1;
    const R *a1 = A.a - 1;
    R *w1 = w - 1;
    for (Int i = 1; i <= m; ++i) {
        const Int r = p1[i];
        R t = R(0), d = R(1);
        for (Int k = ia1[r]; k < ia1[r + 1]; ++k) {
            const Int pos = invq1[ja1[k]];
            if (pos < i) t += a1[k] * w1[pos];
            else if (pos == i) d = a1[k];
        }
        const R wi = (w1[i] - t) / d;
        w1[i] = wi;
        for (Int k = ia1[r]; k < ia1[r + 1]; ++k) {
            const Int pos = invq1[ja1[k]];
            if (pos > i) w1[pos] -= a1[k] * wi;
        }
    }
}

template <class R> void gs_backward_sweep(Int m, const CsrMatrixT<R> &A, const Int *p, const Int *invq, R *w) {
    const Int *ia1 = A.ia - 1, *ja1 = A.ja - 1, *p1 = p - 1, *invq1 = invq - 1;
    const R *a1 = A.a - 1;
    R *w1 = w - 1;
    for (Int i = m; i >= 1; --i) {
        const Int r = p1[i];
        R t = R(0), d = R(1);
        for (Int k = ia1[r]; k < ia1[r + 1]; ++k) {
            const Int pos = invq1[ja1[k]];
            if (pos > i) t += a1[k] * w1[pos];
            else if (pos == i) d = a1[k];
        }
        const R wi = (w1[i] - t) / d;
        w1[i] = wi;
        for (Int k = ia1[r]; k < ia1[r + 1]; ++k) {
            const Int pos = invq1[ja1[k]];
            if (pos < i) w1[pos] -= a1[k] * wi;
        }
    }
}

template <class R>
void jacobi_step(Int m, const CsrMatrixT<R> &A, const Int *p, const Int *invq, R damping, R *w) {
    const Int *ia1 = A.ia - 1, *ja1 = A.ja - 1, *p1 = p - 1, *invq1 = invq - 1;
    const R *a1 = A.a - 1;
    R *w1 = w - 1;
    for (Int i = 1; i <= m; ++i) {
        w1[i] = w1[i] / diagonal_at(i, ia1, ja1, a1, p1, invq1);
        w1[i] = damping * w1[i];
    }
}

template <class R> void ilu_step(Int m, LevelRecordT<R> *level, R *w) {
    const Int b = level->nB;
    Int *jlu = level->LU.ja;
    const R *alu = level->LU.a;
    const TriangularLevels *sets = solve_data_sweeps_of(level);
    with_end_mark(jlu, b, level->LU.nnz, [&] { symildlc_solve(b, w, w, alu, jlu, sets); });
    for (Int i = b; i < m; ++i) w[i] = R(0);
}

template <class R>
void apply_smoother(Int code, bool post, Int m, LevelRecordT<R> *level, R damping, R *w) {
    switch (code) {
        case SMOOTH_GSF:
            if (post) gs_backward_sweep(m, level->A, level->p, level->invq, w);
            else gs_forward_sweep(m, level->A, level->p, level->invq, w);
            break;
        case SMOOTH_GSB:
            if (post) gs_forward_sweep(m, level->A, level->p, level->invq, w);
            else gs_backward_sweep(m, level->A, level->p, level->invq, w);
            break;
        case SMOOTH_JACOBI: jacobi_step(m, level->A, level->p, level->invq, damping, w); break;
        case SMOOTH_ILU: ilu_step(m, level, w); break;
        default: break;  // identity
    }
}

#define KORVANE_SMOOTHERS(R)                                                                          \
    template void gs_forward_sweep<R>(Int, const CsrMatrixT<R> &, const Int *, const Int *, R *);     \
    template void gs_backward_sweep<R>(Int, const CsrMatrixT<R> &, const Int *, const Int *, R *);    \
    template void jacobi_step<R>(Int, const CsrMatrixT<R> &, const Int *, const Int *, R, R *);       \
    template void ilu_step<R>(Int, LevelRecordT<R> *, R *);                                           \
    template void apply_smoother<R>(Int, bool, Int, LevelRecordT<R> *, R, R *);
KORVANE_SMOOTHERS(double)
KORVANE_SMOOTHERS(float)
#undef KORVANE_SMOOTHERS

}  // namespace korvane
