// Nested-dissection reorder callbacks ("metisn", "metise") and the
// fine/coarse members on the graph orderings (nested dissection, RCM, AMF,
// MMD) in both twins: the plain callbacks against the nested dissection run
// by hand on the graph without diagonal, each fine/coarse member against
// its ordering step on the scaled level, the split and the composition done
// by hand; the pattern, the test vector and the work buffers around the
// calls; scaling failures and a failed nested dissection run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/flags.h"
#include "ordering/genrcm.h"
#include "ordering/nested_dissection.h"
#include "reorder/callbacks.h"
#include "reorder/cscaling.h"
#include "reorder/fc_split.h"
#include "reorder/perm_fc.h"
#include "test_fc_level.h"
#include "test_orderings_support.h"

namespace {

using namespace korvane::test;
template <class R> using Callback = korvane::ReorderCallbackT<R>;
template <class R> using Level = FcLevel<R>;
using Split = FcSplit;

const Int kFirstLevel = 0xDB | 0x200;  // every group: rows and columns
const Int kLaterLevel = 0xDB | 0x400;
const Int kSpdScaling = 0xC63;         // SPD diagonal scaling in every context

enum class Step { metis_n, metis_e, rcm, amf, mmd };

template <class R> struct Member {
    const char *name;
    Step step;
    Callback<R> fc, fcv;
};

template <class R> struct Twin;
template <> struct Twin<double> {
    static constexpr Callback<double> metis_n = DGNLperm_metis_n, metis_e = DGNLperm_metis_e;
    static constexpr Callback<double> null = DGNLperm_null, amf = DGNLperm_amf, mmd = DGNLperm_mmd;
    static constexpr Callback<double> rcm = DSPDperm_rcm;
    static constexpr Callback<double> cmetis_n = DGNLperm_cmetis_n, cmetis_e = DGNLperm_cmetis_e;
    static std::vector<Member<double>> members() {
        return {{"metis_n", Step::metis_n, DSYMperm_metis_n_fc, DSYMperm_metis_n_fcv},
                {"metis_e", Step::metis_e, DSYMperm_metis_e_fc, DSYMperm_metis_e_fcv},
                {"rcm", Step::rcm, DSYMperm_rcm_fc, DSYMperm_rcm_fcv},
                {"amf", Step::amf, DSYMperm_amf_fc, DSYMperm_amf_fcv},
                {"mmd", Step::mmd, DSYMperm_mmd_fc, DSYMperm_mmd_fcv}};
    }
};
template <> struct Twin<float> {
    static constexpr Callback<float> metis_n = SGNLperm_metis_n, metis_e = SGNLperm_metis_e;
    static constexpr Callback<float> null = SGNLperm_null, amf = SGNLperm_amf, mmd = SGNLperm_mmd;
    static constexpr Callback<float> rcm = SSPDperm_rcm;
    static constexpr Callback<float> cmetis_n = SGNLperm_cmetis_n, cmetis_e = SGNLperm_cmetis_e;
    static std::vector<Member<float>> members() {
        return {{"metis_n", Step::metis_n, SSYMperm_metis_n_fc, SSYMperm_metis_n_fcv},
                {"metis_e", Step::metis_e, SSYMperm_metis_e_fc, SSYMperm_metis_e_fcv},
                {"rcm", Step::rcm, SSYMperm_rcm_fc, SSYMperm_rcm_fcv},
                {"amf", Step::amf, SSYMperm_amf_fc, SSYMperm_amf_fcv},
                {"mmd", Step::mmd, SSYMperm_mmd_fc, SSYMperm_mmd_fcv}};
    }
};

Csr diagonal(Int n) {
    std::vector<std::vector<std::pair<Int, double>>> rows(static_cast<size_t>(n));
    for (Int i = 1; i <= n; ++i) rows[i - 1].push_back({i, 0.5 + static_cast<double>(i % 4)});
    return csr_from_rows(rows);
}

// Row 1 full, every diagonal stored.
Csr arrow(Int n) {
    std::vector<std::vector<std::pair<Int, double>>> rows(static_cast<size_t>(n));
    for (Int j = 1; j <= n; ++j) rows[0].push_back({j, j == 1 ? static_cast<double>(n) : -1.0});
    for (Int i = 2; i <= n; ++i) rows[i - 1].push_back({i, 2.0});
    return csr_from_rows(rows);
}

// A random SPD matrix rescaled symmetrically by factors 2^e (1 + f), so that
// the SPD scaling factors and the strength of the couplings vary.
Csr rescaled_spd(Int n, double density, unsigned seed) {
    Csr c = random_spd(n, density, seed);
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> e(-3, 3);
    std::uniform_real_distribution<double> f(0.0, 0.4);
    std::vector<double> s(static_cast<size_t>(n));
    for (double &v : s) v = std::ldexp(1.0 + f(g), e(g));
    for (Int i = 0; i < n; ++i)
        for (Int k = c.ia[i] - 1; k < c.ia[i + 1] - 1; ++k) c.a[k] *= s[i] * s[c.ja[k] - 1];
    return c;
}

// Nested dissection run by hand on the graph of A + A^T without diagonal,
// with the callbacks' arguments; the identity for a graph without edges.
struct Order {
    std::vector<Int> p, invq;
};
Order dissect_by_hand(const Csr &c, bool node) {
    Graph g = graph_of(c);
    Order o{identity_order(c.n), identity_order(c.n)};
    if (g.edges() == 0) return o;
    Int n = c.n, numbering = 1;
    Int options[8] = {1, 3, 1, 2, 0, 1, 200, 1};
    if (!node) options[0] = 0;
    const Int st = (node ? METIS_NodeND_ord : METIS_EdgeND_ord)(&n, g.ia.data(), g.ja.data(), &numbering, options,
                                                               o.p.data(), o.invq.data(), 1.1f, 3, 200);
    EXPECT_EQ(st, 0);
    return o;
}

// Reverse Cuthill-McKee by hand on the graph of A + A^T without diagonal.
std::vector<Int> rcm_by_hand(const Csr &c) {
    Graph g = graph_of(c);
    Int n = c.n;
    std::vector<Int> p(static_cast<size_t>(n)), mask(static_cast<size_t>(n)), levels(static_cast<size_t>(n) + 1);
    if (n > 0) genrcm_(&n, g.ia.data(), g.ja.data(), p.data(), mask.data(), levels.data());
    return p;
}

// The fill-reducing order of a member's ordering step (it reads the pattern
// only): nested dissection and RCM by hand, AMF and MMD from their plain
// callbacks.
template <class R> std::vector<Int> ordering_of(Step step, const Csr &c) {
    switch (step) {
        case Step::metis_n: return dissect_by_hand(c, true).p;
        case Step::metis_e: return dissect_by_hand(c, false).p;
        case Step::rcm: return rcm_by_hand(c);
        default: break;
    }
    Level<R> lv(c, 0, kNoScaling);
    EXPECT_EQ(lv.call(step == Step::amf ? Twin<R>::amf : Twin<R>::mmd), 0);
    return lv.p;
}

// Entries of a nested-dissection stub: what it was handed, and its answer.
struct StubLog {
    int calls = 0;
    Int n = 0, numbering = 0, leafmethod = 0, leafsize = 0;
    float imbalance = 0;
    std::vector<Int> options, ia, ja;
    Int status = 0;
};
StubLog stub_log;
Int stub_entry(Int *n, Int *adjstart, Int *adjlist, Int *numbering, Int *options, Int *perm, Int *iperm,
               float imbalance, Int leafmethod, Int leafsize) {
    StubLog &s = stub_log;
    ++s.calls;
    s.n = *n;
    s.numbering = *numbering;
    s.options.assign(options, options + 8);
    s.ia.assign(adjstart, adjstart + *n + 1);
    s.ja.assign(adjlist, adjlist + adjstart[*n] - 1);
    s.imbalance = imbalance;
    s.leafmethod = leafmethod;
    s.leafsize = leafsize;
    for (Int k = 0; k < *n; ++k) perm[k] = iperm[k] = 0;  // a failed run leaves no order
    options[0] = 77;                                     // the run may change its options
    return s.status;
}

korvane::NestedDissectionRun stub_run(const korvane::NestedDissectionRun &kind) {
    korvane::NestedDissectionRun r = kind;
    r.entry = stub_entry;
    return r;
}

template <class R>
Int failing_step(const korvane::CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, korvane::FactorParamsT<R> *param) {
    return korvane::metis_order(A, p, invq, nB, param, stub_run(korvane::kNodeDissection));
}

template <class R> class NdCallbacks : public ::testing::Test {};
template <class R> class FcOrderings : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(NdCallbacks, RealTypes);
TYPED_TEST_SUITE(FcOrderings, RealTypes);

}  // namespace

