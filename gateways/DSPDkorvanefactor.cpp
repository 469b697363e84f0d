// [PREC, options] = DSPDkorvanefactor(A, options)
// [PREC, options, flag, S, tv] = DSPDkorvanefactor(A, options)
// [PREC, options, flag, S, tv] = DSPDkorvanefactor(A, options, PREC, tv)
// Builds the multilevel preconditioner of the sparse SPD matrix A (only its
// lower triangle is read) and returns it as a 1 x nlev struct array with the
// handles of the native records, plus the options actually used. With a
// dynamic test vector the factorization stops at every level (flag -1) and
// hands out the level matrix S and its test vector; the four-input form
// continues it with a new test vector.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/blas_threads.h"
#include "core/chain.h"
#include "core/factor_driver.h"
#include "core/flags.h"
#include "core/params.h"
#include "core/registry.h"
#include "support/lower_triangle.h"
#include "support/mexconv.h"
#include "support/mexgate.h"
#include "support/options.h"
#include "support/positive_definite.h"
#include "support/prec_export.h"

namespace {

using namespace korvane::mex;

// The records of the preconditioner this call builds. Until the call hands
// the preconditioner out, the destructor releases whatever it holds: the
// whole chain when the factorization completed, otherwise only the two
// records and the texts they own (the driver has released the rest).
struct PendingPreconditioner {
    FactorParams *param = nullptr;
    LevelRecord *level = nullptr;
    bool chain_built = false;
    bool registered = false;
    korvane::RegistryHandles handles;

