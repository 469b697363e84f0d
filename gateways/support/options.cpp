/*
 * Ties option names to members of FactorParams through three tables and moves values between the
 * host's option struct and the record. The finders scan a table and return a pointer into it or
 * null, and the other functions choose real, integer or text handling from that result.
 * check_option_values and apply_numeric_option both read numbers through read_option_number, with
 * the same demand for finite values, so they agree on what is refused for its type. Range limits
 * are tested only in check_option_values, so it has to run before values are applied.
 */
#include "support/options.h"

#include <cmath>
#include <cstring>

#include "core/params.h"
#include "support/mexconv.h"
#include "support/mexgate.h"

namespace korvane::mex {
namespace {

std::string option_prefix(const char *name) { return std::string("KORVANE: option `") + name + "'"; }

}  // namespace

// A pointer to member lets one table row serve both reading and writing of a record. No name
// occurs in more than one of the three tables, so the order in which the finders are tried does
// not change the result.
const RealOption kRealOptions[8] = {
    {"elbow", &FactorParams::elbow},         {"droptolS", &FactorParams::droptolS},
    {"droptolc", &FactorParams::droptolc},   {"droptol", &FactorParams::droptol},
    {"condest", &FactorParams::condest},     {"restol", &FactorParams::restol},
    {"damping", &FactorParams::damping},     {"contraction", &FactorParams::contraction},
};

const IntOption kIntOptions[9] = {
    {"lfilS", &FactorParams::lfilS},
    {"lfil", &FactorParams::lfil},
    {"maxit", &FactorParams::maxit},
    {"npresmoothing", &FactorParams::npresmoothing},
    {"npostmoothing", &FactorParams::npostmoothing},
    {"ncoarse", &FactorParams::ncoarse},
    {"matching", &FactorParams::matching},
    {"nrestart", &FactorParams::nrestart},
    {"mixedprecision", &FactorParams::mixedprecision},
};

const TextOption kTextOptions[8] = {
    {"amg", &FactorParams::amg, kOwnAmg},
    {"presmoother", &FactorParams::presmoother, kOwnPresmoother},
    {"postsmoother", &FactorParams::postsmoother, kOwnPostsmoother},
    {"typecoarse", &FactorParams::typecoarse, kOwnTypecoarse},
    {"typetv", &FactorParams::typetv, kOwnTypetv},
    {"FCpart", &FactorParams::FCpart, kOwnFCpart},
    {"solver", &FactorParams::solver, kOwnSolver},
    {"ordering", &FactorParams::ordering, kOwnOrdering},
};

const RealOption *find_real_option(const char *name) {
    for (const RealOption &o : kRealOptions)
        if (!std::strcmp(o.name, name)) return &o;
    return nullptr;
}

const IntOption *find_int_option(const char *name) {
    for (const IntOption &o : kIntOptions)
        if (!std::strcmp(o.name, name)) return &o;
    return nullptr;
}

const TextOption *find_text_option(const char *name) {
    for (const TextOption &o : kTextOptions)
        if (!std::strcmp(o.name, name)) return &o;
    return nullptr;
}

bool mirror_number(const FactorParams *p, const char *name, double *value) {
    if (const RealOption *r = find_real_option(name)) {
        *value = p->*(r->field);
        return true;
    }
    if (const IntOption *i = find_int_option(name)) {
        *value = static_cast<double>(p->*(i->field));
        return true;
    }
    // Unknown names and text options end here with *value untouched, so the result must be tested
    // before the value is used.
    return false;
}

double read_option_number(const mxArray *v, const char *name, bool count) {
    const std::string opt = option_prefix(name);
    // The null test stands first so that the class queries never see a missing field. A char array
    // is not numeric, so a text is refused here too.
    if (!v || !(mxIsNumeric(v) || mxIsLogical(v)) || mxIsSparse(v))
        fail(errid::kInvalidOption, opt + " must be a full numeric array.");
    if (mxIsComplex(v)) fail(errid::kInvalidOption, opt + " must be real.");
    if (mxGetNumberOfElements(v) == 0) fail(errid::kInvalidOption, opt + " must not be empty.");
    // Only the first element counts: [3 7] reads as 3. The empty test above guarantees that it
    // exists.
    const double x = element_as_double(v, 0);
    if (count) {
        if (!std::isfinite(x)) fail(errid::kInvalidOption, opt + " must be a finite number.");
        // The bound is 2^63. The largest 64-bit integer rounds up to it as a double, so <= would
        // let through a value that overflows the later conversion; -2^63 is refused as well.
        if (!(std::fabs(x) < 9.2233720368547758e18)) fail(errid::kInvalidOption, opt + " is out of range.");
    }
    return x;
}

namespace {

// What a numeric option accepts, as its refusal says it, and the test of a
// value (counts as truncated toward zero; NaN fails every test).
struct NumericRange {
    const char *name;
    const char *accepts;
    bool (*holds)(double);
};
bool at_least_zero(double x) { return x >= 0.0; }
bool above_zero(double x) { return x > 0.0; }
bool inside_unit(double x) { return x > 0.0 && x < 1.0; }
// A numeric option without a row here, such as damping, is held only to what read_option_number
// demands.
const NumericRange kRanges[] = {
    {"droptol", "a number >= 0", at_least_zero},
    {"droptolS", "a number >= 0", at_least_zero},
    {"condest", "a number > 0", above_zero},
    {"restol", "a number between 0 and 1", inside_unit},
    {"nrestart", "a number >= 0", at_least_zero},
};

const NumericRange *find_range(const char *name) {
    for (const NumericRange &r : kRanges)
        if (!std::strcmp(r.name, name)) return &r;
    return nullptr;
}

}  // namespace

void check_option_values(const mxArray *opts) {
    const int nf = mxGetNumberOfFields(opts);
    for (int f = 0; f < nf; ++f) {
        const char *name = mxGetFieldNameByNumber(opts, f);
        const mxArray *v = mxGetFieldByNumber(opts, 0, f);
        if (find_text_option(name)) {
            if (!v || !mxIsChar(v)) fail(errid::kInvalidOption, option_prefix(name) + " must be a text.");
            continue;
        }
        const bool real = find_real_option(name) != nullptr;
        const bool count = find_int_option(name) != nullptr;
        // strcmp is nonzero for different names, so this skips names that are in no table, except
        // the two flag keys, which must still hold a number.
        if (!real && !count && std::strcmp(name, "coarsereduce") && std::strcmp(name, "decoupleconstraints"))
            continue;
        const NumericRange *range = find_range(name);
        const std::string accepts = range ? range->accepts : "a number";
        // Tested ahead of read_option_number so that the message can state the accepted range
        // instead of the general demand for a numeric array.
        if (v && mxIsChar(v)) fail(errid::kInvalidOption, option_prefix(name) + " must be " + accepts + ", not a text.");
        // elbow sizes the factor buffers: it must be a finite number
        double x = read_option_number(v, name, count || !std::strcmp(name, "elbow"));
        // Truncating first tests the value that apply_numeric_option will store: nrestart = -0.5
        // becomes zero and passes, while -1.5 becomes -1 and is refused.
        if (count) x = std::trunc(x);
        if (range && !range->holds(x)) fail(errid::kInvalidOption, option_prefix(name) + " must be " + accepts + ".");
    }
}

void replace_option_text(FactorParams *p, const TextOption &opt, const std::string &text,
                         const char *label) {
    const char *current = p->*(opt.field);
    // The null test has to come first, because comparing a std::string with a null pointer is
    // undefined.
    if (current && text == current) return;
    set_option_text<double>(p, opt.which, text.c_str(), label);
}

void apply_numeric_option(FactorParams *p, const char *name, const mxArray *v) {
    if (const RealOption *r = find_real_option(name)) {
        // elbow sizes the factor buffers: it must be a finite number
        p->*(r->field) = read_option_number(v, name, r->field == &FactorParams::elbow);
    } else if (const IntOption *i = find_int_option(name)) {
        // Passing true rules out NaN, infinities and huge values before the cast, which would be
        // undefined for them. 2.9 is stored as 2 and -2.9 as -2.
        p->*(i->field) = static_cast<Int>(std::trunc(read_option_number(v, name, true)));
    }
}

mxArray *numeric_echo(const mxArray *v, double value) {
    mxArray *out = zeros_like(v);
    // An empty array has no element 0 to write. For a 1x3 field and value 5 the echo is [5 0 0].
    if (mxGetNumberOfElements(out) > 0) store_element(out, 0, value);
    return out;
}

}  // namespace korvane::mex
