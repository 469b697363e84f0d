#include "support/init_gateway.h"

#include <cstring>
#include <vector>

#include "core/flags.h"
#include "support/mexconv.h"
#include "support/mexgate.h"
#include "support/options.h"

namespace korvane::mex {
namespace {

// Default of a numeric key: the mirror value, or one of the two flag keys.
bool numeric_default(const FactorParams &p, const char *name, double *value) {
    if (mirror_number(&p, name, value)) return true;
    if (!std::strcmp(name, "coarsereduce")) {
        *value = (p.flags & COARSE_REDUCE) ? 1.0 : 0.0;
        return true;
    }
    if (!std::strcmp(name, "decoupleconstraints")) {
        *value = (p.flags & DECOUPLE_POS) ? 1.0 : (p.flags & DECOUPLE_NEG) ? -1.0 : 0.0;
        return true;
    }
    return false;
}

// Output value of one field. The class of the given value picks the rule
// before its name is looked at.
mxArray *default_field(const FactorParams &p, const char *name, const mxArray *v) {
    if (v && mxIsChar(v)) {
        if (const TextOption *t = find_text_option(name)) {
            const char *text = p.*(t->field);
            return mxCreateString(text ? text : "");
        }
        return mxCreateString(char_text(v).c_str());  // several rows become one
    }
    double value = 0;
    const bool key = numeric_default(p, name, &value);
    if (is_plain_numeric(v) && mxGetNumberOfElements(v) > 0) {
        mxArray *out = zeros_like(v);
        if (key) {
            store_element(out, 0, value);  // the default, in the value's class
        } else {
            const std::size_t es = mxGetElementSize(v);
            std::memcpy(mxGetData(out), mxGetData(v), es);
        }
        return out;
    }
    // Values the numeric rule cannot fill soundly (no field value, an empty
    // array, complex, sparse, cell, struct, function handle): a key gets its
    // default as a 1 x 1 double, any other field passes through unchanged.
    if (key) return mxCreateDoubleScalar(value);
    return v ? mxDuplicateArray(v) : nullptr;
}

}  // namespace

void init_gateway(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[],
                  DefaultsRoutine defaults) {
    if (nrhs != 2) fail(errid::kNargin, "Two input arguments required.");
    if (nlhs > 1) fail(errid::kNargout, "Too many output arguments.");
    if (!mxIsStruct(prhs[1])) fail(errid::kInvalidInput, "Second input must be a structure.");
    if (!mxIsNumeric(prhs[0])) fail(errid::kInvalidInput, "First input must be a matrix.");
    if (mxGetM(prhs[0]) != mxGetN(prhs[0])) fail(errid::kInvalidInput, "First input must be a square matrix.");
    const mxArray *opts = prhs[1];
    require_struct_element(opts, "the options structure");

    CsrMatrix A;
    A.nr = A.nc = static_cast<Int>(mxGetM(prhs[0]));
    FactorParams param;  // owns nothing: the defaults use constant texts
    defaults(A, &param);

    const int nf = mxGetNumberOfFields(opts);
    std::vector<const char *> names(static_cast<std::size_t>(nf));
    for (int f = 0; f < nf; ++f) names[f] = mxGetFieldNameByNumber(opts, f);
    mxArray *out = mxCreateStructMatrix(1, 1, nf, nf ? names.data() : nullptr);
    if (!out) fail(errid::kMemory, "Could not create structure mxArray");
    for (int f = 0; f < nf; ++f) {
        mxArray *value = default_field(param, names[f], mxGetFieldByNumber(opts, 0, f));
        if (value) mxSetFieldByNumber(out, 0, f, value);
    }
    plhs[0] = out;
}

}  // namespace korvane::mex
