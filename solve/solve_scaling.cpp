// Power-of-two scaling of the right-hand side and the initial guess of a
// solve (see solve_scaling.h).
#include "solve/solve_scaling.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace korvane {
namespace {

constexpr int kFreeExponent = 16;
// The largest entry of the scaled b stays at least 2^-(1022 - 53).
constexpr int kLowestRhsExponent = -969;

// The scaling runs over every entry of b and x0 twice a solve, so the
// exponents are read from the bits of normal numbers and the powers of two
// built from them; only subnormal values and factors outside the range of
// normal numbers go to the library routines.
std::uint64_t bits_of(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Binary exponent field of v (0 for zero and subnormals, 2047 for
// infinities and NaN).
int exponent_field(double v) { return static_cast<int>((bits_of(v) >> 52) & 0x7ff); }

// 2^k for -1022 <= k <= 1023.
double power_of_two(int k) {
    const std::uint64_t u = static_cast<std::uint64_t>(k + 1023) << 52;
    double p;
    std::memcpy(&p, &u, sizeof p);
    return p;
}

// c = 2^k (a normal power of two): true and k; false for other factors.
bool power_of_two_exponent(double c, int *k) {
    const std::uint64_t u = bits_of(c);
    const int f = static_cast<int>((u >> 52) & 0x7ff);
    if ((u >> 63) != 0 || f == 0 || f == 0x7ff || (u & ((std::uint64_t(1) << 52) - 1)) != 0) return false;
    *k = f - 1023;
    return true;
}

// v 2^k with a single rounding (a multiplication by an exact power of two
// rounds once, and not at all unless the result leaves the normal range).
double times_power_of_two(double v, int k) {
    return k >= -1022 && k <= 1023 ? v * power_of_two(k) : std::ldexp(v, k);
}

// v 2^e c^sign (sign +1 or -1) with a single rounding when c is a power of
// two (as the level scalings are); otherwise multiplied or divided first.
double scaled_entry(double v, double c, int sign, int e) {
    int k = 0;
    if (power_of_two_exponent(c, &k)) return times_power_of_two(v, e + sign * k);
    return std::ldexp(sign > 0 ? v * c : v / c, e);
}

// Binary exponent of v (nonzero and finite).
int binary_exponent(double v) {
    const int f = exponent_field(v);
    return f != 0 ? f - 1023 : std::ilogb(v);
}

// Binary exponent of v c^sign, v nonzero and finite.
int scaled_exponent(double v, double c, int sign) {
    int k = 0;
    if (power_of_two_exponent(c, &k)) return binary_exponent(v) + sign * k;
    return std::ilogb(sign > 0 ? v * c : v / c);
}

}  // namespace

int solve_vector_exponent(Int n, const double *rhs, const double *sol, const LevelScaling &colscal) {
    int eb = INT_MIN, ex = INT_MIN;  // largest exponents of D b and D^-1 x0
    for (Int i = 0; i < n; ++i) {
        if (!std::isfinite(rhs[i]) || !std::isfinite(sol[i])) return 0;
        if (rhs[i] != 0.0) eb = std::max(eb, scaled_exponent(rhs[i], colscal[i], 1));
        if (sol[i] != 0.0) ex = std::max(ex, scaled_exponent(sol[i], colscal[i], -1));
    }
    const int top = std::max(eb, ex);
    if (top == INT_MIN || std::abs(top) <= kFreeExponent) return 0;
    int e = -top;
    // b tiny against x0: scale b down no further than its lowest exponent
    if (eb != INT_MIN && e < 0 && e < kLowestRhsExponent - eb) e = std::min(0, kLowestRhsExponent - eb);
    return e;
}

void scale_solve_rhs(Int n, double *rhs, const LevelScaling &colscal, int e, bool undo) {
    for (Int i = 0; i < n; ++i) rhs[i] = scaled_entry(rhs[i], colscal[i], undo ? -1 : 1, undo ? -e : e);
}

void scale_solve_sol(Int n, double *sol, const LevelScaling &colscal, int e, bool undo) {
    for (Int i = 0; i < n; ++i) sol[i] = scaled_entry(sol[i], colscal[i], undo ? 1 : -1, undo ? -e : e);
}

}  // namespace korvane
