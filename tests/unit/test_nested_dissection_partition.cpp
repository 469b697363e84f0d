// Recursive partitioning into parts, the coarsening of graphs with several
// weights per vertex or with vertex sizes, and the two-queue node refinement
// whose side limit follows the current weights.
#include <cmath>
#include <string>

#include "ordering/nested_dissection.h"
#include "test_nd_fixture.h"

namespace korvane::test {
namespace {

// The cut starts at -1, which no partition can have, so a call that leaves it unset is noticed.
struct Partition {
    Int status = 0, cut = -1;
    std::vector<Int> part;
};

// 1-based partition of g into nparts parts (fractions empty: equal parts).
Partition partition(const Graph &g, Int nparts, std::vector<float> fractions = {}) {
    // The library takes non-const arrays and, for numbering from 1, shifts them to 0-based and
    // back in place. It works on a copy, and the comparison with g afterwards shows that the shift
    // was undone.
    Graph h = g;
    Partition r;
    // At least one entry, so data() points to real storage even for a graph without vertices. The
    // 0 lies outside 1..nparts and exposes a vertex that gets no part.
    r.part.assign(static_cast<size_t>(std::max<Int>(g.n, 1)), 0);
    Int n = g.n, flag = 0, numbering = 1, np = nparts, options[5] = {0, 0, 0, 0, 0};
    if (fractions.empty())
        r.status = METIS_PartGraphRecursive(&n, h.ia.data(), h.ja.data(), nullptr, nullptr, &flag, &numbering,
                                            &np, options, &r.cut, r.part.data());
    else
        r.status = METIS_WPartGraphRecursive(&n, h.ia.data(), h.ja.data(), nullptr, nullptr, &flag,
                                             &numbering, &np, fractions.data(), options, &r.cut, r.part.data());
    EXPECT_EQ(h.ia, g.ia);
    EXPECT_EQ(h.ja, g.ja);
    return r;
}

TEST(NestedDissectionPartition, RecursiveBisectionIntoParts) {
    struct Case {
        Graph graph;
        Int nparts;
        std::vector<float> fractions;
    };
    const Case cases[] = {{graph_of(laplace2d(30, 30)), 2, {}},
                          {graph_of(laplace2d(30, 30)), 3, {}},
                          {graph_of(laplace2d(40, 25)), 4, {}},
                          {graph_of(laplace2d(40, 40)), 7, {}},
                          {graph_of(laplace3d(10)), 7, {}},
                          {graph_of(laplace2d(40, 40)), 3, {0.5f, 0.3f, 0.2f}},
                          {graph_of(laplace2d(40, 40)), 4, {0.1f, 0.2f, 0.3f, 0.4f}}};
    for (const Case &c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.graph.n) + ", " + std::to_string(c.nparts) + " parts");
        const Partition r = partition(c.graph, c.nparts, c.fractions);
        ASSERT_EQ(r.status, 0);
        std::vector<Int> weight(static_cast<size_t>(c.nparts), 0);
        for (Int p : r.part) {
            // The range is asserted first because p - 1 indexes the weights two lines below.
            ASSERT_GE(p, 1);
            ASSERT_LE(p, c.nparts);
            ++weight[p - 1];
        }
        Int cut = 0;
        for (Int v = 0; v < c.graph.n; ++v)
            for (Int k = c.graph.ia[v]; k < c.graph.ia[v + 1]; ++k)
                if (r.part[v] != r.part[c.graph.ja[k - 1] - 1]) ++cut;
        // Each cut edge is met from both ends: a straight cut through the 30 x 30 grid is counted
        // 60 times for 30 edges.
        EXPECT_EQ(r.cut, cut / 2);
        for (Int p = 0; p < c.nparts; ++p) {
            const double share = c.fractions.empty() ? 1.0 / c.nparts : c.fractions[p];
            // imbalance 1: each bisection meets its targets up to a few vertices
            EXPECT_NEAR(weight[p], share * c.graph.n, 0.01 * share * c.graph.n + 2) << "part " << p + 1;
        }
    }
}

