// Leaf orderings of the nested dissection: a subgraph of nvert vertices takes
// the positions lastpos - nvert .. lastpos - 1, order[label[v]] = position.
#include <amd.h>
#include <camd.h>

#include <utility>

#include "ordering/nd_internal.h"

// Numbers the vertices of a subgraph by the method that ctrl->leafmethod selects, or in their
// stored order for any other code. Minimum degree yields a position for each vertex, while RCM,
// AMD and CAMD yield the vertex at each position, so the two kinds of result go through label
// differently. RCM is computed here, with the quicksort ranking neighbours by degree; the others
// hand the graph to METIS_genmmd or to the AMD and CAMD libraries. An empty subgraph leaves order
// untouched.
void METIS_LeafOrder(MetisControl *ctrl, MetisGraph *graph, Int *order, Int lastpos) {
    if (graph->nvert <= 0) return;
    switch (ctrl->leafmethod) {
    case 1: METIS_MMDOrder(ctrl, graph, order, lastpos); break;
    case 2: METIS_RCMOrder(ctrl, graph, order, lastpos); break;
    case 3: METIS_AMDOrder(ctrl, graph, order, lastpos); break;
    case 4: METIS_CAMDOrder(ctrl, graph, order, lastpos); break;
    default: {
        const Int firstpos = lastpos - graph->nvert;
        for (Int v = 0; v < graph->nvert; ++v) order[graph->label[v]] = firstpos + v;
    }
    }
}

void METIS_MMDOrder(MetisControl *, MetisGraph *graph, Int *order, Int lastpos) {
    const Int n = graph->nvert, firstpos = lastpos - n;
    Int *adjstart = graph->adjstart, *adjlist = graph->adjlist;
    // The graph is shifted in place to 1-based numbers and shifted back after the call. Here
    // adjlist goes first, while adjstart[n] is still the entry count; on the way back adjstart
    // goes first for the same reason.
    for (Int i = 0; i < adjstart[n]; ++i) adjlist[i]++;
    for (Int i = 0; i <= n; ++i) adjstart[i]++;
    const Int len = n + 5;
    Int *block = METIS_idxmalloc(6 * len, "MMDOrder: perm");
    Int *perm = block, *inverse = block + len, *bucket = block + 2 * len,
        *supersize = block + 3 * len, *link = block + 4 * len, *mark = block + 5 * len;
    Int subscripts = 0;
    METIS_genmmd(n, adjstart, adjlist, inverse, perm, 1, bucket, supersize, link, mark,
                 Int(1) << 62, &subscripts);
    // inverse[v] counts from 1, hence the - 1: with n = 3 and lastpos = 10, inverse[v] = 1 gives
    // position 7.
    for (Int v = 0; v < n; ++v) order[graph->label[v]] = firstpos + inverse[v] - 1;
    METIS_FreeList(&block);
    for (Int i = 0; i <= n; ++i) adjstart[i]--;
    for (Int i = 0; i < adjstart[n]; ++i) adjlist[i]--;
}

void METIS_RCMOrder(MetisControl *, MetisGraph *graph, Int *order, Int lastpos) {
    const Int n = graph->nvert, firstpos = lastpos - n;
    Int *perm = METIS_idxmalloc(n, "RCMOrder: perm");
    METIS_metis_rcm_impl(n, graph->adjstart, graph->adjlist, perm);
    for (Int k = 0; k < n; ++k) order[graph->label[perm[k]]] = firstpos + k;
    METIS_FreeList(&perm);
}

// Sorts key[lo..hi] ascending and carries value along; equal keys may change their relative order.
// The last key is the pivot: keys 3 1 2 become 1 3 2 after one exchange, then 1 2 3 when the pivot
// moves to i. The left part is sorted by recursion, the right part by the next turn of the loop.
void METIS_metis_quicksort_int_integer(Int *key, Int *value, Int lo, Int hi) {
    while (lo < hi) {
        const Int pivot = key[hi];
        Int i = lo - 1, j = hi;
        for (;;) {
            do ++i;
            while (i < j && key[i] < pivot);
            if (i >= j) break;
            do --j;
            while (j > i && key[j] > pivot);
            if (j <= i) break;
            std::swap(key[i], key[j]);
            std::swap(value[i], value[j]);
        }
        std::swap(key[i], key[hi]);
        std::swap(value[i], value[hi]);
        METIS_metis_quicksort_int_integer(key, value, lo, i - 1);
        lo = i + 1;
    }
}

