// Reorder callback frame (scaling preamble by context, messages, buffer
// growth) and the plain callbacks "amd" and "none" in both twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include <SuiteSparse_config.h>

#include "core/alloc.h"
#include "core/flags.h"
#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/scaling.h"
#include "test_callback_level.h"
#include "test_support.h"

namespace {

using korvane::test::Csr;
using korvane::test::csr_from_rows;
using Int = std::int64_t;

template <class R> using Callback = korvane::ReorderCallbackT<R>;

// One level as the driver hands it to a callback; by default a later level
// with scaling.
template <class R> struct Level : korvane::test::CallbackLevel<R> {
    explicit Level(const Csr &c, Int scaleoptions = 0xDB, Int scalenorms = 0xC63)
        : korvane::test::CallbackLevel<R>(c, scaleoptions, scalenorms) {}
};

template <class R> struct Twin;
template <> struct Twin<double> {
    static constexpr Callback<double> amd = DGNLperm_amd;
    static constexpr Callback<double> null = DGNLperm_null;
};
template <> struct Twin<float> {
    static constexpr Callback<float> amd = SGNLperm_amd;
    static constexpr Callback<float> null = SGNLperm_null;
};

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

// Number of entries of the Cholesky factor (diagonal included) of the
// symmetric pattern of an upper triangle in the order p (1-based).
Int symbolic_cholesky_count(const Csr &c, const std::vector<Int> &p) {
    const Int n = c.n;
    std::vector<Int> pos(static_cast<size_t>(n));
    for (Int k = 0; k < n; ++k) pos[p[k] - 1] = k;
    std::vector<std::vector<Int>> lower(static_cast<size_t>(n));  // earlier neighbours
    for (Int i = 0; i < n; ++i)
        for (Int k = c.ia[i] - 1; k < c.ia[i + 1] - 1; ++k) {
            const Int a = pos[i], b = pos[c.ja[k] - 1];
            if (a != b) lower[std::max(a, b)].push_back(std::min(a, b));
        }
    std::vector<Int> parent(static_cast<size_t>(n), -1), ancestor(static_cast<size_t>(n), -1);
    for (Int k = 0; k < n; ++k)
        for (Int i : lower[k]) {
            Int r = i;
            while (ancestor[r] != -1 && ancestor[r] != k) {
                const Int t = ancestor[r];
                ancestor[r] = k;
                r = t;
            }
            if (ancestor[r] == -1) {
                ancestor[r] = k;
                parent[r] = k;
            }
        }
    std::vector<Int> mark(static_cast<size_t>(n), -1);
    Int count = n;
    for (Int k = 0; k < n; ++k) {
        mark[k] = k;
        for (Int i : lower[k])
            for (Int j = i; mark[j] != k; j = parent[j]) {
                mark[j] = k;
                ++count;
            }
    }
    return count;
}

TEST(ReorderFrame, ContextSelectsGroupAndCode) {
    const Int so = 0x1 | (0x2 << 3) | (0x7 << 6), sn = 4 | (1 << 5) | (2 << 10);
    struct Case { Int ctx, code, group; };
    for (const Case c : {Case{0, 4, 1}, Case{0x200, 4, 1}, Case{0x400, 1, 2}, Case{0x600, 2, 7}}) {
        const korvane::ScalingChoice s = korvane::scaling_choice(so | c.ctx, sn);
        EXPECT_EQ(s.code, c.code) << c.ctx;
        EXPECT_EQ(s.group, c.group) << c.ctx;
    }
}

template <class R> class FrameTwins : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(FrameTwins, RealTypes);

// What the preamble should leave, computed with the scaling routines directly.
template <class R> struct Expected {
    std::vector<R> a, rowscal, colscal;
};

TYPED_TEST(FrameTwins, PreambleFollowsScalingWords) {
    using R = TypeParam;
    using korvane::col_scale;
    using korvane::row_scale;
    using korvane::spd_scale;
    Csr c = korvane::test::random_spd(25, 0.2, 5);
    for (double &v : c.a) v *= 3.7;
    enum Step { ROWS, COLS, SPD };
    struct Case {
        Int scaleoptions, scalenorms;
        std::vector<Step> steps;
        Int code;
    };
    const Int none = 31 | (31 << 5) | (31 << 10);
    const std::vector<Case> cases = {
        {0xDB, 0xC63, {SPD}, 3},                                   // defaults, no context
        {0xDB | 0x200, 0xC63, {SPD}, 3},
        {0xDB | 0x400, 0xC63, {SPD}, 3},
        {0xDB | 0x600, 0xC63, {SPD}, 3},
        {3 | 0x200, 1 | (31 << 5), {ROWS, COLS}, 1},               // rows first
        {7 | 0x200, 1, {COLS, ROWS}, 1},                           // columns first
        {(7 << 3) | 0x400, 31 | (0 << 5), {COLS, ROWS}, 0},        // later-level fields
        {(6 << 6) | 0x600, 31 | (31 << 5) | (2 << 10), {COLS}, 2}, // final-pivoting fields
        {1 | 0x600, 31 | (31 << 5), {}, 0},                        // final group bits 6-8 are 0
        {4 | 0x200, 2, {}, 2},                                     // group 4 alone: nothing
        {3 | 0x200, 5, {}, 5},                                     // code 5: nothing
        {0xDB, none, {}, 31},
    };
    for (size_t t = 0; t < cases.size(); ++t) {
        const Case &cs = cases[t];
        Level<R> lv(c, cs.scaleoptions, cs.scalenorms);
        Expected<R> e{lv.m.a, lv.rowscal, lv.colscal};
        for (Step s : cs.steps) {
            Int ierr = 0;
            if (s == ROWS) ierr = row_scale(c.n, cs.code, e.a.data(), lv.m.ja.data(), lv.m.ia.data(), e.rowscal.data());
            if (s == COLS) ierr = col_scale(c.n, cs.code, e.a.data(), lv.m.ja.data(), lv.m.ia.data(), e.colscal.data());
            if (s == SPD) ierr = spd_scale(c.n, e.a.data(), lv.m.ja.data(), lv.m.ia.data(), e.colscal.data());
            ASSERT_EQ(ierr, 0);
        }
        ASSERT_EQ(lv.call(Twin<R>::null), 0) << t;
        EXPECT_EQ(0, std::memcmp(e.a.data(), lv.m.a.data(), e.a.size() * sizeof(R))) << "case " << t;
        EXPECT_EQ(e.rowscal, lv.rowscal) << "case " << t;
        EXPECT_EQ(e.colscal, lv.colscal) << "case " << t;
    }
}

TYPED_TEST(FrameTwins, SymmetricEquilibrationGrowsDbuff) {
    using R = TypeParam;
    Csr c = korvane::test::laplace2d(4, 4);
    {
        Level<R> lv(c, 0x200, 4);
        ASSERT_EQ(lv.call(Twin<R>::null), 0);
        EXPECT_EQ(lv.param.ndbuff, 2 * c.n);
        std::vector<R> a = korvane::test::typed_copy<R>(c).a, s(c.n), w(c.n);
        korvane::sym_scale(c.n, a.data(), c.ja.data(), c.ia.data(), s.data(), w.data());
        EXPECT_EQ(a, lv.m.a);
        EXPECT_EQ(s, lv.colscal);
    }
    {
        Level<R> lv(c, 0x200, 4);
        lv.param.ndbuff = 5 * c.n;
        lv.param.dbuff = korvane::alloc_array<R>(5 * c.n, "test:dbuff");
        ASSERT_EQ(lv.call(Twin<R>::null), 0);
        EXPECT_EQ(lv.param.ndbuff, 5 * c.n);
    }
}

// A zero row / column / diagonal: the routine's message on standard error,
// status -5, and no order written.
TYPED_TEST(FrameTwins, ZeroScalingPrintsMessageAndFails) {
    using R = TypeParam;
    // row 2 holds only a zero; column 3 is reached by no nonzero; row 3 has
    // no nonzero in its row or column
    const Csr zero_row = csr_from_rows({{{1, 2.0}, {2, 1.0}}, {{2, 0.0}}, {{3, 1.0}}});
    const Csr zero_col = csr_from_rows({{{1, 2.0}, {3, 0.0}}, {{2, 1.0}}, {{3, 0.0}}});
    struct Case { const Csr *m; Int so, sn; const char *msg; };
    const Case cases[] = {
        {&zero_row, 0x200 | 1, 0, "ROWSCALE: a zero row...\n"},
        {&zero_col, 0x400 | (2 << 3), 1 << 5, "COLSCALE: a zero col...\n"},
        {&zero_row, 0x600, 3 << 10, "SPDCALE: a zero row/column...\n"},
        {&zero_col, 0, 4, "SYMSCALE: a zero row/column...\n"},
    };
    for (const Case &cs : cases)
        for (Callback<R> cb : {Twin<R>::null, Twin<R>::amd}) {
            Level<R> lv(*cs.m, cs.so, cs.sn);
            lv.nB = 77;
            const std::vector<R> a0 = lv.m.a;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_EQ(lv.call(cb), -5);
            const std::string err = testing::internal::GetCapturedStderr();
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(err, cs.msg);
            EXPECT_EQ(out, "");
            EXPECT_EQ(lv.p, std::vector<Int>(3, -9));
            EXPECT_EQ(lv.invq, std::vector<Int>(3, -9));
            EXPECT_EQ(lv.nB, 77);
            EXPECT_EQ(lv.m.a, a0);  // the failing (only) scaling left the values alone
        }
}

TYPED_TEST(FrameTwins, RowFailureAfterColumnsLeavesColumnsScaled) {
    using R = TypeParam;
    const Csr c = csr_from_rows({{{1, 3.0}, {2, 3.0}}, {}});  // row 2 empty, column 2 reached
    Level<R> lv(c, 0x200 | 7, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lv.call(Twin<R>::null), -5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ROWSCALE: a zero row...\n");
    EXPECT_EQ(lv.m.a, (std::vector<R>{0.75, 0.75}));
    EXPECT_EQ(lv.colscal, (std::vector<R>{0.25, 0.25}));
}

TYPED_TEST(FrameTwins, NullIsIdentityAndKeepsNB) {
    using R = TypeParam;
    Csr c = korvane::test::laplace2d(5, 3);
    Level<R> lv(c, 0x400);
    lv.nB = 12345;
    const std::vector<Int> ia = lv.m.ia, ja = lv.m.ja;
    ASSERT_EQ(lv.call(Twin<R>::null), 0);
    std::vector<Int> id(c.n);
    std::iota(id.begin(), id.end(), 1);
    EXPECT_EQ(lv.p, id);
    EXPECT_EQ(lv.invq, id);
    EXPECT_EQ(lv.nB, 12345);
    EXPECT_EQ(lv.m.ia, ia);
    EXPECT_EQ(lv.m.ja, ja);
    EXPECT_NE(lv.colscal[0], R(-3));  // the SPD scaling ran
}

TYPED_TEST(FrameTwins, AmdReducesFillAndRestoresPattern) {
    using R = TypeParam;
    Csr c = korvane::test::laplace2d(30, 30);
    Level<R> lv(c, 0x200);
    lv.nB = -1;
    const std::vector<Int> ia = lv.m.ia, ja = lv.m.ja;
    ASSERT_EQ(lv.call(Twin<R>::amd), 0);
    EXPECT_EQ(0, std::memcmp(ia.data(), lv.m.ia.data(), ia.size() * sizeof(Int)));
    EXPECT_EQ(0, std::memcmp(ja.data(), lv.m.ja.data(), ja.size() * sizeof(Int)));
    expect_inverse_permutations(lv.p, lv.invq);
    EXPECT_EQ(lv.nB, c.n);
    std::vector<Int> natural(c.n);
    std::iota(natural.begin(), natural.end(), 1);
    const Int fill_amd = symbolic_cholesky_count(c, lv.p), fill_nat = symbolic_cholesky_count(c, natural);
    EXPECT_LT(2 * fill_amd, fill_nat) << fill_amd << " vs " << fill_nat;

    // the order depends on the pattern only: the other twin and other
    // scalings give the same permutation
    Level<double> other(c, 0x200, 31);
    ASSERT_EQ(other.call(DGNLperm_amd), 0);
    EXPECT_EQ(other.p, lv.p);
}

TYPED_TEST(FrameTwins, AmdJumbledAndInvalidPatterns) {
    using R = TypeParam;
    {  // unsorted and repeated columns: AMD status 1 becomes 0
        const Csr c = csr_from_rows({{{3, 1.0}, {1, 4.0}, {2, 1.0}, {3, 1.0}}, {{3, 1.0}, {2, 4.0}}, {{3, 4.0}}});
        Level<R> lv(c, 0x200);
        const std::vector<Int> ia = lv.m.ia, ja = lv.m.ja;
        EXPECT_EQ(lv.call(Twin<R>::amd), 0);
        EXPECT_EQ(lv.m.ia, ia);
        EXPECT_EQ(lv.m.ja, ja);
        expect_inverse_permutations(lv.p, lv.invq);
    }
    {  // a column outside 1..n: AMD's negative status, pattern restored, no order
        const Csr c = csr_from_rows({{{1, 1.0}, {4, 1.0}}, {{2, 1.0}}, {{3, 1.0}}});
        Level<R> lv(c, 0x200, 31);
        lv.nB = 55;
        const std::vector<Int> ia = lv.m.ia, ja = lv.m.ja;
        EXPECT_LT(lv.call(Twin<R>::amd), 0);
        EXPECT_EQ(lv.m.ia, ia);
        EXPECT_EQ(lv.m.ja, ja);
        EXPECT_EQ(lv.p, std::vector<Int>(3, -9));
        EXPECT_EQ(lv.invq, std::vector<Int>(3, -9));
        EXPECT_EQ(lv.nB, 55);
    }
}


// AMD's work arrays come from the kernel's work buffers first, then from the
// lent free tails, and from the heap when they fit nowhere: the order is the
// same whatever is lent, nothing is written beyond a lent area, and the
// SuiteSparse allocator hooks are the previous ones afterwards.
TYPED_TEST(FrameTwins, AmdLentTailsKeepTheOrder) {
    using R = TypeParam;
    for (const bool jumbled : {false, true}) {
        Csr c = korvane::test::laplace2d(20, 20);
        if (jumbled)  // reversed rows: AMD sorts a copy first
            for (Int i = 0; i < c.n; ++i) {
                std::reverse(c.ja.begin() + c.ia[i] - 1, c.ja.begin() + c.ia[i + 1] - 1);
                std::reverse(c.a.begin() + c.ia[i] - 1, c.a.begin() + c.ia[i + 1] - 1);
            }
        Level<R> plain(c, 0x200);
        ASSERT_EQ(plain.call(Twin<R>::amd), 0);
        const auto malloc_before = SuiteSparse_config.malloc_func;
        const auto free_before = SuiteSparse_config.free_func;
        // entries lent in each tail: none, too few for any block, room for
        // the short blocks only, room for all
        for (const Int lent : {Int(0), Int(3), Int(2 * c.n + 8), Int(40 * c.n)}) {
            Level<R> lv(c, 0x200);
            std::vector<Int> itail(static_cast<size_t>(lent) + 1, -7);
            std::vector<R> dtail(static_cast<size_t>(lent) + 1, R(-7));
            lv.param.ispare = lent ? itail.data() : nullptr;
            lv.param.dspare = lent ? dtail.data() : nullptr;
            lv.param.nispare = lv.param.ndspare = lent;
            ASSERT_EQ(lv.call(Twin<R>::amd), 0) << lent;
            EXPECT_EQ(lv.p, plain.p) << "lent " << lent << (jumbled ? " jumbled" : "");
            EXPECT_EQ(lv.invq, plain.invq) << lent;
            EXPECT_EQ(itail.back(), -7) << "nothing beyond the lent tail";
            EXPECT_EQ(dtail.back(), R(-7));
            if (lent == 40 * c.n) {
                EXPECT_TRUE(std::any_of(itail.begin(), itail.end() - 1, [](Int v) { return v != -7; }))
                    << "the tails were used";
            }
            EXPECT_EQ(SuiteSparse_config.malloc_func, malloc_before);
            EXPECT_EQ(SuiteSparse_config.free_func, free_before);
        }
        // work buffers with room for the short blocks only, and for all: the
        // tails take what the buffers cannot hold, and nothing else
        for (const Int room : {Int(2 * c.n + 8), Int(40 * c.n)}) {
            Level<R> lv(c, 0x200);
            std::vector<Int> itail(static_cast<size_t>(40 * c.n) + 1, -7);
            std::vector<R> dtail(static_cast<size_t>(40 * c.n) + 1, R(-7));
            lv.param.ispare = itail.data();
            lv.param.dspare = dtail.data();
            lv.param.nispare = lv.param.ndspare = 40 * c.n;
            lv.param.ibuff = korvane::alloc_array<Int>(room + 1, "test:ibuff");
            lv.param.dbuff = korvane::alloc_array<R>(room + 1, "test:dbuff");
            std::fill_n(lv.param.ibuff, room + 1, Int(-7));
            std::fill_n(lv.param.dbuff, room + 1, R(-7));
            lv.param.nibuff = lv.param.ndbuff = room;
            ASSERT_EQ(lv.call(Twin<R>::amd), 0) << room;
            EXPECT_EQ(lv.p, plain.p) << "room " << room << (jumbled ? " jumbled" : "");
            EXPECT_EQ(lv.param.ibuff[room], -7) << "nothing beyond the work buffer";
            EXPECT_EQ(lv.param.dbuff[room], R(-7));
            EXPECT_TRUE(std::any_of(lv.param.ibuff, lv.param.ibuff + room, [](Int v) { return v != -7; }) ||
                        std::any_of(lv.param.dbuff, lv.param.dbuff + room, [](R v) { return v != R(-7); }))
                << "the work buffers were used";
            const bool tails_used =
                std::any_of(itail.begin(), itail.end(), [](Int v) { return v != -7; }) ||
                std::any_of(dtail.begin(), dtail.end(), [](R v) { return v != R(-7); });
            EXPECT_EQ(tails_used, room < 40 * c.n) << room;
            EXPECT_EQ(SuiteSparse_config.malloc_func, malloc_before);
        }
    }
}

}  // namespace
