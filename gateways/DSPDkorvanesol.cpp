// y = DSPDkorvanesol(PREC, b): one application of the multilevel
// preconditioner, y = M^-1 b, with the scaling of the first level.
#include <algorithm>

#include "core/alloc.h"
#include "core/blas_threads.h"
#include "core/flags.h"
#include "solve/amgsol.h"
#include "solve/solve_scaling.h"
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

void apply_gateway(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const korvane::OneBlasThread one_blas_thread;
    if (nrhs != 2) fail(errid::kNargin, "Two input arguments required.");
    if (nlhs != 1) fail(errid::kNargout, "One output argument is required.");
    const Preconditioner pre = find_preconditioner(prhs[0], HandleMatch::Exact);
    require_complete(pre);
    LevelRecord *first = pre.level;
    FactorParams *param = pre.param;
    const Int n = first->n;

    // a real full double vector with exactly n entries, all finite
    const double *bp = require_double_vector(prhs[1], n, "the right-hand side");
    require_finite(prhs[1], "the right-hand side b");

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
    // rhs := 2^e D b and y := 2^-e D sol, D the first level's scaling. A
    // single chain takes b at a power of two 2^e that float holds, when b
    // lies outside that range (e = 0 otherwise, and always for a double
    // chain): the result is that of b at scale 1, times the scale.
    korvane::LevelScaling rowscal, colscal;
    korvane::first_level_scaling(first, param, &rowscal, &colscal);
    std::copy(bp, bp + n, rhs);
    const int e = first->issingle ? korvane::single_apply_exponent(n, rhs, rowscal) : 0;
    korvane::scale_solve_rhs(n, rhs, rowscal, e, false);
    korvane::amg_cycle_messages_reset();
    DSPDAMGsol_internal(first, param, rhs, sol, work);
    double *y = mxGetPr(plhs[0]);
    std::copy(sol, sol + n, y);
    korvane::scale_solve_sol(n, y, colscal, e, true);
}

}  // namespace

KORVANE_MEX_ENTRY(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    run_gateway([&] { apply_gateway(nlhs, plhs, nrhs, prhs); });
}
