// Partitioning into nparts parts by recursive multilevel edge bisection:
// each graph is bisected with targets from the weight fractions of its
// parts, split into its two sides and the halves are bisected again.
#include <cstdio>
#include <cstring>

#include "ordering/nd_internal.h"

// Cuts a graph into parts by repeated two-way splits. The equal-share entry makes its fractions
// and calls the weighted entry, which shifts the caller's arrays to 0-based numbering, sets up the
// graph, starts the recursion and shifts the arrays back. Each recursion step bisects its graph,
// writes part numbers through label, builds the two halves if more parts are wanted, and frees its
// own graph before going deeper. Since label ties subgraph vertices to their numbers in the input
// graph, the split has to come before that release.
void METIS_SplitGraphPart(MetisControl *ctrl, MetisGraph *graph, MetisGraph *half0,
                          MetisGraph *half1) {
    metis_tstart(ctrl, ctrl->splittimer);
    const Int n = graph->nvert, nc = graph->nconstraint;
    const Int *adjstart = graph->adjstart, *adjlist = graph->adjlist, *ewgt = graph->ewgt;
    const Int *side = graph->side;
    Int *rename = METIS_idxwspacemalloc(ctrl, n);
    Int snvert[2] = {0, 0}, snadj[2] = {0, 0};
    for (Int v = 0; v < n; ++v) {
        // Each side numbers its vertices from 0 in the order met: sides 0, 1, 0 give new numbers
        // 0, 0, 1.
        rename[v] = snvert[side[v]]++;
        // Cut edges are counted here too, so snadj is an upper bound on the entries a half will
        // hold.
        snadj[side[v]] += adjstart[v + 1] - adjstart[v];
    }
    METIS_SetUpSplitGraph(graph, half0, snvert[0], snadj[0]);
    METIS_SetUpSplitGraph(graph, half1, snvert[1], snadj[1]);
    MetisGraph *half[2] = {half0, half1};
    Int nv[2] = {0, 0}, na[2] = {0, 0};
    half0->adjstart[0] = half1->adjstart[0] = 0;
    for (Int v = 0; v < n; ++v) {
        const Int s = side[v];
        MetisGraph *h = half[s];
        const Int i = nv[s];
        Int l = na[s], wdeg = graph->wdegree[v];
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) {
            if (side[adjlist[j]] == s) {
                h->adjlist[l] = rename[adjlist[j]];
                h->ewgt[l++] = ewgt[j];
            } else {
                // A dropped cut edge takes its weight off the vertex, so wdegree stays the sum of
                // the edge weights kept.
                wdeg -= ewgt[j];
            }
        }
        if (nc > 1)
            std::memcpy(h->nvwgt + i * nc, graph->nvwgt + v * nc, static_cast<size_t>(nc) * sizeof(float));
        else
            h->vwgt[i] = graph->vwgt[v];
        h->label[i] = graph->label[v];
        h->wdegree[i] = wdeg;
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

namespace {

// Scales the n fractions so that they sum to 1 (left as they are when
// they sum to 0).
void normalise(Int n, float *x) {
    const float s = METIS_ssum(n, x);
    if (s > 0.0f) METIS_sscale(n, 1.0f / s, x);
}

}  // namespace

// Assigns the numbers firstpart to firstpart + nparts - 1 and returns the summed cut of all the
// bisections below. It releases the graph's gdata, rdata and label and rescales fractions in
// place, so a caller must not rely on either afterwards.
Int METIS_MlevelRecursiveBisection(MetisControl *ctrl, MetisGraph *graph, Int nparts, Int *part,
                                   float *fractions, float imbalance, Int firstpart) {
    const Int n = graph->nvert;
    if (n == 0) {
        std::printf("\t***Cannot bisect a graph with 0 vertices!\n"
                    "\t***You are trying to partition a graph into too many parts!\n");
        METIS_FreeList(&graph->gdata, &graph->rdata, &graph->label);
        return 0;
    }
    if (nparts < 2) {  // one part: nothing to bisect
        for (Int v = 0; v < n; ++v) part[graph->label[v]] = firstpart;
        METIS_FreeList(&graph->gdata, &graph->rdata, &graph->label);
        return 0;
    }
    const Int total = METIS_idxsum(n, graph->vwgt);
    const Int half = nparts / 2;
    Int tw[2];
    // The product is truncated and side 1 takes the rest, so the targets add up to total: weight
    // 10 in three equal parts gives 3 and 7.
    tw[0] = static_cast<Int>(static_cast<float>(total) * METIS_ssum(half, fractions));
    tw[1] = total - tw[0];
    METIS_MlevelEdgeBisection(ctrl, graph, tw, imbalance);
    Int cut = graph->cutweight;
    // With two parts these numbers are final; with more, the deeper calls overwrite them for each
    // side that still holds several parts.
    for (Int v = 0; v < n; ++v) part[graph->label[v]] = firstpart + graph->side[v];
    MetisGraph half0, half1;
    if (nparts > 2) METIS_SplitGraphPart(ctrl, graph, &half0, &half1);
    METIS_FreeList(&graph->gdata, &graph->rdata, &graph->label);
    // The next call treats each half as a whole graph, so its shares must sum to 1 again: 0.2,
    // 0.3, 0.5 becomes 1 and 0.375, 0.625.
    normalise(half, fractions);
    normalise(nparts - half, fractions + half);
    if (nparts > 3) {
        cut += METIS_MlevelRecursiveBisection(ctrl, &half0, half, part, fractions, imbalance, firstpart);
        cut += METIS_MlevelRecursiveBisection(ctrl, &half1, nparts - half, part, fractions + half,
                                              imbalance, firstpart + half);
    } else if (nparts == 3) {
        // Side 0 is a single part that already has its number, so only side 1 is bisected and
        // half0 is just released.
        cut += METIS_MlevelRecursiveBisection(ctrl, &half1, 2, part, fractions + 1, imbalance,
                                              firstpart + 1);
        METIS_FreeList(&half0.gdata, &half0.nvwgt, &half0.label);
    }
    return cut;
}

extern "C" Int METIS_WPartGraphRecursive(Int *np, Int *adjstart, Int *adjlist, Int *vwgt, Int *ewgt,
                                         Int *weightflag, Int *numbering, Int *nparts,
                                         float *fractions, Int *options, Int *cut, Int *part) {
    const Int n = *np;
    const bool onebased = *numbering == 1;
    if (onebased) METIS_Change2CNumbering(n, adjstart, adjlist);
    Int status = 0;
    try {
        MetisRun run;
        MetisControl ctrl;
        MetisGraph graph;
        METIS_SetUpGraph(&graph, METIS_OP_PMETIS, n, 1, adjstart, adjlist, vwgt, ewgt, *weightflag);
        metis_read_schemes(ctrl, options, 1);
        ctrl.operation = METIS_OP_PMETIS;
        ctrl.coarsenlimit = 20;
        // The division by 20 is an integer one: a total weight of 110 gives 5, then 7.5, stored as
        // 7.
        ctrl.vwgtlimit = static_cast<Int>(1.5 * static_cast<double>(METIS_idxsum(n, graph.vwgt) / 20));
        ctrl.threadcount = 1;
        float *mine = METIS_fmalloc(*nparts, "PWMETIS: mytpwgts");
        // The recursion rescales its fractions, so it gets a copy and the caller's array stays
        // unchanged.
        if (*nparts > 0) std::memcpy(mine, fractions, static_cast<size_t>(*nparts) * sizeof(float));
        METIS_InitRandom(-1);
        METIS_AllocateWorkSpace(&ctrl, &graph, *nparts);
        *cut = METIS_MlevelRecursiveBisection(&ctrl, &graph, *nparts, part, mine, 1.0f, 0);
        METIS_FreeWorkSpace(&ctrl, &graph);
        METIS_FreeList(&mine, &graph.gdata, &graph.rdata, &graph.label);
    } catch (const MetisFailure &) {
        status = -1;
    }
    // After a failure part may be incomplete, so only the graph arrays are shifted back.
    if (onebased) {
        if (status == 0)
            METIS_Change2FNumbering(n, adjstart, adjlist, part);
        else
            METIS_Change2FNumbering2(n, adjstart, adjlist);
    }
    return status;
}

extern "C" Int METIS_PartGraphRecursive(Int *np, Int *adjstart, Int *adjlist, Int *vwgt, Int *ewgt,
                                        Int *weightflag, Int *numbering, Int *nparts, Int *options,
                                        Int *cut, Int *part) {
    Int status = -1;
    try {
        MetisRun run;
        float *fractions = METIS_fmalloc(*nparts, "KMETIS: tpwgts");
        for (Int i = 0; i < *nparts; ++i) fractions[i] = 1.0f / static_cast<float>(*nparts);
        status = METIS_WPartGraphRecursive(np, adjstart, adjlist, vwgt, ewgt, weightflag, numbering,
                                           nparts, fractions, options, cut, part);
        METIS_FreeList(&fractions);
    } catch (const MetisFailure &) {
        status = -1;
    }
    return status;
}
