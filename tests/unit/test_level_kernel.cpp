// Level kernel: exactness without dropping, Schur complement, pivot
// rejection, resumability and statuses.
#include <gtest/gtest.h>

#include <string>

#include "test_level_kernel_harness.h"

using namespace korvane::test;

namespace {

// Checks the level kernel against dense arithmetic on small matrices. A typical test builds an
// upper-triangle matrix, passes it with a permutation and options through run_level, and expands
// the result with dense_level into L, d and S. The reference is the input matrix renumbered with
// the permutation the kernel returns, because rejected pivots move. Other tests compare a run
// interrupted by storage requests with an uninterrupted one, or call the kernel entry point
// directly to see the request codes and statuses.
struct MatrixCase {
    const char *name;
    Csr A;
};

// The four cases have 42, 64, 60 and 35 unknowns. The random ones use fixed seeds, so a failure
// can be repeated.
std::vector<MatrixCase> spd_cases() {
    return {{"laplace2d_7x6", laplace2d(7, 6)},
            {"laplace3d_4", laplace3d(4)},
            {"random_spd_60", random_spd(60, 0.08, 11)},
            {"random_spd_35_dense", random_spd(35, 0.4, 5)}};
}

// A = L0 L0^T with L0 unit lower bidiagonal, subdiagonal -3: the inverse of
// its factor grows like 3^k.
Csr bidiagonal_growth(Int n, double sub = -3.0) {
    Dense d(n);
    for (Int i = 0; i < n; ++i) {
        // Row i of L0 holds sub and 1, so its squared length is 1 + sub^2, while the first row
        // holds only the 1. With sub = -3 the diagonal reads 1, 10, 10, ... and elimination gives
        // 10 - 9 = 1 at each step: the pivots look harmless and only the inverse factor grows.
        d(i, i) = 1.0 + (i > 0 ? sub * sub : 0.0);
        if (i + 1 < n) d(i, i + 1) = d(i + 1, i) = sub;
    }
    return upper_from_dense(d);
}

Dense permuted_dense(const Csr &A, const std::vector<Int> &p) {
    return permute(dense_from_upper(A), p);
}

// Compares the first nB columns of L D L^T with B. Rows from nB on are the coupling block, and the
// trailing block is left to expect_schur_exact. The error is measured relative to the largest
// entry of B.
void expect_factor_exact(const LevelDense &f, const Dense &B, bool with_coupling, double tol) {
    const Dense M = ldlt_product(f);
    const double ref = max_abs(B);
    double err = 0;
    for (Int i = 0; i < f.n; ++i)
        for (Int j = 0; j < f.nB; ++j) {
            if (i >= f.nB && !with_coupling) continue;
            err = std::max(err, std::fabs(M(i, j) - B(i, j)));
        }
    EXPECT_LE(rel_err(err, ref), tol);
}

// Eliminates the first nB unknowns of B densely and compares the remainder with S. The error is
// scaled by the largest entry of B rather than of S, since cancellation can make S much smaller
// than the numbers it was computed from.
void expect_schur_exact(const LevelDense &f, const Dense &B, double tol) {
    const Dense S = dense_schur(B, f.nB);
    EXPECT_LE(rel_err(max_abs_diff(S, f.S), max_abs(B)), tol);
}

}  // namespace

