#include "core/row_copy.h"

#include <cstdint>
#include <type_traits>

#include "core/parallel.h"

namespace korvane {

namespace {

// Gives C rows rows of the lengths count(0..rows-1), columns of the width
// that cols allows, and turns count into the rows' start offsets (count
// needs rows + 1 slots).
template <class R> void shape(RowCopyT<R> &C, Int rows, Int cols, Int *count) {
    C.nr = rows;
    C.nc = cols;
    Int total = 0;
    for (Int i = 0; i < rows; ++i) {
        const Int len = count[i];
        count[i] = total;
        total += len;
    }
    count[rows] = total;
    C.start.reset(new Int[rows + 1]);
    for (Int i = 0; i <= rows; ++i) C.start[i] = count[i];
    C.val.reset(new R[total > 0 ? total : 1]);
    if (cols <= INT32_MAX)
        C.col32.reset(new std::int32_t[total > 0 ? total : 1]);
    else
        C.col64.reset(new Int[total > 0 ? total : 1]);
}

}  // namespace

namespace {

// Rows of the copy that one thread of its construction takes at least. Each
// thread reads all of the source to pick out the entries of its rows, so
// that no thread needs counts per thread and the terms of each row come out
// in the source's order of rows, whatever the split.
constexpr Int kCopyRowsPerThread = 16384;

// Whether the 1-based column j lies in the 0-based rows [lo, hi) of the copy.
inline bool in_rows(Int j, Int lo, Int hi) {
    return static_cast<std::uint64_t>(j - 1 - lo) < static_cast<std::uint64_t>(hi - lo);
}

// The terms of a copy with rows rows (one per column of A) whose row j
// lists, when own_first, the off-diagonal entries of A's own row j in their
// stored order (A square), then every stored entry (i, j), rows i
// ascending. Counts the terms of each row into len (rows + 1 slots), calls
// shape_copy(len), which turns the counts into the rows' start offsets, then
// hands each term to put(q, i, k) on the threads: q its slot, i the index
// of the x entry it multiplies (A's column for an own entry, A's row i for
// an entry (i, j)), k its 1-based position in A's arrays.
template <class R, class Shape, class Put>
void gather_entries(const CsrMatrixT<R> &A, Int rows, bool own_first, const Shape &shape_copy, const Put &put) {
    const bool any = csr_has_entries(A);
    const Int nr = A.nr;
    // 1-based views, formed only over arrays that exist
    const Int *ia1 = any ? A.ia - 1 : nullptr, *ja1 = any ? A.ja - 1 : nullptr;
    auto own_entries = [&](Int j, const auto &take) {
        for (Int k = ia1[j]; k < ia1[j + 1]; ++k)
            if (ja1[k] != j) take(k);
    };
    auto column_entries = [&](Int lo, Int hi, const auto &take) {
        for (Int i = 1; i <= nr; ++i)
            for (Int k = ia1[i]; k < ia1[i + 1]; ++k)
                if (in_rows(ja1[k], lo, hi)) take(i, k);
    };
    std::unique_ptr<Int[]> len(new Int[rows + 1]);
    par::for_chunks(rows, kCopyRowsPerThread, [&](Int lo, Int hi) {
        for (Int j = lo; j < hi; ++j) len[j] = 0;
        if (!any) return;
        if (own_first)
            for (Int j = lo; j < hi; ++j) own_entries(j + 1, [&](Int) { ++len[j]; });
        column_entries(lo, hi, [&](Int, Int k) { ++len[ja1[k] - 1]; });
    });
    shape_copy(len.get());
    if (!any) return;
    // len(j) becomes the next free slot of row j
    par::for_chunks(rows, kCopyRowsPerThread, [&](Int lo, Int hi) {
        if (own_first)
            for (Int j = lo; j < hi; ++j) own_entries(j + 1, [&](Int k) { put(len[j]++, ja1[k], k); });
        column_entries(lo, hi, [&](Int i, Int k) { put(len[ja1[k] - 1]++, i, k); });
    });
}

// The copy of A described at gather_entries, with its columns and values.
template <class R> RowCopyT<R> gathered_columns(const CsrMatrixT<R> &A, Int rows, Int cols, bool own_first) {
    RowCopyT<R> C;
    const R *a1 = csr_has_entries(A) ? A.a - 1 : nullptr;
    gather_entries(A, rows, own_first, [&](Int *len) { shape(C, rows, cols, len); }, [&](Int q, Int i, Int k) {
        if (C.col32 != nullptr)
            C.col32[q] = static_cast<std::int32_t>(i);
        else
            C.col64[q] = i;
        C.val[q] = a1[k];
    });
    return C;
}

}  // namespace

template <class R> RowCopyT<R> symmetric_rows(const CsrMatrixT<R> &A) {
    if (A.nr <= 0) return RowCopyT<R>();
    return gathered_columns(A, A.nr, A.nc > A.nr ? A.nc : A.nr, true);
}

template <class R> SymmetricColumns symmetric_columns(const CsrMatrixT<R> &A) {
    SymmetricColumns C;
    if (A.nr <= 0 || A.nr > INT32_MAX) return C;
    const Int stored = csr_has_entries(A) ? A.ia[A.nr] - 1 : 0;
    if (stored > INT32_MAX) return C;
    gather_entries(
        A, A.nr, false,
        [&](Int *len) {
            C.nr = A.nr;
            Int total = 0;
            for (Int j = 0; j < A.nr; ++j) {
                const Int count = len[j];
                len[j] = total;
                total += count;
            }
            len[A.nr] = total;
            C.start.reset(new std::int32_t[A.nr + 1]);
            for (Int j = 0; j <= A.nr; ++j) C.start[j] = static_cast<std::int32_t>(len[j]);
            C.row.reset(new std::int32_t[total > 0 ? total : 1]);
            C.at.reset(new std::int32_t[total > 0 ? total : 1]);
        },
        [&](Int q, Int i, Int k) {
            C.row[q] = static_cast<std::int32_t>(i);
            C.at[q] = static_cast<std::int32_t>(k - 1);
        });
    return C;
}

template <class R> RowCopyT<R> transposed_rows(const CsrMatrixT<R> &F) {
    if (F.nr <= 0 || F.nc <= 0) return RowCopyT<R>();
    return gathered_columns(F, F.nc, F.nr, false);
}

template RowCopyT<double> symmetric_rows<double>(const CsrMatrixT<double> &);
template RowCopyT<float> symmetric_rows<float>(const CsrMatrixT<float> &);
template SymmetricColumns symmetric_columns<double>(const CsrMatrixT<double> &);
template SymmetricColumns symmetric_columns<float>(const CsrMatrixT<float> &);
template RowCopyT<double> transposed_rows<double>(const CsrMatrixT<double> &);
template RowCopyT<float> transposed_rows<float>(const CsrMatrixT<float> &);

}  // namespace korvane
