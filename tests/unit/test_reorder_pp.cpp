// Final pivoting by diagonal dominance: the selection rules on small cases,
// a dense reference on a random matrix, the permutation the callback builds,
// its buffer growth and its messages on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/alloc.h"
#include "core/flags.h"
#include "reorder/callbacks.h"
#include "reorder/pivot_preselect.h"
#include "qsortr2i_reference.h"
#include "test_support.h"

namespace {

using korvane::test::Csr;
using korvane::test::csr_from_rows;
using korvane::test::TypedCsr;
using korvane::test::typed_copy;
using Int = std::int64_t;

template <class R> korvane::CsrMatrixT<R> header(TypedCsr<R> &m) {
    korvane::CsrMatrixT<R> h;
    h.nr = h.nc = m.n;
    h.ia = m.ia.data();
    h.ja = m.ja.data();
    h.a = m.a.data();
    return h;
}

template <class R> struct Selection {
    std::vector<Int> rows;
    std::vector<R> weights;
    R rmax, rmean;
};

template <class R> Selection<R> select(const Csr &c, R tol) {
    TypedCsr<R> m = typed_copy<R>(c);
    std::vector<Int> ind(c.n + 1), cnt(c.n + 1);
    std::vector<R> dwork(3 * c.n + 1);
    Int nsel = -1;
    Selection<R> s;
    korvane::diag_dominance_select(header(m), tol, ind.data(), &nsel, &s.rmax, &s.rmean, dwork.data(), cnt.data());
    s.rows.assign(ind.begin(), ind.begin() + nsel);
    s.weights.assign(dwork.begin(), dwork.begin() + nsel);
    return s;
}

// One level handed to the final-pivoting callback, without scaling unless
// the words ask for it.
template <class R> struct Level {
    TypedCsr<R> m;
    std::vector<R> scal;
    std::vector<Int> p, invq;
    Int nB;
    korvane::FactorParamsT<R> param;
    explicit Level(const Csr &c, Int scalenorms = 31 | (31 << 5) | (31 << 10))
        : m(typed_copy<R>(c)), scal(c.n, R(-3)), p(c.n, -9), invq(c.n, -9), nB(c.n) {
        param.iparam[korvane::IP_SCALEOPTIONS] = 0xDB | korvane::CONTEXT_FINAL;
        param.iparam[korvane::IP_SCALENORMS] = scalenorms;
    }
    ~Level() {
        FRee(param.ibuff);
        FRee(param.dbuff);
    }
    Level(const Level &) = delete;
    Level &operator=(const Level &) = delete;
    Int call();
};
template <> Int Level<double>::call() {
    return DSPDperm_pp(header(m), scal.data(), scal.data(), p.data(), invq.data(), &nB, &param);
}
template <> Int Level<float>::call() {
    return SSPDperm_pp(header(m), scal.data(), scal.data(), p.data(), invq.data(), &nB, &param);
}

template <class R> class PivotTwins : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(PivotTwins, RealTypes);

TYPED_TEST(PivotTwins, CallbackExamples) {
    using R = TypeParam;
    struct Case {
        Csr m;
        std::vector<Int> p, invq;
        Int nB;
    };
    const Case cases[] = {
        {csr_from_rows({{{1, 1.0}}, {{2, 1.0}}, {{3, 1.0}}}), {2, 1, 3}, {2, 1, 3}, 3},
        {csr_from_rows({{{1, 2.0}}, {{2, 2.0}}, {{3, 2.0}}, {{4, 2.0}}}), {2, 3, 1, 4}, {3, 1, 2, 4}, 4},
        // a_11 = 1, a_12 = 10, a_22 = 100: row 1 weak, row 2 alone selected
        {csr_from_rows({{{1, 1.0}, {2, 10.0}}, {{2, 100.0}}}), {2, 1}, {2, 1}, 1},
    };
    for (const Case &cs : cases) {
        Level<R> lv(cs.m);
        const std::vector<Int> ia = lv.m.ia, ja = lv.m.ja;
        ASSERT_EQ(lv.call(), 0);
        EXPECT_EQ(lv.p, cs.p);
        EXPECT_EQ(lv.invq, cs.invq);
        EXPECT_EQ(lv.nB, cs.nB);
        EXPECT_EQ(lv.m.ia, ia);
        EXPECT_EQ(lv.m.ja, ja);
        EXPECT_EQ(lv.scal, std::vector<R>(cs.m.n, R(-3)));  // no scaling asked for
        EXPECT_EQ(lv.param.nibuff, 2 * cs.m.n);
        EXPECT_EQ(lv.param.ndbuff, 3 * cs.m.n);
    }
}

TYPED_TEST(PivotTwins, SelectionRules) {
    using R = TypeParam;
    {  // diagonal 1, 1 and coupling 2: ratios 1/3, both selected with weight 1/18
        Selection<R> s = select<R>(csr_from_rows({{{1, 1.0}, {2, 2.0}}, {{2, 1.0}}}), R(0.5));
        EXPECT_FLOAT_EQ(s.rmax, R(1) / 3);
        EXPECT_FLOAT_EQ(s.rmean, R(1) / 3);
        ASSERT_EQ(s.rows.size(), 2u);
        EXPECT_FLOAT_EQ(s.weights[0], R(1) / 18);
        EXPECT_FLOAT_EQ(s.weights[1], R(1) / 18);
    }
    {  // stored zeros neither count in the entry count nor in the sums
        Selection<R> with = select<R>(csr_from_rows({{{1, 4.0}, {2, 0.0}, {3, 1.0}}, {{2, 1.0}}, {{3, 4.0}}}), R(0.5));
        Selection<R> without = select<R>(csr_from_rows({{{1, 4.0}, {3, 1.0}}, {{2, 1.0}}, {{3, 4.0}}}), R(0.5));
        EXPECT_EQ(with.rows, without.rows);
        EXPECT_EQ(with.weights, without.weights);
    }
    {  // a row without diagonal has ratio 0 and is rejected; a ratio of 0.6 is always kept
        Selection<R> s = select<R>(csr_from_rows({{{2, 1.0}}, {{2, 1.5}, {3, 1.0}}, {{3, 100.0}}}), R(0.5));
        // ratios: row 1: 0, row 2: 1.5 / 3.5, row 3: 100 / 101
        std::vector<Int> rows = s.rows;
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<Int>{1, 2}));
        Selection<R> k = select<R>(csr_from_rows({{{1, 0.6}, {2, 0.4}}, {{2, 1000.0}}, {{3, 1.0}}}), R(0.5));
        EXPECT_EQ(k.rows.size(), 3u);
    }
    {  // a row without any nonzero: the mean is NaN and every row is selected
        Selection<R> s = select<R>(csr_from_rows({{{1, 1.0}, {2, 50.0}}, {{2, 1.0}}, {}}), R(0.5));
        EXPECT_TRUE(std::isnan(s.rmean));
        EXPECT_EQ(s.rows.size(), 3u);
    }
}