// Relies on the LevelOpts defaults: zero drop tolerances, room for n entries per row and a condest
// of 1e100. Dropping and pivot rejection therefore both stay out of play, and only rounding may
// separate the result from B.
TEST(LevelKernel, NoDroppingFactorsExactly) {
    for (auto &mc : spd_cases()) {
        SCOPED_TRACE(mc.name);
        const Int n = mc.A.n;
        // With nb = n the Schur complement is empty. The second value leaves a third of the
        // unknowns over, for example 42 - 14 = 28 eliminated and a 14 x 14 complement.
        for (Int nb : {n, n - n / 3}) {
            for (Int optbits : {0x200, 0x000}) {
                SCOPED_TRACE(optbits);
                const auto p = random_perm(n, 3);
                LevelOpts o;
                o.optbits = optbits;
                auto r = run_level(mc.A, p, nb, o);
                ASSERT_EQ(r.ierr, 0);
                EXPECT_EQ(r.nB, nb) << "nothing may be rejected";
                const Dense B = permuted_dense(mc.A, r.p);
                const auto f = dense_level(r);
                expect_factor_exact(f, B, true, 1e-12);
                expect_schur_exact(f, B, 1e-12);
                // d holds the reciprocals of the stored diagonal alu(k). For a positive definite
                // matrix each exact pivot is positive.
                for (Int k = 0; k < f.nB; ++k) EXPECT_GT(f.d[static_cast<size_t>(k)], 0.0);
            }
        }
    }
}

