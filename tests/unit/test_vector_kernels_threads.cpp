// The vector kernels on several threads: every thread count gives the bits
// of one thread, for reductions over many blocks (with the order cases of
// the fixed tree among them) and for the elementwise kernels.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/blas.h"
#include "core/fixed_order.h"
#include "test_thread_count.h"

namespace korvane {
namespace {

using test::ThreadCount;

using Int = std::int64_t;

// Values of many magnitudes and signs, so that the order of the additions
// shows in the last bits.
std::vector<double> mixed_values(Int n, unsigned seed) {
    std::vector<double> v(static_cast<std::size_t>(n));
    std::uint64_t s = 0x9e3779b97f4a7c15ull * (seed + 1);
    for (double &x : v) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const double u = static_cast<double>(s >> 11) / 9007199254740992.0;
        x = (u - 0.5) * std::ldexp(1.0, static_cast<int>(s % 61) - 30);
    }
    return v;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(VectorKernelThreads, ReductionsGiveTheBitsOfOneThread) {
    // lengths below, at and far above the length from which the threads join
    for (Int n : {Int(100), 16 * fixed::kSumBlock + 5, 37 * fixed::kSumBlock - 3, Int(1000003)}) {
        const std::vector<double> x = mixed_values(n, 1), y = mixed_values(n, 2);
        double dot1, nrm1, asum1;
        {
            const ThreadCount one(1);
            dot1 = blas::dot(n, x.data(), 1, y.data(), 1);
            nrm1 = blas::nrm2(n, x.data(), 1);
            asum1 = blas::asum(n, x.data(), 1);
        }
        for (int t : {2, 3, 4, 8}) {
            const ThreadCount count(t);
            EXPECT_TRUE(same_bits(blas::dot(n, x.data(), 1, y.data(), 1), dot1)) << "dot n " << n << " t " << t;
            EXPECT_TRUE(same_bits(blas::nrm2(n, x.data(), 1), nrm1)) << "nrm2 n " << n << " t " << t;
            EXPECT_TRUE(same_bits(blas::asum(n, x.data(), 1), asum1)) << "asum n " << n << " t " << t;
        }
    }
}

TEST(VectorKernelThreads, ElementwiseKernelsGiveTheBitsOfOneThread) {
    const Int n = 700001;
    const std::vector<double> x = mixed_values(n, 3), y0 = mixed_values(n, 4);
    auto run = [&](int t) {
        const ThreadCount count(t);
        std::vector<double> y = y0, z(static_cast<std::size_t>(n)), w = x;
        blas::axpy(n, 0.7071, x.data(), 1, y.data(), 1);
        blas::copy(n, y.data(), 1, z.data(), 1);
        blas::scal(n, -1.25, z.data(), 1);
        blas::rot(n, w.data(), 1, z.data(), 1, 0.6, 0.8);
        std::vector<double> out = y;
        out.insert(out.end(), z.begin(), z.end());
        out.insert(out.end(), w.begin(), w.end());
        return out;
    };
    const std::vector<double> one = run(1);
    for (int t : {2, 4, 7}) {
        const std::vector<double> many = run(t);
        ASSERT_EQ(many.size(), one.size());
        EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(double)), 0) << "t " << t;
    }
    // a = 0 clears the vector on every thread count, non-finite entries too
    std::vector<double> v(static_cast<std::size_t>(n), std::nan(""));
    const ThreadCount four(4);
    blas::scal(n, 0.0, v.data(), 1);
    for (double e : v) ASSERT_EQ(e, 0.0);
}

}  // namespace
}  // namespace korvane
