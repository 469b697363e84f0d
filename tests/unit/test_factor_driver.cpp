// Multilevel factorization driver: the hierarchy it builds, checked level by
// level against dense computations (scaled and permuted level matrices,
// Schur complements, the dense last level), and its bookkeeping (links,
// level counts, storage cut back to what the hierarchy uses).
#include "reorder/callbacks.h"
#include "test_factor_driver_fixture.h"

namespace {

using namespace korvane::test;
using korvane::Int;

double rel_diff(const Dense &x, const Dense &y) {
    return max_abs_diff(x, y) / std::max(1.0, max_abs(y));
}

TEST(FactorDriver, OneLevelReproducesScaledPermutedMatrix) {
    const Csr input = scramble_rows(random_spd(40, 0.15, 7), 3);
    DriverRun run(input);
    run.param->droptol = 0;
    run.param->droptolS = 0;
    run.param->condest = 1e10;
    ASSERT_EQ(run.run(), 0);

    auto lv = run.levels();
    ASSERT_EQ(lv.size(), 1u);
    const LevelRecord *L1 = lv[0];
    EXPECT_EQ(L1->nlev, 1);
    EXPECT_EQ(L1->n, 40);
    EXPECT_EQ(L1->nB, 40);
    EXPECT_EQ(L1->prev, nullptr);
    EXPECT_EQ(L1->next, nullptr);
    EXPECT_EQ(L1->rowscal, L1->colscal);
    EXPECT_TRUE(is_permutation_pair(L1));
    for (Int i = 0; i < 40; ++i) EXPECT_TRUE(is_power_of_two(L1->colscal[i])) << i;
    ASSERT_NE(L1->LU.ja, nullptr);
    EXPECT_EQ(L1->LU.nr, 40);
    EXPECT_GE(L1->LU.nnz, 41);

    const Dense B = scaled_permuted(dense_from_upper(input), L1);
    EXPECT_LT(rel_diff(factor_product(L1), B), 1e-12);
    // the caller's matrix comes back exactly, entry order included
    EXPECT_TRUE(same_bits(run.m, input));
    EXPECT_EQ(run.param->interruptflag, 0);
    EXPECT_EQ(run.param->resumeflag, 0);
    EXPECT_GE(run.param->condest, 1e10);
}

TEST(FactorDriver, LaplacianDefaultsGiveSeveralLinkedLevels) {
    const Csr input = laplace2d(30, 30);
    DriverRun run(input);
    const double condest_in = run.param->condest;
    ASSERT_EQ(run.run(), 0);

    auto lv = run.levels();
    ASSERT_GE(lv.size(), 3u);
    EXPECT_EQ(lv.back()->LU.ja, nullptr);  // ends dense
    Int expect_n = input.n;
    for (size_t l = 0; l < lv.size(); ++l) {
        const LevelRecord *L = lv[l];
        SCOPED_TRACE(l + 1);
        EXPECT_EQ(L->nlev, static_cast<Int>(lv.size()));
        EXPECT_EQ(L->n, expect_n);
        EXPECT_EQ(L->issingle, 0);
        EXPECT_EQ(L->prev, l == 0 ? nullptr : lv[l - 1]);
        EXPECT_EQ(L->next, l + 1 == lv.size() ? nullptr : lv[l + 1]);
        EXPECT_TRUE(is_permutation_pair(L));
        EXPECT_GT(L->nB, 0);
        EXPECT_LE(L->nB, L->n);
        // the default discards the coarse matrices
        EXPECT_EQ(L->A.ia, nullptr);
        if (l + 1 < lv.size()) {
            EXPECT_LT(L->nB, L->n);
            EXPECT_EQ(L->LU.nr, L->nB);
            ASSERT_NE(L->LU.ja, nullptr);
            // coarse reduction on by default: the coupling block exists
            EXPECT_EQ(L->F.nr, L->nB);
            EXPECT_EQ(L->F.nc, L->n - L->nB);
            ASSERT_NE(L->F.ia, nullptr);
            EXPECT_EQ(L->F.ia[0], 1);
        } else {
            EXPECT_EQ(L->nB, L->n);
            EXPECT_EQ(L->F.nr, 0);
            EXPECT_EQ(L->F.ia, nullptr);
            if (L->LU.ja == nullptr) {
                // dense: its row pointers are the previous segment's tail
                ASSERT_GT(l, 0u);
                EXPECT_EQ(L->LU.nr, L->n);
                EXPECT_EQ(L->LU.ia, lv[l - 1]->LU.ja + lv[l - 1]->nB);
                EXPECT_EQ(L->LU.ia[0], 1);
                EXPECT_GT(3 * (L->LU.ia[L->n] - 1), L->n * (L->n + 1) / 2);
            }
        }
        expect_n = L->n - L->nB;
    }
    EXPECT_GE(run.param->condest, condest_in);
    EXPECT_TRUE(same_bits(run.m, input));
}

// Cut back to exactly the entries of all segments: the last level ends at
// the end of both buffers (jlu keeps the dead column indices of a dense
// level's input, so it is only bounded there).
void expect_storage_cut_back(const DriverRun &run) {
    auto lv = run.levels();
    ASSERT_FALSE(lv.empty());
    const LevelRecord *last = lv.back();
    const FactorParams *P = run.param;
    for (const LevelRecord *L : lv) {
        ASSERT_GE(L->LU.a, P->alu);
        if (L->LU.ja) {
            ASSERT_GE(L->LU.ja, P->jlu);
            EXPECT_LE((L->LU.ja - P->jlu) + L->LU.nnz, P->njlu);
            EXPECT_EQ(L->LU.ja - P->jlu, L->LU.a - P->alu);
        }
    }
    if (last->LU.ja) {
        const Int end = (last->LU.ja - P->jlu) + last->LU.nnz;
        EXPECT_EQ(end, P->njlu);
        EXPECT_EQ(end, P->nalu);
    } else {
        const Int m = last->n * (last->n + 1) / 2;
        EXPECT_EQ((last->LU.a - P->alu) + m, P->nalu);
        EXPECT_LE((last->LU.ia - P->jlu) + last->n + 1, P->njlu);
    }
    EXPECT_GT(P->elbow, 0.0001);
}

TEST(FactorDriver, StorageIsCutBackToTheSegments) {
    for (bool discard : {true, false}) {
        SCOPED_TRACE(discard ? "DISCARDA" : "kept matrices");
        DriverRun run(laplace2d(25, 25));
        if (!discard) run.param->flags &= ~korvane::DISCARDA;
        ASSERT_EQ(run.run(), 0);
        expect_storage_cut_back(run);
    }
}

// With no dropping each level's matrix is the exact Schur complement of the
// previous level's scaled, permuted matrix, every factor reproduces its
// block, and a dense last level is the Cholesky factor of its remainder.
// densefactor 0 never switches to the dense form, so the levels go deeper.
TEST(FactorDriver, ExactLevelsAreSchurComplements) {
    struct Case {
        Int nx;
        double densefactor;
    };
    bool seen_dense = false, seen_third_level = false;
    for (const Case &c : {Case{12, 3}, Case{16, 3}, Case{16, 0}, Case{20, 0}}) {
        SCOPED_TRACE(testing::Message() << "nx " << c.nx << " densefactor " << c.densefactor);
        const Csr input = laplace2d(c.nx, c.nx);
        DriverRun run(input);
        run.param->droptol = 0;
        run.param->droptolS = 0;
        run.param->dparam[korvane::DP_DENSEFACTOR] = c.densefactor;
        run.param->flags &= ~korvane::DISCARDA;  // keep every level's matrix
        ASSERT_EQ(run.run(), 0);
        auto lv = run.levels();
        ASSERT_GE(lv.size(), 2u);
        if (lv.size() >= 3) seen_third_level = true;

        Dense M = dense_from_upper(input);  // unscaled matrix of the level
        for (size_t l = 0; l < lv.size(); ++l) {
            const LevelRecord *L = lv[l];
            SCOPED_TRACE(l + 1);
            ASSERT_EQ(L->n, M.n);
            if (L->LU.ja == nullptr) {
                // dense last level: no callback ran, R R^T is the remainder
                ASSERT_EQ(l + 1, lv.size());
                seen_dense = true;
                EXPECT_EQ(L->nB, L->n);
                EXPECT_EQ(L->LU.nr, L->n);
                for (Int i = 0; i < L->n; ++i) {
                    EXPECT_EQ(L->colscal[i], 1.0);
                    EXPECT_EQ(L->p[i], i + 1);
                }
                EXPECT_EQ(L->A.ia, nullptr);
                EXPECT_LT(rel_diff(cholesky_product(L), M), 1e-10);
                break;
            }
            std::vector<double> s(L->colscal, L->colscal + L->n);
            ASSERT_NE(L->A.ia, nullptr);
            EXPECT_EQ(L->A.nnz, L->A.ia[L->n] - 1);
            EXPECT_LT(rel_diff(dense_of(L->A), scale(M, s)), 1e-10);
            const Dense B = scaled_permuted(M, L);
            EXPECT_LT(rel_diff(factor_product(L), leading_block(B, L->nB)), 1e-10);
            // the Schur complement is the next level's matrix before scaling
            M = dense_schur(B, L->nB);
        }
        EXPECT_EQ(lv.back()->nB, lv.back()->n);
    }
    EXPECT_TRUE(seen_dense);
    EXPECT_TRUE(seen_third_level);
}

// Reorders like the default and offers no block from level `blockless_level`
// on, so that level fails the acceptance test without a kernel call.
Int blockless_level = 1;
Int amd_then_no_block(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                      FactorParams *param) {
    const Int status = DGNLperm_amd(A, rowscal, colscal, p, invq, nB, param);
    const bool later = (param->iparam[korvane::IP_SCALEOPTIONS] & korvane::CONTEXT_LATER) != 0;
    if ((later ? 2 : 1) >= blockless_level) *nB = 0;
    return status;
}

// A level that fails the acceptance test is factored completely, in its
// stored order, by the complete kernel: on level 1 that is the whole
// hierarchy; on level 2 its matrix is the exact Schur complement of level 1.
TEST(FactorDriver, RejectedLevelIsFactoredCompletely) {
    for (Int level : {1, 2})
        for (bool discard : {true, false}) {
            SCOPED_TRACE(testing::Message() << "level " << level << (discard ? " DISCARDA" : ""));
            blockless_level = level;
            const Csr input = scramble_rows(laplace2d(12, 12), 5);
            DriverRun run(input);
            run.param->ordering = "test";  // keeps the callbacks below
            run.param->firstreorder = run.param->levelreorder = amd_then_no_block;
            run.param->flags &= ~korvane::FINAL_PIVOTING;
            if (!discard) run.param->flags &= ~korvane::DISCARDA;
            run.param->droptol = run.param->droptolS = 0;
            run.param->dparam[korvane::DP_DROPTOLLAST] = 0;
            run.param->dparam[korvane::DP_DENSEFACTOR] = 0;
            ASSERT_EQ(run.run(), 0);
            auto lv = run.levels();
            ASSERT_EQ(lv.size(), static_cast<size_t>(level));
            Dense M = dense_from_upper(input);
            if (level == 2) M = dense_schur(scaled_permuted(M, lv[0]), lv[0]->nB);
            const LevelRecord *L = lv.back();
            ASSERT_EQ(L->n, M.n);
            EXPECT_EQ(L->nB, L->n);
            EXPECT_EQ(L->F.nr, 0);
            EXPECT_EQ(L->A.ia != nullptr, !discard);
            for (Int i = 0; i < L->n; ++i) {
                EXPECT_EQ(L->p[i], i + 1);
                EXPECT_EQ(L->invq[i], i + 1);
            }
            ASSERT_NE(L->LU.ja, nullptr);
            EXPECT_EQ(L->LU.nnz, L->LU.ja[L->n] - 1);
            std::vector<double> s(L->colscal, L->colscal + L->n);
            EXPECT_LT(rel_diff(factor_product(L), scale(M, s)), 1e-10);
            EXPECT_TRUE(same_bits(run.m, input));
            expect_storage_cut_back(run);
        }
}

// The driver is one template on the real type: the single-precision build
// runs the same levels on a single-precision chain.
TEST(FactorDriver, SinglePrecisionBuildFactorsTheSameWay) {
    const Csr input = scramble_rows(laplace2d(16, 16), 9);
    std::vector<Int> ia = input.ia, ja = input.ja;
    std::vector<float> a(input.a.begin(), input.a.end());
    SCsrMatrix A;
    A.nr = A.nc = input.n;
    A.ia = ia.data();
    A.ja = ja.data();
    A.a = a.data();
    const std::vector<Int> ia0 = ia, ja0 = ja;
    const std::vector<float> a0 = a;
    auto *param = new SFactorParams();
    SSPDAMGinit(A, param);
    param->droptol = param->droptolS = 0;
    auto *prec = static_cast<SLevelRecord *>(MAlloc(sizeof(SLevelRecord), "test"));
    ASSERT_EQ(korvane::spd_amg_factor<float>(&A, prec, param), 0);

    std::vector<SLevelRecord *> lv;
    for (SLevelRecord *r = prec; r != nullptr; r = r->next) lv.push_back(r);
    ASSERT_GE(lv.size(), 2u);
    EXPECT_EQ(static_cast<Int>(lv.size()), prec->nlev);
    for (const SLevelRecord *L : lv) {
        EXPECT_EQ(L->issingle, 1);
        EXPECT_TRUE(is_permutation_pair(L));
    }
    const SLevelRecord *L1 = lv[0];
    const Dense B = scaled_permuted(dense_from_upper(input), L1);
    EXPECT_LT(rel_diff(factor_product(L1), leading_block(B, L1->nB)), 1e-5);
    EXPECT_EQ(ia, ia0);
    EXPECT_EQ(ja, ja0);
    EXPECT_EQ(std::memcmp(a.data(), a0.data(), a.size() * sizeof(float)), 0);

    SSPDAMGdelete(A, prec, param);
    korvane::release_option_texts(param);
    FRee(prec);
    delete param;
}

// Contexts seen by the callbacks: level 1 offers no block, so final
// pivoting starts on level 1 and serves every later level.
std::vector<Int> seen_contexts;
Int null_without_block(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                       FactorParams *param) {
    seen_contexts.push_back(param->iparam[korvane::IP_SCALEOPTIONS] & korvane::CONTEXT_MASK);
    const Int status = DGNLperm_null(A, rowscal, colscal, p, invq, nB, param);
    *nB = 0;
    return status;
}
Int recording_pp(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param) {
    seen_contexts.push_back(param->iparam[korvane::IP_SCALEOPTIONS] & korvane::CONTEXT_MASK);
    return DSPDperm_pp(A, rowscal, colscal, p, invq, nB, param);
}

TEST(FactorDriver, NoBlockOfferedSwitchesToFinalPivoting) {
    const Csr input = laplace2d(14, 14);
    seen_contexts.clear();
    DriverRun run(input);
    run.param->ordering = "test";
    run.param->firstreorder = run.param->levelreorder = null_without_block;
    run.param->finalreorder = recording_pp;
    run.param->droptol = run.param->droptolS = 0;
    run.param->dparam[korvane::DP_DENSEFACTOR] = 0;
    ASSERT_EQ(run.run(), 0);
    auto lv = run.levels();
    ASSERT_GE(lv.size(), 2u);
    ASSERT_EQ(seen_contexts.size(), lv.size() + 1);
    EXPECT_EQ(seen_contexts[0], korvane::CONTEXT_FIRST);
    for (size_t k = 1; k < seen_contexts.size(); ++k) EXPECT_EQ(seen_contexts[k], korvane::CONTEXT_FINAL) << k;
    EXPECT_EQ(run.param->iparam[korvane::IP_SCALEOPTIONS] & korvane::CONTEXT_MASK, 0);
    // the final callback scaled the unscaled matrix: one scaling only
    const LevelRecord *L1 = lv[0];
    ASSERT_GT(L1->nB, 0);
    const Dense B = scaled_permuted(dense_from_upper(input), L1);
    EXPECT_LT(rel_diff(factor_product(L1), leading_block(B, L1->nB)), 1e-10);
}

// A level that keeps rejecting is retried with 2, 4, 8 and 16 times the
// bound and then factored completely; a bound that suffices earlier stops
// the doubling there. The returned condest is the last bound tried. (On
// this matrix every pivot is accepted from a bound of 16 on.)
TEST(FactorDriver, ConditionBoundDoublesUpToSixteenfold) {
    struct Case {
        double c, returned;
        bool complete;
    };
    for (const Case &k : {Case{0.1, 1.6, true}, Case{0.5, 8, true}, Case{2, 16, false}, Case{1, 16, false}}) {
        SCOPED_TRACE(k.c);
        DriverRun run(laplace2d(10, 10));
        run.param->ordering = "test";
        run.param->flags &= ~korvane::FINAL_PIVOTING;
        run.param->condest = k.c;
        run.param->dparam[korvane::DP_REDUCTION] = 0;  // no rejection tolerated
        ASSERT_EQ(run.run(), 0);
        EXPECT_DOUBLE_EQ(run.param->condest, k.returned);
        ASSERT_EQ(run.prec->nlev, 1);
        bool identity = true;
        for (Int i = 0; i < run.prec->n; ++i) identity = identity && run.prec->p[i] == i + 1;
        EXPECT_EQ(identity, k.complete);
    }
}

TEST(FactorDriver, FirstLevelIsNeverDense) {
    Dense d(8);
    for (Int i = 0; i < 8; ++i)
        for (Int j = 0; j < 8; ++j) d(i, j) = i == j ? 10.0 : 1.0 / static_cast<double>(1 + i + j);
    const Csr input = upper_from_dense(d);
    DriverRun run(input);
    ASSERT_EQ(run.run(), 0);
    auto lv = run.levels();
    ASSERT_FALSE(lv.empty());
    EXPECT_NE(lv[0]->LU.ja, nullptr);
}

TEST(FactorDriver, OrderOne) {
    Csr one;
    one.n = 1;
    one.ia = {1, 2};
    one.ja = {1};
    one.a = {3.0};
    DriverRun run(one);
    ASSERT_EQ(run.run(), 0);
    EXPECT_EQ(run.prec->nlev, 1);
    EXPECT_EQ(run.prec->nB, 1);
    EXPECT_GE(run.param->nibuff, 11);
    EXPECT_GE(run.param->ndbuff, 3);
    // the pivot is the scaled diagonal
    const double s = run.prec->colscal[0];
    EXPECT_DOUBLE_EQ(1.0 / run.prec->LU.a[0], 3.0 * s * s);
    EXPECT_TRUE(same_bits(run.m, one));
}

TEST(FactorDriver, OrderZeroBuildsNoLevel) {
    Csr empty;
    DriverRun run(empty);
    ASSERT_EQ(run.run(), 0);
    EXPECT_EQ(run.prec->nlev, 0);
    EXPECT_EQ(run.param->jlu, nullptr);
    EXPECT_EQ(run.param->alu, nullptr);
    EXPECT_EQ(run.param->njlu, 0);
    EXPECT_NEAR(run.param->elbow, 0.0001, 1e-15);
}

// The unfactored-last-level test compares the constrained count with
// partialfraction*n also when nothing is constrained: a share of 0 stores
// level 1 unfactored, the caller's matrix in A with sorted rows.
TEST(FactorDriver, ZeroPartialFractionStoresFirstLevelUnfactored) {
    const Csr input = scramble_rows(laplace2d(4, 4), 5);
    const Int n = input.n;
    DriverRun run(input);
    run.param->dparam[korvane::DP_PARTIALFRACTION] = 0.0;
    ASSERT_EQ(run.run(), 0);
    const LevelRecord *L = run.prec;
    EXPECT_EQ(L->nlev, 1);
    EXPECT_EQ(L->next, nullptr);
    EXPECT_EQ(L->npartial, 0);
    EXPECT_EQ(L->nB, 0);
    EXPECT_EQ(L->LU.ja, nullptr);
    ASSERT_NE(L->A.ia, nullptr);
    EXPECT_EQ(L->A.nr, n);
    EXPECT_EQ(L->A.nnz, input.nnz());
    for (Int i = 0; i < n; ++i) {
        EXPECT_EQ(L->p[i], i + 1);
        EXPECT_EQ(L->invq[i], i + 1);
        for (Int k = L->A.ia[i]; k + 1 < L->A.ia[i + 1]; ++k) EXPECT_LT(L->A.ja[k - 1], L->A.ja[k]);
    }
    EXPECT_EQ(rel_diff(dense_of(L->A), dense_from_upper(input)), 0.0);
    EXPECT_TRUE(same_bits(run.m, input));
}

}  // namespace
