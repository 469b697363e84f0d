// Routines of the nested-dissection surface that nothing in the library
// calls: the weighted node entry, numbering shifts for graphs and meshes,
// further graph set-ups, connectivity checks, graph shuffling and the
// memory estimates and pool of the pool-based refinement.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "ordering/nd_internal.h"

// Offers a node ordering for weighted vertices along with numbering, set-up, checking and memory
// helpers. The ordering shifts the caller's arrays to 0-based numbering, builds the graph, lets
// the dissection fill iperm, inverts that into perm and shifts the arrays back on success and
// failure alike. The connectivity checks run breadth-first searches whose queue keeps the vertices
// of a component next to each other. The pool helpers share a base, a size and a fill counter in
// the control record: the estimates size the pool, allocation raises the counter, and release
// lowers it, so blocks must be given back newest first.
extern "C" Int METIS_NodeWND(Int *np, Int *adjstart, Int *adjlist, Int *vwgt, Int *numbering,
                             Int *options, Int *perm, Int *iperm) {
    const Int n = *np;
    // Leaving before the numbering shift means there is nothing to undo.
    if (n <= 0) return 0;
    const bool onebased = *numbering == 1;
    if (onebased) METIS_Change2CNumbering(n, adjstart, adjlist);
    MetisControl ctrl;
    Int status = 0;
    try {
        MetisRun run;
        MetisGraph graph;
        // The flag 2 says that only vertex weights are given, so the set-up makes unit edge
        // weights and does not read the null pointer.
        METIS_SetUpGraph(&graph, METIS_OP_ONMETIS, n, 1, adjstart, adjlist, vwgt, nullptr, 2);
        metis_read_schemes(ctrl, options, 2);
        ctrl.orderflags = METIS_ORDER_COMPRESS;
        ctrl.prunefactor = 0;
        ctrl.nbisections = 2;
        ctrl.operation = METIS_OP_ONMETIS;
        ctrl.coarsenlimit = 100;
        // The division by 100 is an integer one: a total weight of 1050 gives 10, then 15.
        ctrl.vwgtlimit = static_cast<Int>(1.5 * static_cast<double>(METIS_idxsum(n, graph.vwgt) / 100));
        ctrl.leafmethod = 1;
        ctrl.leafsize = 200;
        ctrl.threadcount = 1;
        METIS_InitRandom(-1);
        METIS_AllocateWorkSpace(&ctrl, &graph, 2);
        if (ctrl.debugbits & METIS_DBG_TIME) {
            METIS_InitTimers(&ctrl);
            metis_tstart(&ctrl, ctrl.totaltimer);
        }
        METIS_MlevelNestedDissection(&ctrl, &graph, iperm, 1.1f, n);
        if (ctrl.debugbits & METIS_DBG_TIME) {
            metis_tstop(&ctrl, ctrl.totaltimer);
            METIS_PrintTimers(&ctrl);
        }
        // perm is the inverse of iperm: iperm[2] = 0 gives perm[0] = 2.
        for (Int v = 0; v < n; ++v) perm[iperm[v]] = v;
        METIS_FreeWorkSpace(&ctrl, &graph);
    } catch (const MetisFailure &) {
        status = -1;
    }
    // After a failure perm and iperm may be incomplete, so only the graph arrays are shifted back.
    if (onebased) {
        if (status == 0) {
            METIS_Change2FNumberingOrder(n, adjstart, adjlist, perm, iperm);
        } else {
            METIS_Change2FNumbering2(n, adjstart, adjlist);
        }
    }
    return status;
}

// The array v must have one entry per vertex, such as the part numbers of a partitioning.
void METIS_Change2FNumbering(Int n, Int *adjstart, Int *adjlist, Int *v) {
    for (Int i = 0; i < n; ++i) v[i]++;
    METIS_Change2FNumbering2(n, adjstart, adjlist);
}

void METIS_Change2FNumbering2(Int n, Int *adjstart, Int *adjlist) {
    // The entry count has to be taken before the starts move: 0, 2, 3 means three entries, and the
    // starts become 1, 3, 4.
    const Int nadj = adjstart[n];
    for (Int i = 0; i < nadj; ++i) adjlist[i]++;
    for (Int i = 0; i <= n; ++i) adjstart[i]++;
}

