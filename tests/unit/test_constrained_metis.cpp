// Constrained nested-dissection callbacks "metisn" and "metise" in both
// twins: the graph between free unknowns, constrained unknowns last by
// constraint number, nB the number of free unknowns.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/flags.h"
#include "reorder/callbacks.h"
#include "test_support.h"

namespace {

using korvane::test::Csr;
using korvane::test::TypedCsr;
using korvane::test::typed_copy;
using Int = std::int64_t;

template <class R> using Callback = korvane::ReorderCallbackT<R>;

template <class R> struct MLevel {
    TypedCsr<R> m;
    std::vector<Int> marks;
    std::vector<R> rowscal, colscal;
    std::vector<Int> p, invq;
    Int nB;
    korvane::FactorParamsT<R> param;
    MLevel(const Csr &c, const std::vector<Int> &mk)
        : m(typed_copy<R>(c)), marks(mk), rowscal(c.n), colscal(c.n), p(c.n, -9), invq(c.n, -9), nB(c.n) {
        marks.resize(2 * c.n, 0);
        param.iparam[korvane::IP_SCALEOPTIONS] = 0xDB | 0x400;
        param.iparam[korvane::IP_SCALENORMS] = 0xC63;
        param.indexpartial = marks.data();
    }
    ~MLevel() {
        FRee(param.ibuff);
        FRee(param.dbuff);
    }
    MLevel(const MLevel &) = delete;
    MLevel &operator=(const MLevel &) = delete;
    Int call(Callback<R> cb) {
        korvane::CsrMatrixT<R> h;
        h.nr = h.nc = m.n;
        h.ia = m.ia.data();
        h.ja = m.ja.data();
        h.a = m.a.data();
        return cb(h, rowscal.data(), colscal.data(), p.data(), invq.data(), &nB, &param);
    }
};

template <class R> struct Twin;
template <> struct Twin<double> {
    static constexpr Callback<double> node = DGNLperm_cmetis_n, edge = DGNLperm_cmetis_e;
};
template <> struct Twin<float> {
    static constexpr Callback<float> node = SGNLperm_cmetis_n, edge = SGNLperm_cmetis_e;
};

std::vector<Int> scattered_marks(Int n, Int m, unsigned seed) {
    std::vector<Int> who(static_cast<size_t>(n));
    std::iota(who.begin(), who.end(), 0);
    std::mt19937 rng(seed);
    std::shuffle(who.begin(), who.end(), rng);
    std::vector<Int> marks(static_cast<size_t>(n), 0);
    for (Int k = 0; k < m; ++k) marks[who[k]] = k + 1;
    return marks;
}

template <class R> class ConstrainedMetis : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(ConstrainedMetis, RealTypes);

TYPED_TEST(ConstrainedMetis, ContractOnGrids) {
    using R = TypeParam;
    const std::vector<Csr> mats = {korvane::test::laplace2d(9, 9), korvane::test::random_spd(60, 0.08, 4)};
    for (Callback<R> cb : {Twin<R>::node, Twin<R>::edge})
        for (size_t t = 0; t < mats.size(); ++t)
            for (Int m : {Int(0), Int(3), mats[t].n / 2, mats[t].n}) {
                const Csr &c = mats[t];
                const std::string what = std::to_string(t) + " m " + std::to_string(m);
                MLevel<R> lv(c, scattered_marks(c.n, m, static_cast<unsigned>(t + m)));
                ASSERT_EQ(lv.call(cb), 0) << what;
                EXPECT_EQ(lv.nB, c.n - m) << what;
                std::vector<int> seen(static_cast<size_t>(c.n), 0);
                for (Int k = 0; k < c.n; ++k) {
                    ASSERT_GE(lv.p[k], 1);
                    ASSERT_LE(lv.p[k], c.n);
                    ++seen[lv.p[k] - 1];
                    EXPECT_EQ(lv.invq[lv.p[k] - 1], k + 1) << what;
                    const Int mk = lv.marks[lv.p[k] - 1];
                    EXPECT_EQ(mk, k < c.n - m ? 0 : k - (c.n - m) + 1) << what;
                }
                for (int s : seen) EXPECT_EQ(s, 1) << what;
                EXPECT_EQ(lv.m.ia, c.ia) << what;
                EXPECT_EQ(lv.m.ja, c.ja) << what;
                EXPECT_GE(lv.param.nibuff, c.n + 1) << what;
            }
}

// Every edge touches a constrained unknown: no graph is left, the free
// unknowns keep their natural order.
TYPED_TEST(ConstrainedMetis, NoEdgesBetweenFreeUnknowns) {
    using R = TypeParam;
    const Csr c = korvane::test::laplace2d(3, 3);
    // the 5-point grid is bipartite: constrain one colour class
    const std::vector<Int> marks = {0, 1, 0, 2, 0, 3, 0, 4, 0};
    for (Callback<R> cb : {Twin<R>::node, Twin<R>::edge}) {
        MLevel<R> lv(c, marks);
        ASSERT_EQ(lv.call(cb), 0);
        EXPECT_EQ(lv.p, (std::vector<Int>{1, 3, 5, 7, 9, 2, 4, 6, 8}));
        EXPECT_EQ(lv.nB, 5);
    }
}

}  // namespace
