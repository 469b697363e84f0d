// Constrained nested-dissection callbacks "metisn" and "metise" in both
// twins: the graph between free unknowns, constrained unknowns last by
// constraint number, nB the number of free unknowns.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/flags.h"
#include "reorder/callbacks.h"
#include "test_callback_level.h"
#include "test_support.h"

namespace {

using korvane::test::Csr;
using korvane::test::scattered_marks;
using Int = std::int64_t;

template <class R> using Callback = korvane::ReorderCallbackT<R>;

// A later level with scaling; the constraint marks in indexpartial.
template <class R> struct MLevel : korvane::test::CallbackLevel<R> {
    std::vector<Int> marks;
    MLevel(const Csr &c, const std::vector<Int> &mk)
        : korvane::test::CallbackLevel<R>(c, 0xDB | 0x400, 0xC63, R(0)), marks(mk) {
        marks.resize(2 * c.n, 0);
        this->param.indexpartial = marks.data();
    }
};

template <class R> struct Twin;
template <> struct Twin<double> {
    static constexpr Callback<double> node = DGNLperm_cmetis_n, edge = DGNLperm_cmetis_e;
};
template <> struct Twin<float> {
    static constexpr Callback<float> node = SGNLperm_cmetis_n, edge = SGNLperm_cmetis_e;
};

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
