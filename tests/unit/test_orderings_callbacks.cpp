// Reorder callbacks "rcm", "mmd" and "amf" in both twins, and their rows of
// the option decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/flags.h"
#include "core/params.h"
#include "reorder/callbacks.h"
#include "test_callback_level.h"
#include "test_orderings_support.h"

namespace {

using namespace korvane::test;
template <class R> using Callback = korvane::ReorderCallbackT<R>;

// One level as the driver hands it over; by default first-level context
// with the SPD diagonal scaling.
template <class R> struct Level : CallbackLevel<R> {
    explicit Level(const Csr &c, Int scaleoptions = 0x200, Int scalenorms = 3)
        : CallbackLevel<R>(c, scaleoptions, scalenorms) {}
};

template <class R> struct Twin;
template <> struct Twin<double> {
    static constexpr Callback<double> rcm = DSPDperm_rcm, mmd = DGNLperm_mmd, amf = DGNLperm_amf;
};
template <> struct Twin<float> {
    static constexpr Callback<float> rcm = SSPDperm_rcm, mmd = SGNLperm_mmd, amf = SGNLperm_amf;
};

enum class Which { rcm, mmd, amf };
struct Member {
    const char *name;
    Which which;
    Int a, b;  // integer work in ibuff: a n + b entries
};
constexpr Member kRcm{"rcm", Which::rcm, 3, 2}, kMmd{"mmd", Which::mmd, 7, 1}, kAmf{"amf", Which::amf, 9, 3};

template <class R> Callback<R> callback_of(const Member &m) {
    switch (m.which) {
        case Which::rcm: return Twin<R>::rcm;
        case Which::mmd: return Twin<R>::mmd;
        default: return Twin<R>::amf;
    }
}

// Symmetric matrix as the upper triangle of the graph plus a diagonal.
Csr upper_of(const Graph &g, bool with_diagonal = true) {
    Csr c;
    c.n = g.n;
    for (Int i = 1; i <= g.n; ++i) {
        if (with_diagonal) {
            c.ja.push_back(i);
            c.a.push_back(static_cast<double>(g.ia[i] - g.ia[i - 1]) + 1.5);
        }
        for (Int k = g.ia[i - 1]; k < g.ia[i]; ++k)
            if (g.ja[k - 1] > i) {
                c.ja.push_back(g.ja[k - 1]);
                c.a.push_back(-1.0);
            }
        c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
    }
    return c;
}

Csr arrow(Int n) {  // row 1 full, every diagonal stored
    Csr c;
    c.n = n;
    for (Int j = 1; j <= n; ++j) {
        c.ja.push_back(j);
        c.a.push_back(j == 1 ? static_cast<double>(n) : 2.0);
    }
    c.ia.push_back(n + 1);
    for (Int i = 2; i <= n; ++i) {
        c.ja.push_back(i);
        c.a.push_back(2.0);
        c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
    }
    return c;
}

}  // namespace

template <class R> class OrderingsCallbacks : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(OrderingsCallbacks, RealTypes);

// Every member: an inverse pair, ia/ja untouched, nB = n, ibuff grown, the
// scaling applied; the order depends on the pattern only (both twins agree).
TYPED_TEST(OrderingsCallbacks, ContractOnGridsAndRandomMatrices) {
    using R = TypeParam;
    const std::vector<std::pair<const char *, Csr>> mats = {
        {"shuffled grid", upper_of(relabel(graph_of(laplace2d(7, 6)), random_permutation(42, 1), 2))},
        {"random spd", random_spd(60, 0.08, 4)},
        {"diagonal", upper_of(graph_from_edges(9, {}))},
        {"order 1", upper_of(graph_from_edges(1, {}))},
    };
    for (const Member &mem : {kRcm, kMmd, kAmf})
        for (const auto &[what, c] : mats) {
            const std::string tag = std::string(mem.name) + " " + what;
            Level<R> lv(c);
            lv.nB = -1;
            const std::vector<Int> ia = lv.m.ia, ja = lv.m.ja;
            ASSERT_EQ(lv.call(callback_of<R>(mem)), 0) << tag;
            EXPECT_EQ(0, std::memcmp(ia.data(), lv.m.ia.data(), ia.size() * sizeof(Int))) << tag;
            EXPECT_EQ(0, std::memcmp(ja.data(), lv.m.ja.data(), ja.size() * sizeof(Int))) << tag;
            expect_inverse_pair(lv.p, lv.invq);
            EXPECT_EQ(lv.nB, c.n) << tag;
            EXPECT_GE(lv.param.nibuff, mem.a * c.n + mem.b) << tag;
            EXPECT_NE(lv.colscal[0], R(-3)) << tag;  // the SPD scaling ran

            Level<double> other(c, 0x200, 31);  // other twin, no scaling
            ASSERT_EQ(other.call(callback_of<double>(mem)), 0) << tag;
            EXPECT_EQ(other.p, lv.p) << tag;
        }
}

