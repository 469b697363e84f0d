// Cholesky factor of a symmetric positive definite matrix held as its packed
// lower triangle, and the solves with it: the dense last level of the
// hierarchy. The layout is LAPACK's "L" packed storage: columns one after the
// other, column j (1-based) holding rows j..n, so entry (i, j), i >= j, is at
// position i + (j - 1)(2n - j)/2 (1-based).
//
// Every entry of the factor is formed in one fixed order: a(i,j) minus
// L(i,k) L(j,k) for k = 1, 2, ..., j-1, one rounding per product and per
// subtraction; the diagonal is the square root of the result and the column
// below it is divided by it. The panel width only groups that work for the
// cache and changes no bit of the result.
#pragma once

#include <cstdint>

namespace korvane {

// Columns per panel of the blocked factorization. Measured on order 3000:
// 1.75 s with 8 columns, 1.21 s with 32, 1.13 s with 64, 1.09 s with 128
// (order 1000: about 42 ms for all of them).
constexpr std::int64_t kCholeskyPanel = 64;

// Factors ap in place. Returns 0, -1 for n < 0 or a panel width below 1, or
// k > 0 when the leading minor of order k is not positive definite (its
// pivot, as updated, is left at the diagonal position and the columns from k
// on are not finished).
template <class R> std::int64_t packed_cholesky_lower(std::int64_t n, R *ap, std::int64_t panel = kCholeskyPanel);

// Solves L L^T X = B in place for nrhs columns of b (leading dimension ldb)
// with the factor left by packed_cholesky_lower. Returns 0, or -1 for a
// negative n or nrhs or ldb < max(1, n).
template <class R>
std::int64_t packed_cholesky_solve(std::int64_t n, std::int64_t nrhs, const R *ap, R *b, std::int64_t ldb);

}  // namespace korvane
