// The weighted matching group: maximum transversal, bottleneck (two
// methods), minimum cost with duals, the driver's checks and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "reorder/mc21.h"
#include "reorder/mc64.h"
#include "test_matching_support.h"

using mtest::Cols;
using Dn = std::vector<std::vector<double>>;

namespace {

// Result of one driver call. num starts at -1, cperm at -99 and dw at -7, values that show up in a
// failed comparison if the driver left the output untouched.
struct MatchRun {
    Int info[10] = {};
    Int num = -1;
    std::vector<Int> cperm;
    std::vector<double> dw;
};

// The matrix comes in by value because the driver takes plain pointers, so the same Cols can serve
// several jobs in a row without one run affecting the next.
MatchRun run_job(Int job, Cols c, Int ctrl4 = 0) {
    MatchRun r;
    Int n = c.n, ne = c.ne();
    // One size serves the five jobs. JOB 5 asks for 3n + ne doubles, as the argument test below
    // shows, so ldw leaves 5 to spare; dw keeps that full length, with row values in the first n
    // places and column values in the next n.
    Int liw = 10 * n + ne + 5, ldw = 3 * n + ne + 5;
    std::vector<Int> iw(liw);
    r.dw.assign(ldw, -7.0);
    r.cperm.assign(n, -99);
    Int ctrl[10];
    mc64id_(ctrl);
    // A unit of -1 silences errors and warnings, so a singular matrix prints nothing and is seen
    // only through info. It has to follow mc64id_, which sets both units to 6.
    ctrl[0] = ctrl[1] = -1;
    // 0 keeps the driver's check of row indices and duplicates; a non-zero value skips it.
    ctrl[3] = ctrl4;
    mc64ad_(&job, &n, &ne, c.ip.data(), c.irn.data(), c.a.data(), &r.num, r.cperm.data(), &liw, iw.data(), &ldw,
            r.dw.data(), ctrl, r.info);
    return r;
}

// |CPERM| is a permutation, every true pair (positive for JOB 1, any
// positive entry otherwise) is a stored entry, and NUM counts them.
void expect_valid_matching(const Cols &c, const MatchRun &r, Int job) {
    const Int n = c.n;
    std::vector<char> seen(n + 1, 0);
    Int pairs = 0;
    for (Int i = 1; i <= n; ++i) {
        // The sign only marks a completed pair, so the permutation test works on absolute values.
        // The range assertions must come before seen[j] and c.ip[j] are indexed; when one fails it
        // leaves this helper only, and the calling test goes on.
        const Int j = std::llabs(r.cperm[i - 1]);
        ASSERT_GE(j, 1);
        ASSERT_LE(j, n);
        EXPECT_FALSE(seen[j]) << "column " << j << " twice";
        seen[j] = 1;
        // For jobs 2 to 5 a negative value is a row filled in to complete the permutation, which
        // need not be a stored entry. JOB 1 gives such rows a positive column, so there the lookup
        // below decides what counts as a pair.
        if (job != 1 && r.cperm[i - 1] < 0) continue;
        bool stored = false;
        // ip and irn are 1-based: column j occupies positions ip[j-1] to ip[j]-1, hence the k - 1
        // in the access.
        for (Int k = c.ip[j - 1]; k < c.ip[j]; ++k) stored |= c.irn[k - 1] == i;
        if (stored) ++pairs;
        if (job != 1) { EXPECT_TRUE(stored) << "row " << i << " col " << j; }
    }
    EXPECT_EQ(pairs, r.num);
}

// Magnitude of an entry, with 0-based indices; the matching weighs entries without their sign.
double at(const Dn &d, Int i, Int j) { return std::fabs(d[i][j]); }

}  // namespace

