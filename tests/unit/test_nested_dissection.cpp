// Nested-dissection entry points: valid inverse permutations in both
// numberings, the caller's graph left as given, fill close to AMD and far
// below the natural order on grids, dense vertices last, reproducibility,
// tiny and disconnected graphs, and the failure path.
#include <cstdio>
#include <string>

#include "ordering/nested_dissection.h"
#include "test_orderings_support.h"

namespace korvane::test {
namespace {

// Slots 1, 2 and 3 hold the coarsening, initial partition and refinement types, as the messages in
// the failure test show. Refinement type 2 suits the node entry but is rejected by the edge entry,
// so the tests pair Entry::Edge with all-zero options instead.
const Int kCallerOptions[8] = {1, 3, 1, 2, 0, 1, 200, 1};

// Both vectors are 1-based by the time run_nd returns them, whatever numbering the entry point was
// given.
struct NdResult {
    Int status = 0;
    std::vector<Int> perm, iperm;
};

enum class Entry { Node, Edge };

// Runs an entry point on a copy of g (1-based) and checks that the copy is
// unchanged afterwards.
NdResult run_nd(const Graph &g, Entry entry, const Int *options, Int leafmethod = 3,
                Int leafsize = 200, Int numbering = 1) {
    std::vector<Int> ia = g.ia, ja = g.ja;
    if (numbering != 1) {
        for (Int &x : ia) --x;
        for (Int &x : ja) --x;
    }
    // Taken after the shift, so the comparison below is made in the numbering the entry point
    // received. It runs whatever the status is, which lets the failure test rely on it too.
    const std::vector<Int> ia0 = ia, ja0 = ja;
    std::vector<Int> opts(options, options + 8);
    NdResult r;
    // The filler lies outside every valid position: an entry left unwritten stays -7, or becomes
    // -6 after the 0-based shift, and so cannot pass for a position in 1..n.
    r.perm.assign(static_cast<size_t>(g.n), -7);
    r.iperm.assign(static_cast<size_t>(g.n), -7);
    Int n = g.n;
    auto fn = entry == Entry::Node ? METIS_NodeND_ord : METIS_EdgeND_ord;
    r.status = fn(&n, ia.data(), ja.empty() ? nullptr : ja.data(), &numbering, opts.data(),
                  r.perm.data(), r.iperm.data(), 1.1f, leafmethod, leafsize);
    EXPECT_EQ(ia, ia0);
    EXPECT_EQ(ja, ja0);
    // Bring 0-based results back to 1-based, so that callers need only one form of check.
    if (numbering != 1) {
        for (Int &x : r.perm) ++x;
        for (Int &x : r.iperm) ++x;
    }
    return r;
}

Graph grid2d(Int m) { return graph_of(laplace2d(m, m)); }
Graph grid3d(Int m) { return graph_of(laplace3d(m)); }

// AMD reference order: SuiteSparse amd_l_order through the library's "amd"
// reorder callback without scaling (the unit binary links only the library).
std::vector<Int> amd_order_of(const Graph &g) { return amd_reference(g); }

TEST(NestedDissectionEntry, InversePermutationsInBothNumberings) {
    const Graph g = grid2d(23);
    for (Entry e : {Entry::Node, Entry::Edge})
        for (Int numbering : {1, 0}) {
            const Int opts0[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            const NdResult r = run_nd(g, e, e == Entry::Node ? kCallerOptions : opts0, 3, 200, numbering);
            EXPECT_EQ(r.status, 0);
            expect_inverse_pair(r.perm, r.iperm);
        }
}

TEST(NestedDissectionEntry, FillFarBelowNaturalAndCloseToAmdOnGrids) {
    const Int opts0[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char *name;
        Graph g;
    };
    const Case cases[] = {{"2-D 60x60", grid2d(60)}, {"3-D 16^3", grid3d(16)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Int natural = cholesky_fill(c.g, identity_order(c.g.n));
        const Int amd = cholesky_fill(c.g, amd_order_of(c.g));
        for (Entry e : {Entry::Node, Entry::Edge})
            for (Int leaf : {1, 3}) {
                const NdResult r = run_nd(c.g, e, e == Entry::Node ? kCallerOptions : opts0, leaf);
                // ASSERT rather than EXPECT: after a failure perm may still hold the -7 filler,
                // which must not reach cholesky_fill as vertex numbers.
                ASSERT_EQ(r.status, 0);
                expect_inverse_pair(r.perm, r.iperm);
                const Int nd = cholesky_fill(c.g, r.perm);
                // Two bounds, both strict: less than half the natural fill, and less than one and
                // a half times the AMD fill. The integer division rounds down, so an AMD fill of
                // 1001 gives a limit of 1501.
                EXPECT_LT(2 * nd, natural) << "entry " << int(e) << " leaf " << leaf;
                EXPECT_LT(nd, amd + amd / 2) << "entry " << int(e) << " leaf " << leaf;
            }
    }
}

TEST(NestedDissectionEntry, EveryLeafMethodGivesAValidOrder) {
    const Graph g = grid2d(30);
    for (Int leaf : {0, 1, 2, 3, 4, 5}) {
        const NdResult r = run_nd(g, Entry::Node, kCallerOptions, leaf, 50);
        EXPECT_EQ(r.status, 0);
        expect_inverse_pair(r.perm, r.iperm);
    }
}

TEST(NestedDissectionEntry, ReproducibleAcrossRuns) {
    // 729 is 9 cubed, the vertex count of the grid; the permutation length must follow if the grid
    // size changes.
    const Graph g = relabel(grid3d(9), random_permutation(729, 5), 6);
    const Int opts0[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (Entry e : {Entry::Node, Entry::Edge}) {
        const Int *o = e == Entry::Node ? kCallerOptions : opts0;
        // Both runs share one process and start from fresh copies of the graph and options, so
        // state carried over from the first call, such as a random generator that is not reseeded,
        // would show up as a difference.
        const NdResult a = run_nd(g, e, o), b = run_nd(g, e, o);
        EXPECT_EQ(a.perm, b.perm);
        EXPECT_EQ(a.iperm, b.iperm);
    }
}

TEST(NestedDissectionEntry, DenseVerticesAreNumberedLast) {
    // 2-D grid plus two hubs joined to every grid vertex: their degree is
    // far above 20 times the average, so they take positions n-1 (the
    // smaller number) and n-2.
    const Int m = 30, ng = m * m;
    // Slots are 0-based by vertex, while the sets hold 1-based neighbour numbers.
    std::vector<std::set<Int>> adj(static_cast<size_t>(ng + 2));
    const Graph base = grid2d(m);
    for (Int v = 1; v <= ng; ++v)
        for (Int k = base.ia[v - 1]; k < base.ia[v]; ++k) adj[v - 1].insert(base.ja[k - 1]);
    // hubs get the numbers 5 and ng+2; shift the grid vertices >= 5 up by one
    std::vector<std::set<Int>> adj2(static_cast<size_t>(ng + 2));
    // Leaves 5 and ng+2 free for the hubs: grid vertices 1..4 keep their numbers and 5..900 become
    // 6..901, so the hubs are 5 and 902.
    auto id = [](Int v) { return v < 5 ? v : v + 1; };
    for (Int v = 1; v <= ng; ++v)
        for (Int w : adj[v - 1]) adj2[id(v) - 1].insert(id(w));
    // Each hub gets degree 900 and the hubs are not joined to each other. The grid contributes
    // 3480 adjacency entries and the hubs 3600, so the average over 902 vertices is about 7.8, and
    // 20 times that is about 157.
    for (Int hub : {Int(5), ng + 2})
        for (Int v = 1; v <= ng; ++v) {
            adj2[hub - 1].insert(id(v));
            adj2[id(v) - 1].insert(hub);
        }
    const Graph g = graph_from_sets(adj2);
    const NdResult r = run_nd(g, Entry::Node, kCallerOptions);
    ASSERT_EQ(r.status, 0);
    expect_inverse_pair(r.perm, r.iperm);
    // In 1-based positions, hub 5 comes at 902 and hub 902 at 901.
    EXPECT_EQ(r.iperm[5 - 1], g.n);
    EXPECT_EQ(r.iperm[ng + 2 - 1], g.n - 1);
}

TEST(NestedDissectionEntry, TinyGraphs) {
    const Int opts0[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // n = 0: nothing is written.
    {
        Int n = 0, numbering = 1, ia[1] = {1}, perm[1] = {-5}, iperm[1] = {-5};
        std::vector<Int> o(kCallerOptions, kCallerOptions + 8);
        EXPECT_EQ(METIS_NodeND_ord(&n, ia, nullptr, &numbering, o.data(), perm, iperm, 1.1f, 3, 200), 0);
        // Status 0 is expected although these options carry refinement type 2, which the edge
        // entry rejects on a real graph: an empty graph has to succeed before the schemes matter.
        EXPECT_EQ(METIS_EdgeND_ord(&n, ia, nullptr, &numbering, o.data(), perm, iperm, 1.1f, 3, 200), 0);
        EXPECT_EQ(ia[0], 1);
        EXPECT_EQ(perm[0], -5);
    }
    // The first two graphs have no edges, the case for which run_nd passes a null adjacency
    // pointer. In the last one vertex 2 is isolated between two joined vertices.
    const Graph cases[] = {graph_from_edges(1, {}), graph_from_edges(2, {}),
                           graph_from_edges(2, {{1, 2}}), graph_from_edges(3, {{1, 3}})};
    for (const Graph &g : cases)
        for (Entry e : {Entry::Node, Entry::Edge})
            for (const Int *o : {kCallerOptions, opts0}) {
                const NdResult r = run_nd(g, e, e == Entry::Node ? o : opts0);
                EXPECT_EQ(r.status, 0);
                expect_inverse_pair(r.perm, r.iperm);
            }
}

TEST(NestedDissectionEntry, DisconnectedGraphs) {
    // Three grids of different sizes, two isolated vertices, interleaved
    // numbering; with and without the per-component dissection.
    std::vector<std::pair<Int, Int>> edges;
    const Int sizes[3] = {12, 25, 7};
    Int base = 0;
    for (Int s : sizes) {
        for (Int i = 0; i < s; ++i)
            for (Int j = 0; j < s; ++j) {
                // Row-major number within the current grid, offset by the vertices of earlier
                // grids. In the second grid base is 144, so i = 1, j = 0 gives 170, which is also
                // v + s for vertex 145 above it.
                const Int v = base + i * s + j + 1;
                // The bounds keep edges from wrapping into the next row or the next grid, which
                // would join the components. Each edge is listed once.
                if (j + 1 < s) edges.push_back({v, v + 1});
                if (i + 1 < s) edges.push_back({v, v + s});
            }
        base += s * s;
    }
    // 144 + 625 + 49 grid vertices make 818; numbers 819 and 820 get no edges.
    const Int n = base + 2;
    const Graph g = relabel(graph_from_edges(n, edges), random_permutation(n, 11), 12);
    const Int ccopts[8] = {1, 3, 1, 2, 0, 3, -1, 1};
    const Int opts0[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (const Int *o : {kCallerOptions, ccopts, opts0})
        for (Entry e : {Entry::Node, Entry::Edge}) {
            const NdResult r = run_nd(g, e, e == Entry::Node ? o : opts0, 3, 40);
            EXPECT_EQ(r.status, 0);
            expect_inverse_pair(r.perm, r.iperm);
            EXPECT_LT(cholesky_fill(g, r.perm), cholesky_fill(g, identity_order(n)));
        }
}

TEST(NestedDissectionEntry, UnknownCoarseningSchemeFailsAndRestoresTheGraph) {
    const Graph g = grid2d(40);
    // Slot 0 stays nonzero because a zero there makes METIS take its defaults and ignore the other
    // slots. Each array below is wrong in one scheme only for the entry it is given to, so a
    // single message is expected.
    const Int bad[8] = {1, 7, 1, 2, 0, 0, 0, 1};
    testing::internal::CaptureStdout();
    const NdResult r = run_nd(g, Entry::Node, bad);  // checks the graph is restored
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.status, -1);
    // The whole captured output is compared, so extra printing on this path would also fail the
    // test.
    EXPECT_EQ(out, "Error! Unknown CType: 7\n");
    const Int badinit[8] = {1, 3, 9, 2, 0, 0, 0, 1};
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_nd(g, Entry::Node, badinit).status, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error! Unknown initial partition type: 9\n");
    const Int badrefine[8] = {1, 3, 1, 2, 0, 0, 0, 0};
    testing::internal::CaptureStdout();
    // The same refinement type 2 that the node entry accepts in kCallerOptions.
    EXPECT_EQ(run_nd(g, Entry::Edge, badrefine).status, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error! Unknown refinement type: 2\n");
}

TEST(NestedDissectionEntry, CompressionGivesTwinsConsecutivePositions) {
    // Each vertex of a 20x20 grid is replaced by a clique of 3 adjacent
    // twins that share all neighbours: compression leaves 400 supervertices.
    const Int m = 20, t = 3, nb = m * m, n = nb * t;
    const Graph base = grid2d(m);
    std::vector<std::pair<Int, Int>> edges;
    // v is 1-based and the copy index c is 0-based, so grid vertex 2 becomes vertices 4, 5 and 6.
    auto vid = [&](Int v, Int c) { return (v - 1) * t + c + 1; };
    for (Int v = 1; v <= nb; ++v) {
        for (Int a = 0; a < t; ++a)
            for (Int b = a + 1; b < t; ++b) edges.push_back({vid(v, a), vid(v, b)});
        for (Int k = base.ia[v - 1]; k < base.ia[v]; ++k) {
            const Int w = base.ja[k - 1];
            // base lists each edge from both ends; taking it only from the smaller end adds its
            // nine copy-to-copy edges once.
            if (w > v)
                for (Int a = 0; a < t; ++a)
                    for (Int b = 0; b < t; ++b) edges.push_back({vid(v, a), vid(w, b)});
        }
    }
    const Graph g = graph_from_edges(n, edges);
    const Int opts0[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const NdResult r = run_nd(g, Entry::Node, opts0);
    ASSERT_EQ(r.status, 0);
    expect_inverse_pair(r.perm, r.iperm);
    for (Int v = 1; v <= nb; ++v) {
        std::vector<Int> pos;
        for (Int c = 0; c < t; ++c) pos.push_back(r.iperm[vid(v, c) - 1]);
        std::sort(pos.begin(), pos.end());
        // The positions are distinct, as checked above, so a spread of 2 among three of them means
        // they are consecutive: 7, 9, 8 sorts to 7..9. The order inside a group is left free.
        EXPECT_EQ(pos.back() - pos.front(), t - 1) << "supervertex " << v;
    }
}

}  // namespace
}  // namespace korvane::test
