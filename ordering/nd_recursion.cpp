// Recursion of the nested dissection: find a vertex separator, number it
// last, split the rest into the two sides (or into connected components) and
// recurse until a subgraph is small enough for its leaf ordering.
#include <cstdio>
#include <cstring>
#include <new>

#include "ordering/nd_internal.h"

namespace {

void print_sep(const MetisControl *ctrl, const MetisGraph *g) {
    if (ctrl->debugbits & METIS_DBG_SEPINFO)
        std::printf("Nvtxs: %6lld, [%6lld %6lld %6lld]\n", (long long)g->nvert,
                    (long long)g->sidewgt[0], (long long)g->sidewgt[1], (long long)g->sidewgt[2]);
}

inline Int degree(const MetisGraph *g, Int v) { return g->adjstart[v + 1] - g->adjstart[v]; }

// lastpos is one past the highest free position and is lowered for the caller too. From 100, three
// separator vertices get 99, 98 and 97, and lastpos ends at 97. label turns the vertex number of
// the subgraph into the index in order.
void number_separator(const MetisGraph *g, Int *order, Int &lastpos) {
    for (Int i = 0; i < g->nbound; ++i) order[g->label[g->boundlist[i]]] = --lastpos;
}

// Either way half's arrays are used up: the recursion releases them itself, and the leaf branch
// does it here.
void leaf_or_recurse(MetisControl *ctrl, MetisGraph *half, Int *order, float imbalance, Int lastpos) {
    if (half->nvert > ctrl->leafsize) {
        METIS_MlevelNestedDissection(ctrl, half, order, imbalance, lastpos);
    } else {
        METIS_LeafOrder(ctrl, half, order, lastpos);
        METIS_FreeList(&half->gdata, &half->rdata, &half->label);
    }
}

}  // namespace

// Fills the nvert positions just below lastpos and consumes the arrays of graph. Both branches
// must leave the separator as side 2 and in boundlist, since the numbering and the split read it
// from there.
void METIS_MlevelNestedDissection(MetisControl *ctrl, MetisGraph *graph, Int *order,
                                  float imbalance, Int lastpos) {
    const Int W = METIS_idxsum(graph->nvert, graph->vwgt);
    // The second target takes the odd unit: W = 7 gives 3 and 4.
    const Int tw[2] = {W / 2, W - W / 2};
    if (ctrl->operation == METIS_OP_OEMETIS) {
        METIS_MlevelEdgeBisection(ctrl, graph, tw, imbalance);
        metis_tstart(ctrl, ctrl->septimer);
        METIS_ConstructMinCoverSeparator(ctrl, graph, imbalance);
        metis_tstop(ctrl, ctrl->septimer);
    } else {
        METIS_MlevelNodeBisectionMultiple(ctrl, graph, tw, imbalance);
        print_sep(ctrl, graph);
    }
    number_separator(graph, order, lastpos);
    MetisGraph half0, half1;
    METIS_SplitGraphOrder(ctrl, graph, &half0, &half1);
    // The halves have what they need by now, so this level's arrays are not held during the
    // recursion.
    METIS_FreeList(&graph->gdata, &graph->rdata, &graph->label);
    const Int n1 = half1.nvert;
    // half1 lies directly below the separator and half0 below half1. With lastpos 97 and n1 = 40,
    // half1 is handed positions 57 to 96 and half0 those from 56 down.
    leaf_or_recurse(ctrl, &half1, order, imbalance, lastpos);
    leaf_or_recurse(ctrl, &half0, order, imbalance, lastpos - n1);
}

