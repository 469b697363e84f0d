#include "core/coupling_copies.h"

#include <memory>
#include <new>
#include <type_traits>

#include "core/parallel.h"
#include "core/solve_data.h"

namespace korvane {

namespace {

// The copy of F^T (coupling) or of the level matrix (!coupling) in d, of
// the precision R.
template <class R> RowCopyT<R> &copy_of(LevelSolveData &d, bool coupling) {
    if constexpr (std::is_same_v<R, float>)
        return coupling ? d.coupling_t_single : d.level_rows_single;
    else
        return coupling ? d.coupling_t : d.level_rows;
}

// Makes make(lev) for every level of the hierarchy at first, into the copy
// of the kind coupling, or empties those copies when !wanted.
template <class R, class Make> void prepare(LevelRecordT<R> *first, bool coupling, bool wanted, const Make &make) {
    if (first == nullptr) return;
    HierarchySolveData *data = solve_data_find(first);
    if (data == nullptr) {
        if (!wanted) return;
        data = solve_data_attach(first, std::make_unique<HierarchySolveData>());
    }
    std::size_t l = 0;
    for (const LevelRecordT<R> *lev = first; lev != nullptr && static_cast<Int>(l) < first->nlev;
         lev = lev->next, ++l) {
        if (data->levels.size() <= l) data->levels.resize(l + 1);
        RowCopyT<R> &C = copy_of<R>(data->levels[l], coupling);
        C = RowCopyT<R>();
        if (!wanted) continue;
        try {
            C = make(*lev);
        } catch (const std::bad_alloc &) {
            C = RowCopyT<R>();
        }
    }
}

// The copy of the kind coupling of level lev, or null.
template <class R> const RowCopyT<R> *kept_copy(const LevelRecordT<R> *lev, bool coupling) {
    if (lev == nullptr) return nullptr;
    std::size_t l = 0;
    const LevelRecordT<R> *first = lev;
    while (first->prev != nullptr) {
        first = first->prev;
        ++l;
    }
    HierarchySolveData *data = solve_data_find(first);
    if (data == nullptr || data->levels.size() <= l) return nullptr;
    return &copy_of<R>(data->levels[l], coupling);
}

// Entries stored in M.
template <class R> Int stored_entries(const CsrMatrixT<R> &M) { return csr_has_entries(M) ? M.ia[M.nr] - M.ia[0] : 0; }

}  // namespace

template <class R> void coupling_copies_prepare(LevelRecordT<R> *first) {
    prepare(first, true, true, [](const LevelRecordT<R> &lev) { return transposed_rows(lev.F); });
}

template <class R> const RowCopyT<R> *coupling_transpose_copy(const LevelRecordT<R> *lev) {
    const RowCopyT<R> *C = kept_copy(lev, true);
    // made from this F: its shape and entry count
    if (C == nullptr || !C->made() || C->nr != lev->F.nc || C->nc != lev->F.nr || C->entries() != stored_entries(lev->F))
        return nullptr;
    return C;
}

template <class R> void level_matrix_copies_prepare(LevelRecordT<R> *first) {
    prepare(first, false, par::threads() > 1, [](const LevelRecordT<R> &lev) {
        return csr_has_entries(lev.A) ? symmetric_rows(lev.A) : RowCopyT<R>();
    });
}

template <class R> const RowCopyT<R> *level_matrix_copy(const LevelRecordT<R> *lev) {
    const RowCopyT<R> *C = kept_copy(lev, false);
    // made from this A: every stored entry once, the off-diagonal ones twice
    if (C == nullptr || !C->made() || C->nr != lev->A.nr || C->entries() < stored_entries(lev->A) ||
        C->entries() > 2 * stored_entries(lev->A))
        return nullptr;
    return C;
}

template void coupling_copies_prepare<double>(LevelRecordT<double> *);
template void coupling_copies_prepare<float>(LevelRecordT<float> *);
template const RowCopyT<double> *coupling_transpose_copy<double>(const LevelRecordT<double> *);
template const RowCopyT<float> *coupling_transpose_copy<float>(const LevelRecordT<float> *);
template void level_matrix_copies_prepare<double>(LevelRecordT<double> *);
template void level_matrix_copies_prepare<float>(LevelRecordT<float> *);
template const RowCopyT<double> *level_matrix_copy<double>(const LevelRecordT<double> *);
template const RowCopyT<float> *level_matrix_copy<float>(const LevelRecordT<float> *);

}  // namespace korvane