// The plain callbacks give the nested dissection of the graph without
// diagonal with the callbacks' arguments: p/invq exactly those of the run by
// hand, nB = n, the pattern unchanged, the values scaled as by the scaling
// alone, ibuff n+1 entries.
TYPED_TEST(NdCallbacks, MatchNestedDissectionByHand) {
    using R = TypeParam;
    const std::vector<std::pair<const char *, Csr>> fixtures = {
        {"laplace2d", laplace2d(14, 11)}, {"random", random_spd(90, 0.05, 5)}, {"laplace3d", laplace3d(6)}};
    for (const auto &[name, c] : fixtures)
        for (bool node : {true, false}) {
            SCOPED_TRACE(std::string(name) + (node ? " node" : " edge"));
            const Int n = c.n;
            const Order hand = dissect_by_hand(c, node);
            ASSERT_NE(hand.p, identity_order(n));
            Level<R> ref(c, kFirstLevel, kSpdScaling);
            ASSERT_EQ(ref.call(Twin<R>::null), 0);

            Level<R> lv(c, kFirstLevel, kSpdScaling);
            lv.nB = -1;
            ASSERT_EQ(lv.call(node ? Twin<R>::metis_n : Twin<R>::metis_e), 0);
            EXPECT_EQ(lv.p, hand.p);
            EXPECT_EQ(lv.invq, hand.invq);
            expect_inverse_pair(lv.p, lv.invq);
            EXPECT_EQ(lv.nB, n);
            EXPECT_EQ(lv.m.ia, c.ia);
            EXPECT_EQ(lv.m.ja, c.ja);
            EXPECT_EQ(0, std::memcmp(lv.m.a.data(), ref.m.a.data(), ref.m.a.size() * sizeof(R)));
            EXPECT_EQ(lv.colscal, ref.colscal);
            EXPECT_EQ(lv.param.nibuff, n + 1);
        }
}

