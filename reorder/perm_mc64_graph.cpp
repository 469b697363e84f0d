// Thresholded matching graph, strided clear and the small integer sort of
// the matching-based reorder callbacks.
#include <cmath>
#include <utility>

#include "core/alloc.h"
#include "core/blas.h"
#include "reorder/mc64_support.h"

// Builds the pattern of the kept entries of A plus their transpose, without repetitions. A's rows
// are reordered in place, kept entries first. ia_buf needs 2n+1 entries: n exclusive row ends,
// then B's row starts. A negative last start tells the caller that B->ja was allocated here: it
// must restore the sign and free the array.
extern "C" void Dsetupgraph_epsilon(CsrMatrix *B, double *rowcolmax, Int *ia_buf, Int *ja_buf, Int ja_cap,
                                    double epsilon, CsrMatrix A) {
    const Int n = A.nr;
    // a matrix without stored entries may come with null index and value arrays
    Int *ia = A.ia - 1, *ja = A.ja ? A.ja - 1 : nullptr;
    double *a = A.a ? A.a - 1 : nullptr, *w = rowcolmax - 1;
    Int *kept_end = ia_buf - 1;
    B->nr = B->nc = n;
    for (Int m = 1; m <= n; ++m) w[m] = 0.0;

    for (Int i = 1; i <= n; ++i) {
        const Int len = ia[i + 1] - ia[i];
        if (len > 0) {
            const Int q = korvane::blas::iamax(len, &a[ia[i]], 1);
            w[i] = std::fmax(w[i], std::fabs(a[ia[i] + q - 1]));
        }
        // Together with the row maximum above, w[m] ends as the largest magnitude in row m and
        // column m.
        for (Int k = ia[i]; k < ia[i + 1]; ++k) w[ja[k]] = std::fmax(w[ja[k]], std::fabs(a[k]));
    }

    Int nkept = 0;
    for (Int i = 1; i <= n; ++i) {
        Int k = ia[i], e = ia[i + 1] - 1;
        while (k <= e) {
            const Int j = ja[k];
            // With epsilon 0.01 and maxima 1 and 0.5, entries below 0.005 are dropped; the
            // diagonal is kept whatever its size.
            if (j != i && std::fabs(a[k]) < epsilon * std::fmin(w[i], w[j])) {
                std::swap(ja[k], ja[e]);
                std::swap(a[k], a[e]);
                --e;
            } else {
                // After a swap k stays put, because the entry brought in from the end is still
                // untested.
                ++k;
            }
        }
        kept_end[i] = e + 1;
        nkept += e + 1 - ia[i];
    }

    Int *bia = ia_buf + n;  // B.ia(1..n+1)
    B->ia = bia;
    Int *BI = bia - 1;
    for (Int m = 1; m <= n + 1; ++m) BI[m] = 0;
    for (Int i = 1; i <= n; ++i)
        for (Int k = ia[i]; k < kept_end[i]; ++k) {
            // Counts sit one place ahead, so the running sum turns them into 1-based starts.
            ++BI[i + 1];
            ++BI[ja[k] + 1];
        }
    BI[1] = 1;
    for (Int m = 1; m <= n; ++m) BI[m + 1] += BI[m];

    bool allocated = false;
    if (ja_cap >= 2 * nkept) {
        B->ja = ja_buf;
    } else {
        B->ja = korvane::alloc_array<Int>(2 * nkept, "setupgraph_epsilon:B->ja");
        allocated = true;
    }
    Int *BJ = B->ja ? B->ja - 1 : nullptr;

    for (Int i = 1; i <= n; ++i)
        for (Int k = ia[i]; k < kept_end[i]; ++k) {
            const Int j = ja[k];
            // Filling advances each start to the end of its list; the shift below restores the
            // starts.
            BJ[BI[i]++] = j;
            BJ[BI[j]++] = i;
        }
    for (Int m = n; m >= 1; --m) BI[m + 1] = BI[m];
    BI[1] = 1;

    // repetitions: the sign of a node's start marks it while seen in a list
    Int dropped = 0;
    // Starts are at least 1, so a sign can serve as the mark. Lists 2 2 and 1 1 with starts 1 3 5
    // shrink to 2 and 1 with starts 1 2 3.
    for (Int m = 1; m <= n; ++m) {
        const Int s = BI[m], e = std::llabs(BI[m + 1]);
        const Int newstart = s - dropped;
        for (Int p = s; p < e; ++p) {
            const Int k = BJ[p];
            if (BI[k] < 0) {
                ++dropped;
            } else {
                BI[k] = -BI[k];
                BJ[p - dropped] = k;
            }
        }
        // Clears the marks through the kept entries, so the next list begins unmarked.
        for (Int p = newstart; p < e - dropped; ++p) BI[BJ[p]] = std::llabs(BI[BJ[p]]);
        BI[m] = newstart;
    }
    BI[n + 1] -= dropped;
    if (allocated) BI[n + 1] = -BI[n + 1];
}

extern "C" void Dclear(Int n, double *x, Int incx) {
    if (n < 1 || incx < 1) return;
    if (incx == 1) {
        for (Int k = 0; k < n; ++k) x[k] = 0.0;
        return;
    }
    Int k = 0;
    for (; k + 4 <= n; k += 4) {
        x[k * incx] = 0.0;
        x[(k + 1) * incx] = 0.0;
        x[(k + 2) * incx] = 0.0;
        x[(k + 3) * incx] = 0.0;
    }
    for (; k < n; ++k) x[k * incx] = 0.0;
}

// Ascending quicksort without recursion. The stack holds pivot positions, strictly decreasing and
// at least 3, so n-2 entries suffice.
extern "C" void qqsorti_(Int *keys, Int *stack, Int *n_) {
    const Int n = *n_;
    if (n <= 1) return;
    Int *K = keys - 1, *S = stack - 1;
    Int l = 1, r = n, t = 0;
    while (true) {
        // partition K(l..r) around K(l)
        Int m = l;
        if (l < r) {
            const Int v = K[l];
            for (Int k = l + 1; k <= r; ++k)
                if (K[k] < v) std::swap(K[++m], K[k]);
            // Keys 3 1 4 2 become 2 1 3 4 with m = 3, the pivot's final place.
            std::swap(K[l], K[m]);
        }  // a range of fewer than two keys passes through unchanged
        if (m - 1 - l + 1 >= 2) {
            S[++t] = m;
            r = m - 1;
            continue;
        }
        if (r - (m + 1) + 1 >= 2) {
            l = m + 1;
            continue;
        }
        if (t > 0) {
            // The right part starts behind the popped pivot and ends before the next stacked one,
            // or at n.
            l = S[t] + 1;
            S[t] = 0;
            --t;
            if (t > 0) {
                r = S[t] - 1;
                continue;
            }
            r = n;
            if (l < r) continue;
            return;
        }
        return;
    }
}