// Breadth-first search that fills perm from the back, so the order comes out already reversed.
// perm is also the queue: r reads it downwards and e is the last slot written. The path 0-1-2
// starts at 0 and gives perm = 2 1 0.
Int METIS_metis_rcm_impl(Int n, const Int *adjstart, const Int *adjlist, Int *perm) {
    if (n <= 0) return 0;
    if (n == 1) {
        perm[0] = 0;
        return 0;
    }
    Int *key = METIS_idxmalloc(n, "RCMOrder: key");
    METIS_idxset(n, -1, perm);
    Int w = n - 1, s = -1, mindeg = 0, dmax = 1;
    for (Int v = 0; v < n; ++v) {
        const Int deg = adjstart[v + 1] - adjstart[v];
        if (deg + 1 > dmax) dmax = deg + 1;
        if (deg == 0) {
            // Key -1 marks a vertex as placed. Isolated vertices take the last positions at once
            // and the search fills the slots below them.
            key[v] = -1;
            perm[w--] = v;
        } else {
            key[v] = deg + 1;
            if (s == -1 || deg < mindeg) {
                s = v;
                mindeg = deg;
            }
        }
    }
    if (s == -1) {
        for (Int k = 0; k < n; ++k) perm[k] = k;
        METIS_FreeList(&key);
        return 0;
    }
    Int *cand = METIS_idxmalloc(dmax, "RCMOrder: candidates");
    Int *ckey = METIS_idxmalloc(dmax, "RCMOrder: keys");
    perm[w] = s;
    key[s] = -1;
    Int e = w, scan = 0;
    for (Int r = w; r >= 0; --r) {
        Int u = perm[r];
        // A slot still at -1 means the queue ran dry and a component is finished. Each vertex is
        // placed once, so an empty slot implies an unplaced vertex and the scan needs no bound.
        // Later components start at their lowest-numbered vertex, not at one of least degree.
        if (u == -1) {
            while (key[scan] == -1) ++scan;
            u = scan;
            key[u] = -1;
            perm[--e] = u;
        }
        Int cnt = 0;
        for (Int j = adjstart[u]; j < adjstart[u + 1]; ++j) {
            const Int k = adjlist[j];
            if (key[k] == -1) continue;
            cand[cnt] = k;
            ckey[cnt++] = key[k];
            // Marking on collection keeps a vertex from being queued twice, even with repeated
            // adjacency entries; its key must be copied to ckey before this.
            key[k] = -1;
        }
        if (cnt > 1) METIS_metis_quicksort_int_integer(ckey, cand, 0, cnt - 1);
        for (Int i = 0; i < cnt; ++i) perm[--e] = cand[i];
    }
    METIS_FreeList(&key, &cand, &ckey);
    return 0;
}

void METIS_AMDOrder(MetisControl *, MetisGraph *graph, Int *order, Int lastpos) {
    const Int n = graph->nvert, firstpos = lastpos - n;
    Int *P = METIS_idxmalloc(n, "AMDOrder: perm");
    double control[AMD_CONTROL], info[AMD_INFO];
    amd_l_defaults(control);
    const Int status = amd_l_order(n, graph->adjstart, graph->adjlist, P, control, info);
    // Only negative codes are failures; AMD returns a positive one when it accepted unsorted or
    // duplicate entries. P is freed first because METIS_errexit throws.
    if (status < 0) {
        METIS_FreeList(&P);
        METIS_errexit("AMD ordering failed with status %lld\n", static_cast<long long>(status));
    }
    for (Int k = 0; k < n; ++k) order[graph->label[P[k]]] = firstpos + k;
    METIS_FreeList(&P);
}

void METIS_CAMDOrder(MetisControl *, MetisGraph *graph, Int *order, Int lastpos) {
    const Int n = graph->nvert, firstpos = lastpos - n;
    Int *P = METIS_idxmalloc(n, "CAMDOrder: perm");
    double control[CAMD_CONTROL], info[CAMD_INFO];
    camd_l_defaults(control);
    // The null last argument means no ordering constraints.
    const Int status = camd_l_order(n, graph->adjstart, graph->adjlist, P, control, info, nullptr);
    if (status < 0) {
        METIS_FreeList(&P);
        METIS_errexit("CAMD ordering failed with status %lld\n", static_cast<long long>(status));
    }
    for (Int k = 0; k < n; ++k) order[graph->label[P[k]]] = firstpos + k;
    METIS_FreeList(&P);
}
