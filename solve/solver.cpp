// Solve driver: scales the system by the first level's symmetric scaling,
// sizes the shared work buffer, runs the reverse-communication loop of the
// chosen Krylov method (products with A by rows, preconditioning by the
// multilevel solve), undoes the scaling and records statistics.
#include "solve/solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "core/alloc.h"
#include "core/blas.h"
#include "core/coupling_copies.h"
#include "core/flags.h"
#include "core/parallel.h"
#include "core/params.h"
#include "core/runtime.h"
#include "solve/amgsol.h"
#include "solve/bcg.h"
#include "solve/fpcg.h"
#include "solve/gmres.h"
#include "solve/krylov.h"
#include "solve/matvec.h"
#include "solve/sbcg.h"
#include "solve/solve_scaling.h"
#include "solve/solve_status.h"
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

double user_seconds() {
    float user = 0, system = 0;
    evaluate_time(&user, &system);
    return static_cast<double>(user);
}

// a(k) of row i, column j := a(k) * col(j) * row(i), or the inverse.
void scale_matrix(CsrMatrix &A, const LevelScaling &row, const LevelScaling &col, bool undo) {
    for (Int i = 0; i < A.nr; ++i)
        for (Int k = A.ia[i] - 1; k < A.ia[i + 1] - 1; ++k) {
            const Int j = A.ja[k] - 1;
            if (undo)
                A.a[k] = A.a[k] / (col[j] * row[i]);
            else
                A.a[k] = A.a[k] * col[j] * row[i];
        }
}

// symmetric_columns(A) for the products on several threads, or nothing
// where the calling thread alone runs them (its scatter is as fast) or the
// copy cannot be allocated: the products then run by scatter.
SymmetricColumns symmetric_columns_or_none(const CsrMatrix &A) {
    if (par::threads() <= 1) return SymmetricColumns();
    try {
        return symmetric_columns(A);
    } catch (const std::bad_alloc &) {
        return SymmetricColumns();
    }
}

}  // namespace

Int solver_precond_length(const LevelRecord *PREC, const FactorParams *param, Int n) {
    const Int amgcode = param->iparam[IP_AMGCODE];
    const Int ncoarse = param->iparam[IP_NCOARSE];
    const Int m = param->iparam[IP_KRYLOV + KI_RESTART];
    Int G = 0, H = 0;
    if (amgcode == 1 || amgcode == 2) {
        // nB and the links sit at the same offsets in both record layouts
        const SLevelRecord *single = reinterpret_cast<const SLevelRecord *>(PREC);
        const Int S = PREC->issingle ? amg_remaining_sum(single) : amg_remaining_sum(PREC);
        const Int inner = ncoarse >= 0       ? 0
                          : PREC->issingle ? amg_inner_area(single, m, amgcode)
                                           : amg_inner_area(PREC, m, amgcode);
        if (amgcode == 1) {
            G = 2 * S;
            H = inner;
        } else {
            G = 3 * n + 2 * S;
            H = ncoarse < 0 ? 2 * n + inner : 0;
        }
    }
    return 4 * n + std::max(n, G) + H;
}

