// Row-wise copies of sparse matrices for products in gather form: each row
// of the copy lists exactly the terms that one entry y(i) of a product
// receives, in the order in which the scatter form of that product adds
// them. A gather over such a row then rounds exactly as the scatter does,
// and the rows are independent of one another, so that they can be split
// among threads without changing a bit.
#pragma once

#include <cstdint>
#include <memory>

#include "core/records.h"

namespace korvane {

// Whether A stores an entry. A block without entries (an empty coupling of
// two levels, say) may carry null column and value arrays, to which 1-based
// views must not be formed.
template <class R> bool csr_has_entries(const CsrMatrixT<R> &A) {
    return A.nr > 0 && A.ia != nullptr && A.ja != nullptr && A.a != nullptr && A.ia[A.nr] > A.ia[0];
}

template <class R> struct RowCopyT {
    Int nr = 0;                                // rows
    Int nc = 0;                                // columns
    std::unique_ptr<Int[]> start;              // nr + 1 offsets into col/val, 0-based
    std::unique_ptr<std::int32_t[]> col32;     // 1-based columns, when nc fits 32 bits
    std::unique_ptr<Int[]> col64;              // 1-based columns otherwise
    std::unique_ptr<R[]> val;

    bool made() const { return start != nullptr; }
    Int entries() const { return made() ? start[nr] : 0; }
};

// The full symmetric matrix by rows for a symmetric A stored as one
// triangle (sym_matvec's input): row j lists first the off-diagonal entries
// that A stores in row j, in their stored order, then every stored entry
// (i, j) of column j, rows i ascending (the diagonal among them). That is
// the order in which sym_matvec adds the terms of y(j). An A without rows
// gives a copy that is not made().
template <class R> RowCopyT<R> symmetric_rows(const CsrMatrixT<R> &A);

// The column part of a symmetric A stored as one triangle, for its product
// in gather form without a copy of its values: row j lists every stored
// entry (i, j) of column j, rows i ascending (the diagonal among them), by
// its row i and its 0-based position in A's arrays. Preceded by the
// off-diagonal entries of A's own row j in their stored order, these are the
// terms of y(j) in the order sym_matvec adds them (see symmetric_rows), at
// a third of symmetric_rows' memory. Not made() where A has no rows, or its
// rows or stored entries do not fit 32 bits.
struct SymmetricColumns {
    Int nr = 0;
    std::unique_ptr<std::int32_t[]> start;  // nr + 1 offsets into row/at, 0-based
    std::unique_ptr<std::int32_t[]> row;    // 1-based row i of each entry (i, j)
    std::unique_ptr<std::int32_t[]> at;     // its 0-based position in A.ja, A.a
    bool made() const { return start != nullptr; }
    Int entries() const { return made() ? start[nr] : 0; }
};

template <class R> SymmetricColumns symmetric_columns(const CsrMatrixT<R> &A);

// F^T by rows: row j lists the stored entries (i, j) of F, rows i ascending
// (the order of gnl_mathvec and gnl_mathvec_flat). F without rows or columns
// gives a copy that is not made().
template <class R> RowCopyT<R> transposed_rows(const CsrMatrixT<R> &F);

}  // namespace korvane
