// Storage handling of the multilevel factorization driver: the hierarchy
// does not depend on how much factor storage it started with, storage
// requests grow the buffers in the steps the option elbow gives, unusable
// elbow values fall back to the smallest size, and the kernel option word
// follows the flag word and the multilevel cycle.
#include "test_factor_driver_fixture.h"

namespace {

using namespace korvane::test;
using korvane::Int;

template <class T> bool same_array(const T *x, const T *y, Int n) {
    if (n <= 0) return true;
    if (x == nullptr || y == nullptr) return x == y;
    return std::memcmp(x, y, static_cast<size_t>(n) * sizeof(T)) == 0;
}

// Bitwise equality of two hierarchies: orders, permutations, scalings and
// every factor entry.
void expect_same_hierarchy(const DriverRun &x, const DriverRun &y) {
    auto lx = x.levels(), ly = y.levels();
    ASSERT_EQ(lx.size(), ly.size());
    for (size_t l = 0; l < lx.size(); ++l) {
        const LevelRecord *a = lx[l], *b = ly[l];
        SCOPED_TRACE(l + 1);
        ASSERT_EQ(a->n, b->n);
        ASSERT_EQ(a->nB, b->nB);
        EXPECT_TRUE(same_array(a->p, b->p, a->n));
        EXPECT_TRUE(same_array(a->invq, b->invq, a->n));
        EXPECT_TRUE(same_array(a->colscal, b->colscal, a->n));
        ASSERT_EQ(a->LU.ja == nullptr, b->LU.ja == nullptr);
        ASSERT_EQ(a->LU.nnz, b->LU.nnz);
        if (a->LU.ja != nullptr) {
            EXPECT_TRUE(same_array(a->LU.ja, b->LU.ja, a->nB));  // row starts
            EXPECT_TRUE(same_array(a->LU.ja + a->n + 1, b->LU.ja + b->n + 1, a->LU.nnz - a->n - 1));
            // reciprocal pivots and factor values (alu(nB+1..n+1) are not the factor's)
            EXPECT_TRUE(same_array(a->LU.a, b->LU.a, a->nB));
            EXPECT_TRUE(same_array(a->LU.a + a->n + 1, b->LU.a + b->n + 1, a->LU.nnz - a->n - 1));
        } else {
            EXPECT_TRUE(same_array(a->LU.a, b->LU.a, a->n * (a->n + 1) / 2));
        }
        ASSERT_EQ(a->F.nr, b->F.nr);
        if (a->F.ia != nullptr) {
            const Int nf = a->F.ia[a->F.nr] - 1;
            EXPECT_TRUE(same_array(a->F.ia, b->F.ia, a->F.nr + 1));
            EXPECT_TRUE(same_array(a->F.ja, b->F.ja, nf));
            EXPECT_TRUE(same_array(a->F.a, b->F.a, nf));
        }
    }
}

TEST(FactorDriverStorage, StartingSizeDoesNotChangeTheHierarchy) {
    for (double droptol : {0.01, 0.0}) {
        SCOPED_TRACE(droptol);
        DriverRun small(laplace2d(20, 20)), large(laplace2d(20, 20));
        for (DriverRun *r : {&small, &large}) {
            r->param->droptol = r->param->droptolS = droptol;
        }
        small.param->elbow = 0.1;
        large.param->elbow = 20;
        ASSERT_EQ(small.run(), 0);
        ASSERT_EQ(large.run(), 0);
        expect_same_hierarchy(small, large);
        // the returned elbow is the storage the hierarchy needed
        EXPECT_EQ(small.param->elbow, large.param->elbow);
        EXPECT_EQ(small.param->njlu, large.param->njlu);
        EXPECT_EQ(small.param->nalu, large.param->nalu);
    }
}

// Identity order, no scaling, the first ten unknowns as the block.
Int first_ten(CsrMatrix, double *, double *, Int *, Int *, Int *nB, FactorParams *) {
    *nB = 10;
    return 0;
}

// Ten diagonal unknowns, each coupled to two of a 50 x 50 remainder that
// fills less than half of its upper triangle: dense enough for the dense
// switch, but its packed factor needs more room than its entries use.
Csr sparse_block_dense_remainder() {
    const Csr r = random_spd(50, 0.45, 4);
    Dense d(60);
    const Dense dr = dense_from_upper(r);
    for (Int i = 0; i < 50; ++i)
        for (Int j = 0; j < 50; ++j) d(10 + i, 10 + j) = dr(i, j);
    for (Int i = 0; i < 10; ++i) {
        d(i, i) = 4.0;
        for (Int j : {10 + 3 * i, 11 + 4 * i}) d(i, j) = d(j, i) = 0.25;
    }
    return upper_from_dense(d);
}

// With the buffers kept as they grew, the returned elbow counts the storage
// requests: elbow0 per request of elbow0*(nnz+1) entries, plus
// shortfall/(nnz+1) + 0.0001 when a dense last level needed more than was
// left.
TEST(FactorDriverStorage, RequestsGrowInElbowSteps) {
    struct Case {
        const char *name;
        Csr matrix;
        double elbow, densefactor, droptol;
        bool first_block;
    };
    const Case cases[] = {
        {"no dense level", laplace2d(20, 20), 0.1, 0, 0.01, false},
        {"dense level", laplace2d(20, 20), 0.1, 3, 0.01, false},
        {"no dropping", laplace2d(20, 20), 0.1, 3, 0.0, false},
        {"larger elbow", laplace2d(20, 20), 1.5, 3, 0.0, false},
        {"dense shortfall", sparse_block_dense_remainder(), 1.0, 3, 0.01, true},
    };
    bool seen_requests = false, seen_shortfall = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Int n = c.matrix.n;
        const double nnzp = static_cast<double>(c.matrix.nnz() + 1);
        DriverRun run(c.matrix);
        run.param->elbow = c.elbow;
        run.param->dparam[korvane::DP_DENSEFACTOR] = c.densefactor;
        run.param->droptol = run.param->droptolS = c.droptol;
        run.param->flags |= korvane::KEEP_BUFFERS;
        if (c.first_block) {
            run.param->ordering = "test";
            run.param->firstreorder = first_ten;
            run.param->flags &= ~korvane::FINAL_PIVOTING;
        }
        ASSERT_EQ(run.run(), 0);

        Int need0 = static_cast<Int>(c.elbow * nnzp);
        double elbow0 = c.elbow;
        if (need0 < n + 1) {
            need0 = n + 1;
            elbow0 = static_cast<double>(n + 1) / nnzp + 0.0001;
        }
        const Int incr = std::max<Int>(static_cast<Int>(elbow0 * nnzp), n + 1);
        EXPECT_EQ(run.param->njlu, run.param->nalu);
        const Int grown = run.param->njlu - need0;
        const Int requests = grown / incr;
        const Int shortfall = grown % incr;
        double expect = elbow0 * static_cast<double>(1 + requests);
        if (shortfall > 0) {
            EXPECT_EQ(run.levels().back()->LU.ja, nullptr);  // only a dense level grows otherwise
            expect += static_cast<double>(shortfall) / nnzp + 0.0001;
            seen_shortfall = true;
        }
        EXPECT_NEAR(run.param->elbow, expect, 1e-12);
        if (requests > 0) seen_requests = true;
        // every level's factor still lies inside the grown buffers
        for (const LevelRecord *L : run.levels()) {
            if (L->LU.ja != nullptr) {
                EXPECT_LE((L->LU.ja - run.param->jlu) + L->LU.nnz, run.param->njlu);
            }
            EXPECT_LE((L->LU.a - run.param->alu) + (L->LU.ja ? L->LU.nnz : L->n * (L->n + 1) / 2),
                      run.param->nalu);
        }
    }
    EXPECT_TRUE(seen_requests);
    EXPECT_TRUE(seen_shortfall);
}

