// Array routines, the block-swap random permutation, the counting sort of
// the matching, the in-place quicksorts and the timers of the nested
// dissection.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "ordering/nd_internal.h"

// Helper routines over arrays the caller owns, plus timers kept in the control record that is
// passed in. The comparison sorts share one path: each public sort picks an order and a pivot
// rule, qst sorts the range in place, and finish_sort makes a closing pass and checks the result.
// METIS_BucketSortKeysInc goes its own way with a temporary count array that it frees before
// returning. METIS_RandomPermute draws from the process-wide std::rand, so its result depends on
// the seed and on earlier draws.
Int METIS_idxsum(Int n, const Int *x) {
    Int s = 0;
    for (Int i = 0; i < n; ++i) s += x[i];
    return s;
}

Int METIS_idxsum_strd(Int n, const Int *x, Int stride) {
    Int s = 0;
    for (Int i = 0; i < n; ++i) s += x[i * stride];
    return s;
}

// Index of the largest entry, not its value. The strict comparison keeps the first of equal
// maxima, and n of 0 or 1 gives 0.
Int METIS_idxamax(Int n, const Int *x) {
    Int best = 0;
    for (Int i = 1; i < n; ++i)
        if (x[i] > x[best]) best = i;
    return best;
}

Int METIS_idxamin(Int n, const Int *x) {
    Int best = 0;
    for (Int i = 1; i < n; ++i)
        if (x[i] < x[best]) best = i;
    return best;
}

// Clearing the lowest set bit leaves zero when at most one bit was set: 8 & 7 is 0, 12 & 11 is 8.
// An argument of 0 also gives 1.
Int METIS_ispow2(Int a) { return (a & (a - 1)) == 0 ? 1 : 0; }

// Logarithm rounded down by counting halvings: 10, 5, 2, 1 gives 3. Values of 1 or less give 0.
Int metis_log2(Int a) {
    Int i = 0;
    for (; a > 1; a >>= 1) ++i;
    return i;
}

// With init other than 1, p must already hold the entries to shuffle. Entries are only exchanged,
// so a permutation stays one even when the two blocks overlap.
void METIS_RandomPermute(Int n, Int *p, Int init) {
    if (init == 1)
        for (Int i = 0; i < n; ++i) p[i] = i;
    // The modulus below is n - 4, which must be positive.
    if (n <= 4) return;
    // One block swap per 16 entries, rounded up: n = 100 makes 7 rounds.
    for (Int i = 0; i < n; i += 16) {
        const Int u = static_cast<Int>(std::rand() >> 3) % (n - 4);
        const Int v = static_cast<Int>(std::rand() >> 3) % (n - 4);
        for (Int k = 0; k < 4; ++k) std::swap(p[u + k], p[v + k]);
    }
}

// Keys must lie in 0..maxkey and order must be a permutation of 0..n-1, because the counts are
// taken over keys directly but the slots are filled through order. Items with equal keys keep
// their sequence from order. With keys {1,0,1} and order {2,0,1}, the slots start at 0 and 1 and
// out becomes {1,2,0}.
void METIS_BucketSortKeysInc(Int n, Int maxkey, const Int *keys, const Int *order, Int *out) {
    Int *counts = METIS_idxsmalloc(maxkey + 2, 0, "BucketSortKeysInc: counts");
    for (Int i = 0; i < n; ++i) counts[keys[i]]++;
    // prefix sums shifted one place: counts[k] = first slot of key k
    for (Int k = 1; k <= maxkey + 1; ++k) counts[k] += counts[k - 1];
    // Runs downward so that each sum is copied before it is overwritten.
    for (Int k = maxkey + 1; k > 0; --k) counts[k] = counts[k - 1];
    counts[0] = 0;
    for (Int i = 0; i < n; ++i) {
        const Int v = order[i];
        out[counts[keys[v]]++] = v;
    }
    METIS_FreeList(&counts);
}

