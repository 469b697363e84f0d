// Quotient-graph primitives of the quotient minimum degree ordering: the
// reach set of a node and the rewriting of the graph after an elimination.
#include "ordering/genqmd.h"

namespace korvane {

template <class M>
void qmd_reach(Int root, const Int *adjstart, const Int *adjlist, const Int *degree, M *mark, Int *nreach,
               Int *reachset, Int *nnbr, Int *nbrset) {
    const Int *xadj = adjstart - 1, *adj = adjlist ? adjlist - 1 : nullptr, *deg = degree - 1;
    M *mark1 = mark - 1;
    Int *rch = reachset - 1, *nbr = nbrset - 1;
    Int nr = 0, ne = 0;
    for (Int j = xadj[root]; j < xadj[root + 1]; ++j) {
        const Int v = adj[j];
        if (v == 0) break;
        if (mark1[v] != 0) continue;
        if (deg[v] >= 0) {
            rch[++nr] = v;
            mark1[v] = 1;
            continue;
        }
        // an element: its reach, following the links to absorbed spaces
        mark1[v] = -1;
        nbr[++ne] = v;
        Int e = v;
        Int k = xadj[e];
        while (k < xadj[e + 1]) {
            const Int w = adj[k];
            if (w == 0) break;
            if (w < 0) {
                e = -w;
                k = xadj[e];
                continue;
            }
            if (mark1[w] == 0) {
                rch[++nr] = w;
                mark1[w] = 1;
            }
            ++k;
        }
    }
    *nreach = nr;
    *nnbr = ne;
}

template <class M>
void qmd_rewrite(Int root, const Int *adjstart, Int *adjlist, const M *mark, Int nreach, const Int *reachset,
                 const Int *nbrset) {
    const Int *xadj = adjstart - 1, *rch = reachset - 1, *nbr = nbrset - 1;
    Int *adj = adjlist ? adjlist - 1 : nullptr;
    const M *mark1 = mark - 1;
    const Int nr = nreach;
    Int irch = 0, inhd = 0, node = root;
    // write the reach set into root's space, then into the absorbed spaces,
    // keeping the last slot of each space for the link to the next one
    while (true) {
        const Int jstrt = xadj[node], jstop = xadj[node + 1] - 2;
        for (Int j = jstrt; j <= jstop; ++j) {
            adj[j] = rch[++irch];
            if (irch >= nr) {
                adj[j + 1] = 0;  // within this space: j <= jstop
                goto rewired;
            }
        }
        const Int link = adj[jstop + 1];
        if (link < 0) {
            node = -link;
            continue;
        }
        node = nbr[++inhd];
        adj[jstop + 1] = -node;
    }
rewired:
    // every reached node now points to root instead of an absorbed element
    for (Int k = 1; k <= nr; ++k) {
        const Int y = rch[k];
        if (mark1[y] < 0) continue;
        for (Int j = xadj[y]; j < xadj[y + 1]; ++j)
            if (mark1[adj[j]] < 0) {
                adj[j] = root;
                break;
            }
    }
}

template void qmd_reach<Int>(Int, const Int *, const Int *, const Int *, Int *, Int *, Int *, Int *, Int *);
template void qmd_reach<signed char>(Int, const Int *, const Int *, const Int *, signed char *, Int *, Int *, Int *,
                                     Int *);
template void qmd_rewrite<Int>(Int, const Int *, Int *, const Int *, Int, const Int *, const Int *);
template void qmd_rewrite<signed char>(Int, const Int *, Int *, const signed char *, Int, const Int *, const Int *);

}  // namespace korvane

extern "C" {

void qmdrch_(Int *root, Int *adjstart, Int *adjlist, Int *degree, Int *mark, Int *nreach,
             Int *reachset, Int *nnbr, Int *nbrset) {
    korvane::qmd_reach(*root, adjstart, adjlist, degree, mark, nreach, reachset, nnbr, nbrset);
}

void qmdqt_(Int *root, Int *adjstart, Int *adjlist, Int *mark, Int *nreach, Int *reachset,
            Int *nbrset) {
    korvane::qmd_rewrite(*root, adjstart, adjlist, mark, *nreach, reachset, nbrset);
}

}