void METIS_MlevelNestedDissectionCC(MetisControl *ctrl, MetisGraph *graph, Int *order,
                                    float imbalance, Int lastpos) {
    const Int W = METIS_idxsum(graph->nvert, graph->vwgt);
    const Int tw[2] = {W / 2, W - W / 2};
    METIS_MlevelNodeBisectionMultiple(ctrl, graph, tw, imbalance);
    print_sep(ctrl, graph);
    number_separator(graph, order, lastpos);
    Int *cptr = METIS_idxmalloc(graph->nvert + 1, "MlevelNestedDissectionCC: cptr");
    Int *cind = METIS_idxmalloc(graph->nvert, "MlevelNestedDissectionCC: cind");
    // Component i is the vertex list cind[cptr[i]] to cind[cptr[i + 1] - 1]; the extra element of
    // cptr holds the end of the last list.
    const Int ncomp = METIS_FindComponents(ctrl, graph, cptr, cind);
    auto *subgraphs = static_cast<MetisGraph *>(METIS_LabelledMalloc(
        ncomp * static_cast<Int>(sizeof(MetisGraph)), "MlevelNestedDissectionCC: sgraphs"));
    // The allocation is raw memory, so each record is constructed in place before the split fills
    // it.
    for (Int i = 0; i < ncomp; ++i) new (subgraphs + i) MetisGraph();
    METIS_SplitGraphOrderCC(ctrl, graph, subgraphs, ncomp, cptr, cind);
    METIS_FreeList(&cptr, &cind, &graph->gdata, &graph->rdata, &graph->label);
    Int r = 0;
    for (Int i = 0; i < ncomp; ++i) {
        MetisGraph *subgraph = subgraphs + i;
        const Int nv = subgraph->nvert;
        // A null ewgt is the mark METIS_SplitGraphOrderCC sets on components of fewer than 200
        // vertices. It replaces the leafsize test of the two-way recursion.
        if (subgraph->ewgt == nullptr) {
            METIS_LeafOrder(ctrl, subgraph, order, lastpos - r);
            METIS_FreeList(&subgraph->gdata, &subgraph->label);
        } else {
            METIS_MlevelNestedDissectionCC(ctrl, subgraph, order, imbalance, lastpos - r);
        }
        // r counts the positions already handed out. With lastpos 90 and components of 10 and 30
        // vertices, the first is handed 80 to 89 and the second 50 to 79.
        r += nv;
    }
    METIS_Free(subgraphs);
}

// Tries up to nbisections separators and keeps the lightest; on a tie the earlier one stays. On
// return graph holds the chosen sides with matching weights and boundary.
void METIS_MlevelNodeBisectionMultiple(MetisControl *ctrl, MetisGraph *graph, const Int *tw,
                                       float imbalance) {
    const Int n = graph->nvert;
    const bool compressed = (ctrl->orderflags & METIS_ORDER_COMPRESS) != 0;
    // A graph of 1500 vertices gets several tries if compressed, but a single one if not.
    if (ctrl->nbisections == 1 || n < (compressed ? 1000 : 2000)) {
        METIS_MlevelNodeBisection(ctrl, graph, tw, imbalance);
        return;
    }
    Int best = n;
    if (compressed) {
        Int *bestwhere = METIS_idxmalloc(n, "MlevelNodeBisection2: bestwhere");
        for (Int i = 0; i < ctrl->nbisections; ++i) {
            METIS_MlevelNodeBisection(ctrl, graph, tw, imbalance);
            if (graph->cutweight < best) {
                best = graph->cutweight;
                std::memcpy(bestwhere, graph->side, static_cast<size_t>(n) * sizeof(Int));
            }
            // Each try allocates its own refinement block, so the last one is released here,
            // including before an early exit. That is why the sides are saved in bestwhere and a
            // new block is allocated after the loop.
            METIS_FreeList(&graph->rdata);
            // A separator of weight 0 cannot be improved, so the remaining tries are skipped.
            if (best == 0) break;
        }
        METIS_Allocate2WayNodePartitionMemory(ctrl, graph);
        std::memcpy(graph->side, bestwhere, static_cast<size_t>(n) * sizeof(Int));
        METIS_FreeList(&bestwhere);
        METIS_Compute2WayNodePartitionParams(ctrl, graph);
        return;
    }
    // The limit just below n, instead of the n / 8 of a full bisection, gives a graph on which all
    // tries start. They then work on cn vertices, and only the best result is refined up to graph.
    // Each try sets coarsenlimit anew.
    ctrl->coarsenlimit = n - 1;
    MetisGraph *cg = METIS_Coarsen2Way(ctrl, graph);
    const Int cn = cg->nvert;
    Int *bestwhere = METIS_idxmalloc(cn, "MlevelNodeBisection2: bestwhere");
    for (Int i = 0; i < ctrl->nbisections; ++i) {
        ctrl->CType += 20;
        METIS_MlevelNodeBisection(ctrl, cg, tw, imbalance);
        if (cg->cutweight < best) {
            best = cg->cutweight;
            std::memcpy(bestwhere, cg->side, static_cast<size_t>(cn) * sizeof(Int));
        }
        METIS_FreeList(&cg->rdata);
        if (best == 0) break;
    }
    METIS_Allocate2WayNodePartitionMemory(ctrl, cg);
    std::memcpy(cg->side, bestwhere, static_cast<size_t>(cn) * sizeof(Int));
    METIS_FreeList(&bestwhere);
    METIS_Compute2WayNodePartitionParams(ctrl, cg);
    METIS_Refine2WayNode(ctrl, graph, cg, imbalance);
}