TEST(NestedDissectionPartition, TooManyPartsAndNoVertices) {
    const std::string message = "\t***Cannot bisect a graph with 0 vertices!\n"
                                "\t***You are trying to partition a graph into too many parts!\n";
    testing::internal::CaptureStdout();
    const Partition empty = partition(Graph{}, 4);
    // Equality, not a search: the message may appear only once, so the recursion has to stop at
    // the first empty graph rather than go on splitting it into 4 parts.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
    // Running out of vertices is reported on the output only; the status stays 0 and the cut is
    // written as 0.
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.cut, 0);

    // 3 vertices into 8 parts: some halves are empty, every vertex still
    // gets a part in range
    const Graph path = graph_from_edges(3, {{1, 2}, {2, 3}});
    testing::internal::CaptureStdout();
    const Partition small = partition(path, 8);
    // Several empty halves may each print the message here, so only its presence is checked.
    EXPECT_NE(testing::internal::GetCapturedStdout().find(message), std::string::npos);
    for (Int p : small.part) EXPECT_TRUE(p >= 1 && p <= 8);

    const Partition one = partition(path, 1);
    // One part needs no bisection, yet parts and cut must still be written: they start out as 0
    // and -1.
    EXPECT_EQ(one.part, (std::vector<Int>{1, 1, 1}));
    EXPECT_EQ(one.cut, 0);
}

TEST(NestedDissectionPartition, SplitKeepsOwnSideEdgesAndWeights) {
    // path 0-1-2-3 with edge weights 1, 5, 2 and two weights per vertex
    std::vector<Int> ia = {0, 1, 3, 5, 6}, ja = {1, 0, 2, 1, 3, 2}, ew = {1, 1, 5, 5, 2, 2};
    // Two consecutive entries belong to each vertex, so vertex 3 has (7, 8). The totals that
    // normalise them are 1+3+5+7 = 16 and 2+4+6+8 = 20.
    std::vector<Int> vw = {1, 2, 3, 4, 5, 6, 7, 8};
    MetisGraph g;
    METIS_SetUpGraph(&g, METIS_OP_PMETIS, 4, 2, ia.data(), ja.data(), vw.data(), ew.data(), 3);
    MetisControl ctrl;
    ctrl.operation = METIS_OP_PMETIS;
    METIS_AllocateWorkSpace(&ctrl, &g, 2);
    METIS_Allocate2WayPartitionMemory(&ctrl, &g);
    // Vertex 2 alone goes to half 1, which cuts the edges of weight 5 and 2. Only the edge 0-1 of
    // weight 1 lies within a half.
    const Int side[4] = {0, 0, 1, 0};
    std::copy(side, side + 4, g.side);
    MetisGraph h0, h1;
    METIS_SplitGraphPart(&ctrl, &g, &h0, &h1);
    EXPECT_EQ(ctrl.workspace.stacktop, 0);
    ASSERT_EQ(h0.nvert, 3);
    ASSERT_EQ(h1.nvert, 1);
    // Old vertex 3 becomes vertex 2 of half 0 and keeps an empty list, as its only neighbour went
    // to the other side.
    EXPECT_EQ(std::vector<Int>(h0.adjstart, h0.adjstart + 4), (std::vector<Int>{0, 1, 2, 2}));
    EXPECT_EQ(std::vector<Int>(h0.adjlist, h0.adjlist + 2), (std::vector<Int>{1, 0}));
    EXPECT_EQ(std::vector<Int>(h0.wdegree, h0.wdegree + 3), (std::vector<Int>{1, 1, 0}));
    // Labels hold the numbers in the graph that was split, which is how results for a half find
    // their way back to it.
    EXPECT_EQ(std::vector<Int>(h0.label, h0.label + 3), (std::vector<Int>{0, 1, 3}));
    EXPECT_EQ(h0.nadj, 2);
    EXPECT_EQ(h1.nadj, 0);
    EXPECT_EQ(h1.wdegree[0], 0);
    // With two weights per vertex only the normalised ones are carried. They remain fractions of
    // the whole graph's totals and are not scaled up to the half.
    EXPECT_EQ(h0.vwgt, nullptr);
    // normalised weights of vertex 3 (7/16, 8/20) follow it into half 0
    EXPECT_FLOAT_EQ(h0.nvwgt[4], 7.0f / 16.0f);
    EXPECT_FLOAT_EQ(h0.nvwgt[5], 8.0f / 20.0f);
    EXPECT_FLOAT_EQ(h1.nvwgt[0], 5.0f / 16.0f);
    METIS_FreeList(&h0.gdata, &h0.nvwgt, &h0.label, &h1.gdata, &h1.nvwgt, &h1.label);
    METIS_FreeList(&g.gdata, &g.nvwgt, &g.rdata, &g.label);
    METIS_FreeWorkSpace(&ctrl, &g);
}

