// Coarsening: repeated matchings contract pairs of adjacent vertices, each
// step building a smaller graph linked to the finer one, until the graph is
// small enough for the initial bisection.
#include <cstdio>
#include <cstring>

#include "ordering/nd_internal.h"

MetisGraph *METIS_Coarsen2Way(MetisControl *ctrl, MetisGraph *graph) {
    metis_tstart(ctrl, ctrl->coarsentimer);
    Int level = 0;
    if (ctrl->CType > 20) {
        ctrl->CType -= 20;
        level = 1;
    }
    auto trace = [ctrl](const MetisGraph *g) {
        if (ctrl->debugbits & METIS_DBG_COARSEN)
            std::printf("%6lld %7lld [%lld] [%lld %lld]\n", static_cast<long long>(g->nvert),
                        static_cast<long long>(g->nadj), static_cast<long long>(ctrl->coarsenlimit),
                        static_cast<long long>(ctrl->vwgtlimit),
                        static_cast<long long>(g->vwgt ? METIS_idxsum(g->nvert, g->vwgt) : g->nvert));
    };
    MetisGraph *g = graph;
    for (;;) {
        trace(g);
        if (g->ewgt == nullptr) {
            METIS_Match_RM_NVW(ctrl, g);
        } else {
            switch (ctrl->CType) {
            case 1: METIS_Match_RM(ctrl, g); break;
            case 2: level == 0 ? METIS_Match_RM(ctrl, g) : METIS_Match_HEM(ctrl, g); break;
            case 3: level == 0 ? METIS_Match_RM(ctrl, g) : METIS_Match_SHEM(ctrl, g); break;
            case 4: METIS_Match_SHEM(ctrl, g); break;
            default:
                METIS_errexit("Unknown CType: %lld\n", static_cast<long long>(ctrl->CType));
            }
        }
        g = g->nextcoarser;
        ++level;
        if (g->nvert <= ctrl->coarsenlimit ||
            static_cast<double>(g->nvert) >= 0.9 * static_cast<double>(g->nextfiner->nvert) ||
            g->nadj <= g->nvert / 2)
            break;
    }
    trace(g);
    metis_tstop(ctrl, ctrl->coarsentimer);
    return g;
}

namespace {

// Pairs v with u (u = v leaves it alone) as the next coarse vertex.
inline void make_pair(Int *partner, Int *coarsemap, Int v, Int u, Int &cn) {
    partner[v] = u;
    partner[u] = v;
    coarsemap[v] = coarsemap[u] = cn++;
}

// Heavy-edge rule: the heaviest qualifying edge to an unmatched neighbour.
inline Int heavy_partner(const MetisControl *ctrl, const MetisGraph *g, const Int *partner, Int v) {
    Int u = v, best = 0;
    for (Int j = g->adjstart[v]; j < g->adjstart[v + 1]; ++j) {
        const Int k = g->adjlist[j];
        if (partner[k] == -1 && g->ewgt[j] > best && metis_pair_fits(ctrl, g, v, k)) {
            u = k;
            best = g->ewgt[j];
        }
    }
    return u;
}

// Ends a matching: contracts the pairs (with unit weights when `unit`) and
// releases the two work arrays, partner and order.
void finish_matching(MetisControl *ctrl, MetisGraph *g, Int cn, Int *partner, Int *order, bool unit) {
    metis_tstop(ctrl, ctrl->matchtimer);
    if (unit)
        METIS_CreateCoarseGraph_NVW(ctrl, g, cn, partner, order);
    else
        METIS_CreateCoarseGraph(ctrl, g, cn, partner, order);
    METIS_idxwspacefree(ctrl, g->nvert);
    METIS_idxwspacefree(ctrl, g->nvert);
}

// Visits the vertices in a random order and pairs each unmatched one with
// pick(partner, v) (v itself when none qualifies).
template <class Pick> void match_in_random_order(MetisControl *ctrl, MetisGraph *g, bool unit, Pick pick) {
    metis_tstart(ctrl, ctrl->matchtimer);
    const Int n = g->nvert;
    Int *partner = METIS_idxset(n, -1, METIS_idxwspacemalloc(ctrl, n));
    Int *order = METIS_idxwspacemalloc(ctrl, n);
    METIS_RandomPermute(n, order, 1);
    Int cn = 0;
    for (Int i = 0; i < n; ++i) {
        const Int v = order[i];
        if (partner[v] != -1) continue;
        make_pair(partner, g->coarsemap, v, pick(partner, v), cn);
    }
    finish_matching(ctrl, g, cn, partner, order, unit);
}

}  // namespace

