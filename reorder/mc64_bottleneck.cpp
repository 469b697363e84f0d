// Bottleneck matching: a matching of largest size whose smallest matched
// magnitude is as large as possible. A greedy pass fixes an upper bound BV,
// one-step exchanges extend the matching cheaply, and the rest is found by
// widest augmenting paths with the rows in a max-heap of path widths.
#include <cmath>

#include "reorder/mc64.h"

using Int = std::int64_t;

// The pointers are shifted by one so that all indices run from 1. CPERM maps a row to its column
// and CROW a column to its row. PRED serves first as a scan cursor per column, then as the
// predecessor column in the search tree; WIDTH holds row maxima first and path widths later. When
// NUM ends below N, the leftover rows carry negated free columns in CPERM.
extern "C" void mc64bd_(Int *n_, Int *ne, Int *ip, Int *irn, double *a, Int *cperm, Int *num,
                        Int *crow, Int *pred, Int *heap, Int *hpos, double *width) {
    (void)ne;
    const Int n = *n_;
    Int *IP = ip - 1, *IRN = irn - 1, *CPERM = cperm - 1, *CROW = crow - 1, *PRED = pred - 1;
    Int *HEAP = heap - 1, *HPOS = hpos - 1;
    double *A = a - 1, *WIDTH = width - 1;
    Int order = 1;
    const double big = fd15ad_("H");

    for (Int k = 1; k <= n; ++k) {
        CPERM[k] = 0;
        CROW[k] = 0;
        PRED[k] = IP[k];
        WIDTH[k] = 0.0;
    }
    *num = 0;
    double bv = big;

    // phase 1: greedy, and the bound BV
    for (Int j = 1; j <= n; ++j) {
        // The value -1 survives only in a column without entries, which then leaves BV unchanged;
        // a stored zero already beats it.
        double best = -1.0;
        Int i0 = 0;
        for (Int k = IP[j]; k < IP[j + 1]; ++k) {
            const Int i = IRN[k];
            const double d = std::fabs(A[k]);
            if (WIDTH[i] < d) WIDTH[i] = d;
            // The scan goes on after column j is matched because WIDTH must still collect the row
            // maxima over all columns.
            if (CROW[j] != 0) continue;
            if (d >= bv) {
                // Raising best to BV makes the test after the loop fail, so a column with an entry
                // at or above the bound does not lower it.
                best = bv;
                if (CPERM[i] == 0) {
                    CPERM[i] = j;
                    CROW[j] = i;
                    ++*num;
                }
            } else if (d > best) {
                best = d;
                i0 = i;
            }
        }
        // A column whose largest entry is below BV pulls the bound down to it. Column maxima 5, 9,
        // 4 give BV = 5, 5, 4. Earlier matches stay valid because BV only falls.
        if (best != -1.0 && best < bv) {
            bv = best;
            if (CPERM[i0] == 0) {
                CPERM[i0] = j;
                CROW[j] = i0;
                ++*num;
            }
        }
    }
    // A full matching covers every row as well, so BV cannot exceed the smallest row maximum. A
    // row without entries gives 0.
    for (Int i = 1; i <= n; ++i)
        if (WIDTH[i] < bv) bv = WIDTH[i];

    auto complete = [&]() {
        for (Int j = 1; j <= n; ++j) CROW[j] = 0;
        Int nfree = 0;
        for (Int i = 1; i <= n; ++i) {
            if (CPERM[i] == 0)
                PRED[++nfree] = i;
            else
                CROW[CPERM[i]] = i;
        }
        // Free rows and free columns are equal in number, so they pair off in ascending order.
        // With n = 3 and only row 1 matched to column 2, rows 2 and 3 get -1 and -3.
        Int r = 0;
        for (Int j = 1; j <= n; ++j)
            if (CROW[j] == 0) CPERM[PRED[++r]] = -j;
    };
    if (*num == n) return;

    // phase 2: one-step exchanges on entries of at least BV
    for (Int j = 1; j <= n; ++j) {
        if (CROW[j] != 0) continue;
        for (Int k = IP[j]; k < IP[j + 1]; ++k) {
            if (std::fabs(A[k]) < bv) continue;
            const Int i = IRN[k];
            if (CPERM[i] == 0) {
                CPERM[i] = j;
                CROW[j] = i;
                // Entries before k are below BV or lie in matched rows. Rows stay matched and BV
                // is fixed in this phase, so a later search of column j can start after k.
                PRED[j] = k + 1;
                ++*num;
                break;
            }
            const Int m = CPERM[i];
            Int found = 0;
            // Column m gives up row i only if it can move to a free row at BV or more, which keeps
            // the bound for both columns.
            for (Int kk = PRED[m]; kk < IP[m + 1]; ++kk) {
                const Int ii = IRN[kk];
                if (CPERM[ii] == 0 && std::fabs(A[kk]) >= bv) {
                    found = kk;
                    break;
                }
            }
            if (found) {
                const Int ii = IRN[found];
                CPERM[ii] = m;
                CROW[m] = ii;
                PRED[m] = found + 1;
                CPERM[i] = j;
                CROW[j] = i;
                PRED[j] = k + 1;
                ++*num;
                break;
            }
            // Nothing is left for column m in this phase, so later columns skip its scan.
            PRED[m] = IP[m + 1];
        }
    }
    if (*num == n) return;

    // phase 3: widest augmenting paths
    for (Int i = 1; i <= n; ++i) {
        WIDTH[i] = -1.0;
        HPOS[i] = 0;
    }
    for (Int j = 1; j <= n; ++j) {
        if (CROW[j] != 0) continue;
        PRED[j] = -1;
        // HEAP holds three groups: the max-heap in 1..hlen, rows of width at least BV waiting in
        // low..up-1, and finished rows in up..n.
        Int hlen = 0, low = n + 1, up = n + 1;
        double bestv = -1.0;
        Int iend = 0, jend = 0;
        bool now = false;  // a path of width >= BV: augment at once

        for (Int k = IP[j]; k < IP[j + 1] && !now; ++k) {
            const Int i = IRN[k];
            const double d = std::fabs(A[k]);
            // An entry no wider than the best complete path cannot lead to a better one.
            if (bestv >= d) continue;
            if (CPERM[i] == 0) {
                bestv = d;
                iend = i;
                jend = j;
                if (bestv >= bv) now = true;
                continue;
            }
            WIDTH[i] = d;
            if (d >= bv) {
                HEAP[--low] = i;
            } else {
                HPOS[i] = ++hlen;
                Int ii = i;
                mc64dd_(&ii, n_, heap, width, hpos, &order);
            }
            // From here on PRED links the column of a reached row to the column it was reached
            // from.
            PRED[CPERM[i]] = j;
        }

        const Int num0 = *num;
        for (Int iter = 0; iter < num0 && !now; ++iter) {
            if (low == up) {
                if (hlen == 0) break;
                // Path widths cannot grow along a path, so no row left in the heap can beat bestv.
                if (bestv >= WIDTH[HEAP[1]]) break;
                bv = WIDTH[HEAP[1]];
                // All rows tied at the new bound move to the waiting list together; the exact
                // comparison works because BV was copied from one of them.
                while (hlen > 0 && WIDTH[HEAP[1]] == bv) {
                    const Int r = HEAP[1];
                    mc64ed_(&hlen, n_, heap, width, hpos, &order);
                    // Removal from the heap leaves the HPOS of the removed row as it was, so it is
                    // cleared here.
                    HPOS[r] = 0;
                    HEAP[--low] = r;
                }
            }
            // Both ends move downwards, so the waiting list is served first in, first out.
            --up;
            const Int r = HEAP[up];
            HPOS[r] = up;
            const double w = WIDTH[r];
            const Int c = CPERM[r];
            for (Int k = IP[c]; k < IP[c + 1]; ++k) {
                const Int i = IRN[k];
                if (HPOS[i] >= up) continue;
                // A path is as wide as its narrowest entry: width 4 followed by an entry of 7
                // gives 4.
                const double d = std::fmin(w, std::fabs(A[k]));
                if (bestv >= d) continue;
                if (CPERM[i] == 0) {
                    bestv = d;
                    iend = i;
                    jend = c;
                    if (bestv >= bv) {
                        now = true;
                        break;
                    }
                    continue;
                }
                const double old = WIDTH[i];
                if (old >= bv || d <= old) continue;
                WIDTH[i] = d;
                if (d >= bv) {
                    // A row already in the heap must leave it before joining the waiting list, or
                    // it would be held twice.
                    if (old != -1.0) {
                        Int pos = HPOS[i];
                        mc64fd_(&pos, &hlen, n_, heap, width, hpos, &order);
                    }
                    HPOS[i] = 0;
                    HEAP[--low] = i;
                } else {
                    // Widths only grow, so a row already in the heap needs to move only towards
                    // the root.
                    if (old == -1.0) HPOS[i] = ++hlen;
                    Int ii = i;
                    mc64dd_(&ii, n_, heap, width, hpos, &order);
                }
                PRED[CPERM[i]] = c;
            }
        }

        if (bestv != -1.0) {
            ++*num;
            Int i = iend, jj = jend;
            while (true) {
                // The old row of jj must be saved before it is overwritten, since the predecessor
                // column takes it over.
                const Int old = CROW[jj];
                CROW[jj] = i;
                CPERM[i] = jj;
                jj = PRED[jj];
                if (jj == -1) break;
                i = old;
            }
            if (bestv < bv) bv = bestv;
        }

        // Only the rows touched by this search are reset, not all n.
        for (Int k = up; k <= n; ++k) {
            WIDTH[HEAP[k]] = -1.0;
            HPOS[HEAP[k]] = 0;
        }
        for (Int k = 1; k <= hlen; ++k) {
            WIDTH[HEAP[k]] = -1.0;
            HPOS[HEAP[k]] = 0;
        }
        for (Int k = low; k < up; ++k) WIDTH[HEAP[k]] = -1.0;
    }

    if (*num < n) complete();
}