// The entry is handed the graph of A + A^T without its diagonal (as
// Dsetupgraph lists it), numbering 1, a copy of the run's options,
// imbalance 1.1, AMD leaves of at most 200 vertices.
TYPED_TEST(NdCallbacks, EntryGetsGraphWithoutDiagonalAndFixedArguments) {
    using R = TypeParam;
    // unsorted rows with a repeated index: the graph lists each neighbour once
    const Csr c = csr_from_rows(
        {{{3, -1.0}, {1, 4.0}, {2, -1.0}}, {{2, 4.0}, {4, -1.0}, {4, -0.5}}, {{3, 4.0}}, {{4, 4.0}}});
    const std::vector<Int> ia = {1, 3, 5, 6, 7}, ja = {3, 2, 1, 4, 1, 2};
    for (const korvane::NestedDissectionRun *kind : {&korvane::kNodeDissection, &korvane::kEdgeDissection}) {
        Level<R> lv(c, 0, kNoScaling);
        stub_log = StubLog{};
        const korvane::NestedDissectionRun run = stub_run(*kind);
        EXPECT_EQ(korvane::metis_order<R>(lv.header(), lv.p.data(), lv.invq.data(), &lv.nB, &lv.param, run), 0);
        EXPECT_EQ(stub_log.calls, 1);
        EXPECT_EQ(stub_log.n, 4);
        EXPECT_EQ(stub_log.numbering, 1);
        EXPECT_EQ(stub_log.ia, ia);
        EXPECT_EQ(stub_log.ja, ja);
        EXPECT_EQ(stub_log.options, std::vector<Int>(kind->options, kind->options + 8));
        EXPECT_EQ(stub_log.imbalance, 1.1f);
        EXPECT_EQ(stub_log.leafmethod, 3);
        EXPECT_EQ(stub_log.leafsize, 200);
        EXPECT_EQ(kind->options[0], kind == &korvane::kNodeDissection ? 1 : 0);
        EXPECT_EQ(lv.m.ia, c.ia);
        EXPECT_EQ(lv.m.ja, c.ja);
    }
    EXPECT_EQ(korvane::kNodeDissection.entry, METIS_NodeND_ord);
    EXPECT_EQ(korvane::kEdgeDissection.entry, METIS_EdgeND_ord);
    EXPECT_EQ(std::vector<Int>(korvane::kNodeDissection.options, korvane::kNodeDissection.options + 8),
              (std::vector<Int>{1, 3, 1, 2, 0, 1, 200, 1}));
    EXPECT_STREQ(korvane::kNodeDissection.label, "perm_metis_N:ibuff");
    EXPECT_STREQ(korvane::kEdgeDissection.label, "perm_metis_E:ibuff");
}

