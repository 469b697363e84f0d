// Vertex separator from an edge bisection by a minimum vertex cover of the
// cut edges: maximum matching of the bipartite cut graph by shortest
// augmenting paths, then the Dulmage-Mendelsohn style decomposition. The
// searches use explicit stacks, so their depth is not limited by the call
// stack; the visiting order is that of the recursive formulation.
#include <cstdio>
#include <cstring>

#include "ordering/nd_internal.h"

namespace {

// Augmenting path search from the free B vertex c0 along the BFS levels.
// cs/js/rs: frames (vertex, next adjacency position, chosen A vertex).
Int augment(const Int *bxadj, const Int *badjncy, Int c0, Int *mate, Int *flag, const Int *level,
            Int L0, Int *cs, Int *js, Int *rs) {
    Int depth = 0;
    cs[0] = c0;
    js[0] = bxadj[c0];
    // flag is 0 for an unseen vertex, 1 for one reached by the breadth-first phase and 2 for one
    // taken by a path search. Taken vertices are not released within a phase, so the paths of one
    // phase share no vertex.
    flag[c0] = 2;
    while (depth >= 0) {
        const Int c = cs[depth];
        // The level has to drop by one per frame. With L0 = 2 the chosen A vertices have levels 2,
        // 1 and 0, and level 0 belongs to the unmatched A vertices, where a path can end.
        const Int L = L0 - depth;
        bool pushed = false;
        while (js[depth] < bxadj[c + 1]) {
            const Int r = badjncy[js[depth]++];
            if (flag[r] != 1 || level[r] != L) continue;
            flag[r] = 2;
            rs[depth] = r;
            if (L == 0) {
                // Pairing cs[d] with rs[d] in each frame replaces the old pairs (cs[d + 1],
                // rs[d]). The path has one more unmatched edge than matched ones, so the matching
                // grows by one.
                for (Int d = depth; d >= 0; --d) {
                    mate[cs[d]] = rs[d];
                    mate[rs[d]] = cs[d];
                }
                return 1;
            }
            // A level above 0 means that r was queued as the mate of a B vertex, so nc is a real
            // vertex and not -1.
            const Int nc = mate[r];
            ++depth;
            cs[depth] = nc;
            js[depth] = bxadj[nc];
            flag[nc] = 2;
            pushed = true;
            break;
        }
        // The frame below resumes at its saved js position. The A vertex that led here keeps flag
        // 2, so no later search of this phase tries the dead end again.
        if (!pushed) --depth;
    }
    return 0;
}

// Alternating search from an unmatched A vertex (column mode) or an
// unmatched B vertex (row mode). In column mode A vertices get 3 and the B
// vertices reached 6; in row mode B vertices get 4 and A vertices 1.
void alternating_dfs(const Int *bxadj, const Int *badjncy, Int start, const Int *mate, Int *where,
                     Int framecode, Int reachcode, Int *sv, Int *sj) {
    if (where[start] == framecode) return;
    where[start] = framecode;
    Int top = 0;
    sv[0] = start;
    sj[0] = bxadj[start];
    while (top >= 0) {
        const Int x = sv[top];
        if (sj[top] < bxadj[x + 1]) {
            const Int y = badjncy[sj[top]++];
            if (where[y] == reachcode) continue;
            where[y] = reachcode;
            // When the matching is maximum, y has a mate here, because an unmatched y would be the
            // end of an augmenting path.
            const Int z = mate[y];
            if (z != -1 && where[z] != framecode) {
                where[z] = framecode;
                // A vertex gets framecode before its push and is not pushed again, so b stack
                // entries are enough.
                ++top;
                sv[top] = z;
                sj[top] = bxadj[z];
            }
        } else {
            --top;
        }
    }
}

// Splits the vertices into those reached from unmatched A vertices (3 and 6), those reached from
// unmatched B vertices (4 and 1) and the untouched rest (2 and 5). mate has to be a maximum
// matching: only then can no vertex be reached from both ends, and only then is the cover as small
// as the matching.
void decompose(const Int *bxadj, const Int *badjncy, Int a, Int b, const Int *mate, Int *cover,
               Int *csize) {
    Int *where = METIS_idxmalloc(b, "MinCover_Decompose: where");
    Int *sv = METIS_idxmalloc(b, "MinCover_Decompose: stack");
    Int *sj = METIS_idxmalloc(b, "MinCover_Decompose: stack");
    for (Int i = 0; i < a; ++i) where[i] = 2;
    for (Int i = a; i < b; ++i) where[i] = 5;
    for (Int i = 0; i < a; ++i)
        if (mate[i] == -1) alternating_dfs(bxadj, badjncy, i, mate, where, 3, 6, sv, sj);
    for (Int i = a; i < b; ++i)
        if (mate[i] == -1) alternating_dfs(bxadj, badjncy, i, mate, where, 4, 1, sv, sj);
    Int card[7] = {0, 0, 0, 0, 0, 0, 0};
    for (Int i = 0; i < b; ++i) card[where[i]]++;
    // Classes 2 and 5 are matched to each other, so they have equal size and either one completes
    // a cover. d1 and d2 are the A count minus the B count of the cover with 2 and with 5; the
    // more even one wins and a tie takes 5. With card[1] = 3, card[2] = card[5] = 4 and card[6] =
    // 1, d1 is 6 and d2 is -2, so the cover gets 3 A and 5 B vertices.
    const Int d1 = card[1] + card[2] - card[6], d2 = card[1] - card[5] - card[6];
    const Int alt = (d1 < 0 ? -d1 : d1) < (d2 < 0 ? -d2 : d2) ? 2 : 5;
    Int k = 0;
    for (Int i = 0; i < b; ++i)
        if (where[i] == 1 || where[i] == alt || where[i] == 6) cover[k++] = i;
    *csize = k;
    METIS_FreeList(&where, &sv, &sj);
}

}  // namespace

