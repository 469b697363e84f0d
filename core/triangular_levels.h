// Level sets of the triangular sweeps of one level factor (D L^T rows in
// jlu/alu, see solve/triangular.h), for sweeps that run the rows of a set
// in parallel:
// - forward sweep y := L^-1 y in gather form: y(j) -= (D L^T)(i, j) y(i)/d(i)
//   over the rows i < j that reach column j, in increasing i; that is the
//   order in which the row-by-row sweep subtracts them from y(j), so both
//   give the same bits. Column j belongs to step 1 + (the latest step of
//   its rows i), a column without entries to none (it keeps its value);
// - backward sweep D L^T x = y by rows: row i belongs to step 1 + (the
//   latest step of the rows j <= nB it reads), rows from nB down.
// Within a step the items are independent; steps run in order. The
// transposed copy of L is stored in the order of the forward steps, so that
// a thread reads it front to back. Indices are 32-bit: a level whose
// columns do not fit gets no sets and is swept serially.
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"

namespace korvane {

struct TriangularLevels {
    using Int = std::int64_t;
    using Idx = std::int32_t;

    Int nb = 0;                  // rows of the factor block
    const void *alu = nullptr;   // the factor values the sets were built from
    Int fgrain = 0, bgrain = 0;  // columns, rows per thread before a step is split
    int min_threads = 0;         // threads below which the sweeps stay serial
    // forward sweep: column fcol[k] (1-based) gathers the entries
    // tptr[k] .. tptr[k+1]-1 (0-based) of the transposed copy; step s holds
    // positions fstep[s] .. fstep[s+1]-1 of fcol
    std::vector<Idx> fcol;
    std::vector<Int> fstep;
    std::vector<Idx> tptr;
    // the sweep keeps each final row's multiplier y(i)/d(i) in a slot of a
    // scratch vector, so that the entries of a step read one compact vector
    // instead of y and d at scattered rows: the slot of row i is its
    // position k in fcol, or fcol.size() + r for the r-th row of frest, the
    // rows <= nB whose columns have no entries (final from the start)
    std::vector<Idx> tslot;     // slot of the row i of each entry of the copy
    std::vector<Idx> frest;     // rows <= nB without entries in their column, 1-based
    std::vector<double> tvald;  // its value (D L^T)(i, j): double factors
    std::vector<float> tvals;   // ... single-precision factors
    // backward sweep: row brow[k] (1-based); step s holds positions
    // bstep[s] .. bstep[s+1]-1
    std::vector<Idx> brow;
    std::vector<Int> bstep;
    // the rows' columns as the backward sweep reads them: it keeps each
    // final x(j) at the position of row j in brow, and the columns beyond
    // nB (read, never written) after those, in a compact scratch vector;
    // bpos[bptr[k] ..] are the positions of row brow[k]'s columns, in the
    // order of its entries in the factor
    std::vector<Idx> bptr, bpos;
    Int btail = 0;  // columns beyond nB the rows reach

    // serial or by sets: each sweep picks the form that runs faster here
    mutable par::TimedChoice forward_choice, backward_choice;

    bool empty() const { return fstep.empty() && bstep.empty(); }
    Int forward_steps() const { return fstep.empty() ? 0 : static_cast<Int>(fstep.size()) - 1; }
    Int backward_steps() const { return bstep.empty() ? 0 : static_cast<Int>(bstep.size()) - 1; }
    Int entries() const { return tptr.empty() ? 0 : tptr.back(); }
    // slots of the forward sweep's scratch vector
    Int slots() const { return static_cast<Int>(fcol.size() + frest.size()); }
    // bytes held by the sets and the copy
    std::size_t bytes() const;
    template <class R> const R *values() const;
};

template <> inline const double *TriangularLevels::values<double>() const { return tvald.data(); }
template <> inline const float *TriangularLevels::values<float>() const { return tvals.data(); }

// Factor entries a thread should get per step before a step is split
// (a barrier between two steps costs about a microsecond, which is about as
// long as a thousand entries take), the fewest rows of such a share, and
// the factor entries below which a level is swept serially altogether.
constexpr std::int64_t kSweepStepWork = 1024;
constexpr std::int64_t kSweepMinRows = 32;
constexpr std::int64_t kSweepMinEntries = 32768;
// Threads below which the serial sweeps are as fast: by sets, a thread reads
// the vector and the copy out of order and takes about twice as long as the
// serial sweep for the same rows.
constexpr int kSweepMinThreads = 4;

// Builds the sets of the factor of rows 1..nb (0-based arrays as the sweeps
// take them); row nb ends at position nnz + 1, jlu(nb+1) is not read. Leaves
// lv empty where the factor holds fewer than min_entries entries (not worth
// it) or its indices do not fit 32 bits. grain: the columns or rows of a
// thread's share of a step; 0 derives it for each sweep from kSweepStepWork
// and the entries per column or row, and then also leaves lv empty where an
// average step of both sweeps is narrower than kSweepMinThreads shares (the
// sweeps would never use the sets).
template <class R>
void triangular_levels_build(TriangularLevels &lv, std::int64_t nb, std::int64_t nnz, const R *alu,
                             const std::int64_t *jlu, std::int64_t min_entries = kSweepMinEntries,
                             std::int64_t grain = 0);

// The backward sweep's positions made again from the factor's present
// order of entries within each row (the same rows and columns): for a factor
// whose rows were reordered in place after its sets were built, as the
// export of a hierarchy sorts them. Sets built for another block are left
// alone.
void triangular_levels_refresh_rows(TriangularLevels &lv, std::int64_t nb, std::int64_t nnz, const std::int64_t *jlu);

}  // namespace korvane
