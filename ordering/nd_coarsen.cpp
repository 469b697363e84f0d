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
        if (partner[k] == -1 && g->ewgt[j] > best && g->vwgt[v] + g->vwgt[k] <= ctrl->vwgtlimit) {
            u = k;
            best = g->ewgt[j];
        }
    }
    return u;
}

}  // namespace

void METIS_Match_RM(MetisControl *ctrl, MetisGraph *g) {
    metis_tstart(ctrl, ctrl->matchtimer);
    const Int n = g->nvert;
    Int *partner = METIS_idxset(n, -1, METIS_idxwspacemalloc(ctrl, n));
    Int *order = METIS_idxwspacemalloc(ctrl, n);
    METIS_RandomPermute(n, order, 1);
    Int cn = 0;
    for (Int i = 0; i < n; ++i) {
        const Int v = order[i];
        if (partner[v] != -1) continue;
        Int u = v;
        for (Int j = g->adjstart[v]; j < g->adjstart[v + 1]; ++j) {
            const Int k = g->adjlist[j];
            if (partner[k] == -1 && g->vwgt[v] + g->vwgt[k] <= ctrl->vwgtlimit) {
                u = k;
                break;
            }
        }
        make_pair(partner, g->coarsemap, v, u, cn);
    }
    metis_tstop(ctrl, ctrl->matchtimer);
    METIS_CreateCoarseGraph(ctrl, g, cn, partner, order);
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n);
}

void METIS_Match_HEM(MetisControl *ctrl, MetisGraph *g) {
    metis_tstart(ctrl, ctrl->matchtimer);
    const Int n = g->nvert;
    Int *partner = METIS_idxset(n, -1, METIS_idxwspacemalloc(ctrl, n));
    Int *order = METIS_idxwspacemalloc(ctrl, n);
    METIS_RandomPermute(n, order, 1);
    Int cn = 0;
    for (Int i = 0; i < n; ++i) {
        const Int v = order[i];
        if (partner[v] != -1) continue;
        make_pair(partner, g->coarsemap, v, heavy_partner(ctrl, g, partner, v), cn);
    }
    metis_tstop(ctrl, ctrl->matchtimer);
    METIS_CreateCoarseGraph(ctrl, g, cn, partner, order);
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n);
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
    metis_tstop(ctrl, ctrl->matchtimer);
    METIS_CreateCoarseGraph(ctrl, g, cn, partner, order);
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n);
}

void METIS_Match_RM_NVW(MetisControl *ctrl, MetisGraph *g) {
    metis_tstart(ctrl, ctrl->matchtimer);
    const Int n = g->nvert;
    Int *partner = METIS_idxset(n, -1, METIS_idxwspacemalloc(ctrl, n));
    Int *order = METIS_idxwspacemalloc(ctrl, n);
    METIS_RandomPermute(n, order, 1);
    Int cn = 0;
    for (Int i = 0; i < n; ++i) {
        const Int v = order[i];
        if (partner[v] != -1) continue;
        Int u = v;
        for (Int j = g->adjstart[v]; j < g->adjstart[v + 1]; ++j)
            if (partner[g->adjlist[j]] == -1) {
                u = g->adjlist[j];
                break;
            }
        make_pair(partner, g->coarsemap, v, u, cn);
    }
    metis_tstop(ctrl, ctrl->matchtimer);
    METIS_CreateCoarseGraph_NVW(ctrl, g, cn, partner, order);
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n);
}

MetisGraph *METIS_SetUpCoarseGraph(MetisGraph *graph, Int cnvert, Int) {
    MetisGraph *cg = METIS_CreateGraph();
    cg->nvert = cnvert;
    cg->nconstraint = graph->nconstraint;
    cg->nextfiner = graph;
    graph->nextcoarser = cg;
    const Int m = graph->nadj;
    cg->gdata = METIS_idxmalloc(4 * cnvert + 1 + 2 * m, "SetUpCoarseGraph: gdata");
    Int *p = cg->gdata;
    cg->adjstart = p;
    cg->vwgt = p + cnvert + 1;
    cg->wdegree = p + 2 * cnvert + 1;
    cg->coarsemap = p + 3 * cnvert + 1;
    cg->adjlist = p + 4 * cnvert + 1;
    cg->ewgt = p + 4 * cnvert + 1 + m;
    return cg;
}

