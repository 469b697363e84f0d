// Reverse Cuthill-McKee ordering (genrcm_ and its parts).
#include <gtest/gtest.h>

#include "ordering/genrcm.h"
#include "test_orderings_support.h"

namespace {

using namespace korvane::test;

struct RcmRun {
    std::vector<Int> perm, mask, levels;
};

// genrcm_ gets writable pointers to the graph, so g is not const, and copies taken before the call
// show whether ia and ja come back as they were. The checks are EXPECT because gtest's ASSERT
// macros need a function that returns void.
RcmRun run_rcm(Graph &g) {
    RcmRun r;
    // -7 is neither a node number nor the 0 that the mask must end with, so an entry the call
    // leaves unwritten shows up in the checks.
    r.perm.assign(static_cast<size_t>(g.n), -7);
    r.mask.assign(static_cast<size_t>(g.n), -7);
    r.levels.assign(static_cast<size_t>(g.n + 1), -7);
    Int n = g.n;
    const std::vector<Int> ia0 = g.ia, ja0 = g.ja;
    genrcm_(&n, g.ia.data(), g.ja.data(), r.perm.data(), r.mask.data(), r.levels.data());
    EXPECT_EQ(g.ia, ia0);  // row starts restored after the sign marks
    EXPECT_EQ(g.ja, ja0);
    for (Int m : r.mask) EXPECT_EQ(m, 0);
    return r;
}

}  // namespace