// A rejected pivot must leave no trace in the accepted factor, and its row must still receive the
// updates of the accepted pivots. Both show up as errors against the dense reference if
// bookkeeping goes wrong.
TEST(LevelKernel, SchurExactWithRejectedPivots) {
    struct Case {
        const char *name;
        Csr A;
        double condest;
    };
    const Case cases[] = {{"bidiagonal", bidiagonal_growth(24, -1.5), 20.0},
                          {"random", random_spd(50, 0.15, 7), 1.5},
                          {"laplace", laplace2d(6, 6), 1.3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Int n = c.A.n;
        for (Int optbits : {0x200, 0x204, 0x210, 0x000, 0x010}) {
            LevelOpts o;
            o.condest = c.condest;
            o.optbits = optbits;
            // The last four unknowns are not offered as pivots, so S covers rejected and untreated
            // unknowns together.
            auto r = run_level(c.A, identity_perm(n), n - 4, o);
            ASSERT_EQ(r.ierr, 0);
            EXPECT_LT(r.nB, n - 4) << "the small bound must reject pivots";
            EXPECT_GT(r.nB, 0);
            // r.p must be used here, not the identity passed in, because rejection has renumbered
            // the unknowns. L and S are expressed in the returned numbering.
            const Dense B = permuted_dense(c.A, r.p);
            const auto f = dense_level(r);
            expect_factor_exact(f, B, true, 1e-12);
            expect_schur_exact(f, B, 1e-12);
        }
    }
}

// Computes the 1-norm of the inverse factor explicitly instead of trusting the kernel's estimate.
// Without rejection the first column of the inverse would sum to 1 + 3 + ... + 3^29, about 1e14,
// so each of the three bounds has to reject something.
TEST(LevelKernel, RejectionKeepsInverseFactorBounded) {
    const Int n = 30;
    const Csr A = bidiagonal_growth(n);
    for (double condest : {5.0, 30.0, 200.0}) {
        SCOPED_TRACE(condest);
        LevelOpts o;
        o.condest = condest;
        auto r = run_level(A, identity_perm(n), n, o);
        ASSERT_EQ(r.ierr, 0);
        EXPECT_LT(r.nB, n);
        const auto f = dense_level(r);
        // inverse of the unit lower factor of the accepted block, by columns
        double norm = 0;
        for (Int j = 0; j < f.nB; ++j) {
            std::vector<double> x(static_cast<size_t>(f.nB), 0.0);
            x[static_cast<size_t>(j)] = 1;
            // Forward substitution for column j of the inverse. Entries above j are zero, so the
            // sum can start at k = j, and the unit diagonal makes a division unnecessary.
            for (Int i = j + 1; i < f.nB; ++i)
                for (Int k = j; k < i; ++k)
                    x[static_cast<size_t>(i)] -= f.L(i, k) * x[static_cast<size_t>(k)];
            double s = 0;
            for (double v : x) s += std::fabs(v);
            norm = std::max(norm, s);
        }
        // The kernel works with an estimate of the norm, so the true norm is allowed twice the
        // bound.
        EXPECT_LE(norm, 2 * condest);
    }
    LevelOpts o;
    o.condest = 1e100;
    auto r = run_level(A, identity_perm(n), n, o);
    EXPECT_EQ(r.nB, n) << "a huge bound rejects nothing";
}

TEST(LevelKernel, ZeroPivotIsAlwaysRejected) {
    // row 1 has no diagonal entry: its pivot is exactly 0
    Csr A;
    // In 1-based upper storage the rows are (1,3) = 0.5; (2,2) = 4, (2,4) = -1; (3,3) = 4, (3,4) =
    // -1; (4,4) = 4.
    A.n = 4;
    A.ia = {1, 2, 4, 6, 7};
    A.ja = {3, 2, 4, 3, 4, 4};
    A.a = {0.5, 4.0, -1.0, 4.0, -1.0, 4.0};
    // The huge bound shows that a zero pivot is rejected whatever condest allows.
    for (double condest : {2.0, 1e100}) {
        LevelOpts o;
        o.condest = condest;
        auto r = run_level(A, identity_perm(4), 4, o);
        ASSERT_EQ(r.ierr, 0);
        EXPECT_EQ(r.nB, 3);
        EXPECT_EQ(r.p[3], 1) << "the rejected unknown moves behind the accepted ones";
        // The final order is 2, 3, 4, 1, so S is the single number 0 - 0.5^2 * 15/56, about
        // -0.067. The negative value is expected, since this matrix is not positive definite.
        const Dense B = permuted_dense(A, r.p);
        const auto f = dense_level(r);
        expect_schur_exact(f, B, 1e-12);
    }
}

TEST(LevelKernel, AcceptedFirstThenRejectedThenUntreated) {
    const Int n = 20;
    LevelOpts o;
    o.condest = 10;
    auto r = run_level(bidiagonal_growth(n), identity_perm(n), 15, o);
    ASSERT_EQ(r.ierr, 0);
    ASSERT_LT(r.nB, 15);
    // p and invq are both 1-based and must stay inverse to each other after the renumbering.
    for (Int i = 0; i < n; ++i) EXPECT_EQ(r.invq[static_cast<size_t>(r.p[i] - 1)], i + 1);
    for (Int i = 1; i < r.nB; ++i) EXPECT_LT(r.p[i - 1], r.p[i]) << "accepted keep their order";
    // Starts at nB + 1 because the step from the last accepted to the first rejected unknown may
    // go down.
    for (Int i = r.nB + 1; i < 15; ++i)
        EXPECT_LT(r.p[i - 1], r.p[i]) << "rejected keep their order";
    for (Int i = 15; i < n; ++i) EXPECT_EQ(r.p[i], i + 1) << "untreated stay last";
    const auto f = dense_level(r);
    EXPECT_EQ(f.S.n, n - r.nB);
}

TEST(LevelKernel, TailorCutsCouplingColumns) {
    const Csr A = random_spd(40, 0.15, 3);
    LevelOpts o;
    // The 0x40 bit removes the columns beyond nB from the stored factor. The Schur complement must
    // still be exact, so the coupling entries have to take part in the updates before they are
    // cut.
    o.optbits = 0x200 | 0x40;
    auto r = run_level(A, random_perm(40, 9), 30, o);
    ASSERT_EQ(r.ierr, 0);
    const auto f = dense_level(r);
    EXPECT_LE(f.max_factor_col, r.nB);
    const Dense B = permuted_dense(A, r.p);
    // The coupling rows are left out of the comparison: they are absent from the stored factor but
    // not from B.
    expect_factor_exact(f, B, false, 1e-12);
    expect_schur_exact(f, B, 1e-12);
}

// Each configuration runs once with ample storage and then from zero capacity with small
// increments. Dropping and rejection are switched on in most cases because a value lost or
// recomputed across a request would change those decisions and so the pattern.
TEST(LevelKernel, ResumedRunIsBitIdentical) {
    struct Case {
        const char *name;
        Csr A;
        LevelOpts o;
        Int nb;
    };
    std::vector<Case> cases;
    {
        LevelOpts o;
        cases.push_back({"plain", laplace2d(6, 5), o, 24});
    }
    {
        LevelOpts o;
        o.condest = 8;
        o.droptol[1] = 0.05;
        o.droptol[2] = 0.05;
        o.lfil = 4;
        o.optbits = 0x200 | 0x100;
        cases.push_back({"dropping+rejection", random_spd(45, 0.2, 21), o, 40});
    }
    {
        LevelOpts o;
        o.condest = 8;
        o.droptol[1] = 0.05;
        o.lfil = 3;
        o.optbits = 0x204 | 0x10;
        cases.push_back({"sctype+improved", random_spd(45, 0.2, 4), o, 40});
    }
    {
        LevelOpts o;
        o.condest = 20;
        o.droptol[0] = 0.1;
        o.droptol[1] = 0.1;
        o.droptol[2] = 0.1;
        o.optbits = 0x200 | 0x20 | 0x40;
        o.tv.assign(30, 1.0);
        // The test vector must not be constant, or a mix-up of its entries would go unnoticed. It
        // cycles through 1.0 to 1.6 over the 30 unknowns of the 6 x 5 grid.
        for (size_t i = 0; i < o.tv.size(); ++i) o.tv[i] = 1.0 + 0.1 * double(i % 7);
        cases.push_back({"milu+tailor", laplace2d(6, 5), o, 25});
    }
    {
        LevelOpts o;
        o.condest = 8;
        o.droptol[0] = 0.05;
        o.droptol[1] = 0.05;
        o.droptol[2] = 0.05;
        o.optbits = 0x000;
        cases.push_back({"galerkin", random_spd(45, 0.2, 21), o, 40});
    }
    {
        LevelOpts o;
        o.condest = 20;
        o.droptol[0] = 0.1;
        o.droptol[1] = 0.1;
        o.droptol[2] = 0.1;
        o.optbits = 0x20 | 0x40;
        o.tv.assign(30, 1.0);
        for (size_t i = 0; i < o.tv.size(); ++i) o.tv[i] = 1.0 + 0.1 * double(i % 5);
        cases.push_back({"galerkin milu+tailor", laplace2d(6, 5), o, 25});
    }
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = random_perm(c.A.n, 17);
        const auto ref = run_level(c.A, p, c.nb, c.o);
        ASSERT_EQ(ref.ierr, 0);
        // Makes sure the reference really ran in one piece; otherwise two interrupted runs would
        // be compared.
        ASSERT_TRUE(ref.requests.empty());
        // Growing by 1 stops the kernel at as many positions as possible, while growing by 7 lets
        // it stop in the middle of a row at other offsets.
        for (Int growth : {1, 7}) {
            LevelOpts o = c.o;
            o.growth = growth;
            const auto r = run_level(c.A, p, c.nb, o);
            ASSERT_EQ(r.ierr, 0);
            ASSERT_FALSE(r.requests.empty());
            EXPECT_EQ(r.requests.front(), 1001);
            // requests come in the order of the phases
            auto rank = [](Int q) {
                return q == 1001   ? 0
                       : q == 1002 ? 1
                       : q == 1003 ? 2
                       : q == 1005 ? 3
                       : q == 1007 ? 4
                                   : 5;
            };
            for (size_t i = 1; i < r.requests.size(); ++i)
                EXPECT_LE(rank(r.requests[i - 1]), rank(r.requests[i]));
            // The next checks guard the test itself: each phase that the options enable must have
            // been interrupted at least once, or its resumption would not have been exercised.
            EXPECT_NE(std::find(r.requests.begin(), r.requests.end(), 1003), r.requests.end());
            if (!(c.o.optbits & 0x4)) {
                EXPECT_NE(std::find(r.requests.begin(), r.requests.end(), 1007), r.requests.end());
            }
            if (!(c.o.optbits & 0x204)) {
                EXPECT_NE(std::find(r.requests.begin(), r.requests.end(), 1005), r.requests.end());
            }
            EXPECT_EQ(r.nB, ref.nB);
            EXPECT_EQ(r.p, ref.p);
            EXPECT_EQ(r.invq, ref.invq);
            // the compaction before a request of the Schur phase can only
            // lower the peak demand (it frees passed second segments)
            if (c.o.optbits & 0x4)
                EXPECT_LE(r.fillcap, ref.fillcap);
            else
                EXPECT_EQ(r.fillcap, ref.fillcap);
            // jlu(n+1) points one past the last entry in 1-based counting, so this is the number
            // of positions in use. Storage beyond it holds fill values that differ between the
            // runs.
            const Int used = ref.jlu[static_cast<size_t>(ref.n)] - 1;
            ASSERT_EQ(r.jlu[static_cast<size_t>(r.n)] - 1, used);
            for (Int q = 0; q < used; ++q) {
                ASSERT_EQ(r.jlu[static_cast<size_t>(q)], ref.jlu[static_cast<size_t>(q)]) << q;
                // The harness fills grown memory with -7 and the reference buffer with 0, so
                // comparing this slot could fail without any error in the kernel.
                if (q == ref.n) continue;  // alu(n+1) is unused
                ASSERT_EQ(r.alu[static_cast<size_t>(q)], ref.alu[static_cast<size_t>(q)]) << q;
            }
        }
    }
}

