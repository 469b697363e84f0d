// Level kernel: dropping and compensation, test-vector paths, aggressive
// post-dropping, squeeze of consumed input, and the queue/update helpers.
#include <gtest/gtest.h>

#include <string>

#include "factor/crout_updates.h"
#include "factor/spd_aggressive_dropping.h"
#include "test_level_kernel_harness.h"

using namespace korvane::test;

namespace {

Dense block_diag(const Dense &x, const Dense &y) {
    Dense d(x.n + y.n);
    for (Int i = 0; i < x.n; ++i)
        for (Int j = 0; j < x.n; ++j) d(i, j) = x(i, j);
    for (Int i = 0; i < y.n; ++i)
        for (Int j = 0; j < y.n; ++j) d(x.n + i, x.n + j) = y(i, j);
    return d;
}

std::vector<double> matvec(const Dense &a, const std::vector<double> &x) {
    std::vector<double> y(static_cast<size_t>(a.n), 0.0);
    for (Int i = 0; i < a.n; ++i)
        for (Int j = 0; j < a.n; ++j)
            y[static_cast<size_t>(i)] += a(i, j) * x[static_cast<size_t>(j)];
    return y;
}

double max_diff(const std::vector<double> &a, const std::vector<double> &b) {
    double m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

double max_abs_vec(const std::vector<double> &a) {
    double m = 0;
    for (double v : a) m = std::max(m, std::fabs(v));
    return m;
}

std::vector<double> positive_vector(Int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.5, 1.5);
    std::vector<double> t(static_cast<size_t>(n));
    for (auto &x : t) x = u(rng);
    return t;
}

// Dense (L D L^T) of the accepted block from the stored factor.
Dense accepted_product(const LevelDense &f) {
    const Dense M = ldlt_product(f);
    Dense b(f.nB);
    for (Int i = 0; i < f.nB; ++i)
        for (Int j = 0; j < f.nB; ++j) b(i, j) = M(i, j);
    return b;
}

Dense sub_block(const Dense &a, Int r0, Int r1, Int c0, Int c1) {
    Dense b(std::max(r1 - r0, c1 - c0));
    for (Int i = r0; i < r1; ++i)
        for (Int j = c0; j < c1; ++j) b(i - r0, j - c0) = a(i, j);
    return b;
}

}  // namespace

TEST(LevelKernelDropping, HeavyDroppingKeepsPivotsPositiveAndRowsShort) {
    struct Case {
        const char *name;
        Csr A;
        Int optbits;
    };
    const Case cases[] = {{"ensurespd", random_spd(60, 0.2, 8), 0x300},
                          {"ensurespd laplace3d", laplace3d(4), 0x300},
                          {"sctype", random_spd(60, 0.2, 8), 0x204}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (Int lfil : {0, 2, 5}) {
            LevelOpts o;
            o.lfil = lfil;
            o.droptol[0] = 0.3;
            o.droptol[1] = 0.3;
            o.droptol[2] = 0.3;
            o.condest = 10;
            o.optbits = c.optbits;
            auto r = run_level(c.A, random_perm(c.A.n, 2), c.A.n - 5, o);
            ASSERT_EQ(r.ierr, 0);
            ASSERT_GT(r.nB, 0);
            const auto f = dense_level(r);
            for (Int k = 0; k < f.nB; ++k) EXPECT_GT(f.d[static_cast<size_t>(k)], 0.0) << k;
            EXPECT_LE(f.max_row_len, lfil);
        }
    }
}

