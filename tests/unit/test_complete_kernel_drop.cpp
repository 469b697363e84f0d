// Complete LDL^T kernel: dropping, fill limit, compensation, secondary
// segment, caller-given estimates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "test_complete_kernel_run.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Dense model of the dropping factorization: the same decisions, formed on
// dense rows, so only the summation order of the updates differs from the
// sparse kernel. With droptype the row threshold is divided by the forward
// inverse-norm estimate (running vector y, second vector z with improved,
// damping counters cnt).
struct ModelFactor {
    // The map keeps each row in increasing column order, which expect_matches_model relies on when
    // it walks a sparse row beside it.
    std::vector<std::map<Int, double>> rows;  // 0-based row -> (1-based column -> u)
    std::vector<double> rec;                  // 1/d_k
};

// The four flags are set by position in MatchesDenseModel, so their order here is part of the
// contract.
struct ModelOptions {
    bool milu = false, sctype = false, droptype = false, improved = false;
    // Borrowed, one value per unknown, and must outlive the dense_model call. Null means
    // forward_estimate supplies the estimates when droptype is set.
    const std::vector<double> *given = nullptr;  // caller's estimates (INVINFO)
};

// Row k of the estimate. On entry y[k-1] and z[k-1] hold what earlier rows added for unknown k; on
// return y[k-1] is replaced by the estimate, at least 1. Rows must come in order 1..n, since y, z
// and cnt carry over from one call to the next.
double forward_estimate(Int k, double ialdlk, const std::map<Int, double> &w, std::vector<double> &y,
                        std::vector<double> &z, std::vector<Int> &cnt, bool improved) {
    // The two solutions for a right-hand side entry of +1 or -1. The one that makes the updated y
    // larger in the 1-norm is taken, +1 on a tie.
    const double xp = 1 - y[k - 1], xm = -1 - y[k - 1];
    double sp = 0, sm = 0;
    for (const auto &e : w) {
        sp += std::fabs(ialdlk * xp * e.second + y[e.first - 1]);
        sm += std::fabs(ialdlk * xm * e.second + y[e.first - 1]);
    }
    const double x = sp >= sm ? ialdlk * xp : ialdlk * xm;
    Int m = cnt[k - 1];
    // The counter grows only while it is at least |y|. An untouched unknown has 0 >= 0 and so
    // starts at 1.
    if (static_cast<double>(m) >= std::fabs(y[k - 1])) ++m;
    cnt[k - 1] = m;
    for (const auto &e : w) {
        const double t = e.second * x;
        const size_t c = static_cast<size_t>(e.first - 1);
        // Must run before y[c] changes, as it weighs the new term against the old sum. A column
        // not reached before (count 0, y 0) takes over m.
        if (std::fabs(t) * static_cast<double>(cnt[c]) >= std::fabs(y[c]) * static_cast<double>(m)) cnt[c] = m;
        y[c] += t;
    }
    // This equals 1 + |y[k-1]|: for y = -0.5 the candidates are 1.5 and -0.5, which gives 1.5.
    double est = std::max(std::fabs(xp), std::fabs(xm));
    if (improved) {
        const double zp = 1 - z[k - 1], zm = -1 - z[k - 1];
        Int cp = 0, cm = 0;
        for (const auto &e : w) {
            const double v = z[e.first - 1];
            const double a = std::fabs(ialdlk * zp * e.second + v), b = std::fabs(ialdlk * zm * e.second + v);
            // Each column votes: +1 if its entry more than doubles and ends above 0.5, -1 if it
            // falls below half from above 0.5, else 0. With v = 0.2 and a = 0.6 the vote is +1,
            // with v = 0.8 and a = 0.3 it is -1.
            cp += (a > 2 * std::fabs(v) && a > 0.5) ? 1 : (2 * a < std::fabs(v) && std::fabs(v) > 0.5) ? -1 : 0;
            cm += (b > 2 * std::fabs(v) && b > 0.5) ? 1 : (2 * b < std::fabs(v) && std::fabs(v) > 0.5) ? -1 : 0;
        }
        const double x2 = cp >= cm ? ialdlk * zp : ialdlk * zm;
        for (const auto &e : w) z[e.first - 1] += x2 * e.second;
        est = std::max({est, std::fabs(zp), std::fabs(zm)});
    }
    // Damps long accumulations: an estimate of 6 with m = 4 becomes 3. The floor of 1 below means
    // that dividing by the result can only tighten the row threshold.
    if (m > 2) est = 2 * est / static_cast<double>(m);
    est = std::max(1.0, est);
    y[k - 1] = est;
    return est;
}

