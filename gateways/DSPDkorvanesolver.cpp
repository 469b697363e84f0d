// [x, options] = DSPDkorvanesolver(A, PREC, options, b, x0): solves A x = b
// by the Krylov method of the options, preconditioned by PREC, from x0. The
// options are written into the preconditioner's parameter record and echoed
// with the iteration count "niter".
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/blas_threads.h"
#include "core/flags.h"
#include "core/params.h"
#include "solve/amgsol.h"
#include "solve/krylov.h"
#include "solve/solve_status.h"
#include "solve/solver.h"
#include "support/lower_triangle.h"
#include "support/mexconv.h"
#include "support/mexgate.h"
#include "support/options.h"

namespace {

using namespace korvane::mex;
using korvane::KRS_BREAKDOWN;
using korvane::KRS_INACCURATE;
using korvane::KRS_MAXIT;
using korvane::KRS_NOCRITERION;
using korvane::KRS_NONFINITE;
using korvane::KRS_TOLERANCE;
using korvane::KRS_WORK;

bool is_numeric_option(const char *name) { return find_real_option(name) || find_int_option(name); }

// The error of status -4, a tolerance outside (0, 1).
std::string tolerance_error() {
    return "iterative solver exited with error code " + std::to_string(KRS_TOLERANCE) +
           ": invalid tolerance, `options.restol' must lie between 0 and 1.";
}

// Refuses every option value that means nothing before the record changes.
// A numeric restol outside (0, 1), NaN included, ends with the error the
// solve would give for it.
void check_options(const mxArray *opts) {
    const mxArray *restol = mxGetField(opts, 0, "restol");
    if (restol && !mxIsChar(restol)) {
        const double x = read_option_number(restol, "restol", false);
        if (!(x > 0.0 && x < 1.0)) fail(errid::kInvalidOption, tolerance_error());
    }
    check_option_values(opts);
}

void apply_options(const mxArray *opts, FactorParams *param) {
    const int nf = mxGetNumberOfFields(opts);
    for (int f = 0; f < nf; ++f) {
        const char *name = mxGetFieldNameByNumber(opts, f);
        const mxArray *v = mxGetFieldByNumber(opts, 0, f);
        if (v && mxIsChar(v)) {
            if (const TextOption *t = find_text_option(name))
                replace_option_text(param, *t, char_text(v), "korvanesolver");
        } else if (is_numeric_option(name)) {
            apply_numeric_option(param, name, v);
        }
    }
}

mxArray *options_echo(const mxArray *opts, const FactorParams *param, double niter) {
    const int nf = mxGetNumberOfFields(opts);
    std::vector<const char *> names;
    int niter_field = -1;
    for (int f = 0; f < nf; ++f) {
        names.push_back(mxGetFieldNameByNumber(opts, f));
        if (!std::strcmp(names.back(), "niter")) niter_field = f;
    }
    if (niter_field < 0) {
        niter_field = nf;
        names.push_back("niter");
    }
    mxArray *out = mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data());
    if (!out) fail(errid::kMemory, "Could not create structure mxArray\n");
    for (int f = 0; f < nf; ++f) {
        if (f == niter_field) continue;
        const mxArray *v = mxGetFieldByNumber(opts, 0, f);
        if (!v) continue;
        mxArray *e = nullptr;
        double value = 0;
        if (mxIsChar(v)) {
            const TextOption *t = find_text_option(names[f]);
            const char *text = t ? param->*(t->field) : nullptr;
            e = mxCreateString(t ? (text ? text : "") : char_text(v).c_str());
        } else if (is_plain_numeric(v) && mirror_number(param, names[f], &value)) {
            e = numeric_echo(v, value);  // in the class of the given field
        } else {
            e = mxDuplicateArray(v);  // other fields pass through whole
        }
        mxSetFieldByNumber(out, 0, f, e);
    }
    mxSetFieldByNumber(out, 0, niter_field, mxCreateDoubleScalar(niter));
    return out;
}