TEST(LevelKernelDropping, LargerEstimateDropsLess) {
    // The rows of Y come after a block whose inverse factor grows (estimate
    // about 3^5) or after an identity block (estimate 1); the drop tolerance
    // is divided by the largest estimate so far.
    Dense grow(6);
    for (Int i = 0; i < 6; ++i) {
        grow(i, i) = 1.0 + (i > 0 ? 9.0 : 0.0);
        if (i + 1 < 6) grow(i, i + 1) = grow(i + 1, i) = -3.0;
    }
    Dense ident(6);
    for (Int i = 0; i < 6; ++i) ident(i, i) = 1.0;
    const Dense Y = dense_from_upper(random_spd(24, 0.5, 3));
    Int counts[2];
    int idx = 0;
    for (const Dense *x : {&ident, &grow}) {
        const Csr A = upper_from_dense(block_diag(*x, Y));
        LevelOpts o;
        o.droptol[1] = 0.2;
        auto r = run_level(A, identity_perm(A.n), A.n, o);
        ASSERT_EQ(r.ierr, 0);
        ASSERT_EQ(r.nB, A.n);
        const auto f = dense_level(r);
        Int cnt = 0;
        for (Int k = 6; k < A.n; ++k)
            for (Int i = k + 1; i < A.n; ++i) cnt += f.L(i, k) != 0.0;
        counts[idx++] = cnt;
    }
    EXPECT_LT(counts[0], counts[1]);
}

TEST(LevelKernelTestVector, MiluTailorReproducesProductsWithTestVector) {
    struct Case {
        const char *name;
        Csr A;
        double factor_drop;
        Int lfil;
    };
    const Case cases[] = {{"random, dropping", random_spd(50, 0.15, 12), 0.1, 4},
                          {"laplace, dropping", laplace2d(8, 7), 0.2, 2},
                          {"random, exact factor", random_spd(50, 0.15, 12), 0.0, -1}};
    for (const auto &c : cases)
        for (Int optbits : {0x260, 0x060}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(optbits);
            const Int n = c.A.n;
            LevelOpts o;
            o.optbits = optbits;
            o.condest = 8;
            o.droptol[0] = 0.1;
            o.droptol[1] = c.factor_drop;
            o.droptol[2] = 0.3;
            if (c.lfil >= 0) o.lfil = c.lfil;
            o.tv = positive_vector(n, 4);
            auto r = run_level(c.A, random_perm(n, 6), n - 8, o);
            ASSERT_EQ(r.ierr, 0);
            const Int nB = r.nB;
            ASSERT_GT(nB, 0);
            ASSERT_LT(nB, n);
            const Dense B = permute(dense_from_upper(c.A), r.p);
            std::vector<double> t(static_cast<size_t>(n));
            for (Int i = 0; i < n; ++i)
                t[static_cast<size_t>(i)] = o.tv[static_cast<size_t>(r.p[i] - 1)];
            std::vector<double> tB(t.begin(), t.begin() + nB), tR(t.begin() + nB, t.end());
            const auto f = dense_level(r);
            // (L D L^T) t_B = A_BB t_B
            const Dense M = accepted_product(f);
            const Dense Abb = sub_block(B, 0, nB, 0, nB);
            const auto lhs = matvec(M, tB), rhs = matvec(Abb, tB);
            EXPECT_LE(max_diff(lhs, rhs), 1e-12 * max_abs_vec(rhs));
            // S t_R = (A_RR - A_RB (L D L^T)^-1 A_BR) t_R with the stored factor
            std::vector<double> x(static_cast<size_t>(nB), 0.0);
            for (Int i = 0; i < nB; ++i)
                for (Int j = nB; j < n; ++j)
                    x[static_cast<size_t>(i)] += B(i, j) * t[static_cast<size_t>(j)];
            x = dense_solve(M, x);
            std::vector<double> ref(static_cast<size_t>(n - nB), 0.0);
            for (Int i = nB; i < n; ++i) {
                double s = 0;
                for (Int j = nB; j < n; ++j) s += B(i, j) * t[static_cast<size_t>(j)];
                for (Int j = 0; j < nB; ++j) s -= B(i, j) * x[static_cast<size_t>(j)];
                ref[static_cast<size_t>(i - nB)] = s;
            }
            const auto st = matvec(f.S, tR);
            EXPECT_LE(max_diff(st, ref), 1e-11 * max_abs_vec(ref));
            if (c.factor_drop == 0.0) {
                // exact factor: S t_R equals the exact Schur complement times t_R
                const auto ex = matvec(dense_schur(B, nB), tR);
                EXPECT_LE(max_diff(st, ex), 1e-11 * max_abs_vec(ex));
                // while S itself was dropped
                EXPECT_GT(max_abs_diff(f.S, dense_schur(B, nB)), 1e-6);
            }
        }
}

