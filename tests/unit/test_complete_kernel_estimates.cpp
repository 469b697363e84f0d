// Inverse-norm estimates of the complete LDL^T kernel: the forward step on
// hand-made rows, and the backward sweep against a dense reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "factor/complete_kernel_estimates.h"
#include "test_complete_kernel_run.h"

using namespace korvane;
using namespace korvane::test;

// Steps of the forward estimate on a running vector built by hand.
TEST(CompleteKernelEstimates, ForwardSteps) {
    CompleteKernelStateT<double> st;
    std::vector<double> y(4, 0.0), z(4, 0.0);
    std::vector<Int> cnt(4, 0);
    double *y1 = y.data() - 1, *z1 = z.data() - 1;
    Int *c1 = cnt.data() - 1;
    // step 1 of a fresh run: equal sums, plus candidate, M = 1, estimate 1,
    // and y(c) = u(1,c) / d(1)
    st.ialdlk = 0.5;
    const Int col1[] = {2, 3};
    const double val1[] = {1.0, -4.0};
    EXPECT_EQ(complete_forward_estimate(st, 1, col1, val1, 2, y1, z1, c1), 1.0);
    EXPECT_EQ(y, (std::vector<double>{1.0, 0.5, -2.0, 0.0}));
    EXPECT_EQ(cnt, (std::vector<Int>{1, 1, 1, 0}));
    // step 2: the minus candidate has the strictly larger sum; |t| * cnt(3) <
    // |y(3)| * M keeps cnt(3)
    st.ialdlk = 1.0;
    const Int col2[] = {3};
    const double val2[] = {2.0};
    EXPECT_EQ(complete_forward_estimate(st, 2, col2, val2, 1, y1, z1, c1), 1.5);
    EXPECT_EQ(st.m, 2);
    EXPECT_EQ(y[2], -5.0);
    EXPECT_EQ(cnt[2], 1);
    // step 3 with an empty row: XP = 6, M stays 1
    EXPECT_EQ(complete_forward_estimate(st, 3, col2, val2, 0, y1, z1, c1), 6.0);
    EXPECT_EQ(st.m, 1);
    // damping once M > 2: e = 2 * 4 / 5
    y[3] = 3.0;
    cnt[3] = 4;
    EXPECT_EQ(complete_forward_estimate(st, 4, col2, val2, 0, y1, z1, c1), 1.6);
    EXPECT_EQ(cnt[3], 5);
}

// The second vector: without growth beyond the factor 2 (c+ = c- = 0) the
// plus candidate is taken; a candidate that grows an entry wins.
TEST(CompleteKernelEstimates, ForwardSecondVector) {
    for (double u : {0.4, -3.0}) {
        CompleteKernelStateT<double> st;
        st.improved = 1;
        st.ialdlk = 1.0;
        std::vector<double> y(2, 0.0), z = {0.0, 1.0};
        std::vector<Int> cnt(2, 0);
        const Int col[] = {2};
        const double val[] = {u};
        const double e = complete_forward_estimate(st, 1, col, val, 1, y.data() - 1, z.data() - 1, cnt.data() - 1);
        EXPECT_EQ(e, 1.0);
        // u = 0.4: |0.4 + 1| and |-0.4 + 1| grow nothing: zp; u = -3: only the
        // minus candidate gives |3 + 1| > 2: zm
        EXPECT_EQ(z[1], u == 0.4 ? 1.4 : 4.0);
    }
}