void METIS_Match_RM(MetisControl *ctrl, MetisGraph *g) {
    match_in_random_order(ctrl, g, false, [ctrl, g](const Int *partner, Int v) {
        for (Int j = g->adjstart[v]; j < g->adjstart[v + 1]; ++j) {
            const Int k = g->adjlist[j];
            if (partner[k] == -1 && metis_pair_fits(ctrl, g, v, k)) return k;
        }
        return v;
    });
}

void METIS_Match_HEM(MetisControl *ctrl, MetisGraph *g) {
    match_in_random_order(ctrl, g, false,
                          [ctrl, g](const Int *partner, Int v) { return heavy_partner(ctrl, g, partner, v); });
}

void METIS_Match_SHEM(MetisControl *ctrl, MetisGraph *g) {
    metis_tstart(ctrl, ctrl->matchtimer);
    const Int n = g->nvert;
    const Int *adjstart = g->adjstart;
    Int *partner = METIS_idxset(n, -1, METIS_idxwspacemalloc(ctrl, n));
    Int *order = METIS_idxwspacemalloc(ctrl, n);
    Int *r = METIS_idxwspacemalloc(ctrl, n);
    Int *key = METIS_idxwspacemalloc(ctrl, n);
    METIS_RandomPermute(n, r, 1);
    const Int avg = static_cast<Int>(static_cast<double>(g->nadj / n) * 0.7);
    for (Int v = 0; v < n; ++v) {
        const Int d = adjstart[v + 1] - adjstart[v];
        key[v] = d < avg ? d : avg;
    }
    METIS_BucketSortKeysInc(n, avg, key, r, order);
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n);

    Int cn = 0, pos = 0, last = n - 1;
    // Vertices without neighbours at the front are paired with the unmatched
    // vertex with neighbours furthest back in the visiting order.
    for (; pos < n; ++pos) {
        const Int v = order[pos];
        if (partner[v] != -1) continue;
        if (adjstart[v + 1] > adjstart[v]) break;
        while (last > pos) {
            const Int w = order[last];
            if (partner[w] == -1 && adjstart[w + 1] > adjstart[w]) break;
            --last;
        }
        const Int u = last > pos ? order[last] : v;
        make_pair(partner, g->coarsemap, v, u, cn);
    }
    for (; pos < n; ++pos) {
        const Int v = order[pos];
        if (partner[v] != -1) continue;
        make_pair(partner, g->coarsemap, v, heavy_partner(ctrl, g, partner, v), cn);
    }
    finish_matching(ctrl, g, cn, partner, order, false);
}

void METIS_Match_RM_NVW(MetisControl *ctrl, MetisGraph *g) {
    match_in_random_order(ctrl, g, true, [g](const Int *partner, Int v) {
        for (Int j = g->adjstart[v]; j < g->adjstart[v + 1]; ++j)
            if (partner[g->adjlist[j]] == -1) return g->adjlist[j];
        return v;
    });
}

// A graph with float weights has no vwgt in its coarse graphs; vertex sizes
// (vvolume) are kept when asked for.
MetisGraph *METIS_SetUpCoarseGraph(MetisGraph *graph, Int cnvert, Int withvolume) {
    MetisGraph *cg = METIS_CreateGraph();
    cg->nvert = cnvert;
    cg->nconstraint = graph->nconstraint;
    cg->nextfiner = graph;
    graph->nextcoarser = cg;
    const bool onewgt = graph->nvwgt == nullptr, volume = withvolume != 0;
    const Int m = graph->nadj;
    metis_lay_out_block(cg, METIS_idxmalloc(metis_block_words(cnvert, m, onewgt, volume), "SetUpCoarseGraph: gdata"),
                        cnvert, m, onewgt, volume);
    if (!onewgt) cg->nvwgt = METIS_fmalloc(cnvert * graph->nconstraint, "SetUpCoarseGraph: nvwgt");
    return cg;
}