TEST(LevelKernelAggressive, PrintsEstimatesAndCountsAndLowersBound) {
    const Csr A = random_spd(50, 0.2, 19);
    for (Int opt : {0x4200, 0x4204, 0x4210}) {
        SCOPED_TRACE(opt);
        LevelOpts o;
        o.optbits = opt;
        o.condest = 50;
        o.droptol[0] = 0.05;
        o.droptol[1] = 0.01;
        testing::internal::CaptureStdout();
        auto r = run_level(A, random_perm(50, 1), 45, o);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(r.ierr, 0);
        size_t pos = 0, lines = 0;
        while ((pos = out.find("maxcondest=", pos)) != std::string::npos) ++lines, ++pos;
        EXPECT_EQ(lines, 2u) << out;
        EXPECT_NE(out.find(" entries discarded\n"), std::string::npos);
        EXPECT_NE(out.find("additional "), std::string::npos);
        EXPECT_LE(r.condest, 50.0);
        EXPECT_GE(r.condest, 1.0);
        const auto f = dense_level(r);
        EXPECT_EQ(f.S.n, 50 - r.nB);
        for (Int k = 0; k < f.nB; ++k) EXPECT_GT(f.d[static_cast<size_t>(k)], 0.0);
    }
}

TEST(LevelKernelAggressive, DroppingRoutineRules) {
    // rows 1..2 (m = 2) of a factor with n = 4; row 1: exempt entry (col 4),
    // then columns 2 (small) and 3 (small, but > m); row 2: one entry col 3.
    std::vector<Int> jlu = {7, 10, 11, 11, 11, 11, 4, 2, 3, 3};
    std::vector<double> alu = {1, 1, 1, 1, 0, 0, 0.5, 1e-9, 1e-9, 1e-9};
    std::vector<Int> segend = {10, 11}, pos1 = {10, 11}, pos2 = {0, 0}, keep1 = {1, 0},
                     keep2 = {0, 0};
    Int n = 4, m = 2, sct = 0;
    double divisor = 1.0, tol = 1e-3;
    testing::internal::CaptureStdout();
    dspdaggressivedropping_(&n, &m, alu.data(), jlu.data(), segend.data(), pos1.data(), pos2.data(),
                            keep1.data(), keep2.data(), &divisor, &tol, &sct);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "     1 entries discarded\n");
    EXPECT_EQ(jlu[0], 7);
    EXPECT_EQ(jlu[1], 9);
    EXPECT_EQ(jlu[2], 10);
    EXPECT_EQ(segend[0], 9);
    EXPECT_EQ(pos1[0], 9);
    EXPECT_EQ(segend[1], 10);
    EXPECT_EQ(jlu[6], 4);  // exempt entry kept
    EXPECT_EQ(jlu[7], 3);  // column 3 > m never dropped
    EXPECT_EQ(jlu[8], 3);  // row 2 moved down by one
    std::vector<double> wt = {1, 1, 1, 1};
    testing::internal::CaptureStdout();
    dspdfaggressivedroppin_(&n, &m, alu.data(), jlu.data(), segend.data(), pos1.data(), pos2.data(),
                            keep1.data(), keep2.data(), wt.data(), &tol, &sct);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "additional      0 entries discarded\n");
}