// Builds one row at a time: gather row k of A, subtract the earlier rows, fix the pivot, split the
// entries into kept and failed, compensate, store, then update the later diagonals. d holds the
// partly updated diagonal throughout, so the dropping test for column c sees only the updates of
// rows before k.
ModelFactor dense_model(const Csr &A, Int lfil, double droptol, ModelOptions o) {
    const bool milu = o.milu, sctype = o.sctype;
    const Int n = A.n;
    ModelFactor m;
    m.rows.resize(static_cast<size_t>(n));
    m.rec.assign(static_cast<size_t>(n), 0.0);
    std::vector<std::map<Int, double>> seg2(static_cast<size_t>(n));
    // y and z are copied from d while it is still all zero, so this line has to stay ahead of the
    // loop that loads the diagonal.
    std::vector<double> d(static_cast<size_t>(n), 0.0), y(d), z(d);
    std::vector<Int> cnt(static_cast<size_t>(n), 0);
    // A row without a stored diagonal keeps d = 0 and goes through the zero pivot shift unless an
    // update changes it.
    for (Int i = 0; i < n; ++i)
        for (Int q = A.ia[i]; q < A.ia[i + 1]; ++q)
            if (A.ja[q - 1] == i + 1) d[i] = A.a[q - 1];
    using Entry = std::pair<Int, double>;
    auto by_magnitude = [](const Entry &x, const Entry &y) { return std::fabs(x.second) > std::fabs(y.second); };
    for (Int k = 1; k <= n; ++k) {
        std::map<Int, double> w;
        for (Int q = A.ia[k - 1]; q < A.ia[k]; ++q)
            if (A.ja[q - 1] > k) w[A.ja[q - 1]] = A.a[q - 1];
        // Looking up a column that w lacks creates it at 0, which is how fill-in enters the row.
        auto apply = [&](const std::map<Int, double> &src, double f) {
            for (const auto &e : src)
                if (e.first > k) w[e.first] -= e.second * f;
        };
        // Primary times primary and primary times secondary products are applied. When column k
        // lies in the secondary segment only the primary row is subtracted, so secondary times
        // secondary is left out.
        for (Int i = 1; i < k; ++i) {
            const auto &s1 = m.rows[i - 1];
            auto it = s1.find(k);
            if (it != s1.end()) {
                const double f = m.rec[i - 1] * it->second;
                apply(s1, f);
                if (sctype) apply(seg2[i - 1], f);
            }
            if (sctype) {
                auto jt = seg2[i - 1].find(k);
                if (jt != seg2[i - 1].end()) apply(s1, m.rec[i - 1] * jt->second);
            }
        }
        double dk = d[k - 1], umax = std::fabs(dk);
        // Taken over the updated row before anything is dropped, because the zero pivot shift
        // scales with it. With droptol 0.1 and umax 3 the shift is 0.3003; a row of zeros gets 1.
        for (const auto &e : w) umax = std::max(umax, std::fabs(e.second));
        if (dk == 0) dk = (droptol + 0.0001) * umax > 0 ? (droptol + 0.0001) * umax : 1.0;
        d[k - 1] = dk;
        // Uses the pivot before any compensation, as do the tests on the single entries below.
        double droptolu = droptol * std::fabs(dk);
        // Given estimates replace the computed ones entirely. They tighten the row threshold only
        // with droptype and without sctype, but always weigh the entries through f below.
        if (o.given) {
            if (o.droptype && !sctype) droptolu /= (*o.given)[k - 1];
        } else if (o.droptype) {
            droptolu /= forward_estimate(k, 1 / dk, w, y, z, cnt, o.improved);
        }
        std::vector<Entry> pass, fail;
        for (const auto &e : w) {
            const double u = e.second, f = o.given ? (*o.given)[e.first - 1] : 1.0;
            // Either test keeps the entry. With droptol 0.1, pivot 4, d_c = 0.1 and u = 0.3 the
            // row test fails (0.4 against 0.3), but 0.01 < 0.0225 keeps it. Both are strict, so an
            // exact zero is dropped even at droptol 0.
            const bool keep = droptol * std::fabs(d[e.first - 1]) < std::fabs(u * u * (1 / dk)) ||
                              droptolu < std::fabs(u * f);
            (keep ? pass : fail).push_back(e);
        }
        // Largest first, so that cutting at lfil keeps the biggest entries and the secondary
        // segment takes the biggest failures.
        std::sort(pass.begin(), pass.end(), by_magnitude);
        std::sort(fail.begin(), fail.end(), by_magnitude);
        const Int npass = static_cast<Int>(pass.size());
        const Int nkeep = std::min(lfil, npass);
        // Entries that passed but exceed lfil are discarded too, so they join the failures before
        // compensation. With sctype nothing is compensated.
        if (milu && !sctype) {
            for (Int p = nkeep; p < npass; ++p) fail.push_back(pass[p]);
            for (const auto &e : fail) {
                d[k - 1] += e.second;
                d[e.first - 1] += e.second;
            }
        }
        // Has to follow the compensation, which may have changed the pivot; the later rows and the
        // diagonal update use this value.
        m.rec[k - 1] = 1 / d[k - 1];
        for (Int p = 0; p < nkeep; ++p) m.rows[k - 1][pass[p].first] = pass[p].second;
        // The secondary segment gets only the room the passing entries leave: lfil 4 with one
        // passing entry allows three. Passing entries beyond lfil never move here.
        if (sctype && lfil > npass) {
            const Int nsec = std::min<Int>(lfil - npass, static_cast<Int>(fail.size()));
            for (Int p = 0; p < nsec; ++p) seg2[k - 1][fail[p].first] = fail[p].second;
        }
        // Only primary entries update the later diagonals; the secondary ones leave them alone.
        for (const auto &e : m.rows[k - 1]) d[e.first - 1] -= m.rec[k - 1] * e.second * e.second;
    }
    return m;
}

