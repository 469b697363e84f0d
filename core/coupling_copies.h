// The row-wise copies that the solve phase keeps beside a hierarchy
// (core/solve_data.h): the coupling blocks F^T of every level, made once per
// factorization, and the level matrices that the cycles multiply with, made
// per solver call.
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

// Makes (or makes anew) symmetric_rows of every level matrix the hierarchy
// kept for the cycles, in the rows' current order, when the library runs on more than one thread (with
// one the products run by scatter, which is as fast there and needs no
// copy); drops the earlier copies otherwise. A copy that cannot be
// allocated is left out, as above.
template <class R> void level_matrix_copies_prepare(LevelRecordT<R> *first);

// The copy of the matrix of level lev, or null where none is kept or it no
// longer matches the level's A.
template <class R> const RowCopyT<R> *level_matrix_copy(const LevelRecordT<R> *lev);

}  // namespace korvane