namespace {

// Dense backward estimates of a finished factor (rows u_kj, alu = 1/d).
std::vector<double> backward_reference(const KernelRun<double> &r, bool improved) {
    const Int n = r.n;
    Dense U(n);
    for (Int k = 1; k <= n; ++k)
        for (Int q = r.jlu[static_cast<size_t>(k - 1)]; q < r.jlu[static_cast<size_t>(k)]; ++q)
            U(k - 1, r.jlu[static_cast<size_t>(q - 1)] - 1) = r.alu[static_cast<size_t>(q - 1)];
    std::vector<double> y(static_cast<size_t>(n), 0.0), z(y);
    std::vector<Int> counter(static_cast<size_t>(n), 0);
    auto count = [](double a, double v) -> Int {
        if (a > 2 * std::fabs(v) && a > 0.5) return 1;
        if (2 * a < std::fabs(v) && std::fabs(v) > 0.5) return -1;
        return 0;
    };
    for (Int k = n - 1; k >= 0; --k) {
        std::vector<Int> rows;
        for (Int j = 0; j < k; ++j)
            if (U(j, k) != 0.0) rows.push_back(j);
        auto g = [&](Int j) { return U(j, k) * r.alu[static_cast<size_t>(j)]; };
        const double xp = 1 - y[k], xm = -1 - y[k];
        double sp = 0, sm = 0;
        for (Int j : rows) {
            sp += std::fabs(xp * g(j) + y[j]);
            sm += std::fabs(xm * g(j) + y[j]);
        }
        const double x = sp >= sm ? xp : xm;
        Int m = counter[k];
        if (static_cast<double>(m) >= std::fabs(y[k])) ++m;
        counter[k] = m;
        for (Int j : rows) {
            const double t = U(j, k) * x * r.alu[static_cast<size_t>(j)];
            if (std::fabs(t) * static_cast<double>(counter[j]) >= std::fabs(y[j]) * static_cast<double>(m))
                counter[j] = m;
            y[j] += t;
        }
        double e = std::max(std::fabs(xp), std::fabs(xm));
        if (improved) {
            const double zp = 1 - z[k], zm = -1 - z[k];
            Int cp = 0, cm = 0;
            for (Int j : rows) {
                cp += count(std::fabs(zp * g(j) + z[j]), z[j]);
                cm += count(std::fabs(zm * g(j) + z[j]), z[j]);
            }
            const double x2 = cp >= cm ? zp : zm;
            for (Int j : rows) z[j] += x2 * U(j, k) * r.alu[static_cast<size_t>(j)];
            e = std::max({e, std::fabs(zp), std::fabs(zm)});
        }
        y[k] = std::max(1.0, 2 * e / static_cast<double>(m));
    }
    return y;
}

// Pairs (2m-1, 2m) coupled by one entry: the even factor rows stay empty,
// although an odd row reaches each of them.
Csr pairs(Int n) {
    Csr c;
    c.n = n;
    for (Int i = 1; i <= n; ++i) {
        c.ja.push_back(i);
        c.a.push_back(i % 2 ? 3.0 : 2.0);
        if (i % 2 && i < n) {
            c.ja.push_back(i + 1);
            c.a.push_back(1.0 + 0.1 * static_cast<double>(i));
        }
        c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
    }
    return c;
}

}  // namespace

// After a successful run with DROPTYPE, dwork(n+1..2n) holds the backward
// estimates of the finished factor.
TEST(CompleteKernelEstimates, BackwardSweepMatchesReference) {
    struct M {
        const char *name;
        Csr a;
    };
    const M mats[] = {{"laplace2d", laplace2d(8, 7)}, {"random_spd", random_spd(40, 0.2, 2)}, {"pairs", pairs(9)}};
    for (const M &m : mats)
        for (Int opt : {DROPTYPE, DROPTYPE | IMPROVED, DROPTYPE | IMPROVED | SCTYPE | ENSURESPD})
            for (double droptol : {0.0, 0.05}) {
                SCOPED_TRACE(testing::Message() << m.name << " opt " << opt << " droptol " << droptol);
                const KernelRun<double> r = run_kernel<double>(m.a, m.a.n, droptol, opt);
                ASSERT_EQ(r.ierr, 0);
                const std::vector<double> ref = backward_reference(r, (opt & IMPROVED) != 0);
                for (Int k = 0; k < m.a.n; ++k)
                    EXPECT_NEAR(r.dwork[static_cast<size_t>(m.a.n + k)], ref[k], 1e-12 * ref[k]) << k;
            }
    // a diagonal matrix: every backward estimate is 2; so are those of the
    // empty rows of the pairs matrix
    Csr diag;
    diag.n = 5;
    for (Int i = 1; i <= 5; ++i) {
        diag.ja.push_back(i);
        diag.a.push_back(static_cast<double>(i));
        diag.ia.push_back(i + 1);
    }
    for (Int opt : {DROPTYPE, DROPTYPE | IMPROVED}) {
        const KernelRun<double> d = run_kernel<double>(diag, 5, 0.1, opt);
        for (Int k = 0; k < 5; ++k) EXPECT_EQ(d.dwork[static_cast<size_t>(5 + k)], 2.0);
        const KernelRun<double> p = run_kernel<double>(pairs(9), 9, 0.0, opt);
        for (Int k = 2; k <= 9; k += 2) {
            ASSERT_EQ(row_length(p, k), 0);
            EXPECT_EQ(p.dwork[static_cast<size_t>(9 + k - 1)], 2.0);
        }
    }
}

// The first row's threshold is the plain one (its estimate is 1), so row 1
// drops exactly as without DROPTYPE.
TEST(CompleteKernelEstimates, FirstRowThresholdIsPlain) {
    const Csr A = random_spd(30, 0.4, 8);
    const KernelRun<double> plain = run_kernel<double>(A, A.n, 0.2, 0);
    const KernelRun<double> inv = run_kernel<double>(A, A.n, 0.2, DROPTYPE | IMPROVED);
    ASSERT_EQ(row_length(plain, 1), row_length(inv, 1));
    EXPECT_LT(row_length(plain, 1), static_cast<Int>(A.ia[1] - A.ia[0] - 1));  // something dropped
    for (Int q = plain.jlu[0]; q < plain.jlu[1]; ++q) {
        EXPECT_EQ(plain.jlu[static_cast<size_t>(q - 1)], inv.jlu[static_cast<size_t>(q - 1)]);
        EXPECT_EQ(plain.alu[static_cast<size_t>(q - 1)], inv.alu[static_cast<size_t>(q - 1)]);
    }
}
