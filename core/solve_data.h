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

namespace korvane {

// What one level keeps for the parallel solve phase.
struct LevelSolveData {
    // the level's coupling block F transposed, by rows, for the product with
    // F^T (core/coupling_copies.h); only the one of the hierarchy's precision
    // is made
    RowCopyT<double> coupling_t;
    RowCopyT<float> coupling_t_single;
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

}  // namespace korvane