void METIS_ReAdjustMemory(MetisGraph *graph, MetisGraph *cg, Int) {
    const Int c = cg->nvert, cnadj = cg->nadj;
    if (cnadj > 100000 && static_cast<double>(cnadj) < 0.7 * static_cast<double>(graph->nadj)) {
        const bool onewgt = cg->vwgt != nullptr, volume = cg->vvolume != nullptr;
        std::memmove(cg->adjlist + cnadj, cg->ewgt, static_cast<size_t>(cnadj) * sizeof(Int));
        Int *p = static_cast<Int *>(METIS_ShrinkBlock(
            cg->gdata, metis_block_words(c, cnadj, onewgt, volume) * static_cast<Int>(sizeof(Int)),
            "ReAdjustMemory: gdata"));
        metis_lay_out_block(cg, p, c, cnadj, onewgt, volume);
    }
}

namespace {

constexpr Int kMask = 2047;

// Adds weight w to the coarse edge to k of the list cadj/cew (cnt entries),
// appending the edge when it is new. table[k & kMask] holds the position,
// counted from `base`, of the last edge added in that slot (a value below
// base is left from an earlier list: the slot is empty); other edges of the
// slot are searched.
inline void masked_add(Int *table, Int base, Int *cadj, Int *cew, Int &cnt, Int k, Int w) {
    const Int slot = k & kMask;
    const Int t = table[slot] - base;
    if (t < 0) {
        cadj[cnt] = k;
        cew[cnt] = w;
        table[slot] = base + cnt++;
    } else if (cadj[t] == k) {
        cew[t] += w;
    } else {
        for (Int e = 0; e < cnt; ++e)
            if (cadj[e] == k) {
                cew[e] += w;
                return;
            }
        cadj[cnt] = k;
        cew[cnt++] = w;
    }
}

// Position of the edge to c in the list (table as in masked_add), or -1.
inline Int masked_find(const Int *table, Int base, const Int *cadj, Int cnt, Int c) {
    const Int p = table[c & kMask] - base;
    if (p < 0) return -1;
    if (cadj[p] == c) return p;
    for (Int e = 0; e < cnt; ++e)
        if (cadj[e] == c) return e;
    return -1;
}

// Contraction of the pairs in the visiting order `order`. `mapped(j)` is the
// coarse vertex of fine adjacency entry j. The table of edge positions has
// kMask + 1 slots when `masked` (see masked_add), else one per coarse vertex;
// it holds positions in the coarse adjacency, so an entry below the start of
// the current list is stale and the table needs no clearing between lists.
// Without edge weights (`unit`) every fine vertex and edge weighs 1.
template <bool unit, bool masked, class Mapped>
void contract(MetisControl *ctrl, MetisGraph *graph, Int cnvert, const Int *partner, const Int *order,
              Mapped mapped) {
    const Int n = graph->nvert;
    const Int *adjstart = graph->adjstart, *ewgt = graph->ewgt, *cmap = graph->coarsemap;
    const Int withvolume = !unit && ctrl->operation == METIS_OP_KVMETIS;
    MetisGraph *cg = METIS_SetUpCoarseGraph(graph, cnvert, withvolume);
    const bool weighted = cg->nvwgt != nullptr || cg->vvolume != nullptr;
    const Int tablesize = masked ? kMask + 1 : cnvert;
    Int *table = METIS_idxset(tablesize, -1, METIS_idxwspacemalloc(ctrl, tablesize));
    auto slot = [](Int k) { return masked ? k & kMask : k; };
    // Coarse vertex c is built from the first of its fine vertices in the
    // visiting order (the matchings number the coarse vertices in that
    // order). Listing these first, in one backward sweep without branches,
    // lets the main loop run over c and fetch its vertices' data ahead.
    Int *first = METIS_idxwspacemalloc(ctrl, cnvert);
    for (Int i = n - 1; i >= 0; --i) first[cmap[order[i]]] = order[i];
    const Int *vwgt = graph->vwgt, *wdegree = graph->wdegree;
    constexpr Int ahead = 8;
    Int *cadjstart = cg->adjstart;
    cadjstart[0] = 0;
    Int total = 0;
    for (Int c = 0; c < cnvert; ++c) {
        if (c + ahead < cnvert) {
            const Int w = first[c + ahead];
            __builtin_prefetch(adjstart + w);
            __builtin_prefetch(partner + w);
            if (!unit) {
                if (vwgt != nullptr) __builtin_prefetch(vwgt + w);
                __builtin_prefetch(wdegree + w);
            }
        }
        const Int v = first[c];
        const Int u = partner[v];
        Int *cadj = cg->adjlist + total, *cew = cg->ewgt + total;
        Int cnt = 0;
        auto add_list = [&](Int x) {
            for (Int j = adjstart[x]; j < adjstart[x + 1]; ++j) {
                const Int k = mapped(j), w = unit ? 1 : ewgt[j];
                if (masked) {
                    masked_add(table, total, cadj, cew, cnt, k, w);
                } else if (table[k] < total) {
                    cadj[cnt] = k;
                    cew[cnt] = w;
                    table[k] = total + cnt++;
                } else {
                    cew[table[k] - total] += w;
                }
            }
        };
        if (unit) {
            cg->vwgt[c] = (u == v) ? 1 : 2;
            cg->wdegree[c] = adjstart[v + 1] - adjstart[v];
        } else {
            if (cg->vwgt != nullptr) cg->vwgt[c] = vwgt[v];
            cg->wdegree[c] = wdegree[v];
        }
        if (weighted) metis_coarse_add_weights(graph, cg, c, v, u);
        add_list(v);
        if (u != v) {
            if (unit) {
                cg->wdegree[c] += adjstart[u + 1] - adjstart[u];
            } else {
                if (cg->vwgt != nullptr) cg->vwgt[c] += vwgt[u];
                cg->wdegree[c] += wdegree[u];
            }
            add_list(u);
            // the edge of c to itself, formed by an edge between u and v
            const Int p = masked ? masked_find(table, total, cadj, cnt, c)
                                 : (table[c] < total ? -1 : table[c] - total);
            if (p != -1) {
                cg->wdegree[c] -= cew[p];
                --cnt;
                cadj[p] = cadj[cnt];
                cew[p] = cew[cnt];
                // position total + cnt starts the next list: no entry may keep it
                if (table[slot(cadj[p])] == total + cnt) table[slot(cadj[p])] = -1;
            }
        }
        table[slot(c)] = -1;
        total += cnt;
        cadjstart[c + 1] = total;
    }
    cg->nadj = total;
    METIS_ReAdjustMemory(graph, cg, withvolume);
    metis_tstop(ctrl, ctrl->contracttimer);
    METIS_idxwspacefree(ctrl, cnvert);
    METIS_idxwspacefree(ctrl, tablesize);
}

}  // namespace

