// The matching-based and diagonal-dominance reorder callbacks and their
// helpers: thresholded graph, integer sort, strided clear, 1x1/2x2 pairing.
#include <gtest/gtest.h>

#include <amd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

#include "core/alloc.h"
#include "core/flags.h"
#include "core/params_init_general.h"
#include "reorder/callbacks.h"
#include "reorder/mc64_support.h"
#include "test_matching_support.h"
#include "test_support.h"

using Dn = std::vector<std::vector<double>>;

namespace {

// Row storage of a dense matrix (entries != 0, or all of an optional
// mask); upper = true keeps j >= i only.
struct Rows {
    Int n = 0;
    std::vector<Int> ia{1}, ja;
    std::vector<double> a;
    CsrMatrix csr() {
        CsrMatrix A;
        A.nr = A.nc = n;
        A.nnz = ia.back() - 1;
        A.ia = ia.data();
        A.ja = ja.data();
        A.a = a.data();
        return A;
    }
};

Rows rows_of(const Dn &d, bool upper = false) {
    Rows r;
    r.n = static_cast<Int>(d.size());
    for (Int i = 0; i < r.n; ++i) {
        for (Int j = upper ? i : 0; j < r.n; ++j)
            if (d[i][j] != 0.0) {
                r.ja.push_back(j + 1);
                r.a.push_back(d[i][j]);
            }
        r.ia.push_back(static_cast<Int>(r.ja.size()) + 1);
    }
    return r;
}

// Dense copy of stored entries (a symmetric triangle is mirrored).
Dn dense_of(const Rows &r, bool mirror = false) {
    Dn d(r.n, std::vector<double>(r.n, 0.0));
    for (Int i = 0; i < r.n; ++i)
        for (Int k = r.ia[i] - 1; k < r.ia[i + 1] - 1; ++k) {
            d[i][r.ja[k] - 1] = r.a[k];
            if (mirror) d[r.ja[k] - 1][i] = r.a[k];
        }
    return d;
}

bool is_permutation(const std::vector<Int> &p) {
    std::vector<char> seen(p.size() + 1, 0);
    for (Int v : p) {
        if (v < 1 || v > static_cast<Int>(p.size()) || seen[v]) return false;
        seen[v] = 1;
    }
    return true;
}

// A record with the class defaults and the first-level context.
struct Params {
    FactorParams p;
    explicit Params(Int n, bool general) {
        CsrMatrix A;
        A.nr = A.nc = n;
        (general ? DGNLAMGinit : DSYMAMGinit)(A, &p);
        p.iparam[korvane::IP_SCALEOPTIONS] |= korvane::CONTEXT_FIRST;
    }
    ~Params() {
        korvane::free_array(p.ibuff);
        korvane::free_array(p.dbuff);
    }
};

// Spare areas of the given size lent to a record (none for size 0).
struct SpareAreas {
    std::vector<Int> is;
    std::vector<double> ds;
    SpareAreas(FactorParams &p, Int spare) : is(spare + 1, -1), ds(spare + 1, -1.0) {
        if (!spare) return;
        p.ispare = is.data();
        p.dspare = ds.data();
        p.nispare = p.ndspare = spare;
    }
};

// Rows of each row as sorted (column, value) lists: the in-row order may change.
std::vector<std::multiset<std::pair<Int, double>>> row_sets(const Rows &r) {
    std::vector<std::multiset<std::pair<Int, double>>> s(r.n);
    for (Int i = 0; i < r.n; ++i)
        for (Int k = r.ia[i] - 1; k < r.ia[i + 1] - 1; ++k) s[i].insert({r.ja[k], r.a[k]});
    return s;
}

}  // namespace

TEST(MatchingGraph, ThresholdExamples) {
    for (double off : {0.01, 0.009}) {
        Rows r = rows_of({{4, off}, {off, 1}});
        std::vector<double> w(2);
        std::vector<Int> ibuf(5), jbuf(8);
        CsrMatrix B;
        Dsetupgraph_epsilon(&B, w.data(), ibuf.data(), jbuf.data(), 8, 0.01, r.csr());
        EXPECT_EQ(w, (std::vector<double>{4, 1}));
        EXPECT_EQ(B.ia, ibuf.data() + 2);
        EXPECT_EQ(B.ja, jbuf.data());
        const bool kept = off == 0.01;
        EXPECT_EQ(std::vector<Int>(B.ia, B.ia + 3), kept ? (std::vector<Int>{1, 3, 5}) : (std::vector<Int>{1, 2, 3}));
        if (kept) {
            EXPECT_EQ(std::vector<Int>(B.ja, B.ja + 4), (std::vector<Int>{1, 2, 1, 2}));
        } else {
            EXPECT_EQ(std::vector<Int>(B.ja, B.ja + 2), (std::vector<Int>{1, 2}));
            EXPECT_EQ(ibuf[0], 2);  // row 1 keeps only its first entry
            EXPECT_EQ(r.ja, (std::vector<Int>{1, 2, 2, 1}));  // the dropped entry moved behind
        }
    }
    // all-zero matrix keeps every entry; the offered area of exactly 2 nkept
    // is used, one less allocates and flags it by a negative end
    std::vector<std::vector<bool>> all(3, std::vector<bool>(3, true));
    for (Int cap : {18, 17}) {
        Rows z;
        z.n = 3;
        for (Int i = 0; i < 3; ++i) {
            for (Int j = 1; j <= 3; ++j) {
                z.ja.push_back(j);
                z.a.push_back(0.0);
            }
            z.ia.push_back(z.ja.size() + 1);
        }
        std::vector<double> w(3);
        std::vector<Int> ibuf(7), jbuf(18);
        CsrMatrix B;
        Dsetupgraph_epsilon(&B, w.data(), ibuf.data(), jbuf.data(), cap, 0.01, z.csr());
        if (cap == 18) {
            EXPECT_EQ(B.ja, jbuf.data());
            EXPECT_EQ(B.ia[3], 10);
        } else {
            EXPECT_NE(B.ja, jbuf.data());
            EXPECT_EQ(B.ia[3], -10);
            korvane::free_array(B.ja);
        }
    }
}