// A vertices are 0..a-1 and B vertices a..b-1. Every edge must be listed from both ends, since the
// levels are built from A while the paths are searched from B. cover receives at most min(a, b -
// a) indices, the size of the matching.
void METIS_MinCover(Int *bxadj, Int *badjncy, Int a, Int b, Int *cover, Int *csize) {
    Int *mate = METIS_idxsmalloc(b, -1, "MinCover: mate");
    Int *flag = METIS_idxmalloc(b, "MinCover: flag");
    Int *level = METIS_idxmalloc(b, "MinCover: level");
    Int *queue = METIS_idxmalloc(b, "MinCover: queue");
    Int *lst = METIS_idxmalloc(b, "MinCover: lst");
    Int *cs = METIS_idxmalloc(b + 1, "MinCover: frames");
    Int *js = METIS_idxmalloc(b + 1, "MinCover: frames");
    Int *rs = METIS_idxmalloc(b + 1, "MinCover: frames");
    // A greedy matching comes first, which leaves fewer unmatched vertices to the phases below.
    for (Int i = 0; i < a; ++i)
        for (Int j = bxadj[i]; j < bxadj[i + 1]; ++j)
            if (mate[badjncy[j]] == -1) {
                mate[i] = badjncy[j];
                mate[badjncy[j]] = i;
                break;
            }
    for (;;) {
        METIS_idxset(b, -1, level);
        METIS_idxset(b, 0, flag);
        Int maxlevel = b;
        Int qhead = 0, qtail = 0, nlst = 0;
        for (Int i = 0; i < a; ++i)
            if (mate[i] == -1) {
                queue[qtail++] = i;
                level[i] = 0;
            }
        while (qhead < qtail) {
            const Int r = queue[qhead++];
            if (level[r] >= maxlevel) continue;
            flag[r] = 1;
            for (Int j = bxadj[r]; j < bxadj[r + 1]; ++j) {
                const Int c = badjncy[j];
                if (flag[c]) continue;
                flag[c] = 1;
                if (mate[c] == -1) {
                    // The queue holds levels in rising order, so lowering maxlevel to this level
                    // makes the remaining entries fail the test above, while the scan of r still
                    // collects its other unmatched B vertices.
                    maxlevel = level[r];
                    lst[nlst++] = c;
                } else {
                    if (flag[mate[c]])
                        std::printf("\nSomething wrong, flag[%lld] is 1", (long long)mate[c]);
                    queue[qtail++] = mate[c];
                    level[mate[c]] = level[r] + 1;
                }
            }
        }
        // If no unmatched B vertex was reached, there is no augmenting path left and the matching
        // is maximum.
        if (nlst == 0) break;
        for (Int i = 0; i < nlst; ++i)
            augment(bxadj, badjncy, lst[i], mate, flag, level, maxlevel, cs, js, rs);
    }
    decompose(bxadj, badjncy, a, b, mate, cover, csize);
    METIS_FreeList(&mate, &flag, &level, &queue, &lst, &cs, &js, &rs);
}

