// Quotient minimum degree ordering (genqmd_).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "ordering/genqmd.h"
#include "test_orderings_support.h"

namespace {

using namespace korvane::test;

struct QmdRun {
    std::vector<Int> perm, invp;
    Int nsubs = -1;
};

// genqmd_ on a copy of the graph (its lists are destroyed).
QmdRun run_qmd(const Graph &g) {
    Graph h = g;
    QmdRun r;
    const size_t n = static_cast<size_t>(g.n);
    r.perm.assign(n, -7);
    r.invp.assign(n, -7);
    std::vector<Int> deg(n), mark(n), rch(n), nbr(n), qsize(n), qlink(n);
    Int nn = g.n;
    genqmd_(&nn, h.ia.data(), h.ja.data(), r.perm.data(), r.invp.data(), deg.data(), mark.data(), rch.data(),
            nbr.data(), qsize.data(), qlink.data(), &r.nsubs);
    return r;
}

}  // namespace

TEST(OrderingsQmd, SmallExamples) {
    struct Case {
        const char *what;
        std::vector<std::vector<Int>> lists;
        std::vector<Int> perm, invp;
        Int nsubs;
    };
    const Case cases[] = {
        {"no edges", {{}, {}, {}, {}}, {1, 2, 3, 4}, {1, 2, 3, 4}, 0},
        {"path 1-2-3", {{2}, {1, 3}, {2}}, {1, 2, 3}, {1, 2, 3}, 2},
        {"complete graph on 4", {{2, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 3}}, {1, 4, 3, 2}, {1, 4, 3, 2}, 6},
        {"single node", {{}}, {1}, {1}, 0},
    };
    for (const Case &c : cases) {
        const QmdRun r = run_qmd(graph_from_lists(c.lists));
        EXPECT_EQ(r.perm, c.perm) << c.what;
        EXPECT_EQ(r.invp, c.invp) << c.what;
        EXPECT_EQ(r.nsubs, c.nsubs) << c.what;
    }
}

TEST(OrderingsQmd, EmptyGraph) {
    Int n = 0, ia = 1, nsubs = -1;
    genqmd_(&n, &ia, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nsubs);
    EXPECT_EQ(nsubs, 0);
}

TEST(OrderingsQmd, DestroysTheListsItIsGiven) {
    Graph g = graph_of(laplace2d(4, 4));
    Graph h = g;
    std::vector<Int> perm(16), invp(16), w1(16), w2(16), w3(16), w4(16), w5(16), w6(16);
    Int n = 16, nsubs = 0;
    genqmd_(&n, h.ia.data(), h.ja.data(), perm.data(), invp.data(), w1.data(), w2.data(), w3.data(), w4.data(),
            w5.data(), w6.data(), &nsubs);
    EXPECT_EQ(h.ia, g.ia);
    EXPECT_NE(h.ja, g.ja);
    expect_inverse_pair(perm, invp);
}

// Random, disconnected and structured graphs: always an inverse pair.
TEST(OrderingsQmd, PermutationAndInverseOnManyGraphs) {
    std::vector<std::pair<const char *, Graph>> graphs;
    for (unsigned seed = 1; seed <= 15; ++seed) {
        const Int n = 3 + 23 * seed;
        const double density = seed % 4 == 0 ? 0.3 : (seed % 4 == 1 ? 0.005 : 3.0 / static_cast<double>(n));
        graphs.push_back({"random", random_graph(n, density, seed)});
    }
    graphs.push_back({"grid", relabel(graph_of(laplace2d(9, 11)), random_permutation(99, 1), 2)});
    graphs.push_back({"cube", graph_of(laplace3d(5))});
    std::vector<std::pair<Int, Int>> e;  // a star with isolated nodes around it
    for (Int i = 2; i <= 30; i += 2) e.push_back({1, i});
    graphs.push_back({"star and isolated", graph_from_edges(31, e)});
    for (const auto &[what, g] : graphs) {
        const QmdRun r = run_qmd(g);
        expect_inverse_pair(r.perm, r.invp);
        EXPECT_GE(r.nsubs, 0) << what;
    }
}

// Far less fill than the natural order on grids, comparable to AMD.
TEST(OrderingsQmd, FillOnGridsComparableToAmd) {
    const FillBound cases[] = {
        {"grid 40x40", laplace2d(40, 40), 0.4, 1.15},
        {"grid 25x60", laplace2d(25, 60), 0.5, 1.15},
        {"cube 12", laplace3d(12), 0.45, 1.15},
    };
    for (const FillBound &c : cases) {
        const Graph g = graph_of(c.m);
        const QmdRun r = run_qmd(g);
        expect_inverse_pair(r.perm, r.invp);
        expect_fill_within(c, g, r.perm);
    }
}

namespace {

// Node v becomes node ((v - 1) * step mod n) + 1 (step coprime to n).
Graph scrambled(const Graph &g, Int step) {
    std::vector<std::set<Int>> adj(static_cast<size_t>(g.n));
    auto q = [&](Int v) { return (v - 1) * step % g.n + 1; };
    for (Int v = 1; v <= g.n; ++v)
        for (Int k = g.ia[v - 1]; k < g.ia[v]; ++k) adj[q(v) - 1].insert(q(g.ja[k - 1]));
    return graph_from_sets(adj);
}

// Edges i -- i + d for a few strides d, thinned by a fixed rule.
Graph strided(Int n) {
    std::vector<std::pair<Int, Int>> e;
    for (Int i = 1; i <= n; ++i)
        for (Int d : {1, 13, 57, 211})
            if (i + d <= n && (i * d) % 5 != 0) e.push_back({i, i + d});
    return graph_from_edges(n, e);
}

}  // namespace

// The orderings themselves stay as they were when these values were taken:
// the degree sum and a hash of the permutation, on graphs with many ties,
// supernodes and threshold restarts.
TEST(OrderingsQmd, OrderingsUnchanged) {
    struct Case {
        const char *what;
        Graph g;
        Int nsubs;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"grid 30x30 scrambled", scrambled(graph_of(laplace2d(30, 30)), 7), 4749, 0x04859cd8be491ab5ull},
        {"cube 12 scrambled", scrambled(graph_of(laplace3d(12)), 11), 16464, 0xdfc517ad689a4711ull},
        {"cube 16", graph_of(laplace3d(16)), 49616, 0xdc95072ac8245db1ull},
        {"strided 900", strided(900), 19075, 0x1d1fae93ef42cc55ull},
    };
    for (const Case &c : cases) {
        const QmdRun r = run_qmd(c.g);
        EXPECT_EQ(r.nsubs, c.nsubs) << c.what;
        EXPECT_EQ(perm_hash(r.perm), c.hash) << c.what;
    }
}
