// Rooted level structures and the pseudo-peripheral root search of the
// reverse Cuthill-McKee ordering.
#include "ordering/genrcm.h"

extern "C" {

// Builds breadth-first levels from a root and uses them to search for a root that gives a deeper
// structure. rootls_ clears mask entries as visited marks and sets them back to 1, so fnroot_ can
// call it again with a new root over the same arrays. On the path 1-2-3, root 2 gives levels 2 |
// 1, 3 with starts 1, 2, 4.
void rootls_(Int *root, Int *adjstart, Int *adjlist, Int *mask, Int *nlevels, Int *levelstart,
             Int *levels) {
    Int *xadj = adjstart - 1, *adj = adjlist ? adjlist - 1 : nullptr, *mask1 = mask - 1, *ls = levelstart - 1,
        *lv = levels - 1;
    mask1[*root] = 0;
    lv[1] = *root;
    Int lvlend = 0, ccsize = 1, nlvl = 0;
    while (true) {
        const Int lbegin = lvlend + 1;
        lvlend = ccsize;
        ls[++nlvl] = lbegin;
        for (Int k = lbegin; k <= lvlend; ++k) {
            const Int node = lv[k];
            for (Int j = xadj[node]; j < xadj[node + 1]; ++j) {
                const Int nbr = adj[j];
                if (mask1[nbr] == 0) continue;
                lv[++ccsize] = nbr;
                mask1[nbr] = 0;
            }
        }
        if (ccsize <= lvlend) break;  // this level added nothing
    }
    // One entry past the last level, from which fnroot_ derives the component size.
    ls[nlvl + 1] = lvlend + 1;
    for (Int k = 1; k <= ccsize; ++k) mask1[lv[k]] = 1;
    *nlevels = nlvl;
}

void fnroot_(Int *root, Int *adjstart, Int *adjlist, Int *mask, Int *nlevels, Int *levelstart,
             Int *levels) {
    Int *xadj = adjstart - 1, *adj = adjlist ? adjlist - 1 : nullptr, *mask1 = mask - 1, *ls = levelstart - 1,
        *lv = levels - 1;
    rootls_(root, adjstart, adjlist, mask, nlevels, levelstart, levels);
    const Int compsize = ls[*nlevels + 1] - 1;
    // With one level, or one node per level, no other root can give more levels.
    if (*nlevels == 1 || *nlevels == compsize) return;
    do {
        const Int first = ls[*nlevels];
        *root = lv[first];
        if (compsize != first) {
            // the node of the last level with the fewest unnumbered neighbours
            Int mindeg = compsize;
            for (Int k = first; k <= compsize; ++k) {
                const Int node = lv[k];
                Int d = 0;
                for (Int j = xadj[node]; j < xadj[node + 1]; ++j)
                    if (mask1[adj[j]] > 0) ++d;
                // The strict comparison keeps the first node on ties.
                if (d < mindeg) {
                    *root = node;
                    mindeg = d;
                }
            }
        }
        Int nunlvl = 0;
        rootls_(root, adjstart, adjlist, mask, &nunlvl, levelstart, levels);
        // No gain in depth ends the search; the arrays already describe the new root.
        if (nunlvl <= *nlevels) return;
        *nlevels = nunlvl;
    } while (*nlevels < compsize);
}

}
