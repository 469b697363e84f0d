// The end of a solve: the one rule that turns a method's end and the true
// relative residual of its answer into the final status, the rounding level
// it is measured against, and the power of two that brings the right-hand
// side and the initial guess to a safe scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "solve/krylov.h"
#include "solve/solve_scaling.h"
#include "solve/solve_status.h"
#include "test_support.h"

using namespace korvane;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(SolveStatus, OneRuleForEveryEnd) {
    const double restol = 1e-8;
    struct Case {
        Int end;
        double rel, rounding;
        Int status;
    } cases[] = {
        {KRS_WORK, 0.5, 0, KRS_WORK},             // no iterate was formed
        {KRS_TOLERANCE, 0, 0, KRS_TOLERANCE},
        {KRS_CONVERGED, 1e-9, 0, 0},              // met test, met tolerance
        {KRS_CONVERGED, 9e-5, 1e-20, 0},          // met test within the factor
        {KRS_CONVERGED, 2e-4, 1e-20, KRS_INACCURATE},
        {KRS_CONVERGED, 2e-4, 1e-5, KRS_INACCURATE},  // also at the rounding level
        {KRS_CONVERGED, kNaN, 0, KRS_NONFINITE},
        {KRS_CONVERGED, kInf, 1.0, KRS_INACCURATE},   // beyond the range of doubles
        {KRS_CONVERGED, 1e-10, 1e-3, KRS_INACCURATE},  // rounding hides the residual
        {KRS_BREAKDOWN, 1e-17, 1e-9, 0},
        {KRS_BREAKDOWN, 1e-17, 1e-7, KRS_INACCURATE},
        {KRS_BREAKDOWN, 1e-9, 0, 0},              // a breakdown at the solution
        {KRS_BREAKDOWN, 1e-6, 1e-8, KRS_INACCURATE},  // at the rounding level
        {KRS_BREAKDOWN, 1e-3, 1e-8, KRS_BREAKDOWN},   // away from the solution
        {KRS_BREAKDOWN, kNaN, 0, KRS_BREAKDOWN},
        {KRS_MAXIT, 1e-9, 0, 0},
        {KRS_MAXIT, 1e-7, 1e-9, KRS_INACCURATE},  // stagnation at the rounding level
        {KRS_MAXIT, 1e-5, 1e-16, KRS_MAXIT},
        {KRS_NOCRITERION, 1e-3, 0, KRS_NOCRITERION},
        {KRS_NONFINITE, kInf, kInf, KRS_INACCURATE},
        {KRS_NONFINITE, kNaN, 0, KRS_NONFINITE},
        {-5, 1e-2, 0, -5},                        // a method's own error
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.end) + " rel " + std::to_string(c.rel));
        EXPECT_EQ(solve_final_status(c.end, c.rel, c.rounding, restol), c.status);
    }
}

TEST(SolveStatus, RoundingLevel) {
    EXPECT_DOUBLE_EQ(solve_rounding_level(4.0, 0.0, 2.0), 2 * std::numeric_limits<double>::epsilon());
    EXPECT_DOUBLE_EQ(solve_rounding_level(4.0, 4e10, 2.0), 2e10 * std::numeric_limits<double>::epsilon() +
                                                               2 * std::numeric_limits<double>::epsilon());
    EXPECT_EQ(solve_rounding_level(4.0, 1.0, 0.0), 0.0);
    // |A| |y| of the mirrored upper triangle [2 -1; -1 2] at y = (1, -1),
    // then D^-1 = diag(1, 1/2)
    test::Csr A = test::laplace2d(2, 1);
    for (double &v : A.a) v = v < 0 ? -1.0 : 2.0;
    const CsrMatrix m = test::matrix_view(A);
    const std::vector<double> d = {1.0, 2.0}, y = {1.0, -1.0};
    LevelScaling c;
    c.d = d.data();
    std::vector<double> w(4);
    EXPECT_DOUBLE_EQ(solve_abs_product_norm(m, c, y.data(), w.data()), std::sqrt(9.0 + 2.25));
    const std::vector<double> rhs = {3.0, -4.0};  // D^-1 rhs = (3, -2)
    const AnswerMeasures a = solve_measure_answer(m, c, rhs.data(), y.data(), w.data());
    EXPECT_DOUBLE_EQ(a.rel, 0.5 / std::sqrt(13.0));  // r = (0, -1), D^-1 r = (0, -0.5)
    EXPECT_DOUBLE_EQ(a.absx, std::sqrt(9.0 + 2.25));
    EXPECT_DOUBLE_EQ(a.bnorm, std::sqrt(13.0));
}

// b and x0 are brought to [1, 2) by one power of two when their largest
// entry lies outside 2^+-16, but b is never scaled below 2^-969; the scaling
// is exact and undone exactly.
TEST(SolveScaling, PowerOfTwoKeepsTheRightHandSide) {
    struct Case {
        double b, x0, c;
        int e;
    } cases[] = {
        {1.0, 0.0, 1.0, 0},
        {0x1p-16, 0x1p16, 1.0, 0},
        {1e-300, 0.0, 1.0, 997},
        {1e300, 1e-300, 1.0, -996},
        {1e-300, 1e30, 1.0, 0},      // b stays where it is: x0 is far larger
        {1.0, 1e300, 1.0, -969},     // b comes down to 2^-969, no further
        {0x1p-20, 0x1p40, 1.0, -40},
        {1e-320, 1e6, 1.0, 0},       // a subnormal b is not scaled down
        {5e-324, 0.0, 1.0, 1074},
        {0.0, 1e100, 1.0, -332},
        {1e300, 0.0, 0x1p-600, -396},   // the exponents of D b, not its product
        {1e-300, 0.0, 0x1p-100, 1097},  // D b is subnormal, 2^e D b is not
        {kNaN, 1.0, 1.0, 0},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(std::to_string(cs.b) + " " + std::to_string(cs.x0) + " " + std::to_string(cs.c));
        const Int n = 3;
        std::vector<double> b = {cs.b, cs.b / 2, 0.0}, x = {cs.x0, 0.0, -cs.x0}, d(3, cs.c);
        LevelScaling c;
        c.d = d.data();
        const int e = solve_vector_exponent(n, b.data(), x.data(), c);
        EXPECT_EQ(e, cs.e);
        if (std::isnan(cs.b)) continue;
        const std::vector<double> b0 = b, x0 = x;
        scale_solve_rhs(n, b.data(), c, e, false);
        scale_solve_sol(n, x.data(), c, e, false);
        const int k = std::ilogb(cs.c);
        EXPECT_EQ(b[0], std::ldexp(cs.b, e + k));
        if (cs.b != 0.0) {
            EXPECT_NE(b[0], 0.0);
        }
        EXPECT_EQ(x[2], std::ldexp(-cs.x0, e - k));
        scale_solve_rhs(n, b.data(), c, e, true);
        scale_solve_sol(n, x.data(), c, e, true);
        // exact both ways where the scaled entries stay normal numbers
        if (cs.b == 0.0 || std::fabs(std::ldexp(cs.b, e + k - 1)) >= 0x1p-1022) {
            EXPECT_EQ(b, b0);
        }
        if (cs.x0 == 0.0 || std::fabs(std::ldexp(cs.x0, e - k)) >= 0x1p-1022) {
            EXPECT_EQ(x, x0);
        }
    }
}