// With constraint marks the dissection sees only the edges between free
// unknowns; followed by the constrained placement it gives the order of
// the constrained "metisn"/"metise" callbacks.
TYPED_TEST(NdCallbacks, MarkedUnknownsAreIsolated) {
    using R = TypeParam;
    const Csr c = laplace2d(10, 9);
    std::vector<Int> marks(static_cast<size_t>(2 * c.n), 0);
    marks[1] = 2;
    marks[44] = 1;
    marks[70] = 3;
    for (bool node : {true, false}) {
        SCOPED_TRACE(node);
        const korvane::NestedDissectionRun &kind = node ? korvane::kNodeDissection : korvane::kEdgeDissection;
        Level<R> lv(c, 0, kNoScaling);
        stub_log = StubLog{};
        ASSERT_EQ(korvane::nd_order<R>(lv.header(), marks.data(), lv.p.data(), lv.invq.data(), &lv.param,
                                       stub_run(kind)),
                  0);
        for (Int v : {2, 45, 71}) {
            EXPECT_EQ(stub_log.ia[v], stub_log.ia[v - 1]);
            EXPECT_EQ(std::count(stub_log.ja.begin(), stub_log.ja.end(), v), 0);
        }

        ASSERT_EQ(korvane::nd_order<R>(lv.header(), marks.data(), lv.p.data(), lv.invq.data(), &lv.param, kind), 0);
        expect_inverse_pair(lv.p, lv.invq);
        const Int nB = korvane::place_constrained_last(c.n, marks.data(), lv.p.data(), lv.p.data(), lv.invq.data());
        Level<R> cl(c, 0, kNoScaling);
        cl.param.indexpartial = marks.data();
        ASSERT_EQ(cl.call(node ? Twin<R>::cmetis_n : Twin<R>::cmetis_e), 0);
        EXPECT_EQ(lv.p, cl.p);
        EXPECT_EQ(lv.invq, cl.invq);
        EXPECT_EQ(nB, cl.nB);
    }
}

// A graph without edges (only diagonal entries stored): the identity, and
// the nested dissection is not called.
TYPED_TEST(NdCallbacks, NoEdgesGivesIdentityWithoutDissection) {
    using R = TypeParam;
    const Csr c = diagonal(7);
    for (Callback<R> cb : {Twin<R>::metis_n, Twin<R>::metis_e}) {
        Level<R> lv(c, kFirstLevel, kSpdScaling);
        ASSERT_EQ(lv.call(cb), 0);
        EXPECT_EQ(lv.p, identity_order(7));
        EXPECT_EQ(lv.invq, identity_order(7));
        EXPECT_EQ(lv.nB, 7);
    }
    Level<R> lv(c, 0, kNoScaling);
    stub_log = StubLog{};
    EXPECT_EQ(korvane::metis_order<R>(lv.header(), lv.p.data(), lv.invq.data(), &lv.nB, &lv.param,
                                      stub_run(korvane::kNodeDissection)),
              0);
    EXPECT_EQ(stub_log.calls, 0);
    EXPECT_EQ(lv.p, identity_order(7));
}

