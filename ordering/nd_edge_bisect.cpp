// Multilevel edge bisection (coarsen, bisect the coarsest graph, project and
// refine level by level) and the record of a split-off subgraph.
#include "ordering/nd_internal.h"

// The coarsest graph gets the first bisection, and refinement then carries it back up to graph, so
// the result ends in graph's own side, sidewgt and cutweight.
void METIS_MlevelEdgeBisection(MetisControl *ctrl, MetisGraph *graph, const Int *tw,
                               float imbalance) {
    MetisGraph *coarsest = METIS_Coarsen2Way(ctrl, graph);
    METIS_Init2WayPartition(ctrl, coarsest, tw, imbalance);
    METIS_Refine2Way(ctrl, graph, coarsest, tw, imbalance);
}

// Expects g to hold a bisection already and finest to be reachable from it through nextfiner. The
// loop refines before it tests for finest, so the finest level is refined too, and a graph that
// was not coarsened gets one round.
void METIS_Refine2Way(MetisControl *ctrl, MetisGraph *finest, MetisGraph *g, const Int *tw,
                      float imbalance) {
    metis_tstart(ctrl, ctrl->uncoarsentimer);
    // Full computation is needed at the starting level only; at finer levels
    // METIS_Project2WayPartition fills in the same quantities.
    METIS_Compute2WayPartitionParams(ctrl, g);
    for (;;) {
        metis_tstart(ctrl, ctrl->refinetimer);
        if (ctrl->refinetype != 1)
            METIS_errexit("Unknown refinement type: %lld\n", static_cast<long long>(ctrl->refinetype));
        METIS_Balance2Way(ctrl, g, tw, imbalance);
        METIS_FM_2WayEdgeRefine(ctrl, g, tw, 8);
        metis_tstop(ctrl, ctrl->refinetimer);
        if (g == finest) break;
        g = g->nextfiner;
        metis_tstart(ctrl, ctrl->projecttimer);
        METIS_Project2WayPartition(ctrl, g);
        metis_tstop(ctrl, ctrl->projecttimer);
    }
    metis_tstop(ctrl, ctrl->uncoarsentimer);
}

// Needs the coarser graph's side and boundpos intact, and frees that graph at the end.
void METIS_Project2WayPartition(MetisControl *ctrl, MetisGraph *g) {
    MetisGraph *cg = g->nextcoarser;
    const Int n = g->nvert;
    METIS_Allocate2WayPartitionMemory(ctrl, g);
    METIS_idxset(n, 0, g->internaldeg);
    METIS_idxset(n, 0, g->externaldeg);
    METIS_idxset(n, -1, g->boundpos);
    g->nbound = 0;
    Int *cmap = g->coarsemap;
    for (Int v = 0; v < n; ++v) {
        g->side[v] = cg->side[cmap[v]];
        // The map is spent once side is known, so its storage now holds the coarse boundary
        // position. A value of -1 means the coarse vertex had no cut edge, hence neither has v,
        // and the edge scan below can be skipped.
        cmap[v] = cg->boundpos[cmap[v]];
    }
    const Int *adjstart = g->adjstart, *adjlist = g->adjlist, *ewgt = g->ewgt;
    for (Int v = 0; v < n; ++v) {
        g->internaldeg[v] = g->wdegree[v];
        // Isolated vertices join the boundary although their external degree is 0, which keeps
        // them available for balancing moves.
        if (adjstart[v] == adjstart[v + 1]) {
            g->boundlist[g->nbound] = v;
            g->boundpos[v] = g->nbound++;
        } else if (cmap[v] != -1) {
            Int ed = 0;
            for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j)
                if (g->side[adjlist[j]] != g->side[v]) ed += ewgt[j];
            g->externaldeg[v] = ed;
            g->internaldeg[v] -= ed;
            if (ed > 0) {
                g->boundlist[g->nbound] = v;
                g->boundpos[v] = g->nbound++;
            }
        }
    }
    // Copied, not recomputed: this relies on contraction summing vertex and edge weights, so that
    // a projected bisection has the same cut and side weights.
    g->cutweight = cg->cutweight;
    g->sidewgt[0] = cg->sidewgt[0];
    g->sidewgt[1] = cg->sidewgt[1];
    METIS_FreeGraph(cg);
    g->nextcoarser = nullptr;
}

void METIS_SetUpSplitGraph(MetisGraph *graph, MetisGraph *sg, Int snvert, Int snadj) {
    METIS_InitGraph(sg);
    sg->nvert = snvert;
    sg->nadj = snadj;
    sg->nconstraint = graph->nconstraint;
    // several weights: float weights instead of vwgt
    const bool onewgt = graph->nconstraint <= 1;
    metis_lay_out_block(sg, METIS_idxmalloc(metis_block_words(snvert, snadj, onewgt, false), "SetUpSplitGraph: gdata"),
                        snvert, snadj, onewgt, false);
    if (!onewgt) sg->nvwgt = METIS_fmalloc(snvert * graph->nconstraint, "SetUpSplitGraph: nvwgt");
    sg->label = METIS_idxmalloc(snvert, "SetUpSplitGraph: sgraph->label");
}
