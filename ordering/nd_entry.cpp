// Entry points of the multilevel nested dissection: fill the control record,
// set up the graph (plain, compressed or pruned), dissect, map the positions
// back to the caller's vertices. A run that fails releases everything it
// allocated, restores the caller's graph and returns -1.
#include <cstdio>

#include "ordering/nd_internal.h"

namespace {

// Vertices of the set-up graph: 0 when pruning left nothing to dissect.
void dissect(MetisControl *ctrl, MetisGraph *graph, Int *iperm, float imbalance) {
    // Returning before the workspace is allocated keeps allocation and release paired.
    if (graph->nvert <= 0) return;
    METIS_AllocateWorkSpace(ctrl, graph, 2);
    if (ctrl->orderflags & METIS_ORDER_CC)
        METIS_MlevelNestedDissectionCC(ctrl, graph, iperm, imbalance, graph->nvert);
    else
        METIS_MlevelNestedDissection(ctrl, graph, iperm, imbalance, graph->nvert);
    METIS_FreeWorkSpace(ctrl, graph);
}

void start_timers(MetisControl *ctrl) {
    if (ctrl->debugbits & METIS_DBG_TIME) {
        METIS_InitTimers(ctrl);
        metis_tstart(ctrl, ctrl->totaltimer);
    }
}

void stop_timers(MetisControl *ctrl) {
    if (ctrl->debugbits & METIS_DBG_TIME) {
        metis_tstop(ctrl, ctrl->totaltimer);
        METIS_PrintTimers(ctrl);
    }
}

// Undoes the shift to zero-based numbering for the graph alone, for runs that left no usable
// permutation. The edge count must be read before adjstart is shifted, or the first loop would run
// one entry too far.
void shift_back(Int n, Int *adjstart, Int *adjlist) {
    const Int nadj = adjstart[n];
    for (Int i = 0; i < nadj; ++i) adjlist[i]++;
    for (Int i = 0; i <= n; ++i) adjstart[i]++;
}

}  // namespace

// On success iperm[v] is the position of vertex v and perm[position] the vertex, and 0 is
// returned. Until the end perm serves as scratch space, so its contents mean nothing after a
// failure. An empty graph returns 0 with both arrays untouched.
extern "C" Int METIS_NodeND_ord(Int *np, Int *adjstart, Int *adjlist, Int *numbering, Int *options,
                                Int *perm, Int *iperm, float imbalance, Int leafmethod,
                                Int leafsize) {
    const Int n = *np;
    if (n <= 0) return 0;
    const bool onebased = *numbering == 1;
    if (onebased) METIS_Change2CNumbering(n, adjstart, adjlist);
    MetisControl ctrl;
    metis_read_schemes(ctrl, options, 2);
    // With options[0] equal to 0 the defaults below apply; otherwise entries 5 to 7 are read, so
    // the caller's array must reach that far.
    if (options[0] == 0) {
        ctrl.orderflags = METIS_ORDER_COMPRESS;
        ctrl.prunefactor = -1;
        ctrl.nbisections = 1;
    } else {
        ctrl.orderflags = options[5];
        ctrl.prunefactor = options[6];
        ctrl.nbisections = options[7] < 1 ? 1 : options[7];
    }
    ctrl.threadcount = 1;
    ctrl.operation = METIS_OP_ONMETIS;
    ctrl.coarsenlimit = 100;
    ctrl.leafmethod = leafmethod;
    ctrl.leafsize = leafsize;
    Int status = 0;
    try {
        MetisRun run;
        start_timers(&ctrl);
        METIS_InitRandom(-1);
        MetisGraph graph;
        Int *piperm = nullptr, *cptr = nullptr, *cind = nullptr;
        // Pruning takes precedence: when it is on, the compression branch is not entered even if
        // its flag is set. The factor is given in tenths, so 15 is passed on as 1.5.
        if (ctrl.prunefactor >= 1) {
            piperm = METIS_idxmalloc(n, "ONMETIS: piperm");
            METIS_PruneGraph(&ctrl, &graph, n, adjstart, adjlist, piperm,
                             static_cast<float>(static_cast<double>(ctrl.prunefactor) * 0.1));
        } else if (ctrl.orderflags & METIS_ORDER_COMPRESS) {
            cptr = METIS_idxmalloc(n + 1, "ONMETIS: cptr");
            cind = METIS_idxmalloc(n, "ONMETIS: cind");
            METIS_CompressGraph(&ctrl, &graph, n, adjstart, adjlist, cptr, cind);
            // Compression must save more than 15% of the vertices to be kept: for n = 1000, a
            // graph of 850 or more gives it up, while one below 500 raises a single bisection to
            // two.
            if (static_cast<double>(graph.nvert) >= 0.85 * static_cast<double>(n)) {
                ctrl.orderflags &= ~METIS_ORDER_COMPRESS;
                METIS_FreeList(&cptr, &cind);
            } else if (2 * graph.nvert < n && ctrl.nbisections == 1) {
                ctrl.nbisections = 2;
            }
        } else {
            METIS_SetUpGraph(&graph, METIS_OP_ONMETIS, n, 1, adjstart, adjlist, nullptr, nullptr, 0);
        }
        const Int nv = graph.nvert;
        // The division is an integer one and comes first: a total weight of 250 gives 2, then a
        // limit of 3.
        ctrl.vwgtlimit = static_cast<Int>(
            1.5 * static_cast<double>(METIS_idxsum(nv, graph.vwgt) / ctrl.coarsenlimit));
        dissect(&ctrl, &graph, iperm, imbalance);
        METIS_FreeList(&graph.gdata, &graph.rdata, &graph.label);
        if (piperm != nullptr) {
            // Here iperm holds positions of the set-up graph's vertices, and piperm leads from
            // those to the caller's. The copy into perm is needed because writing iperm[piperm[i]]
            // could overwrite entries not yet read. Pruned vertices take the last positions, nv to
            // n - 1.
            if (nv < n) {
                for (Int i = 0; i < nv; ++i) perm[i] = iperm[i];
                for (Int i = 0; i < nv; ++i) iperm[piperm[i]] = perm[i];
                for (Int i = nv; i < n; ++i) iperm[piperm[i]] = i;
            }
            METIS_FreeList(&piperm);
        } else if (cptr != nullptr) {
            // Inverting into perm first lets iperm be rewritten. Compressed vertices are then
            // visited by position and their members numbered consecutively. With cptr 0 2 3, cind
            // 0 2 1 and iperm 1 0, compressed vertex 1 comes first: vertex 1 gets position 0,
            // vertices 0 and 2 get 1 and 2.
            for (Int i = 0; i < nv; ++i) perm[iperm[i]] = i;
            Int k = 0;
            for (Int pos = 0; pos < nv; ++pos) {
                const Int s = perm[pos];
                for (Int j = cptr[s]; j < cptr[s + 1]; ++j) iperm[cind[j]] = k++;
            }
            METIS_FreeList(&cptr, &cind);
        }
        for (Int v = 0; v < n; ++v) perm[iperm[v]] = v;
        stop_timers(&ctrl);
    } catch (const MetisFailure &) {
        status = -1;
    }
    // The shift to zero-based numbering was made outside the try block, so it has to be reversed
    // on both outcomes: graph and permutations after success, the graph alone after failure.
    if (onebased) {
        if (status == 0)
            METIS_Change2FNumberingOrder(n, adjstart, adjlist, perm, iperm);
        else
            shift_back(n, adjstart, adjlist);
    }
    return status;
}