// Calls the kernel directly, so that the capacity reported to it can be chosen call by call. The
// arrays really hold 64 entries, and the value -5 marks positions the kernel has not written.
TEST(LevelKernel, StorageRequestProtocol) {
    const Csr A = laplace2d(4, 4);
    const Int n = 16;
    auto p = identity_perm(n);
    std::vector<Int> invq = p, ia = A.ia, ja = A.ja, iwork(14 * n + 1), jlu(64, -5);
    std::vector<double> a = A.a, alu(64, -5.0), dwork(3 * n + 1), tv(2 * n), vp(2 * n);
    Int lfil[2] = {n, 0}, nb = n, opt = 0x200, irc = 0, ierr = 0, nd = 0, np = 0, N = n;
    double drop[3] = {0, 0, 0}, cond = 1e100, skip = 1;
    korvane::ResumeStateT<double> st{};
    // irc, ierr and st are kept between calls, which is what turns the next call into a
    // resumption. The capacity is returned so that the caller can see whether the kernel altered
    // it.
    auto call = [&](Int fc) {
        dspdpilucnosave_(&N, a.data(), ja.data(), ia.data(), lfil, drop, &cond, &nb, &opt, p.data(),
                         invq.data(), alu.data(), jlu.data(), &fc, dwork.data(), iwork.data(), &nd,
                         &skip, tv.data(), &np, vp.data(), &irc, &ierr, st.istate, st.rstate,
                         st.rstate2, st.istate2);
        return fc;
    };
    EXPECT_EQ(call(n - 1), n - 1);
    EXPECT_EQ(irc, 1001);
    EXPECT_EQ(ierr, -3);
    EXPECT_EQ(jlu[0], -5) << "nothing written before the diagonal part fits";
    EXPECT_EQ(alu[0], -5.0);
    call(n - 1);  // resumed without growth: asks again
    EXPECT_EQ(irc, 1001);
    call(n);
    EXPECT_EQ(irc, 1002);
    // The first row starts behind the n diagonal values and the end pointer: 16 + 2 = 18. alu(1)
    // still holds the matrix diagonal at this stage, not yet the reciprocal pivot.
    EXPECT_EQ(jlu[0], n + 2);
    EXPECT_EQ(alu[0], 4.0);
    // 17 positions hold the diagonal and the end pointer but no entry of a row, so the request now
    // comes from the next phase.
    call(n + 1);
    EXPECT_EQ(irc, 1003);
    EXPECT_EQ(ierr, -3);
    // irc 1004 and 1006 start afresh
    for (Int code : {1004, 1006}) {
        irc = code;
        // The interrupted run may have changed nb and the permutation, so a fresh start needs them
        // restored.
        nb = n;
        p = identity_perm(n);
        invq = p;
        call(n - 1);
        EXPECT_EQ(irc, 1001);
    }
}