// B^T B + 0.001 I for a sparse random B: SPD, far from diagonally dominant.
Csr gram_matrix(Int n, double density, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> val(-1.0, 1.0), coin(0.0, 1.0);
    Dense B(n), G(n);
    // The diagonal of B is always filled; the coin is drawn for the other positions only.
    for (Int i = 0; i < n; ++i)
        for (Int j = 0; j < n; ++j)
            if (i == j || coin(rng) < density) B(i, j) = val(rng);
    for (Int i = 0; i < n; ++i)
        for (Int j = 0; j < n; ++j) {
            // Starting the diagonal sums at 0.001 adds the shift that keeps the matrix positive
            // definite even if B is singular.
            double s = i == j ? 0.001 : 0.0;
            for (Int k = 0; k < n; ++k) s += B(k, i) * B(k, j);
            G(i, j) = s;
        }
    return upper_from_dense(G);
}

// The row pointers start at n + 2, so the last one minus n + 2 counts the off-diagonal entries; a
// purely diagonal factor gives 0.
Int stored_entries(const KernelRun<double> &r) { return r.jlu[static_cast<size_t>(r.n)] - r.n - 2; }

void expect_matches_model(const KernelRun<double> &r, const ModelFactor &m) {
    for (Int k = 1; k <= r.n; ++k) {
        const auto &row = m.rows[k - 1];
        // Equal lengths are required first, so that q stays within the row in the loop below. A
        // failure leaves this helper only, not the calling test.
        ASSERT_EQ(row_length(r, k), static_cast<Int>(row.size())) << "row " << k;
        Int q = r.jlu[static_cast<size_t>(k - 1)];
        for (const auto &e : row) {
            EXPECT_EQ(r.jlu[static_cast<size_t>(q - 1)], e.first) << "row " << k;
            // The pattern must agree exactly, but the values only to a relative 1e-10, because the
            // two sum the updates in different orders.
            EXPECT_NEAR(r.alu[static_cast<size_t>(q - 1)], e.second, 1e-10 * (1 + std::fabs(e.second)));
            ++q;
        }
        EXPECT_NEAR(r.alu[static_cast<size_t>(k - 1)], m.rec[k - 1], 1e-10 * (1 + std::fabs(m.rec[k - 1])));
    }
}

