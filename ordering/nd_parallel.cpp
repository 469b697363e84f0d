// Multi-threaded forms of the node-separator parameter computation, the
// one-sided refinement and the balancing, and the parallel array routines
// they use. Only set-up loops run in parallel (static schedules, the
// runtime's number of threads); the moves stay in the calling thread, so the
// results equal those of the serial routines. Per-chunk maxima and sums are
// merged inside one unnamed critical section.
#include <cstdlib>

#include "ordering/nd_internal.h"

void METIS_Compute2WayNodePartitionParams_omp(MetisControl *, MetisGraph *g) {
    const Int n = g->nvert;
    const Int *side = g->side, *vwgt = g->vwgt;
    Int *sw = g->sidewgt;
    sw[0] = sw[1] = sw[2] = 0;
    METIS_idxset_omp(n, -1, g->boundpos);
    g->nbound = 0;
    // Iteration 0 owns sidewgt[0], sidewgt[2], the boundary list and the
    // separator's nbrwgt; iteration 1 owns sidewgt[1].
#pragma omp parallel for schedule(static)
    for (int it = 0; it < 2; ++it) {
        if (it == 0) {
            for (Int v = 0; v < n; ++v) {
                if (side[v] == 1) continue;
                sw[side[v]] += vwgt[v];
                if (side[v] == 2) {
                    metis_bnd_insert(g, v);
                    metis_node_nbrwgt(g, v);
                }
            }
        } else {
            for (Int v = 0; v < n; ++v)
                if (side[v] == 1) sw[1] += vwgt[v];
        }
    }
    g->cutweight = sw[2];
}

void METIS_FM_2WayNodeRefine_OneSided_omp(MetisControl *ctrl, MetisGraph *g, float imbalance,
                                          Int npasses) {
    metis_node_refine_one_sided(ctrl, g, imbalance, npasses, true);
}

void METIS_FM_2WayNodeBalance_omp(MetisControl *ctrl, MetisGraph *g, float imbalance) {
    metis_node_balance(ctrl, g, imbalance, true);
}

void METIS_PQueueInit_omp(MetisControl *ctrl, MetisPriorityQueue *q, Int capacity, Int maxgain) {
    metis_pqueue_init(ctrl, q, capacity, maxgain, true);
}

void METIS_PQueueReset_omp(MetisPriorityQueue *q) { metis_pqueue_reset(q, true); }

Int METIS_ComputeMaxNodeGain_omp(Int nvert, const Int *adjstart, const Int *adjlist,
                                 const Int *vwgt, Int nchunks) {
    Int best = 0;
#pragma omp parallel for schedule(static)
    for (Int c = 0; c < nchunks; ++c) {
        Int local = 0;
        const Int last = metis_chunk_first(c + 1, nvert, nchunks);
        for (Int v = metis_chunk_first(c, nvert, nchunks); v < last; ++v) {
            Int s = 0;
            for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) s += vwgt[adjlist[j]];
            if (s > local) local = s;
        }
#pragma omp critical
        if (local > best) best = local;
    }
    return best;
}

Int METIS_idxsum_omp(Int n, const Int *x, Int nchunks) {
    if (nchunks <= 1) return METIS_idxsum(n, x);
    Int total = 0;
#pragma omp parallel for schedule(static)
    for (Int c = 0; c < nchunks; ++c) {
        const Int first = metis_chunk_first(c, n, nchunks);
        const Int local = METIS_idxsum(metis_chunk_first(c + 1, n, nchunks) - first, x + first);
#pragma omp critical
        total += local;
    }
    return total;
}

Int *METIS_idxset_omp(Int n, Int value, Int *x) {
#pragma omp parallel for schedule(static)
    for (Int i = 0; i < n; ++i) x[i] = value;
    return x;
}

Int *METIS_idxsmalloc_omp(Int n, Int value, const char *label) {
    Int *x = METIS_idxmalloc(n, label);
    return x == nullptr ? nullptr : METIS_idxset_omp(n, value, x);
}

void METIS_RandomPermute_omp(Int n, Int *p, Int flag) {
    if (flag == 1) {
#pragma omp parallel for schedule(static)
        for (Int i = 0; i < n; ++i) p[i] = i;
    }
    METIS_RandomPermute(n, p, 0);
}

extern "C" int METIS_incint(const void *a, const void *b) {
    const Int x = *static_cast<const Int *>(a), y = *static_cast<const Int *>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void METIS_iincsort(Int n, Int *a) {
    if (n > 0) std::qsort(a, static_cast<size_t>(n), sizeof(Int), METIS_incint);
}
