// A nested-dissection graph record over a test graph, with its control
// record (the node entry's schemes, or the edge entry's) and work stack.
#pragma once

#include <utility>

#include "ordering/nd_internal.h"
#include "test_orderings_support.h"

namespace korvane::test {

// A MetisGraph over 0-based copies of a test graph, with its control record
// and work stack, released at the end of the test.
struct NdFixture {
    std::vector<Int> ia, ja;
    MetisControl ctrl;
    MetisGraph graph;
    std::vector<Int> vwgt;
    // With vertex weights `w` (one per vertex) when given.
    explicit NdFixture(const Graph &g, Int operation = METIS_OP_ONMETIS, std::vector<Int> w = {})
        : vwgt(std::move(w)) {
        ia = g.ia;
        ja = g.ja;
        for (Int &x : ia) --x;
        for (Int &x : ja) --x;
        ja.push_back(0);  // keep data() valid for graphs without edges
        METIS_SetUpGraph(&graph, operation, g.n, 1, ia.data(), ja.data(), vwgt.empty() ? nullptr : vwgt.data(),
                         nullptr, vwgt.empty() ? 0 : 2);
        ctrl.operation = operation;
        ctrl.CType = 3;
        ctrl.inittype = 1;
        ctrl.refinetype = operation == METIS_OP_ONMETIS ? 2 : 1;
        ctrl.orderflags = 0;
        ctrl.nbisections = 1;
        ctrl.coarsenlimit = operation == METIS_OP_ONMETIS ? 100 : 20;
        ctrl.vwgtlimit = static_cast<Int>(
            1.5 * static_cast<double>(METIS_idxsum(g.n, graph.vwgt) / ctrl.coarsenlimit));
        ctrl.leafmethod = 3;
        ctrl.leafsize = 200;
        METIS_InitRandom(-1);
        METIS_AllocateWorkSpace(&ctrl, &graph, 2);
    }
    ~NdFixture() {
        METIS_FreeWorkSpace(&ctrl, &graph);
        METIS_FreeList(&graph.gdata, &graph.rdata, &graph.label);
    }
};

// Checks that side 2 separates side 0 from side 1 and that the refinement
// quantities agree with the sides.
inline void check_separator(const MetisGraph &g, bool expect_both_sides) {
    Int sw[3] = {0, 0, 0}, nsep = 0;
    for (Int v = 0; v < g.nvert; ++v) {
        ASSERT_GE(g.side[v], 0);
        ASSERT_LE(g.side[v], 2);
        sw[g.side[v]] += g.vwgt[v];
        if (g.side[v] == 2) {
            ++nsep;
            ASSERT_GE(g.boundpos[v], 0);
            EXPECT_EQ(g.boundlist[g.boundpos[v]], v);
            Int nb[2] = {0, 0};
            for (Int j = g.adjstart[v]; j < g.adjstart[v + 1]; ++j)
                if (g.side[g.adjlist[j]] != 2) nb[g.side[g.adjlist[j]]] += g.vwgt[g.adjlist[j]];
            EXPECT_EQ(g.nodeinfo[v].nbrwgt[0], nb[0]);
            EXPECT_EQ(g.nodeinfo[v].nbrwgt[1], nb[1]);
            continue;
        }
        for (Int j = g.adjstart[v]; j < g.adjstart[v + 1]; ++j) {
            const Int s = g.side[g.adjlist[j]];
            EXPECT_TRUE(s == 2 || s == g.side[v]) << "edge " << v << "-" << g.adjlist[j];
        }
    }
    EXPECT_EQ(g.nbound, nsep);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(g.sidewgt[s], sw[s]);
    EXPECT_EQ(g.cutweight, sw[2]);
    if (expect_both_sides) {
        EXPECT_GT(sw[0], 0);
        EXPECT_GT(sw[1], 0);
        const Int total = sw[0] + sw[1] + sw[2];
        EXPECT_LT(sw[2], total / 5);
    }
}

}  // namespace korvane::test
