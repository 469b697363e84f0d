// Failures of the multilevel factorization driver: every failing status
// releases the chain and the shared buffers and hands the caller's matrix
// back bit for bit; an allocation failure that propagates does the same.
// Run under AddressSanitizer these tests also show that nothing leaks and
// nothing is released twice.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "reorder/callbacks.h"
#include "test_factor_driver_fixture.h"

namespace {

using namespace korvane::test;
using korvane::Int;

// Identity order, no scaling, the first three unknowns as the block.
Int first_three(CsrMatrix, double *, double *, Int *, Int *, Int *nB, FactorParams *) {
    *nB = 3;
    return 0;
}

// B = 4I (3x3) coupled by 0.5 to a block whose Schur complement
// diag(2,-1,2) + 0.1 offdiag - 0.1875 ones is indefinite at its second
// leading minor; the remainder is full, so level 2 is factored dense.
Csr indefinite_remainder() {
    Dense d(6);
    for (Int i = 0; i < 3; ++i) d(i, i) = 4.0;
    for (Int i = 0; i < 3; ++i)
        for (Int j = 3; j < 6; ++j) d(i, j) = d(j, i) = 0.5;
    const double diag[3] = {2.0, -1.0, 2.0};
    for (Int i = 3; i < 6; ++i)
        for (Int j = 3; j < 6; ++j) d(i, j) = i == j ? diag[i - 3] : 0.1;
    return upper_from_dense(d);
}

Csr with_zero_diagonal() {
    Csr c = laplace2d(6, 6);
    c.a[c.ia[4] - 1] = 0.0;  // row 5: its diagonal comes first
    return c;
}

// Row 2 stores nothing (its diagonal is missing, its coupling to row 1 is
// stored in row 1).
Csr with_empty_row() {
    Csr c;
    c.n = 3;
    c.ia = {1, 3, 3, 4};
    c.ja = {1, 2, 3};
    c.a = {2.0, -1.0, 2.0};
    return c;
}

void expect_released(const DriverRun &run) {
    EXPECT_EQ(run.param->jlu, nullptr);
    EXPECT_EQ(run.param->alu, nullptr);
    EXPECT_EQ(run.param->njlu, 0);
    EXPECT_EQ(run.param->nalu, 0);
    EXPECT_EQ(run.param->ibuff, nullptr);
    EXPECT_EQ(run.param->dbuff, nullptr);
    EXPECT_EQ(run.prec->A.nr, 0);
    EXPECT_EQ(run.param->iparam[korvane::IP_SCALEOPTIONS] & korvane::CONTEXT_MASK, 0);
}

TEST(FactorDriverFailures, StatusReleasesChainAndRestoresMatrix) {
    struct Case {
        const char *name;
        Csr matrix;
        void (*options)(FactorParams *);
        Int expected;  // 0: any positive status
    };
    const Case cases[] = {
        {"zero diagonal", with_zero_diagonal(), [](FactorParams *) {}, -5},
        {"empty row", with_empty_row(), [](FactorParams *) {}, -5},
        {"empty row, no reordering", with_empty_row(),
         [](FactorParams *P) {
             P->ordering = "test";  // keeps the flags below
             P->flags &= ~(korvane::REORDER_FIRST | korvane::FINAL_PIVOTING);
         },
         -5},
        {"elbow beyond any size", laplace2d(8, 8), [](FactorParams *P) { P->elbow = 1e300; }, -2},
        {"indefinite dense remainder", indefinite_remainder(),
         [](FactorParams *P) {
             P->ordering = "test";
             P->firstreorder = P->levelreorder = first_three;
             P->flags &= ~korvane::FINAL_PIVOTING;
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Csr input = scramble_rows(c.matrix, 11);
        DriverRun run(input);
        c.options(run.param);
        const Int status = run.run();
        EXPECT_EQ(status, c.expected);
        EXPECT_TRUE(same_bits(run.m, input));
        expect_released(run);
    }
}

// A NaN or Inf in the input, in the test vector, or produced by the
// arithmetic ends the factorization with kNonFinite; the chain goes, the
// caller's matrix comes back. A dynamic run fails the same way in the
// continuation that meets it, and releases its saved state (leaks are
// caught by the sanitizer build).
TEST(FactorDriverFailures, NonFiniteValuesEndWithStatus) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        Csr matrix;
        const char *typetv;  // nullptr: no test vector
        Int nan_at;          // >= 0: the test vector gets a NaN there
        void (*options)(FactorParams *);
    };
    auto with_value = [](Csr c, Int k, double x) {
        c.a[k] = x;
        return c;
    };
    // 3-D Laplacian, fine/coarse split with the test vector of ones: on
    // level 2 the test-vector compensation of fully dropped rows cancels
    // their pivots to zero (the row times the test vector is zero), and the
    // reciprocal pivot is infinite
    auto breakdown = [](FactorParams *P) {
        P->FCpart = "yes";
        P->ordering = "metise";
        P->droptol = 0.1;
        P->droptolS = 0.01;
        P->condest = 50;
    };
    const Case cases[] = {
        {"NaN in the matrix", with_value(laplace2d(8, 8), 7, kNaN), nullptr, -1, [](FactorParams *) {}},
        {"Inf on the diagonal", with_value(laplace2d(8, 8), 0, HUGE_VAL), nullptr, -1, [](FactorParams *) {}},
        {"NaN in the static test vector", laplace2d(20, 20), "static", 2, [](FactorParams *) {}},
        {"NaN in the matrix (mixed precision)", with_value(laplace2d(8, 8), 7, kNaN), nullptr, -1,
         [](FactorParams *P) { P->mixedprecision = 1; }},
        {"Inf beside entries beyond the single range (mixed precision)",
         with_value(with_value(laplace2d(8, 8), 0, 1e39), 3, HUGE_VAL), nullptr, -1,
         [](FactorParams *P) { P->mixedprecision = 1; }},
        {"pivots cancelled by the compensation", laplace3d(12), "static", -1, breakdown},
        {"the same, dynamic test vector", laplace3d(12), "dynamic", -1, breakdown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // rows in order, as the gateway converts them: the cancellation to
        // exactly zero depends on the order of the sums
        const Csr &input = c.matrix;
        DriverRun run(input);
        std::vector<double> tv(static_cast<size_t>(input.n), 1.0);
        if (c.nan_at >= 0) tv[c.nan_at] = kNaN;
        if (c.typetv != nullptr) {
            run.param->typetv = c.typetv;
            run.param->tv = tv.data();
        }
        c.options(run.param);
        Int stops = 0;
        // a dynamic run continues with the vector handed out
        while (run.run() == 0 && run.param->interruptflag == -1) ++stops;
        EXPECT_EQ(run.status, korvane::kNonFinite);
        if (!std::strcmp(c.typetv ? c.typetv : "", "dynamic")) {
            EXPECT_EQ(stops, 2);  // level 1 and level 2 opened, level 2 fails
        }
        EXPECT_EQ(run.param->resumeflag, 0);
        EXPECT_EQ(run.param->interruptflag, 0);
        EXPECT_TRUE(same_bits(run.m, input));
        expect_released(run);
    }
}

// No scaling, the reversed order, the first three positions as the block.
Int reversed_first_three(CsrMatrix A, double *, double *, Int *p, Int *invq, Int *nB, FactorParams *) {
    for (Int k = 1; k <= A.nr; ++k) {
        p[k - 1] = A.nr + 1 - k;
        invq[A.nr - k] = k;
    }
    *nB = 3;
    return 0;
}

// indefinite_remainder with its rows and columns reversed: the diagonal
// entry -1 that makes the remainder indefinite sits in row 2.
Csr reversed_indefinite_remainder() {
    const Dense d = dense_from_upper(indefinite_remainder());
    Dense r(6);
    for (Int i = 0; i < 6; ++i)
        for (Int j = 0; j < 6; ++j) r(i, j) = d(5 - i, 5 - j);
    return upper_from_dense(r);
}

// SPD blocks around the indefinite block [1 2; 2 1] in rows 37 and 38.
Csr block_with_indefinite_pair() {
    const Csr a = laplace2d(6, 6), b = laplace2d(4, 4);
    std::vector<std::vector<std::pair<Int, double>>> rows;
    auto append = [&rows](const Csr &c, Int offset) {
        for (Int i = 0; i < c.n; ++i) {
            rows.emplace_back();
            for (Int k = c.ia[i] - 1; k < c.ia[i + 1] - 1; ++k) rows.back().push_back({c.ja[k] + offset, c.a[k]});
        }
    };
    append(a, 0);
    rows.push_back({{37, 1.0}, {38, 2.0}});
    rows.push_back({{38, 1.0}});
    append(b, 38);
    return csr_from_rows(rows);
}

// A pivot <= 0 that a finished level would hold, the failing column of a
// dense last level, and a zero diagonal entry of a level matrix that its
// scaling refuses all end the factorization and say where: the row of the
// input matrix, the level, the pivot. In mixed precision the single
// records say the same (a single run has no callbacks of a test).
TEST(FactorDriverFailures, PivotsNotPositiveAreNamed) {
    struct Case {
        const char *name;
        Csr matrix;
        void (*options)(FactorParams *);
        Int status;
        Int row_lo, row_hi;  // the row named lies in [row_lo, row_hi]
        Int level;           // 0: any
        double value;        // NaN: any value < 0
        bool own_callbacks = false;
    };
    constexpr double kNegative = std::numeric_limits<double>::quiet_NaN();
    auto droptol0 = [](FactorParams *P) { P->droptol = P->droptolS = 0; };
    const Case cases[] = {
        {"2x2 indefinite", csr_from_rows({{{1, 1.0}, {2, 2.0}}, {{2, 1.0}}}), droptol0, korvane::kNotPositive, 2,
         2, 1, -3.0},
        {"indefinite block among SPD ones", block_with_indefinite_pair(), droptol0, korvane::kNotPositive, 37,
         38, 0, kNegative},
        {"indefinite block, default options", block_with_indefinite_pair(), [](FactorParams *) {},
         korvane::kNotPositive, 37, 38, 0, kNegative},
        // the row of the diagonal entry -1, found through the level order
        // (column 2 of the remainder is position 5 of level 1)
        {"indefinite dense remainder", indefinite_remainder(),
         [](FactorParams *P) {
             P->ordering = "test";
             P->firstreorder = P->levelreorder = first_three;
             P->flags &= ~korvane::FINAL_PIVOTING;
         },
         2, 5, 5, 2, kNegative, true},
        {"indefinite dense remainder, reversed order", reversed_indefinite_remainder(),
         [](FactorParams *P) {
             P->ordering = "test";
             P->firstreorder = P->levelreorder = reversed_first_three;
             P->flags &= ~korvane::FINAL_PIVOTING;
         },
         2, 2, 2, 2, kNegative, true},
        {"zero diagonal", with_zero_diagonal(), [](FactorParams *) {}, -5, 5, 5, 1, 0.0},
    };
    for (const Case &c : cases) {
        for (const Int mixed : {0, 1}) {
            if (mixed && c.own_callbacks) continue;  // the single run orders by its own
            SCOPED_TRACE(std::string(c.name) + (mixed ? ", mixed precision" : ""));
            const Csr input = scramble_rows(c.matrix, 5);
            DriverRun run(input);
            c.options(run.param);
            run.param->mixedprecision = mixed;
            EXPECT_EQ(run.run(), c.status);
            const korvane::PivotBreakdown &b = run.param->breakdown;
            EXPECT_GE(b.row, c.row_lo);
            EXPECT_LE(b.row, c.row_hi);
            if (c.level != 0) {
                EXPECT_EQ(b.level, c.level);
            }
            if (std::isnan(c.value)) {
                EXPECT_LT(b.value, 0.0);
            } else {
                EXPECT_EQ(b.value, c.value);
            }
            EXPECT_TRUE(same_bits(run.m, input));
            expect_released(run);
        }
    }
}

// The same options on SPD matrices: no breakdown is named, also where the
// last level shifts a zero pivot.
TEST(FactorDriverFailures, PositiveDefiniteMatricesNameNoBreakdown) {
    const Csr matrices[] = {laplace2d(12, 12), laplace3d(6), random_spd(60, 0.1, 3)};
    for (const Csr &m : matrices) {
        for (const Int mixed : {0, 1}) {
            DriverRun run(m);
            run.param->mixedprecision = mixed;
            run.param->breakdown.row = 7;  // what a previous run left
            EXPECT_EQ(run.run(), 0);
            EXPECT_EQ(run.param->breakdown.row, 0);
        }
    }
}

// Throws an allocation failure from the reordering of level 2.
Int amd_failing_later(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                      FactorParams *param) {
    if (param->iparam[korvane::IP_SCALEOPTIONS] & korvane::CONTEXT_LATER)
        korvane::alloc_array<double>(-1, "test:level 2");
    return DGNLperm_amd(A, rowscal, colscal, p, invq, nB, param);
}

TEST(FactorDriverFailures, AllocationFailureReleasesChainAndRestoresMatrix) {
    for (bool discard : {true, false}) {
        SCOPED_TRACE(discard ? "DISCARDA" : "kept matrices");
        const Csr input = scramble_rows(laplace2d(20, 20), 2);
        DriverRun run(input);
        run.param->ordering = "test";
        run.param->firstreorder = run.param->levelreorder = amd_failing_later;
        run.param->flags &= ~korvane::FINAL_PIVOTING;
        run.param->dparam[korvane::DP_DENSEFACTOR] = 0;  // level 2 is reordered
        if (!discard) run.param->flags &= ~korvane::DISCARDA;
        EXPECT_THROW(run.run(), korvane::AllocError);
        EXPECT_TRUE(same_bits(run.m, input));
        expect_released(run);
        // the first record may be released by the caller alone now
        EXPECT_EQ(run.prec->nlev, 2);
    }
}

}  // namespace
