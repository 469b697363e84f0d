// Initial bisection of the coarsest graph: randomised trials grown by
// breadth-first search (or random), each improved by balancing and edge
// refinement, the best kept; and the separator grown from such a bisection.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ordering/nd_internal.h"

namespace {

// Breadth-first growth of side 0 from a random start vertex. `anyweight`
// (node form) skips a vertex whenever taking it leaves side 1 below lower;
// the edge form skips only once side 0 holds weight.
void grow_side0(MetisGraph *g, Int *queue, Int *touched, Int total, Int lower, Int upper,
                bool nodeform) {
    const Int n = g->nvert;
    const Int *adjstart = g->adjstart, *adjlist = g->adjlist, *vwgt = g->vwgt;
    Int *side = g->side;
    // A vertex is marked when it enters the queue, not when it is taken out, so it enters at most
    // once and n queue entries suffice.
    METIS_idxset(n, 0, touched);
    METIS_idxset(n, 1, side);
    Int w0 = 0, w1 = total;
    Int untouched = n - 1;
    bool draining = false;
    queue[0] = static_cast<Int>(drand48() * static_cast<double>(n));
    touched[queue[0]] = 1;
    Int first = 0, last = 1;
    for (;;) {
        // The queue has run dry before side 1 was light enough, as happens when a component is
        // used up. A new start is drawn evenly from the untouched vertices by counting off k of
        // them.
        if (first == last) {
            if (untouched == 0 || draining) break;
            Int k = static_cast<Int>(static_cast<double>(untouched) * drand48());
            Int v = 0;
            for (;; ++v)
                if (!touched[v]) {
                    if (k == 0) break;
                    --k;
                }
            queue[last++] = v;
            touched[v] = 1;
            --untouched;
        }
        const Int i = queue[first++];
        // With lower 45 and side 1 at 50, a vertex of weight 6 is refused because 44 would remain.
        // Queued vertices are still tried after a refusal, but no new start is drawn unless one of
        // them is accepted, which clears draining.
        if ((nodeform || w0 > 0) && w1 - vwgt[i] < lower) {
            draining = true;
            continue;
        }
        side[i] = 0;
        w0 += vwgt[i];
        w1 -= vwgt[i];
        if (w1 <= upper) break;
        draining = false;
        for (Int j = adjstart[i]; j < adjstart[i + 1]; ++j) {
            const Int k = adjlist[j];
            if (!touched[k]) {
                queue[last++] = k;
                touched[k] = 1;
                --untouched;
            }
        }
    }
    // The edge form takes its first vertex whatever its weight, so side 1 can end up empty; one
    // random vertex is then put back. The local weights are not corrected, since the callers
    // recompute the side weights from side.
    if (!nodeform && w1 == 0) side[static_cast<Int>(drand48() * static_cast<double>(n))] = 1;
}

}  // namespace

void METIS_Init2WayPartition(MetisControl *ctrl, MetisGraph *g, const Int *tw, float imbalance) {
    const Int dbg = ctrl->debugbits;
    // Silences the refinement output of the trial runs; the caller's bits are put back before
    // returning.
    ctrl->debugbits &= ~(METIS_DBG_REFINE | METIS_DBG_MOVEINFO);
    metis_tstart(ctrl, ctrl->inittimer);
    switch (ctrl->inittype) {
    case 1: METIS_GrowBisection(ctrl, g, tw, imbalance); break;
    case 3: METIS_RandomBisection(ctrl, g, tw, imbalance); break;
    default:
        // Restored ahead of the error call too, so that the masked bits do not outlast it.
        ctrl->debugbits = dbg;
        METIS_errexit("Unknown initial partition type: %lld\n", static_cast<long long>(ctrl->inittype));
    }
    if (ctrl->debugbits & METIS_DBG_IPART) std::printf("Initial Cut: %lld\n", (long long)g->cutweight);
    metis_tstop(ctrl, ctrl->inittimer);
    ctrl->debugbits = dbg;
}