// Largest entry of |(L D L^T - A) e| with e all ones, that is, how far the row sums have moved.
double max_row_sum_error(const KernelRun<double> &r, const Csr &A) {
    Dense L;
    std::vector<double> d;
    factor_to_dense(r, L, d);
    const Dense P = ldlt_product(L, d), B = dense_from_upper(A);
    double err = 0;
    for (Int i = 0; i < A.n; ++i) {
        double s = 0;
        for (Int j = 0; j < A.n; ++j) s += P(i, j) - B(i, j);
        err = std::max(err, std::fabs(s));
    }
    return err;
}

}  // namespace

// Threshold and inverse-based dropping, fill limit, MILU and the secondary
// segment agree with the dense model: same entries dropped, same values.
TEST(CompleteKernelDrop, MatchesDenseModel) {
    struct Opt {
        Int bits;
        ModelOptions m;
    };
    const Opt opts[] = {{0, {}},
                        {MILU, {true, false, false, false}},
                        {SCTYPE, {false, true, false, false}},
                        {DROPTYPE, {false, false, true, false}},
                        {DROPTYPE | IMPROVED, {false, false, true, true}},
                        {DROPTYPE | IMPROVED | SCTYPE, {false, true, true, true}}};
    std::map<Int, bool> mattered;  // option -> changed the factor somewhere
    const Csr mats[] = {random_spd(40, 0.25, 3), random_spd(40, 0.25, 4), gram_matrix(30, 0.15, 1)};
    for (const Csr &A : mats) {
        const KernelRun<double> exact = run_kernel<double>(A, A.n, 0.0, 0);
        for (double droptol : {0.01, 0.1})
            for (Int lfil : {A.n, Int(4), Int(1)}) {
                const KernelRun<double> plain = run_kernel<double>(A, lfil, droptol, 0);
                const KernelRun<double> inv = run_kernel<double>(A, lfil, droptol, DROPTYPE);
                for (const Opt &o : opts) {
                    SCOPED_TRACE(testing::Message() << "n " << A.n << " opt " << o.bits << " droptol "
                                                    << droptol << " lfil " << lfil);
                    const KernelRun<double> r = run_kernel<double>(A, lfil, droptol, o.bits);
                    ASSERT_EQ(r.ierr, 0);
                    expect_matches_model(r, dense_model(A, lfil, droptol, o.m));
                    EXPECT_LT(stored_entries(r), stored_entries(exact));
                    for (Int k = 1; k <= A.n; ++k) EXPECT_LE(row_length(r, k), lfil);
                    // The improved variant is compared with plain inverse-based dropping, so a
                    // difference shows the second vector at work and not just the estimates.
                    const KernelRun<double> &ref = o.bits == (DROPTYPE | IMPROVED) ? inv : plain;
                    if (ref.alu != r.alu) mattered[o.bits] = true;
                }
            }
    }
    // the secondary entries, the estimates and the second vector took effect
    for (const Opt &o : opts) {
        if (o.bits != 0) {
            EXPECT_TRUE(mattered[o.bits]) << o.bits;
        }
    }
}

