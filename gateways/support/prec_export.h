// Export of a factored level chain as the host's preconditioner struct: a
// 1 x nlev struct array with one element per level, carrying copies of the
// level data for inspection and the two handles of the native records.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "mex.h"

namespace korvane::mex {

// The 22 field names, in order.
extern const char *const kPrecFieldNames[22];

// Builds the struct for the chain starting at first (read with the single
// layout when first->issingle is set). The rows of the factors, of the
// coupling blocks and of the next-level matrices are sorted in place by
// column index; nothing else of the records changes.
mxArray *export_preconditioner(LevelRecord *first, const FactorParams *param,
                               std::uint64_t ptr_handle, std::uint64_t param_handle);

// The level matrix handed out at an interrupt as a host sparse matrix: row i
// of the upper triangle becomes column i (the host sees the lower triangle),
// entries in ascending row order. The record is not changed.
mxArray *export_interrupt_matrix(const CsrMatrix &A);

}  // namespace korvane::mex
