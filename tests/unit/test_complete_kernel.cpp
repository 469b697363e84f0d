// Complete LDL^T kernel: exact factors, console lines, zero pivots, input
// checks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/eformat.h"
#include "test_complete_kernel_run.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Tridiagonal matrix with each row stored off-diagonal first (the kernel
// sorts it).
Csr tridiagonal(Int n) {
    Csr c;
    c.n = n;
    for (Int k = 1; k <= n; ++k) {
        if (k < n) {
            c.ja.push_back(k + 1);
            c.a.push_back(-1.0 + 0.07 * static_cast<double>(k));
        }
        c.ja.push_back(k);
        c.a.push_back(2.0 + 0.3 * static_cast<double>(k % 3));
        c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
    }
    return c;
}

const Int kOptionSets[] = {0,
                           DROPTYPE,
                           DROPTYPE | IMPROVED | ENSURESPD,
                           SCTYPE,
                           SCTYPE | DROPTYPE | IMPROVED,
                           MILU,
                           MILU | SCTYPE,
                           ENSURESPD | SCTYPE};

template <class R> void check_tridiagonal() {
    const Int n = 9;
    const Csr A = tridiagonal(n);
    for (Int opt : kOptionSets) {
        for (Int lfil : {Int(1), n}) {
            SCOPED_TRACE(testing::Message() << "opt " << opt << " lfil " << lfil);
            KernelRun<R> r = run_kernel<R>(A, lfil, 0.0, opt);
            ASSERT_EQ(r.ierr, 0);
            ASSERT_EQ(r.irc, 0);
            EXPECT_EQ(r.jlu[0], n + 2);
            // d(k) = a(k,k) - a(k-1,k)^2 / d(k-1), in the kernel's operation
            // order, so the reciprocals agree bit for bit.
            R rec = 0, umin = 0, umax = 0;
            for (Int k = 1; k <= n; ++k) {
                R dk = static_cast<R>(2.0 + 0.3 * static_cast<double>(k % 3));
                if (k > 1) {
                    const R u = static_cast<R>(-1.0 + 0.07 * static_cast<double>(k - 1));
                    dk -= rec * u * u;
                    EXPECT_NEAR(static_cast<double>(dk),
                                (2.0 + 0.3 * (k % 3)) - std::pow(-1.0 + 0.07 * (k - 1), 2) / (1.0 / rec),
                                1e-5);
                }
                rec = 1 / dk;
                EXPECT_EQ(r.alu[static_cast<size_t>(k - 1)], rec) << "k " << k;
                umin = k == 1 ? rec : std::min(umin, rec);
                umax = k == 1 ? rec : std::max(umax, rec);
                if (k < n) {
                    ASSERT_EQ(row_length(r, k), 1);
                    const size_t q = static_cast<size_t>(r.jlu[static_cast<size_t>(k - 1)] - 1);
                    EXPECT_EQ(r.jlu[q], k + 1);
                    EXPECT_EQ(r.alu[q], static_cast<R>(-1.0 + 0.07 * static_cast<double>(k)));
                } else {
                    EXPECT_EQ(row_length(r, k), 0);
                }
            }
            EXPECT_EQ(r.out, "Dmin=" + format_e(umin) + ", Dmax=" + format_e(umax) + "\n");
            EXPECT_EQ(r.fillcap, n + 1 + (n - 1));
            // input rows are left sorted
            for (Int k = 1; k < n; ++k) EXPECT_EQ(r.ja[static_cast<size_t>(2 * (k - 1))], k);
        }
    }
}

}  // namespace

TEST(CompleteKernel, TridiagonalFollowsRecurrence) { check_tridiagonal<double>(); }
TEST(CompleteKernel, TridiagonalFollowsRecurrenceSingle) { check_tridiagonal<float>(); }