namespace {

// Puts the minimum cover of the cut edges of the edge bisection into side 2.
// vmap (nvert), ivmap and cover (nbound each) are borrowed by the caller.
void mark_cover(MetisControl *ctrl, MetisGraph *graph, Int *vmap, Int *ivmap, Int *cover) {
    const Int n = graph->nvert, nbound = graph->nbound;
    const Int *adjstart = graph->adjstart, *adjlist = graph->adjlist;
    Int *side = graph->side;
    if (nbound == 0) {
        if (ctrl->debugbits & METIS_DBG_SEPINFO)
            std::printf("Nvtxs: %6lld, [%5lld %5lld], Cut: %6lld, SS: [%6lld %6lld], Cover: %6lld\n",
                        (long long)n, (long long)graph->sidewgt[0], (long long)graph->sidewgt[1],
                        (long long)graph->cutweight, 0LL, 0LL, 0LL);
        return;
    }
    Int cnt[2] = {0, 0}, nedges = 0;
    for (Int i = 0; i < nbound; ++i) {
        const Int v = graph->boundlist[i];
        const Int d = adjstart[v + 1] - adjstart[v];
        if (d > 0) {
            cnt[side[v]]++;
            // Full degrees are only an upper bound for the cut edges that will be stored.
            nedges += d;
        }
    }
    const Int a = cnt[0], b = a + cnt[1];
    // Side 0 is numbered from 0 and side 1 from a, the order METIS_MinCover requires. With three
    // and two vertices the counters start at 0 and 3.
    Int next[2] = {0, a};
    for (Int i = 0; i < nbound; ++i) {
        const Int v = graph->boundlist[i];
        if (adjstart[v + 1] > adjstart[v]) {
            vmap[v] = next[side[v]]++;
            ivmap[vmap[v]] = v;
        }
    }
    Int *bxadj = METIS_idxmalloc(b + 1, "ConstructMinCoverSeparator: bxadj");
    Int *badjncy = METIS_idxmalloc(nedges + 1, "ConstructMinCoverSeparator: badjncy");
    bxadj[0] = 0;
    Int l = 0;
    for (Int k = 0; k < b; ++k) {
        const Int v = ivmap[k];
        // vmap is filled for boundary vertices only, so boundlist must contain both ends of every
        // cut edge.
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j)
            if (side[adjlist[j]] != side[v]) badjncy[l++] = vmap[adjlist[j]];
        bxadj[k + 1] = l;
    }
    Int csize = 0;
    METIS_MinCover(bxadj, badjncy, a, b, cover, &csize);
    if (ctrl->debugbits & METIS_DBG_SEPINFO)
        std::printf("Nvtxs: %6lld, [%5lld %5lld], Cut: %6lld, SS: [%6lld %6lld], Cover: %6lld\n",
                    (long long)n, (long long)graph->sidewgt[0], (long long)graph->sidewgt[1],
                    (long long)graph->cutweight, (long long)a, (long long)(b - a), (long long)csize);
    // Each cut edge has an end in the cover, so afterwards no edge joins side 0 to side 1.
    for (Int i = 0; i < csize; ++i) side[ivmap[cover[i]]] = 2;
    METIS_FreeList(&bxadj, &badjncy);
}

}  // namespace

void METIS_ConstructMinCoverSeparator(MetisControl *ctrl, MetisGraph *graph, float imbalance) {
    const Int n = graph->nvert, nbound = graph->nbound;
    Int *vmap = METIS_idxwspacemalloc(ctrl, n);
    Int *ivmap = METIS_idxwspacemalloc(ctrl, nbound);
    Int *cover = METIS_idxwspacemalloc(ctrl, nbound);
    mark_cover(ctrl, graph, vmap, ivmap, cover);
    // The replacement rdata block starts unset and side will point into it, so the labels are kept
    // in vmap during the exchange.
    std::memcpy(vmap, graph->side, static_cast<size_t>(n) * sizeof(Int));
    METIS_FreeList(&graph->rdata);
    METIS_Allocate2WayNodePartitionMemory(ctrl, graph);
    std::memcpy(graph->side, vmap, static_cast<size_t>(n) * sizeof(Int));
    METIS_idxwspacefree(ctrl, nbound);
    METIS_idxwspacefree(ctrl, nbound);
    METIS_idxwspacefree(ctrl, n);
    METIS_Compute2WayNodePartitionParams(ctrl, graph);
    METIS_FM_2WayNodeRefine_OneSided(ctrl, graph, imbalance, 6);
}

// Keeps the existing arrays and only relabels side and rebuilds the boundary as the separator. It
// runs no refinement, and sidewgt and cutweight keep the values of the edge bisection.
void METIS_ConstructMinCoverSeparator0(MetisControl *ctrl, MetisGraph *graph, float) {
    const Int n = graph->nvert, nbound = graph->nbound;
    Int *vmap = METIS_idxwspacemalloc(ctrl, n);
    Int *ivmap = METIS_idxwspacemalloc(ctrl, nbound);
    Int *cover = METIS_idxwspacemalloc(ctrl, nbound);
    mark_cover(ctrl, graph, vmap, ivmap, cover);
    // The old positions have to be cleared through the old list before nbound is reset. The local
    // nbound keeps the old count, which the workspace releases below need.
    for (Int i = 0; i < graph->nbound; ++i) graph->boundpos[graph->boundlist[i]] = -1;
    graph->nbound = 0;
    for (Int v = 0; v < n; ++v)
        if (graph->side[v] == 2) {
            graph->boundlist[graph->nbound] = v;
            graph->boundpos[v] = graph->nbound++;
        }
    METIS_idxwspacefree(ctrl, nbound);
    METIS_idxwspacefree(ctrl, nbound);
    METIS_idxwspacefree(ctrl, n);
}
