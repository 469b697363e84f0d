// Data that the solve phase derives from a finished hierarchy once and keeps
// beside it: copies of the level factors in the layouts its parallel kernels
// read (row-wise copies, level sets of the triangular sweeps). The level
// records keep their own layout; these copies live in a process-wide table
// keyed by the hierarchy's first level record, and the release of the
// hierarchy (DSPDAMGdelete and its twin) releases them too. A hierarchy
// without an entry is solved by the serial kernels alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/row_copy.h"
#include "core/parallel.h"
#include "core/records.h"
#include "core/triangular_levels.h"

namespace korvane {

// What one level keeps for the parallel solve phase.
struct LevelSolveData {
    // the level's coupling block F transposed, by rows, for the product with
    // F^T (core/coupling_copies.h); only the one of the hierarchy's precision
    // is made
    RowCopyT<double> coupling_t;
    RowCopyT<float> coupling_t_single;
    // the level's matrix as a whole symmetric matrix by rows (symmetric_rows)
    // for the cycles' products with it, made on more than one thread
    RowCopyT<double> level_rows;
    RowCopyT<float> level_rows_single;
    TriangularLevels sweeps;  // level sets of its factor's sweeps (empty: serial)
};

struct HierarchySolveData {
    std::vector<LevelSolveData> levels;  // one per level, first level first
};

// The entry of the hierarchy whose first level record is first_level, or
// null. The entry stays valid until solve_data_release for that hierarchy.
HierarchySolveData *solve_data_find(const void *first_level);

// Enters data for the hierarchy (replacing an earlier entry) and returns it.
HierarchySolveData *solve_data_attach(const void *first_level, std::unique_ptr<HierarchySolveData> data);

// Releases the entry of the hierarchy, if any.
void solve_data_release(const void *first_level);

// Builds the entry of the finished hierarchy at first_level (replacing an
// earlier one, which a resumed factorization leaves behind) when the
// library runs on more than one thread; with one thread it only releases
// the old entry, and the hierarchy is solved serially.
template <class R> void solve_data_prepare(const LevelRecordT<R> *first_level, const FactorParamsT<R> *param);

// After the rows of a hierarchy's level factors were reordered in place
// (the export sorts each row by column), the parts of its solve data that
// follow the order of entries within a row are made again, so that the
// parallel sweeps keep summing in the order the serial ones now use.
template <class R> void solve_data_refresh_rows(const LevelRecordT<R> *first_level);

// The level sets of level l (1-based) in entry h, or null.
inline const TriangularLevels *solve_data_sweeps(const HierarchySolveData *h, std::int64_t l) {
    if (h == nullptr || l < 1 || static_cast<std::size_t>(l) > h->levels.size()) return nullptr;
    return &h->levels[static_cast<std::size_t>(l - 1)].sweeps;
}

// The level sets of the level record rec, found through the first record
// of its chain; null when the library runs on one thread.
template <class R> const TriangularLevels *solve_data_sweeps_of(const LevelRecordT<R> *rec) {
    if (rec == nullptr || par::threads() <= 1) return nullptr;
    std::int64_t l = 1;
    while (rec->prev != nullptr) {
        rec = rec->prev;
        ++l;
    }
    return solve_data_sweeps(solve_data_find(rec), l);
}

}  // namespace korvane