// The AMLI-like or multigrid cycle without coarse corrections: its coarse
// part is zero, so the preconditioner is most likely singular (the smoothing
// of the multigrid cycle may still make up for it). The sentence that says
// so, or an empty text for other options.
std::string singular_cycle_cause(const FactorParams *param) {
    const Int amgcode = param->iparam[korvane::IP_AMGCODE];
    if ((amgcode != 1 && amgcode != 2) || param->iparam[korvane::IP_NCOARSE] != 0) return "";
    return std::string("With `options.ncoarse' = 0 the \"") + (amgcode == 1 ? "amli" : "mg") +
           "\" cycle makes no coarse correction (its coarse part\n"
           "is zero), so the preconditioner is most likely singular: set `options.ncoarse' to 1 or more";
}

// Whether the method of solvercode tests the true residual of the scaled
// system D A D y = D b (gmres, fgmres, sqmr) rather than an estimate (cg and
// fcg: the energy-norm error; bcg and sbcg: the recursive residual).
bool tests_scaled_residual(Int solvercode) { return solvercode == 4 || solvercode == 8 || solvercode == 9; }

// The warning of an answer whose true relative residual is far above what
// the method's met test let one expect.
void print_inaccurate_warning(const FactorParams *param, double rel) {
    const Int code = param->iparam[korvane::IP_SOLVERCODE];
    const char *test = tests_scaled_residual(code)        ? "test on the residual of the scaled system"
                       : (code == 2 || code == 3)         ? "test on its recursively updated residual"
                                                          : "test on its estimate of the error";
    mexPrintf("the iterative solver met its %s, but\n"
              "the true relative residual norm(b - A*x)/norm(b) = %.2e is far above\n"
              "`options.restol' = %.2e.\n",
              test, rel, param->restol);
    const std::string singular = singular_cycle_cause(param);
    if (!singular.empty())
        mexPrintf("%s\n", singular.c_str());
    else if (tests_scaled_residual(code))
        mexPrintf("The diagonal scaling D of the first level (the system solved is D*A*D) varies so much\n"
                  "that the residual of the scaled system says little about norm(b - A*x)\n");
    else
        mexPrintf("Most likely the preconditioner is singular or nearly so, or A is so nearly singular\n"
                  "that the method's estimate says little about the residual\n");
}

// The error that ends a solve with a final status other than 0, -1 and -11:
// the code and what it means.
std::string solver_error_message(Int status, const FactorParams *param) {
    const std::string code = "error code " + std::to_string(status);
    switch (status) {
        case KRS_WORK: return "not enough workspace provided (" + code + ").";
        case KRS_BREAKDOWN: {
            const std::string what = "iterative solver breaks down (" + code +
                                     ": a quantity it must divide by is exactly zero).\n";
            const std::string singular = singular_cycle_cause(param);
            if (!singular.empty()) return what + singular;
            return what + "Most likely you need to recompute KORVANE preconditioner using a smaller `options.droptol'";
        }
        case KRS_TOLERANCE: return tolerance_error();
        case KRS_NONFINITE:
            return "iterative solver exited with " + code + ": a value became infinite or not a number.";
        case KRS_NOCRITERION:
            return "iterative solver exited with " + code + ": the run ended while no stopping criterion was met.";
        default: return "iterative solver exited with " + code + ": an error of the Krylov method.";
    }
}

// The identifier of the error of solver_error_message(status).
const char *solver_error_identifier(Int status) {
    switch (status) {
        case KRS_BREAKDOWN: return errid::kBreakdown;
        case KRS_TOLERANCE: return errid::kInvalidOption;
        case KRS_NONFINITE: return errid::kNonFinite;
        default: return errid::kSolverFailed;
    }
}

