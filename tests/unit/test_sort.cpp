/*
 * Runs the quicksorts and the split on generated arrays and checks them by rules that need no
 * stored output. Where inputs are random, the companion values or tags are set from the key or the
 * starting position, so the arrays alone show afterwards whether everything moved together. The
 * entries with a trailing underscore take n by address and use 1-based positions in index arrays,
 * while qsortr2i takes 0-based inclusive bounds. For qsortr2i the order of equal entries counts as
 * well, so the typed tests send each input through one helper that compares it byte for byte with
 * a reference quicksort.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/sort.h"
#include "qsortr2i_reference.h"

using I = std::int64_t;

namespace {

// Both ends of 0..range can be drawn, so range 3 gives four possible keys. The same seed repeats
// the same keys within one build; n = 0 gives an empty vector.
std::vector<I> random_keys(I n, I range, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<I> d(0, range);
    std::vector<I> k(static_cast<size_t>(n));
    for (auto &x : k) x = d(rng);
    return k;
}

}  // namespace

// Values move with their keys; the result is std::sort's; the stack ends zero.
TEST(Sort, QsortMatchesStdSortAndClearsStack) {
    for (I n : {0, 1, 2, 3, 10, 100, 1000}) {
        // Range 3 forces long runs of equal keys once n is large, while range 1000000 gives mostly
        // distinct ones.
        for (I range : {I(3), I(1000000)}) {
            for (int variant = 0; variant < 3; ++variant) {
                auto keys = random_keys(n, range, static_cast<unsigned>(n * 7 + range + variant));
                if (variant == 1) std::sort(keys.begin(), keys.end());
                if (variant == 2) std::sort(keys.rbegin(), keys.rend());
                std::vector<double> vals(keys.size());
                std::vector<float> fvals(keys.size());
                // The value depends on the key alone (key 3 gives 1.75), so equal keys carry equal
                // values and the check below holds whatever order the sort leaves ties in.
                for (size_t i = 0; i < keys.size(); ++i) fvals[i] = static_cast<float>(vals[i] = keys[i] * 0.5 + 0.25);
                // The copies must be taken here, before dqsort_ reorders keys, so that both
                // precisions start from the same row.
                std::vector<I> fkeys = keys, stack(static_cast<size_t>(n) + 1, 0), fstack = stack;
                I nn = n;
                dqsort_(vals.data(), keys.data(), stack.data(), &nn);
                sqqsorts_(fvals.data(), fkeys.data(), fstack.data(), &nn);
                std::vector<I> expect = keys;
                std::sort(expect.begin(), expect.end());
                EXPECT_EQ(keys, expect);
                EXPECT_EQ(fkeys, expect);
                for (size_t i = 0; i < keys.size(); ++i) {
                    EXPECT_EQ(vals[i], keys[i] * 0.5 + 0.25);
                    EXPECT_EQ(fvals[i], static_cast<float>(keys[i] * 0.5 + 0.25));
                }
                for (I s : stack) EXPECT_EQ(s, 0);
                for (I s : fstack) EXPECT_EQ(s, 0);
            }
        }
    }
}

TEST(Sort, QsortSmallExample) {
    std::vector<I> keys{3, 1, 2, 1};
    std::vector<double> vals{30, 10, 20, 11};
    std::vector<I> stack(4, 0);
    I n = 4;
    dqsort_(vals.data(), keys.data(), stack.data(), &n);
    EXPECT_EQ(keys, (std::vector<I>{1, 1, 2, 3}));
    EXPECT_EQ(vals[2], 20);
    EXPECT_EQ(vals[3], 30);
    // The two entries with key 1 may end in either order, so both outcomes are accepted.
    EXPECT_TRUE((vals[0] == 10 && vals[1] == 11) || (vals[0] == 11 && vals[1] == 10));
}

TEST(Sort, IndirectQsortSortsIndexByKey) {
    auto key = random_keys(200, 50, 5);
    std::vector<I> index(100);
    std::vector<double> vals(100);
    for (I i = 0; i < 100; ++i) {
        // Just the odd positions 1, 3, ..., 199 of the 200 keys are used, so reading key with a
        // 0-based index would look at different entries.
        index[i] = 2 * i + 1;  // 1-based positions into key
        vals[i] = static_cast<double>(index[i]);
    }
    std::shuffle(index.begin(), index.end(), std::mt19937(3));
    // The shuffle moved index alone; refilling vals pairs each value with its index again, which
    // the last check relies on.
    for (I i = 0; i < 100; ++i) vals[i] = static_cast<double>(index[i]);
    const auto key_before = key;
    std::vector<I> stack(100, 0);
    I n = 100;
    dqqsort_(vals.data(), index.data(), stack.data(), &n, key.data());
    EXPECT_EQ(key, key_before);
    // 100 indices share at most 51 key values, so ties are certain and neighbours may be equal.
    for (I i = 1; i < 100; ++i) EXPECT_LE(key[index[i - 1] - 1], key[index[i] - 1]);
    for (I i = 0; i < 100; ++i) EXPECT_EQ(vals[i], static_cast<double>(index[i]));
    for (I s : stack) EXPECT_EQ(s, 0);
}

// Every cut: |v(k)| >= |v(ncut)| before it, <= after it; index moves along.
TEST(Sort, SplitInvariantForEveryCut) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> d(-10, 10);
    const I n = 37;
    std::vector<double> base(n);
    for (auto &x : base) x = std::round(d(rng));  // ties included
    // The cuts -1, 0 and n + 1 lie outside 1..n and must leave v as it was; the loop takes them
    // together with the valid ones.
    for (I ncut = -1; ncut <= n + 1; ++ncut) {
        std::vector<double> v = base;
        std::vector<I> ix(n);
        for (I i = 0; i < n; ++i) ix[i] = i + 1;
        I nn = n, nc = ncut;
        dqsplit_(v.data(), ix.data(), &nn, &nc);
        for (I i = 0; i < n; ++i) EXPECT_EQ(v[i], base[ix[i] - 1]);
        if (ncut <= 0 || ncut > n) {
            EXPECT_EQ(v, base);
            continue;
        }
        // ncut is 1-based, so the cut entry sits at v[ncut - 1]. With ncut = 1 the first loop is
        // empty and the other 36 entries must not exceed it in magnitude.
        const double c = std::fabs(v[ncut - 1]);
        for (I k = 0; k < ncut - 1; ++k) EXPECT_GE(std::fabs(v[k]), c);
        for (I k = ncut; k < n; ++k) EXPECT_LE(std::fabs(v[k]), c);
    }
    std::vector<float> f{-5, 3, 4};
    std::vector<I> fi{1, 2, 3};
    I n3 = 3, one = 1;
    sqsplit_(f.data(), fi.data(), &n3, &one);
    // The largest magnitude comes first and keeps its sign: -5 beats 4.
    EXPECT_EQ(f[0], -5.0f);
}

TEST(Sort, Qsortr2iDecreasingWithTieOrder) {
    std::vector<double> v{1, 3, 2};
    std::vector<I> a{10, 30, 20}, b{100, 300, 200};
    dqsortr2i(v.data(), a.data(), b.data(), 0, 2);
    EXPECT_EQ(v, (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(a, (std::vector<I>{30, 20, 10}));
    EXPECT_EQ(b, (std::vector<I>{300, 200, 100}));
    // right < left leaves everything unchanged
    dqsortr2i(v.data(), a.data(), b.data(), 0, -1);
    EXPECT_EQ(v, (std::vector<double>{3, 2, 1}));
    // Ties: the exchange sequence of the algorithm fixes their order. With
    // values (2,2,2) and tags (1,2,3): swap 0<->1 gives tags (2,1,3); no entry
    // exceeds the pivot; the rest is sorted recursively from position 1:
    // swap 1<->1, nothing moves. Result tags (2,1,3).
    std::vector<float> t{2, 2, 2};
    std::vector<I> t1{1, 2, 3}, t2{4, 5, 6};
    sqsortr2i(t.data(), t1.data(), t2.data(), 0, 2);
    EXPECT_EQ(t1, (std::vector<I>{2, 1, 3}));
    EXPECT_EQ(t2, (std::vector<I>{5, 4, 6}));
    // random inputs end in decreasing order with both index arrays permuted alike
    std::mt19937 rng(1);
    std::vector<double> r(500);
    std::vector<I> r1(500), r2(500);
    for (int i = 0; i < 500; ++i) {
        // 500 entries over 50 values make many ties. The tags i and -i let the checks below trace
        // each entry back to its place in orig.
        r[i] = static_cast<double>(rng() % 50);
        r1[i] = i;
        r2[i] = -i;
    }
    const auto orig = r;
    dqsortr2i(r.data(), r1.data(), r2.data(), 0, 499);
    for (int i = 1; i < 500; ++i) EXPECT_GE(r[i - 1], r[i]);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(r2[i], -r1[i]);
        EXPECT_EQ(r[i], orig[r1[i]]);
    }
}

namespace {

// Sorts values[left..right] with qsortr2i and with the plain quicksort and
// expects the same bytes in all three arrays, inside the range and out.
template <class R> void expect_reference_order(const std::vector<R> &values, I left, I right, const char *what) {
    const I n = static_cast<I>(values.size());
    std::vector<R> v = values, rv = values;
    std::vector<I> a(n), b(n);
    for (I i = 0; i < n; ++i) {
        // Tags differ at every position, so a different order of equal values shows up here even
        // when the value arrays hold the same bytes.
        a[i] = i;
        b[i] = 3 * i + 1;
    }
    std::vector<I> ra = a, rb = b;
    korvane::qsortr2i(v.data(), a.data(), b.data(), left, right);
    korvane::test::reference_qsortr2i(rv.data(), ra.data(), rb.data(), left, right);
    // Bytes are compared because == would take -0 for 0 and would reject a NaN against itself. The
    // n == 0 test keeps memcmp away from the possibly null data() of an empty vector.
    ASSERT_TRUE(n == 0 || std::memcmp(v.data(), rv.data(), n * sizeof(R)) == 0) << what << " n=" << n;
    ASSERT_EQ(a, ra) << what << " n=" << n;
    ASSERT_EQ(b, rb) << what << " n=" << n;
}

template <class R> class Qsortr2iTwins : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Qsortr2iTwins, RealTypes);

}  // namespace

// Every sequence of up to 6 entries over {-0, 0, 1, 2, NaN}: equal values,
// signed zeros and NaNs end exactly where the plain quicksort puts them.
TYPED_TEST(Qsortr2iTwins, SameOrderAsPlainQuicksortOnAllShortSequences) {
    using R = TypeParam;
    const R alphabet[] = {R(-0.0), R(0), R(1), R(2), std::numeric_limits<R>::quiet_NaN()};
    for (I n = 0; n <= 6; ++n) {
        I count = 1;
        for (I i = 0; i < n; ++i) count *= 5;
        for (I code = 0; code < count; ++code) {
            std::vector<R> v(n);
            // The digits of code in base 5 pick the entries. For n = 3, code 7 gives digits 2, 1,
            // 0 and so the sequence {1, 0, -0}; n = 6 runs through 15625 codes.
            for (I i = 0, c = code; i < n; ++i, c /= 5) v[i] = alphabet[c % 5];
            expect_reference_order(v, I(0), n - 1, "short");
        }
    }
}

// Long ranges: one value throughout, the weights of a tridiagonal or grid
// matrix (few large entries among many equal ones), a few distinct values,
// distinct values, monotone orders, NaNs and infinities, and a slice of the
// array.
TYPED_TEST(Qsortr2iTwins, SameOrderAsPlainQuicksortOnLongRanges) {
    using R = TypeParam;
    const R nan = std::numeric_limits<R>::quiet_NaN(), inf = std::numeric_limits<R>::infinity();
    for (I n : {I(2), I(3), I(257), I(4000)}) {
        std::mt19937 rng(static_cast<unsigned>(n));
        // Each call draws on from the shared rng, so reordering the calls changes the data of the
        // cases.
        auto few = [&](unsigned k) {
            std::vector<R> v(n);
            for (auto &x : v) x = static_cast<R>(rng() % k) / R(7);
            return v;
        };
        std::vector<R> equal(n, R(0.05)), ends = equal, grid(n), distinct(n), rising(n), falling(n);
        ends[0] = ends[n - 1] = R(0.2);
        for (I i = 0; i < n; ++i) {
            // With n = 257, positions 0, 49, 50, 99 and so on get 0.1, the other entries of the
            // first and last 50 get 0.08, and the rest 0.05.
            grid[i] = (i % 50 == 0 || i % 50 == 49) ? R(0.1) : (i < 50 || i >= n - 50 ? R(0.08) : R(0.05));
            distinct[i] = static_cast<R>(rng()) / R(4294967296.0);
            rising[i] = static_cast<R>(i);
            falling[i] = static_cast<R>(n - i);
        }
        std::vector<R> special = few(3);
        // The indices 0, 7, 14 have remainders 0, 1, 2 modulo 3, so NaN, inf and -inf take turns.
        for (I i = 0; i < n; i += 7) special[i] = (i % 3 == 0) ? nan : (i % 3 == 1 ? inf : -inf);
        const std::pair<const char *, std::vector<R>> cases[] = {
            {"equal", equal}, {"ends", ends}, {"grid", grid}, {"two", few(2)}, {"three", few(3)},
            {"sixty", few(60)}, {"distinct", distinct}, {"rising", rising}, {"falling", falling},
            {"special", special}, {"nan", std::vector<R>(n, nan)},
        };
        for (const auto &c : cases) {
            expect_reference_order(c.second, I(0), n - 1, c.first);
            // For n = 257 this sorts 3..252 and leaves three entries before and four after, which
            // the helper also compares. The sizes 2 and 3 would give a negative right end.
            if (n > 8) expect_reference_order(c.second, I(3), n - 5, c.first);
        }
    }
}