// Every row keeps at most lfil entries; lfil = 0 leaves a diagonal factor.
TEST(CompleteKernelDrop, FillLimitRespected) {
    const Csr A = laplace3d(4);
    const Int opts[] = {0, DROPTYPE | IMPROVED | ENSURESPD, SCTYPE | DROPTYPE, MILU, MILU | SCTYPE};
    for (Int opt : opts)
        for (Int lfil : {Int(0), Int(1), Int(3)}) {
            SCOPED_TRACE(testing::Message() << "opt " << opt << " lfil " << lfil);
            const KernelRun<double> r = run_kernel<double>(A, lfil, 1e-3, opt);
            ASSERT_EQ(r.ierr, 0);
            for (Int k = 1; k <= A.n; ++k) EXPECT_LE(row_length(r, k), lfil);
            if (lfil == 0) {
                EXPECT_EQ(r.jlu[static_cast<size_t>(A.n)], A.n + 2);
            }
        }
}

// MILU adds every discarded entry to both diagonals: L D L^T e = A e.
TEST(CompleteKernelDrop, MiluPreservesRowSums) {
    // The limits cover discarding every off-diagonal entry (0), discarding by limit and threshold
    // (2), and by threshold alone (n).
    const Csr mats[] = {laplace2d(6, 6), random_spd(40, 0.2, 9)};
    for (const Csr &A : mats)
        for (Int lfil : {Int(0), Int(2), A.n}) {
            const KernelRun<double> r = run_kernel<double>(A, lfil, 0.1, MILU);
            ASSERT_EQ(r.ierr, 0);
            EXPECT_LE(max_row_sum_error(r, A), 1e-12) << "lfil " << lfil;
            const KernelRun<double> p = run_kernel<double>(A, lfil, 0.1, 0);
            EXPECT_GT(max_row_sum_error(p, A), 1e-3);  // plain dropping does not
        }
}

// ENSURESPD balances every discarded entry on both diagonals, so that
// L D L^T - A is positive semidefinite and every pivot stays positive where
// plain dropping breaks down.
TEST(CompleteKernelDrop, EnsureSpdKeepsPivotsPositive) {
    const Csr A = gram_matrix(30, 0.15, 1);
    const Dense B = dense_from_upper(A);
    bool plain_failed = false;
    for (double droptol : {0.1, 0.3})
        for (Int lfil : {Int(2), Int(5), A.n}) {
            SCOPED_TRACE(testing::Message() << "droptol " << droptol << " lfil " << lfil);
            const KernelRun<double> plain = run_kernel<double>(A, lfil, droptol, 0);
            // Written as a negated comparison so that a NaN pivot counts as a breakdown as well.
            for (Int k = 0; k < A.n; ++k)
                if (!(plain.alu[static_cast<size_t>(k)] > 0)) plain_failed = true;
            for (Int opt : {ENSURESPD, DROPTYPE | IMPROVED | ENSURESPD}) {
                const KernelRun<double> r = run_kernel<double>(A, lfil, droptol, opt);
                ASSERT_EQ(r.ierr, 0);
                for (Int k = 0; k < A.n; ++k) EXPECT_GT(r.alu[static_cast<size_t>(k)], 0.0) << k;
                Dense L;
                std::vector<double> d;
                factor_to_dense(r, L, d);
                const Dense P = ldlt_product(L, d);
                // Seeded anew for each factor, so all are probed with the same 40 vectors.
                std::mt19937_64 rng(7);
                std::normal_distribution<double> g;
                for (int t = 0; t < 40; ++t) {
                    std::vector<double> x(static_cast<size_t>(A.n));
                    for (auto &v : x) v = g(rng);
                    double q = 0, nx = 0;
                    for (Int i = 0; i < A.n; ++i) {
                        nx += x[i] * x[i];
                        for (Int j = 0; j < A.n; ++j) q += x[i] * (P(i, j) - B(i, j)) * x[j];
                    }
                    // A sampled check of semidefiniteness; the small negative bound, scaled by
                    // |x|^2 and the size of A, leaves room for rounding.
                    EXPECT_GE(q, -1e-10 * nx * max_abs(B));
                }
            }
        }
    EXPECT_TRUE(plain_failed);  // the matrix does break plain dropping
}