// A failed run: its status comes back, nB is not written, the graph's
// allocated column array is released (the sanitizer build checks) and the
// pattern is unchanged; the fine/coarse frame makes no split.
TYPED_TEST(NdCallbacks, FailedRunReturnsItsStatus) {
    using R = TypeParam;
    const Csr c = laplace2d(5, 4);
    for (bool lent : {false, true}) {
        SCOPED_TRACE(lent);
        Level<R> lv(c, 0, kNoScaling);
        if (lent) lv.lend_spare(2 * c.nnz());
        lv.nB = 55;
        stub_log = StubLog{};
        stub_log.status = -1;
        EXPECT_EQ(korvane::metis_order<R>(lv.header(), lv.p.data(), lv.invq.data(), &lv.nB, &lv.param,
                                          stub_run(korvane::kEdgeDissection)),
                  -1);
        EXPECT_EQ(stub_log.calls, 1);
        EXPECT_EQ(lv.nB, 55);
        EXPECT_EQ(lv.m.ia, c.ia);
        EXPECT_EQ(lv.m.ja, c.ja);
        if (lent) {
            EXPECT_NE(lv.spare[0], -4);  // the graph went to ispare
        }
    }
    Level<R> lv(c, kFirstLevel, kSpdScaling);
    lv.set_testvector(std::vector<double>(static_cast<size_t>(c.n), 0.75));
    const std::vector<R> tv0 = lv.tv;
    lv.nB = 55;
    stub_log = StubLog{};
    stub_log.status = -1;
    EXPECT_EQ(korvane::fc_callback_ordered<R>(lv.header(), lv.colscal.data(), lv.colscal.data(), lv.p.data(),
                                              lv.invq.data(), &lv.nB, &lv.param, true, korvane::kPermFcLabels,
                                              failing_step<R>),
              -1);
    EXPECT_EQ(lv.nB, 55);
    EXPECT_EQ(lv.tv, tv0);
    EXPECT_LT(lv.param.nibuff, 9 * c.n + 3);  // the split's buffers were never requested
}

// The graph's columns go to ispare when it holds 2 nnz(A) entries, else to
// an array of its own; the order does not depend on where they went.
TYPED_TEST(NdCallbacks, GraphColumnsUseIspareWhenLongEnough) {
    using R = TypeParam;
    const Csr c = laplace2d(9, 8);
    const Int cap = 2 * c.nnz();
    for (Callback<R> cb : {Twin<R>::metis_n, Twin<R>::metis_e}) {
        std::vector<Int> first_p;
        for (Int lend : {cap, cap - 1}) {
            Level<R> lv(c, kFirstLevel, kSpdScaling);
            lv.lend_spare(cap);
            lv.param.nispare = lend;
            ASSERT_EQ(lv.call(cb), 0);
            EXPECT_EQ(lv.spare == std::vector<Int>(static_cast<size_t>(cap), -4), lend < cap);
            if (first_p.empty()) first_p = lv.p;
            EXPECT_EQ(lv.p, first_p);
        }
    }
}

