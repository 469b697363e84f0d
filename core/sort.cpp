#include "core/sort.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace korvane {
namespace {

// Iterative quicksort (1-based) around the segment's first entry. less(j, lo)
// says whether entry j belongs to the left part; swap(i, j) exchanges two
// entries of every array that moves. The stack keeps only the positions of
// pivots whose right part is still unsorted, so the right end of a segment is
// n or one less than the pivot below it.
template <class Less, class Swap>
void iterative_quicksort(std::int64_t n, std::int64_t *stack, Less less, Swap swap) {
    if (n <= 1) return;
    std::int64_t lo = 1, hi = n, depth = 0;
    for (;;) {
        std::int64_t i = lo;
        if (lo < hi) {
            for (std::int64_t j = lo + 1; j <= hi; ++j)
                if (less(j, lo)) swap(++i, j);
            swap(lo, i);
        }
        if (lo < hi && lo < i - 1) {
            stack[depth++] = i;  // stack is 0-based storage of 1-based positions
            hi = i - 1;
        } else if (lo < hi && i + 1 < hi) {
            lo = i + 1;
        } else if (depth > 0) {
            const std::int64_t p = stack[--depth];
            stack[depth] = 0;
            lo = p + 1;
            hi = depth > 0 ? stack[depth - 1] - 1 : n;
        } else {
            return;
        }
    }
}

}  // namespace

template <class R>
void qsort_by_key(R *values, std::int64_t *keys, std::int64_t *stack, std::int64_t n) {
    if (n <= 1) return;
    R *v = values - 1;
    std::int64_t *k = keys - 1;
    iterative_quicksort(
        n, stack, [&](std::int64_t j, std::int64_t lo) { return k[j] < k[lo]; },
        [&](std::int64_t a, std::int64_t b) {
            std::swap(k[a], k[b]);
            std::swap(v[a], v[b]);
        });
}

template <class R>
void qsort_by_indirect_key(R *values, std::int64_t *index, std::int64_t *stack, std::int64_t n,
                           const std::int64_t *key) {
    if (n <= 1) return;
    R *v = values - 1;
    std::int64_t *ix = index - 1;
    const std::int64_t *ky = key - 1;
    iterative_quicksort(
        n, stack, [&](std::int64_t j, std::int64_t lo) { return ky[ix[j]] < ky[ix[lo]]; },
        [&](std::int64_t a, std::int64_t b) {
            std::swap(ix[a], ix[b]);
            std::swap(v[a], v[b]);
        });
}

template <class R> void qsplit(R *values, std::int64_t *index, std::int64_t n, std::int64_t ncut) {
    if (ncut <= 0 || ncut > n) return;
    R *v = values - 1;
    std::int64_t *ix = index - 1;
    auto mag = [](R x) { return x < 0 ? -x : x; };
    std::int64_t first = 1, last = n;
    for (;;) {
        std::int64_t mid = first;
        const R pivot = mag(v[first]);
        for (std::int64_t j = first + 1; j <= last; ++j) {
            if (mag(v[j]) > pivot) {
                ++mid;
                std::swap(v[mid], v[j]);
                std::swap(ix[mid], ix[j]);
            }
        }
        std::swap(v[first], v[mid]);
        std::swap(ix[first], ix[mid]);
        if (mid == ncut) return;
        if (mid > ncut)
            last = mid - 1;
        else
            first = mid + 1;
    }
}

namespace {

// Largest value of a range as far as the comparison v > pivot can see it (a
// NaN is never greater, and nothing is greater than a NaN) and how many
// entries equal it; count 0 means the range holds only NaNs.
template <class R> struct RangeTop {
    R value = R(0);
    std::int64_t count = 0;
    void add(R v) {
        if (std::isnan(v)) return;
        if (count == 0 || v > value) {
            value = v;
            count = 1;
        } else if (v == value) {
            ++count;
        }
    }
};

// The quicksort of qsortr2i on values[left..right], whose top is given when
// known. A pass whose pivot no entry exceeds moves nothing but the pivot
// exchange; knowing the range's top such passes cost O(1) instead of a scan,
// so long runs of equal values (many rows with the same weight) no longer
// make the sort quadratic. Every exchange is the one of the plain quicksort,
// so the order of equal values is unchanged.
template <class R>
void qsortr2i_known(R *values, std::int64_t *ind1, std::int64_t *ind2, std::int64_t left, std::int64_t right,
                    RangeTop<R> top, bool known) {
    auto exchange = [&](std::int64_t i, std::int64_t j) {
        std::swap(values[i], values[j]);
        std::swap(ind1[i], ind1[j]);
        std::swap(ind2[i], ind2[j]);
    };
    while (left < right) {
        if (!known) {
            top = RangeTop<R>();
            for (std::int64_t i = left; i <= right; ++i) top.add(values[i]);
            known = true;
        }
        exchange(left, (left + right) / 2);
        const R pivot = values[left];
        if (top.count == 0 || !(top.value > pivot)) {
            // nothing exceeds the pivot: it stays in front
            if (pivot == top.value && --top.count == 0) known = false;
            ++left;
            continue;
        }
        RangeTop<R> above, below;
        std::int64_t last = left;
        for (std::int64_t i = left + 1; i <= right; ++i) {
            const R v = values[i];
            if (v > pivot) {
                exchange(++last, i);
                above.add(v);
            } else {
                below.add(v);
            }
        }
        exchange(left, last);
        qsortr2i_known(values, ind1, ind2, left, last - 1, above, true);
        left = last + 1;
        top = below;
    }
}

}  // namespace

