// Coarse graphs of graphs with several (float, normalised) weights per
// vertex or with vertex sizes: the summing of those weights in the
// contraction. A graph whose vertex sizes were not given counts each vertex
// with size 1.
#include <cstring>

#include "ordering/nd_internal.h"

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
