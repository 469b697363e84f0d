// Forward and backward sweeps with a level factor in D L^T row storage.
#include "solve/triangular.h"

#include <vector>

#include "core/parallel.h"
#include "core/records.h"
#include "core/triangular_levels.h"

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

// Threads for a sweep by level sets: one per grain items of an average
// step, at most the library's count; none (the serial sweep) where that is
// fewer than lv's minimum, or the sets are missing or were built for
// another factor or block.
template <class R>
int sweep_threads(const TriangularLevels *lv, Int nb, const R *alu1, Int items, Int steps, Int grain) {
    if (lv == nullptr || lv->empty() || lv->nb != nb || lv->alu != alu1 + 1 || steps <= 0) return 0;
    const Int useful = items / steps / grain;
    const int t = par::threads();
    const int use = useful < t ? static_cast<int>(useful) : t;
    return use >= lv->min_threads && use > 1 ? use : 0;
}

// The forward sweep in gather form by the sets of lv: column j subtracts
// (D L^T)(i, j) * (y(i) / d(i)) for its rows i in increasing order, the
// subtractions and roundings of forward_sweep. Each multiplier y(i) / d(i)
// is formed once, when row i is final, into its slot of a scratch vector
// (see TriangularLevels), the product the row sweep forms.
template <class R> void forward_sweep_levels(const TriangularLevels &lv, int nthreads, R *sol1, const R *alu1) {
    const TriangularLevels::Idx *fcol = lv.fcol.data(), *tslot = lv.tslot.data(), *frest = lv.frest.data();
    const TriangularLevels::Idx *tptr = lv.tptr.data();
    const Int nb = lv.nb, nstepped = static_cast<Int>(lv.fcol.size());
    const R *tval = lv.values<R>();
    thread_local std::vector<R> scratch;
    scratch.resize(static_cast<std::size_t>(lv.slots()));
    R *mult = scratch.data();
    R *rest = mult + nstepped;
    par::for_chunks(static_cast<Int>(lv.frest.size()), par::kEntryGrain, [&](Int lo, Int hi) {
        for (Int r = lo; r < hi; ++r) rest[r] = sol1[frest[r]] * alu1[frest[r]];
    });
    par::for_steps(lv.forward_steps(), lv.fstep.data(), lv.fgrain, nthreads, [&](Int lo, Int hi) {
        for (Int k = lo; k < hi; ++k) {
            const Int j = fcol[k];
            R s = sol1[j];
            for (Int e = tptr[k]; e < tptr[k + 1]; ++e) s -= tval[e] * mult[tslot[e]];
            sol1[j] = s;
            if (j <= nb) mult[k] = s * alu1[j];
        }
    });
}

// backward_sweep by the sets of lv. Each final x(j) is also kept at row j's
// position of a compact scratch vector, which the rows of later steps read
// (with the columns beyond nB copied after the rows); the sums run over
// each row's entries in their order, as in backward_sweep.
template <class R>
void backward_sweep_levels(const TriangularLevels &lv, int nthreads, const R *y1, R *sol1, const R *alu1,
                           const Int *jlu1) {
    const TriangularLevels::Idx *brow = lv.brow.data(), *bptr = lv.bptr.data(), *bpos = lv.bpos.data();
    const Int nb = lv.nb;
    thread_local std::vector<R> scratch;
    scratch.resize(static_cast<std::size_t>(nb + lv.btail));
    R *xs = scratch.data();
    par::for_each(0, lv.btail - 1, [&](Int t) { xs[nb + t] = sol1[nb + 1 + t]; });
    par::for_steps(lv.backward_steps(), lv.bstep.data(), lv.bgrain, nthreads, [&](Int lo, Int hi) {
        for (Int k = lo; k < hi; ++k) {
            const Int i = brow[k];
            R s = y1[i];
            const TriangularLevels::Idx *pos = bpos + bptr[k];
            for (Int m = jlu1[i]; m < jlu1[i + 1]; ++m) s -= alu1[m] * xs[*pos++];
            const R x = s * alu1[i];
            sol1[i] = x;
            xs[k] = x;
        }
    });
}

// The sweeps by sets where they have threads to use, each against its
// serial form by the measured times (par::TimedChoice): the same bits.
template <class R> void forward(Int nb, R *sol1, const R *alu1, const Int *jlu1, const TriangularLevels *lv) {
    if (const int t = sweep_threads(lv, nb, alu1, lv ? Int(lv->fcol.size()) : 0, lv ? lv->forward_steps() : 0, lv ? lv->fgrain : 1))
        lv->forward_choice.run([&] { forward_sweep(nb, sol1, alu1, jlu1); },
                               [&] { forward_sweep_levels(*lv, t, sol1, alu1); });
    else
        forward_sweep(nb, sol1, alu1, jlu1);
}