// Decreasing order by a quicksort around the middle entry moved to the
// front; the exchanges (and so the order of equal values) are those of
//   while left < right: exchange(left, mid); last = left;
//     for i in left+1..right: if values[i] > values[left]: exchange(++last, i)
//     exchange(left, last); sort left..last-1; left = last + 1
template <class R>
void qsortr2i(R *values, std::int64_t *ind1, std::int64_t *ind2, std::int64_t left, std::int64_t right) {
    qsortr2i_known(values, ind1, ind2, left, right, RangeTop<R>(), false);
}

namespace {

// Sorts of rows whose keys turn out distinct: then the sorted order is
// unique, so it is exactly the order the quicksort produces. The key of each
// entry and its position are packed into one word and the words are sorted;
// values and indices follow the positions. A row with a repeated key (or a
// key outside the packed range) is left unchanged and reported with false,
// and the caller's quicksort decides its order.

// Short rows: the words and the copies live in local arrays.
constexpr std::int64_t kShortRow = 256;
constexpr int kShortPosBits = 8;
// Rows up to kRankRow entries are sorted by rank, up to kInsertionRow by
// insertion, longer ones by std::sort (the fastest of the three there).
// Rows of kSmallRow+1 to kRank32Row entries whose keys fit in 23 bits go to
// a rank sort on 32-bit words instead (see rank_sort_32).
constexpr std::int64_t kRankRow = 32;
constexpr std::int64_t kInsertionRow = 96;
constexpr std::int64_t kSmallRow = 16;
constexpr std::int64_t kRank32Block = 16;
constexpr std::int64_t kRank32Row = 128;

// Place of each 32-bit word among the first W words (the row, padded with
// INT32_MAX): a count of smaller words. The fixed count W lets the compiler
// unroll and vectorize the inner loop, and no loop exit depends on n.
template <int W>
void rank_words_32(const std::int32_t *words, std::int64_t n, std::int32_t *rank) {
    for (std::int64_t t = 0; t < n; ++t) {
        const std::int32_t x = words[t];
        std::int32_t r = 0;
        for (int u = 0; u < W; ++u) r += words[u] < x;
        rank[t] = r;
    }
}

// Rank sort of a row of kSmallRow+1 to kRank32Row entries with keys below
// 2^23: key and position packed into a positive 32-bit word. False (row
// unchanged) on a repeated key.
template <class R>
bool rank_sort_32(R *v, std::int64_t *ix, std::int64_t n, const std::uint64_t *packed) {
    std::int32_t words[kRank32Row], rank[kRank32Row], sorted[kRank32Row];
    R vc[kRank32Row];
    std::int64_t ic[kRank32Row];
    for (std::int64_t t = 0; t < n; ++t) {
        words[t] = static_cast<std::int32_t>(packed[t]);
        vc[t] = v[t];
        ic[t] = ix[t];
    }
    const std::int64_t blocks = (n + kRank32Block - 1) / kRank32Block;
    for (std::int64_t t = n; t < blocks * kRank32Block; ++t) words[t] = INT32_MAX;
    switch (blocks) {
        case 2: rank_words_32<2 * kRank32Block>(words, n, rank); break;
        case 3: rank_words_32<3 * kRank32Block>(words, n, rank); break;
        case 4: rank_words_32<4 * kRank32Block>(words, n, rank); break;
        case 5: rank_words_32<5 * kRank32Block>(words, n, rank); break;
        case 6: rank_words_32<6 * kRank32Block>(words, n, rank); break;
        case 7: rank_words_32<7 * kRank32Block>(words, n, rank); break;
        default: rank_words_32<8 * kRank32Block>(words, n, rank); break;
    }
    for (std::int64_t t = 0; t < n; ++t) sorted[rank[t]] = words[t];
    bool repeated = false;
    for (std::int64_t t = 1; t < n; ++t)
        repeated |= (sorted[t] >> kShortPosBits) == (sorted[t - 1] >> kShortPosBits);
    if (repeated) return false;
    constexpr std::int32_t mask = (1 << kShortPosBits) - 1;
    for (std::int64_t t = 0; t < n; ++t) {
        const std::int32_t from = sorted[t] & mask;
        v[t] = vc[from];
        ix[t] = ic[from];
    }
    return true;
}

template <class R, class KeyOf>
bool sort_short_row(R *v, std::int64_t *ix, std::int64_t n, KeyOf key_of) {
    std::uint64_t packed[kShortRow];
    std::uint64_t high = 0;
    for (std::int64_t t = 0; t < n; ++t) {
        const std::uint64_t k = static_cast<std::uint64_t>(key_of(ix[t]));
        high |= k;  // a negative key sets the top bit
        packed[t] = (k << kShortPosBits) | static_cast<std::uint64_t>(t);
    }
    if (high >> (63 - kShortPosBits)) return false;
    if (n > kSmallRow && n <= kRank32Row && (high >> (31 - kShortPosBits)) == 0)
        return rank_sort_32(v, ix, n, packed);
    if (n <= kRankRow) {
        // Rank sort: the words are distinct (their positions differ), so the
        // number of smaller words is each word's place; no branches to miss.
        std::uint64_t sorted[kRankRow];
        for (std::int64_t t = 0; t < n; ++t) {
            const std::uint64_t x = packed[t];
            std::int64_t r = 0;
            for (std::int64_t u = 0; u < n; ++u) r += packed[u] < x;
            sorted[r] = x;
        }
        for (std::int64_t t = 0; t < n; ++t) packed[t] = sorted[t];
        for (std::int64_t t = 1; t < n; ++t)
            if ((packed[t] >> kShortPosBits) == (packed[t - 1] >> kShortPosBits)) return false;
    } else if (n <= kInsertionRow) {
        // Insertion sort; each word carries a larger position than every word
        // before it, so an equal key can only sit right in front of it.
        for (std::int64_t t = 1; t < n; ++t) {
            const std::uint64_t x = packed[t];
            std::int64_t j = t;
            while (j > 0 && packed[j - 1] > x) {
                packed[j] = packed[j - 1];
                --j;
            }
            if (j > 0 && (packed[j - 1] >> kShortPosBits) == (x >> kShortPosBits)) return false;
            packed[j] = x;
        }
    } else {
        std::sort(packed, packed + n);
        for (std::int64_t t = 1; t < n; ++t)
            if ((packed[t] >> kShortPosBits) == (packed[t - 1] >> kShortPosBits)) return false;
    }
    R vc[kShortRow];
    std::int64_t ic[kShortRow];
    for (std::int64_t t = 0; t < n; ++t) {
        vc[t] = v[t];
        ic[t] = ix[t];
    }
    constexpr std::uint64_t mask = (std::uint64_t(1) << kShortPosBits) - 1;
    for (std::int64_t t = 0; t < n; ++t) {
        const std::uint64_t from = packed[t] & mask;
        v[t] = vc[from];
        ix[t] = ic[from];
    }
    return true;
}

// Long rows: the words live in the caller's stack (n entries, left 0) and the
// entries are moved along the cycles of the permutation; bit 63 marks a
// position already filled.
template <class R, class KeyOf>
bool sort_long_row(R *v, std::int64_t *ix, std::int64_t n, KeyOf key_of, std::int64_t *stack) {
    int bits = 1;
    while ((std::int64_t(1) << bits) < n) ++bits;
    if (bits > 31) return false;
    std::uint64_t *packed = reinterpret_cast<std::uint64_t *>(stack);
    std::uint64_t high = 0;
    for (std::int64_t t = 0; t < n; ++t) {
        const std::uint64_t k = static_cast<std::uint64_t>(key_of(ix[t]));
        high |= k;
        packed[t] = (k << bits) | static_cast<std::uint64_t>(t);
    }
    bool ok = (high >> (62 - bits)) == 0;
    if (ok) {
        std::sort(packed, packed + n);
        for (std::int64_t t = 1; t < n && ok; ++t)
            ok = (packed[t] >> bits) != (packed[t - 1] >> bits);
    }
    if (!ok) {
        for (std::int64_t t = 0; t < n; ++t) stack[t] = 0;
        return false;
    }
    const std::uint64_t mask = (std::uint64_t(1) << bits) - 1, done = std::uint64_t(1) << 63;
    for (std::int64_t t = 0; t < n; ++t) {
        if (packed[t] & done) continue;
        const R v0 = v[t];
        const std::int64_t i0 = ix[t];
        std::int64_t j = t;
        for (;;) {
            packed[j] |= done;
            const std::int64_t from = static_cast<std::int64_t>(packed[j] & mask);
            if (from == t) break;
            v[j] = v[from];
            ix[j] = ix[from];
            j = from;
        }
        v[j] = v0;
        ix[j] = i0;
    }
    for (std::int64_t t = 0; t < n; ++t) stack[t] = 0;
    return true;
}

template <class R, class KeyOf>
bool sort_distinct_row(R *v, std::int64_t *ix, std::int64_t n, KeyOf key_of, std::int64_t *stack) {
    return n <= kShortRow ? sort_short_row(v, ix, n, key_of) : sort_long_row(v, ix, n, key_of, stack);
}

}  // namespace

