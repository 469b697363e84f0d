// Nested dissection under the schemes and switches that the callers do not
// use: other matchings, initial bisections and refinements, several
// separators per graph, trace output, the weighted entry and the
// connectivity and memory-estimate helpers.
#include <string>

#include "ordering/nd_internal.h"
#include "test_orderings_support.h"

namespace korvane::test {
namespace {

// perm holds the vertex at each position and iperm the position of each vertex, both 1-based
// because the runs use numbering 1.
struct NdRun {
    Int status;
    std::vector<Int> perm, iperm;
};

// Runs the node entry on copies of the graph. Status and permutation are left to the caller to
// check; what is checked here is that ia comes back in its 1-based form after the internal shift.
NdRun node_nd(const Graph &g, std::vector<Int> options, Int leafmethod = 3, Int leafsize = 200) {
    std::vector<Int> ia = g.ia, ja = g.ja;
    ja.push_back(0);
    NdRun r{0, std::vector<Int>(static_cast<size_t>(g.n)), std::vector<Int>(static_cast<size_t>(g.n))};
    Int n = g.n, numbering = 1;
    r.status = METIS_NodeND_ord(&n, ia.data(), ja.data(), &numbering, options.data(), r.perm.data(),
                                r.iperm.data(), 1.1f, leafmethod, leafsize);
    // n is handed over by address, so trimming to n + 1 entries and comparing with the original
    // also shows that the vertex count was left alone.
    ia.resize(static_cast<size_t>(n) + 1);
    EXPECT_EQ(ia, g.ia);
    return r;
}

Graph grid2d(Int m) { return graph_of(laplace2d(m, m)); }

TEST(NestedDissectionSchemes, TopLevelIsAlwaysBisected) {
    // A path of 10 vertices with natural leaves: the last position holds an
    // interior separator vertex, and the part on one side of it takes all
    // positions above the other part.
    std::vector<std::pair<Int, Int>> e;
    for (Int v = 1; v < 10; ++v) e.push_back({v, v + 1});
    const NdRun r = node_nd(graph_from_edges(10, e), {1, 3, 1, 2, 0, 1, -1, 1}, 0, 200);
    ASSERT_EQ(r.status, 0);
    expect_inverse_pair(r.perm, r.iperm);
    // The last position belongs to the top-level separator, which is numbered after both parts.
    // The asserts that follow keep s off the ends of the path, so neither part is empty.
    const Int s = r.perm[9];
    ASSERT_GT(s, 1);
    ASSERT_LT(s, 10);
    // The start values lie outside the positions 1 to 10, so the first vertex of each part
    // replaces them.
    Int lmin = 99, lmax = -1, rmin = 99, rmax = -1;
    for (Int v = 1; v < s; ++v) lmin = std::min(lmin, r.iperm[v - 1]), lmax = std::max(lmax, r.iperm[v - 1]);
    for (Int v = s + 1; v <= 10; ++v) rmin = std::min(rmin, r.iperm[v - 1]), rmax = std::max(rmax, r.iperm[v - 1]);
    // With s = 5, vertices 1 to 4 and 6 to 10 share positions 1 to 9, and one part must fill a
    // block wholly below the other. Which part comes first is left open.
    EXPECT_TRUE(lmax < rmin || rmax < lmin);
}

TEST(NestedDissectionSchemes, SchemeTable) {
    // The random renumbering spoils the banded structure of the grid, so the fill of the natural
    // order is a weak mark that each scheme has to beat by a factor of two.
    const Graph g = relabel(grid2d(48), random_permutation(48 * 48, 3), 4);
    const Int natural = cholesky_fill(g, identity_order(g.n));
    struct Case {
        const char *name;
        // The places follow METIS: a leading 1 to use the list, then matching, initial separator,
        // refinement, trace bits, the flags for compression (1) and components (2), pruning
        // factor, and number of separators.
        std::vector<Int> options;
    };
    const Case cases[] = {
        {"random matching", {1, 1, 1, 2, 0, 0, -1, 1}},
        {"heavy edge", {1, 2, 1, 2, 0, 0, -1, 1}},
        {"sorted heavy edge", {1, 4, 1, 2, 0, 0, -1, 1}},
        {"grown separator", {1, 3, 2, 2, 0, 0, -1, 1}},
        {"two-queue refinement", {1, 3, 1, 1, 0, 0, -1, 1}},
        {"both refinements", {1, 3, 1, 3, 0, 0, -1, 1}},
        {"both, other order", {1, 3, 1, 4, 0, 0, -1, 1}},
        {"equal-weight refinement", {1, 3, 1, 5, 0, 0, -1, 1}},
        {"balance only", {1, 3, 1, 6, 0, 0, -1, 1}},
        {"no balance", {1, 3, 1, 15, 0, 0, -1, 1}},
        {"two separators from one coarsening", {1, 3, 1, 2, 0, 0, -1, 3}},
        {"per component, two separators", {1, 3, 1, 2, 0, 2, -1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const NdRun r = node_nd(g, c.options, 3, 100);
        ASSERT_EQ(r.status, 0);
        expect_inverse_pair(r.perm, r.iperm);
        EXPECT_LT(2 * cholesky_fill(g, r.perm), natural);
    }
}

TEST(NestedDissectionSchemes, SeveralSeparatorsOnACompressedGraph) {
    // 32x32 grid with every vertex doubled into two adjacent twins: 1024
    // supervertices, so two separators are computed on the compressed graph.
    const Int m = 32, nb = m * m;
    const Graph base = grid2d(m);
    std::vector<std::pair<Int, Int>> e;
    for (Int v = 1; v <= nb; ++v) {
        // Joins the twins 2v - 1 and 2v of grid vertex v.
        e.push_back({2 * v - 1, 2 * v});
        for (Int k = base.ia[v - 1]; k < base.ia[v]; ++k) {
            const Int w = base.ja[k - 1];
            // Takes each grid edge from its smaller end, so it is expanded once. For v = 1 and w =
            // 2 the four edges are 1-3, 1-4, 2-3 and 2-4.
            if (w > v)
                for (Int a = 0; a < 2; ++a)
                    for (Int b = 0; b < 2; ++b) e.push_back({2 * v - 1 + a, 2 * w - 1 + b});
        }
    }
    const Graph g = graph_from_edges(2 * nb, e);
    const NdRun one = node_nd(g, {1, 3, 1, 2, 0, 1, -1, 1});
    // Differs from the run above in the last option alone, the number of separators tried. Both
    // runs have to give valid permutations; the fill is compared for this one.
    const NdRun two = node_nd(g, {1, 3, 1, 2, 0, 1, -1, 2});
    for (const NdRun *r : {&one, &two}) {
        ASSERT_EQ(r->status, 0);
        expect_inverse_pair(r->perm, r->iperm);
    }
    EXPECT_LT(2 * cholesky_fill(g, two.perm), cholesky_fill(g, identity_order(g.n)));
}

TEST(NestedDissectionSchemes, TraceOutput) {
    const Graph g = grid2d(30);
    testing::internal::CaptureStdout();
    // Several trace bits are joined in the fifth option. The capture ends before the first assert,
    // so a failing status cannot leave standard output redirected.
    const NdRun r = node_nd(g, {1, 3, 1, 2, 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80, 1, -1, 1});
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.status, 0);
    expect_inverse_pair(r.perm, r.iperm);
    EXPECT_NE(out.find("\nTiming Information ---"), std::string::npos);
    // 900 is the vertex count of the 30x30 grid. Fragments of the output are searched for, since
    // the timings in it differ from run to run.
    EXPECT_NE(out.find("Nvtxs:    900, ["), std::string::npos);
    EXPECT_NE(out.find("\tMinimum sep: "), std::string::npos);
    // The same run without traces gives the same ordering.
    const NdRun quiet = node_nd(g, {1, 3, 1, 2, 0, 1, -1, 1});
    EXPECT_EQ(quiet.perm, r.perm);
}

TEST(NestedDissectionSchemes, WeightedEntry) {
    const Graph g = grid2d(25);
    for (Int w : {1, 3}) {
        std::vector<Int> ia = g.ia, ja = g.ja, vwgt(static_cast<size_t>(g.n), w);
        // One heavy vertex among equal ones keeps the weights from being uniform, both for base
        // weight 1 and for 3.
        vwgt[7] = 40;
        std::vector<Int> perm(static_cast<size_t>(g.n)), iperm(static_cast<size_t>(g.n));
        Int n = g.n, numbering = 1, options[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(METIS_NodeWND(&n, ia.data(), ja.data(), vwgt.data(), &numbering, options,
                                perm.data(), iperm.data()),
                  0);
        // The entry shifts the caller's arrays to 0-based and has to shift them back, so both must
        // match the original exactly.
        EXPECT_EQ(ia, g.ia);
        EXPECT_EQ(ja, g.ja);
        expect_inverse_pair(perm, iperm);
    }
}

TEST(NestedDissectionSchemes, ConnectivityAndEstimates) {
    // Two separate edges, 0-1 and 2-3, in 0-based form. A search from one vertex reaches two of
    // the four, which leaves the two disconnected vertices named in the message.
    std::vector<Int> ia{0, 1, 2, 3, 4}, ja{1, 0, 3, 2};
    MetisGraph g;
    METIS_SetUpGraph(&g, METIS_OP_ONMETIS, 4, 1, ia.data(), ja.data(), nullptr, nullptr, 0);
    MetisControl ctrl;
    testing::internal::CaptureStdout();
    EXPECT_EQ(METIS_IsConnected(&ctrl, &g, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "The graph is not connected. It has 2 disconnected vertices!\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(METIS_IsConnected2(&g, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2 connected components:\t[    2] [    2] \n");
    std::vector<Int> side{0, 0, 1, 1};
    // The graph borrows this local array, so it must live as long as the calls below. Partition 0
    // is first {0, 1}, joined by an edge, and nothing is printed.
    g.side = side.data();
    testing::internal::CaptureStdout();
    EXPECT_EQ(METIS_IsConnectedSubdomain(&ctrl, &g, 0, 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Partition 0 is now {0, 3}. Neither edge joins these two, so the partition falls into two
    // components of one vertex each.
    side = {0, 1, 1, 0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(METIS_IsConnectedSubdomain(&ctrl, &g, 0, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "The graph has 2 connected components in partition 0:\t[    1     1] [    1     1] \n");
    METIS_FreeList(&g.gdata, &g.label);

    // Fixed results of the estimate formulas for 100 vertices or entries. Changing a structure's
    // memory needs means changing the formula and these numbers together.
    EXPECT_EQ(METIS_estmem_pqueue(100), 1310);
    EXPECT_EQ(METIS_estmem_rdata(100), 510);
    EXPECT_EQ(METIS_allocate_memory(&ctrl, 100, 400, 1, 1, 0.5, 0.5), 0);
    EXPECT_GT(ctrl.poolsize, 0);
    // The pool rounds as the work stack does: 3 entries use 4, and the first block starts at the
    // base of the pool.
    Int *p = METIS_idxgraph_malloc(&ctrl, 3);
    EXPECT_EQ(p, ctrl.poolbase);
    EXPECT_EQ(ctrl.poolused, 4);
    // Asks for as much as the whole pool holds while 4 entries are in use, so it cannot fit and
    // gives null.
    EXPECT_EQ(METIS_idxgraph_malloc(&ctrl, ctrl.poolsize), nullptr);
    // The refused request is given back as well, in reverse order and with its full length, and
    // the use must then be back at 0.
    METIS_idxgraph_free(&ctrl, ctrl.poolsize);
    METIS_idxgraph_free(&ctrl, 3);
    EXPECT_EQ(ctrl.poolused, 0);
    METIS_Free(ctrl.poolbase);
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

TEST(NestedDissectionSchemes, SetUpVariantsAndShifts) {
    // path 0-1-2 (0-based)
    std::vector<Int> ia{0, 1, 3, 4}, ja{1, 0, 2, 1};
    {
        std::vector<Int> vol{1, 2, 3};
        MetisGraph g;
        METIS_VolSetUpGraph(&g, METIS_OP_ONMETIS, 3, 1, ia.data(), ja.data(), nullptr, vol.data(), 1);
        // An edge weighs 1 plus the volumes of its two ends: 1 + 1 + 2 = 4 for 0-1 and 1 + 2 + 3 =
        // 6 for 1-2. Vertex 1 has both edges, hence its weighted degree of 10.
        EXPECT_EQ(std::vector<Int>(g.ewgt, g.ewgt + 4), (std::vector<Int>{4, 4, 6, 6}));
        EXPECT_EQ(std::vector<Int>(g.wdegree, g.wdegree + 3), (std::vector<Int>{4, 10, 6}));
        EXPECT_EQ(std::vector<Int>(g.vwgt, g.vwgt + 3), (std::vector<Int>{1, 1, 1}));
        METIS_FreeList(&g.gdata, &g.label);
    }
    {
        std::vector<Int> ewgt{2, 2, 5, 5};
        const float nv[3] = {0.25f, 0.25f, 0.5f};
        MetisGraph g;
        METIS_SetUpGraph2(&g, 3, 1, ia.data(), ja.data(), nv, ewgt.data());
        // Edge 0-1 has weight 2 and edge 1-2 has weight 5, stored once from each end, so the
        // middle vertex sums to 7.
        EXPECT_EQ(std::vector<Int>(g.wdegree, g.wdegree + 3), (std::vector<Int>{2, 7, 5}));
        EXPECT_EQ(g.nvwgt[2], 0.5f);
        EXPECT_EQ(std::vector<Int>(g.label, g.label + 3), (std::vector<Int>{0, 1, 2}));
        // The float weights are a block of their own here and have to be freed beside the other
        // two.
        METIS_FreeList(&g.gdata, &g.label, &g.nvwgt);
    }
    {
        std::vector<Int> v{0, 1, 2};
        METIS_Change2FNumbering(3, ia.data(), ja.data(), v.data());
        EXPECT_EQ(ia, (std::vector<Int>{1, 2, 4, 5}));
        EXPECT_EQ(ja, (std::vector<Int>{2, 1, 3, 2}));
        EXPECT_EQ(v, (std::vector<Int>{1, 2, 3}));
        METIS_Change2CNumbering(3, ia.data(), ja.data());
        std::vector<Int> el{1, 2}, ep{0}, np{0, 0};
        METIS_ChangeMesh2CNumbering(2, el.data());
        // Moves the element list back to 1-based, undoing the call above, and shifts the two
        // partition arrays from 0 to 1 along with it.
        METIS_ChangeMesh2FNumbering2(2, el.data(), 1, 2, ep.data(), np.data());
        EXPECT_EQ(el, (std::vector<Int>{1, 2}));
        EXPECT_EQ(np, (std::vector<Int>{1, 1}));
    }
    {
        // Shuffling keeps every list's contents with its weights.
        const Graph big = graph_of(laplace2d(8, 8));
        std::vector<Int> bia = big.ia, bja = big.ja;
        for (Int &x : bia) --x;
        for (Int &x : bja) --x;
        MetisGraph g;
        METIS_SetUpGraph(&g, METIS_OP_ONMETIS, 64, 1, bia.data(), bja.data(), nullptr, nullptr, 0);
        // Each weight encodes its neighbour, 100 + 5 for neighbour 5. If the shuffle moved an
        // entry without its weight, the comparison below would show it.
        for (Int j = 0; j < g.nadj; ++j) g.ewgt[j] = 100 + bja[j];
        METIS_InitRandom(-1);
        METIS_RandomizeGraph(&g);
        for (Int v = 0; v < 64; ++v) {
            std::set<Int> before, after;
            // The expected lists are read from the untouched 1-based graph, so both the offsets
            // and the entries are lowered by one.
            for (Int k = big.ia[v] - 1; k < big.ia[v + 1] - 1; ++k) before.insert(big.ja[k] - 1);
            for (Int j = g.adjstart[v]; j < g.adjstart[v + 1]; ++j) {
                after.insert(g.adjlist[j]);
                EXPECT_EQ(g.ewgt[j], 100 + g.adjlist[j]);
            }
            EXPECT_EQ(before, after);
        }
        METIS_FreeList(&g.gdata, &g.label);
    }
}

TEST(NestedDissectionSchemes, MinimumCoverSeparatorWithoutRefinement) {
    const Graph gg = graph_of(laplace2d(20, 20));
    std::vector<Int> ia = gg.ia, ja = gg.ja;
    for (Int &x : ia) --x;
    for (Int &x : ja) --x;
    MetisControl ctrl;
    MetisGraph g;
    // Graph and control are set up by hand here. The graph comes first because the work space is
    // sized from it, and the options must be in place before the bisection runs.
    METIS_SetUpGraph(&g, METIS_OP_OEMETIS, gg.n, 1, ia.data(), ja.data(), nullptr, nullptr, 0);
    ctrl.operation = METIS_OP_OEMETIS;
    ctrl.CType = 3;
    ctrl.inittype = 1;
    ctrl.refinetype = 1;
    ctrl.coarsenlimit = 20;
    ctrl.vwgtlimit = 30;
    METIS_InitRandom(-1);
    METIS_AllocateWorkSpace(&ctrl, &g, 2);
    const Int tw[2] = {200, 200};
    METIS_MlevelEdgeBisection(&ctrl, &g, tw, 1.1f);
    // Kept because the next call rewrites the sides but leaves cutweight at the edge cut, so the
    // separator has to be counted from the sides.
    const Int cut = g.cutweight;
    METIS_ConstructMinCoverSeparator0(&ctrl, &g, 1.1f);
    EXPECT_EQ(ctrl.workspace.stacktop, 0);
    EXPECT_EQ(g.cutweight, cut);  // left as it was
    Int nsep = 0;
    for (Int v = 0; v < gg.n; ++v) {
        if (g.side[v] == 2) {
            ++nsep;
            // The separator vertices form the boundary list, and boundpos is the inverse of
            // boundlist. Other vertices have position -1, so nbound must equal the number of
            // separator vertices.
            EXPECT_EQ(g.boundlist[g.boundpos[v]], v);
            continue;
        }
        EXPECT_EQ(g.boundpos[v], -1);
        for (Int j = g.adjstart[v]; j < g.adjstart[v + 1]; ++j) {
            const Int s = g.side[g.adjlist[j]];
            // A vertex outside the separator may touch the separator or its own side, but not the
            // opposite side.
            EXPECT_TRUE(s == 2 || s == g.side[v]);
        }
    }
    EXPECT_EQ(g.nbound, nsep);
    // Choosing one end of each cut edge already gives a cover, and the edges have unit weight, so
    // a minimum cover has at most as many vertices as the cut has edges.
    EXPECT_LE(nsep, cut);
    METIS_FreeWorkSpace(&ctrl, &g);
    // The bisection has given this graph partition arrays, so rdata is freed too, unlike in the
    // tests that do nothing but set a graph up.
    METIS_FreeList(&g.gdata, &g.rdata, &g.label);
}

}  // namespace
}  // namespace korvane::test
