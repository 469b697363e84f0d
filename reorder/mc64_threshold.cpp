// Threshold bottleneck matching: the columns are sorted by decreasing
// magnitude, and a search over thresholds keeps, per column, the leading
// entries at or above the threshold tried, asking whether a matching of the
// largest size still exists on them.
#include <utility>

#include "reorder/mc64.h"

using Int = std::int64_t;

// Quicksort splits columns of 15 or more entries, then an insertion sort finishes them; each row
// index moves with its value. mc64sd_ depends on this order: it takes the first entry of a column
// as its largest and describes a set of kept entries by its length alone.
extern "C" void mc64rd_(Int *n_, Int *ne, Int *ip, Int *irn, double *a) {
    (void)ne;
    const Int n = *n_;
    Int *IP = ip - 1, *IRN = irn - 1;
    double *A = a - 1;
    auto swap_entries = [&](Int x, Int y) {
        std::swap(A[x], A[y]);
        std::swap(IRN[x], IRN[y]);
    };
    // The smaller part always goes on top, so 64 segments cover any length.
    constexpr int kStack = 64;
    Int slo[kStack], shi[kStack];
    for (Int j = 1; j <= n; ++j) {
        const Int first = IP[j], end = IP[j + 1];
        if (end - first < 2) continue;
        if (end - first >= 15) {
            int top = 0;
            slo[0] = first;
            shi[0] = end;
            while (top >= 0) {
                const Int lo = slo[top], hi = shi[top];
                double key = A[(lo + hi) / 2];
                Int d = lo;
                while (d < hi && A[d] == key) ++d;
                if (d == hi) {
                    --top;  // all equal: finished
                } else {
                    // The smaller of two different values is the key, so at least one entry lies
                    // above it and at least one does not. Neither part is empty, and repeated
                    // values cannot stall the splitting: 7, 7, 3 gives key 3 and the parts 7, 7
                    // and 3.
                    if (A[d] < key) key = A[d];
                    Int m = lo;
                    for (Int k = lo; k < hi; ++k)
                        if (A[k] > key) swap_entries(k, m++);
                    if (m - lo >= hi - m) {
                        slo[top] = lo;
                        shi[top] = m;
                        ++top;
                        slo[top] = m;
                        shi[top] = hi;
                    } else {
                        slo[top] = m;
                        shi[top] = hi;
                        ++top;
                        slo[top] = lo;
                        shi[top] = m;
                    }
                }
                while (top >= 0 && shi[top] - slo[top] < 15) --top;
            }
        }
        // Segments under 15 entries are unsorted inside but already in order among themselves, so
        // entries move only a short way here.
        for (Int k = first + 1; k < end; ++k) {
            const double v = A[k];
            const Int r = IRN[k];
            Int q = k;
            while (q > first && A[q - 1] < v) {
                A[q] = A[q - 1];
                IRN[q] = IRN[q - 1];
                --q;
            }
            A[q] = v;
            IRN[q] = r;
        }
    }
}

// Collects up to ten distinct values, in decreasing order, from offsets ZF(j) to ZT(j)-1 of the
// listed columns and returns a middle one. When there are none, *val is left as it was, so the
// count must be tested first.
extern "C" void mc64qd_(Int *ip, Int *zfrom, Int *zto, Int *midcols, Int *nmid, double *a, Int *nval,
                        double *val) {
    Int *IP = ip - 1, *ZF = zfrom - 1, *ZT = zto - 1, *MID = midcols - 1;
    double *A = a - 1;
    double held[10];
    Int count = 0;
    for (Int t = 1; t <= *nmid; ++t) {
        const Int j = MID[t];
        for (Int k = IP[j] + ZF[j]; k < IP[j] + ZT[j]; ++k) {
            const double v = A[k];
            Int s = 0;  // place after the last held value that is larger
            bool dup = false;
            for (; s < count; ++s) {
                if (held[s] == v) {
                    dup = true;
                    break;
                }
                if (held[s] < v) break;
            }
            if (dup) continue;
            for (Int q = count; q > s; --q) held[q] = held[q - 1];
            held[s] = v;
            ++count;
            if (count == 10) {
                *nval = 10;
                *val = held[4];
                return;
            }
        }
    }
    *nval = count;
    // The upper middle is taken: the first of two values, the third of five. With two or more
    // values the result is therefore above the smallest, and raising the threshold to it drops at
    // least one entry.
    if (count > 0) *val = held[(count + 1) / 2 - 1];
}