void METIS_CreateCoarseGraph(MetisControl *ctrl, MetisGraph *graph, Int cnvert, Int *partner,
                             Int *order) {
    if (cnvert < 16376 || graph->nadj / graph->nvert > 15) {
        METIS_CreateCoarseGraphNoMask(ctrl, graph, cnvert, partner, order);
        return;
    }
    metis_tstart(ctrl, ctrl->contracttimer);
    Int *mapped = ctrl->workspace.auxbuffer;
    for (Int j = 0; j < graph->nadj; ++j) mapped[j] = graph->coarsemap[graph->adjlist[j]];
    contract<false, true>(ctrl, graph, cnvert, partner, order, [mapped](Int j) { return mapped[j]; });
}

void METIS_CreateCoarseGraphNoMask(MetisControl *ctrl, MetisGraph *graph, Int cnvert,
                                   Int *partner, Int *order) {
    metis_tstart(ctrl, ctrl->contracttimer);
    // the coarse ends of all fine edges in one streaming pass: the visit in
    // random order then waits on one load per edge less
    Int *mapped = ctrl->workspace.auxbuffer;
    const Int *adjlist = graph->adjlist, *cmap = graph->coarsemap;
    for (Int j = 0; j < graph->nadj; ++j) mapped[j] = cmap[adjlist[j]];
    contract<false, false>(ctrl, graph, cnvert, partner, order, [mapped](Int j) { return mapped[j]; });
}

void METIS_CreateCoarseGraph_NVW(MetisControl *ctrl, MetisGraph *graph, Int cnvert,
                                 Int *partner, Int *order) {
    metis_tstart(ctrl, ctrl->contracttimer);
    const Int *adjlist = graph->adjlist, *cmap = graph->coarsemap;
    contract<true, true>(ctrl, graph, cnvert, partner, order, [adjlist, cmap](Int j) { return cmap[adjlist[j]]; });
}