// On random matrices: B is symmetric, lists each neighbour once and holds
// exactly the kept entries; the rows of A keep their entries.
TEST(MatchingGraph, RandomGraphsHoldTheKeptEntries) {
    for (unsigned seed = 1; seed <= 15; ++seed) {
        const Int n = 5 + 3 * seed;
        Rows r = rows_of(mtest::random_dense(n, 0.2, true, 40 + seed));
        const auto before = row_sets(r);
        const Dn d = dense_of(r);
        std::vector<double> w(n);
        std::vector<Int> ibuf(2 * n + 1), jbuf(2 * r.ja.size());
        CsrMatrix B;
        Dsetupgraph_epsilon(&B, w.data(), ibuf.data(), jbuf.data(), jbuf.size(), 0.01, r.csr());
        EXPECT_EQ(before, row_sets(r));
        std::vector<double> wr(n, 0.0);
        for (Int i = 0; i < n; ++i)
            for (Int j = 0; j < n; ++j) {
                wr[i] = std::max(wr[i], std::fabs(d[i][j]));
                wr[j] = std::max(wr[j], std::fabs(d[i][j]));
            }
        EXPECT_EQ(w, wr);
        auto kept = [&](Int i, Int j) {
            return d[i][j] != 0.0 && (i == j || std::fabs(d[i][j]) >= 0.01 * std::min(wr[i], wr[j]));
        };
        for (Int m = 0; m < n; ++m) {
            std::set<Int> got;
            for (Int k = B.ia[m] - 1; k < B.ia[m + 1] - 1; ++k) EXPECT_TRUE(got.insert(B.ja[k] - 1).second);
            std::set<Int> want;
            for (Int k = 0; k < n; ++k)
                if (kept(m, k) || kept(k, m)) want.insert(k);
            EXPECT_EQ(got, want) << "node " << m;
            // kept entries first in row m, ending before ibuf[m]
            for (Int k = r.ia[m] - 1; k < r.ia[m + 1] - 1; ++k)
                EXPECT_EQ(k < ibuf[m] - 1, kept(m, r.ja[k] - 1));
        }
    }
}

