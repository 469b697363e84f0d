// Approximate minimum fill ordering (r2hamdf4_).
#include <gtest/gtest.h>

#include "ordering/amf.h"
#include "test_orderings_support.h"

namespace {

using namespace korvane::test;

// Result of one ordering run. The start values are ones that a valid run does not leave behind, so
// output the routine never writes fails the checks.
struct AmfRun {
    std::vector<Int> perm, invp;
    Int ncompress = -99, peak = 0;
};

// r2hamdf4_ on a copy of g; flagged rows get a negative length; the column
// array has iwsize entries (0: the callers' choice, entries + n).
AmfRun run_amf(const Graph &g, const std::vector<Int> &flagged = {}, Int iwsize = 0, Int nbuckets = 0) {
    const Int n = g.n;
    const size_t sn = static_cast<size_t>(n);
    // The maximum matters for sparse graphs: with no entries and n = 10, twice the entries would
    // give no room, while entries + n gives 10.
    if (iwsize == 0) iwsize = std::max<Int>(2 * g.edges(), g.edges() + n);
    if (nbuckets == 0) nbuckets = n;
    // pe holds the 1-based row starts without the closing entry of ia, since row ends come from
    // len. All of these are copies, so callers can go on using g after the run.
    std::vector<Int> pe(g.ia.begin(), g.ia.end() - 1), len(sn), iw(static_cast<size_t>(iwsize));
    std::copy(g.ja.begin(), g.ja.end(), iw.begin());
    for (Int i = 0; i < n; ++i) len[i] = g.ia[i + 1] - g.ia[i];
    // flagged holds 1-based nodes. A row without neighbours cannot be marked by negation, because
    // -0 is 0 and would look unflagged, so it gets -(n + 1): with n = 33, an empty row 32 gets
    // -34.
    for (Int i : flagged) len[i - 1] = len[i - 1] == 0 ? -(n + 1) : -len[i - 1];
    // Bucket numbers run from 0 through nbuckets, so nbuckets entries in head would be too few.
    std::vector<Int> nv(sn), deg(sn), score(sn), next(sn), w(sn), head(static_cast<size_t>(nbuckets + 2));
    AmfRun r;
    r.perm.assign(sn, -7);
    r.invp.assign(sn, -7);
    // pfree goes in as the 1-based position just behind the copied columns; its value on return
    // becomes peak.
    Int pfree = g.edges() + 1, nn = n;
    r2hamdf4_(&nn, &nbuckets, &iwsize, pe.data(), &pfree, len.data(), iw.data(), nv.data(), r.invp.data(),
              r.perm.data(), &r.ncompress, deg.data(), score.data(), next.data(), w.data(), head.data());
    r.peak = pfree;
    return r;
}

}  // namespace

TEST(OrderingsAmf, GraphWithoutEdgesKeepsIndexOrder) {
    Graph g;
    g.n = 10;
    // Eleven equal row starts make ten rows of length 0.
    g.ia.assign(11, 1);
    const AmfRun r = run_amf(g);
    EXPECT_EQ(r.ncompress, 0);
    EXPECT_EQ(r.perm, identity_order(10));
    EXPECT_EQ(r.invp, identity_order(10));
}

TEST(OrderingsAmf, AllRowsFlagged) {
    const Graph g = graph_of(laplace2d(3, 4));
    std::vector<Int> all = identity_order(12);
    const AmfRun r = run_amf(g, all);
    ASSERT_EQ(r.ncompress, 0);
    std::vector<Int> expect;
    // The expected order is 2, 3, ..., 12, 1: with every row flagged, the flagged block is the
    // whole order, and its first row moves to the end.
    for (Int i = 2; i <= 12; ++i) expect.push_back(i);
    expect.push_back(1);
    EXPECT_EQ(r.perm, expect);
    expect_inverse_pair(r.perm, r.invp);
}

