// Constrained reorder callbacks ("amd", "amf", "none" and the final
// pivoting) in both twins: constrained unknowns last by constraint number,
// nB the number of free unknowns, the scaling of the constrained unknowns by
// context, the -5 and bad-mark paths, and the pattern left untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "core/flags.h"
#include "reorder/callbacks.h"
#include "reorder/scaling.h"
#include "test_callback_level.h"
#include "test_support.h"

namespace {

using korvane::test::Csr;
using korvane::test::scattered_marks;
using Int = std::int64_t;

template <class R> using Callback = korvane::ReorderCallbackT<R>;

// One level as the driver hands it to a constrained callback.
template <class R> struct CLevel : korvane::test::CallbackLevel<R> {
    std::vector<Int> marks;  // indexpartial, 2n entries
    std::vector<R> values;   // valuevector, 2n entries

    CLevel(const Csr &c, const std::vector<Int> &mk, Int scaleoptions = 0xDB | 0x400, Int scalenorms = 0xC63)
        : korvane::test::CallbackLevel<R>(c, scaleoptions, scalenorms), marks(mk), values(2 * c.n, R(1)) {
        marks.resize(2 * c.n, 0);
        this->param.indexpartial = marks.data();
        this->param.valuevector = values.data();
    }
};

template <class R> struct Twin;
template <> struct Twin<double> {
    static constexpr Callback<double> camd = DGNLperm_camd, camf = DGNLperm_camf, cnull = DGNLperm_cnull,
                                      cpp = DSPDperm_cpp, amf = DGNLperm_amf, null = DGNLperm_null,
                                      pp = DSPDperm_pp;
};
template <> struct Twin<float> {
    static constexpr Callback<float> camd = SGNLperm_camd, camf = SGNLperm_camf, cnull = SGNLperm_cnull,
                                     cpp = SSPDperm_cpp, amf = SGNLperm_amf, null = SGNLperm_null,
                                     pp = SSPDperm_pp;
};

enum class Which { camd, camf, cnull, cpp };
template <class R> Callback<R> callback(Which w) {
    switch (w) {
        case Which::camd: return Twin<R>::camd;
        case Which::camf: return Twin<R>::camf;
        case Which::cnull: return Twin<R>::cnull;
        default: return Twin<R>::cpp;
    }
}
const char *name(Which w) {
    switch (w) {
        case Which::camd: return "camd";
        case Which::camf: return "camf";
        case Which::cnull: return "cnull";
        default: return "cpp";
    }
}

// p and invq are inverse permutations; the constrained unknowns stand at
// positions f+1..n in the order of their marks, the free ones in front.
void expect_constrained_last(const std::vector<Int> &p, const std::vector<Int> &invq, const std::vector<Int> &marks,
                             const std::string &what) {
    const Int n = static_cast<Int>(p.size());
    std::vector<int> seen(static_cast<size_t>(n), 0);
    for (Int k = 0; k < n; ++k) {
        ASSERT_GE(p[k], 1) << what;
        ASSERT_LE(p[k], n) << what;
        ++seen[p[k] - 1];
        EXPECT_EQ(invq[p[k] - 1], k + 1) << what;
    }
    for (int s : seen) ASSERT_EQ(s, 1) << what;
    const Int m = std::count_if(marks.begin(), marks.begin() + n, [](Int v) { return v != 0; });
    for (Int k = 0; k < n - m; ++k) EXPECT_EQ(marks[p[k] - 1], 0) << what << " position " << k + 1;
    for (Int k = n - m; k < n; ++k) EXPECT_EQ(marks[p[k] - 1], k - (n - m) + 1) << what << " position " << k + 1;
}

template <class R> class ConstrainedCallbacks : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(ConstrainedCallbacks, RealTypes);

TYPED_TEST(ConstrainedCallbacks, NoneExamples) {
    using R = TypeParam;
    const Csr c = korvane::test::laplace2d(2, 2);
    struct Case {
        std::vector<Int> marks, p, invq;
        Int nB;
    };
    const Case cases[] = {
        {{0, 2, 0, 1}, {1, 3, 4, 2}, {1, 4, 2, 3}, 2},
        {{0, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}, 4},
        {{1, 0, 3, 2}, {2, 1, 4, 3}, {2, 1, 4, 3}, 1},
    };
    for (const Case &k : cases) {
        CLevel<R> lv(c, k.marks);
        ASSERT_EQ(lv.call(Twin<R>::cnull), 0);
        EXPECT_EQ(lv.p, k.p);
        EXPECT_EQ(lv.invq, k.invq);
        EXPECT_EQ(lv.nB, k.nB);
    }
}

// Every member on grids and random matrices: the contract of the order, nB,
// and ia/ja exactly as on entry.
TYPED_TEST(ConstrainedCallbacks, ContractOnGridsAndRandomMatrices) {
    using R = TypeParam;
    const std::vector<Csr> mats = {korvane::test::laplace2d(6, 6), korvane::test::random_spd(40, 0.12, 3),
                                   korvane::test::laplace2d(2, 3)};
    for (Which w : {Which::camd, Which::camf, Which::cnull, Which::cpp})
        for (size_t t = 0; t < mats.size(); ++t)
            for (Int m : {Int(0), Int(1), mats[t].n / 3, mats[t].n - 1, mats[t].n}) {
                const Csr &c = mats[t];
                const std::string what = std::string(name(w)) + " matrix " + std::to_string(t) + " m " + std::to_string(m);
                CLevel<R> lv(c, scattered_marks(c.n, m, static_cast<unsigned>(11 + t + m)));
                ASSERT_EQ(lv.call(callback<R>(w)), 0) << what;
                expect_constrained_last(lv.p, lv.invq, lv.marks, what);
                if (w == Which::cpp)
                    EXPECT_LE(lv.nB, c.n - m) << what;
                else
                    EXPECT_EQ(lv.nB, c.n - m) << what;
                EXPECT_EQ(lv.m.ia, c.ia) << what;
                EXPECT_EQ(lv.m.ja, c.ja) << what;
            }
}

// Without constrained unknowns "amf" and "none" give the order of their
// plain twins; "amf" below 8 unknowns keeps the free ones in natural order.
TYPED_TEST(ConstrainedCallbacks, WithoutMarksLikePlainTwins) {
    using R = TypeParam;
    const Csr c = korvane::test::laplace2d(7, 5);
    for (auto pair : {std::make_pair(Twin<R>::camf, Twin<R>::amf), std::make_pair(Twin<R>::cnull, Twin<R>::null)}) {
        CLevel<R> a(c, std::vector<Int>(c.n, 0)), b(c, std::vector<Int>(c.n, 0));
        ASSERT_EQ(a.call(pair.first), 0);
        ASSERT_EQ(b.call(pair.second), 0);
        EXPECT_EQ(a.p, b.p);
        EXPECT_EQ(a.invq, b.invq);
        EXPECT_EQ(a.nB, c.n);
        EXPECT_EQ(a.m.a, b.m.a);
    }
    const Csr small = korvane::test::laplace2d(7, 1);
    CLevel<R> lv(small, {0, 2, 0, 0, 1, 0, 0});
    ASSERT_EQ(lv.call(Twin<R>::camf), 0);
    EXPECT_EQ(lv.p, (std::vector<Int>{1, 3, 4, 6, 7, 5, 2}));
    EXPECT_EQ(lv.nB, 5);
}

// With the amf ordering proper (n >= 8) the constrained rows are flagged
// and still end last; the free part is a permutation of the free unknowns.
TYPED_TEST(ConstrainedCallbacks, AmfWithFlaggedRows) {
    using R = TypeParam;
    const Csr c = korvane::test::laplace2d(5, 5);
    std::vector<Int> marks(c.n, 0);
    marks[12] = 1;  // the centre, with neighbours
    marks[0] = 3;   // a corner
    marks[7] = 2;
    CLevel<R> lv(c, marks);
    ASSERT_EQ(lv.call(Twin<R>::camf), 0);
    expect_constrained_last(lv.p, lv.invq, lv.marks, "camf");
    EXPECT_EQ(lv.nB, c.n - 3);
    EXPECT_EQ(lv.p[22], 13);
    EXPECT_EQ(lv.p[23], 8);
    EXPECT_EQ(lv.p[24], 1);
}

// SPD scaling words: on the first level a constrained unknown is scaled by
// sqrt|a_ii + value(i)|, on later levels and in final pivoting by 1, and on
// the first level without values by 1 as well.
TYPED_TEST(ConstrainedCallbacks, ScalingOfConstrainedUnknownsByContext) {
    using R = TypeParam;
    Csr c = korvane::test::laplace2d(3, 3);  // diagonal 4
    std::vector<Int> marks(c.n, 0);
    marks[4] = 1;
    struct Case {
        Which w;
        Int ctx;
        bool values;
        double factor;  // of unknown 5
    };
    // a_55 = 4, value 12: sqrt 16 = 4 -> 0.25
    const Case cases[] = {{Which::camd, 0x200, true, 0.25}, {Which::cnull, 0x200, true, 0.25},
                          {Which::camf, 0x200, true, 0.25}, {Which::cpp, 0x200, true, 0.25},
                          {Which::camd, 0x400, true, 1.0},  {Which::cnull, 0x600, true, 1.0},
                          {Which::cpp, 0x600, true, 1.0},   {Which::cnull, 0x200, false, 1.0},
                          {Which::cnull, 0, true, 1.0}};
    for (const Case &k : cases) {
        const std::string what = std::string(name(k.w)) + " ctx " + std::to_string(k.ctx);
        CLevel<R> lv(c, marks, 0xDB | k.ctx);
        lv.values[4] = R(12);
        if (!k.values) lv.param.valuevector = nullptr;
        ASSERT_EQ(lv.call(callback<R>(k.w)), 0) << what;
        for (Int i = 0; i < c.n; ++i) EXPECT_EQ(lv.colscal[i], i == 4 ? R(k.factor) : R(0.5)) << what << " " << i;
        EXPECT_EQ(lv.rowscal[0], R(-3)) << what;  // the SPD scaling writes colscal only
        for (Int i = 0; i < c.n; ++i)
            for (Int q = c.ia[i] - 1; q < c.ia[i + 1] - 1; ++q)
                EXPECT_EQ(lv.m.a[q], R(c.a[q]) * lv.colscal[i] * lv.colscal[c.ja[q] - 1]) << what;
    }
}

// Zero quantities: -5 after the message (standard error, standard output
// for the final pivoting); no order is written.
TYPED_TEST(ConstrainedCallbacks, ZeroScalingReturnsMinusFive) {
    using R = TypeParam;
    Csr c = korvane::test::laplace2d(2, 2);
    Csr nodiag = c;
    nodiag.a[0] = 0.0;  // a_11 = 0
    for (Which w : {Which::camd, Which::camf, Which::cnull, Which::cpp}) {
        // a free unknown without diagonal; then a constrained value 0 on level 1
        for (int variant = 0; variant < 2; ++variant) {
            CLevel<R> lv(variant == 0 ? nodiag : c, {0, 1, 0, 0}, 0xDB | (variant == 0 ? 0x400 : 0x200));
            lv.values[1] = R(-4);  // a_22 + value = 0
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const Int st = lv.call(callback<R>(w));
            const std::string out = testing::internal::GetCapturedStdout();
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(st, -5) << name(w) << variant;
            const std::string &msg = w == Which::cpp ? out : err;
            const std::string &other = w == Which::cpp ? err : out;
            EXPECT_EQ(msg, "SPDCALE: a zero row/column...\n") << name(w) << variant;
            EXPECT_EQ(other, "") << name(w) << variant;
            EXPECT_EQ(lv.p, std::vector<Int>(4, -9)) << name(w);
            EXPECT_EQ(lv.nB, 4) << name(w);
        }
    }
    // row scaling of a constrained row with a prescribed 0
    CLevel<R> lv(c, {0, 0, 1, 0}, 1 | 0x200, 0);
    lv.values[2] = R(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lv.call(Twin<R>::cnull), -5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ROWSCALE: a zero row...\n");
}

// Marks that are not exactly 1..m, each once, are refused.
TYPED_TEST(ConstrainedCallbacks, MalformedMarksAreRefused) {
    using R = TypeParam;
    const Csr c = korvane::test::laplace2d(3, 3);
    const std::vector<std::vector<Int>> bad = {
        {0, 2, 0, 2, 0, 0, 0, 0, 0},   // repeated
        {0, 0, 0, 2, 0, 0, 0, 0, 0},   // 1 missing
        {0, 10, 0, 0, 0, 0, 0, 0, 0},  // beyond n
        {0, -1, 0, 0, 0, 0, 0, 0, 0},  // negative
    };
    for (Which w : {Which::camd, Which::camf, Which::cnull, Which::cpp})
        for (const auto &marks : bad) {
            CLevel<R> lv(c, marks);
            EXPECT_EQ(lv.call(callback<R>(w)), -1) << name(w);
            EXPECT_EQ(lv.nB, c.n) << name(w);
        }
}

// The constrained final pivoting is the plain one with the constrained
// unknowns taken out: same selection among the free unknowns (without
// scaling, so both see the same matrix), constrained unknowns last.
TYPED_TEST(ConstrainedCallbacks, FinalPivotingDropsConstrainedUnknowns) {
    using R = TypeParam;
    const Int noscale = 31 | (31 << 5) | (31 << 10);
    for (unsigned seed : {1u, 2u, 3u}) {
        Csr c = korvane::test::random_spd(30, 0.15, seed);
        // rows of different dominance, so that the selection is not trivial
        for (Int i = 0; i < c.n; ++i)
            for (Int q = c.ia[i] - 1; q < c.ia[i + 1] - 1; ++q)
                if (c.ja[q] == i + 1) c.a[q] *= (i % 3 == 0) ? 0.2 : 1.0;
        const std::vector<Int> marks = scattered_marks(c.n, 7, seed);
        CLevel<R> plain(c, std::vector<Int>(c.n, 0), 0x600, noscale), con(c, marks, 0x600, noscale);
        plain.param.indexpartial = nullptr;
        ASSERT_EQ(plain.call(Twin<R>::pp), 0);
        ASSERT_EQ(con.call(Twin<R>::cpp), 0);
        std::vector<Int> want;
        Int kept = 0;
        for (Int k = 0; k < c.n; ++k)
            if (marks[plain.p[k] - 1] == 0) {
                want.push_back(plain.p[k]);
                if (k < plain.nB) ++kept;
            }
        for (Int k = 1; k <= 7; ++k)
            for (Int i = 0; i < c.n; ++i)
                if (marks[i] == k) want.push_back(i + 1);
        EXPECT_EQ(con.p, want) << seed;
        EXPECT_EQ(con.nB, kept) << seed;
        EXPECT_GT(kept, 0) << seed;
        EXPECT_LT(kept, c.n - 7) << seed;  // some free rows are passed over
        expect_constrained_last(con.p, con.invq, con.marks, "cpp");
    }
}

}  // namespace
