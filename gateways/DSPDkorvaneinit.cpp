// options = DSPDkorvaneinit(A, options): the SPD defaults of every option key.
#include "core/params.h"
#include "support/init_gateway.h"
#include "support/mexgate.h"

KORVANE_MEX_ENTRY(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    korvane::mex::run_gateway(
        [&] { korvane::mex::init_gateway(nlhs, plhs, nrhs, prhs, DSPDAMGinit); });
}