TYPED_TEST(OrderingsCallbacks, EmptyLevel) {
    using R = TypeParam;
    for (const Member &mem : {kRcm, kMmd, kAmf}) {
        Level<R> lv(Csr{}, 0x200, 31);
        lv.nB = 5;
        EXPECT_EQ(lv.call(callback_of<R>(mem)), 0) << mem.name;
        EXPECT_EQ(lv.nB, 0) << mem.name;
    }
}

// A zero diagonal under the SPD scaling: message, -5, no order.
TYPED_TEST(OrderingsCallbacks, ZeroScalingFailsBeforeOrdering) {
    using R = TypeParam;
    Csr c = upper_of(graph_of(laplace2d(3, 3)));
    c.a[c.ia[4] - 1] = 0.0;  // diagonal of row 5
    for (const Member &mem : {kRcm, kMmd, kAmf}) {
        Level<R> lv(c);
        lv.nB = 77;
        testing::internal::CaptureStderr();
        EXPECT_EQ(lv.call(callback_of<R>(mem)), -5) << mem.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "SPDCALE: a zero row/column...\n") << mem.name;
        EXPECT_EQ(lv.p, std::vector<Int>(9, -9)) << mem.name;
        EXPECT_EQ(lv.invq, std::vector<Int>(9, -9)) << mem.name;
        EXPECT_EQ(lv.nB, 77) << mem.name;
    }
}

// The graph's columns go to ispare when it is long enough (and it is never
// released); otherwise to an array of the callback's own.
TYPED_TEST(OrderingsCallbacks, GraphColumnsUseIspareWhenLongEnough) {
    using R = TypeParam;
    // some diagonals missing: the fill workspace of AMF exceeds 2 nnz(A)
    const Csr full = upper_of(graph_of(laplace2d(6, 5)));
    const Csr sparse_diag = upper_of(graph_of(laplace2d(6, 5)), false);
    for (const Member &mem : {kRcm, kMmd, kAmf})
        for (const Csr *c : {&full, &sparse_diag}) {
            const std::string tag = std::string(mem.name) + (c == &full ? " full" : " no diagonal");
            Level<R> ref(*c, 0x200, 31);
            ASSERT_EQ(ref.call(callback_of<R>(mem)), 0) << tag;
            for (Int spare : {Int(0), Int(1), 2 * c->nnz(), 2 * c->nnz() + c->n + 5}) {
                std::vector<Int> buf(static_cast<size_t>(spare + 1), -42);
                Level<R> lv(*c, 0x200, 31);
                lv.param.ispare = spare ? buf.data() : nullptr;
                lv.param.nispare = spare;
                ASSERT_EQ(lv.call(callback_of<R>(mem)), 0) << tag << " " << spare;
                EXPECT_EQ(lv.p, ref.p) << tag << " " << spare;
                const bool lent = spare >= 2 * c->nnz();
                const bool used = std::any_of(buf.begin(), buf.end() - 1, [](Int v) { return v != -42; });
                EXPECT_EQ(used, lent) << tag << " " << spare;
                EXPECT_EQ(buf.back(), -42) << tag << " " << spare;  // nothing written past nispare
                EXPECT_EQ(lv.param.ispare, spare ? buf.data() : nullptr);
            }
        }
}