// A diagonal matrix needs exactly the n+1 row pointers: no request, and the
// smallest size is what an elbow 0 gives.
TEST(FactorDriverStorage, ElbowZeroGivesExactlyTheRowPointers) {
    Csr diag;
    diag.n = 30;
    for (Int i = 0; i < 30; ++i) {
        diag.ja.push_back(i + 1);
        diag.a.push_back(1.0 + static_cast<double>(i));
        diag.ia.push_back(i + 2);
    }
    DriverRun run(diag);
    run.param->elbow = 0;
    run.param->flags |= korvane::KEEP_BUFFERS;
    ASSERT_EQ(run.run(), 0);
    EXPECT_EQ(run.param->njlu, 31);
    EXPECT_EQ(run.param->nalu, 31);
    EXPECT_DOUBLE_EQ(run.param->elbow, 31.0 / 31.0 + 0.0001);
    ASSERT_EQ(run.prec->nlev, 1);
    EXPECT_EQ(run.prec->nB, 30);
}

// A second factorization with the same record reuses buffers that are large
// enough, but still starts from the computed size, so it grows the same way.
TEST(FactorDriverStorage, SecondFactorizationStartsFromComputedSize) {
    DriverRun first(laplace2d(15, 15));
    first.param->elbow = 0.1;
    first.param->flags |= korvane::KEEP_BUFFERS;
    ASSERT_EQ(first.run(), 0);
    const double elbow1 = first.param->elbow;
    const Int njlu1 = first.param->njlu;
    const Int nibuff1 = first.param->nibuff;
    DSPDAMGdelete(first.A, first.prec, first.param);  // keeps the buffers

    first.param->elbow = 0.1;
    ASSERT_EQ(first.run(), 0);
    EXPECT_EQ(first.param->elbow, elbow1);
    EXPECT_EQ(first.param->nibuff, nibuff1);
    // every request grows the larger buffer once more
    const Int need0 = first.m.n + 1;
    EXPECT_EQ(first.param->njlu - njlu1, njlu1 - need0);
    EXPECT_NE(first.param->jlu, nullptr);
}

