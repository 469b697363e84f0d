// Reverse Cuthill-McKee: driver over the components and the ordering of one
// component. The visited marks of the degree pass live in the sign of the
// row starts, so no array beyond the caller's is needed.
#include "ordering/genrcm.h"

#include <cstdlib>

extern "C" {

// Numbers the graph one component at a time: fnroot_ picks a starting node, then rcm_ orders the
// component and clears its mask, which makes the scan skip those nodes later. Both write to the
// same stretch of perm, first as level list, then as final order, and levelstart is reused as the
// degree array.
void genrcm_(Int *n, Int *adjstart, Int *adjlist, Int *perm, Int *mask, Int *levelstart) {
    const Int nn = *n;
    if (nn <= 0) return;
    Int *mask1 = mask - 1;
    for (Int i = 1; i <= nn; ++i) mask1[i] = 1;
    Int num = 1;
    for (Int i = 1; i <= nn; ++i) {
        if (mask1[i] == 0) continue;
        Int root = i, nlevels = 0, compsize = 0;
        fnroot_(&root, adjstart, adjlist, mask, &nlevels, levelstart, perm + (num - 1));
        rcm_(&root, adjstart, adjlist, mask, perm + (num - 1), &compsize, levelstart);
        num += compsize;
        if (num > nn) return;
    }
}

void degree_(Int *root, Int *adjstart, Int *adjlist, Int *mask, Int *deg, Int *compsize, Int *list) {
    Int *xadj = adjstart - 1, *adj = adjlist ? adjlist - 1 : nullptr, *mask1 = mask - 1, *deg1 = deg - 1,
        *list1 = list - 1;
    list1[1] = *root;
    xadj[*root] = -xadj[*root];
    Int size = 1;
    for (Int k = 1; k <= size; ++k) {
        const Int node = list1[k];
        // The next row start may be negated already, hence the absolute value; the node's own is
        // always negative here.
        const Int beg = -xadj[node], end = std::llabs(xadj[node + 1]) - 1;
        Int d = 0;
        for (Int j = beg; j <= end; ++j) {
            const Int nbr = adj[j];
            if (mask1[nbr] == 0) continue;
            // Counted before the visited test, so neighbours already listed still add to the
            // degree.
            ++d;
            if (xadj[nbr] < 0) continue;
            xadj[nbr] = -xadj[nbr];
            list1[++size] = nbr;
        }
        deg1[node] = d;
    }
    for (Int k = 1; k <= size; ++k) xadj[list1[k]] = -xadj[list1[k]];
    *compsize = size;
}

void rcm_(Int *root, Int *adjstart, Int *adjlist, Int *mask, Int *perm, Int *compsize, Int *deg) {
    Int *xadj = adjstart - 1, *adj = adjlist ? adjlist - 1 : nullptr, *mask1 = mask - 1, *deg1 = deg - 1,
        *perm1 = perm - 1;
    degree_(root, adjstart, adjlist, mask, deg, compsize, perm);
    mask1[*root] = 0;
    const Int size = *compsize;
    // A single node is already in place, as degree_ wrote the root to perm(1).
    if (size <= 1) return;

    // Cuthill-McKee: the unnumbered neighbours of each listed node are
    // appended and sorted by increasing degree (stable linear insertion).
    Int lnbr = 1;
    // The list from degree_ is overwritten from position 2 on; only the degrees are still needed.
    for (Int k = 1; k <= lnbr; ++k) {
        const Int node = perm1[k];
        const Int fnbr = lnbr + 1;
        for (Int j = xadj[node]; j < xadj[node + 1]; ++j) {
            const Int nbr = adj[j];
            if (mask1[nbr] == 0) continue;
            mask1[nbr] = 0;
            perm1[++lnbr] = nbr;
        }
        for (Int a = fnbr + 1; a <= lnbr; ++a) {
            const Int node2 = perm1[a];
            const Int d = deg1[node2];
            Int b = a - 1;
            // Equal degrees keep their order: nodes 5, 8, 3 with degrees 4, 2, 2 become 8, 3, 5.
            while (b >= fnbr && deg1[perm1[b]] > d) {
                perm1[b + 1] = perm1[b];
                --b;
            }
            perm1[b + 1] = node2;
        }
    }
    // For an odd size the middle node stays put.
    for (Int i = 1; i <= size / 2; ++i) {
        const Int t = perm1[i];
        perm1[i] = perm1[size + 1 - i];
        perm1[size + 1 - i] = t;
    }
}

}
