// Naming a matrix that is given as SPD but is not (or that single precision
// cannot factor): the diagonal check before a factorization, and the line
// that names the cause of a pivot <= 0 the factorization met.
#pragma once

#include <string>

#include "core/records.h"
#include "mex.h"

namespace korvane::mex {

// Refuses the square real sparse A when a diagonal entry is <= 0 (a missing
// one counts as 0), which proves that A is not positive definite: "the
// matrix is not positive definite: A(k,k) = v <= 0" for the first such k.
void require_positive_diagonal(const mxArray *A);

enum class BreakdownCause {
    NotPositiveDefinite,  // the matrix: also the double factorization without a test vector meets one
    SinglePrecision,      // only the single-precision factorization meets one
    TestVector,           // only the factorization with the test-vector compensation meets one
};

// The line that follows a factorization error whose factorization met the
// pivot <= 0 of b (b.row > 0).
std::string breakdown_line(const PivotBreakdown &b, BreakdownCause cause);

// v as the messages show a value read from the input: the shortest text
// that reads back as v (0 for either zero).
std::string exact_number(double v);

}  // namespace korvane::mex