void solver_gateway(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const korvane::OneBlasThread one_blas_thread;
    if (nrhs != 5) fail(errid::kNargin, "five input arguments required.");
    if (nlhs != 2) fail(errid::kNargout, "two output arguments required.");
    if (!mxIsStruct(prhs[2])) fail(errid::kInvalidInput, "Third input must be a structure.");
    if (!mxIsNumeric(prhs[0])) fail(errid::kInvalidInput, "First input must be a matrix.");
    if (mxGetM(prhs[0]) != mxGetN(prhs[0])) fail(errid::kInvalidInput, "First input must be a square matrix.");
    if (!mxIsSparse(prhs[0])) fail(errid::kInvalidInput, "KORVANE: input matrix must be in sparse format.");
    const mxArray *Amx = prhs[0];
    const mxArray *opts = prhs[2];
    require_real_double_sparse(Amx);
    require_finite(Amx, "the matrix A");
    require_struct_element(opts, "the options structure");

    // Everything is checked before a record is written.
    const Preconditioner pre = find_preconditioner(prhs[1], HandleMatch::Exact);
    require_complete(pre);
    const Int n = static_cast<Int>(mxGetM(Amx));
    if (n != pre.level->n)
        fail(errid::kInvalidInput, "KORVANE: the order of the matrix (" + std::to_string(n) +
             ") differs from the order of the preconditioner (" + std::to_string(pre.level->n) + ").");
    const double *b = require_double_vector(prhs[3], n, "the right-hand side b");
    require_finite(prhs[3], "the right-hand side b");
    const double *x0 = require_double_vector(prhs[4], n, "the initial guess x0");
    require_finite(prhs[4], "the initial guess x0");
    check_options(opts);
    warn_if_upper_triangle_only(Amx);
    warn_if_not_symmetric(Amx);

    NativeCsr A;
    convert_lower_to_upper(Amx, "DSPDkorvanesolver", A, false);
    FactorParams *param = pre.param;
    apply_options(opts, param);
    NativeVector rhs(b, n, "DSPDkorvanesolver:rhs");
    NativeVector sol(x0, n, "DSPDkorvanesolver:sol");

    // A cycle asked for on a preconditioner factored without its coarse
    // systems is decoded as the plain solve, and the record's text becomes
    // "ilu"; the multilevel solve's warning says so, once per call.
    const bool cycle_asked = korvane::option_matches(param->amg, "amli") || korvane::option_matches(param->amg, "mg");
    // A and rhs are this call's own copies: they need not be restored
    const Int status = korvane::spd_amg_solve(&A.m, pre.level, param, rhs.v, sol.v, false);
    if (cycle_asked && param->iparam[korvane::IP_AMGCODE] == 0)
        print_warning(korvane::Warning::CycleDropped, korvane::kCycleDroppedWarning);

    const double niter = static_cast<double>(param->iparam[korvane::IP_KRYLOV + 7]);
    plhs[1] = options_echo(opts, param, niter);
    plhs[0] = mxCreateDoubleMatrix(n, 1, mxREAL);
    if (n > 0) std::memcpy(mxGetPr(plhs[0]), sol.v, static_cast<std::size_t>(n) * sizeof(double));

    if (status == 0) return;
    if (status == KRS_MAXIT) {
        if (!warning_enabled(korvane::Warning::IterationLimit)) return;
        mexPrintf("!!! KORVANE Warning !!!\n");
        mexPrintf("number of iteration steps exceeded its limit.\nEither increase `options.maxit'\n"
                  " or recompute KORVANE preconditioner using a smaller `options.droptol'\n");
        const std::string singular = singular_cycle_cause(param);
        if (!singular.empty()) mexPrintf("%s\n", singular.c_str());
        return;
    }
    if (status == KRS_INACCURATE) {
        const double rel = param->dparam[korvane::DP_TRUE_RESIDUAL];
        const double rounding = param->dparam[korvane::DP_ROUNDING_LEVEL];
        if (!warning_enabled(korvane::Warning::InaccurateSolution)) return;
        mexPrintf("!!! KORVANE Warning !!!\n");
        if (korvane::at_rounding_level(rel, rounding)) {
            mexPrintf("the true relative residual norm(b - A*x)/norm(b) = %.2e is\n"
                      "at the level that rounding allows for this A and x (about %.2e), above\n"
                      "`options.restol' = %.2e: most likely `options.restol' is below the attainable\n"
                      "accuracy, about eps times the condition number of A (or x0 is far larger\n"
                      "than the solution)\n",
                      rel, rounding, param->restol);
            return;
        }
        print_inaccurate_warning(param, rel);
        return;
    }
    fail(solver_error_identifier(status), solver_error_message(status, param));
}

}  // namespace

KORVANE_MEX_ENTRY(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    run_gateway([&] { solver_gateway(nlhs, plhs, nrhs, prhs); });
}