TEST(LevelKernelDiscard, SqueezedInputGivesSameResult) {
    const Csr A = random_spd(40, 0.15, 23);
    const Int n = A.n, nnz = A.nnz();
    const auto p = random_perm(n, 8);
    LevelOpts o;
    o.condest = 6;
    auto ref = run_level(A, p, 34, o);
    ASSERT_EQ(ref.ierr, 0);
    // the matrix lies directly in front of the factor storage
    const Int cap = 4 * (nnz + n) + n * n + 10 * n;
    std::vector<Int> ibuf(static_cast<size_t>(nnz + cap), 0);
    std::vector<double> dbuf(static_cast<size_t>(nnz + cap), 0.0);
    std::copy(A.ja.begin(), A.ja.end(), ibuf.begin());
    std::copy(A.a.begin(), A.a.end(), dbuf.begin());
    std::vector<Int> ia = A.ia, pp = p, invq(static_cast<size_t>(n)), iwork(14 * n + 1);
    for (Int i = 0; i < n; ++i) invq[static_cast<size_t>(p[i] - 1)] = i + 1;
    std::vector<double> dwork(3 * n + 1), tv(2 * n), vp(2 * n);
    Int lfil[2] = {n, 0}, nb = 34, opt = 0x200 | 0x8000, irc = 0, ierr = 0, nd = 0, np = 0, N = n,
        fc = cap;
    double drop[3] = {0, 0, 0}, cond = 6, skip = 1;
    korvane::ResumeStateT<double> st{};
    dspdpilucnosave_(&N, dbuf.data(), ibuf.data(), ia.data(), lfil, drop, &cond, &nb, &opt,
                     pp.data(), invq.data(), dbuf.data() + nnz, ibuf.data() + nnz, &fc,
                     dwork.data(), iwork.data(), &nd, &skip, tv.data(), &np, vp.data(), &irc, &ierr,
                     st.istate, st.rstate, st.rstate2, st.istate2);
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(irc, 0);
    EXPECT_EQ(nb, ref.nB);
    EXPECT_EQ(pp, ref.p);
    // every entry of A_BB was consumed
    const Dense B = permute(dense_from_upper(A), pp);
    Int cnt = 0;
    for (Int i = 0; i < nb; ++i)
        for (Int j = i; j < nb; ++j) cnt += B(i, j) != 0.0;
    EXPECT_EQ(nd, cnt);
    EXPECT_EQ(ia[static_cast<size_t>(n)] - 1, nnz - nd);
    // the factor and S now start ndiscarded positions earlier
    const Int used = ref.jlu[static_cast<size_t>(n)] - 1;
    for (Int q = 0; q < used; ++q) {
        ASSERT_EQ(ibuf[static_cast<size_t>(nnz - nd + q)], ref.jlu[static_cast<size_t>(q)]) << q;
        if (q != n) {
            ASSERT_EQ(dbuf[static_cast<size_t>(nnz - nd + q)], ref.alu[static_cast<size_t>(q)])
                << q;
        }
    }
    // the peak demand counts positions of the caller's arrays
    EXPECT_LE(fc, ref.fillcap);
    EXPECT_GE(fc, used - nd);
}