// Follows the same numbering and return conventions as METIS_NodeND_ord but dissects the graph
// directly, without pruning or compression, so iperm needs no mapping back.
extern "C" Int METIS_EdgeND_ord(Int *np, Int *adjstart, Int *adjlist, Int *numbering, Int *options,
                                Int *perm, Int *iperm, float imbalance, Int leafmethod,
                                Int leafsize) {
    const Int n = *np;
    if (n <= 0) return 0;
    const bool onebased = *numbering == 1;
    if (onebased) METIS_Change2CNumbering(n, adjstart, adjlist);
    MetisControl ctrl;
    Int status = 0;
    try {
        MetisRun run;
        MetisGraph graph;
        METIS_SetUpGraph(&graph, METIS_OP_OEMETIS, n, 1, adjstart, adjlist, nullptr, nullptr, 0);
        metis_read_schemes(ctrl, options, 1);
        ctrl.orderflags = 0;
        ctrl.prunefactor = -1;
        ctrl.nbisections = 1;
        ctrl.threadcount = 1;
        ctrl.operation = METIS_OP_OEMETIS;
        ctrl.coarsenlimit = 20;
        // Integer division again: n = 1000 gives 75, and any n below 20 gives 0.
        ctrl.vwgtlimit = static_cast<Int>(1.5 * static_cast<double>(n / 20));
        ctrl.leafmethod = leafmethod;
        ctrl.leafsize = leafsize;
        METIS_InitRandom(-1);
        METIS_AllocateWorkSpace(&ctrl, &graph, 2);
        start_timers(&ctrl);
        METIS_MlevelNestedDissection(&ctrl, &graph, iperm, imbalance, n);
        stop_timers(&ctrl);
        // Inverts iperm; this relies on the dissection having given each vertex a distinct
        // position from 0 to n - 1.
        for (Int v = 0; v < n; ++v) perm[iperm[v]] = v;
        METIS_FreeWorkSpace(&ctrl, &graph);
    } catch (const MetisFailure &) {
        status = -1;
    }
    if (onebased) {
        if (status == 0)
            METIS_Change2FNumberingOrder(n, adjstart, adjlist, perm, iperm);
        else
            shift_back(n, adjstart, adjlist);
    }
    return status;
}

// Supplies the defaults: imbalance 1.1, leaf method 1 and leaf size 200.
extern "C" Int METIS_NodeND(Int *n, Int *adjstart, Int *adjlist, Int *numbering, Int *options,
                            Int *perm, Int *iperm) {
    return METIS_NodeND_ord(n, adjstart, adjlist, numbering, options, perm, iperm, 1.1f, 1, 200);
}

extern "C" Int METIS_EdgeND(Int *n, Int *adjstart, Int *adjlist, Int *numbering, Int *options,
                            Int *perm, Int *iperm) {
    return METIS_EdgeND_ord(n, adjstart, adjlist, numbering, options, perm, iperm, 1.1f, 1, 200);
}