TEST(LevelKernel, Statuses) {
    const Csr base = laplace2d(3, 3);
    struct Case {
        const char *name;
        Csr A;
        Int lfil;
        Int ierr;
    };
    std::vector<Case> cases;
    // -2 reaches the kernel as it is; run_level replaces only the special value kAllEntries by n.
    cases.push_back({"lfil<0", base, -2, -4});
    {
        Csr A = base;  // row 5 empty: drop its entries
        // lo and hi bound the entries of row 5 as a zero-based half-open range. Every pointer from
        // the end of row 5 on moves back by hi - lo, which makes the row's start and end equal.
        const Int lo = A.ia[4] - 1, hi = A.ia[5] - 1;
        A.ja.erase(A.ja.begin() + lo, A.ja.begin() + hi);
        A.a.erase(A.a.begin() + lo, A.a.begin() + hi);
        for (size_t i = 5; i < A.ia.size(); ++i) A.ia[i] -= hi - lo;
        cases.push_back({"empty row", A, 9, -5});
    }
    {
        Csr A = base;
        A.ja[3] = 10;
        cases.push_back({"column > n", A, 9, -1});
    }
    {
        Csr A = base;
        A.ja[3] = 0;
        cases.push_back({"column 0", A, 9, -1});
    }
    {
        Csr A = base;
        // ia[3] and ia[4] are the start and end of the row with zero-based index 3, whose length
        // becomes -1.
        A.ia[3] = A.ia[4] + 1;  // row 3 ends before it starts
        cases.push_back({"decreasing row pointer", A, 9, -1});
    }
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        LevelOpts o;
        o.lfil = c.lfil;
        auto r = run_level(c.A, identity_perm(9), 9, o);
        EXPECT_EQ(r.ierr, c.ierr);
        // An input error is final: irc must be 0, or the driver would grow the storage and call
        // again.
        EXPECT_EQ(r.irc, 0);
    }
}

