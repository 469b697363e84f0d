// Reorder callback "amd": scaling preamble, then approximate minimum degree
// (SuiteSparse AMD, long-integer interface) on the stored pattern of the
// level, which AMD symmetrizes itself. The level's own ia/ja are shifted to
// 0-based for the call and shifted back on every path.
#include <amd.h>

#include <cstddef>
#include <cstdio>

#include "reorder/amd_alloc.h"
#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"

namespace korvane {
namespace {

template <class R>
Int perm_amd(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    const Int st = scaling_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;

    const Int n = A.nc;
    for (Int i = 0; i <= n; ++i) --A.ia[i];
    const Int nnz = A.ia[n];
    for (Int k = 0; k < nnz; ++k) --A.ja[k];

    double control[AMD_CONTROL], info[AMD_INFO];
    amd_l_defaults(control);
    Int status;
    {
        // AMD's work arrays go into the kernel's work buffers, free while
        // the ordering runs, and into the free tails of the factor storage
        // that the driver lends (the level matrix lies outside them)
        auto bytes = [](const void *tail, Int count, std::size_t size) {
            return tail != nullptr && count > 0 ? static_cast<std::size_t>(count) * size : std::size_t(0);
        };
        const AmdWorkspaceScope::Region lent[] = {
            {param->ibuff, bytes(param->ibuff, param->nibuff, sizeof(Int)), true},
            {param->dbuff, bytes(param->dbuff, param->ndbuff, sizeof(R)), true},
            {param->ispare, bytes(param->ispare, param->nispare, sizeof(Int)), false},
            {param->dspare, bytes(param->dspare, param->ndspare, sizeof(R)), false}};
        AmdWorkspaceScope pages(lent);
        status = amd_l_order(n, A.ia, A.ja, p, control, info);
    }

    for (Int k = 0; k < nnz; ++k) ++A.ja[k];
    for (Int i = 0; i <= n; ++i) ++A.ia[i];

    if (status < 0) return status;  // out of memory or invalid pattern
    for (Int k = 0; k < n; ++k) {
        invq[p[k]] = k + 1;
        ++p[k];
    }
    *nB = n;
    return 0;  // AMD_OK, or AMD_OK_BUT_JUMBLED (unsorted/duplicate entries)
}

}  // namespace
}  // namespace korvane

extern "C" {
Int DGNLperm_amd(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param) {
    return korvane::perm_amd(A, rowscal, colscal, p, invq, nB, param);
}
Int SGNLperm_amd(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param) {
    return korvane::perm_amd(A, rowscal, colscal, p, invq, nB, param);
}
}