// Graph set-ups with several weights (nconstraint 2) and/or vertex sizes.
enum class Kind { Plain, TwoWeights, Volume, VolumeTwoWeights };

struct WeightedGraph {
    // Kept as members so the arrays handed to the set-up live as long as the graph and control
    // block that use them.
    std::vector<Int> ia, ja, vw, vol;
    MetisControl ctrl;
    MetisGraph g;
    WeightedGraph(const Graph &graph, Kind kind) {
        ia = graph.ia;
        ja = graph.ja;
        // The kernel routines called directly here count from 0, while Graph counts from 1.
        for (Int &x : ia) --x;
        for (Int &x : ja) --x;
        const Int n = graph.n, nc = (kind == Kind::TwoWeights || kind == Kind::VolumeTwoWeights) ? 2 : 1;
        // Values cycle through 1, 2, 3 over all entries, not per vertex: with two weights vertex 0
        // gets (1, 2) and vertex 1 gets (3, 1).
        for (Int i = 0; i < n * nc; ++i) vw.push_back(1 + i % 3);
        for (Int v = 0; v < n; ++v) vol.push_back(1 + v % 4);
        const bool volume = kind == Kind::Volume || kind == Kind::VolumeTwoWeights;
        // Has to match the operation given to the set-up call below, as both the graph layout and
        // the later coarsening depend on it.
        ctrl.operation = volume ? METIS_OP_KVMETIS : METIS_OP_PMETIS;
        if (volume)
            METIS_VolSetUpGraph(&g, METIS_OP_KVMETIS, n, nc, ia.data(), ja.data(), vw.data(), vol.data(), 3);
        else
            METIS_SetUpGraph(&g, METIS_OP_PMETIS, n, nc, ia.data(), ja.data(), vw.data(), nullptr, 2);
        ctrl.CType = 1;
        // Above the total vertex weight of even the 250 x 250 grid with one weight, 124999, so no
        // pair can exceed it.
        ctrl.vwgtlimit = 1000000;
        ctrl.coarsenlimit = n - 1;  // one matching step
        METIS_InitRandom(-1);
        METIS_AllocateWorkSpace(&ctrl, &g, 2);
    }
    ~WeightedGraph() {
        // Frees one coarse level only. A test that builds a longer chain has to free it and clear
        // nextcoarser before this runs.
        if (g.nextcoarser != nullptr) METIS_FreeGraph(g.nextcoarser);
        METIS_FreeWorkSpace(&ctrl, &g);
        METIS_FreeList(&g.gdata, &g.nvwgt, &g.label);
    }
};

// Offsets of the coarse arrays in gdata: vwgt, vvolume (-1: absent),
// wdegree, coarsemap, adjlist, ewgt.
std::vector<Int> offsets(const MetisGraph &c) {
    // All these arrays are slices of the one gdata block, so a pointer difference gives the
    // position in integers.
    auto at = [&](const Int *p) { return p == nullptr ? Int(-1) : static_cast<Int>(p - c.gdata); };
    return {at(c.vwgt), at(c.vvolume), at(c.wdegree), at(c.coarsemap), at(c.adjlist), at(c.ewgt)};
}

