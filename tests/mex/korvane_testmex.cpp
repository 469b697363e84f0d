// Test-only module: proves the host, the module build and the core library.
// korvane_testmex('eps') -> [dgeteps, sgeteps]
// korvane_testmex('alloc', nbytes) -> allocates and frees nbytes via MAlloc
// korvane_testmex('sort', keys) -> keys sorted by dqsort_
// korvane_testmex('blasthreads') -> the BLAS thread count (0: no control)
// korvane_testmex('blasthreads', k) -> sets the count to k, returns the old one
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/blas_threads.h"
#include "core/runtime.h"
#include "core/sort.h"
#include "support/mexgate.h"

KORVANE_MEX_ENTRY(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    (void)nlhs;
    korvane::mex::run_gateway([&] {
        if (nrhs < 1 || !mxIsChar(prhs[0])) korvane::mex::fail("korvane_testmex: first argument must be a command");
        char cmd[32];
        mxGetString(prhs[0], cmd, sizeof cmd);
        if (!std::strcmp(cmd, "eps")) {
            plhs[0] = mxCreateDoubleMatrix(1, 2, mxREAL);
            double *out = mxGetPr(plhs[0]);
            out[0] = dgeteps();
            out[1] = sgeteps();
        } else if (!std::strcmp(cmd, "alloc")) {
            if (nrhs < 2) korvane::mex::fail("korvane_testmex: alloc needs a size");
            const auto n = static_cast<std::int64_t>(mxGetScalar(prhs[1]));
            void *p = MAlloc(n, "testmex:block");
            FRee(p);
            plhs[0] = mxCreateDoubleScalar(1);
        } else if (!std::strcmp(cmd, "sort")) {
            if (nrhs < 2 || !mxIsDouble(prhs[1])) korvane::mex::fail("korvane_testmex: sort needs keys");
            const std::int64_t n = static_cast<std::int64_t>(mxGetNumberOfElements(prhs[1]));
            std::vector<std::int64_t> keys(n), stack(n + 1, 0);
            std::vector<double> vals(n, 0.0);
            const double *in = mxGetPr(prhs[1]);
            for (std::int64_t i = 0; i < n; ++i) keys[i] = static_cast<std::int64_t>(in[i]);
            std::int64_t nn = n;
            dqsort_(vals.data(), keys.data(), stack.data(), &nn);
            plhs[0] = mxCreateDoubleMatrix(1, n, mxREAL);
            double *out = mxGetPr(plhs[0]);
            for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<double>(keys[i]);
        } else if (!std::strcmp(cmd, "blasthreads")) {
            const int before = korvane::blas_thread_count();
            if (nrhs >= 2) korvane::set_blas_thread_count(static_cast<int>(mxGetScalar(prhs[1])));
            plhs[0] = mxCreateDoubleScalar(before);
        } else {
            korvane::mex::fail(std::string("korvane_testmex: unknown command ") + cmd);
        }
    });
}