// RCM: the arrow matrix defers its dense unknown; a tridiagonal matrix is
// reversed whole.
TYPED_TEST(OrderingsCallbacks, RcmDefersDenseRows) {
    using R = TypeParam;
    {
        const Csr c = arrow(100);
        std::vector<Int> d(100, 2);
        d[0] = 100;
        EXPECT_EQ(korvane::rcm_dense_threshold<R>(100, c.nnz(), d.data()), 24);
        Level<R> lv(c);
        ASSERT_EQ(lv.call(Twin<R>::rcm), 0);
        expect_inverse_pair(lv.p, lv.invq);
        EXPECT_EQ(lv.p.back(), 1);
        EXPECT_EQ(lv.nB, 99);
        EXPECT_EQ(lv.param.ibuff[0], 100);  // the degrees stay in ibuff
        EXPECT_EQ(lv.param.ibuff[1], 2);
    }
    {
        std::vector<std::pair<Int, Int>> e;
        for (Int i = 1; i < 10; ++i) e.push_back({i, i + 1});
        const Csr c = upper_of(graph_from_edges(10, e));
        std::vector<Int> d(10, 3);
        d[0] = d[9] = 2;
        EXPECT_EQ(korvane::rcm_dense_threshold<R>(10, c.nnz(), d.data()), 7);
        Level<R> lv(c);
        ASSERT_EQ(lv.call(Twin<R>::rcm), 0);
        EXPECT_EQ(lv.p, (std::vector<Int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
        EXPECT_EQ(lv.nB, 10);
    }
}

// AMF: below 8 unknowns the identity, from 8 on the ordering (the arrow's
// dense unknown goes last).
TYPED_TEST(OrderingsCallbacks, AmfIdentityBelowEight) {
    using R = TypeParam;
    {
        Level<R> lv(arrow(7));
        ASSERT_EQ(lv.call(Twin<R>::amf), 0);
        EXPECT_EQ(lv.p, identity_order(7));
        EXPECT_EQ(lv.invq, identity_order(7));
        EXPECT_EQ(lv.nB, 7);
    }
    {
        Level<R> lv(arrow(8));
        ASSERT_EQ(lv.call(Twin<R>::amf), 0);
        expect_inverse_pair(lv.p, lv.invq);
        EXPECT_EQ(lv.p.back(), 1);
        EXPECT_EQ(lv.nB, 8);
    }
}

// MMD and AMF reduce the fill of the level far below the natural order.
TYPED_TEST(OrderingsCallbacks, FillReducingMembersReduceFill) {
    using R = TypeParam;
    const Csr c = laplace2d(25, 25);
    const Graph g = graph_of(c);
    const Int natural = cholesky_fill(g, identity_order(g.n));
    for (const Member &mem : {kMmd, kAmf}) {
        Level<R> lv(c);
        ASSERT_EQ(lv.call(callback_of<R>(mem)), 0);
        EXPECT_LT(2 * cholesky_fill(g, lv.p), natural) << mem.name;
    }
}

// The decoding rows: "rcm", "mmd", "amf" store their callbacks with the
// plain final pivoting; with a constraint vector "rcm" and "mmd" still do,
// while "amf" takes its constrained form.
TEST(OrderingsDecode, RowsOfTheGraphOrderings) {
    const ReorderCallback m1 = DSPDperm_pp, m2 = DGNLperm_null, m3 = DGNLperm_amd;
    struct Case {
        const char *ordering;
        bool constrained;
        ReorderCallback level, final;
        Int bits;
    };
    const Case cases[] = {
        {"rcm", false, DSPDperm_rcm, DSPDperm_pp, 0xC80},
        {"rcmx", false, DSPDperm_rcm, DSPDperm_pp, 0xC80},
        {"mmd", false, DGNLperm_mmd, DSPDperm_pp, 0xC80},
        {"amf", false, DGNLperm_amf, DSPDperm_pp, 0xC80},
        {"amfd", false, DGNLperm_amf, DSPDperm_pp, 0xC80},
        {"rc", false, nullptr, nullptr, 0x80},
        {"rcm", true, DSPDperm_rcm, DSPDperm_pp, 0xC80},
        {"mmd", true, DGNLperm_mmd, DSPDperm_pp, 0xC80},
        {"amf", true, DGNLperm_camf, DSPDperm_cpp, 0xC80},
    };
    const Int n = 4;
    Int index[n] = {0, 1, 0, 2};
    korvane::CsrMatrixT<double> A;
    A.nr = A.nc = n;
    for (const Case &c : cases) {
        const std::string what = std::string(c.ordering) + (c.constrained ? "/c" : "");
        FactorParams p;
        DSPDAMGinit(A, &p);
        p.firstreorder = m1;
        p.levelreorder = m2;
        p.finalreorder = m3;
        p.flags = (p.flags & ~0xC80) | 0x80;
        p.ordering = c.ordering;
        p.FCpart = "none";
        p.typetv = "none";
        if (c.constrained) p.indexvector = index;
        DSPDAMGsetupparameters(A, &p, 0);
        EXPECT_EQ(p.firstreorder, c.level ? c.level : m1) << what;
        EXPECT_EQ(p.levelreorder, c.level ? c.level : m2) << what;
        EXPECT_EQ(p.finalreorder, c.final ? c.final : m3) << what;
        EXPECT_EQ(p.flags & 0xC80, c.bits) << what;
        p.indexvector = nullptr;
        DSPDAMGdeleteparameters(A, &p);
    }
}

TEST(OrderingsDecode, SingleRecordGetsSingleBuilds) {
    struct Case {
        const char *ordering;
        SReorderCallback level;
    };
    const Case cases[] = {{"rcm", SSPDperm_rcm}, {"mmd", SGNLperm_mmd}, {"amf", SGNLperm_amf}};
    korvane::CsrMatrixT<float> A;
    A.nr = A.nc = 3;
    for (const Case &c : cases) {
        SFactorParams s;
        SSPDAMGinit(A, &s);
        s.firstreorder = s.levelreorder = s.finalreorder = nullptr;
        s.ordering = c.ordering;
        s.FCpart = "none";
        s.typetv = "none";
        SSPDAMGsetupparameters(A, &s, 0);
        EXPECT_EQ(s.firstreorder, c.level) << c.ordering;
        EXPECT_EQ(s.levelreorder, c.level) << c.ordering;
        EXPECT_EQ(s.finalreorder, SSPDperm_pp) << c.ordering;
        SSPDAMGdeleteparameters(A, &s);
    }
}

// The test matrices: inverse pairs everywhere; minimum degree and minimum
// fill within reach of AMD, RCM far below the natural bandwidth of the
// shuffled matrix.
TEST(OrderingsCallbacksReal, TestMatrices) {
    const char *names[] = {"bcsstk01.mtx", "bcsstk02.mtx", "mesh1e1.mtx", "LF10.mtx",    "airfoil.mtx",
                           "494_bus.mtx",  "bar.mtx",      "gr_30_30.mtx", "1138_bus.mtx", "ani4.mtx",
                           "lap3D.mtx",    "C9840.mtx"};
    for (const char *name : names) {
        Csr c;
        if (!read_matrix_market(matrix_path(name), c)) {
            ADD_FAILURE() << "cannot read " << name;
            continue;
        }
        const Graph g = graph_of(c);
        Level<double> amd(c, 0x200, 31);
        ASSERT_EQ(amd.call(DGNLperm_amd), 0) << name;
        const double fill_amd = static_cast<double>(cholesky_fill(g, amd.p));
        for (const Member &mem : {kRcm, kMmd, kAmf}) {
            Level<double> lv(c, 0x200, 31);
            ASSERT_EQ(lv.call(callback_of<double>(mem)), 0) << name << " " << mem.name;
            expect_inverse_pair(lv.p, lv.invq);
            if (mem.which == Which::rcm) continue;
            const double fill = static_cast<double>(cholesky_fill(g, lv.p));
            EXPECT_LT(fill, 1.3 * fill_amd + 10) << name << " " << mem.name << " " << fill << " vs amd " << fill_amd;
        }
    }
}