Int spd_amg_solve(CsrMatrix *A, LevelRecord *PREC, FactorParams *param, double *rhs, double *sol,
                  bool restore_inputs) {
    korvane_dummy_000();
    const double t0 = user_seconds();
    const Int n = A->nr;

    LevelScaling rowscal, colscal;
    first_level_scaling(PREC, param, &rowscal, &colscal);

    // Decode the solver options (only the order of the header is read).
    CsrMatrix header = *A;
    header.a = nullptr;
    DSPDAMGsetupparameters(header, param, 1);

    Int *ki = krylov_ints(param) - 1;
    double *kr = krylov_reals(param) - 1;
    ki[KI_STATUS] = 0;
    for (int k = KI_NMATVEC; k <= KI_NRESIDMV; ++k) ki[k] = 0;
    ki[KI_SPARE] = 0;
    for (int k = KR_REFNORM; k <= KRYLOV_SLOTS; ++k) kr[k] = 0.0;
    param->dparam[DP_TRUE_RESIDUAL] = 0.0;
    param->dparam[DP_ROUNDING_LEVEL] = 0.0;

    // A tolerance outside (0, 1), not a number included, is refused before
    // anything is touched (atol, 0 in every solve, must then be positive).
    const double restol = kr[KR_RTOL], atol = kr[KR_ATOL];
    if (!(restol >= 0.0 && restol < 1.0 && atol >= 0.0 && atol < HUGE_VAL && (restol > 0.0 || atol > 0.0))) {
        ki[KI_STATUS] = KRS_TOLERANCE;
        param->niter = 0;
        return KRS_TOLERANCE;
    }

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

    // A x = 0 has the answer x = 0 (A is SPD): no method is run, which
    // would only break down on the zero residual. The test is on the
    // caller's b, before any scaling.
    const bool zero_rhs = std::all_of(rhs, rhs + n, [](double v) { return v == 0.0; });
    const bool zero_guess = std::all_of(sol, sol + n, [](double v) { return v == 0.0; });

    scale_matrix(*A, rowscal, colscal, false);
    const int e = solve_vector_exponent(n, rhs, sol, colscal);
    scale_solve_rhs(n, rhs, colscal, e, false);
    scale_solve_sol(n, sol, colscal, e, false);
    if (zero_rhs) std::fill(sol, sol + n, 0.0);

    Int nprod = 0;
    double tprod = 0.0;
    // The level scaling and the power of two in one step, so that a
    // caller's value near the end of the range does not overflow on the way
    // back.
    auto unscale_vectors = [&](bool with_rhs) {
        scale_solve_sol(n, sol, colscal, e, true);
        if (with_rhs) scale_solve_rhs(n, rhs, colscal, e, true);
    };

    amg_cycle_messages_reset();
    // the level matrices by rows for the cycles' products, made anew per call:
    // their rows may have been reordered since the factorization (the
    // export of PREC sorts them), and a copy must follow the stored order
    if (!zero_rhs && !runs_plain_solve(param)) {
        if (PREC->issingle)
            level_matrix_copies_prepare(reinterpret_cast<SLevelRecord *>(PREC));
        else
            level_matrix_copies_prepare(PREC);
    }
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
        // the column part of the scaled A by rows, for products split among
        // the threads with the bits of the serial DSYMmatvec
        const SymmetricColumns Acols = method != nullptr ? symmetric_columns_or_none(*A) : SymmetricColumns();
        // |A| |x0| for the rounding level of the answer (the work is free
        // until the method starts)
        const double absx0 =
            method != nullptr && !zero_guess ? solve_abs_product_norm(*A, colscal, sol, kwork) : 0.0;
        Int nn = n;
        bool running = method != nullptr;
        // A round runs from one product with A to the next (an iteration of
        // the method, with its application of the preconditioner and its
        // vector work): each round runs on one, half or all of the caller's
        // threads, whichever the rounds so far found fastest (the same bits;
        // where many threads share little work, half of them can be faster).
        par::ThreadCountScope threads;
        const int all = threads.all();
        const int forms = all >= 4 ? 3 : 2;
        const int round_threads[] = {1, forms == 3 ? all / 2 : all, all};  // by form
        par::TimedChoice rounds(forms);
        bool round_open = false;
        int round_form = 0;
        auto round_start = std::chrono::steady_clock::now();
        while (running) {
            method(&nn, rhs, sol, ki + 1, kr + 1, kwork);
            double *x = kwork + ki[KI_XPOS] - 1;
            double *y = kwork + ki[KI_YPOS] - 1;
            switch (ki[KI_STATUS]) {
                case KRQ_MATVEC:
                case KRQ_MATVEC_T: {
                    if (all > 1) {
                        const auto now = std::chrono::steady_clock::now();
                        if (round_open)
                            rounds.record(round_form, std::chrono::duration<double>(now - round_start).count());
                        round_form = rounds.pick();
                        threads.use(round_threads[round_form]);
                        round_open = true;
                        round_start = now;
                    }
                    const double ta = user_seconds();
                    ++nprod;
                    if (Acols.made())
                        sym_columns_matvec(x, y, *A, Acols);
                    else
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
        // The method's end, the true residual of its answer and the level
        // to which rounding lets that be measured (one pass over A for
        // both) decide the final status.
        const Int end = ki[KI_STATUS];
        if (method != nullptr && end != KRS_WORK && end != KRS_TOLERANCE) {
            const AnswerMeasures m = solve_measure_answer(*A, colscal, rhs, sol, kwork);
            const double rounding = solve_rounding_level(m.absx, absx0, m.bnorm);
            param->dparam[DP_TRUE_RESIDUAL] = m.rel;
            param->dparam[DP_ROUNDING_LEVEL] = rounding;
            ki[KI_STATUS] = solve_final_status(end, m.rel, rounding, restol);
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
