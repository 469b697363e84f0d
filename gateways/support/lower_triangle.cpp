#include "support/lower_triangle.h"

#include <cmath>
#include <limits>
#include <memory>

#include "support/mexgate.h"

namespace korvane::mex {

bool stores_upper_triangle_only(const mxArray *A) {
    const mwSize n = mxGetN(A);
    const mwIndex *jc = mxGetJc(A);
    const mwIndex *ir = mxGetIr(A);
    bool upper = false;
    // A symmetric matrix stored whole or as its lower triangle has an entry
    // below the diagonal in one of its first columns, which ends the scan.
    for (mwSize k = 0; k < n; ++k)
        for (mwIndex q = jc[k]; q < jc[k + 1]; ++q) {
            if (ir[q] > k) return false;
            upper = upper || ir[q] < k;
        }
    return upper;
}

void warn_if_upper_triangle_only(const mxArray *A) {
    if (!stores_upper_triangle_only(A) || !warning_enabled(Warning::UpperTriangleOnly)) return;
    mexPrintf("!!! KORVANE Warning !!!\n");
    mexPrintf("A has entries above its diagonal but none below it: only the lower triangle\n"
              "of A is read (A is taken as symmetric), so only its diagonal is used. Pass the\n"
              "whole symmetric matrix or its lower triangle (U' for U = triu(A)).\n");
}

namespace {

// Whether both sides of the diagonal hold an entry; the scan usually ends
// within the first columns.
bool stores_both_triangles(mwSize n, const mwIndex *jc, const mwIndex *ir) {
    bool upper = false, lower = false;
    for (mwSize k = 0; k < n && !(upper && lower); ++k)
        for (mwIndex q = jc[k]; q < jc[k + 1]; ++q) {
            upper = upper || ir[q] < k;
            lower = lower || ir[q] > k;
        }
    return upper && lower;
}

bool differ(double a, double b) {
    const double eps = std::numeric_limits<double>::epsilon();
    return std::fabs(a - b) > 8 * eps * std::fmax(std::fabs(a), std::fabs(b));
}

}  // namespace

bool find_asymmetric_pair(const mxArray *A, MirroredPair *first) {
    const mwSize n = mxGetN(A);
    const mwIndex *jc = mxGetJc(A);
    const mwIndex *ir = mxGetIr(A);
    const double *pr = mxGetPr(A);
    if (!stores_both_triangles(n, jc, ir)) return false;

    // The host keeps the rows of a column ascending. Column k is walked in
    // order; an entry (r, k) above the diagonal meets its mirror (k, r) in
    // column r < k, whose entries below the diagonal are reached in
    // ascending row order as k grows: next[r] is the first of them not yet
    // met, set once the upper part of column r has been walked. A lower
    // entry passed over has no mirror above the diagonal.
    std::unique_ptr<mwIndex[]> next(new mwIndex[n]);
    bool found = false;
    auto consider = [&](mwIndex row, mwIndex col, double lower, double upper) {
        if (!differ(lower, upper)) return;
        if (found && (col > first->col || (col == first->col && row > first->row))) return;
        found = true;
        first->row = row, first->col = col, first->lower = lower, first->upper = upper;
    };
    for (mwSize k = 0; k < n; ++k) {
        mwIndex q = jc[k];
        for (; q < jc[k + 1] && ir[q] < k; ++q) {
            const mwIndex r = ir[q];  // entry (r, k), mirror (k, r) in column r
            mwIndex &m = next[r];
            for (; m < jc[r + 1] && ir[m] < k; ++m) consider(ir[m] + 1, r + 1, pr[m], 0.0);
            if (m < jc[r + 1] && ir[m] == k) {
                consider(k + 1, r + 1, pr[m], pr[q]);
                ++m;
            } else {
                consider(k + 1, r + 1, 0.0, pr[q]);
            }
        }
        next[k] = (q < jc[k + 1] && ir[q] == k) ? q + 1 : q;  // past the diagonal
    }
    // lower entries left over have no mirror either
    for (mwSize r = 0; r < n; ++r)
        for (mwIndex m = next[r]; m < jc[r + 1]; ++m) consider(ir[m] + 1, r + 1, pr[m], 0.0);
    return found;
}

void print_asymmetry_warning(const MirroredPair &pair) {
    mexPrintf("!!! KORVANE Warning !!!\n");
    mexPrintf("A is not symmetric: A(%llu,%llu) = %.16g and A(%llu,%llu) = %.16g differ.\n"
              "Only the lower triangle of A is used (A is taken as symmetric).\n",
              static_cast<unsigned long long>(pair.row), static_cast<unsigned long long>(pair.col), pair.lower,
              static_cast<unsigned long long>(pair.col), static_cast<unsigned long long>(pair.row), pair.upper);
}

void warn_if_not_symmetric(const mxArray *A) {
    MirroredPair pair;
    if (find_asymmetric_pair(A, &pair) && warning_enabled(Warning::NonSymmetric)) print_asymmetry_warning(pair);
}

}  // namespace korvane::mex
