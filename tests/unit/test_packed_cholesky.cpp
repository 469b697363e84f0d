// The packed Cholesky factor and solve of the dense last level, against a
// dense Cholesky factor in long double; the panel width changes no bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/blas.h"
#include "core/packed_cholesky.h"

namespace korvane {
namespace {

using Int = std::int64_t;
using LD = long double;

Int at(Int n, Int i, Int j) { return i + j * (2 * n - j - 1) / 2; }  // 0-based (i, j), i >= j

// Packed lower triangle of a random SPD matrix: entries in [-1, 1] and a
// diagonal large enough for a modest condition number.
template <class R> std::vector<R> random_spd(Int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<R> ap(static_cast<size_t>(n * (n + 1) / 2));
    for (Int j = 0; j < n; ++j)
        for (Int i = j; i < n; ++i) ap[at(n, i, j)] = i == j ? R(0.6 * n + 1) : R(u(gen));
    return ap;
}

// Dense lower Cholesky factor in long double of a packed matrix.
std::vector<LD> reference_factor(Int n, const std::vector<LD> &a) {
    std::vector<LD> l(static_cast<size_t>(n * n), 0);
    for (Int j = 0; j < n; ++j) {
        LD d = a[at(n, j, j)];
        for (Int k = 0; k < j; ++k) d -= l[j + k * n] * l[j + k * n];
        l[j + j * n] = std::sqrt(d);
        for (Int i = j + 1; i < n; ++i) {
            LD s = a[at(n, i, j)];
            for (Int k = 0; k < j; ++k) s -= l[i + k * n] * l[j + k * n];
            l[i + j * n] = s / l[j + j * n];
        }
    }
    return l;
}

template <class R> class PackedCholesky : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(PackedCholesky, RealTypes);

// Orders around the blocking widths: one column, pairs, panels of 32 and
// the 128-column chunks and 512-row blocks.
const Int kOrders[] = {1, 2, 3, 31, 33, 130, 515};

TYPED_TEST(PackedCholesky, FactorAndSolveAgainstLongDouble) {
    using R = TypeParam;
    const LD eps = std::numeric_limits<R>::epsilon();
    for (Int n : kOrders) {
        SCOPED_TRACE(::testing::Message() << "order " << n);
        const std::vector<R> a = random_spd<R>(n, static_cast<unsigned>(n));
        const std::vector<LD> al(a.begin(), a.end());
        const std::vector<LD> l = reference_factor(n, al);
        std::vector<R> f = a;
        ASSERT_EQ(blas::pptrf_lower(n, f.data()), 0);
        // the factor of a well-conditioned matrix: each entry within a few
        // roundings per term of its sum, relative to the row's diagonal
        for (Int j = 0; j < n; ++j)
            for (Int i = j; i < n; ++i) {
                const LD bound = 2 * (j + 4) * eps * std::sqrt(al[at(n, i, i)]);
                ASSERT_LE(std::fabs(f[at(n, i, j)] - l[i + j * n]), bound) << "entry " << i << ", " << j;
            }
        // two right-hand sides with a leading dimension larger than n
        const Int ldb = n + 3;
        std::vector<R> b(static_cast<size_t>(2 * ldb), R(-5));
        for (Int r = 0; r < 2; ++r)
            for (Int i = 0; i < n; ++i) b[i + r * ldb] = R(std::cos(1.0 + i + 7.0 * r));
        std::vector<R> x = b;
        ASSERT_EQ(blas::pptrs_lower(n, 2, f.data(), x.data(), ldb), 0);
        // |L| |L^T| of the computed factor
        std::vector<LD> llt(static_cast<size_t>(n * n), 0);
        for (Int j = 0; j < n; ++j)
            for (Int i = j; i < n; ++i) {
                LD t = 0;
                for (Int k = 0; k <= j; ++k) t += std::fabs(LD(f[at(n, i, k)]) * f[at(n, j, k)]);
                llt[i + j * n] = llt[j + i * n] = t;
            }
        for (Int r = 0; r < 2; ++r) {
            // backward error of the factor and the two triangular solves:
            // |b - A x| <= (3n + 1) eps |L| |L^T| |x|, up to 2x
            for (Int i = 0; i < n; ++i) {
                LD res = b[i + r * ldb], scale = 0;
                for (Int j = 0; j < n; ++j) {
                    const LD aij = i >= j ? al[at(n, i, j)] : al[at(n, j, i)];
                    res -= aij * x[j + r * ldb];
                    scale += llt[i + j * n] * std::fabs(LD(x[j + r * ldb]));
                }
                ASSERT_LE(std::fabs(res), 2 * (3 * n + 1) * eps * scale) << "row " << i << " column " << r;
            }
            for (Int i = n; i < ldb; ++i) EXPECT_EQ(x[i + r * ldb], R(-5));  // padding untouched
        }
    }
}

TYPED_TEST(PackedCholesky, PanelWidthChangesNoBit) {
    using R = TypeParam;
    for (Int n : {Int(70), Int(515)}) {
        const std::vector<R> a = random_spd<R>(n, 11u);
        std::vector<R> ref = a;
        ASSERT_EQ(packed_cholesky_lower(n, ref.data(), 1), 0);  // plain column by column
        for (Int panel : {Int(2), Int(3), Int(32), Int(64), Int(1000)}) {
            std::vector<R> f = a;
            ASSERT_EQ(packed_cholesky_lower(n, f.data(), panel), 0);
            ASSERT_EQ(f, ref) << "order " << n << " panel " << panel;
        }
    }
}

TYPED_TEST(PackedCholesky, FirstNonPositiveLeadingMinor) {
    using R = TypeParam;
    const Int n = 40;
    for (Int k : {Int(1), Int(2), Int(33), Int(40)}) {
        for (R value : {R(-0.01), R(-1), std::numeric_limits<R>::quiet_NaN()}) {
            std::vector<R> a = random_spd<R>(n, 5u);
            // a(k,k) := L(k,1:k-1) L(k,1:k-1)^T + value: the minor of order k
            // has the pivot `value`, the ones before it are untouched
            std::vector<R> f = a;
            ASSERT_EQ(blas::pptrf_lower(n, f.data()), 0);
            LD s = 0;
            for (Int j = 0; j + 1 < k; ++j) s += LD(f[at(n, k - 1, j)]) * f[at(n, k - 1, j)];
            a[at(n, k - 1, k - 1)] = R(s) + value;
            if (!(value == value)) a[at(n, k - 1, k - 1)] = value;
            EXPECT_EQ(blas::pptrf_lower(n, a.data()), k) << "order " << k << " pivot " << value;
        }
    }
    std::vector<R> none;
    EXPECT_EQ(blas::pptrf_lower(0, none.data()), 0);
}

}  // namespace
}  // namespace korvane