TEST(PivotSelection, BoundOfDominanceDecidesWithLargeTolerance) {
    // ratios: row 1 0.52 (or 0.51), row 2 about 0.99, row 3 1; with tol 3
    // only the bound 0.51 separates weak from kept
    Selection<double> keep = select<double>(csr_from_rows({{{1, 13.0}, {2, 12.0}}, {{2, 1200.0}}, {{3, 1.0}}}), 3.0);
    EXPECT_EQ(keep.rows.size(), 3u);
    Selection<double> weak = select<double>(csr_from_rows({{{1, 51.0}, {2, 49.0}}, {{2, 1200.0}}, {{3, 1.0}}}), 3.0);
    // 0-based: row 3 (weight 1) before row 2 (ratio 1 once the weak coupling
    // is removed, two entries: weight 1/2)
    EXPECT_EQ(weak.rows, (std::vector<Int>{2, 1}));
    EXPECT_DOUBLE_EQ(weak.weights[0], 1.0);
    EXPECT_DOUBLE_EQ(weak.weights[1], 0.5);
}

// Dense reference of the selection (0-based rows in decreasing weight,
// equal weights in the order the plain quicksort leaves them).
std::vector<Int> reference_selection(const Csr &c, double tol) {
    const korvane::test::Dense d = korvane::test::dense_from_upper(c);
    const Int n = c.n;
    std::vector<double> r(n), s(n);
    std::vector<Int> cnt(n, 0);
    double rmax = 0, rmean = 0;
    for (Int i = 0; i < n; ++i) {
        for (Int j = 0; j < n; ++j) {
            s[i] += std::fabs(d(i, j));
            cnt[i] += d(i, j) != 0.0;
        }
        r[i] = std::fabs(d(i, i)) / s[i];
        rmax = std::max(rmax, r[i]);
        rmean += r[i] / n;
    }
    std::vector<bool> weak(n);
    for (Int i = 0; i < n; ++i) weak[i] = tol * rmax > 2 * r[i] && r[i] < rmean && r[i] <= 0.51;
    std::vector<double> weights;
    std::vector<Int> rows;
    for (Int i = 0; i < n; ++i) {
        if (weak[i]) continue;
        double si = s[i];
        for (Int j = 0; j < n; ++j)
            if (weak[j] && j != i) si -= std::fabs(d(i, j));
        const double ri = std::fabs(d(i, i)) / si;
        if (ri < tol * rmax && ri < rmean && ri <= 0.51) continue;
        const double c1 = static_cast<double>(cnt[i] - 1);
        weights.push_back(ri * ri / (c1 * c1 + 1));
        rows.push_back(i);
    }
    std::vector<Int> carried(rows.size());
    korvane::test::reference_qsortr2i(weights.data(), carried.data(), rows.data(), Int(0),
                                      static_cast<Int>(rows.size()) - 1);
    return rows;
}