template <class R>
void sort_by_key_exact(R *values, std::int64_t *keys, std::int64_t *stack, std::int64_t n) {
    if (n <= 1) return;
    if (!sort_distinct_row(values, keys, n, [](std::int64_t k) { return k; }, stack))
        qsort_by_key(values, keys, stack, n);
}

template <class R>
void sort_by_indirect_key_exact(R *values, std::int64_t *index, std::int64_t *stack,
                                std::int64_t n, const std::int64_t *key) {
    if (n <= 1) return;
    const std::int64_t *ky = key - 1;
    if (!sort_distinct_row(values, index, n, [ky](std::int64_t i) { return ky[i]; }, stack))
        qsort_by_indirect_key(values, index, stack, n, key);
}

template void sort_by_key_exact<double>(double *, std::int64_t *, std::int64_t *, std::int64_t);
template void sort_by_key_exact<float>(float *, std::int64_t *, std::int64_t *, std::int64_t);
template void sort_by_indirect_key_exact<double>(double *, std::int64_t *, std::int64_t *,
                                                 std::int64_t, const std::int64_t *);
template void sort_by_indirect_key_exact<float>(float *, std::int64_t *, std::int64_t *,
                                                std::int64_t, const std::int64_t *);
template void qsort_by_key<double>(double *, std::int64_t *, std::int64_t *, std::int64_t);
template void qsort_by_key<float>(float *, std::int64_t *, std::int64_t *, std::int64_t);
template void qsplit<double>(double *, std::int64_t *, std::int64_t, std::int64_t);
template void qsplit<float>(float *, std::int64_t *, std::int64_t, std::int64_t);
template void qsortr2i<double>(double *, std::int64_t *, std::int64_t *, std::int64_t, std::int64_t);
template void qsortr2i<float>(float *, std::int64_t *, std::int64_t *, std::int64_t, std::int64_t);

}  // namespace korvane

