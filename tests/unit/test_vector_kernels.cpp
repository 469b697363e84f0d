// The level-1 vector kernels: the fixed summation order (exact results
// whose value only that order gives), the overflow and underflow guards of
// the 2-norm, and the conventions of the elementwise kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/blas.h"
#include "core/fixed_order.h"

namespace korvane {
namespace {

using Int = std::int64_t;
constexpr Int B = fixed::kSumBlock;
constexpr double big = 9007199254740992.0;  // 2^53: adding 1 to it is lost, adding 2 is not

// Sums of vectors that are zero but for a few entries: big + 1 + 1 comes out
// as big + 2 only where the two ones meet before they meet big.
struct OrderCase {
    const char *what;
    Int n;
    std::vector<std::pair<Int, double>> entries;
    double sum;
};

const std::vector<OrderCase> &order_cases() {
    static const std::vector<OrderCase> cases = {
        {"one lane gathers entries i and i+8", 20, {{0, big}, {1, 1}, {9, 1}}, big + 2},
        {"lanes 0 and 1 join before big meets lanes 2 and 3", 20, {{0, big}, {2, 1}, {3, 1}}, big + 2},
        {"lanes 2 and 3 are joined to big one by one", 20, {{0, big}, {1, 1}, {2, 1}}, big},
        {"the tail of a block uses the lanes from 0", 11, {{0, big}, {8, 1}, {9, 1}}, big},
        {"tail entries in one lane", 17, {{1, big}, {8, 1}, {16, 1}}, big + 2},
        {"blocks 2 and 3 join before blocks 0 and 1", 4 * B, {{0, big}, {2 * B, 1}, {3 * B, 1}}, big + 2},
        {"three blocks: blocks 0 and 1 first", 3 * B, {{0, big}, {B, 1}, {2 * B, 1}}, big},
        {"seven blocks: 4 and 5, then 6, then 0..3", 7 * B - 3, {{0, big}, {4 * B, 1}, {6 * B, 1}}, big + 2},
        {"seven blocks: block 6 joins 4 and 5", 7 * B - 3, {{4 * B, big}, {5 * B, 1}, {6 * B + 1, 1}}, big},
        {"a block sum does not carry into the next block", B + 8, {{B - 8, big}, {B - 1, 1}, {B + 7, 1}}, big},
    };
    return cases;
}

std::vector<double> dense_of(const OrderCase &c) {
    std::vector<double> x(static_cast<size_t>(c.n), 0.0);
    for (const auto &e : c.entries) x[static_cast<size_t>(e.first)] = e.second;
    return x;
}

TEST(VectorKernels, DotSumsInTheFixedOrder) {
    for (const OrderCase &c : order_cases()) {
        SCOPED_TRACE(c.what);
        const std::vector<double> x = dense_of(c), ones(x.size(), 1.0);
        EXPECT_EQ(blas::dot(c.n, x.data(), 1, ones.data(), 1), c.sum);
        // the products are the terms: the same order with the factors swapped
        EXPECT_EQ(blas::dot(c.n, ones.data(), 1, x.data(), 1), c.sum);
        // strided vectors are summed in the order of their logical entries
        std::vector<double> xs(x.size() * 3, -7.0);
        for (size_t i = 0; i < x.size(); ++i) xs[3 * i] = x[i];
        EXPECT_EQ(blas::dot(c.n, xs.data(), 3, ones.data(), 1), c.sum);
    }
}

TEST(VectorKernels, AsumSumsMagnitudesInTheFixedOrder) {
    for (const OrderCase &c : order_cases()) {
        SCOPED_TRACE(c.what);
        std::vector<double> x = dense_of(c);
        for (double &v : x) v = -v;
        EXPECT_EQ(blas::asum(c.n, x.data(), 1), c.sum);
    }
}

TEST(VectorKernels, FloatDotFollowsTheSameOrder) {
    const float bigf = 16777216.0f;  // 2^24
    std::vector<float> x(static_cast<size_t>(4 * B), 0.0f), ones(x.size(), 1.0f);
    x[0] = bigf;
    x[2 * B] = x[3 * B] = 1.0f;
    EXPECT_EQ(blas::dot(4 * B, x.data(), 1, ones.data(), 1), bigf + 2.0f);
    x[3 * B] = 0.0f;
    x[B] = 1.0f;
    EXPECT_EQ(blas::dot(4 * B, x.data(), 1, ones.data(), 1), bigf);
}

TEST(VectorKernels, NegativeStrideWalksFromTheEnd) {
    const double x[3] = {1, 2, 3}, y[3] = {10, 20, 30};
    EXPECT_EQ(blas::dot(3, x, -1, y, 1), 3 * 10 + 2 * 20 + 1 * 30);
    EXPECT_EQ(blas::dot(3, x, -1, y, -1), 1 * 10 + 2 * 20 + 3 * 30);
    double z[3] = {0, 0, 0};
    blas::copy(3, x, 1, z, -1);
    EXPECT_EQ(z[0], 3);
    EXPECT_EQ(z[2], 1);
    EXPECT_EQ(blas::dot(0, x, 1, y, 1), 0.0);
    EXPECT_EQ(blas::dot(-2, x, 1, y, 1), 0.0);
}

// 2-norm in long double of n entries v(i)
template <class F> long double norm_ref(Int n, const F &v) {
    long double s = 0;
    for (Int i = 0; i < n; ++i) s += static_cast<long double>(v(i)) * static_cast<long double>(v(i));
    return std::sqrt(s);
}

template <class R> void expect_norm_near(const std::vector<R> &x, long double ref) {
    const R got = blas::nrm2(static_cast<Int>(x.size()), x.data(), 1);
    // rounding of n squares and sums, in a tree of depth log2(n) + lanes
    const long double tol = 4 * std::log2(static_cast<long double>(x.size()) + 8) * std::numeric_limits<R>::epsilon();
    // a subnormal norm is rounded to the subnormal spacing
    const long double floor = std::numeric_limits<R>::denorm_min();
    EXPECT_LE(std::fabs(static_cast<long double>(got) - ref), tol * ref + floor) << got << " vs " << static_cast<double>(ref);
}

template <class R> class Nrm2Guards : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Nrm2Guards, RealTypes);

TYPED_TEST(Nrm2Guards, SquaresThatOverflowOrUnderflow) {
    using R = TypeParam;
    const int emax = std::numeric_limits<R>::max_exponent, emin = std::numeric_limits<R>::min_exponent;
    // magnitudes near the top and near the bottom of the range, alone, in
    // one vector, and spread over blocks (the norm of 3089 entries of up to
    // 2^(emax-8) still fits)
    for (int e : {emax - 8, emax / 2 + 4, 0, emin / 2 - 4, emin + 2, emin - 10}) {
        for (Int n : {Int(1), Int(5), 3 * B + 17}) {
            SCOPED_TRACE(::testing::Message() << "exponent " << e << " n " << n);
            std::vector<R> x(static_cast<size_t>(n));
            for (Int i = 0; i < n; ++i) x[i] = std::ldexp(R(0.5) + R(0.25) * std::sin(R(i)), e);
            expect_norm_near(x, norm_ref(n, [&](Int i) { return x[i]; }));
        }
    }
    // one huge entry among small ones in another block, and the reverse
    std::vector<R> x(static_cast<size_t>(2 * B), R(1));
    x[B + 3] = std::ldexp(R(1), emax - 2);
    expect_norm_near(x, norm_ref(2 * B, [&](Int i) { return x[i]; }));
    x.assign(x.size(), std::ldexp(R(1), emin + 1));
    x[5] = R(3);
    expect_norm_near(x, norm_ref(2 * B, [&](Int i) { return x[i]; }));
}

TYPED_TEST(Nrm2Guards, ScalingByPowersOfTwoIsExact) {
    using R = TypeParam;
    const int emax = std::numeric_limits<R>::max_exponent;
    const Int n = 2 * B + 100;
    std::vector<R> x(static_cast<size_t>(n)), y(x.size());
    for (Int i = 0; i < n; ++i) x[i] = R(0.1) + std::fabs(std::cos(R(i)));
    const R base = blas::nrm2(n, x.data(), 1);
    for (int k : {emax - 4, emax / 2, -emax / 2, -(emax - 30)}) {
        for (Int i = 0; i < n; ++i) y[i] = std::ldexp(x[i], k);
        EXPECT_EQ(blas::nrm2(n, y.data(), 1), std::ldexp(base, k)) << "scaled by 2^" << k;
    }
}

TYPED_TEST(Nrm2Guards, SpecialValues) {
    using R = TypeParam;
    const R inf = std::numeric_limits<R>::infinity(), nan = std::numeric_limits<R>::quiet_NaN();
    std::vector<R> x(static_cast<size_t>(B + 5), R(0));
    EXPECT_EQ(blas::nrm2(Int(x.size()), x.data(), 1), R(0));
    EXPECT_EQ(blas::nrm2(Int(0), x.data(), 1), R(0));
    x[3] = R(3);
    x[B + 1] = R(-4);
    EXPECT_EQ(blas::nrm2(Int(x.size()), x.data(), 1), R(5));
    x[7] = inf;
    EXPECT_EQ(blas::nrm2(Int(x.size()), x.data(), 1), inf);
    x[B + 2] = nan;
    EXPECT_TRUE(std::isnan(blas::nrm2(Int(x.size()), x.data(), 1)));
    x[7] = R(0);
    EXPECT_TRUE(std::isnan(blas::nrm2(Int(x.size()), x.data(), 1)));
    // the smallest subnormal numbers
    std::vector<R> d(16, std::numeric_limits<R>::denorm_min());
    EXPECT_EQ(blas::nrm2(Int(d.size()), d.data(), 1), R(4) * std::numeric_limits<R>::denorm_min());
}

TEST(VectorKernels, ElementwiseConventions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> x = {1, nan, 3}, y = {4, 5, 6};
    blas::axpy(3, 0.0, x.data(), 1, y.data(), 1);  // a zero factor leaves y alone
    EXPECT_EQ(y, (std::vector<double>{4, 5, 6}));
    blas::axpy(2, 2.0, y.data(), 1, y.data() + 1, 1);
    EXPECT_EQ(y, (std::vector<double>{4, 13, 32}));  // BLAS order: y(i) uses the updated y(i-1)
    blas::scal(3, 0.0, x.data(), 1);                 // a zero factor clears, NaN included
    EXPECT_EQ(x, (std::vector<double>{0, 0, 0}));
    std::vector<double> s = {1, 2, 3, 4};
    blas::scal(2, 0.5, s.data(), 2);
    EXPECT_EQ(s, (std::vector<double>{0.5, 2, 1.5, 4}));
    double u[2] = {1, 2}, v[2] = {3, -4};
    blas::rot(2, u, 1, v, 1, 0.5, 2.0);  // (u, v) := (c u + s v, c v - s u)
    EXPECT_EQ(u[0], 6.5);
    EXPECT_EQ(v[0], -0.5);
    EXPECT_EQ(u[1], -7);
    EXPECT_EQ(v[1], -6);
}

TEST(VectorKernels, IamaxTakesTheFirstLargest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double a[] = {1, -5, 5, 2}, b[] = {nan, 1, 2}, c[] = {1, nan, 2};
    EXPECT_EQ(blas::iamax(4, a, 1), 2);
    EXPECT_EQ(blas::iamax(2, a, 2), 2);  // entries 1 and 5
    EXPECT_EQ(blas::iamax(3, b, 1), 1);  // no magnitude exceeds a NaN in front
    EXPECT_EQ(blas::iamax(3, c, 1), 3);
    EXPECT_EQ(blas::iamax(0, a, 1), 0);
    const float f[] = {0.5f, -2.0f, 2.0f};
    EXPECT_EQ(blas::iamax(3, f, 1), 2);
}

TEST(VectorKernels, RotgForms) {
    struct Case {
        double a, b, r, c, s, z;
    };
    const Case cases[] = {
        {3, 4, 5, 0.6, 0.8, 1 / 0.6},     // |a| <= |b|: z = 1/c
        {4, 3, 5, 0.8, 0.6, 0.6},         // |a| > |b|: z = s
        {-3, 4, 5, -0.6, 0.8, 1 / -0.6},  // the sign of the larger one
        {3, -4, -5, -0.6, 0.8, 1 / -0.6},
        {0, 2, 2, 0, 1, 1},               // c = 0: z = 1
        {0, 0, 0, 1, 0, 0},
    };
    for (const Case &k : cases) {
        double a = k.a, b = k.b, c = -9, s = -9;
        blas::rotg(&a, &b, &c, &s);
        SCOPED_TRACE(::testing::Message() << k.a << ", " << k.b);
        EXPECT_NEAR(a, k.r, 4e-16 * std::fabs(k.r));
        EXPECT_NEAR(c, k.c, 4e-16);
        EXPECT_NEAR(s, k.s, 4e-16);
        EXPECT_NEAR(b, k.z, 4e-16 * std::fabs(k.z));
    }
    double a = 1e300, b = -1e300, c, s;  // a^2 would overflow
    blas::rotg(&a, &b, &c, &s);
    EXPECT_NEAR(a, -std::sqrt(2.0) * 1e300, 1e285);
    EXPECT_NEAR(c, -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(s, std::sqrt(0.5), 1e-15);
    float fa = 3, fb = 4, fc, fs;
    blas::rotg(&fa, &fb, &fc, &fs);
    EXPECT_FLOAT_EQ(fa, 5.0f);
    EXPECT_FLOAT_EQ(fc, 0.6f);
}

}  // namespace
}  // namespace korvane