// Here n counts the entries of elements, not graph vertices, and the same holds in the two reverse
// shifts below.
void METIS_ChangeMesh2CNumbering(Int n, Int *elements) {
    for (Int i = 0; i < n; ++i) elements[i]--;
}

void METIS_ChangeMesh2FNumbering(Int n, Int *elements, Int nv, Int *adjstart, Int *adjlist) {
    for (Int i = 0; i < n; ++i) elements[i]++;
    METIS_Change2FNumbering2(nv, adjstart, adjlist);
}

// Used with partition results instead of a graph: epart has ne entries and npart has nn,
// independent of n.
void METIS_ChangeMesh2FNumbering2(Int n, Int *elements, Int ne, Int nn, Int *epart, Int *npart) {
    for (Int i = 0; i < n; ++i) elements[i]++;
    for (Int i = 0; i < ne; ++i) epart[i]++;
    for (Int i = 0; i < nn; ++i) npart[i]++;
}

// Builds a graph from float weights that are already prepared. The weights are copied, so the
// graph has its own nvwgt, while adjacency and edge weights remain the caller's arrays and must
// outlive it.
void METIS_SetUpGraph2(MetisGraph *graph, Int n, Int nconstraint, Int *adjstart, Int *adjlist,
                       const float *nvwgt, Int *ewgt) {
    METIS_InitGraph(graph);
    graph->nvert = n;
    graph->nadj = adjstart[n];
    graph->nconstraint = nconstraint;
    graph->adjstart = adjstart;
    graph->adjlist = adjlist;
    graph->ewgt = ewgt;
    graph->nvwgt = METIS_fmalloc(n * nconstraint, "SetUpGraph2: graph->nvwgt");
    // The guard avoids calling memcpy with pointers that may be null when there is nothing to
    // copy.
    if (n * nconstraint > 0)
        std::memcpy(graph->nvwgt, nvwgt, static_cast<size_t>(n * nconstraint) * sizeof(float));
    graph->gdata = METIS_idxmalloc(2 * n, "SetUpGraph: gdata");
    graph->wdegree = graph->gdata;
    graph->coarsemap = graph->gdata + n;
    for (Int v = 0; v < n; ++v) {
        Int s = 0;
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) s += ewgt[j];
        graph->wdegree[v] = s;
    }
    graph->label = METIS_idxmalloc(n, "SetUpGraph: label");
    for (Int v = 0; v < n; ++v) graph->label[v] = v;
}

