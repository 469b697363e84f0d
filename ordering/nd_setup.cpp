// Graph set-up for the nested dissection: plain (unit weights), compressed
// (adjacent twins merged into weighted supervertices) or pruned (very dense
// vertices left out); the 1-based/0-based shifts of the entry points and the
// connected components of the non-separator vertices.
#include "ordering/nd_internal.h"

// Fills a MetisGraph from adjacency arrays in which the neighbours of v lie in adjlist from
// adjstart[v] up to adjstart[v + 1]. The plain set-ups point at the caller's arrays, which must
// therefore outlive the graph, and allocate only the missing weights and the work arrays.
// Compression and pruning build a smaller graph in a block of its own, record how its vertices map
// back to the caller's, and fall back to the plain form when they gain too little. Set-up expects
// 0-based numbering, so the shift to C numbering comes first and the shift back comes last.
void METIS_SetUpGraphKway(MetisGraph *graph, Int n, Int *adjstart, Int *adjlist) {
    METIS_InitGraph(graph);
    graph->nvert = n;
    graph->nadj = adjstart[n];
    graph->nconstraint = 1;
    graph->adjstart = adjstart;
    graph->adjlist = adjlist;
    graph->gdata = METIS_idxmalloc(2 * n, "SetUpGraph: gdata");
    graph->wdegree = graph->gdata;
    graph->coarsemap = graph->gdata + n;
    for (Int v = 0; v < n; ++v) graph->wdegree[v] = adjstart[v + 1] - adjstart[v];
}

void METIS_SetUpGraph(MetisGraph *graph, Int operation, Int n, Int nconstraint, Int *adjstart,
                      Int *adjlist, Int *vwgt, Int *ewgt, Int wgtflag) {
    // This case leaves with no vertex or edge weights filled in; the other paths below always
    // provide edge weights.
    if (operation == METIS_OP_KMETIS && nconstraint == 1 && wgtflag == 0) {
        METIS_SetUpGraphKway(graph, n, adjstart, adjlist);
        return;
    }
    METIS_InitGraph(graph);
    graph->nvert = n;
    graph->nadj = adjstart[n];
    graph->nconstraint = nconstraint;
    graph->adjstart = adjstart;
    graph->adjlist = adjlist;
    // Bit 0 of wgtflag announces edge weights and bit 1 vertex weights, so 2 means vertex weights
    // only and 3 means both.
    const bool have_ewgt = (wgtflag & 1) != 0, have_vwgt = (wgtflag & 2) != 0;
    const Int nadj = graph->nadj;
    if (nconstraint == 1) {
        // One block holds the two work arrays and whichever weights the caller did not give. With
        // n = 4, nadj = 6 and no weights it has 18 entries: vwgt at 0, ewgt at 4, wdegree at 10
        // and coarsemap at 14.
        graph->gdata = METIS_idxmalloc(2 * n + (have_ewgt ? 0 : nadj) + (have_vwgt ? 0 : n),
                                       "SetUpGraph: gdata");
        Int *p = graph->gdata;
        if (have_vwgt) {
            graph->vwgt = vwgt;
        } else {
            graph->vwgt = METIS_idxset(n, 1, p);
            p += n;
        }
        if (have_ewgt) {
            graph->ewgt = ewgt;
        } else {
            graph->ewgt = METIS_idxset(nadj, 1, p);
            p += nadj;
        }
        graph->wdegree = p;
        graph->coarsemap = p + n;
    } else {
        // Several weights per vertex: normalised float weights, no vwgt.
        graph->gdata = METIS_idxmalloc(2 * n + (have_ewgt ? 0 : nadj), "SetUpGraph: gdata");
        Int *p = graph->gdata;
        if (have_ewgt) {
            graph->ewgt = ewgt;
        } else {
            graph->ewgt = METIS_idxset(nadj, 1, p);
            p += nadj;
        }
        graph->wdegree = p;
        graph->coarsemap = p + n;
        graph->nvwgt = METIS_fmalloc(n * nconstraint, "SetUpGraph: nvwgt");
        for (Int c = 0; c < nconstraint; ++c) {
            Int total = 0;
            for (Int v = 0; v < n; ++v) total += have_vwgt ? vwgt[v * nconstraint + c] : 1;
            // Each constraint is scaled to sum to 1 over the graph, so weights 1 and 3 become 0.25
            // and 0.75; a zero total gives zeros instead of a division by zero.
            const float inv = total > 0 ? 1.0f / static_cast<float>(total) : 0.0f;
            for (Int v = 0; v < n; ++v)
                graph->nvwgt[v * nconstraint + c] =
                    inv * static_cast<float>(have_vwgt ? vwgt[v * nconstraint + c] : 1);
        }
    }
    for (Int v = 0; v < n; ++v) {
        Int s = 0;
        for (Int k = adjstart[v]; k < adjstart[v + 1]; ++k) s += graph->ewgt[k];
        graph->wdegree[v] = s;
    }
    // The recursive partitioning and the dissection trace subgraph vertices back through label, so
    // it starts as the identity; the two k-way operations get none.
    if (operation != METIS_OP_KMETIS && operation != METIS_OP_KVMETIS) {
        graph->label = METIS_idxmalloc(n, "SetUpGraph: label");
        for (Int v = 0; v < n; ++v) graph->label[v] = v;
    }
}

