// Power-of-two scaling of the right-hand side and the initial guess of a
// solve (see solve_scaling.h).
#include "solve/solve_scaling.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/factor_driver.h"
#include "core/power_of_two.h"

namespace korvane {
namespace {

constexpr int kFreeExponent = 16;
// The largest entry of the scaled b stays at least 2^-(1022 - 53).
constexpr int kLowestRhsExponent = -969;

// v 2^e c^sign (sign +1 or -1) with a single rounding when c is a power of
// two (as the level scalings are); otherwise multiplied or divided first
// (and, with e = 0, that product is all: the application scales every b
// that way).
double scaled_entry(double v, double c, int sign, int e) {
    int k = 0;
    if (power_of_two_exponent(c, &k)) return times_power_of_two(v, e + sign * k);
    const double w = sign > 0 ? v * c : v / c;
    return e == 0 ? w : times_power_of_two(w, e);
}

// Binary exponent of v c^sign, v nonzero and finite.
int scaled_exponent(double v, double c, int sign) {
    int k = 0;
    if (power_of_two_exponent(c, &k)) return binary_exponent(v) + sign * k;
    return std::ilogb(sign > 0 ? v * c : v / c);
}

}  // namespace

void first_level_scaling(const LevelRecord *PREC, const FactorParams *param, LevelScaling *rowscal,
                         LevelScaling *colscal) {
    *rowscal = *colscal = LevelScaling();
    if (PREC->issingle) {
        const SLevelRecord *s = reinterpret_cast<const SLevelRecord *>(PREC);
        rowscal->f = s->rowscal;
        colscal->f = s->colscal;
        // a chain built for 4^k A keeps the scaling of 4^k A
        rowscal->power = colscal->power = std::ldexp(1.0, single_chain_scale_exponent(param));
    } else {
        rowscal->d = PREC->rowscal;
        colscal->d = PREC->colscal;
    }
}

int solve_vector_exponent(Int n, const double *rhs, const double *sol, const LevelScaling &colscal) {
    int eb = INT_MIN, ex = INT_MIN;  // largest exponents of D b and D^-1 x0
    for (Int i = 0; i < n; ++i) {
        if (!std::isfinite(rhs[i]) || !std::isfinite(sol[i])) return 0;
        if (rhs[i] != 0.0) eb = std::max(eb, scaled_exponent(rhs[i], colscal[i], 1));
        if (sol[i] != 0.0) ex = std::max(ex, scaled_exponent(sol[i], colscal[i], -1));
    }
    int e = normalising_exponent(std::max(eb, ex), kFreeExponent, false);
    // b tiny against x0: scale b down no further than its lowest exponent
    if (eb != INT_MIN && e < 0 && e < kLowestRhsExponent - eb) e = std::min(0, kLowestRhsExponent - eb);
    return e;
}

int single_apply_exponent(Int n, const double *rhs, const LevelScaling &rowscal) {
    int top = INT_MIN;  // largest exponent of D b
    for (Int i = 0; i < n; ++i)
        if (rhs[i] != 0.0) top = std::max(top, scaled_exponent(rhs[i], rowscal[i], 1));
    return normalising_exponent(top, kSingleFreeExponent, false);
}

void scale_solve_rhs(Int n, double *rhs, const LevelScaling &colscal, int e, bool undo) {
    for (Int i = 0; i < n; ++i) rhs[i] = scaled_entry(rhs[i], colscal[i], undo ? -1 : 1, undo ? -e : e);
}

void scale_solve_sol(Int n, double *sol, const LevelScaling &colscal, int e, bool undo) {
    for (Int i = 0; i < n; ++i) sol[i] = scaled_entry(sol[i], colscal[i], undo ? 1 : -1, undo ? -e : e);
}

}  // namespace korvane