TEST(OrderingsAmf, FlaggedRowsComeLast) {
    // flagged rows with and without neighbours, among isolated nodes
    Graph g0 = graph_of(laplace2d(6, 5));
    // Sets 31 to 33 are never filled, which makes those nodes isolated.
    std::vector<std::set<Int>> adj(33);
    for (Int i = 1; i <= 30; ++i)
        for (Int k = g0.ia[i - 1]; k < g0.ia[i]; ++k) adj[i - 1].insert(g0.ja[k - 1]);
    const Graph g = graph_from_sets(adj);  // nodes 31..33 isolated
    const std::vector<Int> flagged{4, 17, 18, 32};
    const AmfRun r = run_amf(g, flagged);
    ASSERT_EQ(r.ncompress, 0);
    expect_inverse_pair(r.perm, r.invp);
    std::vector<Int> tail(r.perm.end() - 4, r.perm.end());
    // Sorting a copy tests membership of the block separately from its exact order, which is
    // compared next.
    std::sort(tail.begin(), tail.end());
    EXPECT_EQ(tail, flagged);
    // the block is numbered in index order behind its first row (node 4 last)
    EXPECT_EQ(std::vector<Int>(r.perm.end() - 4, r.perm.end()), (std::vector<Int>{17, 18, 32, 4}));
    // the isolated unflagged nodes are eliminated first
    EXPECT_EQ(r.perm[0], 31);
    // Node 32 is isolated too, but its flag keeps it out of this leading group.
    EXPECT_EQ(r.perm[1], 33);
}

TEST(OrderingsAmf, ScoreBuckets) {
    // n = 64: step 8; with nbuckets = n everything from n up goes to bucket n
    EXPECT_EQ(korvane::amf_bucket(64, 64, 0), 0);
    // Below n each score has its own bucket.
    EXPECT_EQ(korvane::amf_bucket(64, 64, 63), 63);
    EXPECT_EQ(korvane::amf_bucket(64, 64, 64), 64);
    EXPECT_EQ(korvane::amf_bucket(64, 64, 1000), 64);
    // (88 - 64) / 8 = 3, hence bucket 64 + 3 = 67; the next score, 95, gives 31 / 8 = 3 in integer
    // division and shares it.
    EXPECT_EQ(korvane::amf_bucket(64, 128, 64 + 3 * 8), 67);
    EXPECT_EQ(korvane::amf_bucket(64, 128, 64 + 3 * 8 + 7), 67);
    // 64 + 99936 / 8 is far beyond the last bucket, so the result is capped at 128.
    EXPECT_EQ(korvane::amf_bucket(64, 128, 100000), 128);
}

// Fewer than 8 nodes: the bucket width n/8 is 0; the routine still orders.
TEST(OrderingsAmf, SmallOrders) {
    EXPECT_EQ(korvane::amf_bucket(5, 5, 40), 5);
    for (Int n = 1; n < 8; ++n) {
        // Each graph is complete, so all nodes tie in degree; n = 1 has no edges at all.
        std::vector<std::pair<Int, Int>> e;
        for (Int i = 1; i <= n; ++i)
            for (Int j = i + 1; j <= n; ++j) e.push_back({i, j});
        const AmfRun r = run_amf(graph_from_edges(n, e));
        ASSERT_GE(r.ncompress, 0) << n;
        expect_inverse_pair(r.perm, r.invp);
    }
}

TEST(OrderingsAmf, ScoreRounding) {
    EXPECT_EQ(korvane::amf_score(5.0f, 1), 3);  // 2.5 rounds away from zero
    EXPECT_EQ(korvane::amf_score(7.0f, 1), 4);  // 3.5
    EXPECT_EQ(korvane::amf_score(7.0f, 2), 2);  // 2.33
    // -9 / 2 is negative and could not serve as a bucket index, so the score is cut off at 0.
    EXPECT_EQ(korvane::amf_score(-9.0f, 1), 0);
    EXPECT_EQ(korvane::amf_score(0.0f, 4), 0);
}