// Bit 0 of wgtflag means that vvolume is given here, not edge weights. Edge weights are always
// computed from the volumes, so the block always reserves nadj entries for them.
void METIS_VolSetUpGraph(MetisGraph *graph, Int operation, Int n, Int nconstraint, Int *adjstart,
                         Int *adjlist, Int *vwgt, Int *vvolume, Int wgtflag) {
    METIS_InitGraph(graph);
    graph->nvert = n;
    graph->nadj = adjstart[n];
    graph->nconstraint = nconstraint;
    graph->adjstart = adjstart;
    graph->adjlist = adjlist;
    const Int nadj = graph->nadj;
    const bool have_vol = (wgtflag & 1) != 0, have_vwgt = (wgtflag & 2) != 0;
    if (nconstraint == 1) {
        graph->gdata = METIS_idxmalloc((have_vwgt ? 0 : n) + (have_vol ? 0 : n) + nadj + 2 * n,
                                       "SetUpGraph: gdata");
        Int *p = graph->gdata;
        if (have_vwgt) {
            graph->vwgt = vwgt;
        } else {
            graph->vwgt = METIS_idxset(n, 1, p);
            p += n;
        }
        if (have_vol) {
            graph->vvolume = vvolume;
        } else {
            graph->vvolume = METIS_idxset(n, 1, p);
            p += n;
        }
        graph->ewgt = p;
        graph->wdegree = p + nadj;
        graph->coarsemap = p + nadj + n;
    } else {
        graph->gdata = METIS_idxmalloc((have_vol ? 0 : n) + nadj + 2 * n, "SetUpGraph: gdata");
        Int *p = graph->gdata;
        if (have_vol) {
            graph->vvolume = vvolume;
        } else {
            graph->vvolume = METIS_idxset(n, 1, p);
            p += n;
        }
        graph->ewgt = p;
        graph->wdegree = p + nadj;
        graph->coarsemap = p + nadj + n;
        Int *unit = nullptr;
        // unit is set only when the weights are made here, so the release below never touches an
        // array of the caller.
        if (!have_vwgt) unit = vwgt = METIS_idxsmalloc(n * nconstraint, 1, "SetUpGraph: vwgt");
        graph->nvwgt = METIS_fmalloc(n * nconstraint, "SetUpGraph: nvwgt");
        for (Int c = 0; c < nconstraint; ++c) {
            const Int total = METIS_idxsum_strd(n, vwgt + c, nconstraint);
            // A constraint with total weight 0 gets zero weights instead of a division by zero.
            const float inv = total > 0 ? 1.0f / static_cast<float>(total) : 0.0f;
            for (Int v = 0; v < n; ++v)
                graph->nvwgt[v * nconstraint + c] = inv * static_cast<float>(vwgt[v * nconstraint + c]);
        }
        METIS_FreeList(&unit);
    }
    for (Int v = 0; v < n; ++v) {
        Int s = 0;
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) {
            // An edge weighs the volumes of both ends plus 1, so it has the same weight seen from
            // either end; unit volumes give 3.
            graph->ewgt[j] = graph->vvolume[v] + graph->vvolume[adjlist[j]] + 1;
            s += graph->ewgt[j];
        }
        graph->wdegree[v] = s;
    }
    if (operation != METIS_OP_KMETIS && operation != METIS_OP_KVMETIS) {
        graph->label = METIS_idxmalloc(n, "SetUpGraph: label");
        for (Int v = 0; v < n; ++v) graph->label[v] = v;
    }
}

// Shuffles the neighbours inside each vertex's own range. Edge weights move with their neighbours,
// so adjstart and the weighted degrees stay valid.
void METIS_RandomizeGraph(MetisGraph *graph) {
    for (Int v = 0; v < graph->nvert; ++v) {
        const Int start = graph->adjstart[v], deg = graph->adjstart[v + 1] - start;
        for (Int j = start; j < start + deg; ++j) {
            // drand48 returns a value below 1, so k stays between start and start + deg - 1.
            const Int k = start + static_cast<Int>(drand48() * static_cast<double>(deg));
            std::swap(graph->adjlist[j], graph->adjlist[k]);
            std::swap(graph->ewgt[j], graph->ewgt[k]);
        }
    }
}

namespace {

// Breadth-first components of the vertices with keep(v); cptr/cind as in
// METIS_FindComponents. Returns the number of components.
template <class Keep>
Int components_of(const MetisGraph *g, Keep keep, Int *touched, Int *queue, Int *cptr) {
    // touched must be all zero on entry, and cptr needs room for n + 1 entries, since each vertex
    // may be a component of its own.
    const Int n = g->nvert;
    Int ncomp = 0, last = 0;
    for (Int s = 0; s < n; ++s) {
        if (touched[s] || !keep(s)) continue;
        cptr[ncomp++] = last;
        touched[s] = 1;
        queue[last++] = s;
        // The bound last grows while the loop runs, so the loop ends only when the component has
        // no unvisited neighbour left.
        for (Int first = cptr[ncomp - 1]; first < last; ++first) {
            const Int v = queue[first];
            for (Int j = g->adjstart[v]; j < g->adjstart[v + 1]; ++j) {
                const Int k = g->adjlist[j];
                if (!touched[k] && keep(k)) {
                    touched[k] = 1;
                    queue[last++] = k;
                }
            }
        }
    }
    cptr[ncomp] = last;
    return ncomp;
}

}  // namespace