TEST(MatchingGraph, IntegerSortAndClear) {
    std::mt19937 g(5);
    for (Int n : {0, 1, 2, 3, 7, 50, 200}) {
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<Int> keys(n), stack(n + 1, 0);
            for (Int k = 0; k < n; ++k)
                keys[k] = kind == 0 ? n - k : kind == 1 ? 4 : kind == 2 ? k : static_cast<Int>(g() % 10);
            auto want = keys;
            std::sort(want.begin(), want.end());
            Int nn = n;
            qqsorti_(keys.data(), stack.data(), &nn);
            EXPECT_EQ(keys, want);
            for (Int s : stack) EXPECT_EQ(s, 0);
        }
    }
    std::vector<Int> k3{3, 1, 2}, st(3);
    Int three = 3;
    qqsorti_(k3.data(), st.data(), &three);
    EXPECT_EQ(k3, (std::vector<Int>{1, 2, 3}));

    std::vector<double> x(10, 1.0);
    Dclear(5, x.data(), 2);
    EXPECT_EQ(x, (std::vector<double>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    std::vector<double> y(4, 1.0);
    Dclear(0, y.data(), 1);
    Dclear(4, y.data(), 0);
    EXPECT_EQ(y, (std::vector<double>(4, 1.0)));
}

TEST(MatchingPairing, FixedPointsAndTwoCycles) {
    for (bool general : {true, false}) {
        Rows r = rows_of({{1, 2, 0}, {2, 1, 0}, {0, 0, 3}}, !general);
        std::vector<Int> iw(3);
        std::vector<double> dw(9);
        std::vector<Int> id{1, 2, 3};
        EXPECT_EQ((general ? DGNLsmwm : DSYMsmwm)(id.data(), iw.data(), dw.data(), r.csr()), 3);
        EXPECT_EQ(id, (std::vector<Int>{1, 2, 3}));
        std::vector<Int> sw{2, 1, 3};
        EXPECT_EQ((general ? DGNLsmwm : DSYMsmwm)(sw.data(), iw.data(), dw.data(), r.csr()), 1);
        EXPECT_EQ(sw, (std::vector<Int>{3, 2, 1}));
    }
}

// 3-cycle 1 -> 2 -> 3 -> 1 with diagonal ratios 4, 1, 2: unknown 2 stays
// single, 3 and 1 form the pair.
TEST(MatchingPairing, OddCycleKeepsTheMostDominantElement) {
    // general: ratio max(rs, cs)/|d|; symmetric: o/|d|
    Dn g{{1, 4, 0}, {0, 4, 4}, {0, 0, 2}};     // rs = 4, 4, 0; cs = 0, 4, 4 -> ratios 4, 1, 2
    Dn s{{1, 2, 2}, {0, 4, 2}, {0, 0, 2}};     // o = 4, 4, 4 -> ratios 4, 1, 2
    for (bool general : {true, false}) {
        Rows r = rows_of(general ? g : s, !general);
        std::vector<Int> perm{2, 3, 1}, iw(3);
        std::vector<double> dw(9);
        const Int ns = (general ? DGNLsmwm : DSYMsmwm)(perm.data(), iw.data(), dw.data(), r.csr());
        EXPECT_EQ(ns, 1);
        EXPECT_EQ(perm, (std::vector<Int>{2, 3, 1})) << general;  // single 2, then pair (1, 3) as 3, 1
    }
    // the larger of row and column mass counts: rs = 1, cs = 5, d = 1 is 5
    Dn m{{1, 1, 0}, {5, 10, 0}, {0, 0, 0}};
    m[2][2] = 3;
    m[2][0] = 0;
    Rows r = rows_of({{1, 1, 0}, {5, 20, 0}, {0, 0, 4}});
    // ratios: u0: max(1, 5)/1 = 5; u1: max(5, 1)/20 = 0.25; u2: 0/4 = 0
    std::vector<Int> perm{2, 3, 1}, iw(3);
    std::vector<double> dw(9);
    EXPECT_EQ(DGNLsmwm(perm.data(), iw.data(), dw.data(), r.csr()), 1);
    EXPECT_EQ(perm, (std::vector<Int>{3, 2, 1}));  // 3 single, pair (1, 2)
}

TEST(MatchingPairing, CyclesWithoutDiagonalUseThePairMeasure) {
    // 3-cycle without diagonal, all measures equal: c0 and c1 pair, c2 single
    for (bool general : {true, false}) {
        Dn d{{0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
        Rows r = rows_of(d, !general);
        std::vector<Int> perm{2, 3, 1}, iw(3);
        std::vector<double> dw(9);
        EXPECT_EQ((general ? DGNLsmwm : DSYMsmwm)(perm.data(), iw.data(), dw.data(), r.csr()), 1);
        EXPECT_EQ(perm, (std::vector<Int>{3, 2, 1}));
    }
    // 4-cycle 1->2->3->4->1 whose pairs (2,3),(4,1) are strong blocks and
    // (1,2),(3,4) weak ones: the second pairing is taken
    Dn d(4, std::vector<double>(4, 0.0));
    d[0][1] = d[1][0] = 0.1;
    d[2][3] = d[3][2] = 0.1;
    d[1][2] = d[2][1] = 5;
    d[3][0] = d[0][3] = 5;
    for (bool general : {true, false}) {
        Rows r = rows_of(d, !general);
        std::vector<Int> perm{2, 3, 4, 1}, iw(4);
        std::vector<double> dw(12);
        EXPECT_EQ((general ? DGNLsmwm : DSYMsmwm)(perm.data(), iw.data(), dw.data(), r.csr()), 0);
        EXPECT_EQ(perm, (std::vector<Int>{4, 1, 3, 2})) << general;
    }
    // with equal measures the pairing from c0 wins
    Dn e(4, std::vector<double>(4, 0.0));
    for (Int i = 0; i < 4; ++i) e[i][(i + 1) % 4] = e[(i + 1) % 4][i] = 1;
    Rows r = rows_of(e);
    std::vector<Int> perm{2, 3, 4, 1}, iw(4);
    std::vector<double> dw(12);
    EXPECT_EQ(DGNLsmwm(perm.data(), iw.data(), dw.data(), r.csr()), 0);
    EXPECT_EQ(perm, (std::vector<Int>{2, 1, 4, 3}));
}

TEST(MatchingCallbacks, GeneralPlainWay) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const Int n = 3 + 4 * (seed % 12);
        Rows r = rows_of(mtest::random_dense(n, 3.0 / n, true, 70 + seed));
        const Dn orig = dense_of(r);
        const auto ia0 = r.ia, ja0 = r.ja;
        Params P(n, true);
        std::vector<double> rs(n, -1), cs(n, -1);
        std::vector<Int> p(n), invq(n);
        Int nB = -1;
        ASSERT_EQ(DGNLperm_mc64_amd(r.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &P.p), 0);
        EXPECT_EQ(nB, n);
        EXPECT_EQ(r.ia, ia0);
        EXPECT_EQ(r.ja, ja0);
        ASSERT_TRUE(is_permutation(p));
        ASSERT_TRUE(is_permutation(invq));
        // the scaled values are rs(i) a_ij cs(j), powers of two apart
        const Dn sc = dense_of(r);
        for (Int i = 0; i < n; ++i)
            for (Int j = 0; j < n; ++j) {
                EXPECT_EQ(sc[i][j], rs[i] * orig[i][j] * cs[j]);
                EXPECT_LE(std::fabs(sc[i][j]), 2.0);
            }
        for (Int i = 0; i < n; ++i) {
            EXPECT_EQ(std::fabs(std::log2(rs[i])), std::floor(std::fabs(std::log2(rs[i]))));
            EXPECT_EQ(std::fabs(std::log2(cs[i])), std::floor(std::fabs(std::log2(cs[i]))));
        }
        // position k holds row p(k) and column q(k) with the matched entry on the diagonal
        std::vector<Int> q(n);
        for (Int j = 0; j < n; ++j) q[invq[j] - 1] = j + 1;
        for (Int k = 0; k < n; ++k) {
            const double v = std::fabs(sc[p[k] - 1][q[k] - 1]);
            EXPECT_GE(v, 0.5) << "position " << k;
            EXPECT_LE(v, 2.0);
        }
    }
}

TEST(MatchingCallbacks, GeneralScalingByMaxima) {
    // row maxima 3, 0.75, 0.3, 6, 0.001 (diagonal): rowscal 1/4, 1, 4, 1/8,
    // 1024; the scaled entries 0.75 .. 1.2 need no further factors
    Dn dg(5, std::vector<double>(5, 0.0));
    const double diag[5] = {3, 0.75, 0.3, 6, 0.001};
    for (Int i = 0; i < 5; ++i) dg[i][i] = diag[i];
    Rows r = rows_of(dg);
    Params P(5, true);
    std::vector<double> rs(5), cs(5);
    std::vector<Int> p(5), invq(5);
    Int nB;
    DGNLperm_mc64_amd(r.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &P.p);
    EXPECT_EQ(rs, (std::vector<double>{0.25, 1, 4, 0.125, 1024}));
    EXPECT_EQ(cs, (std::vector<double>(5, 1.0)));
    for (Int k = 0; k < 5; ++k) EXPECT_EQ(invq[p[k] - 1], k + 1);  // diagonal: p = q

    // columns first in the later-level group (0x020 with context 0x400):
    // diagonal 4, 1/4 gives column factors 1/4, 4 and row factors 1, 1
    for (Int ctx : {korvane::CONTEXT_LATER, korvane::CONTEXT_FIRST}) {
        Rows d = rows_of({{4, 0}, {0, 0.25}});
        Params Q(2, true);
        Q.p.iparam[korvane::IP_SCALEOPTIONS] = 0x020 | ctx;
        std::vector<double> rs2(2), cs2(2);
        std::vector<Int> p2(2), iq2(2);
        DGNLperm_mc64_amd(d.csr(), rs2.data(), cs2.data(), p2.data(), iq2.data(), &nB, &Q.p);
        if (ctx == korvane::CONTEXT_LATER) {
            EXPECT_EQ(cs2, (std::vector<double>{0.25, 4}));
            EXPECT_EQ(rs2, (std::vector<double>{1, 1}));
        } else {
            EXPECT_EQ(rs2, (std::vector<double>{0.25, 4}));
            EXPECT_EQ(cs2, (std::vector<double>{1, 1}));
        }
    }
    // stored zeros only: factor 1, no message
    std::vector<std::vector<bool>> mask;
    Rows z;
    z.n = 2;
    z.ja = {1, 2, 1};
    z.a = {0.0, 5.0, 0.0};
    z.ia = {1, 3, 4};
    Params Z(2, true);
    std::vector<double> rs3(2), cs3(2);
    std::vector<Int> p3(2), iq3(2);
    testing::internal::CaptureStderr();
    DGNLperm_mc64_amd(z.csr(), rs3.data(), cs3.data(), p3.data(), iq3.data(), &nB, &Z.p);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(rs3[1], 1.0);
    EXPECT_TRUE(is_permutation(p3));
}

TEST(MatchingCallbacks, GeneralThresholdedWay) {
    // a_12 = a_21 = 1, a_33 = 1: pair (1, 2), 3 single; q = p
    Rows r = rows_of({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
    Params P(3, true);
    P.p.iparam[korvane::IP_FLAGS] |= korvane::THRESHOLD_MATCHING;
    std::vector<double> rs(3), cs(3);
    std::vector<Int> p(3), invq(3);
    Int nB;
    ASSERT_EQ(DGNLperm_mc64_amd(r.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &P.p), 0);
    EXPECT_EQ(nB, 3);
    ASSERT_TRUE(is_permutation(p));
    for (Int k = 0; k < 3; ++k) EXPECT_EQ(invq[p[k] - 1], k + 1);
    const Int at2 = std::find(p.begin(), p.end(), 2) - p.begin();
    ASSERT_LT(at2, 2);
    EXPECT_EQ(p[at2 + 1], 1);  // 2 then 1, adjacent

    for (unsigned seed = 1; seed <= 15; ++seed) {
        const Int n = 4 + 3 * seed;
        Dn d = mtest::random_dense(n, 3.0 / n, true, 300 + seed);
        for (Int i = 0; i < n; ++i)  // a structurally symmetric pattern with a strong diagonal
            for (Int j = 0; j < n; ++j)
                if (d[i][j] != 0.0 && d[j][i] == 0.0) d[j][i] = 0.5 * d[i][j];
        Rows m = rows_of(d);
        const auto before = row_sets(m);
        const auto ia0 = m.ia;
        Params Q(n, true);
        Q.p.iparam[korvane::IP_FLAGS] |= korvane::THRESHOLD_MATCHING;
        std::vector<double> rs2(n), cs2(n);
        std::vector<Int> p2(n), iq2(n);
        ASSERT_EQ(DGNLperm_mc64_amd(m.csr(), rs2.data(), cs2.data(), p2.data(), iq2.data(), &nB, &Q.p), 0);
        EXPECT_EQ(m.ia, ia0);
        ASSERT_TRUE(is_permutation(p2));
        for (Int k = 0; k < n; ++k) EXPECT_EQ(iq2[p2[k] - 1], k + 1);
        // every entry scaled by rs(i) cs(j); the row's entries are the same set
        const auto after = row_sets(m);
        for (Int i = 0; i < n; ++i) {
            ASSERT_EQ(after[i].size(), before[i].size());
            auto it = before[i].begin();
            std::multiset<std::pair<Int, double>> scaled;
            for (; it != before[i].end(); ++it) scaled.insert({it->first, rs2[i] * it->second * cs2[it->first - 1]});
            EXPECT_EQ(after[i], scaled);
        }
    }
}

namespace {

// Thresholded way, callback run with a spare area of the given size.
struct ThresholdedRun {
    Int status = -99;
    std::vector<Int> p, invq;
};
ThresholdedRun run_thresholded(const Dn &d, Int spare) {
    const Int n = static_cast<Int>(d.size());
    Rows r = rows_of(d);
    Params P(n, true);
    P.p.iparam[korvane::IP_FLAGS] |= korvane::THRESHOLD_MATCHING;
    SpareAreas lent(P.p, spare);
    std::vector<double> rs(n, 1.0), cs(n, 1.0);
    ThresholdedRun t;
    t.p.assign(n, 0);
    t.invq.assign(n, 0);
    Int nB = -1;
    t.status = DGNLperm_mc64_amd(r.csr(), rs.data(), cs.data(), t.p.data(), t.invq.data(), &nB, &P.p);
    return t;
}

}  // namespace

// A 1x1 matrix and a 2x2 matrix that forms one pair have one node each;
// the status must not depend on the scratch area.
TEST(MatchingCallbacks, ThresholdedWaySingleNode) {
    const Dn cases[] = {{{2.0}}, {{0, 1}, {1, 0}}};
    for (const Dn &d : cases) {
        SCOPED_TRACE(d.size());
        const ThresholdedRun plain = run_thresholded(d, 0), lent = run_thresholded(d, 1000);
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(lent.status, 0);
        EXPECT_EQ(plain.p, lent.p);
        EXPECT_EQ(plain.p, (d.size() == 1 ? std::vector<Int>{1} : std::vector<Int>{2, 1}));
    }
}

// Matrices whose matching is forced: 1x1 blocks (diagonal 1) and 2x2 blocks
// (a_uv = a_vu = 1, no diagonal), coupled by entries far below the graph
// threshold. The singles come first in increasing order, then each pair,
// larger index first; AMD orders the graph of these blocks (a node joins
// every node that one of its rows touches, itself included) and the blocks
// expand in that order.
TEST(MatchingCallbacks, ThresholdedWayOrdersTheBlockGraph) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        const Int n = 3 + static_cast<Int>(seed % 10);
        std::vector<Int> order(n);
        for (Int i = 0; i < n; ++i) order[i] = i + 1;
        std::shuffle(order.begin(), order.end(), rng);
        const Int npairs = static_cast<Int>(rng() % (n / 2 + 1));
        Dn d(n, std::vector<double>(n, 0.0));
        std::vector<Int> partner(n + 1, 0);
        for (Int t = 0; t < npairs; ++t) {
            const Int u = order[2 * t], v = order[2 * t + 1];
            partner[u] = v;
            partner[v] = u;
            d[u - 1][v - 1] = d[v - 1][u - 1] = 1.0;
        }
        for (Int i = 1; i <= n; ++i)
            if (!partner[i]) d[i - 1][i - 1] = 1.0;
        for (Int i = 0; i < n; ++i)
            for (Int j = 0; j < n; ++j)
                if (d[i][j] == 0.0 && rng() % 4 == 0) d[i][j] = 1e-4;
        // positions before the ordering
        std::vector<Int> pre;
        for (Int i = 1; i <= n; ++i)
            if (!partner[i]) pre.push_back(i);
        const Int nsingle = static_cast<Int>(pre.size());
        for (Int i = 1; i <= n; ++i)
            if (partner[i] > i) {
                pre.push_back(partner[i]);
                pre.push_back(i);
            }
        std::vector<Int> node(n + 1);  // node of unknown v
        for (Int k = 1; k <= n; ++k) node[pre[k - 1]] = k <= nsingle ? k : nsingle + (k - nsingle + 1) / 2;
        const Int m = nsingle + npairs;
        std::vector<std::set<Int>> adj(m + 1);
        for (Int i = 0; i < n; ++i)
            for (Int j = 0; j < n; ++j)
                if (d[i][j] != 0.0) {
                    adj[node[i + 1]].insert(node[j + 1]);
                    adj[node[j + 1]].insert(node[i + 1]);
                }
        std::vector<Int> Ap{0}, Ai;
        for (Int r = 1; r <= m; ++r) {
            for (Int s : adj[r])
                if (s >= r) Ai.push_back(s - 1);
            Ap.push_back(static_cast<Int>(Ai.size()));
        }
        std::vector<Int> P(m);
        double control[AMD_CONTROL], info[AMD_INFO];
        amd_l_defaults(control);
        ASSERT_EQ(amd_l_order(m, Ap.data(), Ai.data(), P.data(), control, info), 0);
        std::vector<Int> expect;
        for (Int k = 0; k < m; ++k) {
            const Int r = P[k] + 1;
            if (r <= nsingle) {
                expect.push_back(pre[r - 1]);
            } else {
                expect.push_back(pre[2 * r - nsingle - 2]);
                expect.push_back(pre[2 * r - nsingle - 1]);
            }
        }
        for (Int spare : {Int(0), Int(100000)}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " spare " << spare);
            const ThresholdedRun t = run_thresholded(d, spare);
            ASSERT_EQ(t.status, 0);
            EXPECT_EQ(t.p, expect);
            for (Int k = 0; k < n; ++k) EXPECT_EQ(t.invq[t.p[k] - 1], k + 1);
        }
    }
}

