// The gateways read only the lower triangle of a symmetric matrix; a matrix
// given as its upper triangle (the form chol returns) would silently reduce
// to its diagonal, and a matrix that is not symmetric would silently be
// replaced by the symmetric matrix of its lower triangle.
#pragma once

#include "mex.h"

namespace korvane::mex {

// True when the square sparse A stores entries above its diagonal but none
// below it.
bool stores_upper_triangle_only(const mxArray *A);

// Prints a warning on the console when stores_upper_triangle_only(A).
void warn_if_upper_triangle_only(const mxArray *A);

// A pair of mirrored entries of A: A(row, col) below the diagonal and
// A(col, row) above it, 1-based; an entry that is not stored counts as 0.
struct MirroredPair {
    mwIndex row = 0, col = 0;
    double lower = 0, upper = 0;
};

// True when the square sparse A stores entries on both sides of its
// diagonal and a mirrored pair differs by more than 8 eps times the larger
// magnitude of the two; *first is then the first such pair in the order of
// the lower triangle (by column, then by row). One pass over the entries.
bool find_asymmetric_pair(const mxArray *A, MirroredPair *first);

// Prints the warning that A is not symmetric and only its lower triangle
// is used, naming the pair.
void print_asymmetry_warning(const MirroredPair &pair);

// Prints that warning, once, when find_asymmetric_pair(A) finds a pair.
void warn_if_not_symmetric(const mxArray *A);

}  // namespace korvane::mex