// Every fine/coarse member equals, done by hand: its ordering step on the
// pattern, the split of the scaled level with tol = 1/condest (the _fcv
// forms with testvector / colscal), and the fine unknowns followed by the
// coarse ones, each in the ordering's order. The pattern, the scaled values
// and the test vector are as after the scaling alone; ibuff holds 9n+3 and
// dbuff 3n entries; the result does not depend on a lent ispare.
TYPED_TEST(FcOrderings, MembersMatchOrderingSplitAndComposition) {
    using R = TypeParam;
    using Fixture = korvane::test::FcFixture;
    const std::vector<Fixture> fixtures = {
        {"laplace2d", laplace2d(11, 9), 5.0},
        {"rescaled", rescaled_spd(70, 0.08, 11), 3.0},
        {"rescaled-large-condest", rescaled_spd(90, 0.06, 4), 40.0},
    };
    for (const Fixture &f : fixtures) {
        const Int n = f.c.n;
        const std::vector<double> t = korvane::test::fc_random_testvector(n);

        Level<R> ref(f.c, kFirstLevel, kSpdScaling);
        ASSERT_EQ(ref.call(Twin<R>::null), 0);
        std::vector<R> tv_scaled(static_cast<size_t>(n));
        for (Int i = 0; i < n; ++i) tv_scaled[i] = R(t[i]) / ref.colscal[i];
        const R tol = R(1) / R(f.condest);
        const Split split[2] = {split_by_hand<R>(ref.m, ref.m.a, tol, nullptr),
                                split_by_hand<R>(ref.m, ref.m.a, tol, &tv_scaled)};

        for (const Member<R> &mb : Twin<R>::members()) {
            const std::vector<Int> order = ordering_of<R>(mb.step, f.c);
            ASSERT_TRUE(is_permutation_1(order));
            for (bool with_tv : {false, true})
                for (bool lent : {false, true}) {
                    SCOPED_TRACE(std::string(f.name) + " " + mb.name + (with_tv ? "_fcv" : "_fc") +
                                 (lent ? " ispare" : ""));
                    Level<R> lv(f.c, kFirstLevel, kSpdScaling, f.condest);
                    lv.set_testvector(t);
                    if (lent) lv.lend_spare(2 * f.c.nnz() + n);
                    const std::vector<R> tv0 = lv.tv;
                    ASSERT_EQ(lv.call(with_tv ? mb.fcv : mb.fc), 0);

                    const Split expected = compose_by_hand(order, split[with_tv]);
                    EXPECT_EQ(lv.p, expected.p);
                    EXPECT_EQ(lv.nB, expected.nB);
                    expect_inverse_pair(lv.p, lv.invq);
                    EXPECT_GT(lv.nB, 0);
                    EXPECT_LT(lv.nB, n);
                    EXPECT_EQ(0, std::memcmp(lv.m.a.data(), ref.m.a.data(), ref.m.a.size() * sizeof(R)));
                    EXPECT_EQ(lv.colscal, ref.colscal);
                    EXPECT_EQ(lv.m.ia, f.c.ia);
                    EXPECT_EQ(lv.m.ja, f.c.ja);
                    EXPECT_EQ(0, std::memcmp(lv.tv.data(), tv0.data(), tv0.size() * sizeof(R)));
                    EXPECT_EQ(lv.param.nibuff, 9 * n + 3);
                    EXPECT_EQ(lv.param.ndbuff, 3 * n);
                }
        }
        // the fixtures make the test vector change the split and the order
        // change the result
        if (std::string(f.name) != "laplace2d") {
            EXPECT_NE(split[0].p, split[1].p) << f.name;
        }
        EXPECT_NE(compose_by_hand(ordering_of<R>(Step::metis_n, f.c), split[0]).p, split[0].p) << f.name;
    }
}

// The composition example: on the tridiagonal matrix of order 5 the RCM
// step gives (5, 4, 3, 2, 1), the split classifies 1, 3, 5 as fine, so
// p = (5, 3, 1, 4, 2), invq = (3, 5, 2, 4, 1), nB = 3.
TYPED_TEST(FcOrderings, RcmCompositionExample) {
    using R = TypeParam;
    const Csr c = fc_tridiag(5);
    ASSERT_EQ(rcm_by_hand(c), (std::vector<Int>{5, 4, 3, 2, 1}));
    for (bool with_tv : {false, true}) {
        Level<R> lv(c, kFirstLevel, kNoScaling, 4.0);
        lv.set_testvector({1, 1, 1, 1, 1});
        const Member<R> rcm = Twin<R>::members()[2];
        ASSERT_EQ(lv.call(with_tv ? rcm.fcv : rcm.fc), 0);
        EXPECT_EQ(lv.p, (std::vector<Int>{5, 3, 1, 4, 2}));
        EXPECT_EQ(lv.invq, (std::vector<Int>{3, 5, 2, 4, 1}));
        EXPECT_EQ(lv.nB, 3);
    }
}

