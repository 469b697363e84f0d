// Building blocks of the nested dissection: work stack, priority queue,
// sorts and permutations, coarsening invariants, separators that really
// separate, minimum vertex cover, minimum degree and RCM leaves, graph
// compression, pruning and components.
#include <functional>
#include <map>
#include <random>

#include "test_nd_fixture.h"

namespace korvane::test {
namespace {

Graph grid2d(Int m) { return graph_of(laplace2d(m, m)); }

// Requests are counted, not tracked by pointer: a free names a length, so blocks must go back in
// reverse order with the lengths they were asked for. Only then does stacktop return to 0.
TEST(NestedDissectionParts, WorkStackSizingAndDiscipline) {
    NdFixture f(graph_of(laplace2d(25, 40)));  // 1000 vertices
    EXPECT_EQ(f.ctrl.workspace.stacksize, 15086);
    Int *a = METIS_idxwspacemalloc(&f.ctrl, 3);
    Int *b = METIS_idxwspacemalloc(&f.ctrl, 1);
    // The request for 3 entries takes 4, so b starts four entries after a. Code that computes
    // stack needs by hand has to allow for this rounding.
    EXPECT_EQ(b - a, 4);
    METIS_idxwspacefree(&f.ctrl, 1);
    METIS_idxwspacefree(&f.ctrl, 3);
    EXPECT_EQ(f.ctrl.workspace.stacktop, 0);
    // A heap request of length zero gives a null pointer rather than an empty block, so callers
    // must not dereference the result for an empty array.
    EXPECT_EQ(METIS_idxmalloc(0, "test"), nullptr);
}

// Checks which form a queue takes, how ties come out, and what freeing restores. The control is
// built by hand around a local vector, so the stack limits can be moved freely between the blocks.
TEST(NestedDissectionParts, PriorityQueueFormsAndOrder) {
    MetisControl ctrl;
    ctrl.workspace.stacksize = 100000;
    std::vector<Int> stack(100000);
    ctrl.workspace.stack = stack.data();
    struct Form {
        Int capacity, maxgain, kind;
    };
    // The three forms sit on both sides of the limits. Capacity 500 with maxgain 500 still gets
    // the bucket form (kind 1); one vertex fewer or one gain more gives the heap form (kind 2).
    for (Form f : {Form{499, 10, 2}, Form{500, 500, 1}, Form{500, 501, 2}}) {
        MetisPriorityQueue q;
        METIS_PQueueInit(&ctrl, &q, f.capacity, f.maxgain);
        EXPECT_EQ(q.kind, f.kind);
        // An empty queue answers -1 both to taking and to looking, which callers use as the end
        // signal; -1 is therefore never a valid vertex.
        EXPECT_EQ(METIS_PQueueGetMax(&q), -1);
        EXPECT_EQ(METIS_PQueueSeeMax(&q), -1);
        METIS_PQueueFree(&ctrl, &q);
        EXPECT_EQ(ctrl.workspace.stacktop, 0);
    }
    {
        MetisPriorityQueue q;
        METIS_PQueueInit(&ctrl, &q, 600, 10);
        // All three vertices get gain 4, so the order shows the tie rule of the bucket form: last
        // in, first out. Inserting 3, 7, 5 gives back 5, 7, 3. Orderings depend on this rule, so a
        // change here changes permutations.
        for (Int v : {3, 7, 5}) METIS_PQueueInsert(&q, v, 4);
        EXPECT_EQ(METIS_PQueueGetMax(&q), 5);
        EXPECT_EQ(METIS_PQueueGetMax(&q), 7);
        EXPECT_EQ(METIS_PQueueGetMax(&q), 3);
        EXPECT_EQ(METIS_PQueueGetMax(&q), -1);
        METIS_PQueueFree(&ctrl, &q);
    }
    {
        MetisPriorityQueue q;
        // Capacity 10 selects the heap form. Taking the top must also reset its heappos entry to
        // -1, since a stale position would make a later insert or delete of vertex 4 work on the
        // wrong slot.
        METIS_PQueueInit(&ctrl, &q, 10, 10);
        METIS_PQueueInsert(&q, 4, 2);
        EXPECT_EQ(METIS_PQueueGetMax(&q), 4);
        EXPECT_EQ(q.count, 0);
        EXPECT_EQ(q.heappos[4], -1);
        METIS_PQueueFree(&ctrl, &q);
    }
    // Short stack: the bucket form takes ordinary allocations.
    ctrl.workspace.stacktop = ctrl.workspace.stacksize - 100;
    MetisPriorityQueue q;
    METIS_PQueueInit(&ctrl, &q, 600, 10);
    // With just 100 entries left the queue cannot live on the stack. It then owns its memory, and
    // freeing it must leave stacktop where it was because nothing was taken from there.
    EXPECT_EQ(q.ownsmemory, 1);
    METIS_PQueueFree(&ctrl, &q);
    EXPECT_EQ(ctrl.workspace.stacktop, ctrl.workspace.stacksize - 100);
}

// Runs random operations on the queue and on a plain map side by side. The map is the truth: it
// supplies the old gain that delete and update need, and its maximum is found by a full scan.
TEST(NestedDissectionParts, PriorityQueueAgreesWithReference) {
    MetisControl ctrl;
    std::vector<Int> stack(200000);
    ctrl.workspace.stack = stack.data();
    ctrl.workspace.stacksize = 200000;
    for (Int capacity : {300, 2000}) {  // heap and bucket forms
        const Int maxgain = 40;
        MetisPriorityQueue q;
        METIS_PQueueInit(&ctrl, &q, capacity, maxgain);
        std::map<Int, Int> key;  // vertex -> gain
        std::mt19937_64 rng(capacity);
        // The remainder runs from 0 to 80, so the gains cover -40 to 40 with both ends included,
        // the whole range the queue was set up for.
        auto rgain = [&] { return static_cast<Int>(rng() % (2 * maxgain + 1)) - maxgain; };
        for (int step = 0; step < 20000; ++step) {
            const Int v = static_cast<Int>(rng() % capacity);
            const int op = static_cast<int>(rng() % 5);
            auto it = key.find(v);
            // A vertex that is not queued is inserted whatever op says. The other branches can
            // therefore rely on the vertex being present and on the queue not being empty.
            if (it == key.end()) {
                const Int g = rgain();
                METIS_PQueueInsert(&q, v, g);
                key[v] = g;
            } else if (op == 0) {
                METIS_PQueueDelete(&q, v, it->second);
                key.erase(it);
            } else if (op == 1) {
                const Int g = rgain();
                METIS_PQueueUpdate(&q, v, it->second, g);
                it->second = g;
            } else if (op == 2 && it->second < maxgain) {
                // Picks a strictly larger gain within the range. From gain 38 the remainder is
                // taken modulo 2, giving 39 or 40. The guard against gain 40 keeps the modulus
                // from being zero; such a vertex falls through to the removal branch.
                const Int g = it->second + 1 + static_cast<Int>(rng() % (maxgain - it->second));
                METIS_PQueueUpdateUp(&q, v, it->second, g);
                it->second = g;
            } else {
                // Starts one below the lowest possible gain, so a map whose entries are all at -40
                // still yields -40.
                Int best = -maxgain - 1;
                for (auto &kv : key) best = std::max(best, kv.second);
                const Int top = METIS_PQueueSeeMax(&q);
                ASSERT_NE(top, -1);
                // The gain of the top is compared, not the vertex, because several vertices can
                // share the best gain. Looking and taking must still agree on which one it is.
                ASSERT_EQ(key[top], best);
                ASSERT_EQ(METIS_PQueueGetMax(&q), top);
                key.erase(top);
            }
            ASSERT_EQ(q.count, static_cast<Int>(key.size()));
        }
        METIS_PQueueFree(&ctrl, &q);
        EXPECT_EQ(ctrl.workspace.stacktop, 0);
    }
}

TEST(NestedDissectionParts, PermuteSortAndBucketSort) {
    std::vector<Int> p(5);
    METIS_InitRandom(-1);
    // The last argument asks for the identity to be filled in first. Four entries are written and
    // the fifth keeps its initial 0, which shows that nothing past the given length is touched.
    METIS_RandomPermute(4, p.data(), 1);
    EXPECT_EQ(p, (std::vector<Int>{0, 1, 2, 3, 0}));
    METIS_RandomPermute(5, p.data(), 1);
    EXPECT_EQ(p, (std::vector<Int>{0, 1, 2, 3, 4}));
    // Of two equal maxima the first index wins: 7 stands at 1 and 2, and the answer is 1.
    EXPECT_EQ(METIS_idxamax(3, std::vector<Int>{3, 7, 7}.data()), 1);
    EXPECT_EQ(metis_log2(1), 0);
    EXPECT_EQ(metis_log2(2), 1);
    // The logarithm is rounded down: 1023 lies between 512 and 1024, so the result is 9.
    EXPECT_EQ(metis_log2(1023), 9);

    std::mt19937_64 rng(3);
    // Lengths 0 to 79 take in the empty and the one-element array as well as longer ones. With
    // seven possible keys, duplicates are frequent.
    for (Int n = 0; n < 80; ++n) {
        std::vector<MetisKeyValue> kv(static_cast<size_t>(n));
        std::multiset<std::pair<Int, Int>> before;
        for (Int i = 0; i < n; ++i) {
            // The value is the original index, which makes each pair unique. Comparing the
            // multisets then shows a lost, doubled or torn pair, while equal keys may come out in
            // any order.
            kv[i] = {static_cast<Int>(rng() % 7), i};
            before.insert({kv[i].key, kv[i].val});
        }
        // The sort must not print anything, so its output is captured and compared with the empty
        // string.
        testing::internal::CaptureStdout();
        METIS_ikeysort(n, kv.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        std::multiset<std::pair<Int, Int>> after;
        for (Int i = 0; i < n; ++i) {
            after.insert({kv[i].key, kv[i].val});
            if (i > 0) {
                EXPECT_LE(kv[i - 1].key, kv[i].key);
            }
        }
        EXPECT_EQ(before, after);
    }
    const std::vector<Int> keys{2, 0, 2, 1, 0, 2};
    const std::vector<Int> order{5, 4, 3, 2, 1, 0};
    std::vector<Int> out(6);
    // The sort is stable with respect to order, not to the index. Going through 5, 4, 3, 2, 1, 0,
    // key 0 collects 4, 1, key 1 collects 3 and key 2 collects 5, 2, 0.
    METIS_BucketSortKeysInc(6, 2, keys.data(), order.data(), out.data());
    EXPECT_EQ(out, (std::vector<Int>{4, 1, 3, 5, 2, 0}));
}

// Walks the coarsening chain below g and checks each step.
void check_chain(const MetisGraph *fine, const MetisControl &ctrl) {
    Int levels = 0;
    for (const MetisGraph *g = fine; g->nextcoarser != nullptr; g = g->nextcoarser, ++levels) {
        const MetisGraph *c = g->nextcoarser;
        // The back link is needed to walk from the coarsest graph up again. A failed ASSERT leaves
        // just this helper, so the calling test goes on to its own cleanup.
        ASSERT_EQ(c->nextfiner, g);
        // Inverts coarsemap: members[cv] lists the fine vertices merged into cv. The range checks
        // below come before the indexing they protect.
        std::vector<std::vector<Int>> members(static_cast<size_t>(c->nvert));
        for (Int v = 0; v < g->nvert; ++v) {
            ASSERT_GE(g->coarsemap[v], 0);
            ASSERT_LT(g->coarsemap[v], c->nvert);
            members[g->coarsemap[v]].push_back(v);
        }
        Int wsum = 0;
        for (Int cv = 0; cv < c->nvert; ++cv) {
            const auto &m = members[cv];
            ASSERT_TRUE(m.size() == 1 || m.size() == 2) << "coarse vertex " << cv;
            if (m.size() == 2) {  // matched vertices are adjacent (or a lone vertex paired by SHEM)
                bool adjacent = false;
                for (Int j = g->adjstart[m[0]]; j < g->adjstart[m[0] + 1]; ++j)
                    adjacent |= g->adjlist[j] == m[1];
                const bool lone = g->adjstart[m[0]] == g->adjstart[m[0] + 1] ||
                                  g->adjstart[m[1]] == g->adjstart[m[1] + 1];
                EXPECT_TRUE(adjacent || lone);
                if (adjacent && !lone) {
                    // Two unit-weight vertices already weigh 2, so the bound is not allowed to
                    // fall below that even if vwgtlimit is smaller. Pairs with an isolated vertex
                    // are left out of this check.
                    EXPECT_LE(c->vwgt[cv], std::max(ctrl.vwgtlimit, Int(2)));
                }
            }
            Int w = 0;
            for (Int v : m) w += g->vwgt[v];
            EXPECT_EQ(c->vwgt[cv], w);
            wsum += c->vwgt[cv];
        }
        EXPECT_EQ(wsum, METIS_idxsum(g->nvert, g->vwgt));
        // Coarse edges = summed fine edges between groups, no self entries.
        std::map<std::pair<Int, Int>, Int> expect, got;
        for (Int v = 0; v < g->nvert; ++v)
            for (Int j = g->adjstart[v]; j < g->adjstart[v + 1]; ++j) {
                const Int a = g->coarsemap[v], b = g->coarsemap[g->adjlist[j]];
                // Two fine edges of weight 1 between groups a and b become one coarse entry of
                // weight 2. Each edge is stored from both ends, so {a, b} and {b, a} are both
                // built. Edges inside a group disappear.
                if (a != b) expect[{a, b}] += g->ewgt[j];
            }
        for (Int cv = 0; cv < c->nvert; ++cv) {
            Int wd = 0;
            for (Int j = c->adjstart[cv]; j < c->adjstart[cv + 1]; ++j) {
                EXPECT_NE(c->adjlist[j], cv);
                // The assignment below would silently overwrite a repeated neighbour, so
                // duplicates have to be caught before it.
                EXPECT_EQ(got.count({cv, c->adjlist[j]}), 0u);
                got[{cv, c->adjlist[j]}] = c->ewgt[j];
                wd += c->ewgt[j];
            }
            EXPECT_EQ(c->wdegree[cv], wd);
        }
        EXPECT_EQ(got, expect);
        EXPECT_EQ(c->nadj, static_cast<Int>(got.size()));
    }
    // Without this, a graph that was never coarsened would pass, as the loop would not run at all.
    EXPECT_GE(levels, 1);
}

TEST(NestedDissectionParts, CoarseningInvariants) {
    struct Case {
        const char *name;
        Graph g;
        Int ctype;
    };
    Graph disc = grid2d(30);
    // Row indices are 0-based while the entries stay 1-based, as graph_from_sets takes them. The
    // lambda finishes reading the old disc before the result replaces it; the 50 extra rows stay
    // empty.
    disc = graph_from_sets([&] {
        std::vector<std::set<Int>> adj(static_cast<size_t>(disc.n + 50));
        for (Int v = 1; v <= disc.n; ++v)
            for (Int k = disc.ia[v - 1]; k < disc.ia[v]; ++k) adj[v - 1].insert(disc.ja[k - 1]);
        return adj;
    }());  // 50 isolated vertices at the end
    const Case cases[] = {{"random", grid2d(40), 1},     {"hem", grid2d(40), 2},
                          {"shem", grid2d(40), 3},       {"shem all", grid2d(40), 4},
                          {"isolated", disc, 4},         {"hashed", grid2d(190), 3},
                          {"3-D", graph_of(laplace3d(12)), 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NdFixture f(c.g);
        f.ctrl.CType = c.ctype;
        f.ctrl.coarsenlimit = 100;
        // The division is done in integers first. For 1600 vertices this gives 1.5 * 16 = 24; for
        // the 950 of the isolated case it gives 1.5 * 9, cut to 13.
        f.ctrl.vwgtlimit = static_cast<Int>(1.5 * static_cast<double>(c.g.n / 100));
        MetisGraph *coarsest = METIS_Coarsen2Way(&f.ctrl, &f.graph);
        EXPECT_NE(coarsest, &f.graph);
        check_chain(&f.graph, f.ctrl);
        EXPECT_EQ(f.ctrl.workspace.stacktop, 0);
        // Frees the chain from the coarsest level up. The finer graph is read before its coarser
        // one is freed, and its link is cleared so that the loop ends at f.graph, which is not
        // freed here.
        while (f.graph.nextcoarser != nullptr) {
            MetisGraph *g = coarsest->nextfiner;
            METIS_FreeGraph(coarsest);
            g->nextcoarser = nullptr;
            coarsest = g;
        }
    }
}

TEST(NestedDissectionParts, SeparatorsOnGridsSeparate) {
    for (Int m : {12, 40}) {
        const Graph g = grid2d(m);
        {
            SCOPED_TRACE("node bisection");
            NdFixture f(g);
            // The second target is the remainder, so the two add up to the vertex count even if
            // that were odd.
            const Int tw[2] = {g.n / 2, g.n - g.n / 2};
            METIS_MlevelNodeBisectionMultiple(&f.ctrl, &f.graph, tw, 1.1f);
            check_separator(f.graph, true);
            // After a node bisection cutweight is the weight of the separator. A straight grid
            // line costs m vertices, so the bound allows twice that.
            EXPECT_LE(f.graph.cutweight, 2 * m);
            EXPECT_EQ(f.ctrl.workspace.stacktop, 0);
            // Removing the separator disconnects the sides: every component
            // of the rest lies within one side.
            std::vector<Int> cptr(g.n + 1), cind(g.n);
            // Component c occupies cind[cptr[c]] up to cind[cptr[c + 1] - 1], hence the n + 1
            // entries in cptr. Separator vertices belong to no component.
            const Int ncomp = METIS_FindComponents(&f.ctrl, &f.graph, cptr.data(), cind.data());
            EXPECT_GE(ncomp, 2);
            for (Int c = 0; c < ncomp; ++c)
                for (Int k = cptr[c]; k < cptr[c + 1]; ++k)
                    EXPECT_EQ(f.graph.side[cind[k]], f.graph.side[cind[cptr[c]]]);
        }
        {
            SCOPED_TRACE("edge bisection and minimum cover");
            NdFixture f(g, METIS_OP_OEMETIS);
            const Int tw[2] = {g.n / 2, g.n - g.n / 2};
            METIS_MlevelEdgeBisection(&f.ctrl, &f.graph, tw, 1.1f);
            Int cut = 0;
            // Recounts the cut from the sides alone. Each cut edge is met from both of its ends,
            // so the sum is twice the weight kept in cutweight.
            for (Int v = 0; v < g.n; ++v)
                for (Int j = f.graph.adjstart[v]; j < f.graph.adjstart[v + 1]; ++j)
                    cut += f.graph.side[v] != f.graph.side[f.graph.adjlist[j]];
            EXPECT_EQ(f.graph.cutweight, cut / 2);
            // Works on the sides left by the edge bisection, so it has to come after it, and after
            // the cut has been compared: from here on side 2 marks separator vertices.
            METIS_ConstructMinCoverSeparator(&f.ctrl, &f.graph, 1.1f);
            check_separator(f.graph, true);
            EXPECT_EQ(f.ctrl.workspace.stacktop, 0);
        }
    }
}

TEST(NestedDissectionParts, MinimumCover) {
    // Every cut edge shares the side-0 vertex 0: the cover is that vertex.
    {
        // A star: vertex 0 lists 1 to 4, and each of these lists 0. The arguments 1 and 5 are the
        // size of side 0 and the total, so side 1 is the range from 1 to 4.
        std::vector<Int> bxadj{0, 4, 5, 6, 7, 8}, badjncy{1, 2, 3, 4, 0, 0, 0, 0};
        std::vector<Int> cover(5);
        Int csize = -1;
        METIS_MinCover(bxadj.data(), badjncy.data(), 1, 5, cover.data(), &csize);
        ASSERT_EQ(csize, 1);
        EXPECT_EQ(cover[0], 0);
    }
    // Random bipartite graphs: the cover covers every edge and has the size
    // of a maximum matching (König).
    std::mt19937_64 rng(9);
    for (int trial = 0; trial < 30; ++trial) {
        // Vertices 0 to a - 1 form side 0 and a to b - 1 form side 1. Neither side is ever empty,
        // but a trial may have isolated vertices or no edges.
        const Int a = 1 + static_cast<Int>(rng() % 30), nbv = 1 + static_cast<Int>(rng() % 30);
        const Int b = a + nbv;
        std::vector<std::set<Int>> adj(static_cast<size_t>(b));
        for (Int i = 0; i < a; ++i)
            for (Int j = a; j < b; ++j)
                if (rng() % 6 == 0) {
                    adj[i].insert(j);
                    adj[j].insert(i);
                }
        std::vector<Int> bxadj{0}, badjncy;
        for (auto &s : adj) {
            for (Int x : s) badjncy.push_back(x);
            bxadj.push_back(static_cast<Int>(badjncy.size()));
        }
        // In a trial without edges the list would be empty and data() might be null. The extra
        // entry lies past bxadj[b], so it is not part of any list.
        badjncy.push_back(0);
        std::vector<Int> cover(static_cast<size_t>(b));
        Int csize = 0;
        METIS_MinCover(bxadj.data(), badjncy.data(), a, b, cover.data(), &csize);
        std::vector<char> in(static_cast<size_t>(b), 0);
        for (Int i = 0; i < csize; ++i) in[cover[i]] = 1;
        for (Int i = 0; i < a; ++i)
            for (Int j : adj[i]) EXPECT_TRUE(in[i] || in[j]);
        // maximum matching by simple augmenting paths
        std::vector<Int> mate(static_cast<size_t>(b), -1);
        // Tries to match u of side 0. A free neighbour is taken at once; a taken one is given to u
        // if its present mate can move elsewhere. seen lets each side-1 vertex be tried once per
        // search, which ends the recursion. std::function is needed because the lambda calls
        // itself.
        std::function<bool(Int, std::vector<char> &)> aug = [&](Int u, std::vector<char> &seen) {
            for (Int v : adj[u]) {
                if (seen[v]) continue;
                seen[v] = 1;
                if (mate[v] == -1 || aug(mate[v], seen)) {
                    mate[v] = u;
                    return true;
                }
            }
            return false;
        };
        Int msize = 0;
        for (Int u = 0; u < a; ++u) {
            // The marks must be fresh for each start vertex, since a vertex that led nowhere
            // earlier can be reachable after the matching has changed.
            std::vector<char> seen(static_cast<size_t>(b), 0);
            msize += aug(u, seen);
        }
        EXPECT_EQ(csize, msize);
    }
}

TEST(NestedDissectionParts, RefinementEdgeCases) {
    // One vertex: grown onto side 0, side 1 empty, the random fix puts it back.
    {
        NdFixture f(graph_from_edges(1, {}));
        const Int tw[2] = {0, 1};
        METIS_GrowBisection(&f.ctrl, &f.graph, tw, 1.1f);
        EXPECT_EQ(f.graph.side[0], 1);
        EXPECT_EQ(f.graph.cutweight, 0);
    }
    // An empty separator between two components stays as it is.
    {
        NdFixture f(graph_from_edges(6, {{1, 2}, {2, 3}, {4, 5}, {5, 6}}));
        METIS_Allocate2WayNodePartitionMemory(&f.ctrl, &f.graph);
        const Int sides[6] = {0, 0, 0, 1, 1, 1};
        for (Int v = 0; v < 6; ++v) f.graph.side[v] = sides[v];
        // Derives the weights and the boundary from the sides, so it has to run after the sides
        // are written and before either refinement.
        METIS_Compute2WayNodePartitionParams(&f.ctrl, &f.graph);
        METIS_FM_2WayNodeRefine(&f.ctrl, &f.graph, 1.1f, 8);
        METIS_FM_2WayNodeRefine_OneSided(&f.ctrl, &f.graph, 1.1f, 8);
        for (Int v = 0; v < 6; ++v) EXPECT_EQ(f.graph.side[v], sides[v]);
        EXPECT_EQ(f.graph.cutweight, 0);
        EXPECT_EQ(f.ctrl.workspace.stacktop, 0);
    }
    // The middle vertex of a path is an optimal separator: no pass improves
    // it and every trial move is rolled back.
    {
        NdFixture f(graph_from_edges(7, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}));
        METIS_Allocate2WayNodePartitionMemory(&f.ctrl, &f.graph);
        // Vertex 3 is the separator, with three vertices on each side. A connected path cannot be
        // split by fewer than one vertex, so the separator weight of 1 cannot be lowered.
        const Int sides[7] = {0, 0, 0, 2, 1, 1, 1};
        for (Int v = 0; v < 7; ++v) f.graph.side[v] = sides[v];
        METIS_Compute2WayNodePartitionParams(&f.ctrl, &f.graph);
        METIS_FM_2WayNodeRefine(&f.ctrl, &f.graph, 1.1f, 8);
        METIS_FM_2WayNodeRefine_OneSided(&f.ctrl, &f.graph, 1.1f, 8);
        METIS_FM_2WayNodeBalance(&f.ctrl, &f.graph, 1.1f);
        for (Int v = 0; v < 7; ++v) EXPECT_EQ(f.graph.side[v], sides[v]);
        check_separator(f.graph, false);
    }
    // An edge bisection within 3 average vertex weights of its target is
    // not rebalanced.
    {
        const Graph g = grid2d(10);
        NdFixture f(g);
        METIS_Allocate2WayPartitionMemory(&f.ctrl, &f.graph);
        // Sides of 52 and 48 miss the targets by 2, which is below 3 times the unit vertex weight,
        // so the balancing must return without moving anything.
        for (Int v = 0; v < 100; ++v) f.graph.side[v] = v < 52 ? 0 : 1;
        METIS_Compute2WayPartitionParams(&f.ctrl, &f.graph);
        const Int tw[2] = {50, 50};
        METIS_Balance2Way(&f.ctrl, &f.graph, tw, 1.1f);
        for (Int v = 0; v < 100; ++v) EXPECT_EQ(f.graph.side[v], v < 52 ? 0 : 1);
        // all on one side, no isolated vertex: the general balancing moves
        // vertices until side 1 would pass its target
        for (Int v = 0; v < 100; ++v) f.graph.side[v] = 0;
        // The sides were overwritten by hand, so the derived data are stale until this call. With
        // one side empty there is no cut edge and the boundary is empty, so balancing cannot start
        // from boundary vertices.
        METIS_Compute2WayPartitionParams(&f.ctrl, &f.graph);
        EXPECT_EQ(f.graph.nbound, 0);
        METIS_Balance2Way(&f.ctrl, &f.graph, tw, 1.1f);
        EXPECT_EQ(f.graph.sidewgt[1], 50);
        Int cut = 0;
        for (Int v = 0; v < 100; ++v)
            for (Int j = f.graph.adjstart[v]; j < f.graph.adjstart[v + 1]; ++j)
                cut += f.graph.side[v] != f.graph.side[f.graph.adjlist[j]];
        EXPECT_EQ(f.graph.cutweight, cut / 2);
        EXPECT_EQ(f.ctrl.workspace.stacktop, 0);
    }
}

std::vector<Int> mmd_order(const Graph &g) {  // 1-based perm
    std::vector<Int> ia = g.ia, ja = g.ja;
    // One spare entry keeps data() usable for a graph without edges. The copies are there because
    // the routine takes its input arrays as writable.
    ja.push_back(0);
    const Int n = g.n;
    std::vector<Int> perm(n + 5), inv(n + 5), bucket(n + 5), size(n + 5), link(n + 5), mark(n + 5);
    Int sub = 0;
    METIS_genmmd(n, ia.data(), ja.data(), inv.data(), perm.data(), 1, bucket.data(), size.data(),
                 link.data(), mark.data(), Int(1) << 62, &sub);
    // The work arrays are longer than n; the results are the first n entries, so both are trimmed
    // before being checked against each other.
    perm.resize(static_cast<size_t>(n));
    inv.resize(static_cast<size_t>(n));
    expect_inverse_pair(perm, inv);
    return perm;
}

TEST(NestedDissectionParts, MultipleMinimumDegree) {
    // Degrees 0 and 1 only: numbered in decreasing vertex order.
    EXPECT_EQ(mmd_order(graph_from_edges(5, {{1, 2}, {4, 5}})), (std::vector<Int>{5, 4, 3, 2, 1}));
    // Path 1-2-3-4-5: 5 then 1 first.
    const std::vector<Int> p = mmd_order(graph_from_edges(5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}));
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(p[1], 1);
    // Clique of 6: one supernode, numbered consecutively in node order.
    std::vector<std::pair<Int, Int>> e;
    for (Int i = 1; i <= 6; ++i)
        for (Int j = i + 1; j <= 6; ++j) e.push_back({i, j});
    const std::vector<Int> q = mmd_order(graph_from_edges(6, e));
    EXPECT_EQ(std::set<Int>(q.begin(), q.end()).size(), 6u);
    // On grids minimum degree beats the natural order by far.
    const Graph g = grid2d(25);
    EXPECT_LT(2 * cholesky_fill(g, mmd_order(g)), cholesky_fill(g, identity_order(g.n)));
    // The 343 vertices of the 7x7x7 grid are renumbered at random, so a good result cannot come
    // from a favourable input numbering.
    const Graph r = relabel(graph_of(laplace3d(7)), random_permutation(343, 4), 2);
    // Allows up to one and a half times the fill of the reference. Multiplying by 3 before halving
    // keeps the integer rounding below one unit.
    EXPECT_LT(cholesky_fill(r, mmd_order(r)), 3 * cholesky_fill(r, amd_reference(r)) / 2);
}

TEST(NestedDissectionParts, ReverseCuthillMcKeeLeaf) {
    // Shifts copies of the 1-based graph to 0-based before the call, and the result is 0-based
    // too. The status is checked with EXPECT because ASSERT cannot be used in a lambda that
    // returns a value.
    auto rcm = [](const Graph &g) {
        std::vector<Int> ia = g.ia, ja = g.ja, perm(static_cast<size_t>(g.n));
        for (Int &x : ia) --x;
        for (Int &x : ja) --x;
        ja.push_back(0);
        EXPECT_EQ(METIS_metis_rcm_impl(g.n, ia.data(), ja.data(), perm.data()), 0);
        return perm;
    };
    EXPECT_EQ(rcm(graph_from_edges(4, {{1, 2}, {2, 3}, {3, 4}})), (std::vector<Int>{3, 2, 1, 0}));
    // isolated vertices 1 and 4 (0-based 0, 3) at the end, the smaller last
    const std::vector<Int> p = rcm(graph_from_edges(5, {{2, 3}, {3, 5}}));
    EXPECT_EQ(p[4], 0);
    EXPECT_EQ(p[3], 3);
    // With no edges at all the result is the identity, unlike the mixed case above where the
    // isolated vertices come in decreasing order.
    EXPECT_EQ(rcm(graph_from_edges(3, {})), (std::vector<Int>{0, 1, 2}));
}

TEST(NestedDissectionParts, CompressionPruningAndComponents) {
    MetisControl ctrl;
    // 1 and 2 are adjacent twins (same other neighbours 3, 4); 3 and 4 are
    // non-adjacent twins. 0-based: 0,1 adjacent twins.
    {
        const Graph g = graph_from_edges(6, {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 5}, {4, 6}});
        std::vector<Int> ia = g.ia, ja = g.ja, cptr(7), cind(6);
        for (Int &x : ia) --x;
        for (Int &x : ja) --x;
        MetisGraph graph;
        METIS_CompressGraph(&ctrl, &graph, 6, ia.data(), ja.data(), cptr.data(), cind.data());
        EXPECT_EQ(graph.nvert, 5);  // 5 >= 0.85 * 6: not taken, plain graph
        Int ncomp2 = 0;
        // Group s holds cind[cptr[s]] to cind[cptr[s + 1] - 1]. Merging vertices 0 and 1 leaves
        // four groups of one and a single group of two.
        for (Int s = 0; s < 5; ++s) ncomp2 += cptr[s + 1] - cptr[s] == 2;
        EXPECT_EQ(ncomp2, 1);
        for (Int s = 0; s < 5; ++s)
            if (cptr[s + 1] - cptr[s] == 2) {
                EXPECT_EQ(std::set<Int>({cind[cptr[s]], cind[cptr[s] + 1]}), std::set<Int>({0, 1}));
            }
        METIS_FreeList(&graph.gdata, &graph.label);
    }
    // Pruning with factor 20: average degree 2, a hub of degree 39 stays,
    // one of degree 40 is pruned.
    for (Int hubdeg : {39, 40}) {
        std::vector<std::pair<Int, Int>> e;
        // The hub takes hubdeg edges and a chain from vertex 2 fills up to 100. That gives 200
        // stored entries for 100 vertices, so the average stays 2 for both hub sizes and the limit
        // is 20 * 2 = 40.
        for (Int v = 2; v <= hubdeg + 1; ++v) e.push_back({1, v});
        for (Int v = 2; static_cast<Int>(e.size()) < 100; ++v) e.push_back({v, v + 1});
        const Graph g = graph_from_edges(100, e);
        ASSERT_EQ(g.edges(), 200);
        std::vector<Int> ia = g.ia, ja = g.ja, piperm(100);
        for (Int &x : ia) --x;
        for (Int &x : ja) --x;
        MetisGraph graph;
        METIS_PruneGraph(&ctrl, &graph, 100, ia.data(), ja.data(), piperm.data(), 20.0f);
        EXPECT_EQ(graph.nvert, hubdeg == 39 ? 100 : 99);
        if (hubdeg == 40) {
            // The pruned hub, vertex 0, is placed after the 99 vertices that stay.
            EXPECT_EQ(piperm[99], 0);
        }
        METIS_FreeList(&graph.gdata, &graph.label);
    }
    // Numbering shifts are inverse to each other.
    {
        const Graph g = grid2d(5);
        std::vector<Int> ia = g.ia, ja = g.ja, p(25, 0), ip(25, 0);
        METIS_Change2CNumbering(25, ia.data(), ja.data());
        // This shift also moves the two permutations, so their zeros become ones while ia and ja
        // return to the original.
        METIS_Change2FNumberingOrder(25, ia.data(), ja.data(), p.data(), ip.data());
        EXPECT_EQ(ia, g.ia);
        EXPECT_EQ(ja, g.ja);
        EXPECT_EQ(p, std::vector<Int>(25, 1));
    }
    // Components of the non-separator vertices, by smallest vertex.
    {
        const Graph g = graph_from_edges(9, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}});
        NdFixture f(g);
        METIS_Allocate2WayNodePartitionMemory(&f.ctrl, &f.graph);
        // The separator vertices 2, 5 and 7 cut the path into {0, 1}, {3, 4}, {6} and {8}. That is
        // where the four components, the six listed vertices and the offsets 0, 2, 4, 5, 6 come
        // from.
        const Int sides[9] = {1, 1, 2, 0, 0, 2, 1, 2, 0};
        for (Int v = 0; v < 9; ++v) f.graph.side[v] = sides[v];
        METIS_Compute2WayNodePartitionParams(&f.ctrl, &f.graph);
        std::vector<Int> cptr(10), cind(9);
        EXPECT_EQ(METIS_FindComponents(&f.ctrl, &f.graph, cptr.data(), cind.data()), 4);
        EXPECT_EQ(std::vector<Int>(cind.begin(), cind.begin() + 6), (std::vector<Int>{0, 1, 3, 4, 6, 8}));
        EXPECT_EQ(std::vector<Int>(cptr.begin(), cptr.begin() + 5), (std::vector<Int>{0, 2, 4, 5, 6}));
    }
}

}  // namespace
}  // namespace korvane::test
