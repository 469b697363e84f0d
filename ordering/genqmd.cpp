// Quotient minimum degree: the threshold search and the numbering of the
// chosen supernodes.
#include "ordering/genqmd.h"

#include <algorithm>

extern "C" {

void genqmd_(Int *n, Int *adjstart, Int *adjlist, Int *perm, Int *invperm, Int *degree, Int *mark,
             Int *reachset, Int *nbrset, Int *supersize, Int *superlink, Int *nsubs) {
    const Int nn = *n;
    *nsubs = 0;
    if (nn <= 0) return;
    Int *xadj = adjstart - 1, *perm1 = perm - 1, *inv = invperm - 1, *deg = degree - 1,
        *mark1 = mark - 1, *rch = reachset - 1, *qsize = supersize - 1, *qlink = superlink - 1;

    Int mindeg = nn;
    for (Int i = 1; i <= nn; ++i) {
        perm1[i] = inv[i] = i;
        mark1[i] = 0;
        qsize[i] = 1;
        qlink[i] = 0;
        deg[i] = xadj[i + 1] - xadj[i];
        mindeg = std::min(mindeg, deg[i]);
    }
    Int num = 0;

    Int search = 1, thresh = 0;
    bool newpass = true;
    while (true) {
        if (newpass) {
            search = 1;
            thresh = mindeg;
            mindeg = nn;
        }
        // the first node at or below the threshold from search onwards
        Int node = 0;
        for (Int j = std::max(search, num + 1); j <= nn; ++j) {
            const Int x = perm1[j];
            if (mark1[x] < 0) continue;  // absorbed into a supernode
            if (deg[x] <= thresh) {
                node = x;
                search = j;
                break;
            }
            mindeg = std::min(mindeg, deg[x]);
        }
        if (node == 0) {
            newpass = true;
            continue;
        }
        newpass = false;

        *nsubs += deg[node];
        mark1[node] = 1;
        Int nreach = 0, nnbr = 0;
        qmdrch_(&node, adjstart, adjlist, degree, mark, &nreach, reachset, &nnbr, nbrset);

        // number the whole supernode
        for (Int x = node; x > 0; x = qlink[x]) {
            ++num;
            const Int other = perm1[num];
            const Int at = inv[x];
            perm1[at] = other;
            inv[other] = at;
            perm1[num] = x;
            inv[x] = num;
            deg[x] = -1;
        }

        if (nreach > 0) {
            qmdupd_(adjstart, adjlist, &nreach, reachset, degree, supersize, superlink, mark,
                    reachset + nreach, nbrset + nnbr);
            mark1[node] = 0;
            for (Int k = 1; k <= nreach; ++k) {
                const Int y = rch[k];
                if (mark1[y] < 0) continue;
                mark1[y] = 0;
                const Int d = deg[y];
                mindeg = std::min(mindeg, d);
                if (d <= thresh) {
                    // resume the scan where this low-degree node sits
                    mindeg = thresh;
                    thresh = d;
                    search = inv[y];
                }
            }
            if (nnbr > 0) qmdqt_(&node, adjstart, adjlist, mark, &nreach, reachset, nbrset);
        }
        if (num >= nn) return;
    }
}

}
