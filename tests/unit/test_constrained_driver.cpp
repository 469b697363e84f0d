// Factorizations with constrained unknowns through DSPDAMGfactor: once the
// constrained share of a level reaches partialfraction, the level is stored
// unfactored as the last one (nB = 0, its matrix in A); on level 1 that is
// the caller's matrix permuted with the constrained unknowns last.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "test_factor_driver_fixture.h"

namespace {

using korvane::test::Csr;
using korvane::test::Dense;
using korvane::test::DriverRun;
using korvane::test::dense_from_upper;
using korvane::test::dense_of;
using korvane::test::laplace2d;
using korvane::test::permute;
using korvane::test::scaled_permuted;

double rel_diff(const Dense &x, const Dense &y) {
    return korvane::test::max_abs_diff(x, y) / std::max(1.0, korvane::test::max_abs(y));
}

// The caller's constraint vector: marks 1..m on scattered unknowns. The
// record releases indexvector with the hierarchy, so it is allocated with
// the library's wrappers.
void set_marks(DriverRun &run, Int n, Int m, unsigned seed, std::vector<Int> &marks) {
    std::vector<Int> who(static_cast<size_t>(n));
    std::iota(who.begin(), who.end(), 0);
    std::mt19937 rng(seed);
    std::shuffle(who.begin(), who.end(), rng);
    marks.assign(static_cast<size_t>(n), 0);
    for (Int k = 0; k < m; ++k) marks[who[k]] = k + 1;
    run.param->indexvector = korvane::alloc_array<Int>(n, "test:indexvector");
    std::copy(marks.begin(), marks.end(), run.param->indexvector);
}

bool rows_sorted_upper(const CsrMatrix &A) {
    for (Int i = 0; i < A.nr; ++i)
        for (Int k = A.ia[i] - 1; k < A.ia[i + 1] - 1; ++k) {
            if (A.ja[k] < i + 1) return false;
            if (k > A.ia[i] - 1 && A.ja[k] <= A.ja[k - 1]) return false;
        }
    return true;
}

// Level 1 with at least partialfraction constrained: no callback and no
// kernel; A is the permuted caller's matrix, the level is the only one.
TEST(ConstrainedDriver, FirstLevelStoredUnfactored) {
    struct Case {
        Int nx, m;
        double fraction;
    };
    for (const Case &c : {Case{4, 11, 0.67}, Case{4, 16, 0.67}, Case{5, 5, 0.2}}) {
        SCOPED_TRACE(testing::Message() << "nx " << c.nx << " m " << c.m);
        const Csr input = korvane::test::scramble_rows(laplace2d(c.nx, c.nx), 3);
        const Int n = input.n;
        DriverRun run(input);
        run.param->dparam[korvane::DP_PARTIALFRACTION] = c.fraction;
        std::vector<Int> marks;
        set_marks(run, n, c.m, 7, marks);
        ASSERT_EQ(run.run(), 0);
        const LevelRecord *L = run.prec;
        EXPECT_EQ(L->nlev, 1);
        EXPECT_EQ(L->next, nullptr);
        EXPECT_EQ(L->npartial, c.m);
        EXPECT_EQ(L->n, n);
        EXPECT_EQ(L->nB, 0);
        EXPECT_EQ(L->LU.nr, 0);
        EXPECT_EQ(L->LU.nnz, 0);
        EXPECT_EQ(L->LU.ja, nullptr);
        EXPECT_EQ(L->LU.a, nullptr);
        // free unknowns in natural order, then the constrained by mark
        std::vector<Int> want;
        for (Int i = 0; i < n; ++i)
            if (marks[i] == 0) want.push_back(i + 1);
        for (Int k = 1; k <= c.m; ++k)
            for (Int i = 0; i < n; ++i)
                if (marks[i] == k) want.push_back(i + 1);
        ASSERT_EQ(std::vector<Int>(L->p, L->p + n), want);
        EXPECT_TRUE(korvane::test::is_permutation_pair(L));
        for (Int i = 0; i < n; ++i) EXPECT_EQ(L->colscal[i], 1.0);
        ASSERT_NE(L->A.ia, nullptr);
        EXPECT_EQ(L->A.nr, n);
        EXPECT_EQ(L->A.nnz, input.nnz());
        EXPECT_EQ(L->A.ia[n] - 1, input.nnz());
        EXPECT_TRUE(rows_sorted_upper(L->A));
        EXPECT_EQ(rel_diff(dense_of(L->A), permute(dense_from_upper(input), want)), 0.0);
        // the caller's matrix is given back as it was
        EXPECT_TRUE(korvane::test::same_bits(run.m, input));
    }
}

// Level 1 below the share is reordered by the constrained AMD and factored;
// its remainder (rejected plus constrained unknowns) reaches the share and
// is stored unfactored as level 2: the approximate Schur complement of
// level 1, rows sorted, no scaling or permutation of its own.
TEST(ConstrainedDriver, LaterLevelStoredUnfactored) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Csr input = laplace2d(8, 8);
        const Int n = input.n, m = 10;
        DriverRun run(input);
        run.param->droptol = 0;
        run.param->droptolS = 0;
        run.param->dparam[korvane::DP_PARTIALFRACTION] = 0.5;
        std::vector<Int> marks;
        set_marks(run, n, m, seed, marks);
        ASSERT_EQ(run.run(), 0);
        auto lv = run.levels();
        ASSERT_EQ(lv.size(), 2u);
        const LevelRecord *L1 = lv[0], *L2 = lv[1];
        EXPECT_EQ(L2->prev, L1);
        EXPECT_EQ(L1->nlev, 2);
        EXPECT_EQ(L2->nlev, 2);
        EXPECT_EQ(L2->npartial, m);
        // level 1 never eliminated a constrained unknown
        for (Int k = 0; k < L1->nB; ++k) EXPECT_EQ(marks[L1->p[k] - 1], 0);
        EXPECT_GE(static_cast<double>(m), 0.5 * static_cast<double>(n - L1->nB));
        EXPECT_EQ(L2->n, n - L1->nB);
        EXPECT_EQ(L2->nB, 0);
        EXPECT_EQ(L2->p, nullptr);
        EXPECT_EQ(L2->invq, nullptr);
        EXPECT_EQ(L2->colscal, nullptr);
        EXPECT_EQ(L2->rowscal, nullptr);
        EXPECT_EQ(L2->LU.ja, nullptr);
        EXPECT_EQ(L2->LU.nnz, 0);
        ASSERT_NE(L2->A.ia, nullptr);
        EXPECT_EQ(L2->A.nr, L2->n);
        EXPECT_EQ(L2->A.nnz, L2->A.ia[L2->n] - 1);
        EXPECT_TRUE(rows_sorted_upper(L2->A));
        const Dense S = korvane::test::dense_schur(scaled_permuted(dense_from_upper(input), L1), L1->nB);
        EXPECT_LT(rel_diff(dense_of(L2->A), S), 1e-10);
        // the shared storage holds only level 1's segment
        EXPECT_EQ(run.param->njlu, L1->LU.nnz);
    }
}

