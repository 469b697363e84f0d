// Nested-dissection permutations pinned: each entry point and scheme gives
// on fixed graphs exactly the permutation it gave when the table was made,
// so that changes made for speed cannot change an ordering unnoticed. A
// failing case prints the checksum it got.
#include <cstdint>
#include <set>
#include <string>

#include "ordering/nested_dissection.h"
#include "test_orderings_support.h"

namespace korvane::test {
namespace {

// Grid with two unknowns per node coupled to each other and to every
// unknown of the neighbouring nodes: pairs of twins, so the node entry
// compresses the graph.
Graph twin_grid(Int m) {
    const Graph g = graph_of(laplace2d(m, m));
    std::vector<std::set<Int>> adj(static_cast<size_t>(2 * g.n));
    for (Int v = 0; v < g.n; ++v)
        for (Int d = 0; d < 2; ++d) {
            // Node v owns the 0-based rows 2v and 2v + 1, while the entries put into a row are
            // 1-based.
            auto &row = adj[static_cast<size_t>(2 * v + d)];
            // Links an unknown to its twin. For v = 0 the row with d = 0 gets 2 and the row with d
            // = 1 gets 1, so no row contains itself.
            row.insert(2 * v + 2 - d);
            for (Int k = g.ia[v]; k < g.ia[v + 1]; ++k) {
                // A 1-based neighbour w owns the unknowns 2w - 1 and 2w. Both rows of v get both,
                // which gives the twins the same outside neighbours.
                row.insert(2 * g.ja[k - 1] - 1);
                row.insert(2 * g.ja[k - 1]);
            }
        }
    return graph_from_sets(adj);
}

// NodeOrd and EdgeOrd take the leaf method and leaf size as arguments. Node and Edge have no such
// parameters, so these two columns have no effect in their table rows.
enum class Entry { NodeOrd, EdgeOrd, Node, Edge };

std::uint64_t order_checksum(const Graph &g, Entry entry, std::vector<Int> options, Int leafmethod,
                             Int leafsize) {
    // The entries take writable arrays, so each run works on fresh copies and the shared graphs of
    // the table stay unchanged for the next case.
    std::vector<Int> ia = g.ia, ja = g.ja, perm(static_cast<size_t>(g.n)), iperm(perm.size());
    // Starting at -1 makes a status that is never written count as a failure.
    Int n = g.n, numbering = 1, status = -1;
    switch (entry) {
    case Entry::NodeOrd:
        status = METIS_NodeND_ord(&n, ia.data(), ja.data(), &numbering, options.data(), perm.data(),
                                  iperm.data(), 1.1f, leafmethod, leafsize);
        break;
    case Entry::EdgeOrd:
        status = METIS_EdgeND_ord(&n, ia.data(), ja.data(), &numbering, options.data(), perm.data(),
                                  iperm.data(), 1.1f, leafmethod, leafsize);
        break;
    case Entry::Node:
        status = METIS_NodeND(&n, ia.data(), ja.data(), &numbering, options.data(), perm.data(), iperm.data());
        break;
    case Entry::Edge:
        status = METIS_EdgeND(&n, ia.data(), ja.data(), &numbering, options.data(), perm.data(), iperm.data());
        break;
    }
    EXPECT_EQ(status, 0);
    // Checked before hashing, so a broken permutation is reported as such and not just as another
    // checksum. Hashing perm alone is enough, because iperm is then determined by it.
    expect_inverse_pair(perm, iperm);
    return perm_hash(perm);
}

TEST(NestedDissectionPinned, PermutationsAsRecorded) {
    // As in METIS, a leading 0 asks for the built-in defaults and the remaining entries are not
    // used; a leading 1 makes them count.
    const std::vector<Int> caller = {1, 3, 1, 2, 0, 1, 200, 1}, defaults = {0, 0, 0, 0, 0, 0, 0, 0};
    const Graph grid = graph_of(laplace2d(70, 70)), cube = graph_of(laplace3d(16));
    // Permutations and random graphs are made from fixed seeds. Changing a seed, a size or a
    // generator changes the input and with it the checksum, even if the ordering code is
    // untouched.
    const Graph shuffled = relabel(graph_of(laplace2d(45, 45)), random_permutation(45 * 45, 7), 11);
    const Graph twins = twin_grid(30), sparse = random_graph(700, 0.008, 5);
    const Graph small = graph_of(laplace2d(40, 40));
    struct Case {
        const char *name;
        // Points to one of the graphs above, which live until the end of the test, so cases can
        // share a graph without copying it.
        const Graph *g;
        Entry entry;
        std::vector<Int> options;
        Int leafmethod, leafsize;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"grid node", &grid, Entry::NodeOrd, caller, 3, 200, 0x8563627c511c30f7ull},
        {"grid edge", &grid, Entry::EdgeOrd, defaults, 3, 200, 0xb87291a9774f556bull},
        {"cube node", &cube, Entry::NodeOrd, caller, 3, 200, 0x7aec6c302a6c18f1ull},
        {"cube edge", &cube, Entry::EdgeOrd, defaults, 3, 200, 0x519db38eb0fde209ull},
        {"shuffled node", &shuffled, Entry::NodeOrd, caller, 3, 200, 0x36ae32e0f420e9c8ull},
        {"shuffled edge", &shuffled, Entry::EdgeOrd, defaults, 3, 200, 0x3fa8744972b4202cull},
        {"twins node defaults", &twins, Entry::Node, defaults, 1, 200, 0x494516d6cf48d1abull},
        {"twins edge defaults", &twins, Entry::Edge, defaults, 1, 200, 0x77553b9d56554ea3ull},
        {"random node defaults", &sparse, Entry::Node, defaults, 1, 200, 0xd2c581ad20f9383ull},
        {"random edge", &sparse, Entry::EdgeOrd, defaults, 2, 100, 0x973c3ccd54e19359ull},
        {"random matching", &small, Entry::NodeOrd, {1, 1, 1, 1, 0, 1, -1, 1}, 3, 100, 0xb9c9f4e7ab1a0e05ull},
        {"heavy edges, two-sided", &small, Entry::NodeOrd, {1, 2, 1, 3, 0, 0, -1, 1}, 1, 100, 0xe80aa3cfc176e2dbull},
        {"sorted heavy edges, both orders", &small, Entry::NodeOrd, {1, 4, 1, 4, 0, 1, -1, 1}, 3, 100, 0xbc0ba96764464e75ull},
        {"grown separator, equal weights", &small, Entry::NodeOrd, {1, 3, 2, 5, 0, 0, -1, 1}, 3, 100, 0x33b0220a4809d6fbull},
        {"components, three separators", &twins, Entry::NodeOrd, {1, 3, 1, 2, 0, 3, -1, 3}, 4, 80, 0x669ce5967c146ca7ull},
        {"pruned", &sparse, Entry::NodeOrd, {1, 3, 1, 1, 0, 0, 3, 1}, 3, 100, 0x380cf8f69c656c2full},
    };
    for (const Case &c : cases) {
        // A mismatch does not stop the loop: the remaining cases still run, so one run shows which
        // schemes a change affects. After an intended change the printed value is the new table
        // entry.
        const std::uint64_t got = order_checksum(*c.g, c.entry, c.options, c.leafmethod, c.leafsize);
        EXPECT_EQ(got, c.expected) << c.name << ": checksum 0x" << std::hex << got;
    }
}

}  // namespace
}  // namespace korvane::test
