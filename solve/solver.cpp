// Solve driver: scales the system by the first level's symmetric scaling,
// sizes the shared work buffer, runs the reverse-communication loop of the
// chosen Krylov method (products by DSYMmatvec, preconditioning by the
// multilevel solve), undoes the scaling and records statistics.
#include "solve/solver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/alloc.h"
#include "core/blas.h"
#include "core/flags.h"
#include "core/params.h"
#include "core/runtime.h"
#include "solve/amgsol.h"
#include "solve/bcg.h"
#include "solve/fpcg.h"
#include "solve/gmres.h"
#include "solve/krylov.h"
#include "solve/matvec.h"
#include "solve/sbcg.h"
#include "solve/sqmr.h"

extern "C" {
typedef void KrylovMethod(const Int *, const double *, double *, Int *, double *, double *);
}

namespace korvane {
namespace {

KrylovMethod *method_by_code(Int solvercode) {
    switch (solvercode) {
        case 1: return dpcg_;
        case 2: return dsymbcg_;
        case 3: return dbcg_;
        case 4: return dsymqmr_;
        case 8: return dgmres_;
        case 9: return dfgmres_;
        case 21: return dfpcg_;
        default: return nullptr;
    }
}

// The first level's scaling factor i (0-based), widened to double for a
// single-precision chain.
struct Scaling {
    const double *d = nullptr;
    const float *f = nullptr;
    double operator[](Int i) const { return d ? d[i] : static_cast<double>(f[i]); }
};

double user_seconds() {
    float user = 0, system = 0;
    evaluate_time(&user, &system);
    return static_cast<double>(user);
}

// a(k) of row i, column j := a(k) * col(j) * row(i), or the inverse.
void scale_matrix(CsrMatrix &A, const Scaling &row, const Scaling &col, bool undo) {
    for (Int i = 0; i < A.nr; ++i)
        for (Int k = A.ia[i] - 1; k < A.ia[i + 1] - 1; ++k) {
            const Int j = A.ja[k] - 1;
            if (undo)
                A.a[k] = A.a[k] / (col[j] * row[i]);
            else
                A.a[k] = A.a[k] * col[j] * row[i];
        }
}

// Right-hand sides and initial guesses whose largest entry lies within
// 2^+-16 are solved as given; others are multiplied by the power of two
// that brings that entry to [1, 2). A power of two changes no digit, so the
// iterates are those of the same system at a scale where squares of the
// residual (CG's rho^2, the dot products of a single-precision
// preconditioner) neither overflow nor underflow.
constexpr int kFreeExponent = 16;

int normalizing_exponent(Int n, const double *rhs, const double *sol) {
    double big = 0.0;
    for (Int i = 0; i < n; ++i) big = std::max(big, std::max(std::fabs(rhs[i]), std::fabs(sol[i])));
    if (!(big > 0.0) || !std::isfinite(big)) return 0;
    const int e = std::ilogb(big);
    return std::abs(e) <= kFreeExponent ? 0 : -e;
}

void scale_by_power_of_two(Int n, double *v, int e) {
    if (e == 0) return;
    for (Int i = 0; i < n; ++i) v[i] = std::ldexp(v[i], e);
}

// norm2(D^-1 (rhs - A sol)) / norm2(D^-1 rhs) for the scaled system
// (D A D) y = D b: the relative residual norm(b - A x) / norm(b) of the
// caller's system, whatever power of two the scaled system was brought to.
// w holds n reals of scratch.
double true_relative_residual(const CsrMatrix &A, const Scaling &colscal, const double *rhs, const double *sol,
                              double *w) {
    const Int n = A.nr;
    DSYMmatvec(sol, w, A);
    for (Int i = 0; i < n; ++i) w[i] = (rhs[i] - w[i]) / colscal[i];
    const double rnorm = blas::nrm2(n, w, 1);
    for (Int i = 0; i < n; ++i) w[i] = rhs[i] / colscal[i];
    const double bnorm = blas::nrm2(n, w, 1);
    return bnorm > 0.0 ? rnorm / bnorm : 0.0;
}

}  // namespace

Int solver_precond_length(const LevelRecord *PREC, const FactorParams *param, Int n) {
    const Int amgcode = param->iparam[IP_AMGCODE];
    const Int ncoarse = param->iparam[IP_NCOARSE];
    const Int m = param->iparam[IP_KRYLOV + KI_RESTART];
    Int G = 0, H = 0;
    if (amgcode == 1 || amgcode == 2) {
        // nB and the links sit at the same offsets in both record layouts
        const Int S = PREC->issingle
                          ? amg_remaining_sum(reinterpret_cast<const SLevelRecord *>(PREC))
                          : amg_remaining_sum(PREC);
        if (amgcode == 1) {
            G = 2 * S;
            H = ncoarse < 0 ? (2 * m + 6) * S : 0;
        } else {
            G = 3 * n + 2 * S;
            H = ncoarse < 0 ? 2 * n + (2 * m + 8) * S : 0;
        }
    }
    return 4 * n + std::max(n, G) + H;
}

Int spd_amg_solve(CsrMatrix *A, LevelRecord *PREC, FactorParams *param, double *rhs, double *sol,
                  bool restore_inputs) {
    korvane_dummy_000();
    const double t0 = user_seconds();
    const Int n = A->nr;

    Scaling rowscal, colscal;
    if (PREC->issingle) {
        const SLevelRecord *s = reinterpret_cast<const SLevelRecord *>(PREC);
        rowscal.f = s->rowscal;
        colscal.f = s->colscal;
    } else {
        rowscal.d = PREC->rowscal;
        colscal.d = PREC->colscal;
    }

    // Decode the solver options (only the order of the header is read).
    CsrMatrix header = *A;
    header.a = nullptr;
    DSPDAMGsetupparameters(header, param, 1);

    Int *ki = krylov_ints(param) - 1;
    double *kr = krylov_reals(param) - 1;

    // Size the work buffer before anything is scaled, so that a failed
    // allocation leaves A, rhs and sol as given. The recorded size changes
    // only once the allocation has succeeded; the buffer is never shrunk.
    const Int precond_len = solver_precond_length(PREC, param, n);
    const Int total = precond_len + ki[KI_WORKLEN];
    if (param->ndbuff == 0) {
        param->dbuff = alloc_array<double>(total, "spdAMGsolver:dbuff");
        param->ndbuff = total;
    } else if (total > param->ndbuff) {
        param->dbuff = realloc_array<double>(param->dbuff, total, "spdAMGsolver:dbuff");
        param->ndbuff = total;
    }
    double *kwork = param->dbuff + precond_len;

    scale_matrix(*A, rowscal, colscal, false);
    for (Int i = 0; i < n; ++i) {
        sol[i] = sol[i] / colscal[i];
        rhs[i] = rhs[i] * colscal[i];
    }
    const int e = normalizing_exponent(n, rhs, sol);
    scale_by_power_of_two(n, rhs, e);
    scale_by_power_of_two(n, sol, e);
    param->dparam[DP_TRUE_RESIDUAL] = 0.0;

    ki[KI_STATUS] = 0;
    for (int k = KI_NMATVEC; k <= KI_NRESIDMV; ++k) ki[k] = 0;
    ki[KI_SPARE] = 0;
    for (int k = KR_REFNORM; k <= KRYLOV_SLOTS; ++k) kr[k] = 0.0;

    Int nprod = 0;
    double tprod = 0.0;
    // The level scaling first and the power of two last, so that a caller's
    // value near the end of the range does not overflow on the way back.
    auto unscale_vectors = [&](bool with_rhs) {
        for (Int i = 0; i < n; ++i) sol[i] = sol[i] * colscal[i];
        scale_by_power_of_two(n, sol, -e);
        if (with_rhs) {
            for (Int i = 0; i < n; ++i) rhs[i] = rhs[i] / colscal[i];
            scale_by_power_of_two(n, rhs, -e);
        }
    };

    // A x = 0 has the answer x = 0 (A is SPD): no method is run, which
    // would only break down on the zero residual.
    const bool zero_rhs = std::all_of(rhs, rhs + n, [](double v) { return v == 0.0; });
    if (zero_rhs) std::fill(sol, sol + n, 0.0);

    // entry lists of the short-row levels for the many plain sweeps of the run
    FlatFactors flat;
    if (!PREC->issingle && !zero_rhs && runs_plain_solve(param)) flat_factors(PREC, param, &flat);
    auto precondition = [&](const double *x, double *y) {
        if (PREC->issingle)
            DSPDAMGsol_internal(PREC, param, x, y, param->dbuff);
        else
            amg_sol_internal(PREC, param, x, y, param->dbuff, &flat);
    };

    try {
        KrylovMethod *method = zero_rhs ? nullptr : method_by_code(param->iparam[IP_SOLVERCODE]);
        Int nn = n;
        bool running = method != nullptr;
        while (running) {
            method(&nn, rhs, sol, ki + 1, kr + 1, kwork);
            double *x = kwork + ki[KI_XPOS] - 1;
            double *y = kwork + ki[KI_YPOS] - 1;
            switch (ki[KI_STATUS]) {
                case KRQ_MATVEC:
                case KRQ_MATVEC_T: {
                    const double ta = user_seconds();
                    ++nprod;
                    DSYMmatvec(x, y, *A);
                    tprod += user_seconds() - ta;
                    break;
                }
                case KRQ_LEFT:
                case KRQ_LEFT_T:
                    if (ki[KI_SIDE] == 1)
                        precondition(x, y);
                    else
                        blas::copy(n, x, 1, y, 1);
                    break;
                case KRQ_RIGHT:
                case KRQ_RIGHT_T:
                    if (ki[KI_SIDE] == 2)
                        precondition(x, y);
                    else
                        blas::copy(n, x, 1, y, 1);
                    break;
                case KRQ_USERTEST:
                    break;  // the driver has no stopping test of its own
                default:
                    running = false;
                    break;
            }
        }
        if (method == nullptr) ki[KI_STATUS] = 0;
        // A method that stops on its own estimate (or on a recursively updated
        // residual) may stop far from the solution, for instance when the
        // preconditioner is singular: one product checks the answer.
        if (method != nullptr && ki[KI_STATUS] == KRS_CONVERGED) {
            const double rel = true_relative_residual(*A, colscal, rhs, sol, kwork);
            param->dparam[DP_TRUE_RESIDUAL] = rel;
            if (!(rel <= kTrueResidualFactor * kr[KR_RTOL])) ki[KI_STATUS] = KRS_INACCURATE;
        }
    } catch (...) {
        // leave the caller's data as it was given
        unscale_vectors(true);
        scale_matrix(*A, rowscal, colscal, true);
        throw;
    }

    unscale_vectors(restore_inputs);

    const double t1 = user_seconds();
    TimingRecord timing;
    MemoryRecord memory;
    read_globals(&timing, &memory);
    timing.t[5] = t1 - t0;
    timing.t[6] = nprod > 0 ? tprod / static_cast<double>(nprod) : 0.0;
    timing.t[8] = t1 - timing.t[8];
    write_globals(&timing, &memory);

    if (restore_inputs) scale_matrix(*A, rowscal, colscal, true);

    param->niter = ki[KI_NMATVEC];
    return ki[KI_STATUS];
}

}  // namespace korvane

extern "C" Int DSPDAMGsolver(CsrMatrix *A, LevelRecord *PREC, FactorParams *param, double *rhs,
                             double *sol) {
    return korvane::spd_amg_solve(A, PREC, param, rhs, sol, true);
}