// Each component is reversed on its own, not the list as a whole, so its root comes last in its
// block. For the star the traversal from root 3 gives 3, 1, 2, 4, 5, and reversed this is 5, 4, 2,
// 1, 3. Three isolated nodes therefore keep the order 1, 2, 3.
TEST(OrderingsRcm, SmallExamples) {
    struct Case {
        const char *what;
        std::vector<std::vector<Int>> lists;
        std::vector<Int> perm;
    };
    const Case cases[] = {
        {"path 1-2-3-4", {{2}, {1, 3}, {2, 4}, {3}}, {4, 3, 2, 1}},
        {"star, centre 1", {{2, 3, 4, 5}, {1}, {1}, {1}, {1}}, {5, 4, 2, 1, 3}},
        {"edge 1-3 and isolated 2", {{3}, {}, {1}}, {3, 1, 2}},
        {"isolated nodes", {{}, {}, {}}, {1, 2, 3}},
        {"single node", {{}}, {1}},
        {"self-loops kept", {{1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4}}, {4, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        Graph g = graph_from_lists(c.lists);
        EXPECT_EQ(run_rcm(g).perm, c.perm) << c.what;
    }
}

TEST(OrderingsRcm, EmptyGraph) {
    // With no nodes ia holds just its starting 1, and the null pointers mean the call must return
    // before it touches the other arrays.
    Int n = 0, ia = 1;
    genrcm_(&n, &ia, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ia, 1);
}

TEST(OrderingsRcm, StarRootSearch) {
    Graph g = graph_from_lists({{2, 3, 4, 5}, {1}, {1}, {1}, {1}});
    std::vector<Int> mask(5, 1), levelstart(6), levels(5);
    // Root 1 gives two levels, {1} and {2, 3, 4, 5}. Leaf 2 gives three, and leaf 3 from its last
    // level gives three again, so the search stops there.
    Int root = 1, nlevels = 0;
    fnroot_(&root, g.ia.data(), g.ja.data(), mask.data(), &nlevels, levelstart.data(), levels.data());
    EXPECT_EQ(root, 3);
    EXPECT_EQ(nlevels, 3);
    EXPECT_EQ(levels[0], 3);  // the structure of the last root tried
    EXPECT_EQ(std::vector<Int>(levelstart.begin(), levelstart.begin() + 4), (std::vector<Int>{1, 2, 3, 6}));
    for (Int m : mask) EXPECT_EQ(m, 1);
}

TEST(OrderingsRcm, LevelStructureAndDegrees) {
    // two triangles joined by the edge 3-4, and node 7 masked out
    Graph g = graph_from_lists({{2, 3}, {1, 3}, {1, 2, 4}, {3, 5, 6}, {4, 6}, {4, 5, 7}, {6}});
    // Node 7 hangs on node 6 and would form a fifth level, but mask 0 leaves it out. The levels
    // are {1}, {2, 3}, {4} and {5, 6}, so the 1-based starts are 1, 2, 4, 5 and the end mark 7.
    std::vector<Int> mask{1, 1, 1, 1, 1, 1, 0}, ls(8), lv(7), deg(7, -1);
    Int root = 1, nlevels = 0, size = 0;
    rootls_(&root, g.ia.data(), g.ja.data(), mask.data(), &nlevels, ls.data(), lv.data());
    EXPECT_EQ(nlevels, 4);
    EXPECT_EQ(std::vector<Int>(ls.begin(), ls.begin() + 5), (std::vector<Int>{1, 2, 4, 5, 7}));
    EXPECT_EQ(std::vector<Int>(lv.begin(), lv.begin() + 6), (std::vector<Int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(mask, (std::vector<Int>{1, 1, 1, 1, 1, 1, 0}));
    const std::vector<Int> ia0 = g.ia;
    degree_(&root, g.ia.data(), g.ja.data(), mask.data(), deg.data(), &size, lv.data());
    EXPECT_EQ(size, 6);
    EXPECT_EQ(g.ia, ia0);
    // Masked neighbours do not count: node 6 lists 4, 5 and 7 but has degree 2.
    EXPECT_EQ(std::vector<Int>(deg.begin(), deg.begin() + 6), (std::vector<Int>{2, 2, 3, 3, 2, 2}));
}

// Random and disconnected graphs: a permutation whose components occupy
// contiguous blocks, in the order of their smallest node.
TEST(OrderingsRcm, ComponentsAreContiguousBlocks) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const Int n = 5 + 17 * seed;
        Graph g = random_graph(n, seed % 3 == 0 ? 0.01 : 2.5 / static_cast<double>(n), seed);
        const std::vector<Int> comp = components(g);
        const RcmRun r = run_rcm(g);
        // The lookups below index comp by the entries of perm, so a bad permutation has to end the
        // test here.
        ASSERT_TRUE(is_permutation_1(r.perm)) << seed;
        std::vector<Int> firstnode;  // smallest node of each block, in block order
        Int blocks = 0;
        for (Int k = 0; k < n; ++k) {
            if (k == 0 || comp[r.perm[k] - 1] != comp[r.perm[k - 1] - 1]) ++blocks;
        }
        const Int ncomp = *std::max_element(comp.begin(), comp.end()) + 1;
        EXPECT_EQ(blocks, ncomp) << seed;
        Int last = -1;
        for (Int k = 0; k < n; ++k) {
            const Int c = comp[r.perm[k] - 1];
            if (k == 0 || c != comp[r.perm[k - 1] - 1]) {
                EXPECT_GT(c, last) << seed;  // components labelled by smallest node
                last = c;
            }
        }
    }
}

// Shuffled grids and bands: the bandwidth comes back near the natural one,
// and every component is started (last position of its block) from a node
// of largest eccentricity.
TEST(OrderingsRcm, RecoversBandwidthOfShuffledGridsAndBands) {
    struct Case {
        const char *what;
        Csr m;
        Int natural_bw, max_bw;
    };
    auto band = [](Int n, Int k) {
        Csr c;
        c.n = n;
        for (Int i = 1; i <= n; ++i) {
            for (Int j = i; j <= std::min(n, i + k); ++j) {
                c.ja.push_back(j);
                c.a.push_back(1.0);
            }
            c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
        }
        return c;
    };
    const Case cases[] = {
        {"grid 30x20", laplace2d(30, 20), 30, 22},
        {"grid 7x40", laplace2d(7, 40), 7, 8},
        {"band 300, half width 4", band(300, 4), 4, 8},
        {"cube 8", laplace3d(8), 64, 80},
    };
    for (const Case &c : cases) {
        const Graph g0 = graph_of(c.m);
        EXPECT_EQ(bandwidth(g0, identity_order(g0.n)), c.natural_bw) << c.what;
        Graph g = relabel(g0, random_permutation(g0.n, 99), 5);
        // The shuffled graph must be clearly worse than the natural numbering, or the bound on the
        // result could hold without any reordering.
        EXPECT_GT(bandwidth(g, identity_order(g.n)), 3 * c.natural_bw) << c.what;
        const RcmRun r = run_rcm(g);
        ASSERT_TRUE(is_permutation_1(r.perm)) << c.what;
        EXPECT_LE(bandwidth(g, r.perm), c.max_bw) << c.what;
        Int diameter = 0;
        // These graphs are connected, so the order is one block and its last entry is the root.
        for (Int v = 1; v <= g.n; ++v) diameter = std::max(diameter, eccentricity(g, v));
        EXPECT_EQ(eccentricity(g, r.perm.back()), diameter) << c.what;
    }
}

// Two shuffled paths: each block starts from an end of its path.
TEST(OrderingsRcm, EachComponentStartsAtAPeripheralNode) {
    std::vector<std::pair<Int, Int>> e;
    for (Int i = 1; i < 10; ++i) e.push_back({i, i + 1});
    for (Int i = 11; i < 25; ++i) e.push_back({i, i + 1});
    Graph g = relabel(graph_from_edges(25, e), random_permutation(25, 3), 4);
    const std::vector<Int> comp = components(g);
    const RcmRun r = run_rcm(g);
    Int start = 0;
    for (Int k = 0; k < 25; ++k) {
        const bool end_of_block = k == 24 || comp[r.perm[k] - 1] != comp[r.perm[k + 1] - 1];
        if (!end_of_block) continue;
        const Int root = r.perm[k];
        // A block from start to k holds k - start + 1 nodes, and on a path only an end node has
        // its farthest node k - start steps away: 9 for the path of 10 nodes.
        EXPECT_EQ(eccentricity(g, root), k - start) << "block ending at " << k;
        start = k + 1;
    }
}
