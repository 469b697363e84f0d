// The exact fast sorts must leave every row exactly as the quicksorts do
// (values, keys, order of repeated keys) and the stack zero.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "core/sort.h"

using I = std::int64_t;

namespace {

struct Row {
    std::vector<I> keys;
    std::vector<double> vals;
};

// Distinct keys (a random subset of 1..4n), or keys from a small range with
// repeats; sorted, reversed or shuffled.
Row make_row(I n, bool repeats, int order, unsigned seed) {
    std::mt19937_64 rng(seed);
    Row r;
    if (repeats) {
        std::uniform_int_distribution<I> d(1, std::max<I>(1, n / 3));
        for (I t = 0; t < n; ++t) r.keys.push_back(d(rng));
    } else {
        std::vector<I> all(static_cast<size_t>(4 * n));
        std::iota(all.begin(), all.end(), I(1));
        std::shuffle(all.begin(), all.end(), rng);
        r.keys.assign(all.begin(), all.begin() + n);
    }
    if (order == 1) std::sort(r.keys.begin(), r.keys.end());
    if (order == 2) std::sort(r.keys.rbegin(), r.keys.rend());
    std::uniform_real_distribution<double> v(-1, 1);
    for (I t = 0; t < n; ++t) r.vals.push_back(v(rng));
    return r;
}

}  // namespace

TEST(SortExact, SameRowAsQuicksortAndZeroStack) {
    for (I n : {0, 1, 2, 5, 16, 17, 31, 32, 33, 96, 97, 128, 129, 256, 257, 1000}) {
        for (bool repeats : {false, true}) {
            for (int order = 0; order < 3; ++order) {
                const unsigned seed = static_cast<unsigned>(n * 11 + repeats * 3 + order);
                Row ref = make_row(n, repeats, order, seed), got = ref;
                std::vector<I> s1(static_cast<size_t>(n) + 1, 0), s2 = s1;
                korvane::qsort_by_key(ref.vals.data(), ref.keys.data(), s1.data(), n);
                korvane::sort_by_key_exact(got.vals.data(), got.keys.data(), s2.data(), n);
                EXPECT_EQ(got.keys, ref.keys) << n << " " << repeats << " " << order;
                EXPECT_EQ(got.vals, ref.vals) << n << " " << repeats << " " << order;
                EXPECT_EQ(s2, std::vector<I>(s2.size(), 0));

                // indirect form: keys of the indices through a permutation
                std::vector<I> perm(static_cast<size_t>(4 * n + 1));
                std::iota(perm.begin(), perm.end(), I(1));
                std::shuffle(perm.begin(), perm.end(), std::mt19937_64(seed));
                Row iref = make_row(n, repeats, order, seed + 1), igot = iref;
                I nn = n;
                dqqsort_(iref.vals.data(), iref.keys.data(), s1.data(), &nn, perm.data());
                korvane::sort_by_indirect_key_exact(igot.vals.data(), igot.keys.data(), s2.data(),
                                                    n, perm.data());
                EXPECT_EQ(igot.keys, iref.keys) << n << " " << repeats << " " << order;
                EXPECT_EQ(igot.vals, iref.vals) << n << " " << repeats << " " << order;
                EXPECT_EQ(s2, std::vector<I>(s2.size(), 0));
            }
        }
    }
}

// A key outside the packed range (negative, or huge) falls back to the
// quicksort on short and on long rows.
TEST(SortExact, KeysOutsidePackedRange) {
    for (I n : {I(5), I(300)}) {
        Row ref = make_row(n, false, 0, 7), got;
        ref.keys[1] = -3;
        ref.keys[2] = (I(1) << 60) + 5;
        got = ref;
        std::vector<I> s1(static_cast<size_t>(n), 0), s2 = s1;
        korvane::qsort_by_key(ref.vals.data(), ref.keys.data(), s1.data(), n);
        korvane::sort_by_key_exact(got.vals.data(), got.keys.data(), s2.data(), n);
        EXPECT_EQ(got.keys, ref.keys);
        EXPECT_EQ(got.vals, ref.vals);
        EXPECT_EQ(s2, std::vector<I>(s2.size(), 0));
    }
}

// Keys too wide for the 32-bit words of the rank sort but still packable
// (distinct, or with a repeat) take the 64-bit paths and give the same rows.
TEST(SortExact, WideKeysSameRowAsQuicksort) {
    for (I n : {I(17), I(40), I(128)}) {
        for (bool repeats : {false, true}) {
            Row ref = make_row(n, repeats, 0, static_cast<unsigned>(n + repeats));
            for (I &k : ref.keys) k += I(1) << 23;
            Row got = ref;
            std::vector<I> s1(static_cast<size_t>(n), 0), s2 = s1;
            korvane::qsort_by_key(ref.vals.data(), ref.keys.data(), s1.data(), n);
            korvane::sort_by_key_exact(got.vals.data(), got.keys.data(), s2.data(), n);
            EXPECT_EQ(got.keys, ref.keys) << n << " " << repeats;
            EXPECT_EQ(got.vals, ref.vals) << n << " " << repeats;
        }
    }
}
