// Forward and backward sweeps with a level factor in D L^T row storage.
#include "solve/triangular.h"

#include "core/records.h"

namespace korvane {
namespace {

// Forward sweep i = 1..nb: y = L^-1 y. Updates reach every column stored in
// the rows, also columns beyond nb (the coupling part of a partial factor).
template <class R>
void forward_sweep(Int nb, R *sol1, const R *alu1, const Int *jlu1) {
    for (Int i = 1; i <= nb; ++i) {
        const R t = sol1[i] * alu1[i];
        for (Int m = jlu1[i]; m < jlu1[i + 1]; ++m) sol1[jlu1[m]] -= alu1[m] * t;
    }
}

// The forward sweep over the entry list of symildlc_solve_consuming_flat.
// Row i's multiplier y(i) / d(i) is formed again for each of its entries;
// y(i) no longer changes once row i is reached, so each is the row sweep's.
template <class R>
void forward_sweep_flat(Int count, R *sol1, const R *alu1, const R *aent, const std::int32_t *row,
                        const Int *col) {
    for (Int q = 0; q < count; ++q) {
        const Int i = row[q];
        const R t = sol1[i] * alu1[i];
        sol1[col[q]] -= aent[q] * t;
    }
}

// Backward sweep i = nb..1: solves D L^T x = y row by row, y read from y1
// (which may be sol1 itself) and x written to sol1; entries beyond nb are
// only read.
template <class R>
void backward_sweep(Int nb, const R *y1, R *sol1, const R *alu1, const Int *jlu1) {
    for (Int i = nb; i >= 1; --i) {
        R s = y1[i];
        for (Int m = jlu1[i]; m < jlu1[i + 1]; ++m) s -= alu1[m] * sol1[jlu1[m]];
        sol1[i] = s * alu1[i];
    }
}

}  // namespace

template <class R>
void symildlc_solve(Int n, const R *rhs, R *sol, const R *alu, const Int *jlu) {
    if (n <= 0) return;
    if (rhs != sol)
        for (Int i = 0; i < n; ++i) sol[i] = rhs[i];
    forward_sweep(n, sol - 1, alu - 1, jlu - 1);
    backward_sweep(n, sol - 1, sol - 1, alu - 1, jlu - 1);
}

template <class R>
void symildlc_solve_consuming(Int n, R *rhs, R *sol, const R *alu, const Int *jlu) {
    if (n <= 0) return;
    forward_sweep(n, rhs - 1, alu - 1, jlu - 1);
    backward_sweep(n, rhs - 1, sol - 1, alu - 1, jlu - 1);
}

template <class R>
void symildlc_solve_consuming_flat(Int n, R *rhs, R *sol, const R *alu, const Int *jlu, const std::int32_t *row) {
    if (n <= 0) return;
    // entry q: value alu(jlu(1) + q), column jlu(jlu(1) + q)
    forward_sweep_flat(jlu[n] - jlu[0], rhs - 1, alu - 1, alu + jlu[0] - 1, row, jlu + jlu[0] - 1);
    backward_sweep(n, rhs - 1, sol - 1, alu - 1, jlu - 1);
}

template <class R>
void sympildlc_lsolve(Int n, Int nB, const R *rhs, R *sol, const R *alu, const Int *jlu) {
    if (n <= 0) return;
    if (rhs != sol)
        for (Int i = 0; i < nB; ++i) sol[i] = rhs[i];
    for (Int i = nB; i < n; ++i) sol[i] = R(0);
    if (nB > 0) forward_sweep(nB, sol - 1, alu - 1, jlu - 1);
}

template <class R>
void sympildlc_dusolve(Int n, Int nB, const R *rhs, R *sol, const R *alu, const Int *jlu) {
    if (n <= 0) return;
    if (rhs != sol)
        for (Int i = 0; i < n; ++i) sol[i] = rhs[i];
    if (nB > 0) backward_sweep(nB, sol - 1, sol - 1, alu - 1, jlu - 1);
}

template void symildlc_solve<double>(Int, const double *, double *, const double *, const Int *);
template void symildlc_solve<float>(Int, const float *, float *, const float *, const Int *);
template void symildlc_solve_consuming<double>(Int, double *, double *, const double *, const Int *);
template void symildlc_solve_consuming<float>(Int, float *, float *, const float *, const Int *);
template void symildlc_solve_consuming_flat<double>(Int, double *, double *, const double *, const Int *, const std::int32_t *);
template void symildlc_solve_consuming_flat<float>(Int, float *, float *, const float *, const Int *, const std::int32_t *);
template void sympildlc_lsolve<double>(Int, Int, const double *, double *, const double *, const Int *);
template void sympildlc_lsolve<float>(Int, Int, const float *, float *, const float *, const Int *);
template void sympildlc_dusolve<double>(Int, Int, const double *, double *, const double *, const Int *);
template void sympildlc_dusolve<float>(Int, Int, const float *, float *, const float *, const Int *);

}  // namespace korvane

using korvane::Int;

extern "C" {
void dsymildlcsol_(const Int *n, const double *rhs, double *sol, const double *alu, const Int *jlu) {
    korvane::symildlc_solve(*n, rhs, sol, alu, jlu);
}
void ssymildlcsol_(const Int *n, const float *rhs, float *sol, const float *alu, const Int *jlu) {
    korvane::symildlc_solve(*n, rhs, sol, alu, jlu);
}
void dsympildlclsol_(const Int *n, const Int *nB, const double *rhs, double *sol, const double *alu,
                     const Int *jlu) {
    korvane::sympildlc_lsolve(*n, *nB, rhs, sol, alu, jlu);
}
void ssympildlclsol_(const Int *n, const Int *nB, const float *rhs, float *sol, const float *alu,
                     const Int *jlu) {
    korvane::sympildlc_lsolve(*n, *nB, rhs, sol, alu, jlu);
}
void dsympildlcdusol_(const Int *n, const Int *nB, const double *rhs, double *sol, const double *alu,
                      const Int *jlu) {
    korvane::sympildlc_dusolve(*n, *nB, rhs, sol, alu, jlu);
}
void ssympildlcdusol_(const Int *n, const Int *nB, const float *rhs, float *sol, const float *alu,
                      const Int *jlu) {
    korvane::sympildlc_dusolve(*n, *nB, rhs, sol, alu, jlu);
}
}