TEST(FactorDriverStorage, UnusableElbowFallsBackToSmallestSize) {
    DriverRun reference(laplace2d(12, 12));
    ASSERT_EQ(reference.run(), 0);
    for (double elbow : {0.0, -3.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e-300}) {
        SCOPED_TRACE(elbow);
        DriverRun run(laplace2d(12, 12));
        run.param->elbow = elbow;
        ASSERT_EQ(run.run(), 0);
        EXPECT_TRUE(std::isfinite(run.param->elbow));
        EXPECT_EQ(run.param->elbow, reference.param->elbow);
        expect_same_hierarchy(run, reference);
    }
}

TEST(FactorDriverStorage, OptionWordFollowsFlagsAndCycle) {
    struct Case {
        const char *amg;
        Int presmoother;
        Int clear;
        Int optbits;
        Int iparam_flags;
        bool keeps_matrices;
    };
    const Int def = korvane::SPD_DEFAULT_FLAGS;
    const Case cases[] = {
        {"ilu", 1, 0, 0x8351, def, false},
        {"amli", 1, 0, 0x0351, def & ~korvane::DISCARDA, true},
        {"mg", 4, korvane::COARSE_REDUCE, 0x0351, def & ~korvane::DISCARDA, true},
        {"mg", 1, korvane::COARSE_REDUCE, 0x0311, def & ~korvane::DISCARDA & ~korvane::COARSE_REDUCE, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.amg << " presmoother " << c.presmoother);
        DriverRun run(laplace2d(15, 15));
        run.param->amg = c.amg;
        run.param->flags &= ~c.clear;
        run.param->iparam[korvane::IP_PRESMOOTHER] = c.presmoother;
        ASSERT_EQ(run.run(), 0);
        EXPECT_EQ(run.param->iparam[korvane::IP_OPTBITS], c.optbits);
        EXPECT_EQ(run.param->iparam[korvane::IP_FLAGS], c.iparam_flags);
        auto lv = run.levels();
        ASSERT_GE(lv.size(), 2u);
        for (size_t l = 0; l + 1 < lv.size(); ++l) {
            EXPECT_EQ(lv[l]->A.ia != nullptr, c.keeps_matrices) << l + 1;
            EXPECT_EQ(lv[l]->F.ia != nullptr, (c.optbits & korvane::COARSE_REDUCE) != 0) << l + 1;
        }
    }
}

}  // namespace

namespace {

// A static test vector: the option word carries MILU and STATV instead of
// ENSURESPD, and the vector is carried through every level.
TEST(FactorDriverStorage, StaticTestVectorReachesTheOptionWord) {
    const Csr input = laplace2d(20, 20);
    std::vector<double> tv(static_cast<size_t>(input.n), 1.0);
    DriverRun run(input);
    run.param->typetv = "static";
    run.param->tv = tv.data();
    ASSERT_EQ(run.run(), 0);
    const Int w = korvane::DROPTYPE | korvane::IMPROVED | korvane::COARSE_REDUCE | korvane::SIMPLESC |
                  korvane::MILU | korvane::STATV;
    EXPECT_EQ(run.param->iparam[korvane::IP_OPTBITS], w | korvane::DISCARDA);
    EXPECT_GE(run.prec->nlev, 2);
    // the caller's vector is left alone; the internal copy is released
    for (double v : tv) EXPECT_EQ(v, 1.0);
    EXPECT_EQ(run.param->testvector, nullptr);
    EXPECT_EQ(run.param->ntestvector, 0);
}

}  // namespace