// The RCM step of the members orders the graph without its diagonal (seen
// in the lent ispare, which holds the graph's columns) and defers no dense
// row, unlike the plain "rcm" callback: on an arrow matrix the full row 1
// is last in the plain order, second to last in the step's.
TYPED_TEST(FcOrderings, RcmStepDefersNoDenseRow) {
    using R = TypeParam;
    const Csr c = arrow(30);
    Level<R> plain(c, 0, kNoScaling);
    ASSERT_EQ(plain.call(Twin<R>::rcm), 0);
    EXPECT_EQ(plain.p.back(), 1);
    EXPECT_EQ(plain.nB, 29);

    Level<R> lv(c, 0, kNoScaling);
    lv.lend_spare(2 * c.nnz());
    lv.nB = 66;
    EXPECT_EQ(korvane::rcm_fc_order<R>(lv.header(), lv.p.data(), lv.invq.data(), &lv.nB, &lv.param), 0);
    EXPECT_EQ(lv.p, rcm_by_hand(c));
    const Graph g = graph_of(c);
    EXPECT_EQ(std::vector<Int>(lv.spare.begin(), lv.spare.begin() + g.edges()), g.ja);
    EXPECT_EQ(lv.p[28], 1);
    EXPECT_EQ(lv.nB, 66);                             // nB and invq are the split's
    EXPECT_EQ(lv.invq, std::vector<Int>(30, -9));
    EXPECT_EQ(lv.param.nibuff, 3 * 30 + 2);
    EXPECT_EQ(lv.m.ia, c.ia);
    EXPECT_EQ(lv.m.ja, c.ja);
}

// A diagonal level: every unknown is fine (nB = n) and p is the ordering
// step's order: the identity for nested dissection (no edges), RCM (single
// nodes in index order) and AMF (order below 8).
TYPED_TEST(FcOrderings, DiagonalLevelIsAllFine) {
    using R = TypeParam;
    const Csr c = diagonal(6);
    for (const Member<R> &mb : Twin<R>::members())
        for (bool with_tv : {false, true}) {
            SCOPED_TRACE(std::string(mb.name) + (with_tv ? "_fcv" : "_fc"));
            Level<R> lv(c, kFirstLevel, kSpdScaling);
            lv.set_testvector({1, 2, 3, 4, 5, 6});
            ASSERT_EQ(lv.call(with_tv ? mb.fcv : mb.fc), 0);
            EXPECT_EQ(lv.nB, 6);
            EXPECT_EQ(lv.p, mb.step == Step::mmd ? ordering_of<R>(Step::mmd, c) : identity_order(6));
            expect_inverse_pair(lv.p, lv.invq);
        }
}

// AMF below order 8 keeps the identity: both classes in ascending order.
TYPED_TEST(FcOrderings, AmfBelowEightListsClassesAscending) {
    using R = TypeParam;
    const Csr c = fc_tridiag(7);
    Level<R> ref(c, kFirstLevel, kNoScaling);
    const Split split = split_by_hand<R>(ref.m, ref.m.a, R(0.25), nullptr);
    ASSERT_GT(split.nB, 0);
    ASSERT_LT(split.nB, 7);
    const Split expected = compose_by_hand(identity_order(7), split);
    const Member<R> amf = Twin<R>::members()[3];
    Level<R> lv(c, kFirstLevel, kNoScaling, 4.0);
    ASSERT_EQ(lv.call(amf.fc), 0);
    EXPECT_EQ(lv.p, expected.p);
    EXPECT_EQ(lv.nB, expected.nB);
    EXPECT_TRUE(std::is_sorted(lv.p.begin(), lv.p.begin() + lv.nB));
    EXPECT_TRUE(std::is_sorted(lv.p.begin() + lv.nB, lv.p.end()));
}