// cperm[i] is the 1-based column given to row i+1. In the last case column 2 holds rows 1 and 2
// and can serve just one of them, so num is 2 and row 2 receives the empty column 1.
TEST(MatchingTransversal, SmallCases) {
    struct Case {
        Dn d;
        Int num;
        std::vector<Int> cperm;
    } cases[] = {
        {{{5}}, 1, {1}},
        {{{1, 1}, {0, 0}}, 1, {1, 2}},  // both columns hold only row 1
        {{{1, 1}, {1, 0}}, 2, {2, 1}},  // look-ahead in column 1 finds row 2
        {{{0, 1, 0}, {0, 1, 0}, {0, 0, 1}}, 2, {2, 1, 3}},  // empty column 1 completed
    };
    for (auto &cs : cases) {
        Cols c = mtest::from_dense(cs.d);
        MatchRun r = run_job(1, c);
        EXPECT_EQ(r.num, cs.num);
        EXPECT_EQ(r.cperm, cs.cperm);
        // INFO(1) = 1 is the warning for a structurally singular matrix, here whenever fewer than
        // n pairs were found.
        EXPECT_EQ(r.info[0], cs.num < c.n ? 1 : 0);
    }
}

// The column extents come from ip and lenc, so passing 1 in place of the true entry count must not
// change the permutation.
TEST(MatchingTransversal, ResultIndependentOfNe) {
    Cols c = mtest::from_dense(mtest::random_dense(12, 0.2, true, 3));
    std::vector<Int> lenc(c.n), cp1(c.n), cp2(c.n), iw(4 * c.n);
    for (Int j = 0; j < c.n; ++j) lenc[j] = c.ip[j + 1] - c.ip[j];
    Int n = c.n, ne1 = c.ne(), ne2 = 1, num1, num2;
    mc21ad_(&n, c.irn.data(), &ne1, c.ip.data(), lenc.data(), cp1.data(), &num1, iw.data());
    mc21ad_(&n, c.irn.data(), &ne2, c.ip.data(), lenc.data(), cp2.data(), &num2, iw.data());
    EXPECT_EQ(cp1, cp2);
    EXPECT_EQ(num1, 12);
}

// Every criterion gives a perfect matching on nonsingular random patterns
// and the structural rank otherwise, with |CPERM| a permutation.
TEST(MatchingDriver, PerfectOrStructuralRank) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        // Orders run from 6 to 35. Each third seed uses a thinner pattern with no forced full
        // rank, though it may still reach rank n by chance; the expected value is therefore the
        // computed rank, not the flag.
        const Int n = 5 + seed % 40;
        const bool nonsing = seed % 3 != 0;
        Dn d = mtest::random_dense(n, nonsing ? 2.0 / n : 1.2 / n, nonsing, seed);
        Cols c = mtest::from_dense(d);
        // The driver rejects NE = 0 with INFO(1) = -3, so an empty pattern has no matching to
        // compare.
        if (c.ne() == 0) continue;
        const Int rank = mtest::structural_rank(c);
        if (nonsing) { ASSERT_EQ(rank, n); }
        for (Int job = 1; job <= 5; ++job) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " job " + std::to_string(job));
            MatchRun r = run_job(job, c);
            EXPECT_EQ(r.num, rank);
            expect_valid_matching(c, r, job);
            // JOB 5 may report 2, the warning about large scaling factors, in place of 1 when both
            // conditions hold.
            if (rank < n) { EXPECT_TRUE(r.info[0] == 1 || (job == 5 && r.info[0] == 2)); }
            if (job >= 2 && rank < n) {
                // Each row left unmatched by jobs 2 to 5 carries a negative column, so the
                // negatives must number n - rank: {2, -1} for n = 2 and rank 1.
                Int neg = 0;
                for (Int v : r.cperm) neg += v < 0;
                EXPECT_EQ(neg, n - rank);
            }
        }
    }
}