// Without dropping the factor is the exact L D L^T, whatever the options.
TEST(CompleteKernel, ExactFactorWithoutDropping) {
    struct M {
        const char *name;
        Csr a;
    };
    Csr bus;
    std::vector<M> mats = {{"laplace2d", laplace2d(6, 5)},
                           {"laplace3d", laplace3d(3)},
                           {"random_spd", random_spd(40, 0.15, 11)}};
    ASSERT_TRUE(read_matrix_market(matrix_path("bcsstk01.mtx"), bus));
    mats.push_back({"bcsstk01", bus});
    for (const M &m : mats) {
        const Dense A = dense_from_upper(m.a);
        for (Int opt : kOptionSets) {
            SCOPED_TRACE(testing::Message() << m.name << " opt " << opt);
            KernelRun<double> r = run_kernel<double>(m.a, m.a.n, 0.0, opt);
            ASSERT_EQ(r.ierr, 0);
            Dense L;
            std::vector<double> d;
            factor_to_dense(r, L, d);
            EXPECT_LE(max_abs_diff(ldlt_product(L, d), A), 1e-12 * max_abs(A));
            // rows sorted, strictly above the diagonal
            for (Int k = 1; k <= m.a.n; ++k)
                for (Int q = r.jlu[static_cast<size_t>(k - 1)]; q < r.jlu[static_cast<size_t>(k)]; ++q) {
                    const Int c = r.jlu[static_cast<size_t>(q - 1)];
                    EXPECT_GT(c, k);
                    if (q > r.jlu[static_cast<size_t>(k - 1)]) {
                        EXPECT_GT(c, r.jlu[static_cast<size_t>(q - 2)]);
                    }
                }
            EXPECT_NE(r.out.find("Dmin="), std::string::npos);
        }
        KernelRun<float> s = run_kernel<float>(m.a, m.a.n, 0.0, DROPTYPE | IMPROVED | ENSURESPD);
        ASSERT_EQ(s.ierr, 0);
        Dense L;
        std::vector<double> d;
        factor_to_dense(s, L, d);
        EXPECT_LE(max_abs_diff(ldlt_product(L, d), A), 1e-4 * max_abs(A)) << m.name;
    }
}

// The report line, and the warning with its four-character count field.
TEST(CompleteKernel, ConsoleLinesAreExact) {
    struct Case {
        Csr a;
        const char *expect;
        bool single = true;  // the same line in single precision
    };
    const Case cases[] = {
        {csr_from_rows({{{1, 2.0}}, {{2, 4.0}}, {{3, 0.5}}}),
         "Dmin=  2.5000E-01, Dmax=  2.0000E+00\n"},
        // 1e-120 is 0 in single precision
        {csr_from_rows({{{1, -8.0}}, {{2, 1e-120}}}), "Dmin= -1.2500E-01, Dmax=  1.0000+120\n", false},
        // row 2 without diagonal and without updates: shifted to 1 (its row is empty)
        {csr_from_rows({{{1, 3.0}}, {}}),
         "Dmin=  3.3333E-01, Dmax=  1.0000E+00\n"
         "!!! Warning:    1 zero pivots occured and have been shifted away!!!\n"},
    };
    for (const Case &c : cases) {
        KernelRun<double> r = run_kernel<double>(c.a, c.a.n, 0.0, DROPTYPE | IMPROVED | ENSURESPD);
        EXPECT_EQ(r.ierr, 0);
        EXPECT_EQ(r.out, c.expect);
        KernelRun<float> s = run_kernel<float>(c.a, c.a.n, 0.0, 0);
        if (c.single) {
            EXPECT_EQ(s.out, c.expect);
        }
    }
    // a count that does not fit the field
    Csr empty;
    empty.n = 12345;
    empty.ia.assign(static_cast<size_t>(empty.n + 1), 1);
    KernelRun<double> r = run_kernel<double>(empty, 0, 0.0, 0, empty.n + 1);
    EXPECT_EQ(r.out,
              "Dmin=  1.0000E+00, Dmax=  1.0000E+00\n"
              "!!! Warning: **** zero pivots occured and have been shifted away!!!\n");
}