// Enlarges the matching TRY (column of each row, 0 for a free row) by a depth-first search for an
// augmenting path from each unmatched column, using only the first NCUR(j) entries of column j. On
// entry and on return FREE(1..n-cur) lists the unmatched columns.
extern "C" void mc64ud_(Int *pass_, Int *mode_, Int *n_, Int *irn, Int *ne, Int *ip, Int *ncur,
                        Int *freecols, Int *trymatch, Int *cur, Int *target, Int *prev, Int *scanned,
                        Int *stamp, Int *rest) {
    (void)ne;
    const Int n = *n_, pass = *pass_;
    Int *IRN = irn - 1, *IP = ip - 1, *NCUR = ncur - 1, *FREE = freecols - 1, *TRY = trymatch - 1;
    Int *PREV = prev - 1, *SCANNED = scanned - 1, *STAMP = stamp - 1, *REST = rest - 1;

    Int limit = n, maxfail = n;  // the first call never stops for failures
    if (pass == 1) {
        for (Int k = 1; k <= n; ++k) {
            STAMP[k] = 0;
            SCANNED[k] = 0;
        }
    } else {
        // Mode 1 follows a cut of the columns that freed rows, so the scan for free rows starts
        // again. In mode 0 the columns have only grown and matched rows stay matched, so it
        // resumes where it stopped.
        if (*mode_ == 1)
            for (Int k = 1; k <= n; ++k) SCANNED[k] = 0;
        limit = *target;
        // A matching of the target size leaves n - target columns out; one more failure proves it
        // out of reach.
        maxfail = n - *target;
    }

    const Int c0 = *cur, nunm = n - c0;
    Int nfail = 0, idx = 0;
    bool stop = *cur >= limit;
    while (!stop && idx < nunm) {
        ++idx;
        // Stamps differ between searches and passes, so STAMP is cleared in pass 1 only. With n =
        // 4, pass 3 and c0 = 2 they are 11 and 12, and pass 4 starts above 12.
        const Int s = (pass - 1) * n + c0 + idx;
        Int j = FREE[idx];
        PREV[j] = -1;
        bool fresh = true, augmented = false;
        Int fi = 0;
        while (true) {
            if (fresh) {
                const Int e = IP[j] + NCUR[j];
                for (Int q = IP[j] + SCANNED[j]; q < e; ++q) {
                    if (TRY[IRN[q]] == 0) {
                        fi = IRN[q];
                        SCANNED[j] = q - IP[j] + 1;
                        augmented = true;
                        break;
                    }
                }
                if (augmented) break;
                SCANNED[j] = NCUR[j];
                // REST(j) + 1 entries are still to be tried for a descent, and -1 means none, so a
                // return to j continues after the entry last taken.
                REST[j] = NCUR[j] - 1;
            }
            bool advanced = false;
            if (REST[j] >= 0) {
                const Int last = IP[j] + NCUR[j] - 1;
                for (Int q = last - REST[j]; q <= last; ++q) {
                    const Int i = IRN[q];
                    if (STAMP[i] != s) {
                        STAMP[i] = s;
                        REST[j] = last - q - 1;
                        // The scan above found no free row in this column, so TRY(i) is a real
                        // column here.
                        const Int jn = TRY[i];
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
            j = PREV[j];
            if (j == -1) break;
            fresh = false;
        }
        if (augmented) {
            // The free row goes to the last column, then each ancestor takes the row it descended
            // through. With IP = 1, NCUR = 5 and a descent at entry 3, REST is 1 and the index is
            // 1 + 5 - 1 - 2 = 3.
            TRY[fi] = j;
            while ((j = PREV[j]) != -1) TRY[IRN[IP[j] + NCUR[j] - REST[j] - 2]] = j;
            ++*cur;
            if (*cur >= limit) stop = true;
        } else {
            FREE[++nfail] = FREE[idx];
            if (nfail > maxfail) stop = true;
        }
    }
    // the columns not searched follow the failed ones
    for (Int t = idx + 1; t <= nunm; ++t) FREE[++nfail] = FREE[t];
}

// Bisects between bmin, where a matching of size num exists, and bmax. For each column NHI, NCUR
// and NLO count the leading entries kept at bmax, bval and bmin, so NHI <= NCUR <= NLO; MID lists
// the columns where NHI and NLO still differ.
extern "C" void mc64sd_(Int *n_, Int *ne_, Int *ip, Int *irn, double *a, Int *cperm, Int *num,
                        Int *midcols, Int *ncur, Int *nhi, Int *nlo, Int *freecols, Int *trymatch,
                        Int *iw4) {
    const Int n = *n_, ne = *ne_;
    Int *IP = ip - 1, *IRN = irn - 1, *CPERM = cperm - 1, *MID = midcols - 1, *NCUR = ncur - 1;
    Int *NHI = nhi - 1, *NLO = nlo - 1, *FREE = freecols - 1, *TRY = trymatch - 1;
    double *A = a - 1;
    const double big = fd15ad_("H");
    Int *prev = iw4, *scanned = iw4 + n, *stamp = iw4 + 2 * n, *rest = iw4 + 3 * n;

    for (Int j = 1; j <= n; ++j) {
        FREE[j] = j;
        TRY[j] = 0;
        NCUR[j] = IP[j + 1] - IP[j];
    }
    *num = 0;
    Int pass = 1, mode = 1, target = n;
    mc64ud_(&pass, &mode, n_, irn, ne_, ip, ncur, freecols, trymatch, num, &target, prev, scanned,
            stamp, rest);
    Int cur = *num;
    target = *num;

    double bmax = big;
    // Only a full matching uses every column, so only then does the smallest column maximum bound
    // the threshold from above.
    if (*num == n) {
        for (Int j = 1; j <= n; ++j) {
            const double m = IP[j + 1] > IP[j] ? A[IP[j]] : 0.0;
            if (m < bmax) bmax = m;
        }
        bmax *= 1.0010000467300415;
    }
    double bval = 0.0, bmin = 0.0;

    Int nmid = 0;
    for (Int j = 1; j <= n; ++j) {
        const Int len = IP[j + 1] - IP[j];
        NLO[j] = NCUR[j] = len;
        Int h = 0;
        while (h < len && A[IP[j] + h] >= bmax) ++h;
        NHI[j] = h;
        if (h != len) MID[++nmid] = j;
    }

    bool finished = false;
    for (Int outer = 0; outer < ne && !finished; ++outer) {
        if (cur == *num) {
            // Saved before the cuts below, which may break up TRY; the last matching of full size
            // is the result.
            for (Int i = 1; i <= n; ++i) CPERM[i] = TRY[i];
            Int inner = 0;
            for (; inner < ne; ++inner) {
                bmin = bval;
                if (bmax == bmin) {
                    finished = true;
                    break;
                }
                Int nval = 0;
                mc64qd_(ip, nhi, ncur, midcols, &nmid, a, &nval, &bval);
                if (nval < 2) {
                    finished = true;
                    break;
                }
                for (Int t = 1; t <= nmid;) {
                    const Int j = MID[t];
                    Int k = IP[j] + NCUR[j] - 1;
                    const Int stop = IP[j] + NHI[j];
                    for (; k >= stop; --k) {
                        if (A[k] >= bval) break;
                        const Int r = IRN[k];
                        // A cut entry that carried the matching frees its row, and its column
                        // joins the end of the FREE list.
                        if (TRY[r] == j) {
                            TRY[r] = 0;
                            --cur;
                            FREE[n - cur] = j;
                        }
                    }
                    NLO[j] = NCUR[j];
                    NCUR[j] = k + 1 - IP[j];
                    if (NHI[j] == NLO[j]) {
                        // The last listed column fills the gap, so t stays put to visit it.
                        MID[t] = MID[nmid--];
                    } else {
                        ++t;
                    }
                }
                // If no matched entry was cut, the same matching also holds at the higher
                // threshold, and no new search is needed.
                if (cur != *num) break;
            }
            if (finished) break;
            mode = 1;
        } else {
            // The matching fell short, so bval becomes the upper end and the next trial value
            // comes from the entries between NCUR and NLO.
            bmax = bval;
            Int nval = 0;
            double v = bval;
            mc64qd_(ip, ncur, nlo, midcols, &nmid, a, &nval, &v);
            if (nval == 0 || v == bmin) break;
            bval = v;
            for (Int t = 1; t <= nmid;) {
                const Int j = MID[t];
                NHI[j] = NCUR[j];
                Int c = NCUR[j];
                while (c < NLO[j] && A[IP[j] + c] >= bval) ++c;
                NCUR[j] = c;
                if (NHI[j] == NLO[j]) {
                    MID[t] = MID[nmid--];
                } else {
                    ++t;
                }
            }
            mode = 0;
        }
        ++pass;
        mc64ud_(&pass, &mode, n_, irn, ne_, ip, ncur, freecols, trymatch, &cur, &target, prev,
                scanned, stamp, rest);
    }

    // Rows left without a column receive the unused ones with a minus sign, so the absolute values
    // form a permutation: 2, 0, 1 becomes 2, -3, 1.
    if (*num == n) return;
    for (Int j = 1; j <= n; ++j) MID[j] = 0;
    Int nfree = 0;
    for (Int i = 1; i <= n; ++i) {
        if (CPERM[i] == 0)
            TRY[++nfree] = i;
        else
            MID[CPERM[i]] = 1;
    }
    Int r = 0;
    for (Int j = 1; j <= n; ++j)
        if (MID[j] == 0) CPERM[TRY[++r]] = -j;
}