// A matrix without stored entries (null index and value arrays, as the
// sanitizer build sees them) gets factors 1 and an order on both ways.
TEST(MatchingCallbacks, GeneralMatrixWithoutEntries) {
    for (Int flags : {Int(0), korvane::THRESHOLD_MATCHING})
        for (Int n : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " n " << n);
            Rows r;
            r.n = n;
            r.ia.assign(n + 1, 1);
            Params P(n, true);
            P.p.iparam[korvane::IP_FLAGS] |= flags;
            std::vector<double> rs(n, -1.0), cs(n, -1.0);
            std::vector<Int> p(n), invq(n);
            Int nB = -1;
            testing::internal::CaptureStdout();  // the matching reports the empty input
            EXPECT_EQ(DGNLperm_mc64_amd(r.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &P.p), 0);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(nB, n);
            EXPECT_TRUE(is_permutation(p));
            EXPECT_EQ(rs, std::vector<double>(n, 1.0));
        }
}

TEST(MatchingCallbacks, SymmetricCallback) {
    for (unsigned seed = 1; seed <= 15; ++seed) {
        const Int n = 3 + 4 * seed;
        Dn d = mtest::random_dense(n, 2.0 / n, false, 600 + seed);
        for (Int i = 0; i < n; ++i)
            for (Int j = 0; j < i; ++j) d[i][j] = d[j][i];
        for (Int i = 0; i < n; ++i)
            if (seed % 2 && i % 3 == 0) d[i][i] = 0.0;  // some zero diagonals: pairs are needed
            else if (d[i][i] == 0.0) d[i][i] = 1.0 + i;
        for (Int i = 0; i + 1 < n; i += 3) d[i][i + 1] = d[i + 1][i] = 2.0;  // keep it nonsingular
        Rows r = rows_of(d, true);
        const auto before = row_sets(r);
        const auto ia0 = r.ia;
        Params P(n, false);
        std::vector<double> rs(n, 1.0), cs(n, 1.0);
        std::vector<Int> p(n), invq(n);
        Int nB = -1;
        ASSERT_EQ(DSYMperm_mc64_amd(r.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &P.p), 0);
        EXPECT_EQ(nB, n);
        EXPECT_EQ(r.ia, ia0);
        ASSERT_TRUE(is_permutation(p));
        for (Int k = 0; k < n; ++k) EXPECT_EQ(invq[p[k] - 1], k + 1);
        const auto after = row_sets(r);
        double big = 0;
        for (Int i = 0; i < n; ++i) {
            std::multiset<std::pair<Int, double>> scaled;
            for (auto &e : before[i]) scaled.insert({e.first, cs[i] * e.second * cs[e.first - 1]});
            EXPECT_EQ(after[i], scaled);
            for (auto &e : after[i]) big = std::max(big, std::fabs(e.second));
        }
        EXPECT_LE(big, 4.0);  // symmetric equilibration and matching scaling keep entries near 1
    }
}

