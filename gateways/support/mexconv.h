// Conversions between host arrays and native data shared by the gateways:
// the sparse matrix conversion, element access by class, text reading, and
// finding the native records behind a preconditioner struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/records.h"
#include "mex.h"

namespace korvane::mex {

// A 1-based upper-triangle CsrMatrix owned by the gateway call; its three
// arrays are released when the owner goes out of scope.
struct NativeCsr {
    CsrMatrix m;
    NativeCsr() = default;
    NativeCsr(const NativeCsr &) = delete;
    NativeCsr &operator=(const NativeCsr &) = delete;
    ~NativeCsr() { release(); }
    // Releases the three arrays now (their memory can then serve the next
    // allocations of the call).
    void release();
};

// A native copy of n doubles made with MAlloc under label, released when
// the owner goes out of scope.
struct NativeVector {
    double *v = nullptr;
    NativeVector(const double *src, Int n, const char *label);
    NativeVector(const NativeVector &) = delete;
    NativeVector &operator=(const NativeVector &) = delete;
    ~NativeVector();
};

// Refuses (with an error) a sparse input that is complex or not double.
void require_real_double_sparse(const mxArray *A);

// Refuses a real double array, full or sparse, with a NaN or Inf among its
// stored values (any of them, read by the call or not), with the error
// "KORVANE: <what> has NaN or Inf entries.".
void require_finite(const mxArray *v, const char *what);

// Converts the host's 0-based compressed columns of the square sparse A of
// order n: entries on and below the diagonal of column k become row k of
// the upper triangle (1-based, ascending columns). ia has n+1 entries; ja
// and a hold as many as are kept when exact_size is set (a counting pass
// first; the capacity nzmax of A when none is kept), else nzmax (one pass,
// for arrays that live only for the call). All three come from MAlloc under
// label.
void convert_lower_to_upper(const mxArray *A, const char *label, NativeCsr &out, bool exact_size);

// Characters of a char array, column by column (M*N of them).
std::string char_text(const mxArray *v);

// Element k of a real numeric or logical array, converted to double.
double element_as_double(const mxArray *v, std::size_t k);

// Stores x into element k of a real numeric or logical array in its own
// class: integer classes round half away from zero and saturate (NaN gives
// 0), logical stores x != 0.
void store_element(mxArray *v, std::size_t k, double x);

// True for full real arrays of a numeric class or of class logical.
bool is_plain_numeric(const mxArray *v);

// A new full real array of the class and dimensions of v, all zero.
mxArray *zeros_like(const mxArray *v);

// Refuses a struct array without elements (the gateways read element 1).
void require_struct_element(const mxArray *s, const char *what);

// A real full double vector (n x 1 or 1 x n) with exactly n entries; else an
// error naming what.
const double *require_double_vector(const mxArray *v, Int n, const char *what);

// The native records behind a preconditioner struct. The handles are read
// from element 1 and looked up in the registry of live preconditioners
// before any record is touched; an unknown pair ends the call with an error.
struct Preconditioner {
    LevelRecord *level = nullptr;
    FactorParams *param = nullptr;
    std::uint64_t ptr_handle = 0;
    std::uint64_t param_handle = 0;
};
enum class HandleMatch {
    Exact,  // fields named exactly "ptr" and "param"
    Prefix  // fields beginning with "ptr" / "param"; the last match wins
};
Preconditioner find_preconditioner(const mxArray *prec, HandleMatch match);

// Refuses a preconditioner whose factorization was interrupted and waits for
// a new test vector: its chain is not complete.
void require_complete(const Preconditioner &pre);

// A 1 x 1 uint64 array holding value.
mxArray *handle_array(std::uint64_t value);

}  // namespace korvane::mex
