// Exact power-of-two scaling: the exponent that brings data near 1, the
// largest exponent of a vector, and the exponent one application of a
// single-precision chain takes b at.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "core/power_of_two.h"
#include "solve/solve_scaling.h"

using namespace korvane;

TEST(PowerOfTwo, NormalisingExponentTable) {
    struct Case {
        int top, free;
        bool even;
        int e;
    };
    const Case cases[] = {
        {INT_MIN, 64, false, 0}, {64, 64, false, 0},    {-64, 64, true, 0},      {65, 64, false, -65},
        {65, 64, true, -64},     {-65, 64, false, 65},  {-65, 64, true, 66},     {126, 64, true, -126},
        {-153, 64, true, 154},   {1023, 32, true, -1022}, {-1074, 32, false, 1074}, {-1074, 32, true, 1074},
        {33, 32, false, -33},    {-33, 32, true, 34},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.top);
        EXPECT_EQ(normalising_exponent(c.top, c.free, c.even), c.e);
    }
    // outside the window the largest entry comes to [1, 2), or to [1, 4) by
    // an even exponent
    for (int top = -1074; top <= 1023; ++top) {
        const int odd = normalising_exponent(top, 16, false), even = normalising_exponent(top, 16, true);
        if (std::abs(top) <= 16) {
            EXPECT_EQ(odd, 0);
            EXPECT_EQ(even, 0);
            continue;
        }
        EXPECT_EQ(top + odd, 0) << top;
        EXPECT_EQ(even % 2, 0) << top;
        EXPECT_TRUE(top + even == 0 || top + even == 1) << top;
    }
}

TEST(PowerOfTwo, LargestExponentReadsNormalAndSubnormalValuesAndSkipsNonFinite) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> zeros = {0.0, -0.0};
    EXPECT_EQ(largest_exponent<double>(2, zeros.data()), INT_MIN);
    const std::vector<double> mixed = {3.0, -0.5, 0.0, nan, -inf};
    EXPECT_EQ(largest_exponent<double>(5, mixed.data()), 1);
    const std::vector<double> tiny = {std::ldexp(1.0, -1070), -std::ldexp(1.5, -1074 + 1)};
    EXPECT_EQ(largest_exponent<double>(2, tiny.data()), -1070);
    const std::vector<float> f = {-1e38f, 2.0f};
    EXPECT_EQ(largest_exponent<float>(2, f.data()), 126);
}

TEST(PowerOfTwo, ScalingIsExactAcrossTheWholeRange) {
    // from the smallest subnormal to the largest value and back
    std::vector<double> v = {std::ldexp(1.0, -1074), 3.0 * std::ldexp(1.0, -1060), 0.0, -5.0};
    const std::vector<double> v0 = v;
    scale_by_power_of_two<double>(4, v.data(), 1074 + 1000);
    EXPECT_EQ(v[0], std::ldexp(1.0, 1000));
    EXPECT_EQ(v[1], 3.0 * std::ldexp(1.0, 1014));
    EXPECT_TRUE(std::isinf(v[3]));
    v = v0;
    scale_by_power_of_two<double>(4, v.data(), 0);
    EXPECT_EQ(v, v0);
    // float entries are scaled in double and rounded once: 1 + 2^-23 times
    // 2^-140 keeps only its leading bit as a float subnormal
    std::vector<float> f = {1.0f + std::ldexp(1.0f, -23), 1e30f};
    scale_by_power_of_two<float>(2, f.data(), -140);
    EXPECT_EQ(f[0], std::ldexp(1.0f, -140));
    EXPECT_EQ(f[1], static_cast<float>(std::ldexp(double(1e30f), -140)));
}

// b of one application of a single chain: e = 0 while the largest entry of
// D b lies within 2^+-64, else it comes to [1, 2); the chain's scale 2^k is
// part of D.
TEST(PowerOfTwo, SingleApplyExponentTable) {
    struct Case {
        double b0, b1;   // the two entries of b
        float d;         // D = d I
        int k;           // the chain's scale exponent
        int e;
    };
    const Case cases[] = {
        {1.0, -3.0, 1.0f, 0, 0},
        {0x1p64, 1.0, 1.0f, 0, 0},
        {0x1p65, 1.0, 1.0f, 0, -65},
        {1e38, 1.0, 1.0f, 0, -126},
        {1e-46, 1e-47, 1.0f, 0, 153},
        {0x1p70, 0.0, 0x1p-10f, 0, 0},
        {1.0, 0.0, 1.0f, 300, -300},
        {1.0, 0.0, 0.25f, -400, 402},
        {0.0, 0.0, 1.0f, 300, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.b0);
        const std::vector<double> b = {c.b0, c.b1};
        const std::vector<float> d(2, c.d);
        LevelScaling s;
        s.f = d.data();
        s.power = std::ldexp(1.0, c.k);
        EXPECT_EQ(single_apply_exponent(2, b.data(), s), c.e);
        // b scaled and brought back, to the bit
        std::vector<double> x = b;
        scale_solve_rhs(2, x.data(), s, c.e, false);
        EXPECT_EQ(x[0], std::ldexp(c.b0, c.e + c.k + std::ilogb(c.d)));
        scale_solve_rhs(2, x.data(), s, c.e, true);
        EXPECT_EQ(x, b);
    }
}
