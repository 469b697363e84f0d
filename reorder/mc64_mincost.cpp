// Minimum-cost matching with dual values (shortest augmenting paths over
// reduced costs). Row duals u and column duals d certify the result: every
// reduced cost cost - u_i - d_j is non-negative and the matched ones are 0.
#include "reorder/mc64.h"

using Int = std::int64_t;

// Three phases build the matching, each run only while columns are still free: row minima, column
// minima with one-step exchanges, then a shortest path search per free column. CENTRY(j) is the
// position of the matched entry of column j, 0 when free. The storage of the column duals holds
// column minima in phase 2 and row distances in phase 3, so the duals are computed afresh at the
// end from the matched entries.
extern "C" void mc64wd_(Int *n_, Int *ne, Int *ip, Int *irn, double *cost, Int *cperm, Int *num,
                        Int *centry, Int *via, Int *pred, Int *heap, Int *hpos, double *rdual,
                        double *cdual) {
    (void)ne;
    const Int n = *n_;
    Int *IP = ip - 1, *IRN = irn - 1, *CPERM = cperm - 1, *CENTRY = centry - 1, *VIA = via - 1;
    Int *PRED = pred - 1, *HEAP = heap - 1, *HPOS = hpos - 1;
    double *COST = cost - 1, *U = rdual - 1, *D = cdual - 1;
    // Order 2 makes the shared heap a min-heap, with the smallest distance at the root.
    Int order = 2;
    const double big = fd15ad_("H");

    for (Int i = 1; i <= n; ++i) {
        U[i] = big;
        D[i] = 0.0;
        CPERM[i] = 0;
        CENTRY[i] = 0;
        PRED[i] = IP[i];
        HPOS[i] = 0;
    }
    *num = 0;

    // row minima (on equal costs the later column wins)
    for (Int j = 1; j <= n; ++j) {
        for (Int k = IP[j]; k < IP[j + 1]; ++k) {
            const Int i = IRN[k];
            if (COST[k] <= U[i]) {
                U[i] = COST[k];
                CPERM[i] = j;
                // Until phase 3 HPOS remembers the position of the row minimum, which phase 1
                // copies into CENTRY.
                HPOS[i] = k;
            }
        }
    }

    // phase 1: assignment at the row minima, dense columns left out
    for (Int i = 1; i <= n; ++i) {
        const Int j = CPERM[i];
        if (j == 0) continue;
        // A column goes to the first row that claims it. For n = 200, columns with more than 20
        // entries are left to the later phases.
        if (CENTRY[j] != 0 || (n > 50 && IP[j + 1] - IP[j] > n / 10)) {
            CPERM[i] = 0;
        } else {
            CENTRY[j] = HPOS[i];
            ++*num;
        }
    }

    if (*num != n) {
        // phase 2: column minima and one-step exchanges
        for (Int j = 1; j <= n && *num != n; ++j) {
            // A column without entries cannot be matched and stays free.
            if (CENTRY[j] != 0 || IP[j] >= IP[j + 1]) continue;
            Int k0 = IP[j];
            Int i0 = IRN[k0];
            double vj = COST[k0] - U[i0];
            for (Int k = k0 + 1; k < IP[j + 1]; ++k) {
                const Int i = IRN[k];
                const double dnew = COST[k] - U[i];
                // On a tie a free row is preferred to a matched one, as it can be taken without an
                // exchange.
                if (dnew < vj || (dnew == vj && (dnew == big || (CPERM[i] == 0 && CPERM[i0] != 0)))) {
                    vj = dnew;
                    i0 = i;
                    k0 = k;
                }
            }
            // Columns matched in phase 1 keep the initial 0, which is their minimum already, since
            // their matched entry has reduced cost 0.
            D[j] = vj;
            if (CPERM[i0] == 0) {
                CENTRY[j] = k0;
                CPERM[i0] = j;
                PRED[j] = k0 + 1;
                ++*num;
                continue;
            }
            for (Int k = k0; k < IP[j + 1]; ++k) {
                const Int i = IRN[k];
                if (COST[k] - U[i] > vj) continue;
                // Column jj exists here: a free row at the minimum would have been picked above.
                const Int jj = CPERM[i];
                Int found = 0;
                for (Int kk = PRED[jj]; kk < IP[jj + 1]; ++kk) {
                    const Int ii = IRN[kk];
                    // The new entry of jj must also lie at its column minimum, so the exchange
                    // keeps every matched reduced cost at 0.
                    if (CPERM[ii] == 0 && COST[kk] - U[ii] <= D[jj]) {
                        found = kk;
                        break;
                    }
                }
                if (found) {
                    const Int ii = IRN[found];
                    CENTRY[jj] = found;
                    CPERM[ii] = jj;
                    PRED[jj] = found + 1;
                    CENTRY[j] = k;
                    CPERM[i] = j;
                    PRED[j] = k + 1;
                    ++*num;
                    break;
                }
                // Rows stay matched and U and D(jj) do not change in this phase, so a second scan
                // of jj would find nothing.
                PRED[jj] = IP[jj + 1];
            }
        }
    }

    if (*num != n) {
        // phase 3: shortest augmenting paths; D is the distance of each row
        for (Int i = 1; i <= n; ++i) {
            D[i] = big;
            HPOS[i] = 0;
        }
        for (Int j0 = 1; j0 <= n; ++j0) {
            if (CENTRY[j0] != 0) continue;
            double dmin = big, csp = big;
            // HEAP is shared as in the bottleneck kernel: the heap in 1..hlen, rows at distance
            // dmin waiting in low..up-1, finished rows in up..n. Here HPOS also records the place
            // of waiting rows.
            Int hlen = 0, low = n + 1, up = n + 1;
            Int kend = 0, jend = 0;
            PRED[j0] = -1;

            // The matched rows reached from j0 are chained through the
            // PRED entries of their columns (head, 0 ends the chain), with
            // the entry in VIA, so that the sorting out below cannot meet
            // the waiting list growing down from the end of HEAP.
            Int head = 0, tail = 0;
            for (Int k = IP[j0]; k < IP[j0 + 1]; ++k) {
                const Int i = IRN[k];
                const double dnew = COST[k] - U[i];
                // csp is the length of the shortest complete path so far, and a row at that
                // distance or beyond cannot improve it.
                if (dnew >= csp) continue;
                if (CPERM[i] == 0) {
                    csp = dnew;
                    kend = k;
                    jend = j0;
                } else {
                    D[i] = dnew;
                    if (dnew < dmin) dmin = dnew;
                    const Int jj = CPERM[i];
                    VIA[jj] = k;
                    PRED[jj] = 0;
                    if (tail)
                        PRED[tail] = jj;
                    else
                        head = jj;
                    tail = jj;
                }
            }
            for (Int jj = head; jj != 0;) {
                // The next link must be read first, because PRED(jj) is overwritten by the tree
                // predecessor below.
                const Int next = PRED[jj];
                const Int i = IRN[VIA[jj]];
                // csp may have dropped after this row was chained, in which case the row is put
                // back to its unreached state.
                if (csp <= D[i]) {
                    D[i] = big;
                    PRED[jj] = 0;
                } else {
                    if (D[i] <= dmin) {
                        HEAP[--low] = i;
                        HPOS[i] = low;
                    } else {
                        HPOS[i] = ++hlen;
                        Int ii = i;
                        mc64dd_(&ii, n_, heap, cdual, hpos, &order);
                    }
                    PRED[jj] = j0;
                }
                jj = next;
            }

            const Int num0 = *num;
            for (Int iter = 0; iter < num0; ++iter) {
                if (low == up) {
                    if (hlen == 0) break;
                    dmin = D[HEAP[1]];
                    // Reduced costs are non-negative, so paths through the remaining rows are at
                    // least dmin long and the search can stop.
                    if (csp <= dmin) break;
                    while (hlen > 0 && D[HEAP[1]] == dmin) {
                        const Int r = HEAP[1];
                        mc64ed_(&hlen, n_, heap, cdual, hpos, &order);
                        HEAP[--low] = r;
                        HPOS[r] = low;
                    }
                }
                const Int q = HEAP[up - 1];
                const double dq = D[q];
                // Stopping before up moves keeps row q out of the finished rows, whose duals
                // change below.
                if (dq >= csp) break;
                --up;
                const Int j = CPERM[q];
                // The column dual of j is its matched cost minus U(q), and vj is dq minus that
                // dual. With dq = 2, matched cost 5 and U(q) = 4, vj is 1; an entry of cost 6 in a
                // row with U = 3 then gives distance 4.
                const double vj = dq - COST[CENTRY[j]] + U[q];
                for (Int k = IP[j]; k < IP[j + 1]; ++k) {
                    const Int i = IRN[k];
                    if (HPOS[i] >= up) continue;
                    const double dnew = vj + COST[k] - U[i];
                    if (dnew >= csp) continue;
                    if (CPERM[i] == 0) {
                        csp = dnew;
                        kend = k;
                        jend = j;
                        continue;
                    }
                    // Waiting rows are already at the smallest distance, so only unreached rows
                    // and rows in the heap are updated.
                    if (D[i] <= dnew || HPOS[i] >= low) continue;
                    D[i] = dnew;
                    if (dnew <= dmin) {
                        if (HPOS[i] != 0) {
                            Int pos = HPOS[i];
                            mc64fd_(&pos, &hlen, n_, heap, cdual, hpos, &order);
                        }
                        HEAP[--low] = i;
                        HPOS[i] = low;
                    } else {
                        // An unreached row is appended at the end; a row already in the heap has
                        // become closer, so moving it up is enough.
                        if (HPOS[i] == 0) HPOS[i] = ++hlen;
                        Int ii = i;
                        mc64dd_(&ii, n_, heap, cdual, hpos, &order);
                    }
                    const Int jj = CPERM[i];
                    VIA[jj] = k;
                    PRED[jj] = j;
                }
            }

            if (csp < big) {
                ++*num;
                CPERM[IRN[kend]] = jend;
                CENTRY[jend] = kend;
                Int j = jend, jj;
                // Each step hands the row of column j to the predecessor column, through the entry
                // by which that row was reached. The -1 at j0 ends the walk.
                while ((jj = PRED[j]) != -1) {
                    const Int k = VIA[j];
                    CPERM[IRN[k]] = jj;
                    CENTRY[jj] = k;
                    j = jj;
                }
                for (Int s = up; s <= n; ++s) {
                    const Int i = HEAP[s];
                    // A finished row at distance 2 with csp = 5 loses 3 from its dual. This keeps
                    // the reduced costs non-negative and brings those along the new matching to 0;
                    // it must run before D is reset.
                    U[i] = U[i] + D[i] - csp;
                }
            }
            // The range from low covers both waiting and finished rows.
            for (Int s = low; s <= n; ++s) {
                D[HEAP[s]] = big;
                HPOS[HEAP[s]] = 0;
            }
            for (Int s = 1; s <= hlen; ++s) {
                D[HEAP[s]] = big;
                HPOS[HEAP[s]] = 0;
            }
        }
    }

    // column duals; unmatched rows get u = 0
    for (Int j = 1; j <= n; ++j) D[j] = CENTRY[j] != 0 ? COST[CENTRY[j]] - U[IRN[CENTRY[j]]] : 0.0;
    // A row without entries still holds the huge starting value, which would otherwise trip the
    // caller's limit on the scaling factors.
    for (Int i = 1; i <= n; ++i)
        if (CPERM[i] == 0) U[i] = 0.0;

    if (*num == n) return;
    // completion: unmatched rows (listed in VIA) get the free columns, negated
    for (Int j = 1; j <= n; ++j) CENTRY[j] = 0;
    // VIA is free for reuse as the list of unmatched rows, and CENTRY now only flags the matched
    // columns.
    Int nfree = 0;
    for (Int i = 1; i <= n; ++i) {
        if (CPERM[i] == 0)
            VIA[++nfree] = i;
        else
            CENTRY[CPERM[i]] = 1;
    }
    Int r = 0;
    for (Int j = 1; j <= n; ++j)
        if (CENTRY[j] == 0) CPERM[VIA[++r]] = -j;
}