TEST(PivotSelection, MatchesDenseReferenceOnRandomMatrices) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        Csr c = korvane::test::random_spd(60, 0.08, seed);
        // weaken some diagonals so that rejection and selection both bite
        for (Int i = 0; i < c.n; i += 3) c.a[c.ia[i] - 1] *= 0.05 * (1 + i % 7);
        const std::vector<Int> expect = reference_selection(c, 0.5);
        ASSERT_LT(expect.size(), static_cast<size_t>(c.n)) << seed;
        ASSERT_GT(expect.size(), 0u);
        EXPECT_EQ(select<double>(c, 0.5).rows, expect) << seed;

        Level<double> lv(c);
        ASSERT_EQ(lv.call(), 0);
        EXPECT_EQ(lv.nB, static_cast<Int>(expect.size()));
        for (size_t k = 0; k < expect.size(); ++k) EXPECT_EQ(lv.p[k], expect[k] + 1);
        // the rest in natural order
        for (Int k = lv.nB + 1; k < c.n; ++k) EXPECT_LT(lv.p[k - 1], lv.p[k]);
        for (Int k = 0; k < c.n; ++k) EXPECT_EQ(lv.invq[lv.p[k] - 1], k + 1);
    }
}

// Grid matrices give most rows the same weight: the callback's order of
// the selected rows, nB and the natural order of the rest are those of the
// reference, whose sort is the plain quicksort. Entries are small dyadic
// numbers, so that the reference's sums and weights are the callback's.
TYPED_TEST(PivotTwins, EqualWeightsKeepTheQuicksortOrder) {
    using R = TypeParam;
    Csr weakened = korvane::test::laplace2d(20, 15);
    for (Int i = 4; i < weakened.n; i += 9) weakened.a[weakened.ia[i] - 1] = 0.5;  // weak rows
    const std::pair<const char *, Csr> cases[] = {
        {"tridiagonal", korvane::test::laplace2d(400, 1)},
        {"grid", korvane::test::laplace2d(23, 17)},
        {"cube", korvane::test::laplace3d(7)},
        {"weakened grid", weakened},
    };
    for (const auto &cs : cases) {
        const Csr &c = cs.second;
        const std::vector<Int> expect = reference_selection(c, 0.5);
        Level<R> lv(c);
        ASSERT_EQ(lv.call(), 0) << cs.first;
        ASSERT_EQ(lv.nB, static_cast<Int>(expect.size())) << cs.first;
        std::vector<Int> p(expect.size());
        for (size_t k = 0; k < expect.size(); ++k) p[k] = expect[k] + 1;
        for (Int i = 0; i < c.n; ++i)
            if (std::find(expect.begin(), expect.end(), i) == expect.end()) p.push_back(i + 1);
        EXPECT_EQ(lv.p, p) << cs.first;
        for (Int k = 0; k < c.n; ++k) EXPECT_EQ(lv.invq[lv.p[k] - 1], k + 1) << cs.first;
    }
}

