// Maximum transversal (see mc21.h). Each pass starts at one column and
// walks augmenting paths depth first; a column first looks for a free row
// among the row indices its look-ahead has not yet examined.
#include "reorder/mc21.h"

using Int = std::int64_t;

extern "C" void mc21bd_(Int *n_, Int *irn, Int *ne, Int *ip, Int *lenc, Int *cperm, Int *num,
                        Int *prev, Int *look, Int *stamp, Int *rest) {
    (void)ne;
    const Int n = *n_;
    Int *IRN = irn - 1, *IP = ip - 1, *LENC = lenc - 1, *CPERM = cperm - 1;
    Int *PREV = prev - 1, *LOOK = look - 1, *STAMP = stamp - 1, *REST = rest - 1;
    auto last = [&](Int j) { return IP[j] + LENC[j] - 1; };

    for (Int k = 1; k <= n; ++k) {
        LOOK[k] = LENC[k] - 1;
        STAMP[k] = 0;
        CPERM[k] = 0;
    }
    *num = 0;

    for (Int p = 1; p <= n; ++p) {
        Int j = p;
        PREV[p] = -1;
        bool augmented = false;
        Int fi = 0, fq = 0;  // free row found and its position
        // newly reached column: look-ahead, then start its forward scan
        bool fresh = true;
        while (true) {
            if (fresh) {
                if (LOOK[j] >= 0) {
                    const Int e = last(j);
                    for (Int q = e - LOOK[j]; q <= e; ++q) {
                        if (CPERM[IRN[q]] == 0) {
                            fi = IRN[q];
                            fq = q;
                            augmented = true;
                            break;
                        }
                    }
                    if (augmented) break;
                    LOOK[j] = -1;
                }
                REST[j] = LENC[j] - 1;
            }
            // forward scan of j from where it stopped
            bool advanced = false;
            if (REST[j] >= 0) {
                const Int e = last(j);
                for (Int q = e - REST[j]; q <= e; ++q) {
                    const Int i = IRN[q];
                    if (STAMP[i] != p) {
                        STAMP[i] = p;
                        REST[j] = e - q - 1;
                        const Int jn = CPERM[i];
                        PREV[jn] = j;
                        j = jn;
                        advanced = true;
                        break;
                    }
                }
                if (!advanced) REST[j] = -1;
            }
            if (advanced) {
                fresh = true;
                continue;
            }
            j = PREV[j];  // backtrack
            if (j == -1) break;
            fresh = false;
        }
        if (!augmented) continue;
        CPERM[fi] = j;
        LOOK[j] = last(j) - fq - 1;
        ++*num;
        while ((j = PREV[j]) != -1) {
            const Int q = IP[j] + LENC[j] - REST[j] - 2;
            CPERM[IRN[q]] = j;
        }
    }

    if (*num == n) return;
    // completion: unmatched rows get the unmatched columns in order
    for (Int k = 1; k <= n; ++k) LOOK[k] = 0;
    Int nfree = 0;
    for (Int i = 1; i <= n; ++i) {
        if (CPERM[i] == 0)
            REST[++nfree] = i;
        else
            LOOK[CPERM[i]] = 1;
    }
    Int r = 0;
    for (Int jj = 1; jj <= n; ++jj) {
        if (LOOK[jj]) continue;
        CPERM[REST[++r]] = jj;
    }
}

extern "C" void mc21ad_(Int *n, Int *irn, Int *ne, Int *ip, Int *lenc, Int *cperm, Int *num, Int *iw) {
    const Int N = *n;
    mc21bd_(n, irn, ne, ip, lenc, cperm, num, iw, iw + N, iw + 2 * N, iw + 3 * N);
}