// Two rejections out of 8 give a ratio of exactly 0.25. A skipratio of 0.25 must still continue
// and 0.2499 must exit, so the limit itself counts as acceptable. nB reports 6 in both cases.
TEST(LevelKernel, EarlyExitBoundary) {
    // unknowns 1 and 2 have no diagonal entry: exactly two zero pivots
    Csr A;
    A.n = 8;
    // Unknowns 1 to 7 couple only to unknown 8, so the two zero pivots receive no update from each
    // other or from 3 to 7.
    for (Int i = 1; i <= 8; ++i) {
        if (i > 2) {
            A.ja.push_back(i);
            A.a.push_back(4.0);
        }
        if (i < 8) {
            A.ja.push_back(8);
            A.a.push_back(0.1);
        }
        A.ia.push_back(static_cast<Int>(A.ja.size()) + 1);
    }
    struct Case {
        double skipratio;
        bool exits;
    };
    for (auto c : {Case{0.25, false}, Case{0.2499, true}}) {
        SCOPED_TRACE(c.skipratio);
        LevelOpts o;
        o.skipratio = c.skipratio;
        auto r = run_level(A, identity_perm(8), 8, o);
        ASSERT_EQ(r.ierr, 0);
        EXPECT_EQ(r.nB, 6);
        if (c.exits) {
            EXPECT_EQ(r.p, identity_perm(8)) << "an early exit renumbers nothing";
        } else {
            EXPECT_EQ(r.p[6], 1);
            EXPECT_EQ(r.p[7], 2);
            const auto f = dense_level(r);
            // Eliminating 3 to 7 turns the last pivot into 4 - 5 * 0.01 / 4 = 3.9875, and each
            // entry of the 2 x 2 complement is -0.01 / 3.9875, about -0.0025.
            expect_schur_exact(f, permuted_dense(A, r.p), 1e-12);
        }
    }
}