namespace {

// The caller's graph as it is, with unit weights, owned arrays in one block.
void setup_plain(MetisGraph *graph, Int n, Int *adjstart, Int *adjlist) {
    graph->nvert = n;
    graph->nadj = adjstart[n];
    graph->nconstraint = 1;
    graph->adjstart = adjstart;
    graph->adjlist = adjlist;
    graph->gdata = METIS_idxmalloc(3 * n + graph->nadj, "CompressGraph: gdata");
    graph->vwgt = METIS_idxset(n, 1, graph->gdata);
    graph->wdegree = graph->gdata + n;
    graph->coarsemap = graph->gdata + 2 * n;
    graph->ewgt = METIS_idxset(graph->nadj, 1, graph->gdata + 3 * n);
    for (Int v = 0; v < n; ++v) graph->wdegree[v] = adjstart[v + 1] - adjstart[v];
    graph->label = METIS_idxmalloc(n, "CompressGraph: label");
    for (Int v = 0; v < n; ++v) graph->label[v] = v;
}

}  // namespace

// Groups vertices whose neighbourhoods, each counted with the vertex itself, are equal. Group s is
// listed in cind from cptr[s] up to cptr[s + 1]. Both arrays are filled even when the graph is
// left uncompressed, so a caller must compare graph->nvert with n to see which form it got.
void METIS_CompressGraph(MetisControl *, MetisGraph *graph, Int n, Int *adjstart, Int *adjlist,
                         Int *cptr, Int *cind) {
    auto *keys = static_cast<MetisKeyValue *>(
        METIS_LabelledMalloc(n * static_cast<Int>(sizeof(MetisKeyValue)), "CompressGraph: keys"));
    Int *mark = METIS_idxsmalloc(n, -1, "CompressGraph: mark");
    Int *map = METIS_idxsmalloc(n, -1, "CompressGraph: map");
    for (Int v = 0; v < n; ++v) {
        // Twins share this sum: if 0 has neighbours 1, 2 and 1 has neighbours 0, 2, both keys are
        // 3. Sorting then brings candidates together, but unrelated vertices can share a key too.
        Int k = v;
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) k += adjlist[j];
        keys[v].key = k;
        keys[v].val = v;
    }
    METIS_ikeysort(n, keys);

    Int c = 0, len = 0;
    cptr[0] = 0;
    for (Int i = 0; i < n; ++i) {
        const Int v = keys[i].val;
        if (map[v] != -1) continue;
        // The loop index serves as the stamp, so marks from earlier rounds never match and need no
        // clearing.
        mark[v] = i;
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) mark[adjlist[j]] = i;
        cind[len++] = v;
        map[v] = c;
        const Int deg = adjstart[v + 1] - adjstart[v];
        for (Int jj = i + 1; jj < n; ++jj) {
            const Int w = keys[jj].val;
            if (keys[jj].key != keys[i].key || adjstart[w + 1] - adjstart[w] != deg) break;
            if (map[w] != -1) continue;
            bool same = true;
            // It is enough to test w's neighbours. In lists without loops or repeats they are deg
            // of the deg + 1 marked vertices, and the equal keys force the one left over to be w
            // itself.
            for (Int j = adjstart[w]; j < adjstart[w + 1]; ++j)
                if (mark[adjlist[j]] != i) {
                    same = false;
                    break;
                }
            if (same) {
                cind[len++] = w;
                map[w] = c;
            }
        }
        ++c;
        cptr[c] = len;
    }

    METIS_InitGraph(graph);
    // With n = 100, 80 groups lead to compression while 90 keep the plain graph.
    if (static_cast<double>(c) < 0.85 * static_cast<double>(n)) {
        Int bound = 0;
        // Members of a group have the same neighbourhood, so the degree of the first one bounds
        // the distinct neighbours of the whole group.
        for (Int s = 0; s < c; ++s) {
            const Int v = cind[cptr[s]];
            bound += adjstart[v + 1] - adjstart[v];
        }
        metis_lay_out_block(graph, METIS_idxmalloc(metis_block_words(c, bound, true, false), "CompressGraph: gdata"),
                            c, bound, true, false);
        METIS_idxset(n, -1, mark);
        Int l = 0;
        graph->adjstart[0] = 0;
        for (Int s = 0; s < c; ++s) {
            graph->vwgt[s] = cptr[s + 1] - cptr[s];
            // Marking s beforehand keeps edges inside the group from becoming a self-loop.
            mark[s] = s;
            for (Int p = cptr[s]; p < cptr[s + 1]; ++p) {
                const Int v = cind[p];
                for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) {
                    const Int t = map[adjlist[j]];
                    // Several edges into the same group collapse into one entry, so l can end
                    // below bound.
                    if (mark[t] != s) {
                        mark[t] = s;
                        graph->adjlist[l++] = t;
                    }
                }
            }
            graph->adjstart[s + 1] = l;
        }
        graph->nvert = c;
        graph->nadj = l;
        graph->nconstraint = 1;
        METIS_idxset(l, 1, graph->ewgt);
        for (Int s = 0; s < c; ++s) graph->wdegree[s] = graph->adjstart[s + 1] - graph->adjstart[s];
        graph->label = METIS_idxmalloc(c, "CompressGraph: label");
        for (Int s = 0; s < c; ++s) graph->label[s] = s;
    } else {
        setup_plain(graph, n, adjstart, adjlist);
    }
    METIS_FreeList(&keys, &map, &mark);
}

