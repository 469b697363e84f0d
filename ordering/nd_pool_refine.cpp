// Node-separator uncoarsening for graphs whose blocks come from the memory
// pool of the control record: the coarser graph's blocks go back to the pool
// before the finer graph takes its refinement block, so the sides are first
// projected into work-stack space. Exhausted pool: status -1.
#include "ordering/nd_internal.h"

namespace {

// Moves the partition of g's coarser graph onto g and gives that graph's storage back. Returns 0,
// or -1 if the pool cannot supply g's block; by then the coarser graph is already released and g
// has no sides, so the caller cannot retry.
Int project_pooled(MetisControl *ctrl, MetisGraph *g, bool parallel) {
    MetisGraph *cg = g->nextcoarser;
    const Int n = g->nvert;
    const Int *cmap = g->coarsemap, *cside = cg->side;
    Int *where = METIS_idxwspacemalloc(ctrl, n);
#pragma omp parallel for schedule(static) if (parallel)
    for (Int v = 0; v < n; ++v) where[v] = cside[cmap[v]];
    // The calls pass amounts and no addresses. cg's own record goes last because its counts are
    // read for the calls before it, and cside must not be read from here on.
    METIS_idxgraph_free(ctrl, cg->gdatawords);
    METIS_idxgraph_free(ctrl, cg->rdatawords);
    METIS_graph_free(ctrl, cg->extrabytes);
    METIS_graph_free(ctrl, static_cast<Int>(sizeof(MetisGraph)));
    g->nextcoarser = nullptr;
    const Int status = METIS_Allocate2WayNodePartitionMemory_modified(ctrl, g);
    if (status == 0) {
        Int *side = g->side;
#pragma omp parallel for schedule(static) if (parallel)
        for (Int v = 0; v < n; ++v) side[v] = where[v];
        METIS_Compute2WayNodePartitionParams(ctrl, g);
    }
    METIS_idxwspacefree(ctrl, n);
    return status;
}

}  // namespace

Int METIS_Allocate2WayNodePartitionMemory_modified(MetisControl *ctrl, MetisGraph *g) {
    const Int words = metis_node_rdata_words(g->nvert);
    Int *p = METIS_idxgraph_malloc(ctrl, words);
    if (p == nullptr) return -1;
    // Counted only after success: project_pooled returns this many words once g has become the
    // coarser graph.
    g->rdatawords += words;
    metis_node_rdata_layout(g, p);
    return 0;
}

Int METIS_Project2WayNodePartition_modified(MetisControl *ctrl, MetisGraph *g) {
    if (metis_hand_over(ctrl, g)) return METIS_Project2WayNodePartition_modified_omp(ctrl, g);
    return project_pooled(ctrl, g, false);
}

Int METIS_Project2WayNodePartition_modified_omp(MetisControl *ctrl, MetisGraph *g) {
    return project_pooled(ctrl, g, true);
}

Int METIS_Refine2WayNode_modified(MetisControl *ctrl, MetisGraph *finest, MetisGraph *g,
                                  float imbalance) {
    metis_tstart(ctrl, ctrl->uncoarsentimer);
    Int status = 0;
    // Refining comes first, so the graph passed in is refined before any projection, and a call
    // with g == finest does one refinement. A failed projection leaves before the next refinement,
    // with both timers stopped.
    for (;;) {
        metis_node_refine_level(ctrl, g, imbalance);
        if (g == finest) break;
        g = g->nextfiner;
        metis_tstart(ctrl, ctrl->projecttimer);
        status = METIS_Project2WayNodePartition_modified(ctrl, g);
        metis_tstop(ctrl, ctrl->projecttimer);
        if (status != 0) break;
    }
    metis_tstop(ctrl, ctrl->uncoarsentimer);
    return status;
}
