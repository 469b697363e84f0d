// Products from row-wise copies: for every thread count they give the bits
// of the serial scatter products they replace (the symmetric product over
// one stored triangle, the product with F^T), and the row-parallel general
// product gives the bits of its one-thread run.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/row_copy.h"
#include "solve/matvec.h"

using korvane::Int;
using korvane::RowCopyT;

namespace {

// A sparse matrix in the library's 1-based arrays; ia may start past 1, as
// in blocks that share storage.
template <class R> struct Sparse {
    Int nr = 0, nc = 0;
    std::vector<Int> ia, ja;
    std::vector<R> a;
    korvane::CsrMatrixT<R> view() {
        korvane::CsrMatrixT<R> m;
        m.nr = nr;
        m.nc = nc;
        m.ia = ia.data();
        m.ja = ja.empty() ? nullptr : ja.data();
        m.a = a.empty() ? nullptr : a.data();
        m.nnz = static_cast<Int>(ja.size());
        return m;
    }
};

enum class Storage { Upper, Lower, Both, UpperUnsorted };

// Values over many magnitudes and of both signs, so that any change in the
// order of a sum shows in the last bits.
template <class R> R value(std::mt19937_64 &g) {
    std::uniform_real_distribution<double> u(-1.0, 1.0), e(-6.0, 6.0);
    return static_cast<R>(u(g) * std::exp2(e(g)));
}

// n rows, each with up to width random columns in the chosen triangle (a
// band of the neighbours plus far entries); some rows empty, some without
// a diagonal.
template <class R> Sparse<R> symmetric_pattern(Int n, Int width, Storage st, std::uint64_t seed) {
    std::mt19937_64 g(seed);
    Sparse<R> s;
    s.nr = s.nc = n;
    const Int base = 3;  // positions start at 3, as in a shared block
    s.ia.push_back(base);
    s.ja.assign(static_cast<std::size_t>(base - 1), 0);
    s.a.assign(static_cast<std::size_t>(base - 1), R(0));
    for (Int i = 1; i <= n; ++i) {
        std::vector<Int> cols;
        if (i % 97 != 0) {
            if (i % 13 != 0) cols.push_back(i);
            for (Int w = 1; w <= width; ++w) {
                const Int d = (w <= 2) ? w : static_cast<Int>(g() % static_cast<std::uint64_t>(n));
                const bool up = st == Storage::Upper || st == Storage::UpperUnsorted ||
                                (st == Storage::Both && (g() & 1));
                const Int j = up ? i + d : i - d;
                if (j >= 1 && j <= n && j != i) cols.push_back(j);
            }
            std::sort(cols.begin(), cols.end());
            cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
            if (st == Storage::UpperUnsorted) std::reverse(cols.begin(), cols.end());
        }
        for (Int j : cols) {
            s.ja.push_back(j);
            s.a.push_back(value<R>(g));
        }
        s.ia.push_back(static_cast<Int>(s.ja.size()) + 1);
    }
    return s;
}

template <class R> Sparse<R> rectangular(Int nr, Int nc, Int width, std::uint64_t seed) {
    std::mt19937_64 g(seed);
    Sparse<R> s;
    s.nr = nr;
    s.nc = nc;
    s.ia.push_back(1);
    for (Int i = 1; i <= nr; ++i) {
        std::vector<Int> cols;
        if (i % 11 != 0)
            for (Int w = 0; w < width; ++w) cols.push_back(1 + static_cast<Int>(g() % static_cast<std::uint64_t>(nc)));
        std::sort(cols.begin(), cols.end());
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
        for (Int j : cols) {
            s.ja.push_back(j);
            s.a.push_back(value<R>(g));
        }
        s.ia.push_back(static_cast<Int>(s.ja.size()) + 1);
    }
    return s;
}

template <class R> std::vector<R> vector_of(Int n, std::uint64_t seed) {
    std::mt19937_64 g(seed);
    std::vector<R> x(static_cast<std::size_t>(n));
    for (auto &v : x) v = value<R>(g);
    return x;
}

template <class R> bool same_bits(const std::vector<R> &a, const std::vector<R> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(R)) == 0;
}

// Runs body at 1, 2, 3 and 4 threads and restores the count.
template <class Body> void at_thread_counts(const Body &body) {
    const int saved = omp_get_max_threads();
    for (int t = 1; t <= 4; ++t) {
        omp_set_num_threads(t);
        body(t);
    }
    omp_set_num_threads(saved);
}

struct SymCase {
    const char *name;
    Int n, width;
    Storage storage;
};

// Orders past 4 * kRowsPerThread, so that four threads really split the rows.
const SymCase kSymCases[] = {
    {"upper band and far entries", 5 * korvane::kRowsPerThread + 17, 4, Storage::Upper},
    {"lower triangle", 4 * korvane::kRowsPerThread + 3, 5, Storage::Lower},
    {"entries in both triangles", 4 * korvane::kRowsPerThread + 1, 6, Storage::Both},
    {"upper, columns descending", 4 * korvane::kRowsPerThread + 9, 4, Storage::UpperUnsorted},
    {"small order", 40, 3, Storage::Upper},
};