TEST(OrderingsAmf, PermutationAndInverseOnManyGraphs) {
    for (unsigned seed = 1; seed <= 15; ++seed) {
        const Int n = 8 + 21 * seed;
        // The density cycles with the seed: seed 1 gives n = 29 with 0.01, seed 2 gives n = 50
        // with 0.06, seed 4 gives n = 92 with 0.35.
        const double density = seed % 4 == 0 ? 0.35 : (seed % 4 == 1 ? 0.01 : 3.0 / static_cast<double>(n));
        const Graph g = random_graph(n, density, seed);
        const AmfRun r = run_amf(g);
        ASSERT_GE(r.ncompress, 0) << seed;
        expect_inverse_pair(r.perm, r.invp);
        EXPECT_GE(r.peak, g.edges()) << seed;
        std::vector<Int> flagged;
        for (Int i = 1; i <= n; i += 7) flagged.push_back(i);
        const AmfRun f = run_amf(g, flagged);
        ASSERT_GE(f.ncompress, 0) << seed;
        expect_inverse_pair(f.perm, f.invp);
        const Int nflag = static_cast<Int>(flagged.size());
        // invp holds 1-based positions. For n = 29 the flagged nodes are 1, 8, 15, 22 and 29, so
        // each must land beyond position 24.
        for (Int i : flagged) EXPECT_GT(f.invp[i - 1], n - nflag) << seed;
    }
}

// A tight column array forces garbage collections; the order stays valid
// and as good.
TEST(OrderingsAmf, GarbageCollectionInTightSpace) {
    const Graph g = relabel(graph_of(laplace2d(20, 20)), random_permutation(400, 8), 9);
    const AmfRun roomy = run_amf(g, {}, 4 * g.edges());
    const AmfRun tight = run_amf(g, {}, g.edges() + g.n);
    ASSERT_EQ(roomy.ncompress, 0);
    // Without a collection in the tight run and none in the roomy one, comparing the two orders
    // would prove nothing about packing.
    ASSERT_GT(tight.ncompress, 0);
    expect_inverse_pair(tight.perm, tight.invp);
    EXPECT_EQ(tight.perm, roomy.perm);  // packing changes the storage, not the order

    // with flagged rows, one of them without neighbours
    std::vector<std::set<Int>> adj(401);
    // Only 400 of the 401 sets are filled; node 401 is the flagged row without neighbours.
    for (Int i = 1; i <= 400; ++i)
        for (Int k = g.ia[i - 1]; k < g.ia[i]; ++k) adj[i - 1].insert(g.ja[k - 1]);
    const Graph h = graph_from_sets(adj);
    const std::vector<Int> flagged{3, 77, 150, 401};
    const AmfRun froomy = run_amf(h, flagged, 4 * h.edges());
    const AmfRun ftight = run_amf(h, flagged, h.edges() + h.n);
    ASSERT_EQ(froomy.ncompress, 0);
    ASSERT_GT(ftight.ncompress, 0);
    expect_inverse_pair(ftight.perm, ftight.invp);
    EXPECT_EQ(ftight.perm, froomy.perm);
    EXPECT_EQ(ftight.perm.back(), 3);
}

TEST(OrderingsAmf, LargeBucketCountStillOrders) {
    const Graph g = graph_of(laplace3d(6));
    // With 2n buckets, scores from n upward spread over the buckets beyond n instead of all
    // sharing bucket n.
    const AmfRun r = run_amf(g, {}, 0, 2 * g.n);
    ASSERT_GE(r.ncompress, 0);
    expect_inverse_pair(r.perm, r.invp);
}

TEST(OrderingsAmf, FillOnGridsComparableToAmd) {
    const FillBound cases[] = {
        {"grid 40x40", laplace2d(40, 40), 0.4, 1.05},
        {"grid 25x60", laplace2d(25, 60), 0.5, 1.05},
        {"cube 12", laplace3d(12), 0.4, 1.05},
    };
    for (const FillBound &c : cases) {
        const Graph g = graph_of(c.m);
        const AmfRun r = run_amf(g);
        // Collections are allowed here, so any count from 0 up passes.
        ASSERT_GE(r.ncompress, 0) << c.what;
        expect_inverse_pair(r.perm, r.invp);
        expect_fill_within(c, g, r.perm);
    }
}
