// Plain Crout ILU kernel (dgnliluc_/sgnliluc_): exact factors without
// dropping, drop rules, fill limit, compensation, zero pivots, statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "factor/gnl_kernels.h"
#include "test_gnl_kernels_support.h"

using namespace korvane::test;

namespace {

// Everything the kernel reads or writes lives in this struct, so a test can inspect the factor and
// the work arrays after the call. The 99 in ierr is no status that a test expects, so a kernel
// that left it unset would show up.
template <class R> struct IlucRun {
    TypedCsr<R> A;
    std::vector<R> alu, dwork;
    std::vector<Int> jlu, ustart, iwork;
    Int ierr = 99;
    std::string out;
};

// Two overloads on the value type let the run_iluc template reach the double or the single kernel
// with one call. All arguments go by non-const pointer, which is why run_iluc passes local copies
// of the scalars.
void call_iluc(Int *n, double *a, Int *ja, Int *ia, Int *lfil, double *dt, Int *ob, double *alu,
               Int *jlu, Int *us, Int *cap, double *dw, Int *iw, Int *ierr) {
    dgnliluc_(n, a, ja, ia, lfil, dt, ob, alu, jlu, us, cap, dw, iw, ierr);
}
void call_iluc(Int *n, float *a, Int *ja, Int *ia, Int *lfil, float *dt, Int *ob, float *alu,
               Int *jlu, Int *us, Int *cap, float *dw, Int *iw, Int *ierr) {
    sgnliluc_(n, a, ja, ia, lfil, dt, ob, alu, jlu, us, cap, dw, iw, ierr);
}

// Allocates the arrays, runs the kernel once and returns them with the captured output. A negative
// cap selects the default capacity. The estimates, if given, are written behind the first n values
// of dwork, so at most 4n of them fit.
template <class R>
IlucRun<R> run_iluc(const Csr &c, Int lfil, double droptol, Int optbits, Int cap = -1,
                    const std::vector<R> *estimates = nullptr) {
    IlucRun<R> r;
    r.A = typed_copy<R>(c);
    Int n = c.n;
    // Room for a factor without any dropping: n + 1 leading positions plus n(n-1) off-diagonal
    // entries. For n = 3 that needs 10 positions and this gives 23.
    if (cap < 0) cap = n + 2 + 2 * n * n;
    r.alu.assign(static_cast<size_t>(cap), R(0));
    r.jlu.assign(static_cast<size_t>(cap), 0);
    r.ustart.assign(static_cast<size_t>(n), 0);
    r.dwork.assign(static_cast<size_t>(5 * n), R(0));
    // Filled with -7 rather than 0, so a kernel that counted on a zeroed integer work array would
    // go wrong here.
    r.iwork.assign(static_cast<size_t>(11 * n), -7);
    if (estimates)
        for (size_t i = 0; i < estimates->size(); ++i) r.dwork[static_cast<size_t>(n) + i] = (*estimates)[i];
    R dt = static_cast<R>(droptol);
    // The kernel reports shifted pivots on stdout, so the text is captured and kept in r.out for
    // exact comparison.
    testing::internal::CaptureStdout();
    call_iluc(&n, r.A.a.data(), r.A.ja.data(), r.A.ia.data(), &lfil, &dt, &optbits, r.alu.data(),
              r.jlu.data(), r.ustart.data(), &cap, r.dwork.data(), r.iwork.data(), &r.ierr);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// Largest entry of the error relative to the largest entry of the matrix; the matrix must have a
// nonzero entry.
double rel_residual(const Csr &c, const Dense &prod) {
    const Dense a = dense_from_csr(c);
    return max_abs_diff(a, prod) / max_abs(a);
}

struct ExactCase {
    const char *name;
    Int optbits;
};

class GnlIlucExact : public testing::TestWithParam<ExactCase> {};

// With lfil = n and droptol = 0 neither the fill limit nor the threshold removes anything, so
// under each option set the product of the factors must give back the matrix up to rounding.
TEST_P(GnlIlucExact, NoDroppingReproducesTheMatrix) {
    const Int ob = GetParam().optbits;
    for (const Csr &c : {random_general_dd(40, 0.12, 3u), random_general_dd(25, 0.3, 11u),
                         convdiff2d(7, 6, 0.4, -0.3)}) {
        auto r = run_iluc<double>(c, c.n, 0.0, ob);
        ASSERT_EQ(r.ierr, 0);
        EXPECT_LT(rel_residual(c, product_from_factor<double>(c.n, r.alu, r.jlu, r.ustart)), 1e-12)
            << GetParam().name;
        // parts sorted by increasing index, strictly below/right of the step
        for (Int k = 1; k <= c.n; ++k) {
            // Positions are 1-based: step k keeps its L part in b..u-1 and its U part in u..e-1,
            // where e is also the start of step k + 1. For a full 3 x 3 matrix step 1 has b = 5, u
            // = 7, e = 9.
            const Int b = r.jlu[static_cast<size_t>(k - 1)], u = r.ustart[static_cast<size_t>(k - 1)],
                      e = r.jlu[static_cast<size_t>(k)];
            for (Int q = b; q < u; ++q) {
                EXPECT_GT(r.jlu[static_cast<size_t>(q - 1)], k);
                if (q > b) {
                    EXPECT_GT(r.jlu[static_cast<size_t>(q - 1)], r.jlu[static_cast<size_t>(q - 2)]);
                }
            }
            for (Int q = u; q < e; ++q) {
                EXPECT_GT(r.jlu[static_cast<size_t>(q - 1)], k);
                if (q > u) {
                    EXPECT_GT(r.jlu[static_cast<size_t>(q - 1)], r.jlu[static_cast<size_t>(q - 2)]);
                }
            }
        }
    }
}

// The name becomes the suffix of the test name, so it must be unique and consist of letters,
// digits and underscores. The values combine bits, for example 0x15 = 0x10 + 0x4 + 0x1.
INSTANTIATE_TEST_SUITE_P(Options, GnlIlucExact,
                         testing::Values(ExactCase{"plain", 0}, ExactCase{"sctype", 0x4},
                                         ExactCase{"droptype", 0x1},
                                         ExactCase{"droptype_improved", 0x11},
                                         ExactCase{"droptype_sctype_improved", 0x15},
                                         ExactCase{"milu", 0x20}),
                         [](const testing::TestParamInfo<ExactCase> &i) { return std::string(i.param.name); });

TEST(GnlIluc, FillLimitAndDroppingThinTheFactor) {
    const Csr c = convdiff2d(9, 8, 0.3, 0.2);
    for (Int ob : {Int(0), Int(0x4), Int(0x1), Int(0x15), Int(0x20), Int(0x24)}) {
        for (Int lfil : {Int(0), Int(1), Int(3)}) {
            auto r = run_iluc<double>(c, lfil, 1e-2, ob);
            ASSERT_EQ(r.ierr, 0);
            for (Int k = 1; k <= c.n; ++k) {
                const Int b = r.jlu[static_cast<size_t>(k - 1)], u = r.ustart[static_cast<size_t>(k - 1)],
                          e = r.jlu[static_cast<size_t>(k)];
                // The limit holds for the L part and the U part separately, so a step may store up
                // to 2 * lfil entries; lfil = 0 leaves just the pivots.
                EXPECT_LE(u - b, lfil) << ob;
                EXPECT_LE(e - u, lfil) << ob;
            }
            // With bit 0x20 dropped entries are added to the diagonal, which changes the product
            // on purpose, so the residual is judged without that bit and at the largest limit.
            if (lfil == 3 && !(ob & 0x20)) {
                const double res = rel_residual(c, product_from_factor<double>(c.n, r.alu, r.jlu, r.ustart));
                EXPECT_LT(res, 0.5) << ob;
                EXPECT_GT(res, 0.0) << ob;
            }
        }
    }
}

// 2 x 2 cases of the drop rule: the L entry f and the U entry e of step 1
// with pivot 4 and droptol 0.1 (thresholds 0.4).
struct DropCase {
    double e, f;
    bool keepL, keepU;
};

TEST(GnlIluc, DropRuleOnTwoByTwo) {
    // In the last case f = 0.3 is below 0.4, but its update of the second pivot, 8.0 * 0.3 / 4 =
    // 0.6, is not, so L stays. In the second case the same product is 0.0375 and the small U entry
    // goes.
    const DropCase cases[] = {
        {0.3, 0.3, false, false},  // both small
        {0.3, 0.5, true, false},   // L above the threshold; U small
        {0.5, 0.3, false, true},   // U above the threshold
        {8.0, 0.3, true, true},    // L small but its product with U large
    };
    for (const DropCase &dc : cases) {
        Csr c;
        c.n = 2;
        c.ia = {1, 3, 5};
        // Row 1 stores its off-diagonal entry before the diagonal, so the kernel has to find the
        // pivot by column index.
        c.ja = {2, 1, 1, 2};
        c.a = {dc.e, 4.0, dc.f, 4.0};
        auto r = run_iluc<double>(c, 2, 0.1, 0);
        ASSERT_EQ(r.ierr, 0);
        EXPECT_EQ(r.ustart[0] - r.jlu[0], dc.keepL ? 1 : 0) << dc.e << " " << dc.f;
        EXPECT_EQ(r.jlu[1] - r.ustart[0], dc.keepU ? 1 : 0) << dc.e << " " << dc.f;
        // The second pivot is updated only if both entries survive: 4 - 0.6 = 3.4 in the last
        // case, and a plain 4 in the others. alu holds the inverse pivots.
        const double d2 = 4.0 - ((dc.keepL && dc.keepU) ? dc.e * dc.f / 4.0 : 0.0);
        EXPECT_NEAR(r.alu[1], 1.0 / d2, 1e-15);
    }
}

TEST(GnlIluc, MiluWithoutFillMovesEverythingToDiagonals) {
    Csr c;
    c.n = 2;
    c.ia = {1, 3, 5};
    c.ja = {1, 2, 1, 2};
    c.a = {4.0, 1.0, 2.0, 5.0};
    // lfil = 0 drops both off-diagonal entries although droptol is 0. Each is added to the
    // diagonal of its own row, so the row sums 5 and 7 of the matrix are kept.
    auto r = run_iluc<double>(c, 0, 0.0, 0x20);
    ASSERT_EQ(r.ierr, 0);
    EXPECT_DOUBLE_EQ(r.alu[0], 1.0 / 5.0);  // pivot 4 + U entry 1
    EXPECT_DOUBLE_EQ(r.alu[1], 1.0 / 7.0);  // 5 + L entry 2
    EXPECT_EQ(r.jlu[2], r.jlu[0]);          // nothing stored
}

Csr zero_pivot_matrix() {
    Csr c;  // row 1 without diagonal, its L column holds 10
    c.n = 2;
    c.ia = {1, 2, 4};
    c.ja = {2, 1, 2};
    c.a = {1.0, 10.0, 1.0};
    return c;
}

TEST(GnlIluc, ZeroPivotIsShiftedAndReported) {
    auto r = run_iluc<double>(zero_pivot_matrix(), 2, 0.5, 0);
    ASSERT_EQ(r.ierr, 0);
    // The shift is (droptol + 1e-4) times the 10 in the L column, here 5.001; the U entry 1 does
    // not enter.
    EXPECT_DOUBLE_EQ(r.alu[0], 1.0 / ((0.5 + 1e-4) * 10.0));
    EXPECT_EQ(r.out, "!!! Warning:      1 zero pivots occured and have been shifted away!!!\n");
    // Bit 0x2 turns the shift off: the kernel stops with status 1 and prints nothing.
    auto p = run_iluc<double>(zero_pivot_matrix(), 2, 0.5, 0x2);
    EXPECT_EQ(p.ierr, 1);
    EXPECT_EQ(p.out, "");
    // single precision: the shift is formed in double and rounded once
    auto s = run_iluc<float>(zero_pivot_matrix(), 2, 0.5, 0);
    ASSERT_EQ(s.ierr, 0);
    EXPECT_EQ(s.alu[0], 1.0f / 5.00099993f);
    Csr one;
    one.n = 1;
    one.ia = {1, 2};
    one.ja = {1};
    one.a = {0.0};
    // With droptol = 0 the 1e-4 alone keeps the pivot away from zero, giving a shift of 0.001.
    auto z = run_iluc<float>(zero_pivot_matrix(), 2, 0.0, 0);
    EXPECT_EQ(z.alu[0], 1.0f / static_cast<float>(1e-4 * 10.0));
    // a zero pivot with an empty column stays nonzero (shift of 1 times the factor)
    auto e = run_iluc<double>(one, 1, 0.0, 0);
    ASSERT_EQ(e.ierr, 0);
    EXPECT_TRUE(std::isfinite(e.alu[0]));
}

TEST(GnlIluc, StatusCodes) {
    const Csr good = random_general_dd(6, 0.4, 5u);
    EXPECT_EQ(run_iluc<double>(good, -1, 0.0, 0).ierr, -4);
    Csr empty = good;  // row 3 emptied
    {
        const Int s = empty.ia[2], e = empty.ia[3];
        empty.ja.erase(empty.ja.begin() + (s - 1), empty.ja.begin() + (e - 1));
        empty.a.erase(empty.a.begin() + (s - 1), empty.a.begin() + (e - 1));
        // ia[2] stays as the start of row 3, while ia[3] drops from e to s, which gives row 3
        // length zero and moves the later rows along with their entries.
        for (size_t i = 3; i < empty.ia.size(); ++i) empty.ia[i] -= e - s;
    }
    EXPECT_EQ(run_iluc<double>(empty, 6, 0.0, 0).ierr, -1);
    Csr bad = good;
    // 7 is one past the order 6, and the 0 below is one under the first valid index; both ends of
    // the range are tried.
    bad.ja[2] = 7;
    EXPECT_EQ(run_iluc<double>(bad, 6, 0.0, 0).ierr, -1);
    bad.ja[2] = 0;
    EXPECT_EQ(run_iluc<double>(bad, 6, 0.0, 0).ierr, -1);
    EXPECT_EQ(run_iluc<double>(good, 6, 0.0, 0, 6).ierr, -2);  // fillcap <= n
    // a full 3 x 3: column 1 needs positions 5..6, row 1 then 7..8
    Csr full;
    full.n = 3;
    full.ia = {1, 4, 7, 10};
    full.ja = {1, 2, 3, 1, 2, 3, 1, 2, 3};
    full.a = {5, 1, 1, 1, 5, 1, 1, 1, 5};
    // The status tells which part ran out of room: -2 for an L column, -3 for a U row. Raising the
    // capacity moves the failure along the steps until 10 positions hold the whole factor.
    EXPECT_EQ(run_iluc<double>(full, 3, 0.0, 0, 5).ierr, -2);
    EXPECT_EQ(run_iluc<double>(full, 3, 0.0, 0, 7).ierr, -3);
    EXPECT_EQ(run_iluc<double>(full, 3, 0.0, 0, 8).ierr, -2);  // column 2 at 9
    EXPECT_EQ(run_iluc<double>(full, 3, 0.0, 0, 9).ierr, -3);  // row 2 at 10
    EXPECT_EQ(run_iluc<double>(full, 3, 0.0, 0, 10).ierr, 0);
}

TEST(GnlIluc, RunningEstimatesAreAtLeastOneAndOneForDiagonal) {
    Csr diag;
    diag.n = 4;
    for (Int i = 1; i <= 4; ++i) {
        // Only row ends are appended to ia, so the leading 1 has to be there already in a fresh
        // Csr.
        diag.ja.push_back(i);
        diag.a.push_back(1.0 + static_cast<double>(i));
        diag.ia.push_back(i + 1);
    }
    auto r = run_iluc<double>(diag, 4, 0.1, 0x1);
    ASSERT_EQ(r.ierr, 0);
    // The 2n estimates sit in dwork from position n on. A diagonal matrix has identity factors, so
    // they all equal exactly 1.
    for (Int i = 0; i < 8; ++i) EXPECT_EQ(r.dwork[static_cast<size_t>(4 + i)], 1.0);
    const Csr c = convdiff2d(6, 6, 0.6, 0.1);
    auto e = run_iluc<double>(c, 5, 1e-3, 0x11);
    ASSERT_EQ(e.ierr, 0);
    for (Int i = 0; i < 2 * c.n; ++i) {
        EXPECT_GE(e.dwork[static_cast<size_t>(c.n + i)], 1.0);
        EXPECT_TRUE(std::isfinite(e.dwork[static_cast<size_t>(c.n + i)]));
    }
    // the caller's estimates scale the thresholds: huge estimates keep more
    std::vector<double> big(static_cast<size_t>(2 * c.n), 1e6), one(static_cast<size_t>(2 * c.n), 1.0);
    // lfil = n removes the fill limit, so the two runs differ only through the estimates. jlu[n]
    // is one past the last used position, hence a larger value means more stored entries.
    auto kb = run_iluc<double>(c, c.n, 1e-2, 0x9, -1, &big);
    auto k1 = run_iluc<double>(c, c.n, 1e-2, 0x9, -1, &one);
    ASSERT_EQ(kb.ierr, 0);
    ASSERT_EQ(k1.ierr, 0);
    EXPECT_GT(kb.jlu[static_cast<size_t>(c.n)], k1.jlu[static_cast<size_t>(c.n)]);
}

// Without dropping both precisions compute the same factorization, so their products may differ by
// single-precision rounding alone; 1e-5 leaves room for its accumulation over 30 steps.
TEST(GnlIluc, SingleAgreesWithDouble) {
    const Csr c = random_general_dd(30, 0.15, 21u);
    auto d = run_iluc<double>(c, 30, 0.0, 0x1);
    auto s = run_iluc<float>(c, 30, 0.0, 0x1);
    ASSERT_EQ(d.ierr, 0);
    ASSERT_EQ(s.ierr, 0);
    const Dense pd = product_from_factor<double>(c.n, d.alu, d.jlu, d.ustart);
    const Dense ps = product_from_factor<float>(c.n, s.alu, s.jlu, s.ustart);
    EXPECT_LT(max_abs_diff(pd, ps) / max_abs(pd), 1e-5);
    EXPECT_LT(rel_residual(c, ps), 1e-5);
}

}  // namespace