// A zero pivot is shifted to (droptol + 0.0001) * umax; with PIVOTTYPE it ends
// the factorization with ierr = its step and no output.
template <class R> void check_zero_pivot() {
    // row 2 has no diagonal entry and receives no update
    const Csr A = csr_from_rows({{{1, 2.0}}, {{3, 3.0}}, {{3, 5.0}}});
    const R droptol = static_cast<R>(0.1);
    KernelRun<R> r = run_kernel<R>(A, 3, static_cast<double>(droptol), 0);
    ASSERT_EQ(r.ierr, 0);
    const R shift = static_cast<R>((static_cast<double>(droptol) + 0.0001) * 3.0);
    const R r2 = 1 / shift;
    const R r3 = 1 / (R(5) - r2 * R(3) * R(3));
    EXPECT_EQ(r.alu[0], R(0.5));
    EXPECT_EQ(r.alu[1], r2);
    EXPECT_EQ(r.alu[2], r3);
    ASSERT_EQ(row_length(r, 2), 1);
    EXPECT_EQ(r.out, "Dmin=" + format_e(r3) + ", Dmax=" + format_e(r2) +
                         "\n!!! Warning:    1 zero pivots occured and have been shifted away!!!\n");

    KernelRun<R> p = run_kernel<R>(A, 3, static_cast<double>(droptol), PIVOTTYPE);
    EXPECT_EQ(p.ierr, 2);
    EXPECT_EQ(p.irc, 0);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.fillcap, 5);  // MAXIWK: jlu(3) - 1 of the assembled row 2
    EXPECT_EQ(p.alu[0], R(0.5));
    EXPECT_EQ(p.alu[1], R(0));
}

TEST(CompleteKernel, ZeroPivotShift) { check_zero_pivot<double>(); }
TEST(CompleteKernel, ZeroPivotShiftSingle) { check_zero_pivot<float>(); }

// An all-zero row (umax = 0) still gets a positive pivot: the fallback 1.
TEST(CompleteKernel, ZeroPivotOfZeroRowGetsFallback) {
    const Csr A = csr_from_rows({{{1, 4.0}, {2, 0.0}}, {{2, 0.0}, {3, 0.0}}, {{3, 2.0}}});
    for (double droptol : {0.0, 0.5}) {
        KernelRun<double> r = run_kernel<double>(A, 3, droptol, ENSURESPD);
        ASSERT_EQ(r.ierr, 0);
        EXPECT_EQ(r.alu[1], 1.0);
        for (Int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(r.alu[static_cast<size_t>(k)]));
        EXPECT_NE(r.out.find("!!! Warning:    1 zero"), std::string::npos);
    }
}

TEST(CompleteKernel, InputChecks) {
    {  // lfil < 0: nothing else happens
        KernelRun<double> r = run_kernel<double>(csr_from_rows({{{2, 1.0}, {1, 2.0}}, {{2, 2.0}}}), -1, 0.0, 0);
        EXPECT_EQ(r.ierr, -4);
        EXPECT_EQ(r.irc, 0);
        EXPECT_EQ(r.ja[0], 2);  // not sorted
        EXPECT_EQ(r.jlu[0], -7);
        EXPECT_EQ(r.out, "");
    }
    {  // a column below the diagonal: rows up to that one are sorted
        const Csr A = csr_from_rows({{{3, 1.0}, {1, 4.0}}, {{3, 1.0}, {1, 1.0}}, {{4, 1.0}, {3, 4.0}}, {{4, 4.0}}});
        KernelRun<double> r = run_kernel<double>(A, 4, 0.0, 0);
        EXPECT_EQ(r.ierr, -1);
        EXPECT_EQ(r.irc, 0);
        EXPECT_EQ(r.ja, (std::vector<Int>{1, 3, 1, 3, 4, 3, 4}));
        EXPECT_EQ(r.a, (std::vector<double>{4.0, 1.0, 1.0, 1.0, 1.0, 4.0, 4.0}));
        EXPECT_EQ(r.out, "");
    }
    {  // a column beyond n
        KernelRun<double> r = run_kernel<double>(csr_from_rows({{{1, 1.0}}, {{2, 1.0}, {3, 1.0}}}), 2, 0.0, 0);
        EXPECT_EQ(r.ierr, -1);
    }
    {  // a decreasing row pointer
        Csr A = csr_from_rows({{{1, 1.0}}, {{2, 1.0}}});
        A.ia = {1, 3, 2};
        KernelRun<double> r = run_kernel<double>(A, 2, 0.0, 0);
        EXPECT_EQ(r.ierr, -1);
    }
    {  // n = 0: nothing to do
        Csr A;
        KernelRun<double> r = run_kernel<double>(A, 0, 0.0, 0, 0);
        EXPECT_EQ(r.ierr, 0);
        EXPECT_EQ(r.irc, 0);
        EXPECT_EQ(r.out, "");
    }
}