void METIS_InitSeparator(MetisControl *ctrl, MetisGraph *g, float imbalance) {
    const Int dbg = ctrl->debugbits;
    ctrl->debugbits &= ~(METIS_DBG_REFINE | METIS_DBG_MOVEINFO);
    metis_tstart(ctrl, ctrl->inittimer);
    METIS_GrowBisectionNode(ctrl, g, imbalance);
    METIS_Compute2WayNodePartitionParams(ctrl, g);
    if (ctrl->debugbits & METIS_DBG_IPART) std::printf("Initial Sep: %lld\n", (long long)g->cutweight);
    metis_tstop(ctrl, ctrl->inittimer);
    ctrl->debugbits = dbg;
}

// Each trial grows a bisection, then balances and refines it. On return only side and cutweight
// belong to the best trial; the side weights, degrees and boundary are those of the last one
// tried, and METIS_Refine2Way recomputes them first.
void METIS_GrowBisection(MetisControl *ctrl, MetisGraph *g, const Int *tw, float imbalance) {
    const Int n = g->nvert;
    METIS_Allocate2WayPartitionMemory(ctrl, g);
    Int *bestwhere = METIS_idxmalloc(n, "BisectGraph: bestwhere");
    Int *queue = METIS_idxmalloc(n, "BisectGraph: queue");
    Int *touched = METIS_idxmalloc(n, "BisectGraph: touched");
    // Both bounds concern side 1, which shrinks as side 0 grows: a target of 50 with imbalance 1.1
    // gives 55 and 45.
    const Int upper = static_cast<Int>(static_cast<float>(tw[1]) * imbalance);
    const Int lower = static_cast<Int>(static_cast<double>(tw[1]) / static_cast<double>(imbalance));
    const Int trials = n <= ctrl->coarsenlimit ? 3 : 8;
    // Above any possible cut, so the first trial is accepted and bestwhere gets filled.
    Int best = METIS_idxsum(n, g->wdegree) + 1;
    for (Int t = 0; t < trials; ++t) {
        grow_side0(g, queue, touched, tw[0] + tw[1], lower, upper, false);
        METIS_Compute2WayPartitionParams(ctrl, g);
        METIS_Balance2Way(ctrl, g, tw, imbalance);
        METIS_FM_2WayEdgeRefine(ctrl, g, tw, 4);
        if (g->cutweight < best) {
            best = g->cutweight;
            std::memcpy(bestwhere, g->side, static_cast<size_t>(n) * sizeof(Int));
            if (best == 0) break;
        }
    }
    g->cutweight = best;
    std::memcpy(g->side, bestwhere, static_cast<size_t>(n) * sizeof(Int));
    METIS_FreeList(&bestwhere, &queue, &touched);
}

// Differs from METIS_GrowBisection in how a trial starts: side 0 is filled in random vertex order,
// without regard to edges. The bounds therefore refer to side 0's target.
void METIS_RandomBisection(MetisControl *ctrl, MetisGraph *g, const Int *tw, float imbalance) {
    const Int n = g->nvert;
    METIS_Allocate2WayPartitionMemory(ctrl, g);
    Int *bestwhere = METIS_idxmalloc(n, "BisectGraph: bestwhere");
    Int *order = METIS_idxmalloc(n, "BisectGraph: queue");
    const Int upper = static_cast<Int>(static_cast<float>(tw[0]) * imbalance);
    const Int lower = static_cast<Int>(static_cast<double>(tw[0]) / static_cast<double>(imbalance));
    Int best = METIS_idxsum(n, g->wdegree) + 1;
    for (Int count = n <= ctrl->coarsenlimit ? 3 : 8; count > 0; --count) {
        METIS_RandomPermute(n, order, 1);
        METIS_idxset(n, 1, g->side);
        Int w0 = 0;
        // The last trial leaves the whole graph on side 1 and lets METIS_Balance2Way create the
        // split.
        if (count != 1) {
            for (Int i = 0; i < n; ++i) {
                const Int v = order[i];
                // A vertex that would reach upper is passed over, and lighter ones later in the
                // order may still fit.
                if (w0 + g->vwgt[v] < upper) {
                    g->side[v] = 0;
                    w0 += g->vwgt[v];
                    if (w0 > lower) break;
                }
            }
        }
        METIS_Compute2WayPartitionParams(ctrl, g);
        METIS_Balance2Way(ctrl, g, tw, imbalance);
        METIS_FM_2WayEdgeRefine(ctrl, g, tw, 4);
        if (g->cutweight < best) {
            best = g->cutweight;
            std::memcpy(bestwhere, g->side, static_cast<size_t>(n) * sizeof(Int));
            if (best == 0) break;
        }
    }
    g->cutweight = best;
    std::memcpy(g->side, bestwhere, static_cast<size_t>(n) * sizeof(Int));
    METIS_FreeList(&bestwhere, &order);
}