TEST(MatchingCallbacks, SymmetricPairsStayAdjacent) {
    // a 2-cycle on unknowns 1, 2 of a 3 x 3 matrix: in p, 2 then 1 adjacent
    Rows r = rows_of({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, true);
    Params P(3, false);
    std::vector<double> rs(3), cs(3);
    std::vector<Int> p(3), invq(3);
    Int nB;
    ASSERT_EQ(DSYMperm_mc64_amd(r.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &P.p), 0);
    const Int at2 = std::find(p.begin(), p.end(), 2) - p.begin();
    ASSERT_LT(at2, 2);
    EXPECT_EQ(p[at2 + 1], 1);
}

TEST(MatchingCallbacks, SymmetricBlockStructure) {
    Rows r = rows_of({{2, 1, 0, 0}, {1, 2, 1, 0}, {0, 1, 2, 1}, {0, 0, 1, 2}}, true);
    Params P(4, false);
    P.p.iparam[korvane::IP_FLAGS] |= korvane::BLOCK_STRUCTURE;
    std::vector<Int> bs{1, 2, 1, 3};
    P.p.blockstructure = bs.data();
    std::vector<double> rs(4), cs(4);
    std::vector<Int> p(4), invq(4);
    Int nB = -1;
    ASSERT_EQ(DSYMperm_mc64_amd(r.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &P.p), 0);
    EXPECT_EQ(nB, 4);
    ASSERT_TRUE(is_permutation(p));
    for (Int k = 0; k < 4; ++k) EXPECT_EQ(invq[p[k] - 1], k + 1);
    const Int at1 = std::find(p.begin(), p.end(), 1) - p.begin();
    ASSERT_LT(at1, 3);
    EXPECT_EQ(p[at1 + 1], 3);  // 1 and 3 adjacent, increasing

    Rows r3 = rows_of({{2, 1, 0}, {1, 2, 1}, {0, 1, 2}}, true);
    Params Q(3, false);
    Q.p.iparam[korvane::IP_FLAGS] |= korvane::BLOCK_STRUCTURE;
    std::vector<Int> bad{1, 3, 3};
    Q.p.blockstructure = bad.data();
    std::vector<Int> p3(3), iq3(3);
    nB = -1;
    testing::internal::CaptureStdout();
    const Int st = DSYMperm_mc64_amd(r3.csr(), rs.data(), cs.data(), p3.data(), iq3.data(), &nB, &Q.p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sympermMC64_amd: block structure is incorrect for block 2\n");
    EXPECT_NE(st, 0);
    EXPECT_NE(st, -5);
    EXPECT_EQ(nB, -1);
    // a block number outside 1..n is refused as well (without a message)
    std::vector<Int> out{1, 4, 2};
    Q.p.blockstructure = out.data();
    EXPECT_EQ(DSYMperm_mc64_amd(r3.csr(), rs.data(), cs.data(), p3.data(), iq3.data(), &nB, &Q.p), st);
}

TEST(MatchingCallbacks, SingularMatrixStillGivesPermutations) {
    // row 3 and column 3 are empty: the matching is completed, the orders stay permutations
    Rows r = rows_of({{1, 2, 0}, {3, 4, 0}, {0, 0, 0}});
    Params P(3, true);
    std::vector<double> rs(3), cs(3);
    std::vector<Int> p(3), invq(3);
    Int nB;
    testing::internal::CaptureStdout();
    EXPECT_EQ(DGNLperm_mc64_amd(r.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &P.p), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("structurally singular"), std::string::npos);
    EXPECT_TRUE(is_permutation(p));
    EXPECT_TRUE(is_permutation(invq));
}

TEST(MatchingCallbacks, DiagonalDominanceSelection) {
    // exchange matrix, no scaling: both rows accepted, p = (1, 2), invq = (2, 1)
    Rows x = rows_of({{0, 1}, {1, 0}});
    Params P(2, true);
    P.p.iparam[korvane::IP_SCALEOPTIONS] = 0;
    P.p.iparam[korvane::IP_SCALENORMS] = 5;
    std::vector<double> rs(2), cs(2);
    std::vector<Int> p(2), invq(2);
    Int nB;
    EXPECT_EQ(DGNLperm_pq(x.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &P.p), 0);
    EXPECT_EQ(nB, 2);
    EXPECT_EQ(p, (std::vector<Int>{1, 2}));
    EXPECT_EQ(invq, (std::vector<Int>{2, 1}));
    EXPECT_GE(P.p.nibuff, 16);
    EXPECT_GE(P.p.ndbuff, 10);

    // a diagonal matrix: every row accepted
    Rows dg = rows_of({{3, 0, 0}, {0, -2, 0}, {0, 0, 5}});
    Params Q(3, true);
    std::vector<double> rs3(3), cs3(3);
    std::vector<Int> p3(3), iq3(3);
    EXPECT_EQ(DGNLperm_pq(dg.csr(), rs3.data(), cs3.data(), p3.data(), iq3.data(), &nB, &Q.p), 0);
    EXPECT_EQ(nB, 3);
    for (Int k = 0; k < 3; ++k) EXPECT_EQ(iq3[p3[k] - 1], k + 1);  // diagonal pivots

    // a weak row (small against the means) is never a candidate: numbered last
    Rows w = rows_of({{4, 0, 0, 0}, {0, 4, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 4}});
    Params W(4, true);
    W.p.iparam[korvane::IP_SCALEOPTIONS] = 0;
    W.p.iparam[korvane::IP_SCALENORMS] = 5;
    std::vector<double> rs4(4), cs4(4);
    std::vector<Int> p4(4), iq4(4);
    EXPECT_EQ(DGNLperm_pq(w.csr(), rs4.data(), cs4.data(), p4.data(), iq4.data(), &nB, &W.p), 0);
    EXPECT_EQ(nB, 3);
    EXPECT_EQ(p4[3], 3);
    EXPECT_TRUE(is_permutation(p4));
    EXPECT_TRUE(is_permutation(iq4));
    // the largest entry of each row now comes first
    for (Int i = 0; i < 4; ++i) {
        double mx = 0;
        for (Int k = w.ia[i] - 1; k < w.ia[i + 1] - 1; ++k) mx = std::max(mx, std::fabs(w.a[k]));
        EXPECT_EQ(std::fabs(w.a[w.ia[i] - 1]), mx);
    }

    // a zero row in the scaling: -5 and the message on standard output
    Rows zr = rows_of({{1, 0}, {0, 0}});
    zr.ja = {1, 2};
    zr.a = {1, 0};
    zr.ia = {1, 2, 3};
    Params Z(2, true);
    Z.p.iparam[korvane::IP_SCALEOPTIONS] = (0x1 << 6) | korvane::CONTEXT_FINAL;
    Z.p.iparam[korvane::IP_SCALENORMS] = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(DGNLperm_pq(zr.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &Z.p), -5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ROWSCALE: a zero row...\n");
}

// Greedy selection: the strong single-entry rows come first and spend
// row 1's budget (10 - 5 - 4 - 3 < 0); row 1 is not touched again after its
// budget went negative, so it stays eligible and is accepted last.
TEST(MatchingCallbacks, BudgetsAndTranspose) {
    Rows r = rows_of({{10, 5, 4, 3}, {0, 10, 0, 0}, {0, 0, 10, 0}, {0, 0, 0, 10}});
    std::vector<Int> rowpos(4), colpos(4), iw(8);
    std::vector<double> dw(8);
    Int nB = 0;
    EXPECT_EQ(DPQpermF(r.csr(), 50, rowpos.data(), colpos.data(), &nB, dw.data(), iw.data(), 0.5), 0);
    EXPECT_EQ(nB, 4);
    EXPECT_EQ(rowpos[0], 3);
    EXPECT_EQ(colpos[0], 3);
    // transpose: rows of B list the rows of A in increasing order
    CsrMatrix T;
    Rows g = rows_of({{1, 2, 0}, {0, 3, 4}, {5, 0, 6}});
    Dspartran(&T, 1, 0, g.csr());
    EXPECT_EQ(std::vector<Int>(T.ia, T.ia + 4), (std::vector<Int>{1, 3, 5, 7}));
    EXPECT_EQ(std::vector<Int>(T.ja, T.ja + 6), (std::vector<Int>{1, 3, 1, 2, 2, 3}));
    EXPECT_EQ(std::vector<double>(T.a, T.a + 6), (std::vector<double>{1, 5, 2, 3, 4, 6}));
    korvane::free_array(T.ia);
    korvane::free_array(T.ja);
    korvane::free_array(T.a);
}

// The scratch areas lent by the driver (ispare/dspare) change nothing in the
// results, whether they are large enough or too small for each use.
TEST(MatchingCallbacks, SpareAreasDoNotChangeResults) {
    using Callback = Int (*)(CsrMatrix, double *, double *, Int *, Int *, Int *, FactorParams *);
    struct Variant {
        Callback cb;
        bool general, upper;
        Int extra_flags;
    } variants[] = {{DGNLperm_mc64_amd, true, false, 0},
                    {DGNLperm_mc64_amd, true, false, korvane::THRESHOLD_MATCHING},
                    {DSYMperm_mc64_amd, false, true, 0},
                    {DGNLperm_pq, true, false, 0}};
    for (const Variant &v : variants) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            const Int n = 6 + 5 * seed;
            Dn d = mtest::random_dense(n, 3.0 / n, true, 800 + seed);
            for (Int i = 0; i < n; ++i)
                for (Int j = 0; j < n; ++j)
                    if (d[i][j] != 0.0) d[j][i] = v.general ? 0.5 * d[i][j] + (d[j][i] != 0 ? d[j][i] : 0) : d[i][j];
            std::vector<std::vector<Int>> ps, qs;
            std::vector<std::vector<double>> vals;
            for (Int spare : {Int(0), Int(3), Int(100000)}) {
                Rows r = rows_of(d, v.upper);
                Params P(n, v.general);
                P.p.iparam[korvane::IP_FLAGS] |= v.extra_flags;
                SpareAreas lent(P.p, spare);
                std::vector<double> rs(n, 1.0), cs(n, 1.0);
                std::vector<Int> p(n), invq(n);
                Int nB = -1;
                ASSERT_EQ(v.cb(r.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &P.p), 0);
                ps.push_back(p);
                qs.push_back(invq);
                vals.push_back(r.a);
            }
            EXPECT_EQ(ps[0], ps[1]);
            EXPECT_EQ(ps[0], ps[2]);
            EXPECT_EQ(qs[0], qs[2]);
            EXPECT_EQ(vals[0], vals[2]);
            EXPECT_TRUE(is_permutation(ps[0]));
        }
    }
}

// Real matrices: both callbacks give valid orders; the general plain way
// (on the full pattern, symmetrised by mirroring) bounds every entry by 2.
TEST(MatchingCallbacks, RealMatrices) {
    for (const char *name : {"494_bus.mtx", "bcsstk01.mtx", "LF10.mtx"}) {
        korvane::test::Csr up;
        if (!korvane::test::read_matrix_market(korvane::test::matrix_path(name), up)) {
            ADD_FAILURE() << "cannot read " << name;
            continue;
        }
        SCOPED_TRACE(name);
        const Int n = up.n;
        Rows sym;
        sym.n = n;
        sym.ia = up.ia;
        sym.ja = up.ja;
        sym.a = up.a;
        Params S(n, false);
        std::vector<double> rs(n, 1.0), cs(n, 1.0);
        std::vector<Int> p(n), invq(n);
        Int nB = -1;
        ASSERT_EQ(DSYMperm_mc64_amd(sym.csr(), rs.data(), cs.data(), p.data(), invq.data(), &nB, &S.p), 0);
        EXPECT_TRUE(is_permutation(p));
        for (Int k = 0; k < n; ++k) EXPECT_EQ(invq[p[k] - 1], k + 1);

        Rows full = rows_of(dense_of(sym, true));
        for (Int flags : {Int(0), korvane::THRESHOLD_MATCHING}) {
            Rows g = full;
            Params G(n, true);
            G.p.iparam[korvane::IP_FLAGS] |= flags;
            std::vector<double> rg(n), cg(n);
            std::vector<Int> pg(n), qg(n);
            ASSERT_EQ(DGNLperm_mc64_amd(g.csr(), rg.data(), cg.data(), pg.data(), qg.data(), &nB, &G.p), 0);
            EXPECT_TRUE(is_permutation(pg));
            EXPECT_TRUE(is_permutation(qg));
            if (flags == 0) {
                double mx = 0;
                for (double v : g.a) mx = std::max(mx, std::fabs(v));
                EXPECT_LE(mx, 2.0);
            }
        }
    }
}
