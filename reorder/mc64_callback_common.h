// Helpers shared by the matching-based reorder callbacks: power-of-two
// factors from base-2 exponents, borrowed-or-temporary scratch arrays, the
// AMD call on a graph reduced to its upper part and the compression of a
// permuted pattern into the pattern of 1x1/2x2 block nodes.
#pragma once

#include <amd.h>

#include <cmath>
#include <cstdlib>

#include "core/alloc.h"
#include "core/records.h"
#include "reorder/mc64_support.h"

namespace korvane::matching {

// Status of the symmetric matching callback when the caller's block
// structure leaves a block number empty.
constexpr Int REORDER_BAD_BLOCKS = -8;

// 2^k formed by doublings from 1 (2^-k as the reciprocal of 2^k).
inline double pow2i(Int k) {
    const Int m = k < 0 ? -k : k;
    double f = 1.0;
    for (Int t = 0; t < m && f < HUGE_VAL; ++t) f *= 2.0;
    return k < 0 ? 1.0 / f : f;
}

// 2^round(x), halves away from zero; 1 for a non-finite x.
inline double pow2_round(double x) {
    if (!std::isfinite(x)) return 1.0;
    const Int k = x >= 0 ? static_cast<Int>(x + 0.5) : -static_cast<Int>(0.5 - x);
    return pow2i(k);
}

// A scratch array: the offered area when it holds need entries, else a
// temporary under label that release() frees.
template <class T> struct Scratch {
    T *ptr = nullptr;
    bool owned = false;
    Scratch(T *offered, Int available, Int need, const char *label) {
        if (offered != nullptr && available >= need) {
            ptr = offered;
        } else {
            ptr = alloc_array<T>(need, label);
            owned = true;
        }
    }
    void release() {
        if (owned) ptr = free_array(ptr);
        owned = false;
    }
    ~Scratch() { release(); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
};

// Offered area behind `offset` entries of a spare array (nothing when the
// spare array is shorter).
inline Int spare_capacity(Int nspare, Int offset) { return nspare - offset > 0 ? nspare - offset : 0; }

// Keep in each row i of the 1-based graph (ia, ja) of m nodes the indices
// >= i, sort them ascending (stack: m integers), then order the pattern with
// AMD (default controls) on 0-based copies of the starts and indices, which
// stay 0-based on return. P (m entries, 0-based) receives the order.
inline Int amd_on_upper(Int m, Int *ia, Int *ja, Int *stack, Int *P) {
    Int *IA = ia - 1, *JA = ja ? ja - 1 : nullptr;  // a graph without edges may have no ja
    Int w = 1;
    for (Int i = 1; i <= m; ++i) {
        const Int b = IA[i], e = IA[i + 1];
        IA[i] = w;
        for (Int k = b; k < e; ++k)
            if (JA[k] >= i) JA[w++] = JA[k];
        Int len = w - IA[i];
        qqsorti_(&JA[IA[i]], stack, &len);
    }
    IA[m + 1] = w;
    for (Int i = 1; i <= m + 1; ++i) --IA[i];
    for (Int k = 0; k < w - 1; ++k) --ja[k];
    double control[AMD_CONTROL], info[AMD_INFO];
    amd_l_defaults(control);
    Int none = 0;  // AMD refuses a null index array even for a graph without edges
    return amd_l_order(m, ia, ja ? ja : &none, P, control, info);
}

// Node of position k when positions 1..nsingle are 1x1 nodes and the rest
// pairs of consecutive positions.
inline Int node_of(Int k, Int nsingle) { return k <= nsingle ? k : nsingle + (k - nsingle + 1) / 2; }

// Compress the n rows of the 1-based pattern (starts ia(1..n+1), indices ja
// already node numbers) into m node rows in place: node r takes the union of
// its row (1x1) or its two rows (pair), in first-seen order, without
// repetitions. mark: m integers, all 0 on entry and on return. Node starts
// overwrite ia(1..m+1). Returns m.
inline Int compress_to_nodes(Int n, Int nsingle, Int *ia, Int *ja, Int *mark) {
    Int *IA = ia - 1, *JA = ja ? ja - 1 : nullptr, *MARK = mark - 1;
    const Int m = nsingle + (n - nsingle) / 2;
    Int w = 1;
    for (Int r = 1; r <= m; ++r) {
        const Int first = r <= nsingle ? r : nsingle + 2 * (r - nsingle) - 1;
        const Int last = r <= nsingle ? r : first + 1;
        const Int b = IA[first], e = IA[last + 1];  // the rows are contiguous
        const Int start = w;
        for (Int k = b; k < e; ++k) {
            const Int c = JA[k];
            if (MARK[c]) continue;
            MARK[c] = 1;
            JA[w++] = c;
        }
        for (Int k = start; k < w; ++k) MARK[JA[k]] = 0;
        IA[r] = start;
    }
    IA[m + 1] = w;
    return m;
}

// Expand a node order P (0-based) into positions (1-based) e(1..n).
inline void expand_nodes(Int m, Int nsingle, const Int *P, Int *e) {
    Int t = 0;
    for (Int k = 0; k < m; ++k) {
        const Int r = P[k] + 1;
        if (r <= nsingle) {
            e[t++] = r;
        } else {
            e[t++] = 2 * r - nsingle - 1;
            e[t++] = 2 * r - nsingle;
        }
    }
}

}  // namespace korvane::matching