// Each trial makes an edge bisection, turns its boundary into a separator and refines that. The
// targets are halves of the total weight, side 0 taking the odd unit: 101 gives 51 and 50.
void METIS_GrowBisectionNode(MetisControl *ctrl, MetisGraph *g, float imbalance) {
    const Int n = g->nvert;
    Int *bestwhere = METIS_idxmalloc(n, "BisectGraph: bestwhere");
    Int *queue = METIS_idxmalloc(n, "BisectGraph: queue");
    Int *touched = METIS_idxmalloc(n, "BisectGraph: touched");
    const Int total = METIS_idxsum(n, g->vwgt);
    Int tw[2];
    tw[1] = total / 2;
    tw[0] = total - tw[1];
    const Int upper = static_cast<Int>(static_cast<float>(tw[1]) * imbalance);
    const Int lower = static_cast<Int>(static_cast<double>(tw[1]) / static_cast<double>(imbalance));
    // Three side weights are needed here, the third for the separator.
    g->rdata = METIS_idxmalloc(5 * n + 3, "GrowBisectionNode: graph->rdata");
    g->sidewgt = g->rdata;
    g->side = g->rdata + 3;
    g->boundpos = g->rdata + n + 3;
    g->boundlist = g->rdata + 2 * n + 3;
    g->internaldeg = g->rdata + 3 * n + 3;
    g->externaldeg = g->rdata + 4 * n + 3;
    // nodeinfo shares its storage with internaldeg and externaldeg, so edge and node quantities
    // cannot be valid together. That is why they are recomputed whenever a trial changes from one
    // form to the other.
    g->nodeinfo = reinterpret_cast<MetisNodeInfo *>(g->rdata + 3 * n + 3);
    const Int trials = n <= ctrl->coarsenlimit ? 4 : 9;
    Int best = tw[0] + tw[1];
    for (Int t = 0; t < trials; ++t) {
        grow_side0(g, queue, touched, total, lower, upper, true);
        METIS_Compute2WayPartitionParams(ctrl, g);
        METIS_Balance2Way(ctrl, g, tw, imbalance);
        METIS_FM_2WayEdgeRefine(ctrl, g, tw, 4);
        // With the ends of the cut edges labelled 2, no edge joins side 0 to side 1 directly.
        // Isolated vertices are on the boundary list as well and so enter the separator too; the
        // node refinement starts from this set.
        for (Int i = 0; i < g->nbound; ++i) g->side[g->boundlist[i]] = 2;
        METIS_Compute2WayNodePartitionParams(ctrl, g);
        METIS_FM_2WayNodeRefine(ctrl, g, imbalance, 6);
        // Trials are compared by the cutweight of the node form, measured after refinement and not
        // on the edge cut the trial began with.
        if (g->cutweight < best) {
            best = g->cutweight;
            std::memcpy(bestwhere, g->side, static_cast<size_t>(n) * sizeof(Int));
        }
    }
    g->cutweight = best;
    std::memcpy(g->side, bestwhere, static_cast<size_t>(n) * sizeof(Int));
    // The node quantities still describe the last trial, so they are rebuilt from the restored
    // side.
    METIS_Compute2WayNodePartitionParams(ctrl, g);
    METIS_FreeList(&bestwhere, &queue, &touched);
}