void METIS_MlevelNodeBisection(MetisControl *ctrl, MetisGraph *graph, const Int *tw,
                               float imbalance) {
    // An eighth of the vertices, held between 40 and 100: 200 vertices give 25 and so 40, 640 give
    // 80, and 2000 give 250 and so 100. The lower bound also keeps the division below from having
    // a zero divisor.
    Int limit = graph->nvert / 8;
    if (limit > 100) limit = 100;
    if (limit <= 40) limit = 40;
    ctrl->coarsenlimit = limit;
    // The inner division is in whole numbers, so the average weight is cut off before the factor
    // applies: total weight 250 with limit 40 gives 6, and the result is 9.
    ctrl->vwgtlimit = static_cast<Int>(1.5 * static_cast<double>((tw[0] + tw[1]) / limit));
    MetisGraph *cg = METIS_Coarsen2Way(ctrl, graph);
    switch (ctrl->inittype) {
    case 1:
        // This way bisects by edges first and then turns the boundary into a separator; case 2
        // gets its separator in one step.
        METIS_Init2WayPartition(ctrl, cg, tw, imbalance);
        METIS_Compute2WayPartitionParams(ctrl, cg);
        metis_tstart(ctrl, ctrl->septimer);
        METIS_ConstructSeparator(ctrl, cg, imbalance);
        metis_tstop(ctrl, ctrl->septimer);
        break;
    case 2: METIS_InitSeparator(ctrl, cg, imbalance); break;
    default:
        // Without a separator on the coarsest graph the refinement has
        // nothing to work on; the run ends like the other unknown codes.
        METIS_errexit("Unknown initial partition type: %lld\n", static_cast<long long>(ctrl->inittype));
    }
    METIS_Refine2WayNode(ctrl, graph, cg, imbalance);
}

// Turns an edge bisection into a vertex separator by moving its boundary vertices to side 2, then
// refines the result. side, boundlist and nbound must be up to date on entry.
void METIS_ConstructSeparator(MetisControl *ctrl, MetisGraph *graph, float imbalance) {
    const Int n = graph->nvert;
    Int *where = METIS_idxwspacemalloc(ctrl, n);
    // The sides are copied because the edge form's refinement block is released below and the node
    // form takes a new one.
    std::memcpy(where, graph->side, static_cast<size_t>(n) * sizeof(Int));
    for (Int i = 0; i < graph->nbound; ++i) {
        const Int v = graph->boundlist[i];
        // A boundary vertex without neighbours separates nothing, so it keeps its side and adds no
        // weight to the separator.
        if (degree(graph, v) > 0) where[v] = 2;
    }
    METIS_FreeList(&graph->rdata);
    METIS_Allocate2WayNodePartitionMemory(ctrl, graph);
    std::memcpy(graph->side, where, static_cast<size_t>(n) * sizeof(Int));
    METIS_idxwspacefree(ctrl, n);
    METIS_Compute2WayNodePartitionParams(ctrl, graph);
    METIS_FM_2WayNodeRefine(ctrl, graph, imbalance, 8);
}