TEST(CroutQueues, AdvanceAndQueue) {
    // factor rows 1 and 2 (n = 4): row 1 holds columns 3, 4 at positions
    // 6, 7; row 2 holds column 3 at 8.
    std::vector<Int> jlu = {6, 8, 9, 9, 9, 3, 4, 3};
    std::vector<Int> qend = {8, 9, 9, 9}, qlink(4, 0), qpos(4, 0);
    Int n = 4, k = 1, ks = 6;
    diluclis_(&n, &k, &ks, jlu.data(), qend.data(), qlink.data(), qpos.data());
    EXPECT_EQ(qpos[0], 6);
    EXPECT_EQ(qlink[2], 1);  // row 1 waits in the queue of column 3
    k = 2;
    ks = 8;
    diluclis_(&n, &k, &ks, jlu.data(), qend.data(), qlink.data(), qpos.data());
    EXPECT_EQ(qlink[2], 2);  // head insertion
    EXPECT_EQ(qlink[1], 1);
    // update of a work row at step 3 from both rows: w(c) -= u_i3/d_i * u_ic
    std::vector<double> alu = {0.5, 0.25, 1, 1, 0, 2.0, 3.0, 4.0};  // 1/d1 = .5, 1/d2 = .25
    std::vector<Int> wpos(8, 0);
    std::vector<double> w(4, 0.0);
    Int len = 0;
    k = 3;
    dildlcupdat_(&n, &k, alu.data(), jlu.data(), qend.data(), qend.data(), qlink.data(),
                 qpos.data(), qpos.data(), wpos.data(), &len, w.data());
    // the entry of column 3 itself is skipped; row 1 adds column 4
    EXPECT_EQ(len, 1);
    EXPECT_EQ(wpos[3], 1);
    EXPECT_EQ(wpos[4], 4);
    EXPECT_DOUBLE_EQ(w[3], -(0.5 * 2.0) * 3.0);
    len = 0;
    std::fill(w.begin(), w.end(), 0.0);
    std::fill(wpos.begin(), wpos.end(), 0);
    dsildlcupdat_(&n, &k, alu.data(), jlu.data(), qend.data(), qend.data(), qlink.data(),
                  qpos.data(), qpos.data(), wpos.data(), &len, w.data());
    EXPECT_EQ(len, 2);  // without the skip column 3 takes part as well
    EXPECT_DOUBLE_EQ(w[2], -(0.25 * 4.0) * 4.0 - (0.5 * 2.0) * 2.0);
    // advancing column 3 moves row 1 on to column 4, row 2 leaves
    dpiluclis_(&n, &k, jlu.data(), qend.data(), qlink.data(), qpos.data());
    EXPECT_EQ(qpos[0], 7);
    EXPECT_EQ(qlink[3], 1);
    EXPECT_EQ(qpos[1], 9);
    // kstart = qend: cursor set, row not queued
    k = 4;
    ks = 9;
    std::vector<Int> qlink2(4, 0);
    diluclis_(&n, &k, &ks, jlu.data(), qend.data(), qlink2.data(), qpos.data());
    EXPECT_EQ(qpos[3], 9);
    EXPECT_EQ(std::count(qlink2.begin(), qlink2.end(), 4), 0);
}