// Searches from vertex 0 alone and compares the number reached with n, so it can tell how many
// vertices were missed but not how many components exist. An empty graph counts as connected.
Int METIS_IsConnected(MetisControl *, MetisGraph *graph, Int report) {
    const Int n = graph->nvert;
    if (n <= 0) return 1;
    Int *touched = METIS_idxsmalloc(n, 0, "IsConnected: touched");
    Int *queue = METIS_idxmalloc(n, "IsConnected: queue");
    touched[0] = 1;
    queue[0] = 0;
    Int last = 1;
    for (Int first = 0; first < last; ++first) {
        const Int v = queue[first];
        for (Int j = graph->adjstart[v]; j < graph->adjstart[v + 1]; ++j) {
            const Int k = graph->adjlist[j];
            if (!touched[k]) {
                touched[k] = 1;
                queue[last++] = k;
            }
        }
    }
    METIS_FreeList(&touched, &queue);
    if (last == n) return 1;
    if (report)
        std::printf("The graph is not connected. It has %lld disconnected vertices!\n",
                    static_cast<long long>(n - last));
    return 0;
}

// Counts all the components, so the report can give the size of each. An empty graph has none and
// returns 0 here.
Int METIS_IsConnected2(MetisGraph *graph, Int report) {
    const Int n = graph->nvert;
    Int *touched = METIS_idxsmalloc(n, 0, "IsConnected: touched");
    Int *queue = METIS_idxmalloc(n, "IsConnected: queue");
    Int *cptr = METIS_idxmalloc(n + 1, "IsConnected: cptr");
    const Int ncomp = components_of(graph, [](Int) { return true; }, touched, queue, cptr);
    if (ncomp > 1 && report) {
        std::printf("%lld connected components:\t", static_cast<long long>(ncomp));
        for (Int i = 0; i < ncomp; ++i)
            std::printf("[%5lld] ", static_cast<long long>(cptr[i + 1] - cptr[i]));
        std::printf("\n");
    }
    METIS_FreeList(&touched, &queue, &cptr);
    return ncomp == 1 ? 1 : 0;
}

// Edges leaving the given side are ignored, so the side must hang together by itself. A side with
// no vertices counts as connected.
Int METIS_IsConnectedSubdomain(MetisControl *, MetisGraph *graph, Int side, Int report) {
    const Int n = graph->nvert;
    Int *touched = METIS_idxsmalloc(n, 0, "IsConnected: touched");
    Int *queue = METIS_idxmalloc(n, "IsConnected: queue");
    Int *cptr = METIS_idxmalloc(n + 1, "IsConnected: cptr");
    const Int *where = graph->side;
    const Int ncomp =
        components_of(graph, [where, side](Int v) { return where[v] == side; }, touched, queue, cptr);
    if (ncomp > 1 && report) {
        std::printf("The graph has %lld connected components in partition %lld:\t",
                    static_cast<long long>(ncomp), static_cast<long long>(side));
        for (Int i = 0; i < ncomp; ++i) {
            Int w = 0;
            // The report reads vwgt, so integer vertex weights must be present when it is asked
            // for.
            for (Int k = cptr[i]; k < cptr[i + 1]; ++k) w += graph->vwgt[queue[k]];
            std::printf("[%5lld %5lld] ", static_cast<long long>(cptr[i + 1] - cptr[i]),
                        static_cast<long long>(w));
        }
        std::printf("\n");
    }
    METIS_FreeList(&touched, &queue, &cptr);
    return ncomp <= 1 ? 1 : 0;
}

// The estimates count pool entries, not bytes. With n = 100 and m = 600, c = 1 gives 10 + 500 +
// 1200 = 1710, and any other c gives 10 + 400 + 600 = 1010.
Int METIS_estmem_level1(Int n, Int m, Int c) {
    return c == 1 ? n / 10 + 5 * n + 2 * m : n / 10 + 4 * n + m;
}

Int METIS_estmem_rdata(Int n) { return n / 10 + 5 * n; }

Int METIS_estmem_subgraph(Int n, Int m) { return n / 10 + 5 * n + 2 * m; }

// Both a and b must lie below 1. For a from 0 up, 1 / (1 - a) - 1 is the sum a + a^2 + ..., the
// total of levels that each shrink by a. With n = 100, m = 600 and both at 0.5, the result is 10 +
// 2400 + 400 + 1 = 2811.
Int METIS_estmem_bisection(Int n, Int m, double a, double b) {
    const double dn = static_cast<double>(n), dm = static_cast<double>(m);
    return static_cast<Int>(static_cast<double>(n / 10) + (2.0 / (1.0 - b)) * dm +
                            (1.0 / (1.0 - a) - 1.0) * 4.0 * dn + 1.0);
}

