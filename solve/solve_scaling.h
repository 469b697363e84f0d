// Scaling of the vectors of a solve. The driver solves (D A D) y = D b with
// x = D y, D the first level's diagonal scaling (powers of two), and brings
// D b and D^-1 x0 by one more power of two 2^e to a scale where the squares
// of the residual neither overflow nor underflow. Every factor is a power of
// two, so each entry is scaled with one rounding at most (none unless it
// leaves the range of normal numbers) and the iterates are those of the
// caller's system.
#pragma once

#include "core/records.h"

namespace korvane {

// The first level's scaling factor i (0-based), widened to double for a
// single-precision chain. A single chain built for 4^k A (an A whose
// entries float does not hold) keeps the scaling of 4^k A; power = 2^k then
// makes it the scaling of A.
struct LevelScaling {
    const double *d = nullptr;
    const float *f = nullptr;
    double power = 1.0;
    double operator[](Int i) const { return d ? d[i] : static_cast<double>(f[i]) * power; }
};

// The first level's row and column scaling of a finished chain.
void first_level_scaling(const LevelRecord *PREC, const FactorParams *param, LevelScaling *rowscal,
                         LevelScaling *colscal);

// The power of two 2^e for the caller's b (rhs) and x0 (sol), not yet
// scaled. Vectors whose largest scaled entry lies within 2^+-16 keep e = 0.
// Others have it brought to [1, 2), but never by scaling b down so far that
// its largest entry falls below 2^-969 (an x0 far larger than the solution):
// every entry of b within 2^-53 of its largest one stays a normal number.
int solve_vector_exponent(Int n, const double *rhs, const double *sol, const LevelScaling &colscal);

// The power of two 2^e for the caller's b in one application of a
// single-precision chain: e = 0 while the largest entry of D b lies within
// 2^+-64, which float holds with room for the solve (ordinary vectors keep
// their results to the bit); otherwise that entry is brought to [1, 2).
int single_apply_exponent(Int n, const double *rhs, const LevelScaling &rowscal);

// rhs := 2^e D rhs and sol := 2^e D^-1 sol; undo = true reverses it.
void scale_solve_rhs(Int n, double *rhs, const LevelScaling &colscal, int e, bool undo);
void scale_solve_sol(Int n, double *sol, const LevelScaling &colscal, int e, bool undo);

}  // namespace korvane