TEST(CroutQueues, UpdateGrowsTheListAndLeavesTheRestAlone) {
    // One factor row (row 1, 1/d = 0.5) queued at column 2 of an n = 6 work
    // row that already lists some columns. Every new column joins the list in
    // row order; the list area beyond the new length keeps its values (here
    // a marker in every slot), also when the row could fill the whole list.
    struct Case {
        std::vector<Int> listed;  // columns in the work row before the update
        std::vector<Int> cols;    // row 1 after its entry of column 2
    };
    const Case cases[] = {
        {{}, {5, 3, 6}},
        {{3}, {6, 3}},  // a known column after the last new one
        {{4}, {3, 6, 4}},
        {{4, 6}, {3, 4, 5, 6}},     // the row could fill the list area exactly
        {{1, 3, 4}, {3, 4, 5, 6}},  // or more than fill it
        {{1, 3, 4, 5, 6}, {3, 5}},  // no new column in a full list
    };
    const Int n = 6, k = 2, marker = -7;
    for (const Case &c : cases) {
        const Int m = static_cast<Int>(c.cols.size());
        // positions: row 1 at n+2 .. (column 2, then the others)
        std::vector<Int> jlu(static_cast<size_t>(n + 2 + m), 0);
        std::vector<double> alu(jlu.size(), 0.0);
        alu[0] = 0.5;
        jlu[0] = n + 2;
        jlu[static_cast<size_t>(n + 1)] = k;
        alu[static_cast<size_t>(n + 1)] = 2.0;
        for (Int t = 0; t < m; ++t) {
            jlu[static_cast<size_t>(n + 2 + t)] = c.cols[static_cast<size_t>(t)];
            alu[static_cast<size_t>(n + 2 + t)] = 1.0 + static_cast<double>(t);
        }
        std::vector<Int> qend(n, 0), qpos(n, 0), qlink(n, 0);
        qend[0] = n + 3 + m;
        qpos[0] = n + 2;
        qlink[static_cast<size_t>(k - 1)] = 1;
        std::vector<Int> wpos(static_cast<size_t>(2 * n), marker);
        std::vector<double> w(n, 0.0);
        for (Int i = 1; i <= n; ++i) wpos[static_cast<size_t>(i - 1)] = 0;
        Int len = 0;
        for (Int col : c.listed) {
            ++len;
            wpos[static_cast<size_t>(col - 1)] = len;
            wpos[static_cast<size_t>(n + len - 1)] = col;
        }
        std::vector<Int> want = wpos;
        std::vector<double> wantw = w;
        Int wantlen = len;
        for (Int t = 0; t < m; ++t) {
            const Int col = c.cols[static_cast<size_t>(t)];
            wantw[static_cast<size_t>(col - 1)] -= (0.5 * 2.0) * (1.0 + static_cast<double>(t));
            if (want[static_cast<size_t>(col - 1)] == 0) {
                ++wantlen;
                want[static_cast<size_t>(col - 1)] = wantlen;
                want[static_cast<size_t>(n + wantlen - 1)] = col;
            }
        }
        korvane::crout_update<double>(n, k, alu.data(), jlu.data(), qend.data(), qend.data(),
                                      qlink.data(), qpos.data(), qpos.data(), wpos.data(), &len,
                                      w.data(), true, nullptr, nullptr);
        EXPECT_EQ(len, wantlen);
        EXPECT_EQ(wpos, want);
        EXPECT_EQ(w, wantw);
    }
}

TEST(LevelKernelPartial, ShiftsFollowTheRenumbering) {
    // unknowns 1 and 7 have no diagonal entry and are rejected; a second run
    // that starts from the final order treats them as untreated unknowns.
    // The diagonal shifts of the constrained nodes must follow the nodes.
    Dense d = dense_from_upper(laplace2d(6, 5));
    d(0, 0) = 0.0;
    d(6, 6) = 0.0;
    const Csr A = upper_from_dense(d);
    const Int n = A.n;
    std::vector<double> shift(static_cast<size_t>(n), 0.0);
    shift[0] = 50.0;
    shift[6] = 50.0;
    shift[20] = 50.0;
    LevelOpts o;
    o.droptol[2] = 0.05;
    o.npartial = 3;
    o.shift = shift;
    auto r1 = run_level(A, identity_perm(n), n - 5, o);
    ASSERT_EQ(r1.ierr, 0);
    ASSERT_EQ(r1.nB, n - 7);
    EXPECT_EQ(r1.p[static_cast<size_t>(r1.nB)], 1);
    auto r2 = run_level(A, r1.p, r1.nB, o);
    ASSERT_EQ(r2.ierr, 0);
    ASSERT_EQ(r2.nB, r1.nB);
    const auto f1 = dense_level(r1), f2 = dense_level(r2);
    EXPECT_LE(max_abs_diff(f1.S, f2.S), 1e-12);
    // the shifts do take part in the dropping of S, never in the values
    LevelOpts o0 = o;
    o0.shift.assign(static_cast<size_t>(n), 0.0);
    auto r0 = run_level(A, identity_perm(n), n - 5, o0);
    const auto f0 = dense_level(r0);
    EXPECT_GT(max_abs_diff(f0.S, f1.S), 1e-3);
    LevelOpts ex = o;
    ex.droptol[2] = 0.0;
    auto re = run_level(A, identity_perm(n), n - 5, ex);
    const auto fe = dense_level(re);
    EXPECT_LE(max_abs_diff(fe.S, dense_schur(permute(d, re.p), re.nB)), 1e-12 * 4);
}