void METIS_SplitGraphOrder(MetisControl *ctrl, MetisGraph *graph, MetisGraph *half0,
                           MetisGraph *half1) {
    metis_tstart(ctrl, ctrl->splittimer);
    const Int n = graph->nvert;
    const Int *adjstart = graph->adjstart, *adjlist = graph->adjlist, *side = graph->side;
    Int *rename = METIS_idxwspacemalloc(ctrl, n);
    Int snvert[3] = {0, 0, 0}, snadj[3] = {0, 0, 0};
    for (Int v = 0; v < n; ++v) {
        const Int s = side[v];
        // Each side is numbered from 0 in increasing v: sides 0, 1, 2, 0 give the new numbers 0,
        // 0, 0, 1.
        rename[v] = snvert[s]++;
        // Counts edges to the separator too, so snadj is an upper bound for the allocation; the
        // true nadj is stored at the end.
        snadj[s] += degree(graph, v);
    }
    METIS_SetUpSplitGraph(graph, half0, snvert[0], snadj[0]);
    METIS_SetUpSplitGraph(graph, half1, snvert[1], snadj[1]);
    // Reuses boundpos as scratch and so destroys the boundary positions; graph cannot be refined
    // after the split unless they are computed again.
    Int *mark = graph->boundpos;  // -1 for every non-separator vertex
    for (Int i = 0; i < graph->nbound; ++i) {
        const Int v = graph->boundlist[i];
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) mark[adjlist[j]] = 1;
    }
    MetisGraph *half[2] = {half0, half1};
    Int nv[2] = {0, 0}, na[2] = {0, 0};
    half0->adjstart[0] = half1->adjstart[0] = 0;
    for (Int v = 0; v < n; ++v) {
        const Int s = side[v];
        if (s == 2) continue;
        MetisGraph *h = half[s];
        Int *hadj = h->adjlist, *hew = h->ewgt;
        Int l = na[s];
        // An unmarked vertex has no neighbour in the separator, and no edge joins the two sides,
        // so its whole adjacency list is copied without testing sides.
        if (mark[v] == -1) {
            for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) {
                hadj[l] = rename[adjlist[j]];
                // The halves start with unit edge weights, whatever graph had. wdegree below can
                // therefore be the plain number of neighbours kept.
                hew[l++] = 1;
            }
        } else {
            for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j)
                if (side[adjlist[j]] == s) {
                    hadj[l] = rename[adjlist[j]];
                    hew[l++] = 1;
                }
        }
        h->vwgt[nv[s]] = graph->vwgt[v];
        h->label[nv[s]] = graph->label[v];
        h->wdegree[nv[s]] = l - na[s];
        na[s] = l;
        h->adjstart[++nv[s]] = l;
    }
    for (Int s = 0; s < 2; ++s) {
        half[s]->nvert = nv[s];
        half[s]->nadj = na[s];
    }
    METIS_idxwspacefree(ctrl, n);
    metis_tstop(ctrl, ctrl->splittimer);
}

// Builds one subgraph per component listed in cptr and cind, using boundpos as scratch like the
// two-way split. The caller provides ncomp constructed records.
Int METIS_SplitGraphOrderCC(MetisControl *ctrl, MetisGraph *graph, MetisGraph *subgraphs, Int ncomp,
                            Int *cptr, Int *cind) {
    metis_tstart(ctrl, ctrl->splittimer);
    const Int n = graph->nvert;
    const Int *adjstart = graph->adjstart, *adjlist = graph->adjlist, *side = graph->side;
    Int *mark = graph->boundpos;
    for (Int i = 0; i < graph->nbound; ++i) {
        const Int v = graph->boundlist[i];
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) mark[adjlist[j]] = 1;
    }
    Int *rename = METIS_idxwspacemalloc(ctrl, n);
    for (Int c = 0; c < ncomp; ++c) {
        Int *list = cind + cptr[c];
        const Int cnt = cptr[c + 1] - cptr[c];
        // Shuffles the component's list in place, so cind changes and the new vertex numbers are
        // random. It must come before rename is filled from the list.
        METIS_RandomPermute(cnt, list, 0);
        Int snadj = 0;
        for (Int j = 0; j < cnt; ++j) {
            // One rename array serves all components: a vertex's neighbours outside the separator
            // are in its own component, so no entry of another component is looked up.
            rename[list[j]] = j;
            snadj += degree(graph, list[j]);
        }
        MetisGraph *h = subgraphs + c;
        METIS_SetUpSplitGraph(graph, h, cnt, snadj);
        Int l = 0;
        h->adjstart[0] = 0;
        for (Int j = 0; j < cnt; ++j) {
            const Int v = list[j];
            const Int l0 = l;
            if (mark[v] == -1) {
                for (Int k = adjstart[v]; k < adjstart[v + 1]; ++k) {
                    h->adjlist[l] = rename[adjlist[k]];
                    h->ewgt[l++] = 1;
                }
            } else {
                // Dropping separator neighbours is enough; no test of the component is needed.
                for (Int k = adjstart[v]; k < adjstart[v + 1]; ++k)
                    if (side[adjlist[k]] != 2) {
                        h->adjlist[l] = rename[adjlist[k]];
                        h->ewgt[l++] = 1;
                    }
            }
            h->vwgt[j] = graph->vwgt[v];
            h->label[j] = graph->label[v];
            h->wdegree[j] = l - l0;
            h->adjstart[j + 1] = l;
        }
        h->nvert = cnt;
        h->nadj = l;
        h->nconstraint = 1;
        // Done after the loop above has written through ewgt. METIS_MlevelNestedDissectionCC reads
        // the null pointer as the order to stop dividing: 199 vertices become a leaf, 200 are
        // split again.
        if (cnt < 200) h->ewgt = nullptr;
    }
    METIS_idxwspacefree(ctrl, n);
    metis_tstop(ctrl, ctrl->splittimer);
    return ncomp;
}