// Caller-given estimates (INVINFO): all ones reproduce plain dropping bit for
// bit and stay untouched; huge ones keep every entry; others scale the row
// threshold (not with SCTYPE) and each entry as the dense model does.
TEST(CompleteKernelDrop, CallerEstimates) {
    const Csr A = random_spd(40, 0.25, 3);
    const Int n = A.n;
    std::vector<double> est(static_cast<size_t>(n));
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> spread(1.0, 5.0);
    for (auto &v : est) v = spread(rng);
    for (Int opt : {INVINFO, DROPTYPE | INVINFO, DROPTYPE | INVINFO | SCTYPE})
        for (Int lfil : {n, Int(3)}) {
            SCOPED_TRACE(testing::Message() << "opt " << opt << " lfil " << lfil);
            const KernelRun<double> r = run_kernel<double>(A, lfil, 0.1, opt, -1, &est);
            ASSERT_EQ(r.ierr, 0);
            ModelOptions mo;
            // The model flags follow the option bits. With INVINFO alone the row threshold stays
            // unscaled and the estimates act only as entry weights.
            mo.droptype = (opt & DROPTYPE) != 0;
            mo.sctype = (opt & SCTYPE) != 0;
            mo.given = &est;
            expect_matches_model(r, dense_model(A, lfil, 0.1, mo));
        }
    const KernelRun<double> plain = run_kernel<double>(A, n, 0.1, 0);
    const KernelRun<double> exact = run_kernel<double>(A, n, 0.0, 0);
    // A weight of 1e12 lifts the entries far above the row threshold, so the entry count has to
    // match the factor made with droptol 0.
    std::vector<double> ones(static_cast<size_t>(n), 1.0), huge(static_cast<size_t>(n), 1e12);
    for (Int opt : {INVINFO, DROPTYPE | INVINFO}) {
        const KernelRun<double> r = run_kernel<double>(A, n, 0.1, opt, -1, &ones);
        ASSERT_EQ(r.ierr, 0);
        EXPECT_EQ(r.jlu, plain.jlu);
        EXPECT_EQ(r.alu, plain.alu);
        for (Int i = 0; i < n; ++i) EXPECT_EQ(r.dwork[static_cast<size_t>(n + i)], 1.0);
        const KernelRun<double> h = run_kernel<double>(A, n, 0.1, opt, -1, &huge);
        EXPECT_EQ(stored_entries(h), stored_entries(exact));
    }
}

// The balance of a discarded entry: sqrt(|d_c / d_k|) times its magnitude to
// d_c, the magnitude over it to d_k.
TEST(CompleteKernelDrop, EnsureSpdBalance) {
    Csr A;
    A.n = 3;
    A.ia = {1, 4, 5, 6};
    A.ja = {1, 2, 3, 2, 3};
    A.a = {4.0, 0.01, 1.0, 1.0, 2.0};
    // Row 1 has threshold 0.1 * 4 = 0.4. Entry 0.01 fails it, and 0.01^2 / 4 is far below 0.1 * 1,
    // so it is dropped; entry 1.0 passes.
    const KernelRun<double> r = run_kernel<double>(A, 3, 0.1, ENSURESPD);
    ASSERT_EQ(r.ierr, 0);
    ASSERT_EQ(row_length(r, 1), 1);  // (1,2) dropped, (1,3) kept
    // sigma is 0.5, so pivot 1 grows by 0.01 / 0.5 to 4.02 and pivot 2 by 0.01 * 0.5 to 1.005.
    const double sigma = std::sqrt(1.0 / 4.0);
    const double r1 = 1 / (4.0 + 0.01 / sigma);
    EXPECT_EQ(r.alu[0], r1);
    EXPECT_EQ(r.alu[1], 1 / (1.0 + 0.01 * sigma));
    // The kept entry is eliminated with the compensated pivot, giving 2 - 1/4.02, about 1.7512.
    // Row 2 adds nothing, since dropping (1,2) also prevents fill at (2,3).
    EXPECT_EQ(r.alu[2], 1 / (2.0 - r1 * 1.0 * 1.0));
}
