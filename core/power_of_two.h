// Exact scaling by powers of two. Exponents are read from the bits of
// normal numbers and the powers built from them, so that a pass over a long
// vector costs about as much as a copy; only subnormal values and factors
// outside the range of normal numbers go to the library routines. A
// multiplication by a power of two rounds at most once, and not at all
// unless the result leaves the range of normal numbers: scaled data give the
// results of the unscaled data times the scale, to the bit.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/records.h"

namespace korvane {

// The data of a single-precision computation (a matrix, a right-hand side)
// whose largest entry lies within 2^+-64 are left as they are: they and
// the values computed from them lie well inside the range of float
// (2^+-126), and such data run as they always did.
constexpr int kSingleFreeExponent = 64;

// A test vector whose largest entry lies within 2^+-32 is used as it is:
// its entries, their squares and their products with matrix entries stay
// far inside the range of float.
constexpr int kTestVectorFreeExponent = 32;

inline std::uint64_t bits_of(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Binary exponent field of v (0 for zero and subnormals, 2047 for
// infinities and NaN).
inline int exponent_field(double v) { return static_cast<int>((bits_of(v) >> 52) & 0x7ff); }

// 2^k for -1022 <= k <= 1023.
inline double power_of_two(int k) {
    const std::uint64_t u = static_cast<std::uint64_t>(k + 1023) << 52;
    double p;
    std::memcpy(&p, &u, sizeof p);
    return p;
}

// c = 2^k (a normal power of two): true and k; false for other factors.
inline bool power_of_two_exponent(double c, int *k) {
    const std::uint64_t u = bits_of(c);
    const int f = static_cast<int>((u >> 52) & 0x7ff);
    if ((u >> 63) != 0 || f == 0 || f == 0x7ff || (u & ((std::uint64_t(1) << 52) - 1)) != 0) return false;
    *k = f - 1023;
    return true;
}

// v 2^k with a single rounding.
inline double times_power_of_two(double v, int k) {
    return k >= -1022 && k <= 1023 ? v * power_of_two(k) : std::ldexp(v, k);
}

// Binary exponent of v (nonzero and finite): v = m 2^e with 1 <= |m| < 2.
inline int binary_exponent(double v) {
    const int f = exponent_field(v);
    return f != 0 ? f - 1023 : std::ilogb(v);
}

// Binary exponent of the largest finite |v(i)| of n values (float values
// are widened exactly; NaN and Inf are passed over, so that they stay what
// they are and the others keep their scale); INT_MIN when none is nonzero.
template <class R> int largest_exponent(Int n, const R *v) {
    int top = INT_MIN;
    for (Int i = 0; i < n; ++i) {
        const double x = static_cast<double>(v[i]);
        if (x != 0.0 && exponent_field(x) != 0x7ff) {
            const int e = binary_exponent(x);
            if (e > top) top = e;
        }
    }
    return top;
}

// The power of two 2^e that brings data whose largest entry has the binary
// exponent top to [1, 2), or e = 0 when top lies within 2^+-free (or the
// data are zero). With even set, e is even and the largest entry comes to
// [1, 4): then 2^e A = (2^(e/2) I) A (2^(e/2) I) is a symmetric scaling of
// A by a power of two.
inline int normalising_exponent(int top, int free, bool even) {
    if (top == INT_MIN || (top >= -free && top <= free)) return 0;
    if (!even) return -top;
    // -floor(top / 2) twice: top - 2 floor(top / 2) is 0 or 1
    const int half = top >= 0 ? top / 2 : -((1 - top) / 2);
    return -2 * half;
}

// v(i) := v(i) 2^e, each entry rounded once (float entries are scaled in
// double, which is exact, and rounded to float once).
template <class R> void scale_by_power_of_two(Int n, R *v, int e) {
    if (e == 0) return;
    for (Int i = 0; i < n; ++i) v[i] = static_cast<R>(times_power_of_two(static_cast<double>(v[i]), e));
}

}  // namespace korvane
