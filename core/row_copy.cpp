#include "core/row_copy.h"

#include <cstdint>
#include <type_traits>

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

// Calls fill(col) with the copy's column array of its width.
template <class R, class Fill> void with_columns(RowCopyT<R> &C, const Fill &fill) {
    if (C.col32 != nullptr)
        fill(C.col32.get());
    else
        fill(C.col64.get());
}

}  // namespace

template <class R> RowCopyT<R> symmetric_rows(const CsrMatrixT<R> &A) {
    RowCopyT<R> C;
    if (A.nr <= 0) return C;
    const Int n = A.nr;
    const bool any = csr_has_entries(A);
    const Int *ia1 = A.ia - 1, *ja1 = A.ja - 1;
    const R *a1 = A.a - 1;
    // next(j): where row j's next term goes; it first counts row j's own
    // off-diagonal entries (own(j)), then the entries of its column
    std::unique_ptr<Int[]> next(new Int[n + 1]());
    std::unique_ptr<Int[]> own(new Int[n]());
    if (any)
        for (Int i = 1; i <= n; ++i)
            for (Int k = ia1[i]; k < ia1[i + 1]; ++k) {
                const Int j = ja1[k];
                ++next[j - 1];
                if (j != i) ++own[i - 1];
            }
    for (Int i = 0; i < n; ++i) next[i] += own[i];
    shape(C, n, A.nc > n ? A.nc : n, next.get());
    if (!any) return C;
    // own entries at the front of their row, the column's entries after
    // them in the order of the rows that hold them
    for (Int i = 0; i < n; ++i) own[i] += next[i];
    R *val = C.val.get();
    with_columns(C, [&](auto *col) {
        using J = std::remove_pointer_t<decltype(col)>;
        for (Int i = 1; i <= n; ++i) {
            Int front = next[i - 1];
            for (Int k = ia1[i]; k < ia1[i + 1]; ++k) {
                const Int j = ja1[k];
                if (j != i) {
                    col[front] = static_cast<J>(j);
                    val[front++] = a1[k];
                }
                const Int q = own[j - 1]++;
                col[q] = static_cast<J>(i);
                val[q] = a1[k];
            }
        }
    });
    return C;
}

template <class R> RowCopyT<R> transposed_rows(const CsrMatrixT<R> &F) {
    RowCopyT<R> C;
    if (F.nr <= 0 || F.nc <= 0) return C;
    const Int m = F.nc;
    const bool any = csr_has_entries(F);
    const Int *ia1 = F.ia - 1, *ja1 = F.ja - 1;
    const R *a1 = F.a - 1;
    std::unique_ptr<Int[]> next(new Int[m + 1]());
    if (any)
        for (Int k = ia1[1]; k < ia1[F.nr + 1]; ++k) ++next[ja1[k] - 1];
    shape(C, m, F.nr, next.get());
    if (!any) return C;
    R *val = C.val.get();
    with_columns(C, [&](auto *col) {
        using J = std::remove_pointer_t<decltype(col)>;
        for (Int i = 1; i <= F.nr; ++i)
            for (Int k = ia1[i]; k < ia1[i + 1]; ++k) {
                const Int q = next[ja1[k] - 1]++;
                col[q] = static_cast<J>(i);
                val[q] = a1[k];
            }
    });
    return C;
}

template RowCopyT<double> symmetric_rows<double>(const CsrMatrixT<double> &);
template RowCopyT<float> symmetric_rows<float>(const CsrMatrixT<float> &);
template RowCopyT<double> transposed_rows<double>(const CsrMatrixT<double> &);
template RowCopyT<float> transposed_rows<float>(const CsrMatrixT<float> &);

}  // namespace korvane
