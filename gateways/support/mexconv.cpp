/*
 * Carries values between host arrays and native storage, and turns handles held in a host struct
 * back into native records. Checks and conversions are separate steps: require_finite and
 * convert_lower_to_upper read the values as real doubles without testing the class, so
 * require_real_double_sparse has to come before them for sparse input of unknown class. Handles
 * travel as raw 64-bit patterns, written by handle_array and read back by find_preconditioner,
 * whose result is what require_complete inspects. Refusals go through fail, and the code after
 * such a call relies on control not coming back.
 */
#include "support/mexconv.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/alloc.h"
#include "core/parallel.h"
#include "core/registry.h"
#include "support/mexgate.h"

namespace korvane::mex {

// Each pointer takes the return value of FRee, because the destructor calls release() again after
// an early call and must not find the old addresses.
void NativeCsr::release() {
    m.ia = static_cast<Int *>(FRee(m.ia));
    m.ja = static_cast<Int *>(FRee(m.ja));
    m.a = static_cast<double *>(FRee(m.a));
}

NativeVector::NativeVector(const double *src, Int n, const char *label) {
    v = alloc_array<double>(n, label);
    // With n = 0 the copy is skipped, since src may then be null and memcpy requires valid
    // pointers even for zero bytes.
    if (n > 0) std::memcpy(v, src, static_cast<std::size_t>(n) * sizeof(double));
}

NativeVector::~NativeVector() { v = static_cast<double *>(FRee(v)); }

void require_real_double_sparse(const mxArray *A) {
    if (mxIsComplex(A)) fail(errid::kInvalidInput, "KORVANE: input matrix must be real.");
    if (!mxIsDouble(A)) fail(errid::kInvalidInput, "KORVANE: input matrix must be of class double.");
}

void require_finite(const mxArray *v, const char *what) {
    // The last column pointer of a sparse array is its number of stored entries. The element count
    // would be M*N and run past the values: a 1000 x 1000 matrix with 3000 entries has 3000 values
    // to read, not 1000000.
    const std::size_t count = mxIsSparse(v) ? mxGetJc(v)[mxGetN(v)] : mxGetNumberOfElements(v);
    const double *x = mxGetPr(v);
    bool ok = true;
    // A NaN fails every ordered comparison and an Inf exceeds the largest double, so one test
    // catches both.
    for (std::size_t k = 0; k < count; ++k) ok &= std::fabs(x[k]) <= std::numeric_limits<double>::max();
    if (!ok) fail(errid::kNonFinite, std::string("KORVANE: ") + what + " has NaN or Inf entries.");
}

namespace {

// Columns per thread of the conversion: each column's entries go to their
// own places, so any split gives the same arrays.
constexpr Int kColumnsPerThread = 16384;

}  // namespace

// Works in two passes, counting and then filling. For order 3 with 0-based rows {0,2}, {1}, {0,2}
// in columns 0 to 2, the counts are 2, 1, 1 (row 0 of column 2 lies above the diagonal and is
// dropped), ia becomes 1, 3, 4, 5 and ja becomes 1, 3, 2, 3. The columns of a row come out
// ascending because the host keeps the rows of a column ascending.
void convert_lower_to_upper(const mxArray *A, const char *label, NativeCsr &out, bool exact_size) {
    const Int n = static_cast<Int>(mxGetM(A));
    const mwIndex *jc = mxGetJc(A);
    const mwIndex *ir = mxGetIr(A);
    const double *pr = mxGetPr(A);
    out.m.nr = out.m.nc = n;
    out.m.ia = alloc_array<Int>(n + 1, label);
    // column k of the lower triangle is row k of the upper one: ia1[k + 2]
    // first counts its entries, then becomes the start of row k + 1
    Int *ia1 = out.m.ia - 1;
    ia1[1] = 1;
    // Column k writes its own slot ia1[k + 2] and nothing else, so the chunks need no locking.
    par::for_chunks(n, kColumnsPerThread, [&](Int lo, Int hi) {
        for (Int k = lo; k < hi; ++k) {
            Int count = 0;
            for (mwIndex q = jc[k]; q < jc[k + 1]; ++q) count += static_cast<Int>(ir[q]) >= k;
            ia1[k + 2] = count;
        }
    });
    // This sum stays sequential: each start needs the finished start before it.
    for (Int k = 0; k < n; ++k) ia1[k + 2] += ia1[k + 1];
    const Int kept = ia1[n + 1] - 1;
    // The capacity nzmax is never below the number of stored entries, so it also has room for the
    // kept ones.
    const Int len = exact_size && kept > 0 ? kept : static_cast<Int>(mxGetNzmax(A));
    out.m.ja = alloc_array<Int>(len, label);
    out.m.a = alloc_array<double>(len, label);
    par::for_chunks(n, kColumnsPerThread, [&](Int lo, Int hi) {
        for (Int k = lo; k < hi; ++k) {
            // ia1[k + 1] is the 1-based start of row k; subtracting 1 gives the 0-based index into
            // ja and a.
            Int pos = ia1[k + 1] - 1;
            for (mwIndex q = jc[k]; q < jc[k + 1]; ++q) {
                const Int r = static_cast<Int>(ir[q]);
                if (r >= k) {
                    out.m.ja[pos] = r + 1;
                    out.m.a[pos] = pr[q];
                    ++pos;
                }
            }
        }
    });
}

std::string char_text(const mxArray *v) {
    const std::size_t len = mxGetNumberOfElements(v);
    // The extra character holds the terminating zero. An empty array thus still has a valid buffer
    // and gives an empty string, and the returned text ends at the first zero character.
    std::vector<char> buf(len + 1, '\0');
    mxGetString(v, buf.data(), static_cast<mwSize>(len + 1));
    return std::string(buf.data());
}

namespace {

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined. For int8, 127.6 rounds to 128 and gives 127, and -2.5 gives -3; for uint8, -2.5 gives
// 0. The test uses >= because the int64 maximum becomes 2^63 as a double, a value that no longer
// fits the type.
template <class T> T saturate(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::round(x);  // half away from zero
    if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

}  // namespace

// The index k is not checked against the size. 64-bit integers beyond 2^53 may be rounded: 2^53 +
// 1 comes back as 2^53.
double element_as_double(const mxArray *v, std::size_t k) {
    const void *d = mxGetData(v);
    switch (mxGetClassID(v)) {
    case mxDOUBLE_CLASS: return static_cast<const double *>(d)[k];
    case mxSINGLE_CLASS: return static_cast<const float *>(d)[k];
    case mxINT8_CLASS: return static_cast<const std::int8_t *>(d)[k];
    case mxUINT8_CLASS: return static_cast<const std::uint8_t *>(d)[k];
    case mxINT16_CLASS: return static_cast<const std::int16_t *>(d)[k];
    case mxUINT16_CLASS: return static_cast<const std::uint16_t *>(d)[k];
    case mxINT32_CLASS: return static_cast<const std::int32_t *>(d)[k];
    case mxUINT32_CLASS: return static_cast<const std::uint32_t *>(d)[k];
    case mxINT64_CLASS: return static_cast<double>(static_cast<const std::int64_t *>(d)[k]);
    case mxUINT64_CLASS: return static_cast<double>(static_cast<const std::uint64_t *>(d)[k]);
    case mxLOGICAL_CLASS: return static_cast<const mxLogical *>(d)[k] ? 1.0 : 0.0;
    default: fail(errid::kInvalidInput, "KORVANE: unsupported array class");
    }
}

void store_element(mxArray *v, std::size_t k, double x) {
    void *d = mxGetData(v);
    switch (mxGetClassID(v)) {
    case mxDOUBLE_CLASS: static_cast<double *>(d)[k] = x; break;
    case mxSINGLE_CLASS: static_cast<float *>(d)[k] = static_cast<float>(x); break;
    case mxINT8_CLASS: static_cast<std::int8_t *>(d)[k] = saturate<std::int8_t>(x); break;
    case mxUINT8_CLASS: static_cast<std::uint8_t *>(d)[k] = saturate<std::uint8_t>(x); break;
    case mxINT16_CLASS: static_cast<std::int16_t *>(d)[k] = saturate<std::int16_t>(x); break;
    case mxUINT16_CLASS: static_cast<std::uint16_t *>(d)[k] = saturate<std::uint16_t>(x); break;
    case mxINT32_CLASS: static_cast<std::int32_t *>(d)[k] = saturate<std::int32_t>(x); break;
    case mxUINT32_CLASS: static_cast<std::uint32_t *>(d)[k] = saturate<std::uint32_t>(x); break;
    case mxINT64_CLASS: static_cast<std::int64_t *>(d)[k] = saturate<std::int64_t>(x); break;
    case mxUINT64_CLASS: static_cast<std::uint64_t *>(d)[k] = saturate<std::uint64_t>(x); break;
    // NaN compares unequal to 0 and is stored as true here, while the integer classes turn it into
    // 0.
    case mxLOGICAL_CLASS: static_cast<mxLogical *>(d)[k] = (x != 0); break;
    default: fail(errid::kInvalidInput, "KORVANE: unsupported array class");
    }
}

// A null v gives false, so callers can pass an absent field directly. Logical is tested apart
// because the host does not count it as numeric, and sparse is excluded because its data index is
// not the element index.
bool is_plain_numeric(const mxArray *v) {
    return v && (mxIsNumeric(v) || mxIsLogical(v)) && !mxIsComplex(v) && !mxIsSparse(v);
}

mxArray *zeros_like(const mxArray *v) {
    const mwSize nd = mxGetNumberOfDimensions(v);
    const mwSize *dims = mxGetDimensions(v);
    // Logical arrays have a creator of their own; the dimensions are passed on whole, so arrays
    // with more than two keep their shape.
    mxArray *out = mxIsLogical(v) ? mxCreateLogicalArray(nd, dims)
                                  : mxCreateNumericArray(nd, dims, mxGetClassID(v), mxREAL);
    if (!out) fail(errid::kMemory, "Could not create mxArray");
    return out;  // the host zero-fills new arrays
}

// A 0 x 0 struct array still passes mxIsStruct, yet has no element 0 from which a field could be
// read.
void require_struct_element(const mxArray *s, const char *what) {
    if (mxGetNumberOfElements(s) < 1) fail(errid::kInvalidInput, std::string("KORVANE: ") + what + " has no elements.");
}

// The returned pointer leads into the host's array, without a copy, and is valid only as long as v
// is. For n = 0, a 0 x 1 or 1 x 0 array is accepted but a 0 x 0 one is refused.
const double *require_double_vector(const mxArray *v, Int n, const char *what) {
    const std::string w(what);
    if (!v || !mxIsDouble(v) || mxIsComplex(v) || mxIsSparse(v))
        fail(errid::kInvalidInput, "KORVANE: " + w + " must be a real full double vector.");
    if (mxGetNumberOfDimensions(v) != 2 || (mxGetM(v) != 1 && mxGetN(v) != 1) ||
        static_cast<Int>(mxGetNumberOfElements(v)) != n)
        fail(errid::kInvalidInput, "KORVANE: " + w + " must be a vector with " + std::to_string(n) + " entries.");
    return mxGetPr(v);
}

namespace {

// The class and count tests guarantee the eight bytes that are copied. Reading the handle through
// a double instead could lose its low bits above 2^53.
std::uint64_t read_handle(const mxArray *v, const char *name) {
    if (!v || mxGetClassID(v) != mxUINT64_CLASS || mxIsComplex(v) || mxGetNumberOfElements(v) != 1)
        fail(errid::kInvalidHandle, std::string("KORVANE: field \"") + name + "\" of the preconditioner must be a 1 x 1 uint64 handle.");
    std::uint64_t h;
    std::memcpy(&h, mxGetData(v), sizeof h);
    return h;
}

}  // namespace

Preconditioner find_preconditioner(const mxArray *prec, HandleMatch match) {
    if (!prec || !mxIsStruct(prec)) fail(errid::kInvalidHandle, "KORVANE: preconditioner must be a structure.");
    require_struct_element(prec, "the preconditioner structure");
    const int nf = mxGetNumberOfFields(prec);
    int fptr = -1, fparam = -1;
    for (int f = 0; f < nf; ++f) {
        const char *name = mxGetFieldNameByNumber(prec, f);
        if (match == HandleMatch::Exact) {
            if (!std::strcmp(name, "ptr")) fptr = f;
            if (!std::strcmp(name, "param")) fparam = f;
        } else {
            // With fields "ptr", "param", "ptr2" this branch ends at fptr = 2, where the exact
            // match keeps 0.
            if (!std::strncmp(name, "ptr", 3)) fptr = f;
            else if (!std::strncmp(name, "param", 5)) fparam = f;
        }
    }
    if (fptr < 0 || fparam < 0)
        fail(errid::kInvalidHandle, "KORVANE: the preconditioner structure lacks the fields \"ptr\" and \"param\".");
    Preconditioner p;
    p.ptr_handle = read_handle(mxGetFieldByNumber(prec, 0, fptr), "ptr");
    p.param_handle = read_handle(mxGetFieldByNumber(prec, 0, fparam), "param");
    void *level = nullptr, *param = nullptr;
    // The handles are not used as addresses themselves; the record pointers come from the
    // registry, and the casts below happen after it has confirmed the pair.
    if (!registry_lookup(p.ptr_handle, p.param_handle, &level, &param))
        fail(errid::kInvalidHandle, "KORVANE: the preconditioner is not a live KORVANE preconditioner "
             "(unknown handles, or already released).");
    p.level = static_cast<LevelRecord *>(level);
    p.param = static_cast<FactorParams *>(param);
    return p;
}

// Reads pre.param without a null test, so pre has to come from a find_preconditioner call that
// returned.
void require_complete(const Preconditioner &pre) {
    if (pre.param->interruptflag != 0 || pre.param->resumeflag != 0)
        fail(errid::kInterrupted, "KORVANE: the factorization of this preconditioner was interrupted and is not complete.");
}

mxArray *handle_array(std::uint64_t value) {
    mxArray *h = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
    if (!h) fail(errid::kMemory, "Could not create mxArray");
    std::memcpy(mxGetData(h), &value, sizeof value);
    return h;
}

}  // namespace korvane::mex