template <class R> void check_symmetric(const SymCase &c, bool wide_columns) {
    Sparse<R> s = symmetric_pattern<R>(c.n, c.width, c.storage, static_cast<std::uint64_t>(c.n));
    korvane::CsrMatrixT<R> A = s.view();
    const std::vector<R> x = vector_of<R>(c.n, 7);
    std::vector<R> ref(static_cast<std::size_t>(c.n)), y(ref.size());
    korvane::sym_matvec(x.data(), ref.data(), A);
    if (wide_columns) A.nc = Int(1) << 33;  // an order past 32 bits, for the wide column array
    const RowCopyT<R> C = korvane::symmetric_rows(A);
    ASSERT_TRUE(C.made());
    EXPECT_EQ(C.col32 == nullptr, wide_columns);
    at_thread_counts([&](int t) {
        std::fill(y.begin(), y.end(), R(-1));
        korvane::rows_matvec(x.data(), y.data(), C);
        EXPECT_TRUE(same_bits(y, ref)) << c.name << ", " << t << " threads";
    });
    // the column part alone, with the values read from A
    const korvane::SymmetricColumns S = korvane::symmetric_columns(A);
    ASSERT_TRUE(S.made());
    at_thread_counts([&](int t) {
        std::fill(y.begin(), y.end(), R(-1));
        korvane::sym_columns_matvec(x.data(), y.data(), A, S);
        EXPECT_TRUE(same_bits(y, ref)) << c.name << " by columns, " << t << " threads";
    });
}

TEST(RowProducts, SymmetricCopyGivesTheBitsOfTheScatterForAnyThreadCount) {
    for (const SymCase &c : kSymCases) {
        check_symmetric<double>(c, false);
        check_symmetric<float>(c, false);
    }
    check_symmetric<double>(kSymCases[0], true);
}

TEST(RowProducts, TransposedCopyGivesTheBitsOfBothScatterForms) {
    const Int k = korvane::kRowsPerThread;
    const struct {
        Int nr, nc, width;
    } cases[] = {{3 * k, 4 * k + 5, 6}, {4 * k + 1, 5 * k, 3}, {700, 90, 8}, {5, 3 * k, 2}};
    for (const auto &c : cases) {
        Sparse<double> s = rectangular<double>(c.nr, c.nc, c.width, static_cast<std::uint64_t>(c.nr));
        korvane::CsrMatrixT<double> F = s.view();
        const std::vector<double> x = vector_of<double>(c.nr, 3);
        std::vector<double> ref(static_cast<std::size_t>(c.nc)), flat(ref.size()), y(ref.size());
        korvane::gnl_mathvec(x.data(), ref.data(), F);
        std::vector<std::int32_t> row;
        for (Int i = 1; i <= c.nr; ++i)
            for (Int q = s.ia[i - 1]; q < s.ia[i]; ++q) row.push_back(static_cast<std::int32_t>(i));
        korvane::gnl_mathvec_flat(x.data(), flat.data(), F, row.data());
        ASSERT_TRUE(same_bits(flat, ref));
        const RowCopyT<double> C = korvane::transposed_rows(F);
        ASSERT_TRUE(C.made());
        EXPECT_EQ(C.nr, c.nc);
        EXPECT_EQ(C.entries(), static_cast<Int>(s.ja.size()));
        at_thread_counts([&](int t) {
            std::fill(y.begin(), y.end(), -1.0);
            korvane::rows_matvec(x.data(), y.data(), C);
            EXPECT_TRUE(same_bits(y, ref)) << c.nr << "x" << c.nc << ", " << t << " threads";
        });
    }
}

TEST(RowProducts, BlocksWithoutEntriesGiveZeros) {
    // a coupling block with rows and columns but no arrays
    std::vector<Int> ia(9, 1);
    korvane::CsrMatrixT<float> F;
    F.nr = 8;
    F.nc = 5;
    F.ia = ia.data();
    const RowCopyT<float> C = korvane::transposed_rows(F);
    ASSERT_TRUE(C.made());
    std::vector<float> x(8, 1.0f), y(5, -1.0f);
    korvane::rows_matvec(x.data(), y.data(), C);
    for (float v : y) EXPECT_EQ(v, 0.0f);
    korvane::CsrMatrixT<float> none;
    EXPECT_FALSE(korvane::transposed_rows(none).made());
    EXPECT_FALSE(korvane::symmetric_rows(none).made());
    EXPECT_FALSE(korvane::symmetric_columns(none).made());
}

TEST(RowProducts, GeneralProductKeepsItsBitsForAnyThreadCount) {
    const Int k = korvane::kRowsPerThread;
    Sparse<double> s = rectangular<double>(5 * k + 7, 3 * k, 7, 11);
    const std::vector<double> x = vector_of<double>(3 * k, 5);
    std::vector<double> ref(static_cast<std::size_t>(s.nr)), y(ref.size());
    // the row sums in their stored order, formed here
    for (Int i = 0; i < s.nr; ++i) {
        double acc = 0.0;
        for (Int q = s.ia[i]; q < s.ia[i + 1]; ++q) acc += s.a[q - 1] * x[s.ja[q - 1] - 1];
        ref[i] = acc;
    }
    at_thread_counts([&](int t) {
        std::fill(y.begin(), y.end(), -1.0);
        korvane::gnl_matvec(x.data(), y.data(), s.view());
        EXPECT_TRUE(same_bits(y, ref)) << t << " threads";
    });
}

}  // namespace
