// The fixed summation order of the library's vector reductions (dot
// products, sums of magnitudes, 2-norms).
//
// A vector of n entries is cut into blocks of kSumBlock consecutive entries
// (the last one may be shorter). Inside a block, entry i (counted from the
// block's start) goes to accumulator i mod kSumLanes; the lanes are then
// combined as ((a0 + a1) + (a2 + a3)) + ((a4 + a5) + (a6 + a7)). The block
// partials are combined by a binary tree that splits a run of blocks at the
// largest power of two below its length: [0, 2^k) and [2^k, count).
//
// A block's partial depends only on the block's entries, and the tree only on
// the number of blocks, so the result is the same whoever computes which
// block, on any CPU and with any number of threads. The lanes are written out
// as independent accumulators; without -ffast-math the compiler may place
// them in vector registers but cannot change the order of any addition
// (and -ffp-contract=off keeps it from fusing a product into a sum).
#pragma once

#include <cstdint>

namespace korvane::fixed {

constexpr std::int64_t kSumBlock = 1024;  // entries per block
constexpr int kSumLanes = 8;              // independent partial sums per block

constexpr std::int64_t block_count(std::int64_t n) { return n <= 0 ? 0 : (n + kSumBlock - 1) / kSumBlock; }

// The lanes of a block combined in their fixed pattern.
template <class T> inline T combine_lanes(const T (&a)[kSumLanes]) {
    return ((a[0] + a[1]) + (a[2] + a[3])) + ((a[4] + a[5]) + (a[6] + a[7]));
}

// Tree over the partials part(0) .. part(count-1) with combine(left, right);
// count >= 1. The recursion depth is the number of bits of count.
template <class T, class Part, class Combine>
T tree_reduce(std::int64_t first, std::int64_t count, const Part &part, const Combine &combine) {
    if (count == 1) return part(first);
    std::int64_t half = 1;
    while (2 * half < count) half *= 2;
    const T left = tree_reduce<T>(first, half, part, combine);
    const T right = tree_reduce<T>(first + half, count - half, part, combine);
    return combine(left, right);
}

// The same tree, with the partials produced one by one in block order and
// held on a stack of complete subtrees (no storage proportional to count):
// part(b) is called once for b = 0 .. count-1, in that order.
template <class T, class Part, class Combine>
T stream_reduce(std::int64_t count, const Part &part, const Combine &combine) {
    T stack[64];
    std::int64_t size[64];
    int top = 0;
    for (std::int64_t b = 0; b < count; ++b) {
        T v = part(b);
        std::int64_t s = 1;
        // merge equal complete subtrees: a left one of 2^k blocks with its
        // right neighbour of 2^k blocks
        while (top > 0 && size[top - 1] == s) {
            v = combine(stack[top - 1], v);
            s *= 2;
            --top;
        }
        stack[top] = v;
        size[top] = s;
        ++top;
    }
    // what is left are subtrees of decreasing size from left to right; the
    // tree joins the rightmost ones first
    T v = stack[top - 1];
    for (int t = top - 2; t >= 0; --t) v = combine(stack[t], v);
    return v;
}

}  // namespace korvane::fixed
