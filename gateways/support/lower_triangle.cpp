#include "support/lower_triangle.h"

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

}  // namespace korvane::mex
