// Products of a compressed-row matrix (1-based, passed by value) with a dense
// vector. x and y must be different arrays.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/row_copy.h"

namespace korvane {

// Rows a thread of the row-parallel products gets at least: shorter
// products run in the calling thread, where a parallel region would cost
// more than it saves.
constexpr Int kRowsPerThread = 4096;

// y(1..nr) := A x, rows split among the threads (the same bits for any count)
template <class R> void gnl_matvec(const R *x, R *y, const CsrMatrixT<R> &A);
// y(1..nc) := A^T x
template <class R> void gnl_mathvec(const R *x, R *y, const CsrMatrixT<R> &A);
// The same product as one loop over the entries instead of a loop per row
// (faster for short rows); row[q] is the 1-based row of the entry at
// position ia(1) + q. The updates of each y(j) keep their order.
template <class R> void gnl_mathvec_flat(const R *x, R *y, const CsrMatrixT<R> &A, const std::int32_t *row);
// y(1..nr) := A x for a symmetric A stored as one triangle: every stored
// off-diagonal entry stands for itself and its mirror
template <class R> void sym_matvec(const R *x, R *y, const CsrMatrixT<R> &A);
// y(1..C.nr) := C x from a row-wise copy, rows split among the threads: the
// bits of the product that C was copied for (sym_matvec for
// symmetric_rows(A), gnl_mathvec for transposed_rows(F)) for any thread count
template <class R> void rows_matvec(const R *x, R *y, const RowCopyT<R> &C);

// y := A x for a symmetric A stored as one triangle, by rows split among the
// threads: each y(j) from A's own row j and C = symmetric_columns(A), with
// the bits of sym_matvec.
template <class R> void sym_columns_matvec(const R *x, R *y, const CsrMatrixT<R> &A, const SymmetricColumns &C);

}  // namespace korvane

extern "C" {
void DGNLmatvec(const double *x, double *y, CsrMatrix A);
void SGNLmatvec(const float *x, float *y, SCsrMatrix A);
void DGNLmathvec(const double *x, double *y, CsrMatrix A);
void SGNLmathvec(const float *x, float *y, SCsrMatrix A);
void DSYMmatvec(const double *x, double *y, CsrMatrix A);
void SSYMmatvec(const float *x, float *y, SCsrMatrix A);
}