// Bottleneck value (JOB 2 and 3), largest sum (JOB 4) and largest product
// (JOB 5) against all permutations of small dense matrices.
TEST(MatchingDriver, OptimalAgainstBruteForce) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Orders 2 to 7 keep the enumeration small: at most 7! = 5040 permutations per matrix.
        const Int n = 2 + seed % 6;
        Dn d = mtest::random_dense(n, 0.6, true, 100 + seed);
        if (seed % 4 == 0)  // ties
            for (auto &row : d)
                for (double &v : row) v = std::round(v);
        for (Int i = 0; i < n; ++i)
            for (Int j = 0; j < n; ++j)
                if (d[i][j] == 0.0 && (i + j + seed) % 5 == 0) d[i][j] = 0.0;
        Cols c = mtest::from_dense(d);
        // stored mask (rounding may have produced zeros: keep them out)
        double best_min = -1, best_sum = -1, best_log = -HUGE_VAL;
        // p[i] is the 0-based column of row i. A permutation that meets a zero is abandoned by the
        // return, which leaves the lambda and not the test.
        mtest::each_permutation(n, [&](const std::vector<Int> &p) {
            double mn = HUGE_VAL, sum = 0, lg = 0;
            for (Int i = 0; i < n; ++i) {
                const double v = at(d, i, p[i]);
                if (v == 0.0) return;
                mn = std::min(mn, v);
                sum += v;
                lg += std::log(v);
            }
            // The three maxima are kept apart because different permutations may reach them: for
            // {{4, 3}, {2, 1}} both sums are 5, while the smallest entries are 1 and 2.
            best_min = std::max(best_min, mn);
            best_sum = std::max(best_sum, sum);
            best_log = std::max(best_log, lg);
        });
        // best_min still holds its start value of -1 when no permutation avoided the zeros, which
        // rounding can cause; the jobs would then have no reference value.
        if (best_min < 0) continue;  // no perfect matching on the nonzeros
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (Int job = 2; job <= 5; ++job) {
            MatchRun r = run_job(job, c);
            // Must stop the test on failure: with fewer than n pairs cperm holds negative columns,
            // and cperm[i] - 1 below would index outside the row.
            ASSERT_EQ(r.num, n) << job;
            double mn = HUGE_VAL, sum = 0, lg = 0;
            for (Int i = 0; i < n; ++i) {
                const double v = at(d, i, r.cperm[i] - 1);
                mn = std::min(mn, v);
                sum += v;
                lg += std::log(v);
            }
            // The bottleneck is one of the entries themselves, so it compares exactly. Sums and
            // logarithms are accumulated in another order than in the reference and need a
            // tolerance; the added 1 for JOB 5 covers a best logarithm near 0.
            if (job <= 3) { EXPECT_EQ(mn, best_min) << "job " << job; }
            if (job == 4) { EXPECT_NEAR(sum, best_sum, 1e-9 * best_sum); }
            if (job == 5) { EXPECT_NEAR(lg, best_log, 1e-9 * (1 + std::fabs(best_log))); }
        }
    }
}

// The diagonal has smallest entry min(4, 1) = 1 and the other pairing min(3, 2) = 2, so both
// methods must give row 1 column 2 and row 2 column 1, although the largest entry 4 is then
// unused.
TEST(MatchingDriver, BottleneckExample) {
    Cols c = mtest::from_dense({{4, 3}, {2, 1}});
    for (Int job : {2, 3}) EXPECT_EQ(run_job(job, c).cperm, (std::vector<Int>{2, 1})) << job;
}

// JOB 4: u_i + d_j <= m_j - |a_ij| everywhere, equality on the matching.
// JOB 5: |a_ij| exp(u_i + v_j) <= 1 everywhere, = 1 on the matching.
TEST(MatchingDriver, DualsCertifyTheMatching) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        // Orders lie between 10 and 85; seeds divisible by 3 gain 40 so that their full row and
        // column are long compared with the sparse rest.
        const Int n = 3 + 7 * (seed % 9) + (seed % 3 == 0 ? 40 : 0);
        Dn d = mtest::random_dense(n, 3.0 / n, true, 500 + seed);
        if (seed % 3 == 0)  // a dense column and a dense row (phase 1 leaves the column out)
            for (Int i = 0; i < n; ++i) d[i][n / 2] = d[n / 3][i] = 1.0 + i % 7;
        Cols c = mtest::from_dense(d);
        SCOPED_TRACE("seed " + std::to_string(seed));
        MatchRun r4 = run_job(4, c), r5 = run_job(5, c);
        ASSERT_EQ(r4.num, n);
        ASSERT_EQ(r5.num, n);
        EXPECT_EQ(r5.info[0], 0);
        for (Int j = 1; j <= n; ++j) {
            // m is the largest magnitude in column j. JOB 4 minimises the costs m - |a|, which
            // maximises the sum, since the column maxima add up to the same total for each perfect
            // matching.
            double m = 0;
            for (Int k = c.ip[j - 1]; k < c.ip[j]; ++k) m = std::max(m, std::fabs(c.a[k - 1]));
            for (Int k = c.ip[j - 1]; k < c.ip[j]; ++k) {
                const Int i = c.irn[k - 1];
                const double v = std::fabs(c.a[k - 1]);
                // Reduced cost of the entry. If none is negative and the matched ones are zero,
                // the sum of the duals is a lower bound that the matching reaches, which proves it
                // optimal without enumeration. With m = 7 and |a| = 3 the two duals may add up to
                // at most 4.
                const double red = (m - v) - r4.dw[i - 1] - r4.dw[n + j - 1];
                // The same proof in logarithmic form: scaled entries at most 1, and equal to 1 on
                // the matching, show that no other permutation has a larger product.
                const double sc = v * std::exp(r5.dw[i - 1] + r5.dw[n + j - 1]);
                const bool matched4 = r4.cperm[i - 1] == j, matched5 = r5.cperm[i - 1] == j;
                EXPECT_GE(red, -1e-9 * (1 + m));
                if (matched4) { EXPECT_NEAR(red, 0.0, 1e-9 * (1 + m)); }
                EXPECT_LE(sc, 1.0 + 1e-9);
                if (matched5) { EXPECT_NEAR(sc, 1.0, 1e-9); }
            }
        }
    }
}

