#include "core/triangular_levels.h"

#include <algorithm>
#include <limits>

namespace korvane {

using Int = std::int64_t;
using Idx = TriangularLevels::Idx;

std::size_t TriangularLevels::bytes() const {
    return fcol.size() * sizeof(Idx) + fstep.size() * sizeof(Int) + tptr.size() * sizeof(Idx) +
           tslot.size() * sizeof(Idx) + frest.size() * sizeof(Idx) + tvald.size() * sizeof(double) + tvals.size() * sizeof(float) +
           brow.size() * sizeof(Idx) + bstep.size() * sizeof(Int) + bptr.size() * sizeof(Idx) +
           bpos.size() * sizeof(Idx);
}

namespace {

template <class R> std::vector<R> &values_of(TriangularLevels &lv);
template <> std::vector<double> &values_of<double>(TriangularLevels &lv) { return lv.tvald; }
template <> std::vector<float> &values_of<float>(TriangularLevels &lv) { return lv.tvals; }

// Items 1..n with step numbers step(1..n) in 0..nsteps-1 (negative: no
// step), ordered by step and, within a step, by item: fills order with the
// items and start with the nsteps + 1 step starts.
void sort_by_step(Int n, const Int *step1, Int nsteps, std::vector<Idx> &order, std::vector<Int> &start) {
    start.assign(static_cast<std::size_t>(nsteps + 1), 0);
    for (Int i = 1; i <= n; ++i)
        if (step1[i] >= 0) ++start[static_cast<std::size_t>(step1[i] + 1)];
    for (Int s = 0; s < nsteps; ++s) start[static_cast<std::size_t>(s + 1)] += start[static_cast<std::size_t>(s)];
    order.assign(static_cast<std::size_t>(start[static_cast<std::size_t>(nsteps)]), 0);
    std::vector<Int> next(start.begin(), start.end() - 1);
    for (Int i = 1; i <= n; ++i)
        if (step1[i] >= 0) order[static_cast<std::size_t>(next[static_cast<std::size_t>(step1[i])]++)] = static_cast<Idx>(i);
}

// The positions of the backward sweep's scratch vector that the entries of
// each row read, rows in the order of lv.brow, entries in their stored
// order (lv.brow and lv.nb set).
template <class RowEnd> void backward_positions(TriangularLevels &lv, const Int *jlu1, const RowEnd &row_end) {
    const Int nb = lv.nb;
    std::vector<Idx> position(static_cast<std::size_t>(nb + 1), 0);
    for (std::size_t k = 0; k < lv.brow.size(); ++k) position[static_cast<std::size_t>(lv.brow[k])] = static_cast<Idx>(k);
    lv.bptr.assign(lv.brow.size() + 1, 0);
    lv.bpos.resize(static_cast<std::size_t>(row_end(nb) - jlu1[1]));
    Idx e = 0;
    for (std::size_t k = 0; k < lv.brow.size(); ++k) {
        const Int i = lv.brow[k];
        for (Int m = jlu1[i]; m < row_end(i); ++m) {
            const Int j = jlu1[m];
            lv.bpos[static_cast<std::size_t>(e++)] =
                static_cast<Idx>(j <= nb ? position[static_cast<std::size_t>(j)] : nb + (j - nb - 1));
        }
        lv.bptr[k + 1] = e;
    }
}

}  // namespace

template <class R>
void triangular_levels_build(TriangularLevels &lv, Int nb, Int nnz, const R *alu, const Int *jlu, Int min_entries,
                             Int grain) {
    lv = TriangularLevels();
    if (nb <= 0 || jlu == nullptr || alu == nullptr) return;
    const Int *jlu1 = jlu - 1;
    const R *alu1 = alu - 1;
    auto row_end = [&](Int i) { return i < nb ? jlu1[i + 1] : nnz + 1; };
    const Int entries = row_end(nb) - jlu1[1];
    if (entries < min_entries || entries <= 0) return;
    Int ncol = nb;
    for (Int m = jlu1[1]; m < row_end(nb); ++m) ncol = std::max(ncol, jlu1[m]);
    if (ncol >= std::numeric_limits<Idx>::max() || entries >= std::numeric_limits<Idx>::max()) return;

    // forward steps: a column's step is one past the latest step of the rows
    // that reach it; rows are final in increasing order
    std::vector<Int> step(static_cast<std::size_t>(ncol + 1), -1);
    Int *step1 = step.data();
    Int nsteps = 0;
    for (Int i = 1; i <= nb; ++i) {
        const Int si = step1[i] + 1;  // y(i) is final after step step1(i) (-1: from the start)
        for (Int m = jlu1[i]; m < row_end(i); ++m) {
            Int &sj = step1[jlu1[m]];
            if (sj < si) sj = si;
        }
        if (row_end(i) > jlu1[i]) nsteps = std::max(nsteps, si + 1);
    }
    sort_by_step(ncol, step1, nsteps, lv.fcol, lv.fstep);

    // the transposed copy in the order of fcol: rows in increasing order
    const std::size_t ncols_stepped = lv.fcol.size();
    std::vector<Int> pos(static_cast<std::size_t>(ncol + 1), -1);
    for (std::size_t k = 0; k < ncols_stepped; ++k) pos[static_cast<std::size_t>(lv.fcol[k])] = static_cast<Int>(k);
    // slots of the rows: their columns' positions, then the rows whose
    // columns take no entries, in increasing order
    std::vector<Int> slot(pos);
    for (Int i = 1; i <= nb; ++i)
        if (pos[static_cast<std::size_t>(i)] < 0) {
            slot[static_cast<std::size_t>(i)] = static_cast<Int>(ncols_stepped + lv.frest.size());
            lv.frest.push_back(static_cast<Idx>(i));
        }
    lv.tptr.assign(ncols_stepped + 1, 0);
    for (Int m = jlu1[1]; m < row_end(nb); ++m) ++lv.tptr[static_cast<std::size_t>(pos[static_cast<std::size_t>(jlu1[m])] + 1)];
    for (std::size_t k = 0; k < ncols_stepped; ++k) lv.tptr[k + 1] += lv.tptr[k];
    std::vector<Idx> next(lv.tptr.begin(), lv.tptr.end() - 1);
    lv.tslot.resize(static_cast<std::size_t>(entries));
    std::vector<R> &val = values_of<R>(lv);
    val.resize(static_cast<std::size_t>(entries));
    for (Int i = 1; i <= nb; ++i)
        for (Int m = jlu1[i]; m < row_end(i); ++m) {
            const Int q = next[static_cast<std::size_t>(pos[static_cast<std::size_t>(jlu1[m])])]++;
            lv.tslot[static_cast<std::size_t>(q)] = static_cast<Idx>(slot[static_cast<std::size_t>(i)]);
            val[static_cast<std::size_t>(q)] = alu1[m];
        }

    // backward steps: row i waits for the rows j <= nb it reads, all after i
    std::fill(step.begin(), step.end(), -1);
    nsteps = 0;
    for (Int i = nb; i >= 1; --i) {
        Int si = 0;
        for (Int m = jlu1[i]; m < row_end(i); ++m) {
            const Int j = jlu1[m];
            if (j <= nb) si = std::max(si, step1[j] + 1);
        }
        step1[i] = si;
        nsteps = std::max(nsteps, si + 1);
    }
    sort_by_step(nb, step1, nsteps, lv.brow, lv.bstep);
    lv.nb = nb;
    backward_positions(lv, jlu1, row_end);
    lv.btail = ncol - nb;
    lv.min_threads = kSweepMinThreads;
    const Int ncols_with_entries = static_cast<Int>(lv.fcol.size());
    lv.fgrain = grain > 0 ? grain : std::max(kSweepMinRows, kSweepStepWork * ncols_with_entries / (entries + ncols_with_entries));
    lv.bgrain = grain > 0 ? grain : std::max(kSweepMinRows, kSweepStepWork * nb / (entries + nb));
    // sets whose average steps never get kSweepMinThreads shares stay unused: not kept
    const bool wide = ncols_with_entries / std::max(lv.forward_steps(), Int(1)) >= kSweepMinThreads * lv.fgrain ||
                      nb / std::max(lv.backward_steps(), Int(1)) >= kSweepMinThreads * lv.bgrain;
    if (grain <= 0 && !wide) {
        lv = TriangularLevels();
        return;
    }
    lv.alu = alu;
}

void triangular_levels_refresh_rows(TriangularLevels &lv, Int nb, Int nnz, const Int *jlu) {
    if (lv.bstep.empty() || lv.nb != nb || jlu == nullptr) return;
    const Int *jlu1 = jlu - 1;
    backward_positions(lv, jlu1, [&](Int i) { return i < nb ? jlu1[i + 1] : nnz + 1; });
}

template void triangular_levels_build<double>(TriangularLevels &, Int, Int, const double *, const Int *, Int, Int);
template void triangular_levels_build<float>(TriangularLevels &, Int, Int, const float *, const Int *, Int, Int);

}  // namespace korvane
