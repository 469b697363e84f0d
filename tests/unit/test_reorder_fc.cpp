// Fine/coarse reorder callbacks in both twins: the split's own order
// (DSYMperm_fc, DSYMperm_fcv) and the AMD order within each class
// (DSYMperm_amd_fc, DSYMperm_amd_fcv), checked against the split and AMD
// run by hand on the scaled level; the test vector, the pattern and the
// work buffers around the calls; scaling failures.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/alloc.h"
#include "core/flags.h"
#include "reorder/callbacks.h"
#include "reorder/fc_split.h"
#include "test_fc_level.h"
#include "test_support.h"

namespace {

using korvane::test::compose_by_hand;
using korvane::test::Csr;
using korvane::test::csr_from_rows;
using korvane::test::kNoScaling;
using korvane::test::split_by_hand;
using korvane::test::TypedCsr;
using Int = std::int64_t;

template <class R> using Callback = korvane::ReorderCallbackT<R>;
template <class R> using Level = korvane::test::FcLevel<R>;
using Result = korvane::test::FcSplit;

template <class R> struct Twin;
template <> struct Twin<double> {
    static constexpr Callback<double> fc = DSYMperm_fc, fcv = DSYMperm_fcv;
    static constexpr Callback<double> amd_fc = DSYMperm_amd_fc, amd_fcv = DSYMperm_amd_fcv;
    static constexpr Callback<double> amd = DGNLperm_amd;
};
template <> struct Twin<float> {
    static constexpr Callback<float> fc = SSYMperm_fc, fcv = SSYMperm_fcv;
    static constexpr Callback<float> amd_fc = SSYMperm_amd_fc, amd_fcv = SSYMperm_amd_fcv;
    static constexpr Callback<float> amd = SGNLperm_amd;
};

// A symmetric matrix with varied diagonal sizes (so the SPD scaling factors
// differ from unknown to unknown) and couplings of both signs.
Csr varied(Int n, unsigned seed) {
    Csr c = korvane::test::random_spd(n, 0.15, seed);
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> e(-3, 3);
    std::vector<double> s(static_cast<size_t>(n));
    for (double &v : s) v = std::ldexp(1.0, e(g)) * (1.0 + 0.3 * (e(g) + 3) / 6.0);
    for (Int i = 0; i < n; ++i)
        for (Int k = c.ia[i] - 1; k < c.ia[i + 1] - 1; ++k) c.a[k] *= s[i] * s[c.ja[k] - 1];
    return c;
}

void expect_inverse_permutations(const std::vector<Int> &p, const std::vector<Int> &invq) {
    const Int n = static_cast<Int>(p.size());
    std::vector<int> seen(static_cast<size_t>(n), 0);
    for (Int k = 0; k < n; ++k) {
        ASSERT_GE(p[k], 1);
        ASSERT_LE(p[k], n);
        ++seen[p[k] - 1];
        EXPECT_EQ(invq[p[k] - 1], k + 1);
    }
    for (int s : seen) EXPECT_EQ(s, 1);
}

template <class R> class FcTwins : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(FcTwins, RealTypes);

// The tridiagonal matrix of order 5: the split gives (1, 5, 3, 2, 4), nB = 3,
// without scaling and with the SPD diagonal scaling (every factor 1/2).
TYPED_TEST(FcTwins, SplitOrderOnTridiagonal) {
    using R = TypeParam;
    const Csr c = korvane::test::fc_tridiag(5);
    for (Int sn : {kNoScaling, Int(0xC63)})
        for (bool v : {false, true}) {
            SCOPED_TRACE(std::to_string(sn) + (v ? " fcv" : " fc"));
            Level<R> lv(c, 0xDB | 0x200, sn);
            lv.set_testvector({1, 1, 1, 1, 1});
            const std::vector<Int> ia = lv.m.ia, ja = lv.m.ja;
            ASSERT_EQ(lv.call(v ? Twin<R>::fcv : Twin<R>::fc), 0);
            EXPECT_EQ(lv.p, (std::vector<Int>{1, 5, 3, 2, 4}));
            EXPECT_EQ(lv.invq, (std::vector<Int>{1, 4, 3, 5, 2}));
            EXPECT_EQ(lv.nB, 3);
            EXPECT_EQ(lv.m.ia, ia);
            EXPECT_EQ(lv.m.ja, ja);
            // 1/sqrt(2) lies halfway between 1/2 and 1 on the log scale: the
            // double scaling gives 1/2, the single one's logf may round to 1
            if (sn == kNoScaling || std::is_same<R, double>::value) {
                EXPECT_EQ(lv.colscal, std::vector<R>(5, sn == kNoScaling ? R(1) : R(0.5)));
            }
            EXPECT_EQ(lv.tv, (std::vector<R>{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
            EXPECT_EQ(lv.param.nibuff, 7 * 5 + 3);
            EXPECT_EQ(lv.param.ndbuff, 3 * 5);
        }
}

// Every member against the split (and AMD) run by hand on the scaled level:
// the ordering members keep the AMD order within each class and split with
// tol = 1/condest, the others take the split's order with tol 0.25. The
// _fcv forms split with testvector / colscal and restore the test vector
// exactly (power-of-two factors).
TYPED_TEST(FcTwins, MembersMatchSplitByHand) {
    using R = TypeParam;
    using Fixture = korvane::test::FcFixture;
    const std::vector<Fixture> fixtures = {
        {"laplace2d", korvane::test::laplace2d(9, 7), 5.0},
        {"varied", varied(60, 11), 3.0},
        {"varied-large-condest", varied(80, 4), 50.0},
    };
    for (const Fixture &f : fixtures) {
        const Int n = f.c.n;
        const std::vector<double> t = korvane::test::fc_random_testvector(n);

        // the scaled values, the scaling factors and the AMD order
        Level<R> ref(f.c, 0xDB | 0x200, 0xC63);
        ASSERT_EQ(ref.call(Twin<R>::amd), 0);
        std::vector<R> tv_scaled(static_cast<size_t>(n));
        for (Int i = 0; i < n; ++i) tv_scaled[i] = R(t[i]) / ref.colscal[i];

        struct Member {
            const char *name;
            Callback<R> cb;
            bool ordered, with_tv;
        };
        const Member members[] = {{"fc", Twin<R>::fc, false, false},
                                  {"fcv", Twin<R>::fcv, false, true},
                                  {"amd_fc", Twin<R>::amd_fc, true, false},
                                  {"amd_fcv", Twin<R>::amd_fcv, true, true}};
        bool weighting_matters = false;
        for (const Member &mb : members) {
            SCOPED_TRACE(std::string(f.name) + " " + mb.name);
            Level<R> lv(f.c, 0xDB | 0x200, 0xC63, f.condest);
            lv.set_testvector(t);
            const std::vector<R> tv0 = lv.tv;
            const std::vector<Int> ia = lv.m.ia, ja = lv.m.ja;
            ASSERT_EQ(lv.call(mb.cb), 0);

            const R tol = mb.ordered ? R(1) / R(f.condest) : R(0.25);
            const Result split = split_by_hand(ref.m, ref.m.a, tol, mb.with_tv ? &tv_scaled : nullptr);
            Result expected = split;
            if (mb.ordered) expected = compose_by_hand(ref.p, split);
            if (mb.with_tv && split.p != split_by_hand<R>(ref.m, ref.m.a, tol, nullptr).p)
                weighting_matters = true;

            expect_inverse_permutations(lv.p, lv.invq);
            EXPECT_EQ(lv.p, expected.p);
            EXPECT_EQ(lv.nB, expected.nB);
            EXPECT_GT(lv.nB, 0);
            EXPECT_LT(lv.nB, n);
            EXPECT_EQ(0, std::memcmp(lv.m.a.data(), ref.m.a.data(), ref.m.a.size() * sizeof(R)));
            EXPECT_EQ(lv.colscal, ref.colscal);
            EXPECT_EQ(lv.m.ia, ia);
            EXPECT_EQ(lv.m.ja, ja);
            EXPECT_EQ(0, std::memcmp(lv.tv.data(), tv0.data(), tv0.size() * sizeof(R)));
            EXPECT_EQ(lv.param.nibuff, (mb.ordered ? 9 : 7) * n + 3);
            EXPECT_EQ(lv.param.ndbuff, 3 * n);
        }
        // the fixtures are chosen so that the weights change the split
        if (std::string(f.name) != "laplace2d") {
            EXPECT_TRUE(weighting_matters) << f.name;
        }
    }
}

// The _fcv forms read the test vector divided by colscal: a test vector
// equal to the scaling factors looks like ones to the split.
TYPED_TEST(FcTwins, TestVectorIsSeenDividedByColscal) {
    using R = TypeParam;
    const Csr c = varied(50, 3);
    const Int n = c.n;
    Level<R> ref(c, 0xDB | 0x200, 0xC63);
    ASSERT_EQ(ref.call(Twin<R>::amd), 0);
    const std::vector<R> ones(static_cast<size_t>(n), R(1));
    const std::vector<double> s(ref.colscal.begin(), ref.colscal.end());
    for (bool ordered : {false, true}) {
        SCOPED_TRACE(ordered);
        Level<R> lv(c, 0xDB | 0x200, 0xC63);
        lv.set_testvector(s);
        ASSERT_EQ(lv.call(ordered ? Twin<R>::amd_fcv : Twin<R>::fcv), 0);
        Result expected = split_by_hand<R>(ref.m, ref.m.a, R(0.25) /* = 1/condest */, &ones);
        if (ordered) expected = compose_by_hand(ref.p, expected);
        EXPECT_EQ(lv.p, expected.p);
        EXPECT_EQ(lv.nB, expected.nB);
        for (Int i = 0; i < n; ++i) EXPECT_EQ(lv.tv[i], R(s[i]));
    }
}

// A diagonal level: every unknown is fine; the split's order is the
// identity, the AMD members return AMD's order of the level.
TYPED_TEST(FcTwins, DiagonalLevelIsAllFine) {
    using R = TypeParam;
    const Csr c = csr_from_rows({{{1, 3.0}}, {{2, 0.5}}, {{3, 8.0}}, {{4, 1.0}}, {{5, 2.0}}});
    std::vector<Int> id(5);
    std::iota(id.begin(), id.end(), 1);
    Level<R> ref(c, 0xDB, 0xC63);
    ASSERT_EQ(ref.call(Twin<R>::amd), 0);
    for (Callback<R> cb : {Twin<R>::fc, Twin<R>::fcv, Twin<R>::amd_fc, Twin<R>::amd_fcv}) {
        Level<R> lv(c, 0xDB, 0xC63);
        lv.set_testvector({1, 2, 3, 4, 5});
        ASSERT_EQ(lv.call(cb), 0);
        EXPECT_EQ(lv.nB, 5);
        const bool ordered = cb == Twin<R>::amd_fc || cb == Twin<R>::amd_fcv;
        EXPECT_EQ(lv.p, ordered ? ref.p : id);
        expect_inverse_permutations(lv.p, lv.invq);
    }
}

// An empty level: nothing to order, nB = 0.
TYPED_TEST(FcTwins, EmptyLevel) {
    using R = TypeParam;
    for (Callback<R> cb : {Twin<R>::fc, Twin<R>::fcv, Twin<R>::amd_fc, Twin<R>::amd_fcv}) {
        Level<R> lv(Csr(), 0xDB | 0x400, 0xC63);
        lv.nB = 5;
        EXPECT_EQ(lv.call(cb), 0);
        EXPECT_EQ(lv.nB, 0);
    }
}

// Rows with unsorted and repeated column indices, as on the Schur complement
// levels: AMD reports 1, the callbacks complete the split and return 0, and
// the pattern is left as it was.
TYPED_TEST(FcTwins, AmdMembersAcceptJumbledRows) {
    using R = TypeParam;
    // the tridiagonal matrix of order 5 with rows written backwards and one
    // coupling split into two halves
    const Csr c = csr_from_rows({{{2, -1.0}, {1, 2.0}},
                             {{3, -0.5}, {2, 2.0}, {3, -0.5}},
                             {{4, -1.0}, {3, 2.0}},
                             {{5, -1.0}, {4, 2.0}},
                             {{5, 2.0}}});
    Level<R> ref(c, 0xDB | 0x400, 0xC63);
    ASSERT_EQ(ref.call(Twin<R>::amd), 0);
    const std::vector<R> ones(5, R(1));
    for (bool v : {false, true}) {
        Level<R> lv(c, 0xDB | 0x400, 0xC63);
        lv.set_testvector({1, 1, 1, 1, 1});
        const std::vector<Int> ia = lv.m.ia, ja = lv.m.ja;
        EXPECT_EQ(lv.call(v ? Twin<R>::amd_fcv : Twin<R>::amd_fc), 0);
        EXPECT_EQ(lv.m.ia, ia);
        EXPECT_EQ(lv.m.ja, ja);
        expect_inverse_permutations(lv.p, lv.invq);
        std::vector<R> tv_scaled(5);
        for (Int i = 0; i < 5; ++i) tv_scaled[i] = R(1) / ref.colscal[i];
        const Result expected =
            compose_by_hand(ref.p, split_by_hand<R>(ref.m, ref.m.a, R(0.25), v ? &tv_scaled : nullptr));
        EXPECT_EQ(lv.p, expected.p);
        EXPECT_EQ(lv.nB, expected.nB);
        EXPECT_GT(lv.nB, 0);
    }
}

// A column index outside 1..n: AMD's negative status is returned before
// any split; nB, the test vector and the pattern stay as they were.
TYPED_TEST(FcTwins, AmdMembersReturnNegativeAmdStatus) {
    using R = TypeParam;
    const Csr c = csr_from_rows({{{1, 1.0}, {4, 1.0}}, {{2, 1.0}}, {{3, 1.0}}});
    for (Callback<R> cb : {Twin<R>::amd_fc, Twin<R>::amd_fcv}) {
        Level<R> lv(c, 0xDB, kNoScaling);
        lv.nB = 55;
        lv.set_testvector({0.5, 3, 7});
        const std::vector<R> tv0 = lv.tv;
        const std::vector<Int> ia = lv.m.ia, ja = lv.m.ja;
        EXPECT_EQ(lv.call(cb), -2);  // AMD_INVALID
        EXPECT_EQ(lv.nB, 55);
        EXPECT_EQ(lv.tv, tv0);
        EXPECT_EQ(lv.m.ia, ia);
        EXPECT_EQ(lv.m.ja, ja);
        EXPECT_LT(lv.param.nibuff, 9 * 3 + 3);  // the split's buffers were never requested
    }
}

// The AMD column copy goes to ispare when it holds nnz(A) entries, else to
// a temporary array; the order does not depend on where it went.
TYPED_TEST(FcTwins, AmdColumnCopyUsesIspareWhenLongEnough) {
    using R = TypeParam;
    const Csr c = korvane::test::laplace2d(6, 5);
    const Int nnz = c.nnz();
    std::vector<Int> first_p;
    for (Int cap : {nnz, nnz + 10, nnz - 1, Int(0)}) {
        SCOPED_TRACE(cap);
        Level<R> lv(c, 0xDB | 0x200, 0xC63);
        std::vector<Int> spare(static_cast<size_t>(nnz + 10), -4);
        lv.param.ispare = spare.data();
        lv.param.nispare = cap;
        ASSERT_EQ(lv.call(Twin<R>::amd_fc), 0);
        if (cap >= nnz) {
            for (Int k = 0; k < nnz; ++k) {
                ASSERT_EQ(spare[k], c.ja[k] - 1);
            }
            EXPECT_EQ(spare[nnz], -4);
        } else {
            EXPECT_EQ(spare, std::vector<Int>(static_cast<size_t>(nnz + 10), -4));
        }
        if (first_p.empty()) first_p = lv.p;
        EXPECT_EQ(lv.p, first_p);
    }
}

// Buffers are only ever grown; larger ones stay as they are.
TYPED_TEST(FcTwins, BuffersAreGrownNotShrunk) {
    using R = TypeParam;
    const Csr c = korvane::test::fc_tridiag(6);
    for (Callback<R> cb : {Twin<R>::fc, Twin<R>::amd_fcv}) {
        Level<R> lv(c, 0xDB | 0x200, 0xC63);
        lv.set_testvector({1, 1, 1, 1, 1, 1});
        lv.param.nibuff = 100;
        lv.param.ibuff = korvane::alloc_array<Int>(100, "test:ibuff");
        lv.param.ndbuff = 40;
        lv.param.dbuff = korvane::alloc_array<R>(40, "test:dbuff");
        ASSERT_EQ(lv.call(cb), 0);
        EXPECT_EQ(lv.param.nibuff, 100);
        EXPECT_EQ(lv.param.ndbuff, 40);
        expect_inverse_permutations(lv.p, lv.invq);
    }
    // the symmetric equilibration needs 2n reals, the split 3n
    Level<R> lv(c, 0x200, 4);
    ASSERT_EQ(lv.call(Twin<R>::fc), 0);
    EXPECT_EQ(lv.param.ndbuff, 18);
}

// A zero row or column in the scaling: the preamble's message on standard
// error and -5, with p, invq, nB and the test vector untouched.
TYPED_TEST(FcTwins, ZeroScalingFailsBeforeTheSplit) {
    using R = TypeParam;
    for (const korvane::test::FcScalingFailure &cs : korvane::test::fc_scaling_failures(true))
        for (Callback<R> cb : {Twin<R>::fc, Twin<R>::fcv, Twin<R>::amd_fc, Twin<R>::amd_fcv})
            korvane::test::expect_scaling_failure<R>(cs, cb, false);
}

// The single twin gives the double twin's result on a level whose values
// and scalings are exact in both precisions.
TEST(FcCallbacks, TwinsAgree) {
    korvane::test::expect_twins_agree(korvane::test::laplace2d(8, 8), 0xDB | 0x200, 0xC63,
                                      {{DSYMperm_fc, SSYMperm_fc},
                                       {DSYMperm_fcv, SSYMperm_fcv},
                                       {DSYMperm_amd_fc, SSYMperm_amd_fc},
                                       {DSYMperm_amd_fcv, SSYMperm_amd_fcv}});
}

}  // namespace