// Takes the larger of one bisection and the refinement data plus two half-sized subgraphs. In the
// same example that is 2811 against 510 + 2 * 855 = 2220, so the result is 2821.
Int METIS_estmem_mlevelnesteddissection(Int n, Int m, double a, double b) {
    return n / 10 + std::max(METIS_estmem_bisection(n, m, a, b),
                             METIS_estmem_rdata(n) + 2 * METIS_estmem_subgraph(n / 2, m / 2));
}

Int METIS_estmem_graph(Int n, Int m, double a, double b) {
    return METIS_estmem_mlevelnesteddissection(n, m, a, b) + METIS_estmem_level1(n, m, 1);
}

Int METIS_estmem_pqueue(Int n) { return n / 10 + std::max(3 * n + 1000, 2 * n); }

// k must be at least 1, since it divides n and m. The inner call uses k = 1, so the recursion is
// one level deep. Its n / k can be 0, as for n = 3 and k = 8, and is raised to 1.
Int METIS_estmem_local(Int n, Int m, Int k) {
    if (n < 1) n = 1;
    if (k == 1)
        return n / 10 + m + std::max(7 * n + 2 * METIS_estmem_pqueue(n), 6 * (n + 5)) + 1;
    return std::max(5 * n + n / 10 + m + std::max(2 * (METIS_estmem_pqueue(n) + n), n * k),
                    k * METIS_estmem_local(n / k, m / k, 1)) +
           1;
}

// Sizes the pool for the more demanding of two stages. With n = 100, m = 600, k = c = 1 and both
// ratios 0.5, that is 600 + max(4531 + 3931, 1710 + 100) = 9062 entries.
Int METIS_allocate_memory(MetisControl *ctrl, Int n, Int m, Int k, Int c, double a, double b) {
    const Int size = m + std::max(METIS_estmem_graph(n, m, a, b) + METIS_estmem_local(n, m, k),
                                  METIS_estmem_level1(n, m, c) + n * k);
    Int *pool = nullptr;
    try {
        pool = METIS_idxsmalloc(size, 0, "allocate_memory: pool");
    } catch (const MetisFailure &) {
        // On failure the pool fields in ctrl keep their old values, since they are set only after
        // the allocation has succeeded.
        return -2;
    }
    ctrl->poolbase = pool;
    ctrl->poolsize = size;
    ctrl->poolused = 0;
    return 0;
}

// Hands out the next stretch of the pool. The counter moves before the check, so a request
// answered with null stays counted until METIS_idxgraph_free takes it off. The pool is zeroed only
// when created, so reused space holds old data.
Int *METIS_idxgraph_malloc(MetisControl *ctrl, Int n) {
    Int *p = ctrl->poolbase + ctrl->poolused;
    ctrl->poolused += metis_even(n);
    return ctrl->poolused > ctrl->poolsize ? nullptr : p;
}

void *METIS_graph_malloc(MetisControl *ctrl, Int nbytes) {
    // Bytes become 8-byte entries with one added, so that a remainder is covered: 20 bytes ask for
    // 3 entries.
    return METIS_idxgraph_malloc(ctrl, nbytes / 8 + 1);
}

// No pointer is passed, so this can only give back the newest block, and n must equal the size
// requested.
void METIS_idxgraph_free(MetisControl *ctrl, Int n) { ctrl->poolused -= metis_even(n); }

void METIS_graph_free(MetisControl *ctrl, Int nbytes) {
    if (nbytes != 0) METIS_idxgraph_free(ctrl, nbytes / 8 + 1);
}

// Resizes the newest block by moving the end of the used space; its data stays in place. With a
// later block above it, the counter would no longer match that block's end.
void METIS_idxgraph_realloc(MetisControl *ctrl, Int oldn, Int newn) {
    ctrl->poolused += metis_even(newn) - metis_even(oldn);
}