TEST(MatchingDriver, EqualCostsAndZeroColumns) {
    // both columns hold only row 1: JOB 4 gives the row minimum to column 2
    Cols c = mtest::from_dense({{1, 1}, {0, 0}});
    // JOB 1 gives column 1 to row 1 for this same pattern. Here row 1 takes column 2, and the
    // empty row 2 gets column 1 with a negative sign to mark it as filled in.
    MatchRun r = run_job(4, c);
    EXPECT_EQ(r.num, 1);
    EXPECT_EQ(r.info[0], 1);
    EXPECT_EQ(r.cperm, (std::vector<Int>{2, -1}));

    // a column of stored zeros: its column value is 0 after a perfect matching
    std::vector<std::vector<bool>> mask{{true, false}, {true, true}};
    // The mask stores the zeros at (1,1) and (2,1) as entries. They count for the structure, so
    // the diagonal is a perfect matching, although column 1 has no non-zero value to take a
    // logarithm of.
    Cols z = mtest::from_dense({{0, 0}, {0, 3}}, &mask);
    MatchRun r5 = run_job(5, z);
    EXPECT_EQ(r5.num, 2);
    EXPECT_EQ(r5.dw[2], 0.0);  // DW(N+1)

    // a scaling beyond exp(355) is reported, also on a singular matrix
    MatchRun big = run_job(5, mtest::from_dense({{1e-300, 0}, {0, 1}}));
    // Bringing 1e-300 up to 1 needs row and column values that add up to 300 * ln 10, about 691,
    // far beyond 355.
    EXPECT_EQ(big.info[0], 2);
    // row 2 holds only a tiny entry: its row value is about 690 (column 3 empty)
    MatchRun bigs = run_job(5, mtest::from_dense({{1, 1, 0}, {1e-300, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(bigs.num, 2);
    // The matrix is also singular, with 2 pairs for n = 3, so this fixes that code 2 takes
    // precedence over code 1.
    EXPECT_EQ(bigs.info[0], 2);
}

TEST(MatchingDriver, ArgumentErrorsAndMessages) {
    Cols c = mtest::from_dense({{1, 0, 2}, {0, 1, 0}, {3, 0, 1}});
    Int n = 3, ne = c.ne(), num = 0, job = 6, liw = 100, ldw = 100, ctrl[10], info[10];
    std::vector<Int> iw(100), cp(3, -5);
    std::vector<double> dw(100);
    mc64id_(ctrl);
    EXPECT_EQ(std::vector<Int>(ctrl, ctrl + 10), (std::vector<Int>{6, 6, -1, 0, 0, 0, 0, 0, 0, 0}));
    // The lambda captures by reference, so each assignment below changes the next call. The
    // arguments are spoilt and repaired one after another, so that each call reaches the check it
    // is meant for.
    auto call = [&]() {
        mc64ad_(&job, &n, &ne, c.ip.data(), c.irn.data(), c.a.data(), &num, cp.data(), &liw, iw.data(), &ldw,
                dw.data(), ctrl, info);
    };
    testing::internal::CaptureStdout();
    call();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(info[0], -1);
    EXPECT_EQ(info[1], 6);
    EXPECT_EQ(out, " ****** Error in MC64A/AD. INFO(1) = -1 because JOB =          6\n");
    // A rejected argument must leave the caller's permutation as it was, still -5 in each place.
    EXPECT_EQ(cp, (std::vector<Int>(3, -5)));

    ctrl[0] = -1;  // no message, INFO still set
    job = 1;
    n = 0;
    testing::internal::CaptureStdout();
    call();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(info[0], -2);
    EXPECT_EQ(info[1], 0);
    n = 3;
    ne = 0;
    call();
    EXPECT_EQ(info[0], -3);
    ne = c.ne();
    liw = 14;
    call();
    EXPECT_EQ(info[0], -4);
    // For a workspace that is too short INFO(2) returns the length needed, here one more than was
    // given; for bad JOB or N it returns the offending value.
    EXPECT_EQ(info[1], 15);
    liw = 15;
    ldw = 0;
    call();  // JOB 1 does not test LDW
    EXPECT_EQ(info[0], 0);
    job = 5;
    // One short of 3n + ne: with n = 3 and ne = 5 the driver needs 14 and gets 13.
    ldw = 3 * 3 + ne - 1;
    call();
    EXPECT_EQ(info[0], -5);
    EXPECT_EQ(info[1], 3 * 3 + ne);

    ldw = 100;
    ctrl[0] = 6;
    Cols bad = c;
    // Column 3 occupies irn[3] and irn[4], holding rows 1 and 3. INFO(2) names the column, while
    // the row index appears only in the message.
    bad.irn[4] = 0;  // second entry of column 3
    testing::internal::CaptureStdout();
    mc64ad_(&job, &n, &ne, bad.ip.data(), bad.irn.data(), bad.a.data(), &num, cp.data(), &liw, iw.data(), &ldw,
            dw.data(), ctrl, info);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(info[0], -6);
    EXPECT_EQ(info[1], 3);
    EXPECT_EQ(out, " ****** Error in MC64A/AD. INFO(1) = -6\n        Column        3 contains an entry with "
                   "invalid row index        0\n");
    bad.irn[4] = 1;  // row 1 twice in column 3
    testing::internal::CaptureStdout();
    mc64ad_(&job, &n, &ne, bad.ip.data(), bad.irn.data(), bad.a.data(), &num, cp.data(), &liw, iw.data(), &ldw,
            dw.data(), ctrl, info);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(info[0], -7);
    EXPECT_EQ(info[1], 3);
    EXPECT_NE(out.find("contains two or more entries with row index        1"), std::string::npos);
    // Column 3 now reaches row 1 only, yet a full matching remains: column 1 to row 3, column 2 to
    // row 2 and column 3 to row 1, hence num = 3.
    ctrl[3] = 1;  // no check: the repeated index is not reported
    job = 1;
    mc64ad_(&job, &n, &ne, bad.ip.data(), bad.irn.data(), bad.a.data(), &num, cp.data(), &liw, iw.data(), &ldw,
            dw.data(), ctrl, info);
    EXPECT_EQ(info[0], 0);
    EXPECT_EQ(num, 3);
}

TEST(MatchingDriver, WarningAndDumps) {
    Cols c = mtest::from_dense({{1, 1}, {0, 0}});
    // ldw = 8 is exactly 3n + ne for n = 2 and ne = 2, so the driver has to work with no spare
    // doubles.
    Int n = 2, ne = 2, num = 0, job = 5, liw = 10, ldw = 8, ctrl[10], info[10];
    std::vector<Int> iw(10), cp(2);
    std::vector<double> dw(8);
    mc64id_(ctrl);
    // Turns on the dumps, which are off by default. They share unit 6 with the warning, so the
    // captured text also fixes the order: input, warning, output.
    ctrl[2] = 6;
    testing::internal::CaptureStdout();
    mc64ad_(&job, &n, &ne, c.ip.data(), c.irn.data(), c.a.data(), &num, cp.data(), &liw, iw.data(), &ldw,
            dw.data(), ctrl, info);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string expect =
        " ****** Input parameters for MC64A/AD:\n"
        " JOB =        5\n"
        " N   =        2\n"
        " NE  =        2\n"
        " IP(1:N+1)  =        1       2       3\n"
        " IRN(1:NE)  =        1       1\n"
        " A(1:NE)    =     1.0000D+00    1.0000D+00\n"
        " ****** Warning from MC64A/AD. INFO(1) =  1\n"
        "        The matrix is structurally singular.\n"
        " ****** Output parameters for MC64A/AD:\n"
        " INFO(1:2)  =        1       0\n"
        " NUM        =        1\n"
        " CPERM(1:N) =        2      -1\n"
        " DW(1:N)    =       0.000      0.000\n"
        " DW(N+1:2N) =       0.000      0.000\n";
    EXPECT_EQ(out, expect);
}

TEST(MatchingKernels, MinCostSmallCases) {
    // costs [[0, 1], [0, 1]] (rows by columns): sum 1
    Cols c = mtest::from_dense({{0, 1}, {0, 1}}, nullptr);
    // from_dense leaves zeros out unless a mask stores them. With the full mask the zero costs
    // become real entries, which matches ne = 4 below.
    std::vector<std::vector<bool>> all{{true, true}, {true, true}};
    c = mtest::from_dense({{0, 1}, {0, 1}}, &all);
    Int n = 2, ne = 4, num = 0;
    // One array is cut into five work areas of length n, so it needs 5n places: 10 here and 15 for
    // the diagonal case.
    std::vector<Int> cp(2), w(10);
    std::vector<double> u(2), d(2);
    mc64wd_(&n, &ne, c.ip.data(), c.irn.data(), c.a.data(), cp.data(), &num, w.data(), w.data() + 2, w.data() + 4,
            w.data() + 6, w.data() + 8, u.data(), d.data());
    EXPECT_EQ(num, 2);
    // Both pairings cost 0 + 1 = 1, so this also fixes how the tie is resolved.
    EXPECT_EQ(cp, (std::vector<Int>{1, 2}));

    // a diagonal matrix is matched in phase 1 with u = cost, d = 0
    Cols g = mtest::from_dense({{2, 0, 0}, {0, 5, 0}, {0, 0, 7}});
    n = 3;
    ne = 3;
    cp.assign(3, 0);
    w.assign(15, 0);
    u.assign(3, 0);
    // Starts at 1 so that the zeros expected afterwards must have been written by the routine.
    d.assign(3, 1);
    mc64wd_(&n, &ne, g.ip.data(), g.irn.data(), g.a.data(), cp.data(), &num, w.data(), w.data() + 3, w.data() + 6,
            w.data() + 9, w.data() + 12, u.data(), d.data());
    EXPECT_EQ(cp, (std::vector<Int>{1, 2, 3}));
    EXPECT_EQ(u, (std::vector<double>{2, 5, 7}));
    EXPECT_EQ(d, (std::vector<double>{0, 0, 0}));
}

TEST(MatchingKernels, HeapKeepsOrderAndPositions) {
    std::mt19937 g(7);
    // Order 1 keeps the largest key at the root, order 2 the smallest.
    for (Int order : {1, 2}) {
        const Int n = 40;
        std::vector<Int> heap(n), hpos(n, 0);
        std::vector<double> key(n);
        // Rounding down leaves at most ten key values for 40 rows, so ties are frequent during the
        // moves.
        for (auto &k : key) k = std::floor(std::uniform_real_distribution<double>(0, 10)(g));
        Int hlen = 0, nn = n;
        std::vector<char> in(n + 1, 0);
        // Two invariants after each step: hpos is the inverse of heap, and the parent at position
        // p / 2 is no worse than its child. Removal at an arbitrary position relies on hpos being
        // right.
        auto check = [&]() {
            for (Int p = 1; p <= hlen; ++p) {
                EXPECT_EQ(hpos[heap[p - 1] - 1], p);
                if (p > 1) {
                    const double kp = key[heap[p / 2 - 1] - 1], kc = key[heap[p - 1] - 1];
                    EXPECT_TRUE(order == 1 ? kp >= kc : kp <= kc);
                }
            }
        };
        for (int step = 0; step < 300; ++step) {
            const int op = step % 3;
            Int i = 1 + static_cast<Int>(g() % n);
            if (op == 0 && !in[i]) {
                // The caller reserves the new last slot through hpos; the routine then stores the
                // row in heap and moves it towards the root.
                hpos[i - 1] = ++hlen;
                mc64dd_(&i, &nn, heap.data(), key.data(), hpos.data(), &order);
                in[i] = 1;
            } else if (op == 1 && hlen > 0) {
                // The row number has to be read before the call, because the removal overwrites
                // heap[0]. The routine also lowers hlen through its pointer.
                in[heap[0]] = 0;
                mc64ed_(&hlen, &nn, heap.data(), key.data(), hpos.data(), &order);
            } else if (op == 2 && hlen > 0) {
                // Any position from 1 to hlen, root and last slot included; the row that fills the
                // gap may have to move either up or down.
                Int pos = 1 + static_cast<Int>(g() % hlen);
                in[heap[pos - 1]] = 0;
                mc64fd_(&pos, &hlen, &nn, heap.data(), key.data(), hpos.data(), &order);
            }
            check();
        }
    }
    // ties do not move a row
    std::vector<Int> heap(3), hpos(3);
    std::vector<double> key{1, 1, 1};
    Int n = 3, order = 1, hlen = 0;
    for (Int i = 1; i <= 3; ++i) {
        hpos[i - 1] = ++hlen;
        mc64dd_(&i, &n, heap.data(), key.data(), hpos.data(), &order);
    }
    EXPECT_EQ(heap, (std::vector<Int>{1, 2, 3}));
}

TEST(MatchingKernels, ColumnSortAndMedian) {
    for (Int len : {14, 15, 40, 200}) {
        std::mt19937 g(static_cast<unsigned>(len));
        Int n = 1, ne = len;
        std::vector<Int> ip{1, len + 1}, irn(len);
        std::vector<double> a(len);
        for (Int k = 0; k < len; ++k) {
            // irn records the original position, so the last loop can verify that each value moved
            // together with its row index.
            irn[k] = k + 1;
            a[k] = static_cast<double>(g() % 9);
        }
        const std::vector<double> orig = a;
        mc64rd_(&n, &ne, ip.data(), irn.data(), a.data());
        for (Int k = 1; k < len; ++k) EXPECT_GE(a[k - 1], a[k]);
        for (Int k = 0; k < len; ++k) EXPECT_EQ(a[k], orig[irn[k] - 1]);
    }
    // all equal: nothing moves
    {
        Int n = 1, ne = 20;
        std::vector<Int> ip{1, 21}, irn(20);
        std::iota(irn.begin(), irn.end(), 1);
        std::vector<double> a(20, 3.0);
        mc64rd_(&n, &ne, ip.data(), irn.data(), a.data());
        for (Int k = 0; k < 20; ++k) EXPECT_EQ(irn[k], k + 1);
    }
    // median of the zones holding 5, 5, 3
    std::vector<Int> ip{1, 3, 5}, zfrom{0, 0}, zto{2, 1}, mid{1, 2};
    std::vector<double> a{5, 3, 5, 1};
    Int nmid = 2, nval = 0;
    double val = -1;
    // Zones are offsets from the column start, zfrom exclusive and zto inclusive: column 1 gives 5
    // and 3, column 2 only 5, and its 1 stays outside. Two distinct values remain, and the first
    // of them is taken.
    mc64qd_(ip.data(), zfrom.data(), zto.data(), mid.data(), &nmid, a.data(), &nval, &val);
    EXPECT_EQ(nval, 2);
    EXPECT_EQ(val, 5.0);
    // twelve distinct values stop at the tenth with the 5th largest
    std::vector<Int> ip2{1, 13}, zf2{0}, zt2{12}, mid2{1};
    std::vector<double> b{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    nmid = 1;
    mc64qd_(ip2.data(), zf2.data(), zt2.data(), mid2.data(), &nmid, b.data(), &nval, &val);
    EXPECT_EQ(nval, 10);
    EXPECT_EQ(val, 8.0);
}

TEST(MatchingKernels, InPlacePermutation) {
    // rows (1: cols 1,2) (2: cols 2,3,1) (3: col 3): new row i = old |rowperm(i)|
    struct Entry {
        Int r, c;
        double v;
    };
    const std::vector<Entry> entries{{1, 1, 1}, {1, 2, 2}, {2, 2, 3}, {2, 3, 4}, {2, 1, 5}, {3, 3, 6}};
    for (auto perms : std::vector<std::pair<std::vector<Int>, std::vector<Int>>>{
             {{1, 2, 3}, {1, 2, 3}}, {{2, 1, 3}, {1, 2, 3}}, {{-3, 1, 2}, {2, -3, 1}}, {{3, 2, 1}, {3, 1, 2}}}) {
        Int n = 3, nz = 6;
        std::vector<Int> col, len{2, 3, 1}, shift(6), src(6);
        std::vector<double> a;
        for (auto &e : entries) {
            col.push_back(e.c);
            a.push_back(e.v);
        }
        // Working copies, since the routine gets writable pointers and the row permutation is
        // compared with its original afterwards, signs included.
        auto rp = perms.first, cp = perms.second;
        mc22ad_(&n, col.data(), a.data(), &nz, len.data(), rp.data(), cp.data(), shift.data(), src.data());
        EXPECT_EQ(rp, perms.first);
        // expected: rows in new order with relabelled columns, order kept
        std::vector<Int> inv(4);
        // Turns the column permutation round: new column i was old column |cp(i)|. For {2, -3, 1}
        // old column 2 becomes 1, 3 becomes 2 and 1 becomes 3.
        for (Int i = 1; i <= 3; ++i) inv[std::llabs(perms.second[i - 1])] = i;
        // p runs on across the rows because they lie back to back. With row permutation {-3, 1, 2}
        // the first entry must be the 6 of old row 3, followed by the two entries of old row 1.
        Int p = 0;
        for (Int i = 1; i <= 3; ++i) {
            const Int old = std::llabs(perms.first[i - 1]);
            Int cnt = 0;
            for (auto &e : entries) {
                if (e.r != old) continue;
                EXPECT_EQ(col[p], inv[e.c]);
                EXPECT_EQ(a[p], e.v);
                ++p;
                ++cnt;
            }
            EXPECT_EQ(len[i - 1], cnt);
        }
    }
}

TEST(MatchingKernels, MachineConstants) {
    EXPECT_EQ(fd15ad_("E"), std::ldexp(1.0, -52));
    EXPECT_EQ(fd15ad_("T"), std::numeric_limits<double>::min());
    EXPECT_EQ(fd15ad_("H"), std::numeric_limits<double>::max());
    EXPECT_EQ(fd15ad_("R"), 2.0);
    // Codes are case-sensitive; an unknown letter yields 0.
    EXPECT_EQ(fd15ad_("h"), 0.0);
}

// Bottleneck value of larger sparse matrices against the largest threshold
// that still admits a perfect matching on the entries at or above it.
TEST(MatchingDriver, BottleneckAgainstThresholdReference) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const Int n = 10 + 5 * (seed % 10);
        Dn d = mtest::random_dense(n, 4.0 / n, true, 900 + seed);
        if (seed % 2 == 0)  // few distinct magnitudes: many ties for the thresholds
            for (auto &row : d)
                for (double &v : row)
                    if (v != 0.0) v = 1.0 + std::fmod(std::floor(std::fabs(v) * 7.0), 4.0);
        Cols c = mtest::from_dense(d);
        std::vector<double> vals;
        for (double v : c.a) vals.push_back(std::fabs(v));
        std::sort(vals.begin(), vals.end());
        vals.erase(std::unique(vals.begin(), vals.end()), vals.end());
        // Raising the threshold only removes entries, so feasibility is lost once and for good. As
        // vals ascends, the last threshold that still gives rank n is the largest one, and ref
        // ends there.
        double ref = 0;
        for (double t : vals) {
            Dn dt = d;
            for (auto &row : dt)
                for (double &v : row)
                    if (std::fabs(v) < t) v = 0.0;
            if (mtest::structural_rank(mtest::from_dense(dt)) == n) ref = t;
        }
        for (Int job : {2, 3}) {
            MatchRun r = run_job(job, c);
            ASSERT_EQ(r.num, n);
            double mn = HUGE_VAL;
            for (Int i = 0; i < n; ++i) mn = std::min(mn, std::fabs(d[i][r.cperm[i] - 1]));
            // Exact comparison is right here: ref and mn are both magnitudes copied from the
            // matrix, with no arithmetic in between.
            EXPECT_EQ(mn, ref) << "seed " << seed << " job " << job;
        }
    }
}