// With nB = 0 no pivot is offered; the kernel must finish normally instead of treating this as an
// error.
TEST(LevelKernel, NothingEliminated) {
    const Csr A = laplace2d(3, 3);
    LevelOpts o;
    auto r = run_level(A, identity_perm(9), 0, o);
    ASSERT_EQ(r.ierr, 0);
    EXPECT_EQ(r.nB, 0);
}

TEST(LevelKernel, SingleTwinMatchesDouble) {
    for (Int optbits : {0x200, 0x204, 0x000, 0x4310}) {
        SCOPED_TRACE(optbits);
        const Csr A = laplace2d(8, 7);
        const auto p = random_perm(A.n, 5);
        LevelOpts o;
        o.optbits = optbits;
        o.condest = 5;
        o.droptol[1] = 0.01;
        o.droptol[2] = 0.01;
        o.lfil = 6;
        // Both runs are captured together, so the text searched below may come from either
        // precision.
        testing::internal::CaptureStdout();  // the aggressive variant reports on stdout
        auto rd = run_level<double>(A, p, A.n - 6, o);
        auto rs = run_level<float>(A, p, A.n - 6, o);
        const std::string out = testing::internal::GetCapturedStdout();
        if (optbits & 0x4000) {
            EXPECT_NE(out.find("maxcondest="), std::string::npos);
        }
        ASSERT_EQ(rs.ierr, 0);
        // The number of accepted pivots must agree before the blocks are compared, because it
        // fixes the size of S.
        ASSERT_EQ(rs.nB, rd.nB);
        EXPECT_EQ(rs.p, rd.p);
        const auto fd = dense_level(rd), fs = dense_level(rs);
        EXPECT_LE(max_abs_diff(fd.L, fs.L), 1e-4);
        EXPECT_LE(max_abs_diff(fd.S, fs.S), 1e-4);
    }
}

TEST(LevelKernel, RealMatrixNoDropping) {
    Csr A;
    ASSERT_TRUE(read_matrix_market(matrix_path("494_bus.mtx"), A));
    const Int n = A.n, nb = n - 40;
    for (Int optbits : {0x200, 0x000}) {
        SCOPED_TRACE(optbits);
        LevelOpts o;
        o.optbits = optbits;
        auto r = run_level(A, random_perm(n, 13), nb, o);
        ASSERT_EQ(r.ierr, 0);
        ASSERT_EQ(r.nB, nb);
        // reference: nb steps of dense elimination of P^T A P
        Dense w = permuted_dense(A, r.p);
        const double ref = max_abs(w);
        const auto f = dense_level(r);
        // Right-looking elimination on the full symmetric matrix. Step k changes only rows and
        // columns behind k, so row k and column k keep their values while they are in use, and
        // after nb steps the trailing 40 x 40 block of w is the reference Schur complement.
        for (Int k = 0; k < nb; ++k) {
            EXPECT_LE(std::fabs(w(k, k) - f.d[static_cast<size_t>(k)]), 1e-9 * ref);
            for (Int j = k + 1; j < n; ++j) {
                const double l = w(j, k) / w(k, k);
                // The tolerance is relative for multipliers above 1 and absolute below, so tiny
                // entries are not held to their own size.
                EXPECT_LE(std::fabs(l - f.L(j, k)), 1e-8 * std::max(1.0, std::fabs(l)));
                for (Int i = k + 1; i < n; ++i) w(i, j) -= l * w(k, i);
            }
        }
        double err = 0;
        for (Int i = 0; i < n - nb; ++i)
            for (Int j = 0; j < n - nb; ++j)
                err = std::max(err, std::fabs(w(nb + i, nb + j) - f.S(i, j)));
        EXPECT_LE(err, 1e-9 * ref);
    }
}