template <class R>
void backward(Int nb, const R *y1, R *sol1, const R *alu1, const Int *jlu1, const TriangularLevels *lv) {
    if (const int t = sweep_threads(lv, nb, alu1, nb, lv ? lv->backward_steps() : 0, lv ? lv->bgrain : 1))
        lv->backward_choice.run([&] { backward_sweep(nb, y1, sol1, alu1, jlu1); },
                                [&] { backward_sweep_levels(*lv, t, y1, sol1, alu1, jlu1); });
    else
        backward_sweep(nb, y1, sol1, alu1, jlu1);
}

}  // namespace

template <class R>
void symildlc_solve(Int n, const R *rhs, R *sol, const R *alu, const Int *jlu, const TriangularLevels *lv) {
    if (n <= 0) return;
    if (rhs != sol)
        for (Int i = 0; i < n; ++i) sol[i] = rhs[i];
    forward(n, sol - 1, alu - 1, jlu - 1, lv);
    backward(n, sol - 1, sol - 1, alu - 1, jlu - 1, lv);
}

template <class R>
void symildlc_solve_consuming(Int n, R *rhs, R *sol, const R *alu, const Int *jlu, const TriangularLevels *lv) {
    if (n <= 0) return;
    forward(n, rhs - 1, alu - 1, jlu - 1, lv);
    backward(n, rhs - 1, sol - 1, alu - 1, jlu - 1, lv);
}

template <class R>
void symildlc_solve_consuming_flat(Int n, R *rhs, R *sol, const R *alu, const Int *jlu, const std::int32_t *row) {
    if (n <= 0) return;
    // entry q: value alu(jlu(1) + q), column jlu(jlu(1) + q)
    forward_sweep_flat(jlu[n] - jlu[0], rhs - 1, alu - 1, alu + jlu[0] - 1, row, jlu + jlu[0] - 1);
    backward_sweep(n, rhs - 1, sol - 1, alu - 1, jlu - 1);
}

template <class R>
void sympildlc_lsolve(Int n, Int nB, const R *rhs, R *sol, const R *alu, const Int *jlu,
                      const TriangularLevels *lv) {
    if (n <= 0) return;
    if (rhs != sol)
        for (Int i = 0; i < nB; ++i) sol[i] = rhs[i];
    for (Int i = nB; i < n; ++i) sol[i] = R(0);
    if (nB > 0) forward(nB, sol - 1, alu - 1, jlu - 1, lv);
}

template <class R>
void sympildlc_dusolve(Int n, Int nB, const R *rhs, R *sol, const R *alu, const Int *jlu,
                       const TriangularLevels *lv) {
    if (n <= 0) return;
    if (rhs != sol)
        for (Int i = 0; i < n; ++i) sol[i] = rhs[i];
    if (nB > 0) backward(nB, sol - 1, sol - 1, alu - 1, jlu - 1, lv);
}

template void symildlc_solve<double>(Int, const double *, double *, const double *, const Int *,
                                     const TriangularLevels *);
template void symildlc_solve<float>(Int, const float *, float *, const float *, const Int *, const TriangularLevels *);
template void symildlc_solve_consuming<double>(Int, double *, double *, const double *, const Int *,
                                               const TriangularLevels *);
template void symildlc_solve_consuming<float>(Int, float *, float *, const float *, const Int *,
                                              const TriangularLevels *);
template void symildlc_solve_consuming_flat<double>(Int, double *, double *, const double *, const Int *, const std::int32_t *);
template void symildlc_solve_consuming_flat<float>(Int, float *, float *, const float *, const Int *, const std::int32_t *);
template void sympildlc_lsolve<double>(Int, Int, const double *, double *, const double *, const Int *,
                                       const TriangularLevels *);
template void sympildlc_lsolve<float>(Int, Int, const float *, float *, const float *, const Int *,
                                       const TriangularLevels *);
template void sympildlc_dusolve<double>(Int, Int, const double *, double *, const double *, const Int *,
                                        const TriangularLevels *);
template void sympildlc_dusolve<float>(Int, Int, const float *, float *, const float *, const Int *,
                                        const TriangularLevels *);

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