using korvane::qsort_by_key;
using korvane::qsort_by_indirect_key;

extern "C" {
void dqsort_(double *v, std::int64_t *k, std::int64_t *s, std::int64_t *n) { qsort_by_key(v, k, s, *n); }
void sqsort_(float *v, std::int64_t *k, std::int64_t *s, std::int64_t *n) { qsort_by_key(v, k, s, *n); }
void dqqsorts_(double *v, std::int64_t *k, std::int64_t *s, std::int64_t *n) { qsort_by_key(v, k, s, *n); }
void sqqsorts_(float *v, std::int64_t *k, std::int64_t *s, std::int64_t *n) { qsort_by_key(v, k, s, *n); }
void dqqsort_(double *v, std::int64_t *ix, std::int64_t *s, std::int64_t *n, std::int64_t *key) {
    qsort_by_indirect_key(v, ix, s, *n, key);
}
void sqqsort_(float *v, std::int64_t *ix, std::int64_t *s, std::int64_t *n, std::int64_t *key) {
    qsort_by_indirect_key(v, ix, s, *n, key);
}
void dqsplit_(double *v, std::int64_t *ix, std::int64_t *n, std::int64_t *ncut) { korvane::qsplit(v, ix, *n, *ncut); }
void sqsplit_(float *v, std::int64_t *ix, std::int64_t *n, std::int64_t *ncut) { korvane::qsplit(v, ix, *n, *ncut); }
void dqsortr2i(double *v, std::int64_t *a, std::int64_t *b, std::int64_t l, std::int64_t r) { korvane::qsortr2i(v, a, b, l, r); }
void sqsortr2i(float *v, std::int64_t *a, std::int64_t *b, std::int64_t l, std::int64_t r) { korvane::qsortr2i(v, a, b, l, r); }
void dswapm(double *a, std::int64_t i, std::int64_t j) { std::swap(a[i], a[j]); }
void sswapm(float *a, std::int64_t i, std::int64_t j) { std::swap(a[i], a[j]); }
void swapj(std::int64_t *a, std::int64_t i, std::int64_t j) { std::swap(a[i], a[j]); }
}