TEST(LevelKernelTestVector, MiluCompensationPreservesProductWithTestVector) {
    // Without SCTYPE every discarded entry is compensated so that the whole
    // factor reproduces A t (no TAILOR correction needed).
    const Csr A = random_spd(40, 0.2, 5);
    const Int n = A.n;
    for (Int optbits : {0x220, 0x020}) {
        SCOPED_TRACE(optbits);
        LevelOpts o;
        o.optbits = optbits;
        o.droptol[0] = 0.1;
        o.droptol[1] = 0.2;
        o.lfil = 3;
        o.tv = positive_vector(n, 3);
        auto r = run_level(A, random_perm(n, 4), n, o);
        ASSERT_EQ(r.ierr, 0);
        ASSERT_EQ(r.nB, n);
        const auto f = dense_level(r);
        const Dense M = ldlt_product(f), B = permute(dense_from_upper(A), r.p);
        std::vector<double> t(static_cast<size_t>(n));
        for (Int i = 0; i < n; ++i)
            t[static_cast<size_t>(i)] = o.tv[static_cast<size_t>(r.p[i] - 1)];
        const auto lhs = matvec(M, t), rhs = matvec(B, t);
        EXPECT_LE(max_diff(lhs, rhs), 1e-13 * max_abs_vec(rhs));
        EXPECT_LT(f.factor_entries, 3 * n) << "entries were dropped";
    }
}

TEST(LevelKernelTestVector, PermutedTestVectorFollowsTheNewOrder) {
    const Csr A = laplace2d(6, 6);
    const Int n = A.n;
    for (Int optbits : {0x20200, 0x40200, 0x00200}) {
        SCOPED_TRACE(optbits);
        LevelOpts o;
        o.optbits = optbits;
        o.condest = 1.3;
        o.tv = positive_vector(n, 9);
        auto r = run_level(A, random_perm(n, 1), n - 3, o);
        ASSERT_EQ(r.ierr, 0);
        ASSERT_LT(r.nB, n - 3);
        for (Int i = 0; i < n; ++i) {
            const double expect =
                optbits == 0x200
                    ? o.tv[static_cast<size_t>(random_perm(n, 1)[static_cast<size_t>(i)] - 1)]
                    : o.tv[static_cast<size_t>(r.p[i] - 1)];
            EXPECT_EQ(r.testvector[static_cast<size_t>(n + i)], expect) << i;
        }
    }
}

TEST(LevelKernelAggressive, StorageShortageDropsFinishedRows) {
    const Csr A = random_spd(60, 0.25, 2);
    LevelOpts o;
    o.optbits = 0x4300;
    o.condest = 20;
    o.droptol[0] = 0.2;
    o.droptol[1] = 0.001;
    o.growth = 40;
    testing::internal::CaptureStdout();
    auto r = run_level(A, random_perm(60, 3), 55, o);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.ierr, 0);
    size_t pos = 0, lines = 0;
    while ((pos = out.find(" entries discarded\n", pos)) != std::string::npos) ++lines, ++pos;
    EXPECT_GT(lines, 2u) << "dropping on shortage reports its own counts";
    LevelOpts ample = o;
    ample.growth = 0;
    testing::internal::CaptureStdout();
    auto ra = run_level(A, random_perm(60, 3), 55, ample);
    testing::internal::GetCapturedStdout();
    const auto f = dense_level(r), fa = dense_level(ra);
    EXPECT_LE(f.factor_entries, fa.factor_entries);
    for (Int k = 0; k < f.nB; ++k) EXPECT_GT(f.d[static_cast<size_t>(k)], 0.0);
}
