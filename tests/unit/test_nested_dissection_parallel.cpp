// Multi-threaded node refinement against the serial one (bit for bit), the
// chunks of the parallel maximum and sum, the parallel array routines and
// queue, and the node uncoarsening over the memory pool.
#include <omp.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "test_nd_fixture.h"

namespace korvane::test {
namespace {

// Runs the body with 4 OpenMP threads (the test environment asks for 1).
struct FourThreads {
    // Read by its member initialiser before the constructor body sets 4, so it holds the caller's
    // count; the destructor restores it even when a failed ASSERT leaves the test early.
    int before = omp_get_max_threads();
    FourThreads() { omp_set_num_threads(4); }
    ~FourThreads() { omp_set_num_threads(before); }
};

// The node-bisection state of a graph.
struct NodeState {
    // Copies rather than pointers into the graph: refine returns a NodeState after its local
    // fixture has been destroyed.
    std::vector<Int> side, boundlist;
    Int sidewgt[3], cutweight, nbound;
    explicit NodeState(const MetisGraph &g)
        : side(g.side, g.side + g.nvert), boundlist(g.boundlist, g.boundlist + g.nbound),
          sidewgt{g.sidewgt[0], g.sidewgt[1], g.sidewgt[2]}, cutweight(g.cutweight), nbound(g.nbound) {}
};

// The lists are compared in order, so the same separator found in another sequence counts as a
// difference. EXPECT rather than ASSERT lets one run report every field that differs.
void expect_same(const NodeState &a, const NodeState &b) {
    EXPECT_EQ(a.side, b.side);
    EXPECT_EQ(a.boundlist, b.boundlist);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(a.sidewgt[s], b.sidewgt[s]);
    EXPECT_EQ(a.cutweight, b.cutweight);
    EXPECT_EQ(a.nbound, b.nbound);
}

// Two disjoint 15 x 15 grids, vertices 0..224 and 225..449.
Graph two_grids() {
    // The arrays count from 1, hence ja[k - 1] below. The loop pushes only the end of each
    // vertex's list, so it relies on a new Graph already holding the leading 1 in ia.
    const Graph one = graph_of(laplace2d(15, 15));
    Graph g;
    g.n = 2 * one.n;
    for (int copy = 0; copy < 2; ++copy)
        for (Int v = 0; v < one.n; ++v) {
            // Shifting by one.n keeps the copies apart: neighbour 2 becomes 227 in the second
            // copy, and no edge joins the two grids.
            for (Int k = one.ia[v]; k < one.ia[v + 1]; ++k) g.ja.push_back(one.ja[k - 1] + copy * one.n);
            g.ia.push_back(static_cast<Int>(g.ja.size()) + 1);
        }
    return g;
}

struct RefineCase {
    const char *name;
    Graph graph;
    std::vector<Int> vwgt;
    bool by_component;  // sides = the two components, no separator; else a multilevel bisection
};

std::vector<RefineCase> refine_cases() {
    std::vector<Int> w(600);
    // Weights repeat as 1, 3, 5, 2, 4, so the sides must be balanced by weight and not by vertex
    // count.
    for (size_t i = 0; i < w.size(); ++i) w[i] = 1 + static_cast<Int>((i * 7) % 5);
    return {{"2-D 40x40", graph_of(laplace2d(40, 40)), {}, false},
            {"3-D 10^3", graph_of(laplace3d(10)), {}, false},
            {"random weighted", random_graph(600, 0.01, 5), w, false},
            {"empty separator", two_grids(), {}, true},
            {"200 vertices", graph_of(laplace2d(10, 20)), {}, false},
            {"201 vertices", random_graph(201, 0.03, 9), {}, false}};
}

// The refinement of one case with the given thread count.
NodeState refine(const RefineCase &c, Int threadcount) {
    // Each call builds its own fixture, so the parallel run does not start from a graph the serial
    // run has already refined.
    NdFixture f(c.graph, METIS_OP_ONMETIS, c.vwgt);
    f.ctrl.threadcount = threadcount;
    MetisGraph &g = f.graph;
    if (c.by_component) {
        METIS_Allocate2WayNodePartitionMemory(&f.ctrl, &g);
        // With 450 vertices the halves are 0..224 and 225..449, exactly the two grids. No edge
        // crosses, so the sides are valid without any separator vertex.
        for (Int v = 0; v < g.nvert; ++v) g.side[v] = v < g.nvert / 2 ? 0 : 1;
        // Must follow the writing of the sides, since side weights, separator weight and boundary
        // list are derived from them and the balancing and refinement start from those values.
        METIS_Compute2WayNodePartitionParams(&f.ctrl, &g);
        METIS_FM_2WayNodeBalance(&f.ctrl, &g, 1.1f);
        METIS_FM_2WayNodeRefine_OneSided(&f.ctrl, &g, 1.1f, 8);
    } else {
        const Int total = METIS_idxsum(g.nvert, g.vwgt);
        // The second target takes the remainder, so the two always add up to the total: 201 gives
        // 100 and 101.
        const Int tw[2] = {total / 2, total - total / 2};
        METIS_MlevelNodeBisection(&f.ctrl, &g, tw, 1.1f);
        METIS_FM_2WayNodeBalance(&f.ctrl, &g, 1.1f);
        METIS_FM_2WayNodeRefine_OneSided(&f.ctrl, &g, 1.1f, 8);
        // Derives weights and boundary again from the final sides, so this branch compares
        // recomputed values, while the component branch compares those the refinement kept up to
        // date itself.
        METIS_Compute2WayNodePartitionParams(&f.ctrl, &g);
    }
    check_separator(g, false);
    // The workspace is a stack; a top other than 0 means some routine kept memory it had taken.
    EXPECT_EQ(f.ctrl.workspace.stacktop, 0);
    return NodeState(g);
}

TEST(NestedDissectionParallel, RefinementEqualsSerialBitForBit) {
    FourThreads threads;
    // With fewer threads the parallel code could run on a single one, and the comparison would
    // prove little.
    ASSERT_EQ(omp_get_max_threads(), 4);
    for (const RefineCase &c : refine_cases()) {
        SCOPED_TRACE(c.name);
        // OpenMP may use 4 threads in both runs; only ctrl.threadcount tells them apart.
        const NodeState serial = refine(c, 1);
        const NodeState parallel = refine(c, 4);
        expect_same(serial, parallel);
        if (c.by_component) {
            // Both runs agreeing is not enough here: the separator started empty and has to stay
            // so.
            EXPECT_EQ(parallel.nbound, 0);
            EXPECT_EQ(parallel.cutweight, 0);
        }
    }
}

TEST(NestedDissectionParallel, WholeDissectionEqualsSerial) {
    FourThreads threads;
    for (const Graph &graph : {graph_of(laplace2d(40, 40)), graph_of(laplace3d(12))}) {
        std::vector<Int> order[2];
        for (int k = 0; k < 2; ++k) {
            NdFixture f(graph);
            f.ctrl.threadcount = k == 0 ? 1 : 4;
            // Filled with -1, which is no valid position, so a vertex that never gets a number
            // shows up in the sorted check below.
            order[k].assign(static_cast<size_t>(graph.n), -1);
            METIS_MlevelNestedDissection(&f.ctrl, &f.graph, order[k].data(), 1.1f, graph.n);
        }
        EXPECT_EQ(order[0], order[1]);
        std::vector<Int> sorted = order[1];
        // Two equal orders could still both be wrong. Sorted, a permutation reads 0..n-1; a number
        // used twice pushes another one out and breaks the match.
        std::sort(sorted.begin(), sorted.end());
        for (Int i = 0; i < graph.n; ++i) ASSERT_EQ(sorted[i], i);
    }
}

TEST(NestedDissectionParallel, ChunksOfMaximumAndSum) {
    FourThreads threads;
    const Int n = 1000;
    const Int firsts[] = {0, 250, 500, 750, 1000};
    // Chunk c runs from first(c) up to but excluding first(c + 1), so c = 4 is asked as well and
    // must give n.
    for (Int c = 0; c <= 4; ++c) EXPECT_EQ(metis_chunk_first(c, n, 4), firsts[c]);
    // One edge x - y with vwgt[y] = 7: the largest neighbour-weight sum is 7,
    // at x alone, so a vertex left out of every chunk would show.
    for (Int x : {0, 249, 250, 499, 500, 749, 750, 999}) {
        // The values of x are the first and last vertex of each of the 4 chunks. y is 0 unless x
        // is 0 itself.
        const Int y = x == 0 ? 1 : 0;
        std::vector<Int> adjstart(n + 1), adjlist = {x < y ? y : x, x < y ? x : y};
        // Counts the end points below v. For x = 250, y = 0 the starts are 0 at vertex 0, 1 up to
        // vertex 250 and 2 after it, so each end point owns one entry and all other vertices none.
        for (Int v = 0; v <= n; ++v) adjstart[v] = (v > std::min(x, y)) + (v > std::max(x, y));
        std::vector<Int> vwgt(n, 1);
        vwgt[y] = 7;
        // 1000 chunks leave one vertex for each, and with 1500 at least 500 chunks are empty;
        // neither may change the maximum.
        for (Int nchunks : {1, 3, 4, 1000, 1500})
            EXPECT_EQ(METIS_ComputeMaxNodeGain_omp(n, adjstart.data(), adjlist.data(), vwgt.data(), nchunks), 7)
                << "x " << x << " nchunks " << nchunks;
        EXPECT_EQ(METIS_ComputeMaxNodeGain(n, adjstart.data(), adjlist.data(), vwgt.data()), 7);
    }
    std::vector<Int> x(10);
    // Values run from -20 to 61 and add up to 85, so negative terms take part in the partial sums.
    for (Int i = 0; i < 10; ++i) x[i] = i * i - 20;
    const Int sum = METIS_idxsum(10, x.data());
    // Zero chunks must still add everything, and 25 chunks outnumber the 10 values.
    for (Int nchunks : {0, 1, 3, 10, 25}) EXPECT_EQ(METIS_idxsum_omp(10, x.data(), nchunks), sum) << nchunks;
    EXPECT_EQ(METIS_idxsum_omp(0, x.data(), 4), 0);
}

TEST(NestedDissectionParallel, ArrayRoutinesAndQueue) {
    FourThreads threads;
    std::vector<Int> a(1000, 0);
    EXPECT_EQ(METIS_idxset_omp(1000, -3, a.data()), a.data());
    EXPECT_EQ(std::count(a.begin(), a.end(), -3), 1000);
    EXPECT_EQ(METIS_idxsmalloc_omp(0, 5, "test"), nullptr);
    Int *s = METIS_idxsmalloc_omp(300, 5, "test");
    EXPECT_EQ(std::count(s, s + 300, 5), 300);
    METIS_Free(s);
    for (Int flag : {0, 1}) {
        std::vector<Int> p(1000), q(1000);
        // Starting from descending values tells a routine that permutes the given contents from
        // one that first fills in 0..n-1.
        for (Int i = 0; i < 1000; ++i) p[i] = q[i] = 999 - i;
        // Both versions draw from the same generator, so it is seeded again before the second
        // call; otherwise that call would continue the sequence and give another permutation.
        std::srand(77);
        METIS_RandomPermute(1000, p.data(), flag);
        std::srand(77);
        METIS_RandomPermute_omp(1000, q.data(), flag);
        EXPECT_EQ(p, q) << "flag " << flag;
    }
    std::vector<Int> u = {5, -2, 9, 5, 0, -7, 3};
    METIS_iincsort(static_cast<Int>(u.size()), u.data());
    EXPECT_EQ(u, (std::vector<Int>{-7, -2, 0, 3, 5, 5, 9}));
    const Int lo = -1, hi = 4;
    EXPECT_LT(METIS_incint(&lo, &hi), 0);
    EXPECT_GT(METIS_incint(&hi, &lo), 0);
    EXPECT_EQ(METIS_incint(&hi, &hi), 0);

    // Both queue forms give the same order after the parallel set-up and reset.
    NdFixture f(graph_of(laplace2d(25, 40)));
    // The two gain ranges lead to the two queue forms. All gains inserted lie in -5..5, inside
    // either range.
    for (Int maxgain : {10, 600}) {
        MetisPriorityQueue q[2];
        METIS_PQueueInit(&f.ctrl, &q[0], 1000, maxgain);
        METIS_PQueueInit_omp(&f.ctrl, &q[1], 1000, maxgain);
        EXPECT_EQ(q[0].kind, q[1].kind);
        std::vector<Int> out[2];
        for (int k = 0; k < 2; ++k) {
            // The second round shows that a reset also works on a queue that has been filled and
            // emptied, not just on a new one.
            for (int round = 0; round < 2; ++round) {
                k == 0 ? METIS_PQueueReset(&q[k]) : METIS_PQueueReset_omp(&q[k]);
                // Inserts 0, 7, ..., 994, which is 143 vertices, with only 11 different gains;
                // vertex 7 gets 91 % 11 - 5 = -2. The many ties make the order among equal gains
                // part of the comparison.
                for (Int v = 0; v < 1000; v += 7) METIS_PQueueInsert(&q[k], v, (v * 13) % 11 - 5);
                for (Int v; (v = METIS_PQueueGetMax(&q[k])) != -1;) out[k].push_back(v);
            }
        }
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(out[1].size(), 2u * 143u);
        // Freed in the reverse order of the set-up, as the workspace is a stack.
        METIS_PQueueFree(&f.ctrl, &q[1]);
        METIS_PQueueFree(&f.ctrl, &q[0]);
    }
    EXPECT_EQ(f.ctrl.workspace.stacktop, 0);
}

// A fine 30 x 30 grid with a coarse graph of one matching step that carries
// a separator.
struct TwoLevels {
    NdFixture f{graph_of(laplace2d(30, 30))};
    MetisGraph *coarse = nullptr;
    explicit TwoLevels(Int threadcount) {
        f.ctrl.threadcount = threadcount;
        // One below the vertex count, so the first matching step already reaches the limit and
        // coarsening stops after a single level.
        f.ctrl.coarsenlimit = f.graph.nvert - 1;
        coarse = METIS_Coarsen2Way(&f.ctrl, &f.graph);
        METIS_InitSeparator(&f.ctrl, coarse, 1.1f);
    }
};

// Pool copy of the coarse graph: record and refinement block from the pool
// (its other arrays stay where they are); the pool ends right behind it
// plus `extra` integers.
MetisGraph *pooled_copy(MetisControl &ctrl, std::vector<Int> &pool, const MetisGraph &coarse, Int extra) {
    // ctrl keeps a raw pointer into this vector, so the caller must keep it alive and must not
    // resize it while the pool is in use.
    pool.assign(200000, 0);
    ctrl.poolbase = pool.data();
    ctrl.poolsize = static_cast<Int>(pool.size());
    ctrl.poolused = 0;
    // Copy-constructs the record in pool memory. The copied pointers still refer to the arrays of
    // `coarse`, which therefore has to outlive the copy.
    auto *pc = new (METIS_graph_malloc(&ctrl, static_cast<Int>(sizeof(MetisGraph)))) MetisGraph(coarse);
    pc->rdatawords = 0;
    EXPECT_EQ(METIS_Allocate2WayNodePartitionMemory_modified(&ctrl, pc), 0);
    // The sides live in the refinement block, which is new for the copy, so they are carried over
    // by hand before the weights and boundary are derived from them.
    std::memcpy(pc->side, coarse.side, static_cast<size_t>(coarse.nvert) * sizeof(Int));
    METIS_Compute2WayNodePartitionParams(&ctrl, pc);
    ctrl.poolsize = ctrl.poolused + extra;
    return pc;
}

TEST(NestedDissectionParallel, PoolUncoarseningEqualsOrdinary) {
    FourThreads threads;
    for (Int threadcount : {1, 4}) {
        SCOPED_TRACE(threadcount);
        // projection alone
        TwoLevels ord(threadcount), pooled(threadcount);
        METIS_Project2WayNodePartition(&ord.f.ctrl, &ord.f.graph);
        std::vector<Int> pool;
        MetisControl &pc_ctrl = pooled.f.ctrl;
        MetisGraph *pc = pooled_copy(pc_ctrl, pool, *pooled.coarse, 100000);
        MetisGraph &fine = pooled.f.graph;
        // Puts the pool copy in place of the heap-allocated coarse graph, which is then no longer
        // reachable from `fine` and is freed by hand below.
        fine.nextcoarser = pc;
        const Int fine_words = metis_node_rdata_words(fine.nvert);
        ASSERT_EQ(METIS_Project2WayNodePartition_modified(&pc_ctrl, &fine), 0);
        EXPECT_EQ(fine.nextcoarser, nullptr);
        EXPECT_EQ(fine.rdatawords, fine_words);
        // Only the fine block still counts as used: the space of the coarse record and its block
        // has been given back.
        EXPECT_EQ(pc_ctrl.poolused, metis_even(fine_words));
        expect_same(NodeState(ord.f.graph), NodeState(fine));
        check_separator(fine, true);
        // `pool` is declared after `pooled` and is destroyed first, so the fixture must not be
        // left with a pointer into it.
        fine.rdata = nullptr;  // pool memory
        METIS_FreeList(&pooled.coarse->gdata, &pooled.coarse->rdata);
        METIS_Free(pooled.coarse);

        // whole uncoarsening, and a pool too small for the finer block
        for (Int extra : {Int(100000), Int(10)}) {
            TwoLevels o(threadcount), p(threadcount);
            // Seeded the same way before each refinement, so both see the same random numbers.
            METIS_InitRandom(-1);
            METIS_Refine2WayNode(&o.f.ctrl, &o.f.graph, o.coarse, 1.1f);
            std::vector<Int> pool2;
            MetisGraph *c2 = pooled_copy(p.f.ctrl, pool2, *p.coarse, extra);
            METIS_InitRandom(-1);
            const Int status = METIS_Refine2WayNode_modified(&p.f.ctrl, &p.f.graph, c2, 1.1f);
            // Checked for both sizes: the failing run has to release its workspace too.
            EXPECT_EQ(p.f.ctrl.workspace.stacktop, 0);
            if (extra == 10) {
                EXPECT_EQ(status, -1);
                EXPECT_EQ(p.f.graph.rdata, nullptr);
            } else {
                EXPECT_EQ(status, 0);
                expect_same(NodeState(o.f.graph), NodeState(p.f.graph));
            }
            p.f.graph.rdata = nullptr;
            METIS_FreeList(&p.coarse->gdata, &p.coarse->rdata);
            METIS_Free(p.coarse);
        }
    }
}

}  // namespace
}  // namespace korvane::test
