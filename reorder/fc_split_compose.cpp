// Composition of a fill-reducing order with a fine/coarse split: the split
// decides only the classes, each class keeps the fill-reducing order.
#include "reorder/fc_split.h"

namespace korvane {

void fc_compose(Int n, Int nB, const Int *split_invq, Int *p, Int *invq, Int *fine, Int *coarse) {
    Int nfine = 0, ncoarse = 0;
    for (Int k = 0; k < n; ++k) {
        const Int u = p[k];
        if (split_invq[u - 1] <= nB)
            fine[nfine++] = u;
        else
            coarse[ncoarse++] = u;
    }
    for (Int k = 0; k < nfine; ++k) p[k] = fine[k];
    for (Int k = 0; k < ncoarse; ++k) p[nfine + k] = coarse[k];
    for (Int k = 0; k < n; ++k) invq[p[k] - 1] = k + 1;
}

}  // namespace korvane