namespace {

// Quicksort of [base, end) in the classic form: pivot at a quarter of the
// range (or median of three), partition that moves the pivot, recursion on
// the smaller side. `halve` selects the pair variant (size halved first);
// `less` is the strict order.
template <class T, class Less>
void qst(T *base, T *end, bool halve, Less less) {
    const Int mthresh = 6;
    while (end - base >= 2) {
        const Int m = end - base;
        // For 40 elements the pivot starts at offset 10 with halve set and at 20 without. The
        // halved size also meets mthresh, so pairs use the median of three from 12 elements up,
        // plain integers from 6.
        const Int h = halve ? m / 2 : m;
        T *mid = base + h / 2;
        if (h >= mthresh) {
            T *first = base, *last = end - 1;
            // j takes the larger of first and middle. If last is smaller than that, the median is
            // the larger of last and the remaining one.
            T *j = less(*mid, *first) ? first : mid;
            if (less(*last, *j)) {
                j = (j == first) ? mid : first;
                if (less(*j, *last)) j = last;
            }
            if (j != mid) std::swap(*j, *mid);
        }
        T *i = base;
        T *j = end - 1;
        for (;;) {
            while (i < mid && !less(*mid, *i)) ++i;  // key[i] <= key[mid]
            bool swapped = false;
            while (j > mid) {
                if (!less(*j, *mid)) {  // key[mid] <= key[j]
                    --j;
                    continue;
                }
                // The left side has no larger element to trade, so the pivot itself moves to j and
                // the small element takes its old place.
                if (i == mid) {
                    std::swap(*mid, *j);
                    mid = j;
                    ++i;
                } else {
                    std::swap(*i, *j);
                    --j;
                    ++i;
                }
                swapped = true;
                break;
            }
            if (swapped) continue;
            if (i == mid) break;
            // The right side is used up but a larger element remains at i. It trades places with
            // the pivot, and j steps below the pivot's old place.
            std::swap(*i, *mid);
            mid = i;
            --j;
        }
        // The pivot is now in its final place and belongs to neither side, so every pass shrinks
        // the range.
        T *lo = base, *hi = mid + 1;
        const Int lsize = mid - lo, rsize = end - hi;
        const Int lh = halve ? lsize / 2 : lsize, rh = halve ? rsize / 2 : rsize;
        // Looping on the other side keeps the recursion depth logarithmic. Halved sizes can tie,
        // as 5 and 4 do, and then the left side is recursed into.
        if (lh <= rh) {
            if (lsize >= 2) qst(lo, mid, halve, less);
            base = hi;
        } else {
            if (rsize >= 2) qst(hi, end, halve, less);
            end = mid;
        }
    }
}

// Insertion sort over the whole array, followed by an order check. As qst already works down to
// single elements, the inner loop normally moves nothing. A failed check prints a message but is
// not reported to the caller.
template <class T, class Less> void finish_sort(Int n, T *x, Less less) {
    if (n < 2) return;
    if (less(x[1], x[0])) std::swap(x[0], x[1]);
    for (Int i = 1; i < n; ++i) {
        T t = x[i];
        Int j = i;
        while (j > 0 && less(t, x[j - 1])) {
            x[j] = x[j - 1];
            --j;
        }
        x[j] = t;
    }
    for (Int i = 1; i < n; ++i)
        if (less(x[i], x[i - 1])) {
            std::printf("Something went wrong!\n");
            break;
        }
}

}  // namespace

// Compares keys alone and is not stable, so changing the pivot rule or threshold in qst can change
// how pairs with equal keys are arranged.
void METIS_ikeysort(Int n, MetisKeyValue *pairs) {
    auto less = [](const MetisKeyValue &a, const MetisKeyValue &b) { return a.key < b.key; };
    if (n <= 1) return;
    qst(pairs, pairs + n, true, less);
    finish_sort(n, pairs, less);
}

// Ties on key are settled by val, so the sequence of keys and values does not depend on the
// partitioning.
void METIS_ikeyvalsort(Int n, MetisKeyValue *pairs) {
    auto less = [](const MetisKeyValue &a, const MetisKeyValue &b) {
        return a.key < b.key || (a.key == b.key && a.val < b.val);
    };
    if (n <= 1) return;
    qst(pairs, pairs + n, true, less);
    finish_sort(n, pairs, less);
}

void METIS_iidxsort(Int n, Int *x) {
    auto less = [](Int a, Int b) { return a < b; };
    if (n <= 1) return;
    qst(x, x + n, false, less);
    finish_sort(n, x, less);
}

void METIS_iintsort(Int n, Int *x) { METIS_iidxsort(n, x); }

// Processor time, not elapsed time. The divisor matches POSIX, where CLOCKS_PER_SEC is 1000000.
double METIS_seconds() { return static_cast<double>(std::clock()) / 1000000.0; }

void METIS_InitTimers(MetisControl *c) {
    c->totaltimer = c->inittimer = c->matchtimer = c->contracttimer = c->coarsentimer = 0;
    c->uncoarsentimer = c->septimer = c->refinetimer = c->projecttimer = c->splittimer = 0;
    c->auxtimer1 = c->auxtimer2 = c->auxtimer3 = c->auxtimer4 = c->auxtimer5 = c->auxtimer6 = 0;
}