// Kept vertices take positions 0 to k - 1 in their old order, and pruned ones fill piperm from the
// end backwards. With n = 5 and vertices 1 and 3 pruned, piperm is 0, 2, 4, 3, 1.
void METIS_PruneGraph(MetisControl *, MetisGraph *graph, Int n, Int *adjstart, Int *adjlist,
                      Int *piperm, float factor) {
    Int *perm = METIS_idxmalloc(n, "PruneGraph: perm");
    // The limit is factor times the average degree: factor 10 and average 4 prune every vertex of
    // degree 40 or more.
    const float f = factor * static_cast<float>(adjstart[n]) / static_cast<float>(n);
    Int k = 0, pruned = 0, bound = 0;
    for (Int v = 0; v < n; ++v) {
        const Int deg = adjstart[v + 1] - adjstart[v];
        if (static_cast<float>(deg) < f) {
            perm[v] = k;
            piperm[k] = v;
            ++k;
            bound += deg;
        } else {
            const Int pos = n - 1 - pruned;
            perm[v] = pos;
            piperm[pos] = v;
            ++pruned;
        }
    }
    METIS_InitGraph(graph);
    if (pruned == 0) {
        setup_plain(graph, n, adjstart, adjlist);
    } else {
        metis_lay_out_block(graph, METIS_idxmalloc(metis_block_words(k, bound, true, false), "PruneGraph: gdata"),
                            k, bound, true, false);
        Int l = 0;
        graph->adjstart[0] = 0;
        for (Int i = 0; i < k; ++i) {
            const Int v = piperm[i];
            for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) {
                // Pruned vertices have positions from k upwards, so this test drops the edges
                // leading to them.
                const Int u = perm[adjlist[j]];
                if (u < k) graph->adjlist[l++] = u;
            }
            graph->adjstart[i + 1] = l;
        }
        graph->nvert = k;
        graph->nadj = l;
        graph->nconstraint = 1;
        METIS_idxset(k, 1, graph->vwgt);
        METIS_idxset(l, 1, graph->ewgt);
        for (Int i = 0; i < k; ++i) graph->wdegree[i] = graph->adjstart[i + 1] - graph->adjstart[i];
        graph->label = METIS_idxmalloc(k, "CompressGraph: label");
        for (Int i = 0; i < k; ++i) graph->label[i] = i;
    }
    METIS_FreeList(&perm);
}