// Multiplied out, the formula is C - R G - G^T R^T + G^T B_BB G, with C the trailing block and R
// the coupling rows. It is evaluated with the dropped factor, so S must match it even where it
// differs from the exact Schur complement.
TEST(LevelKernel, GalerkinSchurMatchesCouplingFormula) {
    // factor dropped, coupling rows and S not: S = [-G^T I] A [-G; I] with
    // G = L_BB^-T L_RB^T from the stored factor
    const Csr A = random_spd(40, 0.2, 31);
    const Int n = A.n;
    for (Int lfil : {3, 40}) {
        SCOPED_TRACE(lfil);
        LevelOpts o;
        o.optbits = 0x000;
        o.condest = 10;
        // lfil = 40 equals n and goes with a zero tolerance, so that pass drops nothing. The other
        // pass keeps few entries and makes G inexact.
        o.droptol[1] = lfil == 40 ? 0.0 : 0.1;
        o.lfil = lfil;
        auto r = run_level(A, random_perm(n, 2), n - 7, o);
        ASSERT_EQ(r.ierr, 0);
        const Int nB = r.nB, m = n - nB;
        const Dense B = permuted_dense(A, r.p);
        const auto f = dense_level(r);
        // G (nB x m): L_BB^T G = L_RB^T
        Dense G(std::max(nB, m));
        for (Int c = 0; c < m; ++c)
            for (Int k = nB - 1; k >= 0; --k) {
                double v = f.L(nB + c, k);
                for (Int j = k + 1; j < nB; ++j) v -= f.L(j, k) * G(j, c);
                G(k, c) = v;
            }
        double err = 0;
        for (Int i = 0; i < m; ++i)
            for (Int j = 0; j < m; ++j) {
                double s = B(nB + i, nB + j);
                for (Int k = 0; k < nB; ++k) s -= B(nB + i, k) * G(k, j) + G(k, i) * B(k, nB + j);
                for (Int k = 0; k < nB; ++k)
                    for (Int l = 0; l < nB; ++l) s += G(k, i) * B(k, l) * G(l, j);
                err = std::max(err, std::fabs(s - f.S(i, j)));
            }
        EXPECT_LE(err, 1e-12 * max_abs(B));
        // With an exact factor G solves B_BB G = R^T, and the formula collapses to C - R G, the
        // true Schur complement.
        if (lfil == 40) expect_schur_exact(f, B, 1e-12);
    }
}

TEST(LevelKernel, GalerkinSymmetrizedRowsGrowInPlace) {
    // Reversed order: every input row holds only its diagonal and columns
    // below it in the new numbering, so the half rows are lower triangles
    // and the first rows of S receive all their entries from later rows.
    const Csr A = laplace2d(5, 5);
    const Int n = A.n;
    std::vector<Int> p(static_cast<size_t>(n));
    // Gives p = 25, 24, ..., 1. An upper-triangle entry with column >= row thus ends up with
    // column <= row in the new numbering.
    for (Int i = 0; i < n; ++i) p[static_cast<size_t>(i)] = n - i;
    LevelOpts o;
    o.optbits = 0x000;
    const auto ref = run_level(A, p, 2, o);
    ASSERT_EQ(ref.ierr, 0);
    ASSERT_EQ(ref.nB, 2);
    const auto f = dense_level(ref);
    expect_schur_exact(f, permuted_dense(A, ref.p), 1e-12);
    // Growing by single positions makes the storage run out while rows of S are being extended;
    // request 1008 must appear, and the result must still match the uninterrupted run entry by
    // entry.
    o.growth = 1;
    const auto r = run_level(A, p, 2, o);
    ASSERT_EQ(r.ierr, 0);
    EXPECT_NE(std::find(r.requests.begin(), r.requests.end(), 1008), r.requests.end());
    const Int used = ref.jlu[static_cast<size_t>(n)] - 1;
    ASSERT_EQ(r.jlu[static_cast<size_t>(n)] - 1, used);
    for (Int q = 0; q < used; ++q) {
        ASSERT_EQ(r.jlu[static_cast<size_t>(q)], ref.jlu[static_cast<size_t>(q)]) << q;
        if (q != n) {
            ASSERT_EQ(r.alu[static_cast<size_t>(q)], ref.alu[static_cast<size_t>(q)]) << q;
        }
    }
}