// Prints the first three auxiliary timers; the other three are reset by METIS_InitTimers but not
// shown.
void METIS_PrintTimers(MetisControl *c) {
    std::printf("\nTiming Information -------------------------------------------------");
    std::printf("\n Multilevel: \t\t %7.3f", c->totaltimer);
    std::printf("\n     Coarsening: \t\t %7.3f", c->coarsentimer);
    std::printf("\n            Matching: \t\t\t %7.3f", c->matchtimer);
    std::printf("\n            Contract: \t\t\t %7.3f", c->contracttimer);
    std::printf("\n     Initial Partition: \t %7.3f", c->inittimer);
    std::printf("\n   Construct Separator: \t %7.3f", c->septimer);
    std::printf("\n     Uncoarsening: \t\t %7.3f", c->uncoarsentimer);
    std::printf("\n          Refinement: \t\t\t %7.3f", c->refinetimer);
    std::printf("\n          Projection: \t\t\t %7.3f", c->projecttimer);
    std::printf("\n     Splitting: \t\t %7.3f", c->splittimer);
    std::printf("\n          AUX1: \t\t %7.3f", c->auxtimer1);
    std::printf("\n          AUX2: \t\t %7.3f", c->auxtimer2);
    std::printf("\n          AUX3: \t\t %7.3f", c->auxtimer3);
    std::printf("\n********************************************************************\n");
}

// ---- array routines kept for the library's public surface (no caller) ----

Int METIS_isum(Int n, const Int *x) { return METIS_idxsum(n, x); }

void METIS_idxadd(Int n, const Int *x, Int *y) {
    for (Int i = n - 1; i >= 0; --i) y[i] += x[i];
}

Int METIS_charsum(Int n, const signed char *s) {
    Int t = 0;
    for (Int i = 0; i < n; ++i) t += s[i];
    return t;
}

float METIS_ssum(Int n, const float *x) {
    float s = 0;
    for (Int i = 0; i < n; ++i) s += x[i];
    return s;
}

float METIS_ssum_strd(Int n, const float *x, Int stride) {
    float s = 0;
    for (Int i = 0; i < n; ++i) s += x[i * stride];
    return s;
}

void METIS_sscale(Int n, float alpha, float *x) {
    for (Int i = 0; i < n; ++i) x[i] *= alpha;
}

float METIS_snorm2(Int n, const float *x) {
    float s = 0;
    for (Int i = 0; i < n; ++i) s += x[i] * x[i];
    return n > 0 ? std::sqrt(s) : 0.0f;
}

float METIS_sdot(Int n, const float *x, const float *y) {
    float s = 0;
    for (Int i = 0; i < n; ++i) s += x[i] * y[i];
    return s;
}

void METIS_saxpy(Int n, float alpha, const float *x, Int incx, float *y, Int incy) {
    for (Int i = 0; i < n; ++i) y[i * incy] += alpha * x[i * incx];
}

Int METIS_iamax(Int n, const Int *x) { return METIS_idxamax(n, x); }

// The result counts strides, not array positions: with stride 3, a result of 2 means x[6].
Int METIS_idxamax_strd(Int n, const Int *x, Int stride) {
    Int best = 0;
    for (Int i = 1; i < n; ++i)
        if (x[i * stride] > x[best * stride]) best = i;
    return best;
}

Int METIS_samax(Int n, const float *x) {
    Int best = 0;
    for (Int i = 1; i < n; ++i)
        if (x[i] > x[best]) best = i;
    return best;
}

Int METIS_samin(Int n, const float *x) {
    Int best = 0;
    for (Int i = 1; i < n; ++i)
        if (x[i] < x[best]) best = i;
    return best;
}

// Index of the second largest entry, found in one pass that tracks the top two. For {5,9,7} the
// start is max1 = 1 and max2 = 0, then 7 beats 5 and the result is 2. Fewer than two entries give
// 0.
Int METIS_samax2(Int n, const float *x) {
    if (n < 2) return 0;
    Int max1 = x[0] > x[1] ? 0 : 1, max2 = 1 - max1;
    for (Int i = 2; i < n; ++i) {
        if (x[i] > x[max1]) {
            // The old maximum becomes the runner-up, so this must come before max1 is overwritten.
            max2 = max1;
            max1 = i;
        } else if (x[i] > x[max2]) {
            max2 = i;
        }
    }
    return max2;
}

void METIS_sset(Int n, float value, float *x) {
    for (Int i = 0; i < n; ++i) x[i] = value;
}