void METIS_Change2CNumbering(Int n, Int *adjstart, Int *adjlist) {
    // The starts are shifted first because the next loop uses the 0-based adjstart[n] as the entry
    // count.
    for (Int i = 0; i <= n; ++i) adjstart[i]--;
    for (Int i = 0; i < adjstart[n]; ++i) adjlist[i]--;
}

void METIS_Change2FNumberingOrder(Int n, Int *adjstart, Int *adjlist, Int *perm, Int *iperm) {
    for (Int i = 0; i < n; ++i) {
        perm[i]++;
        iperm[i]++;
    }
    // The count is read before adjstart is shifted; afterwards it would be one too large.
    const Int nadj = adjstart[n];
    for (Int i = 0; i < nadj; ++i) adjlist[i]++;
    for (Int i = 0; i <= n; ++i) adjstart[i]++;
}

// Searches breadth first with cind as both queue and result, and writes one more cptr entry than
// there are components: sizes 3 and 2 give 0, 3, 5. The boundary list must hold exactly the
// vertices of side 2, since it blocks the search while nleft, counted from side, ends it.
Int METIS_FindComponents(MetisControl *, MetisGraph *graph, Int *cptr, Int *cind) {
    const Int n = graph->nvert;
    const Int *adjstart = graph->adjstart, *adjlist = graph->adjlist, *side = graph->side;
    Int *touched = METIS_idxsmalloc(n, 0, "IsConnected: queue");
    for (Int i = 0; i < graph->nbound; ++i) touched[graph->boundlist[i]] = 1;
    Int nleft = 0;
    for (Int v = 0; v < n; ++v)
        if (side[v] != 2) ++nleft;
    // With no vertex outside the separator the answer is one empty component, not zero.
    if (nleft == 0) {
        cptr[0] = 0;
        cptr[1] = 0;
        METIS_FreeList(&touched);
        return 1;
    }
    Int v0 = 0;
    while (touched[v0]) ++v0;
    touched[v0] = 1;
    cind[0] = v0;
    cptr[0] = 0;
    Int ncomp = 0, first = 0, last = 1, scan = v0;
    while (first != nleft) {
        // An empty queue with vertices still left closes a component. The scan for the next start
        // never moves back, because touched marks are never cleared.
        if (first == last) {
            cptr[++ncomp] = first;
            while (touched[scan]) ++scan;
            touched[scan] = 1;
            cind[last++] = scan;
        }
        const Int v = cind[first++];
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) {
            const Int u = adjlist[j];
            if (!touched[u]) {
                touched[u] = 1;
                cind[last++] = u;
            }
        }
    }
    cptr[++ncomp] = first;
    METIS_FreeList(&touched);
    return ncomp;
}