TEST(NestedDissectionPartition, CoarseningWithSeveralWeightsAndVolumes) {
    // path 0-1-2-3-4 contracted into {0,1}, {2,3}, {4}
    const Graph path = graph_from_edges(5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}});
    // Vertex 4 is its own partner, which means it is unmatched and is carried over alone.
    std::vector<Int> partner = {1, 0, 3, 2, 4}, order = {0, 1, 2, 3, 4};
    // c counts the coarse vertices and m the 8 adjacency entries of the fine path. Room for all m
    // is reserved, although the coarse graph fills just 4.
    const Int c = 3, m = 8;
    struct Case {
        Kind kind;
        std::vector<Int> offsets;
    };
    // The c + 1 starts come first, then each array present takes c entries. Plain gives 4, absent,
    // 7, 10, 13 and 21; an absent array takes no room, so with two weights wdegree moves up to 4.
    const Case cases[] = {
        {Kind::Plain, {c + 1, -1, 2 * c + 1, 3 * c + 1, 4 * c + 1, 4 * c + 1 + m}},
        {Kind::TwoWeights, {-1, -1, c + 1, 2 * c + 1, 3 * c + 1, 3 * c + 1 + m}},
        {Kind::Volume, {c + 1, 2 * c + 1, 3 * c + 1, 4 * c + 1, 5 * c + 1, 5 * c + 1 + m}},
        {Kind::VolumeTwoWeights, {-1, c + 1, 2 * c + 1, 3 * c + 1, 4 * c + 1, 4 * c + 1 + m}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(static_cast<int>(k.kind));
        WeightedGraph w(path, k.kind);
        const Int cmap[5] = {0, 0, 1, 1, 2};
        // The map must agree with the partners: both members of a pair carry the same coarse
        // number.
        std::copy(cmap, cmap + 5, w.g.coarsemap);
        METIS_CreateCoarseGraphNoMask(&w.ctrl, &w.g, c, partner.data(), order.data());
        const MetisGraph &cg = *w.g.nextcoarser;
        EXPECT_EQ(offsets(cg), k.offsets);
        EXPECT_EQ(cg.nadj, 4);
        EXPECT_EQ(std::vector<Int>(cg.adjstart, cg.adjstart + 4), (std::vector<Int>{0, 1, 3, 4}));
        if (k.kind == Kind::TwoWeights || k.kind == Kind::VolumeTwoWeights) {
            // weights (1,2) (3,1) (2,3) (1,2) (3,1): totals 10 and 9
            const float expect[6] = {4 / 10.f, 3 / 9.f, 3 / 10.f, 5 / 9.f, 3 / 10.f, 1 / 9.f};
            for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(cg.nvwgt[i], expect[i]) << i;
        } else {
            // Fine weights 1 2 3 1 2 add up pairwise: 1+2, 3+1 and the single 2.
            EXPECT_EQ(std::vector<Int>(cg.vwgt, cg.vwgt + 3), (std::vector<Int>{3, 4, 2}));
        }
        if (cg.vvolume != nullptr) {
            // sizes 1 2 3 4 1; edge weight between u and w: size u + size w + 1
            EXPECT_EQ(std::vector<Int>(cg.vvolume, cg.vvolume + 3), (std::vector<Int>{3, 7, 1}));
            // The edge 1-2 weighs 2+3+1 = 6 and 3-4 weighs 4+1+1 = 6. The edges inside the pairs,
            // 0-1 and 2-3, disappear.
            EXPECT_EQ(std::vector<Int>(cg.ewgt, cg.ewgt + 4), (std::vector<Int>{6, 6, 6, 6}));
            EXPECT_EQ(std::vector<Int>(cg.wdegree, cg.wdegree + 3), (std::vector<Int>{6, 12, 6}));
        } else {
            EXPECT_EQ(std::vector<Int>(cg.ewgt, cg.ewgt + 4), (std::vector<Int>{1, 1, 1, 1}));
        }
        EXPECT_EQ(w.ctrl.workspace.stacktop, 0);
    }
}

// Every level of the chain keeps the weight totals of the graph.
TEST(NestedDissectionPartition, SeveralWeightGraphsCoarsenToTheEnd) {
    for (Kind kind : {Kind::TwoWeights, Kind::Volume, Kind::VolumeTwoWeights}) {
        SCOPED_TRACE(static_cast<int>(kind));
        WeightedGraph w(graph_of(laplace2d(30, 30)), kind);
        w.ctrl.CType = 3;
        // Replaces the one-step limit of the constructor, so that a chain of several levels is
        // built.
        w.ctrl.coarsenlimit = 20;
        MetisGraph *coarsest = METIS_Coarsen2Way(&w.ctrl, &w.g);
        // Looser than the limit of 20, because coarsening also ends when a step no longer shrinks
        // the graph enough.
        EXPECT_LT(coarsest->nvert, 300);
        const Int nc = w.g.nconstraint;
        for (MetisGraph *g = w.g.nextcoarser; g != nullptr; g = g->nextcoarser) {
            for (Int k = 0; k < nc && g->nvwgt != nullptr; ++k) {
                double sum = 0;
                // Merging two vertices adds their normalised weights, so each constraint still
                // sums to 1 on every level, apart from float rounding.
                for (Int v = 0; v < g->nvert; ++v) sum += g->nvwgt[v * nc + k];
                EXPECT_NEAR(sum, 1.0, 1e-4);
            }
            if (g->vvolume != nullptr) {
                EXPECT_EQ(METIS_idxsum(g->nvert, g->vvolume), METIS_idxsum(900, w.vol.data()));
            }
            for (Int v = 0; v < g->nvert; ++v) {
                Int s = 0;
                for (Int j = g->adjstart[v]; j < g->adjstart[v + 1]; ++j) s += g->ewgt[j];
                ASSERT_EQ(g->wdegree[v], s);
            }
        }
        // Walks from the coarsest level back to the original graph. The finer pointer is read
        // before its owner is freed, and nextcoarser is cleared so that the destructor does not
        // free a level again.
        for (MetisGraph *g = coarsest; g != &w.g;) {
            MetisGraph *finer = g->nextfiner;
            METIS_FreeGraph(g);
            finer->nextcoarser = nullptr;
            g = finer;
        }
    }
}

