/*
 * Looks for a nonpositive diagonal entry in compressed-column storage before factoring, and words
 * the message for a bad pivot met while factoring. Input values are printed so that they read back
 * exactly, computed pivots to four significant digits.
 */
#include "support/positive_definite.h"

#include <cstdio>
#include <cstdlib>

#include "support/mexgate.h"

namespace korvane::mex {

namespace {

// A computed pivot: its sign and magnitude matter, not its last digits.
std::string pivot_number(double v) {
    char buf[32];
    // Negative zero also equals 0, so it prints as "0" and not "-0".
    std::snprintf(buf, sizeof buf, "%.4g", v == 0 ? 0.0 : v);
    return buf;
}

}  // namespace

std::string exact_number(double v) {
    if (v == 0) return "0";
    char buf[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        // Seventeen significant digits reproduce any finite double, so the loop ends on an exact
        // text; 0.1 already stops at one digit.
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

void require_positive_diagonal(const mxArray *A) {
    const mwSize n = mxGetN(A);
    const mwIndex *jc = mxGetJc(A);
    const mwIndex *ir = mxGetIr(A);
    const double *pr = mxGetPr(A);
    for (mwSize k = 0; k < n; ++k) {
        double d = 0;
        // The whole column is scanned, so row indices need not be sorted; without a stored
        // diagonal entry d stays 0 and is refused.
        for (mwIndex q = jc[k]; q < jc[k + 1]; ++q)
            if (ir[q] == k) d = pr[q];
        // Written as a negation so that NaN, which fails every comparison, is refused too.
        if (!(d > 0)) {
            const std::string index = std::to_string(k + 1);
            fail(errid::kNotPositiveDefinite, "the matrix is not positive definite: A(" + index + "," + index + ") = " + exact_number(d) +
                 " <= 0");
        }
    }
}

std::string breakdown_line(const PivotBreakdown &b, BreakdownCause cause) {
    const std::string where = "pivot " + pivot_number(b.value) + " at row " + std::to_string(b.row);
    if (cause == BreakdownCause::SinglePrecision)
        return "single precision breaks down on this matrix (" + where +
               ") where double precision does not; use `options.mixedprecision' 0";
    if (cause == BreakdownCause::TestVector)
        return "the test-vector compensation breaks down on this matrix (" + where +
               ") where the factorization without it does not; use `options.typetv' \"none\"";
    return "the matrix is not positive definite (" + where + "); a smaller droptol cannot help";
}

}  // namespace korvane::mex