// Below the share on every level the hierarchy is built as usual, and the
// constrained unknowns are never among those a level eliminates; the
// caller's values scale them on the first level.
TEST(ConstrainedDriver, ConstrainedUnknownsAreNeverEliminatedEarly) {
    for (const char *ordering : {"amd", "metisn", "metise", "amf", "none"}) {
        SCOPED_TRACE(ordering);
        const Csr input = laplace2d(10, 10);
        const Int n = input.n, m = 6;
        DriverRun run(input);
        run.param->ordering = ordering;
        std::vector<Int> marks;
        set_marks(run, n, m, 5, marks);
        // prescribed values enter the first level's scaling: sqrt(4 + 12) -> 1/4
        run.param->valuevector = korvane::alloc_array<double>(2 * n, "test:valuevector");
        std::fill_n(run.param->valuevector, 2 * n, 12.0);
        ASSERT_EQ(run.run(), 0);
        auto lv = run.levels();
        ASSERT_GE(lv.size(), 2u);
        for (Int i = 0; i < n; ++i) EXPECT_EQ(lv[0]->colscal[i], marks[i] != 0 ? 0.25 : 0.5) << i;
        // follow the constrained unknowns through the levels' orders
        std::vector<Int> level_marks = marks;
        for (size_t l = 0; l + 1 < lv.size(); ++l) {
            const LevelRecord *L = lv[l];
            ASSERT_NE(L->p, nullptr);
            EXPECT_TRUE(korvane::test::is_permutation_pair(L));
            for (Int k = 0; k < L->nB; ++k) EXPECT_EQ(level_marks[L->p[k] - 1], 0) << "level " << l + 1;
            std::vector<Int> next;
            for (Int k = L->nB; k < L->n; ++k) next.push_back(level_marks[L->p[k] - 1]);
            level_marks = next;
        }
        EXPECT_EQ(std::count_if(level_marks.begin(), level_marks.end(), [](Int v) { return v != 0; }), m);
        EXPECT_EQ(lv.back()->nB, 0);
        EXPECT_EQ(lv.back()->n, static_cast<Int>(level_marks.size()));
    }
}

}  // namespace