TEST(NestedDissectionPartition, ShrinkingLargeCoarseGraphsInEveryLayout) {
    const Graph grid = graph_of(laplace2d(250, 250));  // 249000 entries
    for (Kind kind : {Kind::Plain, Kind::TwoWeights, Kind::Volume, Kind::VolumeTwoWeights}) {
        SCOPED_TRACE(static_cast<int>(kind));
        WeightedGraph w(grid, kind);
        const MetisGraph &cg = *METIS_Coarsen2Way(&w.ctrl, &w.g);
        ASSERT_GT(cg.nadj, 100000);
        // The size conditions make sure the graph is one that gets shrunk: more than 100000
        // entries, but under 0.7 * 249000 = 174300.
        ASSERT_LT(cg.nadj, 0.7 * static_cast<double>(w.g.nadj));
        // Shows the shrinking itself: the edge weights now start right after the nadj entries in
        // use, not after the room reserved for the fine graph's entries.
        EXPECT_EQ(cg.ewgt, cg.adjlist + cg.nadj);
        Int total = 0;
        for (Int v = 0; v < cg.nvert; ++v) {
            Int s = 0;
            for (Int j = cg.adjstart[v]; j < cg.adjstart[v + 1]; ++j) {
                // Moving the arrays must not damage them, so each neighbour has to be in range and
                // differ from the vertex itself.
                ASSERT_TRUE(cg.adjlist[j] >= 0 && cg.adjlist[j] < cg.nvert && cg.adjlist[j] != v);
                s += cg.ewgt[j];
            }
            ASSERT_EQ(cg.wdegree[v], s);
            total += cg.vwgt ? cg.vwgt[v] : 0;
        }
        if (cg.vwgt != nullptr) {
            EXPECT_EQ(total, METIS_idxsum(w.g.nvert, w.g.vwgt));
        }
        if (cg.vvolume != nullptr) {
            EXPECT_EQ(METIS_idxsum(cg.nvert, cg.vvolume), METIS_idxsum(w.g.nvert, w.vol.data()));
        }
    }
}

TEST(NestedDissectionPartition, RefineWithCurrentSideLimit) {
    // a 30 x 30 grid with a separator band of three columns
    NdFixture f(graph_of(laplace2d(30, 30)));
    MetisGraph &g = f.graph;
    METIS_Allocate2WayNodePartitionMemory(&f.ctrl, &g);
    for (Int v = 0; v < g.nvert; ++v) {
        // Columns 13, 14 and 15 form the separator with 90 vertices, leaving 390 on side 0 and 420
        // on side 1.
        const Int col = v % 30;
        g.side[v] = col < 13 ? 0 : (col < 16 ? 2 : 1);
    }
    METIS_Compute2WayNodePartitionParams(&f.ctrl, &g);
    ASSERT_EQ(g.cutweight, 90);
    FM_2WayNodeRefine2(&f.ctrl, &g, 1.1f, 8);
    check_separator(g, true);
    // One column of 30 vertices is enough to separate the grid, so 40 demands real thinning
    // without requiring the optimum.
    EXPECT_LE(g.cutweight, 40);
    // For 900 vertices the limit is 544.5, so neither side may hold more than 544.
    EXPECT_LE(std::max(g.sidewgt[0], g.sidewgt[1]), 0.55 * 1.1 * g.nvert);
    EXPECT_EQ(f.ctrl.workspace.stacktop, 0);
}

}  // namespace
}  // namespace korvane::test
