// y = DSPDkorvanesol(PREC, b): one application of the multilevel
// preconditioner, y = M^-1 b, with the scaling of the first level.
#include <algorithm>

#include "core/alloc.h"
#include "core/flags.h"
#include "solve/amgsol.h"
#include "support/mexconv.h"
#include "support/mexgate.h"

namespace {

using namespace korvane::mex;

// Reals of dbuff that one application needs: the right-hand side and the
// result (2n) followed by the work array of the multilevel solve.
template <class R> Int apply_length(korvane::LevelRecordT<R> *first, const FactorParams *param) {
    const Int n = first->n;
    Int work = 2 * n;  // plain multilevel solve
    const Int amgcode = param->iparam[korvane::IP_AMGCODE];
    if (amgcode != 0 && !(param->iparam[korvane::IP_OPTBITS] & korvane::DISCARDA)) {
        const Int g = korvane::amg_remaining_sum(first);
        const Int nrestart = param->iparam[korvane::IP_KRYLOV + 5];
        const Int inner =
            param->iparam[korvane::IP_NCOARSE] < 0 ? korvane::amg_inner_area(first, nrestart, amgcode) : 0;
        if (amgcode == 1)
            work = n + 2 * g + inner;
        else
            work = 2 * n + 2 * (g + n) + inner;
    }
    return std::max<Int>(5 * n, 2 * n + work);
}

// dst(i) := src(i) s(i)
template <class R> void scaled_copy(double *dst, const double *src, const R *s, Int n) {
    for (Int i = 0; i < n; ++i) dst[i] = src[i] * static_cast<double>(s[i]);
}

void apply_gateway(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    if (nrhs != 2) fail(errid::kNargin, "Two input arguments required.");
    if (nlhs != 1) fail(errid::kNargout, "One output argument is required.");
    const Preconditioner pre = find_preconditioner(prhs[0], HandleMatch::Exact);
    require_complete(pre);
    LevelRecord *first = pre.level;
    FactorParams *param = pre.param;
    const Int n = first->n;

    // a real full double vector with exactly n entries
    const double *bp = require_double_vector(prhs[1], n, "the right-hand side");

    const Int need = first->issingle ? apply_length(reinterpret_cast<SLevelRecord *>(first), param)
                                     : apply_length(first, param);
    const Int size = std::max(param->ndbuff, need);
    if (size > param->ndbuff || !param->dbuff) {
        param->dbuff = static_cast<double *>(
            ReAlloc(param->dbuff, korvane::checked_bytes(size, sizeof(double), "DSPDkorvanesol:rhs"),
                    "DSPDkorvanesol:rhs"));
        param->ndbuff = size;
    }
    double *rhs = param->dbuff, *sol = param->dbuff + n, *work = param->dbuff + 2 * n;

    plhs[0] = mxCreateDoubleMatrix(n, 1, mxREAL);
    if (n == 0) return;
    if (first->issingle) scaled_copy(rhs, bp, reinterpret_cast<SLevelRecord *>(first)->rowscal, n);
    else scaled_copy(rhs, bp, first->rowscal, n);
    korvane::amg_cycle_messages_reset();
    DSPDAMGsol_internal(first, param, rhs, sol, work);
    double *y = mxGetPr(plhs[0]);
    if (first->issingle) scaled_copy(y, sol, reinterpret_cast<SLevelRecord *>(first)->colscal, n);
    else scaled_copy(y, sol, first->colscal, n);
}

}  // namespace

KORVANE_MEX_ENTRY(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    run_gateway([&] { apply_gateway(nlhs, plhs, nrhs, prhs); });
}
