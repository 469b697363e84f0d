// The gateways read only the lower triangle of a symmetric matrix; a matrix
// given as its upper triangle (the form chol returns) would silently reduce
// to its diagonal.
#pragma once

#include "mex.h"

namespace korvane::mex {

// True when the square sparse A stores entries above its diagonal but none
// below it.
bool stores_upper_triangle_only(const mxArray *A);

// Prints a warning on the console when stores_upper_triangle_only(A).
void warn_if_upper_triangle_only(const mxArray *A);

}  // namespace korvane::mex
