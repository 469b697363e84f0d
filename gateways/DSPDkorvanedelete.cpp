// DSPDkorvanedelete(PREC): releases the native records of a preconditioner.
// The handles are removed from the registry first, so any later use of PREC,
// a second release included, is refused.
#include "core/alloc.h"
#include "core/chain.h"
#include "core/factor_driver.h"
#include "core/params.h"
#include "core/registry.h"
#include "support/mexconv.h"
#include "support/mexgate.h"

namespace {

using namespace korvane::mex;

void release_gateway(int nlhs, int nrhs, const mxArray *prhs[]) {
    if (nrhs != 1) fail(errid::kNargin, "One input arguments required.");
    if (nlhs > 0) fail(errid::kNargout, "No output arguments.");
    if (!mxIsStruct(prhs[0])) fail(errid::kInvalidHandle, "Input must be a structure.");
    const Preconditioner pre = find_preconditioner(prhs[0], HandleMatch::Prefix);
    korvane::registry_remove(pre.ptr_handle, pre.param_handle);
    // the saved state of a factorization waiting for a test vector, the
    // single-precision buffers of a mixed chain, the chain, the buffers of
    // the record, the texts it owns, the records
    korvane::spd_amg_release_mixed_buffers(pre.param);
    korvane::spd_amg_release_saved_state(pre.param);
    DSPDAMGdelete(CsrMatrix(), pre.level, pre.param);
    korvane::release_option_texts(pre.param);
    FRee(pre.param);
    FRee(pre.level);
}

}  // namespace

KORVANE_MEX_ENTRY(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    (void)plhs;
    run_gateway([&] { release_gateway(nlhs, nrhs, prhs); });
}