TYPED_TEST(PivotTwins, ScaledLevelBuffersAndPermutation) {
    using R = TypeParam;
    Csr c = korvane::test::laplace2d(8, 7);
    Level<R> lv(c, 0xC63);  // SPD scaling in the final-pivoting context
    lv.param.nibuff = 5 * c.n;
    lv.param.ibuff = korvane::alloc_array<Int>(5 * c.n, "test:ibuff");
    const std::vector<Int> ia = lv.m.ia, ja = lv.m.ja;
    ASSERT_EQ(lv.call(), 0);
    EXPECT_EQ(lv.param.nibuff, 5 * c.n);  // never shrunk
    EXPECT_EQ(lv.param.ndbuff, 3 * c.n);
    EXPECT_EQ(0, std::memcmp(ia.data(), lv.m.ia.data(), ia.size() * sizeof(Int)));
    EXPECT_EQ(0, std::memcmp(ja.data(), lv.m.ja.data(), ja.size() * sizeof(Int)));
    EXPECT_EQ(lv.scal[0], R(0.5));  // diagonal 4 -> factor 1/2
    EXPECT_GE(lv.nB, 1);
    EXPECT_LE(lv.nB, c.n);
    std::vector<Int> sorted = lv.p;
    std::sort(sorted.begin(), sorted.end());
    for (Int k = 0; k < c.n; ++k) {
        EXPECT_EQ(sorted[k], k + 1);
        EXPECT_EQ(lv.invq[lv.p[k] - 1], k + 1);
    }
}

TYPED_TEST(PivotTwins, ScalingMessageGoesToStandardOutput) {
    using R = TypeParam;
    const Csr c = csr_from_rows({{{1, 1.0}, {2, 1.0}}, {{3, 1.0}}, {{3, 1.0}}});  // row 2 without diagonal
    Level<R> lv(c, 3 << 10);
    lv.nB = 41;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(lv.call(), -5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SPDCALE: a zero row/column...\n");
    EXPECT_EQ(lv.p, std::vector<Int>(3, -9));
    EXPECT_EQ(lv.invq, std::vector<Int>(3, -9));
    EXPECT_EQ(lv.nB, 41);
}

TEST(PivotSelection, PositionMapPutsSelectedRowsFirst) {
    // 2x2 example through the position routine itself
    Csr c = csr_from_rows({{{1, 1.0}, {2, 10.0}}, {{2, 100.0}}});
    TypedCsr<double> m = typed_copy<double>(c);
    Int pos[2] = {-5, -5}, nB = -1, iwork[4];
    double dwork[6];
    EXPECT_EQ(DPPpermF(header(m), 0.5, pos, &nB, dwork, iwork), 0);
    EXPECT_EQ(nB, 1);
    EXPECT_EQ(pos[0], 1);
    EXPECT_EQ(pos[1], 0);
    EXPECT_EQ(iwork[0], 1);
}

}  // namespace
