// The end of a solve. A Krylov method reports how its run ended: its own
// stopping test met (0), the iteration limit (-1), a breakdown (-3), a
// non-finite divisor (-9), no criterion met (-10), ... The solve driver then
// measures the true relative residual norm(b - A x) / norm(b) of the
// caller's system and turns both into the final status by one rule, the
// same for every method (solve_final_status).
#pragma once

#include "core/records.h"
#include "solve/solve_scaling.h"

namespace korvane {

// The methods test an estimate (CG: the energy-norm error; BiCG: the
// recursive residual) or the residual of the scaled system D A D y = D b,
// so a met test allows a true relative residual of up to this many times
// restol; above it the answer is reported as inaccurate.
constexpr double kTrueResidualFactor = 1e4;

// A true relative residual of at most this many times the rounding level
// (solve_rounding_level) is as small as rounding lets it become.
constexpr double kRoundingFactor = 100.0;

// The final status of a solve from the method's end `end`, the true
// relative residual rel of its answer, the rounding level of that answer
// and the tolerance restol. The computed rel is only known down to the
// rounding level, so r = max(rel, rounding) is what is certain:
//   -2, -4 (no iterate was formed)            -> as they are
//   r <= restol                               -> 0, however the run ended
//   end 0 and r <= kTrueResidualFactor restol -> 0
//   end 0 otherwise                           -> KRS_INACCURATE (-11)
//   any other end at the rounding level       -> KRS_INACCURATE (the answer
//                                                is the best rounding allows)
//   any other end                             -> as it is (-1, -3, -9, ...)
// A residual that is not a number turns a met test into -9.
Int solve_final_status(Int end, double rel, double rounding, double restol);

// Whether a true relative residual rel lies at the rounding level.
inline bool at_rounding_level(double rel, double rounding) { return rel <= kRoundingFactor * rounding; }

// What one pass over the scaled system A = D A_caller D (upper triangle with
// diagonal, the lower one mirrored), rhs = 2^e D b measures of an answer
// sol = 2^e D^-1 x:
struct AnswerMeasures {
    double rel = 0;    // norm2(D^-1 (rhs - A sol)) / norm2(D^-1 rhs): the true
                       // relative residual of the caller's system, whatever
                       // e is (0 for rhs = 0)
    double absx = 0;   // norm2(D^-1 |A| |sol|) = 2^e norm2(|A_caller| |x|)
    double bnorm = 0;  // norm2(D^-1 rhs) = 2^e norm2(b)
};
// w holds 2n reals of scratch.
AnswerMeasures solve_measure_answer(const CsrMatrix &A, const LevelScaling &colscal, const double *rhs,
                                    const double *sol, double *w);

// norm2(D^-1 |A| |y|) alone (for the initial guess); w holds n reals.
double solve_abs_product_norm(const CsrMatrix &A, const LevelScaling &colscal, const double *y, double *w);

// The relative residual that rounding allows an answer x reached from x0:
// eps (norm2(|A| |x|) + norm2(|A| |x0|)) / norm2(b), from the two norms of
// solve_abs_product_norm and norm2(D^-1 rhs) in the same units; about eps
// times the condition number of A when x0 is small.
double solve_rounding_level(double absx, double absx0, double bnorm);

}  // namespace korvane