void METIS_ReAdjustMemory(MetisGraph *graph, MetisGraph *cg, Int) {
    const Int c = cg->nvert, cnadj = cg->nadj;
    if (cnadj > 100000 && static_cast<double>(cnadj) < 0.7 * static_cast<double>(graph->nadj)) {
        std::memmove(cg->adjlist + cnadj, cg->ewgt, static_cast<size_t>(cnadj) * sizeof(Int));
        const Int words = 4 * c + 1 + 2 * cnadj;
        Int *p = static_cast<Int *>(METIS_ShrinkBlock(
            cg->gdata, words * static_cast<Int>(sizeof(Int)), "ReAdjustMemory: gdata"));
        cg->gdata = p;
        cg->adjstart = p;
        cg->vwgt = p + c + 1;
        cg->wdegree = p + 2 * c + 1;
        cg->coarsemap = p + 3 * c + 1;
        cg->adjlist = p + 4 * c + 1;
        cg->ewgt = p + 4 * c + 1 + cnadj;
    }
}

void METIS_CreateCoarseGraph(MetisControl *ctrl, MetisGraph *graph, Int cnvert, Int *partner,
                             Int *order) {
    if (cnvert < 16376 || graph->nadj / graph->nvert > 15) {
        METIS_CreateCoarseGraphNoMask(ctrl, graph, cnvert, partner, order);
        return;
    }
    metis_tstart(ctrl, ctrl->contracttimer);
    const Int n = graph->nvert;
    const Int *adjstart = graph->adjstart, *ewgt = graph->ewgt, *cmap = graph->coarsemap;
    MetisGraph *cg = METIS_SetUpCoarseGraph(graph, cnvert, 0);
    Int *mapped = ctrl->workspace.auxbuffer;
    for (Int j = 0; j < graph->nadj; ++j) mapped[j] = cmap[graph->adjlist[j]];
    const Int mask = 2047;
    Int *table = METIS_idxset(mask + 1, -1, METIS_idxwspacemalloc(ctrl, mask + 1));
    Int *cadjstart = cg->adjstart;
    cadjstart[0] = 0;
    Int c = 0, total = 0;
    for (Int i = 0; i < n; ++i) {
        const Int v = order[i];
        if (cmap[v] != c) continue;
        const Int u = partner[v];
        Int *cadj = cg->adjlist + total, *cew = cg->ewgt + total;
        Int cnt = 0;
        auto add = [&](Int k, Int w) {
            const Int slot = k & mask;
            const Int t = table[slot];
            if (t == -1) {
                cadj[cnt] = k;
                cew[cnt] = w;
                table[slot] = cnt++;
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
        };
        cg->vwgt[c] = graph->vwgt[v];
        cg->wdegree[c] = graph->wdegree[v];
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) add(mapped[j], ewgt[j]);
        if (u != v) {
            cg->vwgt[c] += graph->vwgt[u];
            cg->wdegree[c] += graph->wdegree[u];
            for (Int j = adjstart[u]; j < adjstart[u + 1]; ++j) add(mapped[j], ewgt[j]);
            Int p = table[c & mask];
            if (p != -1 && cadj[p] != c) {
                p = -1;
                for (Int e = 0; e < cnt; ++e)
                    if (cadj[e] == c) {
                        p = e;
                        break;
                    }
            }
            if (p != -1) {
                cg->wdegree[c] -= cew[p];
                --cnt;
                cadj[p] = cadj[cnt];
                cew[p] = cew[cnt];
            }
        }
        for (Int e = 0; e < cnt; ++e) table[cadj[e] & mask] = -1;
        table[c & mask] = -1;
        total += cnt;
        cadjstart[++c] = total;
    }
    cg->nadj = total;
    METIS_ReAdjustMemory(graph, cg, 0);
    metis_tstop(ctrl, ctrl->contracttimer);
    METIS_idxwspacefree(ctrl, mask + 1);
}

