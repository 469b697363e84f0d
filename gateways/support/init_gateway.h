// The one gateway of the three option defaults programs; each build passes
// its defaults routine.
#pragma once

#include "core/records.h"
#include "mex.h"

namespace korvane::mex {

using DefaultsRoutine = void (*)(CsrMatrix A, FactorParams *param);

// [options] = XXXkorvaneinit(A, options): every field of element 1 of
// options whose name is an option key is replaced by the default of the
// build for the order of A; the other fields pass through.
void init_gateway(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[],
                  DefaultsRoutine defaults);

}  // namespace korvane::mex
