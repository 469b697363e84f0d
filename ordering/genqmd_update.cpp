// Degree update of the quotient minimum degree ordering after an
// elimination, with the merging of indistinguishable nodes.
#include "ordering/genqmd.h"

namespace korvane {

// Recomputes the degrees of the listed nodes in two passes that share the mark array. The elements
// (nodes with negative degree) next to the list go to qmd_merge, which unites list nodes whose
// neighbours coincide and sets the degree of the group's head. The remaining nodes then get their
// degree from their own reach through qmd_reach. List nodes must come in with mark 1, by which
// qmd_merge tells them from outside nodes; they leave with -1 when absorbed, else 2.
template <class M>
void qmd_update(const Int *adjstart, const Int *adjlist, Int nlist, const Int *list, Int *degree, Int *supersize,
                Int *superlink, M *mark, Int *reachset, Int *nbrset) {
    const Int *xadj = adjstart - 1, *adj = adjlist ? adjlist - 1 : nullptr, *lst = list - 1;
    Int *deg = degree - 1, *qsize = supersize - 1, *rch = reachset - 1, *nbr = nbrset - 1;
    M *mark1 = mark - 1;
    const Int nl = nlist;

    // the unmarked elements adjacent to the list nodes
    Int deg0 = 0, nhd = 0;
    for (Int k = 1; k <= nl; ++k) {
        const Int y = lst[k];
        deg0 += qsize[y];
        for (Int j = xadj[y]; j < xadj[y + 1]; ++j) {
            const Int v = adj[j];
            if (v == 0) break;
            if (mark1[v] != 0 || deg[v] >= 0) continue;
            // Keeps an element next to several list nodes from being collected twice.
            mark1[v] = -1;
            nbr[++nhd] = v;
        }
    }
    // The overlap list sits in nbrset right behind the nhd elements, so nbrset needs room for
    // both.
    if (nhd > 0)
        qmd_merge(adjstart, adjlist, degree, supersize, superlink, mark, deg0, nhd, nbrset, reachset, nbrset + nhd);

    for (Int k = 1; k <= nl; ++k) {
        const Int y = lst[k];
        if (mark1[y] != 0 && mark1[y] != 1) continue;  // merged, or a new supernode head
        // A nonzero mark keeps y out of its own reach; deg0 already counts it.
        mark1[y] = 2;
        Int yreach = 0, ynbr = 0;
        qmd_reach(y, adjstart, adjlist, degree, mark, &yreach, reachset, &ynbr, nbrset);
        Int d = deg0;
        for (Int r = 1; r <= yreach; ++r) {
            d += qsize[rch[r]];
            mark1[rch[r]] = 0;
        }
        // With list sizes 2 and 1 and one reached node of size 3, the degree is 3 + 3 - 1 = 5.
        deg[y] = d - 1;
        for (Int e = 1; e <= ynbr; ++e) mark1[nbr[e]] = 0;
    }
}

// List nodes merge when every neighbour lies in the current element's reach or in the list, since
// they then share one degree.
template <class M>
void qmd_merge(const Int *adjstart, const Int *adjlist, Int *degree, Int *supersize, Int *superlink, M *mark,
               Int deg0, Int nnbr, const Int *nbrset, Int *reachset, Int *overlap) {
    const Int *xadj = adjstart - 1, *adj = adjlist ? adjlist - 1 : nullptr, *nbr = nbrset - 1;
    Int *deg = degree - 1, *qsize = supersize - 1, *qlink = superlink - 1, *rch = reachset - 1, *ovl = overlap - 1;
    M *mark1 = mark - 1;
    const Int ne = nnbr;
    // Elements other than the current one must read 0, so that a list node touching a second
    // element counts as having an outside neighbour.
    for (Int k = 1; k <= ne; ++k) mark1[nbr[k]] = 0;

    for (Int k = 1; k <= ne; ++k) {
        const Int e0 = nbr[k];
        mark1[e0] = -1;
        Int nr = 0, nov = 0, deg1 = 0;
        // the element's reach: new nodes into the local reach set, nodes of
        // the updated list into the overlap
        Int e = e0, j = xadj[e];
        while (j < xadj[e + 1]) {
            const Int w = adj[j];
            if (w == 0) break;
            if (w < 0) {
                e = -w;
                j = xadj[e];
                continue;
            }
            if (mark1[w] == 0) {
                rch[++nr] = w;
                mark1[w] = 1;
                deg1 += qsize[w];
            } else if (mark1[w] == 1) {
                ovl[++nov] = w;
                mark1[w] = 2;
            }
            ++j;
        }

        // overlap nodes without a neighbour outside both sets merge
        Int head = 0, mrgsize = 0;
        for (Int o = 1; o <= nov; ++o) {
            const Int u = ovl[o];
            bool outside = false;
            for (Int q = xadj[u]; q < xadj[u + 1]; ++q)
                if (mark1[adj[q]] == 0) {
                    outside = true;
                    break;
                }
            if (outside) {
                // Back to 1, so a later element can still take it into its overlap.
                mark1[u] = 1;
                continue;
            }
            mrgsize += qsize[u];
            mark1[u] = -1;
            Int last = u;
            while (qlink[last] > 0) last = qlink[last];
            // u may already head a chain, so the group so far is hung on its end. For overlap 4, 7
            // without earlier links, 7 links to 4 and becomes head.
            qlink[last] = head;
            head = u;
        }
        if (head > 0) {
            // A lone qualifying node passes here too: its size stays, and mark 2 tells qmd_update
            // that its degree is final.
            qsize[head] = mrgsize;
            deg[head] = deg0 + deg1 - 1;
            mark1[head] = 2;
        }

        mark1[e0] = 0;
        for (Int r = 1; r <= nr; ++r) mark1[rch[r]] = 0;
    }
}

template void qmd_update<Int>(const Int *, const Int *, Int, const Int *, Int *, Int *, Int *, Int *, Int *, Int *);
// The marks written are -1, 0, 1 and 2, so a signed char holds them.
template void qmd_update<signed char>(const Int *, const Int *, Int, const Int *, Int *, Int *, Int *, signed char *,
                                      Int *, Int *);
template void qmd_merge<Int>(const Int *, const Int *, Int *, Int *, Int *, Int *, Int, Int, const Int *, Int *,
                             Int *);
template void qmd_merge<signed char>(const Int *, const Int *, Int *, Int *, Int *, signed char *, Int, Int,
                                     const Int *, Int *, Int *);

}  // namespace korvane

extern "C" {

void qmdupd_(Int *adjstart, Int *adjlist, Int *nlist, Int *list, Int *degree, Int *supersize,
             Int *superlink, Int *mark, Int *reachset, Int *nbrset) {
    korvane::qmd_update(adjstart, adjlist, *nlist, list, degree, supersize, superlink, mark, reachset, nbrset);
}

void qmdmrg_(Int *adjstart, Int *adjlist, Int *degree, Int *supersize, Int *superlink, Int *mark,
             Int *deg0, Int *nnbr, Int *nbrset, Int *reachset, Int *overlap) {
    korvane::qmd_merge(adjstart, adjlist, degree, supersize, superlink, mark, *deg0, *nnbr, nbrset, reachset,
                       overlap);
}

}