void METIS_CreateCoarseGraphNoMask(MetisControl *ctrl, MetisGraph *graph, Int cnvert,
                                   Int *partner, Int *order) {
    metis_tstart(ctrl, ctrl->contracttimer);
    const Int n = graph->nvert;
    const Int *adjstart = graph->adjstart, *adjlist = graph->adjlist, *ewgt = graph->ewgt;
    const Int *cmap = graph->coarsemap;
    MetisGraph *cg = METIS_SetUpCoarseGraph(graph, cnvert, 0);
    Int *table = METIS_idxset(cnvert, -1, METIS_idxwspacemalloc(ctrl, cnvert));
    Int *cadjstart = cg->adjstart;
    cadjstart[0] = 0;
    Int c = 0, total = 0;
    for (Int i = 0; i < n; ++i) {
        const Int v = order[i];
        if (cmap[v] != c) continue;
        const Int u = partner[v];
        Int *cadj = cg->adjlist + total, *cew = cg->ewgt + total;
        Int cnt = 0;
        auto add_list = [&](Int x) {
            for (Int j = adjstart[x]; j < adjstart[x + 1]; ++j) {
                const Int k = cmap[adjlist[j]];
                const Int t = table[k];
                if (t == -1) {
                    cadj[cnt] = k;
                    cew[cnt] = ewgt[j];
                    table[k] = cnt++;
                } else {
                    cew[t] += ewgt[j];
                }
            }
        };
        cg->vwgt[c] = graph->vwgt[v];
        cg->wdegree[c] = graph->wdegree[v];
        add_list(v);
        if (u != v) {
            cg->vwgt[c] += graph->vwgt[u];
            cg->wdegree[c] += graph->wdegree[u];
            add_list(u);
            const Int p = table[c];
            if (p != -1) {
                cg->wdegree[c] -= cew[p];
                --cnt;
                cadj[p] = cadj[cnt];
                cew[p] = cew[cnt];
                table[c] = -1;
            }
        }
        for (Int e = 0; e < cnt; ++e) table[cadj[e]] = -1;
        total += cnt;
        cadjstart[++c] = total;
    }
    cg->nadj = total;
    METIS_ReAdjustMemory(graph, cg, 0);
    metis_tstop(ctrl, ctrl->contracttimer);
    METIS_idxwspacefree(ctrl, cnvert);
}

void METIS_CreateCoarseGraph_NVW(MetisControl *ctrl, MetisGraph *graph, Int cnvert,
                                 Int *partner, Int *order) {
    metis_tstart(ctrl, ctrl->contracttimer);
    const Int n = graph->nvert;
    const Int *adjstart = graph->adjstart, *adjlist = graph->adjlist;
    const Int *cmap = graph->coarsemap;
    MetisGraph *cg = METIS_SetUpCoarseGraph(graph, cnvert, 0);
    const Int mask = 2047;
    Int *table = METIS_idxset(mask + 1, -1, METIS_idxwspacemalloc(ctrl, mask + 1));
    Int *cadjstart = cg->adjstart;
    cadjstart[0] = 0;
    Int c = 0, total = 0;
    for (Int i = 0; i < n; ++i) {
        const Int v = order[i];
        if (cmap[v] != c) continue;
        const Int u = partner[v];
        Int *cadj = cg->adjlist + total, *cew = cg->ewgt + total;
        Int cnt = 0;
        auto add_list = [&](Int x) {
            for (Int j = adjstart[x]; j < adjstart[x + 1]; ++j) {
                const Int k = cmap[adjlist[j]];
                const Int slot = k & mask;
                const Int t = table[slot];
                if (t == -1) {
                    cadj[cnt] = k;
                    cew[cnt] = 1;
                    table[slot] = cnt++;
                } else if (cadj[t] == k) {
                    cew[t] += 1;
                } else {
                    Int e = 0;
                    while (e < cnt && cadj[e] != k) ++e;
                    if (e < cnt) {
                        cew[e] += 1;
                    } else {
                        cadj[cnt] = k;
                        cew[cnt++] = 1;
                    }
                }
            }
        };
        cg->vwgt[c] = (u == v) ? 1 : 2;
        cg->wdegree[c] = adjstart[v + 1] - adjstart[v];
        add_list(v);
        if (u != v) {
            cg->wdegree[c] += adjstart[u + 1] - adjstart[u];
            add_list(u);
            Int p = table[c & mask];
            if (p != -1 && cadj[p] != c) {
                p = -1;
                for (Int e = 0; e < cnt; ++e)
                    if (cadj[e] == c) {
                        p = e;
                        break;
                    }
            }
            if (p != -1) {
                cg->wdegree[c] -= cew[p];
                --cnt;
                cadj[p] = cadj[cnt];
                cew[p] = cew[cnt];
            }
        }
        for (Int e = 0; e < cnt; ++e) table[cadj[e] & mask] = -1;
        table[c & mask] = -1;
        total += cnt;
        cadjstart[++c] = total;
    }
    cg->nadj = total;
    METIS_ReAdjustMemory(graph, cg, 0);
    metis_tstop(ctrl, ctrl->contracttimer);
    METIS_idxwspacefree(ctrl, mask + 1);
}