// Rows with unsorted and repeated column indices, as on Schur complement
// levels: a valid order with the split's classes, the pattern unchanged.
TYPED_TEST(FcOrderings, JumbledRows) {
    using R = TypeParam;
    Csr c = rescaled_spd(40, 0.12, 9);
    // reverse every row and split the last coupling of each row in two halves
    Csr j;
    j.n = c.n;
    for (Int i = 0; i < c.n; ++i) {
        for (Int k = c.ia[i + 1] - 2; k >= c.ia[i] - 1; --k) {
            const bool split = k == c.ia[i + 1] - 2 && c.ia[i + 1] - c.ia[i] > 1;
            j.ja.push_back(c.ja[k]);
            j.a.push_back(split ? 0.5 * c.a[k] : c.a[k]);
            if (split) {
                j.ja.push_back(c.ja[k]);
                j.a.push_back(0.5 * c.a[k]);
            }
        }
        j.ia.push_back(static_cast<Int>(j.ja.size()) + 1);
    }
    Level<R> ref(j, kLaterLevel, kSpdScaling);
    ASSERT_EQ(ref.call(Twin<R>::null), 0);
    const Split split = split_by_hand<R>(ref.m, ref.m.a, R(0.25), nullptr);
    std::vector<Int> fine(split.p.begin(), split.p.begin() + split.nB);
    std::sort(fine.begin(), fine.end());
    for (const Member<R> &mb : Twin<R>::members()) {
        SCOPED_TRACE(mb.name);
        Level<R> lv(j, kLaterLevel, kSpdScaling, 4.0);
        ASSERT_EQ(lv.call(mb.fc), 0);
        expect_inverse_pair(lv.p, lv.invq);
        EXPECT_EQ(lv.nB, split.nB);
        std::vector<Int> got(lv.p.begin(), lv.p.begin() + lv.nB);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, fine);
        EXPECT_EQ(lv.m.ia, j.ia);
        EXPECT_EQ(lv.m.ja, j.ja);
    }
}

// An empty level: nothing to order, nB = 0, status 0.
TYPED_TEST(FcOrderings, EmptyLevel) {
    using R = TypeParam;
    for (const Member<R> &mb : Twin<R>::members())
        for (Callback<R> cb : {mb.fc, mb.fcv}) {
            Level<R> lv(Csr(), kLaterLevel, kSpdScaling);
            lv.nB = 5;
            EXPECT_EQ(lv.call(cb), 0) << mb.name;
            EXPECT_EQ(lv.nB, 0) << mb.name;
        }
    for (Callback<R> cb : {Twin<R>::metis_n, Twin<R>::metis_e}) {
        Level<R> lv(Csr(), kFirstLevel, kSpdScaling);
        lv.nB = 5;
        EXPECT_EQ(lv.call(cb), 0);
        EXPECT_EQ(lv.nB, 0);
    }
}

// A zero row or column in the scaling: the preamble's message on standard
// error and -5 before any ordering work, with p, invq, nB and the test
// vector untouched and no work buffer grown.
TYPED_TEST(FcOrderings, ZeroScalingFailsBeforeOrdering) {
    using R = TypeParam;
    std::vector<Callback<R>> cbs = {Twin<R>::metis_n, Twin<R>::metis_e};
    for (const Member<R> &mb : Twin<R>::members()) {
        cbs.push_back(mb.fc);
        cbs.push_back(mb.fcv);
    }
    for (const FcScalingFailure &cs : fc_scaling_failures(false))
        for (size_t k = 0; k < cbs.size(); ++k) {
            SCOPED_TRACE(std::string(cs.msg) + " callback " + std::to_string(k));
            expect_scaling_failure<R>(cs, cbs[k], true);
        }
}

// The single twins give the double twins' results on a level whose values
// and scalings are exact in both precisions.
TEST(FcOrderingsTwins, SingleAgreesWithDouble) {
    std::vector<std::pair<Callback<double>, Callback<float>>> twins = {{DGNLperm_metis_n, SGNLperm_metis_n},
                                                                       {DGNLperm_metis_e, SGNLperm_metis_e}};
    const auto dm = Twin<double>::members();
    const auto sm = Twin<float>::members();
    for (size_t k = 0; k < dm.size(); ++k) {
        twins.push_back({dm[k].fc, sm[k].fc});
        twins.push_back({dm[k].fcv, sm[k].fcv});
    }
    expect_twins_agree(laplace2d(9, 8), kFirstLevel, kSpdScaling, twins);
}
