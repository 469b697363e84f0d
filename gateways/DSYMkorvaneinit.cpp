// options = DSYMkorvaneinit(A, options): the defaults of every option key
// for symmetric indefinite matrices.
#include "core/params_init_general.h"
#include "support/init_gateway.h"
#include "support/mexgate.h"

KORVANE_MEX_ENTRY(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    korvane::mex::run_gateway(
        [&] { korvane::mex::init_gateway(nlhs, plhs, nrhs, prhs, DSYMAMGinit); });
}
