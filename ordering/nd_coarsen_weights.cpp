// Coarse graphs of graphs with several (float, normalised) weights per
// vertex or with vertex sizes: the block layouts without vwgt and with
// vvolume, and the summing of those weights in the contraction. A graph
// whose vertex sizes were not given counts each vertex with size 1.
#include <cstring>

#include "ordering/nd_internal.h"

namespace {

// Integers of the coarse block of c vertices and m adjacency entries.
Int layout_words(Int c, Int m, bool onewgt, bool volume) {
    return (onewgt ? 4 : 3) * c + 1 + 2 * m + (volume ? c : 0);
}

// adjstart, [vwgt], [vvolume], wdegree, coarsemap, adjlist (m), ewgt (m).
void lay_out(MetisGraph *cg, Int *p, Int m, bool onewgt, bool volume) {
    const Int c = cg->nvert;
    cg->gdata = p;
    cg->adjstart = p;
    p += c + 1;
    cg->vwgt = onewgt ? p : nullptr;
    if (onewgt) p += c;
    cg->vvolume = volume ? p : nullptr;
    if (volume) p += c;
    cg->wdegree = p;
    cg->coarsemap = p + c;
    cg->adjlist = p + 2 * c;
    cg->ewgt = p + 2 * c + m;
}

}  // namespace

MetisGraph *metis_setup_coarse_weighted(MetisGraph *graph, Int cnvert, Int withvolume) {
    MetisGraph *cg = METIS_CreateGraph();
    cg->nvert = cnvert;
    cg->nconstraint = graph->nconstraint;
    cg->nextfiner = graph;
    graph->nextcoarser = cg;
    const bool onewgt = graph->nvwgt == nullptr, volume = withvolume != 0;
    const Int m = graph->nadj;
    lay_out(cg, METIS_idxmalloc(layout_words(cnvert, m, onewgt, volume), "SetUpCoarseGraph: gdata"),
            m, onewgt, volume);
    if (!onewgt) cg->nvwgt = METIS_fmalloc(cnvert * graph->nconstraint, "SetUpCoarseGraph: nvwgt");
    return cg;
}

void metis_readjust_weighted(MetisGraph *graph, MetisGraph *cg) {
    const Int c = cg->nvert, cnadj = cg->nadj;
    if (cnadj > 100000 && static_cast<double>(cnadj) < 0.7 * static_cast<double>(graph->nadj)) {
        const bool onewgt = cg->vwgt != nullptr, volume = cg->vvolume != nullptr;
        std::memmove(cg->adjlist + cnadj, cg->ewgt, static_cast<size_t>(cnadj) * sizeof(Int));
        Int *p = static_cast<Int *>(METIS_ShrinkBlock(
            cg->gdata, layout_words(c, cnadj, onewgt, volume) * static_cast<Int>(sizeof(Int)),
            "ReAdjustMemory: gdata"));
        lay_out(cg, p, cnadj, onewgt, volume);
    }
}

void metis_coarse_add_weights(const MetisGraph *graph, MetisGraph *cg, Int c, Int v, Int u) {
    if (cg->nvwgt != nullptr) {
        const Int nc = graph->nconstraint;
        float *cw = cg->nvwgt + c * nc;
        std::memcpy(cw, graph->nvwgt + v * nc, static_cast<size_t>(nc) * sizeof(float));
        if (u != v) METIS_saxpy(nc, 1.0f, graph->nvwgt + u * nc, 1, cw, 1);
    }
    if (cg->vvolume != nullptr) {
        const Int *vol = graph->vvolume;
        cg->vvolume[c] = (vol ? vol[v] : 1) + (u == v ? 0 : (vol ? vol[u] : 1));
    }
}
