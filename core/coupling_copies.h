// The row-wise copies of the coupling blocks F^T that the solve phase keeps
// beside a hierarchy (core/solve_data.h), made once per factorization.
#pragma once

#include "core/records.h"
#include "core/row_copy.h"

namespace korvane {

// Makes (or makes anew) the copy of F^T of every level of the hierarchy at
// first, in the hierarchy's entry of the solve-data table, which it creates
// where there is none. A copy that cannot be allocated is left out: that
// level's product with F^T then runs by scatter, with the same result.
template <class R> void coupling_copies_prepare(LevelRecordT<R> *first);

// The copy of F^T of the level lev of its hierarchy, or null where none is
// kept or it no longer matches the level's F.
template <class R> const RowCopyT<R> *coupling_transpose_copy(const LevelRecordT<R> *lev);

}  // namespace korvane
