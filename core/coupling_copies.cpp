#include "core/coupling_copies.h"

#include <memory>
#include <new>
#include <type_traits>

#include "core/solve_data.h"

namespace korvane {

namespace {

template <class R> RowCopyT<R> &copy_of(LevelSolveData &d) {
    if constexpr (std::is_same_v<R, float>)
        return d.coupling_t_single;
    else
        return d.coupling_t;
}

// Whether C was made from this F: its shape and entry count.
template <class R> bool matches(const RowCopyT<R> &C, const CsrMatrixT<R> &F) {
    const Int stored = csr_has_entries(F) ? F.ia[F.nr] - F.ia[0] : 0;
    return C.made() && C.nr == F.nc && C.nc == F.nr && C.entries() == stored;
}

}  // namespace

template <class R> void coupling_copies_prepare(LevelRecordT<R> *first) {
    if (first == nullptr) return;
    HierarchySolveData *data = solve_data_find(first);
    if (data == nullptr) data = solve_data_attach(first, std::make_unique<HierarchySolveData>());
    std::size_t l = 0;
    for (const LevelRecordT<R> *lev = first; lev != nullptr && static_cast<Int>(l) < first->nlev;
         lev = lev->next, ++l) {
        if (data->levels.size() <= l) data->levels.resize(l + 1);
        RowCopyT<R> &C = copy_of<R>(data->levels[l]);
        C = RowCopyT<R>();
        try {
            C = transposed_rows(lev->F);
        } catch (const std::bad_alloc &) {
            C = RowCopyT<R>();
        }
    }
}

template <class R> const RowCopyT<R> *coupling_transpose_copy(const LevelRecordT<R> *lev) {
    if (lev == nullptr) return nullptr;
    std::size_t l = 0;
    const LevelRecordT<R> *first = lev;
    while (first->prev != nullptr) {
        first = first->prev;
        ++l;
    }
    HierarchySolveData *data = solve_data_find(first);
    if (data == nullptr || data->levels.size() <= l) return nullptr;
    const RowCopyT<R> &C = copy_of<R>(data->levels[l]);
    return matches(C, lev->F) ? &C : nullptr;
}

template void coupling_copies_prepare<double>(LevelRecordT<double> *);
template void coupling_copies_prepare<float>(LevelRecordT<float> *);
template const RowCopyT<double> *coupling_transpose_copy<double>(const LevelRecordT<double> *);
template const RowCopyT<float> *coupling_transpose_copy<float>(const LevelRecordT<float> *);

}  // namespace korvane