    ~PendingPreconditioner() { release_now(); }
    void release_now() {
        if (registered) korvane::registry_remove(handles.ptr, handles.param);
        if (chain_built) {
            korvane::spd_amg_release_mixed_buffers(param);
            korvane::spd_amg_release_saved_state(param);
            DSPDAMGdelete(CsrMatrix(), level, param);
        }
        if (param) {
            korvane::release_option_texts(param);
            FRee(param);
        }
        FRee(level);
        hand_out();
    }
    void hand_out() { param = nullptr, level = nullptr, chain_built = registered = false; }
};

const char *status_message(Int status) {
    switch (status) {
    case -1: return "KORVANE error, data may be wrong.";
    case -2:
    case -3:
    case -7: return "memory overflow, please increase `options.elbow' and retry";
    case -4: return "Illegal value for `options.lfil'";
    case -5: return "zero row encountered, please reduce `options.droptol'";
    case -6: return "zero column encountered, please reduce `options.droptol'";
    case korvane::kNonFinite:
        return "KORVANE: the factorization produced NaN or Inf entries; try other options, "
               "e.g. a smaller `options.droptol' or `options.typetv' \"none\"";
    default: return "zero pivot encountered, please reduce `options.droptol'";
    }
}

// The identifier of the error of status_message(status).
const char *status_identifier(Int status) {
    switch (status) {
    case -2:
    case -3:
    case -7: return errid::kMemory;
    case -4: return errid::kInvalidOption;
    case korvane::kNonFinite: return errid::kNonFinite;
    default: return errid::kFactorFailed;
    }
}

// Applies element 1 of the options struct to the record. Returns the field
// index of "tv" (or -1) and whether a "typetv" text other than "none" came.
void apply_options(const mxArray *opts, FactorParams *param, int *tv_field, bool *typetv_used) {
    *tv_field = -1;
    *typetv_used = false;
    const int nf = mxGetNumberOfFields(opts);
    for (int f = 0; f < nf; ++f) {
        const char *name = mxGetFieldNameByNumber(opts, f);
        const mxArray *v = mxGetFieldByNumber(opts, 0, f);
        if (v && mxIsChar(v)) {
            if (const TextOption *t = find_text_option(name)) {
                const std::string text = char_text(v);
                replace_option_text(param, *t, text, "korvanefactor");
                if (!std::strcmp(name, "typetv")) *typetv_used = (text != "none");
            }
            continue;
        }
        if (find_real_option(name) || find_int_option(name)) {
            apply_numeric_option(param, name, v);
        } else if (!std::strcmp(name, "coarsereduce")) {
            const double x = read_option_number(v, name, false);
            if (x == 0) param->flags &= ~korvane::COARSE_REDUCE;
            else param->flags |= korvane::COARSE_REDUCE;  // NaN included
        } else if (!std::strcmp(name, "decoupleconstraints")) {
            const double x = read_option_number(v, name, false);
            param->flags &= ~(korvane::DECOUPLE_POS | korvane::DECOUPLE_NEG);
            if (x > 0) param->flags |= korvane::DECOUPLE_POS;
            else if (x < 0) param->flags |= korvane::DECOUPLE_NEG;
        } else if (!std::strcmp(name, "tv")) {
            *tv_field = f;
        }
    }
}

// What apply_options tells about the test vector.
struct TestVectorOptions {
    int tv_field = -1;
    bool typetv_used = false;
};

// The converted matrix (sized exactly: its arrays are released right after
// the factorization, and blocks of their size can then serve the export)
// and a parameter record with the SPD defaults and the options of opts.
TestVectorOptions prepare_factorization(const mxArray *Amx, const mxArray *opts, NativeCsr &A,
                                        PendingPreconditioner &pre) {
    convert_lower_to_upper(Amx, "DSPDkorvanefactor", A, true);
    pre.param = new (korvane::alloc_array<FactorParams>(1, "DSPDkorvanefactor:param")) FactorParams();
    DSPDAMGinit(A.m, pre.param);
    TestVectorOptions t;
    apply_options(opts, pre.param, &t.tv_field, &t.typetv_used);
    return t;
}

// Factors Amx in double precision with the options opts (and the test
// vector tv, n entries or none), or with the same options but without a
// test vector, and releases the result again; returns the status and sets
// *breakdown. A dynamic test vector is taken as static: a static run is what
// echoing every vector handed out would give, without the stops.
Int factor_in_double(const mxArray *Amx, const mxArray *opts, const double *tv, bool with_tv,
                     korvane::PivotBreakdown *breakdown) {
    NativeCsr A;
    PendingPreconditioner pre;
    const TestVectorOptions given = prepare_factorization(Amx, opts, A, pre);
    const Int n = A.m.nr;
    FactorParams *param = pre.param;
    param->mixedprecision = 0;
    if (!with_tv) {
        korvane::set_constant_option_text(param, korvane::kOwnTypetv, "none");
        tv = nullptr;
    } else if (given.typetv_used && std::strncmp(param->typetv, "static", 6) != 0) {
        korvane::set_constant_option_text(param, korvane::kOwnTypetv, "static");
    }
    NativeVector tv_copy(tv, tv ? n : 0, "DSPDkorvanefactor:tv");
    param->tv = tv_copy.v;
    pre.level = new (korvane::alloc_array<LevelRecord>(1, "DSPDkorvanefactor")) LevelRecord();
    const Int status = korvane::spd_amg_factor_consuming<double>(&A.m, pre.level, param);
    if (param->tv == tv_copy.v) param->tv = nullptr;
    pre.chain_built = status == 0;
    *breakdown = param->breakdown;
    return status;
}

// The cause of the pivot <= 0 that the factorization of Amx with the options
// opts (and tv) met. Without single precision and without the test-vector
// compensation it is the matrix; with them, factorizations in double
// precision, then also without the test vector, tell which it is.
BreakdownCause breakdown_cause(const FactorParams *param, const mxArray *Amx, const mxArray *opts,
                               const double *tv) {
    korvane::PivotBreakdown again;
    if (param->mixedprecision != 0 &&
        (factor_in_double(Amx, opts, tv, true, &again) == 0 || again.row == 0))
        return BreakdownCause::SinglePrecision;
    if ((param->flags & korvane::MILU) &&
        (factor_in_double(Amx, opts, tv, false, &again) == 0 || again.row == 0))
        return BreakdownCause::TestVector;
    return BreakdownCause::NotPositiveDefinite;
}

// The error of a failed factorization of Amx with the options opts (and
// tv): the status's own message, then, when the factorization met a pivot
// <= 0, a line that names it and its cause, which also gives the identifier.
struct FactorFailure {
    const char *id;
    std::string text;
};
FactorFailure factor_failure(Int status, const FactorParams *param, const mxArray *Amx, const mxArray *opts,
                             const double *tv) {
    if (param->breakdown.row == 0) return {status_identifier(status), status_message(status)};
    const BreakdownCause cause = breakdown_cause(param, Amx, opts, tv);
    const char *id = cause == BreakdownCause::NotPositiveDefinite ? errid::kNotPositiveDefinite
                     : cause == BreakdownCause::SinglePrecision   ? errid::kSinglePrecision
                                                                  : status_identifier(status);
    return {id, std::string(status_message(status)) + "\n" + breakdown_line(param->breakdown, cause)};
}

// options.tv when it is a finite real full vector of at least n entries,
// else none.
const double *usable_options_tv(const mxArray *opts, Int n) {
    const mxArray *tv = mxGetField(opts, 0, "tv");
    if (!tv || !mxIsDouble(tv) || mxIsComplex(tv) || mxIsSparse(tv) ||
        static_cast<Int>(mxGetNumberOfElements(tv)) < n)
        return nullptr;
    const double *v = mxGetPr(tv);
    for (Int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return nullptr;
    return v;
}

// Echo of the options: the input's fields in order, known ones with the
// values the factorization used.
mxArray *options_echo(const mxArray *opts, const FactorParams *param) {
    const int nf = mxGetNumberOfFields(opts);
    std::vector<const char *> names(static_cast<std::size_t>(nf));
    for (int f = 0; f < nf; ++f) names[f] = mxGetFieldNameByNumber(opts, f);
    mxArray *out = mxCreateStructMatrix(1, 1, nf, nf ? names.data() : nullptr);
    if (!out) fail(errid::kMemory, "Could not create structure mxArray");
    for (int f = 0; f < nf; ++f) {
        const mxArray *v = mxGetFieldByNumber(opts, 0, f);
        if (!v) continue;
        mxArray *e = nullptr;
        double value = 0;
        if (mxIsChar(v)) {
            const TextOption *t = find_text_option(names[f]);
            const char *text = t ? param->*(t->field) : nullptr;
            e = mxCreateString(t ? (text ? text : "") : char_text(v).c_str());
        } else if (is_plain_numeric(v) && mirror_number(param, names[f], &value)) {
            e = numeric_echo(v, value);
        } else {
            e = mxDuplicateArray(v);  // every element of any other field
        }
        mxSetFieldByNumber(out, 0, f, e);
    }
    return out;
}

// The factorization decodes only the factor-side options; the Krylov method
// is decoded by every solve, where a text that names no method becomes "cg".
// The record takes that text now, so that the echo shows the method a solve
// will run (a later solve decodes "cg" exactly as the text it replaces). The
// solve-side decoding runs on a scratch copy that owns no text, so nothing
// of the record but the solver text changes.
void decode_solver_text(FactorParams *param, Int n) {
    FactorParams scratch = *param;
    scratch.owned_texts = 0;
    CsrMatrix A;
    A.nr = A.nc = n;
    DSPDAMGsetupparameters(A, &scratch, 1);
    if (scratch.solver != param->solver)
        korvane::set_constant_option_text(param, korvane::kOwnSolver, scratch.solver);
}

// Outputs 3-5 (five-output form), the options echo and the preconditioner
// struct of the records the factorization used.
void hand_out_results(int nlhs, mxArray *plhs[], const mxArray *opts, LevelRecord *level,
                      FactorParams *param, const korvane::RegistryHandles &handles, Int n) {
    decode_solver_text(param, n);
    if (nlhs == 5) {
        plhs[2] = mxCreateDoubleScalar(static_cast<double>(param->interruptflag));
        if (param->interruptflag == 0) {
            plhs[3] = mxCreateDoubleMatrix(0, 0, mxREAL);
            plhs[4] = mxCreateDoubleMatrix(0, 0, mxREAL);
        } else {
            plhs[3] = export_interrupt_matrix(param->A);
            plhs[4] = mxCreateDoubleMatrix(n, 1, mxREAL);
            const Int m = std::min(n, param->ntestvector);
            if (param->tv && m > 0)
                std::memcpy(mxGetPr(plhs[4]), param->tv, static_cast<std::size_t>(m) * sizeof(double));
        }
    }
    plhs[1] = options_echo(opts, param);
    plhs[0] = export_preconditioner(level, param, handles.ptr, handles.param);
}

// Releases a preconditioner whose resumed factorization failed: the driver
// has released the chain and the buffers; the records and their handles go.
void release_failed_resume(const Preconditioner &saved) {
    korvane::registry_remove(saved.ptr_handle, saved.param_handle);
    korvane::spd_amg_release_mixed_buffers(saved.param);
    korvane::spd_amg_release_saved_state(saved.param);
    korvane::release_option_texts(saved.param);
    FRee(saved.param);
    FRee(saved.level);
}

// A resume call: continues the factorization that waits in prec with the
// new test vector tvin. Every refusal leaves the waiting state untouched.
void resume_factorization(int nlhs, mxArray *plhs[], const mxArray *Amx, const mxArray *opts,
                          const mxArray *prec, const mxArray *tvin, NativeCsr &A) {
    const Int n = A.m.nr;
    const Preconditioner saved = find_preconditioner(prec, HandleMatch::Exact);
    FactorParams *param = saved.param;
    if (param->resumeflag != 1 || param->interruptflag == 0)
        fail(errid::kInvalidInput, "KORVANE: the preconditioner does not wait for a new test vector.");
    if (n != saved.level->n)
        fail(errid::kInvalidInput, "KORVANE: the matrix must have the order " + std::to_string(saved.level->n) +
             " of the interrupted factorization.");
    const Int need = param->A.nr;
    if (!tvin || !mxIsDouble(tvin) || mxIsComplex(tvin) || mxIsSparse(tvin) ||
        mxGetNumberOfDimensions(tvin) != 2 || (mxGetM(tvin) != 1 && mxGetN(tvin) != 1) ||
        static_cast<Int>(mxGetNumberOfElements(tvin)) < need)
        fail(errid::kInvalidInput, "KORVANE: the new test vector must be a real full double vector with at least " +
             std::to_string(need) + " entries.");
    require_finite(tvin, "the new test vector");
    if (param->tv == nullptr || param->ntestvector < need)
        fail(errid::kInternal, "KORVANE error, data may be wrong.");

    // the new vector goes into the buffer handed out, never beyond it
    const Int len = static_cast<Int>(mxGetNumberOfElements(tvin));
    const Int m = std::min(std::min(len, n), param->ntestvector);
    if (m > 0) std::memcpy(param->tv, mxGetPr(tvin), static_cast<std::size_t>(m) * sizeof(double));

    Int status = 0;
    try {
        status = korvane::spd_amg_factor_consuming<double>(&A.m, saved.level, param);
    } catch (...) {
        release_failed_resume(saved);
        throw;
    }
    A.release();
    if (status != 0) {
        // the cause is named from the options of this call
        const FactorFailure failure = factor_failure(status, param, Amx, opts, usable_options_tv(opts, n));
        release_failed_resume(saved);
        fail(failure.id, failure.text);
    }
    korvane::RegistryHandles handles;
    handles.ptr = saved.ptr_handle;
    handles.param = saved.param_handle;
    hand_out_results(nlhs, plhs, opts, saved.level, param, handles, n);
}

void factor_gateway(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const korvane::OneBlasThread one_blas_thread;
    if (nrhs != 2 && nrhs != 4) fail(errid::kNargin, "Two/four input arguments required.");
    if (nlhs != 2 && nlhs != 5) fail(errid::kNargout, "wrong number of output arguments.");
    if (!mxIsStruct(prhs[1])) fail(errid::kInvalidInput, "Second input must be a structure.");
    if (!mxIsNumeric(prhs[0])) fail(errid::kInvalidInput, "First input must be a matrix.");
    if (mxGetM(prhs[0]) != mxGetN(prhs[0])) fail(errid::kInvalidInput, "First input must be a square matrix.");
    if (!mxIsSparse(prhs[0])) fail(errid::kInvalidInput, "KORVANE: input matrix must be in sparse format.");
    const mxArray *Amx = prhs[0];
    const mxArray *opts = prhs[1];
    require_real_double_sparse(Amx);
    require_finite(Amx, "the matrix A");
    require_struct_element(opts, "the options structure");
    check_option_values(opts);
    const bool resume = (nrhs == 4 && !mxIsNumeric(prhs[2]));
    if (!resume) {
        warn_if_upper_triangle_only(Amx);
        warn_if_not_symmetric(Amx);
        require_positive_diagonal(Amx);
    }

    NativeCsr A;
    PendingPreconditioner pre;
    const TestVectorOptions given = prepare_factorization(Amx, opts, A, pre);
    const Int n = A.m.nr;
    FactorParams *param = pre.param;

    if (0.125 * param->droptol < param->droptolS && warning_enabled(korvane::Warning::DroptolSRatio)) {
        mexPrintf("!!! KORVANE Warning !!!\n");
        mexPrintf("`param.droptolS' is recommended to be one order of magnitude less than `param.droptol'\n");
    }

    if (resume) {
        // the waiting factorization goes on with its saved records: the
        // record of this call only served to read the options
        pre.release_now();
        resume_factorization(nlhs, plhs, Amx, opts, prhs[2], prhs[3], A);
        return;
    }

    // The test vector is copied: the record keeps no reference to host memory.
    const double *tv_data = nullptr;
    if (given.typetv_used && given.tv_field >= 0) {
        const mxArray *tv = mxGetFieldByNumber(opts, 0, given.tv_field);
        if (!tv || !mxIsDouble(tv) || mxIsComplex(tv) || mxIsSparse(tv) ||
            static_cast<Int>(mxGetNumberOfElements(tv)) < n)
            fail(errid::kInvalidOption, "KORVANE: options.tv must be a real full double vector with at least " +
                 std::to_string(n) + " entries.");
        require_finite(tv, "options.tv");
        tv_data = mxGetPr(tv);
    }
    NativeVector tv_copy(tv_data, tv_data ? n : 0, "DSPDkorvanefactor:tv");
    param->tv = tv_copy.v;

    pre.level = new (korvane::alloc_array<LevelRecord>(1, "DSPDkorvanefactor")) LevelRecord();
    LevelRecord *level = pre.level;

    // A is this call's own converted copy: the driver need not give its
    // arrays back
    const Int status = korvane::spd_amg_factor_consuming<double>(&A.m, level, param);
    if (param->tv == tv_copy.v) param->tv = nullptr;
    // nothing refers to the converted matrix any more: its memory can take
    // the exported arrays
    A.release();
    if (status != 0) {
        // the driver released the chain
        const FactorFailure failure = factor_failure(status, param, Amx, opts, tv_data);
        fail(failure.id, failure.text);
    }
    pre.chain_built = true;

    // An empty matrix gives no level: no struct element could carry the
    // handles, so the records are released when the call ends.
    const bool keep = level->nlev > 0 || param->interruptflag != 0;
    if (keep) {
        pre.handles = korvane::registry_register(level, param);
        pre.registered = true;
    }
    hand_out_results(nlhs, plhs, opts, level, param, pre.handles, n);
    if (keep) pre.hand_out();
}

}  // namespace

KORVANE_MEX_ENTRY(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    run_gateway([&] { factor_gateway(nlhs, plhs, nrhs, prhs); });
}
