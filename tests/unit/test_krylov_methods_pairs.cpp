// Properties that tie the Krylov methods to each other and to their theory:
// the GMRES residual estimate at every cycle end, the orthogonality of
// dmgsro_, flexible methods against their plain twins (and with a varying
// preconditioner), symmetric BiCG against CG, the monotone QMR
// quasi-residual, the re-entrant flexible CG run interleaved, and the
// handling of short restart lengths.
#include <cstring>
#include <limits>

#include "test_krylov_methods.h"

using namespace korvane;
using namespace kmtest;

namespace {

// Runs a method under test 999 and records the iterate at every request 10
// (CG family: sol + the accumulated update in x; the others: their own
// iterate column, or sol when x is position -1). Stops after `steps`.
std::vector<Vec> iterates_999(const Method &fn, const Matrix &A, const Vec &b, Vec &x, Ctl &c, Vec &work,
                              const Answers &base, bool cg, Int steps) {
    const Int n = A.n();
    std::vector<Vec> out;
    // The caller's answers are copied, so the recording hook is added without touching base, and
    // one set of operators can serve several runs.
    Answers a = base;
    a.user = [&](Ctl &ctl, const double *xv, double *) {
        Vec it(static_cast<size_t>(n));
        for (Int i = 0; i < n; ++i) {
            // The order of the cases matters: position -1 means there is no column to read, so xv
            // must not be used. With cg set, x still holds the starting guess while xv holds only
            // the update. A guess of 2 and an update of 0.5 are recorded as 2.5.
            if (ctl.ki[KI_XPOS] == -1) it[i] = x[i];
            else if (cg) it[i] = x[i] + xv[i];
            else it[i] = xv[i];
        }
        out.push_back(it);
        // The flag is raised in the same call that stores the last wanted iterate, so a run that
        // gets that far records exactly `steps` vectors. A method that ends earlier returns fewer,
        // which is why callers compare the sizes before they index.
        if (static_cast<Int>(out.size()) >= steps) ctl.ki[KI_CONVERGED] = 1;
    };
    // The work length is taken from the vector itself, so callers need not fill that slot, but
    // they must size work for the method and its restart length.
    c.ki[KI_STOPTEST] = 999;
    c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
    // The trace is dropped; what callers use besides the list is x, which holds the final sol
    // after the run and is compared separately.
    drive(fn, n, b, x, c, work, a);
    return out;
}

}  // namespace

// The hook recomputes the residual from sol at the end of each of three cycles and compares it
// with the estimate that the recursion carries. The matrix and the preconditioner come with their
// transposes, and the same M serves as left and right factor.
TEST(KrylovPairs, GmresEstimateIsTheTruePreconditionedResidual) {
    const Matrix A = convection(9, 0.5);
    const Lower M = gauss_seidel(A);
    const Int n = A.n();
    const Vec b = random_vec(n, 21);
    for (bool flexible : {false, true}) {
        for (Int side : {1, 2, 3}) {
            SCOPED_TRACE(std::string(flexible ? "fgmres" : "gmres") + " side " + std::to_string(side));
            Ctl c = control(side, 999, 1e-10, 400, 4);
            Vec work(static_cast<size_t>(gmres_worksize(n, 4, flexible))), x = random_vec(n, 22);
            c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
            Answers a = ops(A.op(), A.opt(), M.op(), M.opt(), M.op(), M.opt());
            Int cycles = 0;
            a.user = [&](Ctl &ctl, const double *, double *) {
                // the estimate of the cycle's last step against the residual
                // of the iterate sol: b - A x, left-preconditioned when on
                Vec r = A.residual(b, x), z(static_cast<size_t>(n));
                // Only a left factor changes the residual that GMRES minimizes. For side 2 the
                // reference stays b - A x, and for side 3 the right factor does not enter it
                // either.
                if (side == 1 || side == 3) {
                    M.solve(r.data(), z.data());
                    r = z;
                }
                const double truth = norm(r);
                // The tolerance is relative to the residual itself, so later cycles with smaller
                // residuals are held to the same number of digits as the first.
                EXPECT_NEAR(ctl.kr[KR_RESNORM], truth, 1e-8 * truth) << "cycle " << cycles;
                ++cycles;
                if (cycles == 3) ctl.ki[KI_CONVERGED] = 1;
            };
            const Trace t = drive(flexible ? Method(dfgmres_) : Method(dgmres_), n, b, x, c, work, a);
            EXPECT_EQ(t.status, 0);
            EXPECT_EQ(cycles, 3);
            // With restart length 4, a cycle costs one product for its starting residual and four
            // for its steps, so three cycles make 15; the second counter sees only the three
            // starting residuals.
            EXPECT_EQ(c.ki[KI_NMATVEC], 3 * 5);  // every restart forms A sol again
            EXPECT_EQ(c.ki[KI_NRESIDMV], 3);
        }
    }
}

// With test 3 the run ends on a residual formed from sol instead of on the estimate, so the value
// left in the control can be compared with a residual computed here. The short restart length of 4
// makes the run pass through many cycles.
TEST(KrylovPairs, GmresTrueResidualTestRestartsFromTheCheck) {
    const Matrix A = poisson(10);
    const Int n = A.n();
    const Vec b = random_vec(n, 23);
    for (bool flexible : {false, true}) {
        SCOPED_TRACE(flexible);
        Ctl c = control(0, 3, 1e-10, 2000, 4);
        Vec work(static_cast<size_t>(gmres_worksize(n, 4, flexible))), x(static_cast<size_t>(n), 0.0);
        c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
        const Trace t = drive(flexible ? Method(dfgmres_) : Method(dgmres_), n, b, x, c, work, ops(A.op()));
        EXPECT_EQ(t.status, 0);
        // the last check's true residual is the test value, and it meets the target
        EXPECT_NEAR(c.kr[KR_TESTVAL], norm(A.residual(b, x)), 1e-12 * norm(b));
        EXPECT_LE(c.kr[KR_TESTVAL], 1e-10 * norm(b));
        EXPECT_GT(c.ki[KI_NRESIDMV], 2);  // restarts from the checks are counted
        // every product past the start is a step or a counted check, except the last check
        Int products = 0;
        // The comparison yields 0 or 1, so the loop counts the product requests and leaves out
        // those of other kinds.
        for (Int r : t.requests) products += r == KRQ_MATVEC;
        EXPECT_EQ(products, c.ki[KI_NMATVEC] + 1);
    }
}

// Each column is built from the columns already orthonormalized, then orthonormalized itself
// before the next one is formed. The new part has relative size eps, so a single Gram-Schmidt pass
// would leave an error of about roundoff over eps: near 1e-5 for eps = 1e-11, far above the 1e-12
// allowed here.
TEST(KrylovPairs, MgsroOrthonormalOnNearlyDependentVectors) {
    const Int n = 60, ncols = 12;
    std::mt19937_64 rng(7);
    std::normal_distribution<double> g;
    for (double eps : {1e-4, 1e-8, 1e-11}) {
        for (int pattern = 0; pattern < 2; ++pattern) {
            SCOPED_TRACE(std::to_string(eps) + " pattern " + std::to_string(pattern));
            Vec V(static_cast<size_t>(n * ncols));
            double ops = 0;
            for (Int k = 1; k <= ncols; ++k) {
                double *w = V.data() + (k - 1) * n;
                if (k == 1) {
                    for (Int i = 0; i < n; ++i) w[i] = g(rng);
                } else {
                    // pattern 0: a combination of all earlier columns; pattern 1:
                    // nearly parallel to one earlier column; plus a small new part
                    for (Int j = 1; j < k; ++j) {
                        // For pattern 1 the integer division picks a column below k for every k
                        // from 2 on: k = 2 gives column 1, and k = 12 gives column 6.
                        const double cj = pattern == 0 ? g(rng) : (j == (k + 1) / 2 ? 3.0 : 0.0);
                        // The column is still zero when the sum starts, because V is
                        // zero-initialized and each column is written only in its own pass.
                        for (Int i = 0; i < n; ++i) w[i] += cj * V[(j - 1) * n + i];
                    }
                    for (Int i = 0; i < n; ++i) w[i] += eps * g(rng);
                }
                Vec coef(static_cast<size_t>(ncols), 0.0);
                Int info = 99;
                const Int f = 0;
                // The number of vectors and the index of the one to treat are both k, so only the
                // newest column is changed, against the k - 1 before it.
                dmgsro_(&f, &n, &n, &k, &k, &ops, V.data(), coef.data(), &info);
                ASSERT_EQ(info, 0);
            }
            double worst = 0;
            for (Int a = 0; a < ncols; ++a)
                for (Int b = 0; b < ncols; ++b) {
                    double s = 0;
                    for (Int i = 0; i < n; ++i) s += V[a * n + i] * V[b * n + i];
                    // This is the largest entry of the difference between V'V and the identity, so
                    // it catches both lost orthogonality and a norm that is off 1.
                    worst = std::max(worst, std::fabs(s - (a == b ? 1.0 : 0.0)));
                }
            EXPECT_LE(worst, 1e-12);
            EXPECT_GT(ops, 0);
        }
    }
}

TEST(KrylovPairs, MgsroCoefficientsAndErrors) {
    const Int n = 3, two = 2, one = 1, f = 0, t = 1;
    const double inf = std::numeric_limits<double>::infinity();
    {  // coefficients: projection, then the norm of what is left; alsolater walks later columns first
        // The columns are (0,1,0) and (3,4,0). The projection 4 goes to coef[0], (3,0,0) is left,
        // and its norm 3 goes to coef[1]; dividing by 3 gives (1,0,0).
        Vec V = {0, 1, 0, 3, 4, 0};
        Vec coef(2);
        double ops = 0;
        Int info = 9;
        dmgsro_(&f, &n, &n, &two, &two, &ops, V.data(), coef.data(), &info);
        EXPECT_EQ(info, 0);
        EXPECT_DOUBLE_EQ(coef[0], 4);
        EXPECT_DOUBLE_EQ(coef[1], 3);
        EXPECT_EQ(V, Vec({0, 1, 0, 1, 0, 0}));
        // Now column 1 is the one treated and the unit vector stands behind it in column 2. With
        // the flag set, the projection 4 is stored under the index of that later column, coef[1].
        Vec W = {3, 4, 0, 0, 1, 0};
        dmgsro_(&t, &n, &n, &two, &one, &ops, W.data(), coef.data(), &info);
        EXPECT_EQ(info, 0);
        EXPECT_DOUBLE_EQ(coef[1], 4);
        EXPECT_EQ(W, Vec({1, 0, 0, 0, 1, 0}));
    }
    // The second column is, in turn, zero on entry, infinite in one entry, and twice the first
    // column. In the last case the projection 2 removes all of it, so no norm is left to divide
    // by; the code differs from that of a column that was zero from the start.
    struct Case {
        Vec V;
        Int info;
    } cases[] = {{{1, 0, 0, 0, 0, 0}, -1}, {{1, 0, 0, inf, 0, 0}, -2}, {{1, 0, 0, 2, 0, 0}, -3}};
    for (const Case &c : cases) {
        Vec V = c.V, coef(2);
        double ops = 0;
        Int info = 9;
        dmgsro_(&f, &n, &n, &two, &two, &ops, V.data(), coef.data(), &info);
        EXPECT_EQ(info, c.info);
        // The projection has already been subtracted when the error is found, so the column comes
        // back as exact zeros and not as its input (2,0,0).
        if (c.info == -3) {
            EXPECT_EQ(V, Vec({1, 0, 0, 0, 0, 0}));  // not scaled
        }
    }
}

// With a fixed preconditioner the flexible recurrences reduce to the plain ones in exact
// arithmetic, so iterate by iterate only rounding may separate them. A nonzero start makes the
// recorded CG iterates depend on adding the guess to the update.
TEST(KrylovPairs, FlexibleMethodsTrackTheirPlainTwins) {
    const Matrix A = poisson(10);
    const Lower M = ic0(A);
    const Int n = A.n();
    const Vec b = random_vec(n, 31), x0 = random_vec(n, 32);
    // The whole preconditioner goes into the right slot, since every run of this test uses side 2.
    const Answers prec = ops(A.op(), nullptr, nullptr, nullptr, M.op_llt(), nullptr);
    {  // flexible CG (any window) against CG
        Vec xp = x0, wp(static_cast<size_t>(5 * n));
        Ctl cp = control(2, 999, 1e-10, 500);
        const auto ref = iterates_999(dpcg_, A, b, xp, cp, wp, prec, true, 14);
        // (a fallback of 0 restarts the window, which plain CG never does)
        for (Int m : {1, 2, 5}) {
            for (Int trunc : {Int(1), m}) {
                SCOPED_TRACE("m " + std::to_string(m) + " fallback " + std::to_string(trunc));
                // The work grows by two vectors per kept direction: 8n for m = 1 and 16n for m =
                // 5, against the fixed 5n of plain CG.
                Vec xf = x0, wf(static_cast<size_t>((2 * m + 6) * n));
                Ctl cf = control(2, 999, 1e-10, 500, m);
                cf.ki[KI_TRUNCATE] = trunc;
                const auto its = iterates_999(dfpcg_, A, b, xf, cf, wf, prec, true, 14);
                ASSERT_EQ(its.size(), ref.size());
                // CG directions are already conjugate to all earlier ones here, so projecting
                // against more of them, up to the window m, changes nothing beyond rounding.
                for (size_t k = 0; k < its.size(); ++k) EXPECT_LT(rel_diff(its[k], ref[k]), 1e-10) << k;
                // The recorded iterates add the update by hand; comparing sol as well covers the
                // step in which the method itself adds it at the end.
                EXPECT_LT(rel_diff(xf, xp), 1e-10);
            }
        }
    }
    {  // flexible GMRES against right-preconditioned GMRES, cycle by cycle
        // Both runs restart every 5 steps. Right-preconditioned GMRES applies the preconditioner
        // to the combined basis, the flexible one combines stored preconditioned vectors; for a
        // fixed linear preconditioner the two updates are equal.
        Vec xg = x0, wg(static_cast<size_t>(gmres_worksize(n, 5, false)));
        Ctl cg = control(2, 999, 1e-10, 500, 5);
        const auto ref = iterates_999(dgmres_, A, b, xg, cg, wg, prec, false, 5);
        Vec xf = x0, wf(static_cast<size_t>(gmres_worksize(n, 5, true)));
        Ctl cf = control(2, 999, 1e-10, 500, 5);
        const auto its = iterates_999(dfgmres_, A, b, xf, cf, wf, prec, false, 5);
        ASSERT_EQ(its.size(), ref.size());
        for (size_t k = 0; k < its.size(); ++k) EXPECT_LT(rel_diff(its[k], ref[k]), 1e-10) << k;
    }
}

TEST(KrylovPairs, FlexibleMethodsConvergeWithVaryingPreconditioner) {
    const Matrix A = poisson(12);
    const Int n = A.n();
    const Vec b = random_vec(n, 41);
    // One generator is seeded here and shared by all six runs, so adding, removing or reordering a
    // case changes the diagonals that later runs see.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0.2, 1.0);
    // a new random positive diagonal at every application
    const Op vary = [&](const double *x, double *y) {
        for (Int i = 0; i < n; ++i) y[i] = u(rng) * x[i];
    };
    struct Case {
        const char *name;
        Method fn;
        Int need;
    } cases[] = {{"fcg", dfpcg_, (2 * 3 + 6) * n},
                 {"fcgnosave", FcgNoSave().method(), (2 * 3 + 6) * n},
                 {"fgmres", dfgmres_, gmres_worksize(n, 10, true)}};
    for (const Case &cs : cases) {
        for (Int test : {1, 3}) {
            SCOPED_TRACE(std::string(cs.name) + " test " + std::to_string(test));
            // The second letter of the name picks the restart length: fgmres gets 10, the two CG
            // variants get 3. These must match the lengths used in the `need` column, 12n for the
            // CG variants.
            Ctl c = control(2, test, 1e-9, 3000, cs.name[1] == 'g' ? 10 : 3);
            c.ki[KI_TRUNCATE] = 3;
            c.ki[KI_WORKLEN] = cs.need;
            Vec work(static_cast<size_t>(cs.need)), x(static_cast<size_t>(n), 0.0);
            const Trace t = drive(cs.fn, n, b, x, c, work, ops(A.op(), nullptr, nullptr, nullptr, vary, nullptr));
            EXPECT_EQ(t.status, 0);
            EXPECT_LT(norm(A.residual(b, x)), 1e-6 * norm(b));
        }
    }
}

// For a symmetric matrix and preconditioner the shadow sequence of BiCG coincides with the
// residual sequence, which reduces the method to CG. The runs are compared at 20 steps, before
// rounding can drive them apart.
TEST(KrylovPairs, SymmetricBicgIteratesEqualCg) {
    const Matrix A = poisson(10);
    const Lower M = ic0(A);
    const Int n = A.n();
    // A nonzero guess tells a full iterate from an update alone: dpcg_ is recorded as sol plus the
    // update, dsymbcg_ directly, and with x0 = 0 a mix-up of the two would not show.
    const Vec b = random_vec(n, 51), x0 = random_vec(n, 52);
    for (Int side : {0, 2}) {
        SCOPED_TRACE(side);
        const Answers prec = ops(A.op(), nullptr, nullptr, nullptr, M.op_llt(), nullptr);
        Vec xp = x0, wp(static_cast<size_t>(5 * n));
        Ctl cp = control(side, 999, 1e-10, 500);
        const auto ref = iterates_999(dpcg_, A, b, xp, cp, wp, prec, true, 20);
        Vec xs = x0, ws(static_cast<size_t>(5 * n));
        Ctl cs = control(side, 999, 1e-10, 500);
        const auto its = iterates_999(dsymbcg_, A, b, xs, cs, ws, prec, false, 20);
        ASSERT_EQ(its.size(), ref.size());
        for (size_t k = 0; k < its.size(); ++k) EXPECT_LT(rel_diff(its[k], ref[k]), 1e-10) << k;
        EXPECT_LT(rel_diff(xs, xp), 1e-10);
    }
}

TEST(KrylovPairs, QmrQuasiResidualNeverGrows) {
    const Matrix A = poisson(12);
    const Lower M = ic0(A);
    const Int n = A.n();
    const Vec b = random_vec(n, 61);
    for (Int side : {0, 1, 2, 3}) {
        SCOPED_TRACE(side);
        Ctl c = control(side, 3, 1e-10, 1000);
        Vec work(static_cast<size_t>(6 * n)), x(static_cast<size_t>(n), 0.0);
        c.ki[KI_WORKLEN] = 6 * n;
        std::vector<double> tau;
        // For side 3 the factor is split: its solve goes left and the transposed solve right, so
        // the preconditioned operator stays symmetric, as the method needs.
        Answers a = ops(A.op(), nullptr, M.op(), M.opt(), M.opt(), M.op());
        // With one side or none, the full symmetric preconditioner goes into every slot, because a
        // single triangular factor would not be symmetric.
        if (side != 3) a.ML = a.MR = a.MLt = a.MRt = M.op_llt();
        // tau is in slot 5 from the first iteration's product on
        a.observe = [&](Ctl &ctl) {
            if (ctl.ki[KI_RESUME] >= 4) tau.push_back(ctl.kr[KR_RESNORM]);
        };
        const Trace t = drive(Method(dsymqmr_), n, b, x, c, work, a);
        EXPECT_EQ(t.status, 0);
        // Without a minimum number of samples, the loop below could pass by comparing nothing.
        ASSERT_GT(tau.size(), 10u);
        // Each step multiplies tau by a factor theta / sqrt(1 + theta^2), which is below 1.
        // Equality is allowed because one tau can be seen at several requests of the same step.
        for (size_t k = 1; k < tau.size(); ++k) EXPECT_LE(tau[k], tau[k - 1]) << k;
        EXPECT_LE(norm(A.residual(b, x)), 1e-10 * norm(b));  // the closing check holds
    }
}

TEST(KrylovPairs, QmrFailedClosingCheck) {
    const Matrix A = poisson(12);
    const Int n = A.n();
    const Vec b = random_vec(n, 62);
    const double rtol = 1e-6;
    {  // the first closing check is answered with a perturbed product: it
       // fails, the run goes back to iterating (left preconditioning, whose
       // residual must survive the check) and ends when a true check holds
        Ctl c = control(1, 3, rtol, 0);
        Vec work(static_cast<size_t>(6 * n)), x(static_cast<size_t>(n), 0.0);
        c.ki[KI_WORKLEN] = 6 * n;
        Int checks = 0;
        const Op jac = [n](const double *xv, double *yv) {
            for (Int i = 0; i < n; ++i) yv[i] = 0.25 * xv[i];
        };
        // The product is left null at first and set just below, because it has to look at the
        // resume point in c while the run is going on.
        Answers a = ops(nullptr, nullptr, jac, jac);
        a.A = [&](const double *xv, double *yv) {
            A.mul(xv, yv);
            // The counter moves only at resume point 8, since the left operand is tested first.
            // Subtracting 1e-3 b from the product adds 1e-3 b to the residual, a thousand times
            // the target, so the first check must fail whatever the iterate is.
            if (c.ki[KI_RESUME] == 8 && checks++ == 0)
                for (Int i = 0; i < n; ++i) yv[i] -= 1e-3 * b[i];
        };
        const Trace t = drive(Method(dsymqmr_), n, b, x, c, work, a);
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(checks, 2);
        EXPECT_LE(norm(A.residual(b, x)), rtol * norm(b));
    }
    {  // At the limit a failed check reports the iteration limit. The left
       // preconditioner shrinks by 1e-8 after its first application: the
       // iterates do not change, but tau falls far below the true residual.
        Ctl c = control(1, 3, rtol, 6);
        Vec work(static_cast<size_t>(6 * n)), x(static_cast<size_t>(n), 0.0);
        c.ki[KI_WORKLEN] = 6 * n;
        Int applications = 0, checks = 0;
        const Op shrink = [&](const double *xv, double *yv) {
            // The post-increment makes only the first application use 1; all later ones use 1e-8.
            const double s = applications++ == 0 ? 1.0 : 1e-8;
            for (Int i = 0; i < n; ++i) yv[i] = s * xv[i];
        };
        Answers a = ops(A.op(), nullptr, shrink, shrink);
        // The status condition keeps a final return, whose code is 0 or below, from being counted
        // as another check.
        a.observe = [&](Ctl &ctl) { checks += ctl.ki[KI_RESUME] == 8 && ctl.ki[KI_STATUS] == 1; };
        const Trace t = drive(Method(dsymqmr_), n, b, x, c, work, a);
        const double res = norm(A.residual(b, x));
        EXPECT_EQ(t.status, -1);
        EXPECT_EQ(checks, 1);
        EXPECT_GT(res, rtol * norm(b));
        // The reported value must be the true residual from the failed check, not the far smaller
        // tau that prompted it.
        EXPECT_NEAR(c.kr[KR_TESTVAL], res, 1e-14 * res);
    }
}

TEST(KrylovPairs, ReentrantFcgInterleavedEqualsSequential) {
    const Matrix A = poisson(9);
    Matrix B = poisson(9);
    // The shifted diagonal gives the second run its own matrix, and with another preconditioner
    // and right-hand side its saved values differ from those of the first. State shared between
    // the runs would therefore change the results.
    for (Int i = 0; i < B.n(); ++i) B.d(i, i) += 0.5;
    const Lower MA = ic0(A);
    const Int n = A.n(), m = 2;
    const Vec bA = random_vec(n, 71), bB = random_vec(n, 72);
    // A run owns everything that must survive between calls: control, sol, work and the saved
    // state of the method.
    struct Run {
        Ctl c;
        Vec x, work;
        FcgNoSave state;
        std::vector<Int> requests;
        bool done = false;
    };
    auto fresh = [&](Int test) {
        Run r;
        r.c = control(2, test, 1e-10, 400, m);
        r.c.ki[KI_TRUNCATE] = 2;
        r.work.assign(static_cast<size_t>((2 * m + 6) * n), 0.0);
        r.c.ki[KI_WORKLEN] = static_cast<Int>(r.work.size());
        r.x.assign(static_cast<size_t>(n), 0.0);
        return r;
    };
    // one call and the answer to its request
    auto step = [&](Run &r, const Matrix &mat, const Vec &b, const Op &prec) {
        // The method is taken from this run's own state at each call, so a run resumes from its
        // own saved values even if the other was stepped in between.
        const Method fn = r.state.method();
        Int nn = n;
        fn(&nn, b.data(), r.x.data(), r.c.ints(), r.c.reals(), r.work.data());
        const Int code = r.c.ki[KI_STATUS];
        if (code <= 0) {
            r.done = true;
            return;
        }
        r.requests.push_back(code);
        // Positions count from 1 within work, so position 1 is work[0] and n + 1 is the start of
        // the second column.
        double *xv = r.work.data() + r.c.ki[KI_XPOS] - 1, *yv = r.work.data() + r.c.ki[KI_YPOS] - 1;
        // With side 2 and tests 1 and 3, a request is either a product or the right
        // preconditioner, so the second branch needs no check of its code.
        if (code == KRQ_MATVEC) mat.mul(xv, yv);
        else prec(xv, yv);
    };
    const Op jac = [n](const double *x, double *y) {
        for (Int i = 0; i < n; ++i) y[i] = 0.25 * x[i];
    };
    for (Int test : {1, 3}) {
        SCOPED_TRACE(test);
        Run a1 = fresh(test), b1 = fresh(test), a2 = fresh(test), b2 = fresh(test);
        while (!a1.done) step(a1, A, bA, MA.op_llt());
        while (!b1.done) step(b1, B, bB, jac);
        // The two runs take turns call by call; once one has ended, the other goes on alone, so
        // they need not be of equal length.
        while (!a2.done || !b2.done) {
            if (!a2.done) step(a2, A, bA, MA.op_llt());
            if (!b2.done) step(b2, B, bB, jac);
        }
        EXPECT_EQ(a1.c.ki[KI_STATUS], 0);
        EXPECT_EQ(b1.c.ki[KI_STATUS], 0);
        EXPECT_GT(a1.requests.size(), 10u);
        EXPECT_GT(b1.requests.size(), 10u);
        // Each sequential run is paired with its interleaved twin. The bytes are compared, not
        // values within a tolerance, so even a difference in the last bit or in a counter fails.
        for (auto [s, p] : {std::pair<Run *, Run *>{&a1, &a2}, {&b1, &b2}}) {
            EXPECT_EQ(s->requests, p->requests);
            EXPECT_EQ(0, std::memcmp(s->x.data(), p->x.data(), sizeof(double) * static_cast<size_t>(n)));
            EXPECT_EQ(0, std::memcmp(s->c.ki, p->c.ki, sizeof s->c.ki));
            EXPECT_EQ(0, std::memcmp(s->c.kr, p->c.kr, sizeof s->c.kr));
        }
        // the static-state method is the same core: the same run bit for bit
        Vec x = Vec(static_cast<size_t>(n), 0.0), work(a1.work.size());
        Ctl c = control(2, test, 1e-10, 400, m);
        c.ki[KI_TRUNCATE] = 2;
        c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
        // The same system is solved through the other entry point, with drive answering the
        // requests instead of step.
        const Trace t = drive(Method(dfpcg_), n, bA, x, c, work, ops(A.op(), nullptr, nullptr, nullptr, MA.op_llt()));
        EXPECT_EQ(t.requests, a1.requests);
        EXPECT_EQ(0, std::memcmp(x.data(), a1.x.data(), sizeof(double) * static_cast<size_t>(n)));
    }
}

TEST(KrylovPairs, ReentrantFcgEdgeCasesAndSingleBuild) {
    const Matrix A = poisson(8);
    const Int n = A.n(), m = 2;
    const Vec b = random_vec(n, 81);
    {  // x0 = 0 flag with rhs = 0: done at the first call, sol untouched
        Ctl c = control(2, 2, 1e-8, 100, m);
        c.ki[KI_ZEROGUESS] = 1;
        Vec work(static_cast<size_t>((2 * m + 6) * n)), x(static_cast<size_t>(n), 0.0), zero = x;
        c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
        const Trace t = drive(FcgNoSave().method(), n, zero, x, c, work, ops(A.op()));
        EXPECT_EQ(t.status, 0);
        EXPECT_TRUE(t.requests.empty());
    }
    {  // x0 = 0 flag with a limit of 1: the initial check meets the limit
        Ctl c = control(2, 2, 1e-8, 1, m);
        c.ki[KI_ZEROGUESS] = 1;
        Vec work(static_cast<size_t>((2 * m + 6) * n)), x(static_cast<size_t>(n), 0.0);
        c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
        const Trace t = drive(FcgNoSave().method(), n, b, x, c, work, ops(A.op()));
        EXPECT_EQ(t.status, -1);
        // The zero start counts as one product though none was requested, and that count alone
        // reaches the limit of 1.
        EXPECT_EQ(c.ki[KI_NMATVEC], 1);
        EXPECT_TRUE(t.requests.empty());
        EXPECT_EQ(x, Vec(static_cast<size_t>(n), 0.0));
    }
    {  // x0 = 0 flag: the first request is the preconditioner, and the runs agree
        // The copy is taken before the flag is set, so the second run starts from the same zero
        // vector but asks for the product with it.
        Ctl c = control(2, 1, 1e-8, 300, m), c0 = c;
        c.ki[KI_ZEROGUESS] = 1;
        Vec work(static_cast<size_t>((2 * m + 6) * n)), x(static_cast<size_t>(n), 0.0), x0 = x;
        c.ki[KI_WORKLEN] = c0.ki[KI_WORKLEN] = static_cast<Int>(work.size());
        const Trace t = drive(FcgNoSave().method(), n, b, x, c, work, ops(A.op()));
        // The work vector is reused with the first run's leftovers in it, so the second run must
        // not depend on its contents at the start.
        const Trace t0 = drive(Method(dfpcg_), n, b, x0, c0, work, ops(A.op()));
        ASSERT_FALSE(t.requests.empty());
        EXPECT_EQ(t.requests.front(), KRQ_RIGHT);
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t0.status, 0);
        EXPECT_LT(rel_diff(x, x0), 1e-12);
        EXPECT_EQ(c.ki[KI_NMATVEC], c0.ki[KI_NMATVEC]);
    }
    {  // the single build follows the same requests and converges in float
        std::vector<float> bf(b.begin(), b.end()), xf(static_cast<size_t>(n), 0.0f),
            wf(static_cast<size_t>((2 * m + 6) * n));
        // The slot constants count from 1, so the arrays have 17 entries, entry 0 stays unused,
        // and the routine receives ki + 1 and kr + 1. The four arrays is, rs, st and sd carry its
        // state between calls and must stay untouched until the run ends.
        Int ki[17] = {}, is[6];
        float kr[17] = {}, rs[11], st[1];
        Int sd[2];
        ki[KI_SIDE] = 2;
        ki[KI_STOPTEST] = 1;
        ki[KI_RESTART] = m;
        ki[KI_MAXIT] = 300;
        ki[KI_TRUNCATE] = 1;
        ki[KI_WORKLEN] = static_cast<Int>(wf.size());
        kr[KR_RTOL] = 1e-4f;
        Ctl cd = control(2, 1, 1e-4, 300, m);
        cd.ki[KI_WORKLEN] = ki[KI_WORKLEN];
        Vec xd(static_cast<size_t>(n), 0.0), wd(wf.size());
        const Trace td = drive(FcgNoSave().method(), n, b, xd, cd, wd, ops(A.op()));
        std::vector<Int> reqs;
        // The cap turns a run that never ends into a failure: the status is then still positive
        // and the check after the loop reports it.
        for (int call = 0; call < 10000; ++call) {
            sfpcgnosave_(&n, bf.data(), xf.data(), ki + 1, kr + 1, wf.data(), is, rs, st, sd);
            if (ki[KI_STATUS] <= 0) break;
            reqs.push_back(ki[KI_STATUS]);
            float *xv = wf.data() + ki[KI_XPOS] - 1, *yv = wf.data() + ki[KI_YPOS] - 1;
            if (ki[KI_STATUS] == KRQ_MATVEC) {
                // The product is formed in double and rounded once, so the matrix needs no float
                // version.
                Vec xx(xv, xv + n), yy(static_cast<size_t>(n));
                A.mul(xx.data(), yy.data());
                for (Int i = 0; i < n; ++i) yv[i] = static_cast<float>(yy[i]);
            } else {
                // Copying x to y is the identity, which matches the double run, whose answers
                // contain no preconditioner.
                std::copy(xv, xv + n, yv);
            }
        }
        EXPECT_EQ(ki[KI_STATUS], 0);
        // Equal request lists also mean equal iteration counts. That can be asked for because the
        // tolerance 1e-4 lies far above float roundoff.
        EXPECT_EQ(reqs, td.requests);
        Vec xx(xf.begin(), xf.end());
        EXPECT_LT(norm(A.residual(b, xx)), 2e-4 * norm(b));
    }
}

TEST(KrylovPairs, ShortRestartLengths) {
    const Matrix A = poisson(8);
    const Int n = A.n();
    const Vec b = random_vec(n, 91);
    for (Int m : {Int(-5), Int(-1), Int(0)}) {
        SCOPED_TRACE(m);
        // flexible CG: a length below 0 acts as 0, one direction, work 6n,
        // whatever the fallback slot says
        for (Int trunc : {Int(1), Int(4), Int(-2)}) {
            Ctl c = control(2, 1, 1e-8, 5000, m);
            c.ki[KI_TRUNCATE] = trunc;
            // One entry too few provokes the length error, which must report the full need: with
            // the length taken as 0, (2 * 0 + 6) n = 6n.
            c.ki[KI_WORKLEN] = 6 * n - 1;
            Vec work(static_cast<size_t>(6 * n)), x(static_cast<size_t>(n), 0.0);
            Trace t = drive(Method(dfpcg_), n, b, x, c, work, ops(A.op()));
            EXPECT_EQ(t.status, -2);
            EXPECT_EQ(c.ki[KI_WORKLEN], 6 * n);
            // Only the status has to be reset, as the failed call has already written the needed
            // length into its slot and work has that size.
            c.ki[KI_STATUS] = 0;
            t = drive(Method(dfpcg_), n, b, x, c, work, ops(A.op()));
            EXPECT_EQ(t.status, 0);
            EXPECT_LT(norm(A.residual(b, x)), 1e-6 * norm(b));
        }
        // GMRES: a length of 1 or less runs with 15 and needs its work
        for (bool flexible : {false, true}) {
            Ctl c = control(2, 1, 1e-8, 5000, m);
            // The length offered is one short of what restart 15 needs, so the error also shows
            // which restart length the method has put in place of m.
            c.ki[KI_WORKLEN] = gmres_worksize(n, 15, flexible) - 1;
            Vec work(static_cast<size_t>(gmres_worksize(n, 15, flexible))), x(static_cast<size_t>(n), 0.0);
            const Method fn = flexible ? Method(dfgmres_) : Method(dgmres_);
            Trace t = drive(fn, n, b, x, c, work, ops(A.op()));
            EXPECT_EQ(t.status, -2);
            EXPECT_EQ(c.ki[KI_WORKLEN], gmres_worksize(n, 15, flexible));
            c.ki[KI_STATUS] = 0;
            t = drive(fn, n, b, x, c, work, ops(A.op()));
            EXPECT_EQ(t.status, 0);
        }
    }
}

TEST(KrylovPairs, FlexibleGmresZeroStartAndUpdateTest) {
    const Matrix A = poisson(8);
    const Lower M = ic0(A);
    const Int n = A.n();
    const Vec b = random_vec(n, 95);
    for (Int side : {0, 1, 2}) {  // zero start: no product with sol; the slots already count it
        SCOPED_TRACE(side);
        Ctl c = control(side, 1, 1e-9, 1000, 5);
        c.ki[KI_ZEROGUESS] = 1;
        Vec work(static_cast<size_t>(gmres_worksize(n, 5, true))), x(static_cast<size_t>(n), 0.0);
        c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
        Int first = 0, seen7 = -1, seen13 = -1;
        Answers a = ops(A.op(), nullptr, M.op_llt(), nullptr, M.op_llt());
        a.observe = [&](Ctl &ctl) {
            // Both conditions together freeze the slots at the first request, before any product
            // has been answered; later calls leave them alone.
            if (first == 0 && ctl.ki[KI_STATUS] > 0) {
                first = ctl.ki[KI_STATUS];
                seen7 = ctl.ki[KI_NMATVEC];
                seen13 = ctl.ki[KI_NRESIDMV];
            }
        };
        const Trace t = drive(Method(dfgmres_), n, b, x, c, work, a);
        EXPECT_EQ(first, side == 1 ? KRQ_LEFT : side == 2 ? KRQ_RIGHT : KRQ_MATVEC);
        EXPECT_EQ(seen7, 1);
        EXPECT_EQ(seen13, 1);
        EXPECT_EQ(t.status, 0);
        // later restarts form A sol: the run solves the system
        EXPECT_LT(norm(A.residual(b, x)), 1e-6 * norm(b));
        EXPECT_GT(c.ki[KI_NRESIDMV], 1);
    }
    for (bool flexible : {false, true}) {  // test -1: the reference is |y_1| of the first cycle
        SCOPED_TRACE(flexible);
        Ctl c = control(0, -1, 1e-6, 1000, 5);
        Vec work(static_cast<size_t>(gmres_worksize(n, 5, flexible))), x(static_cast<size_t>(n), 0.0);
        c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
        double first_y1 = -1;
        Answers a = ops(A.op());
        a.observe = [&](Ctl &ctl) {
            // A first cycle of length 5 counts six products, one for the start and five for the
            // steps. The product request at resume point 1 with that count opens the second cycle,
            // so the reference read here was set by the first.
            if (first_y1 < 0 && ctl.ki[KI_NMATVEC] == 6 && ctl.ki[KI_STATUS] == KRQ_MATVEC &&
                ctl.ki[KI_RESUME] == 1)
                first_y1 = ctl.kr[KR_REFNORM];
        };
        const Trace t = drive(flexible ? Method(dfgmres_) : Method(dgmres_), n, b, x, c, work, a);
        EXPECT_EQ(t.status, 0);
        EXPECT_GT(first_y1, 0);
        // Exact equality is meant: the last value must be the stored one, not one computed again
        // in a later cycle.
        EXPECT_EQ(c.kr[KR_REFNORM], first_y1);  // fixed after the first cycle
        EXPECT_NEAR(c.kr[KR_TARGET], 1e-6 * first_y1, 1e-20);
        EXPECT_LE(c.kr[KR_TESTVAL], c.kr[KR_TARGET]);
    }
}

TEST(KrylovPairs, QmrCallerStopClosesAfterOneCheck) {
    const Matrix A = poisson(8);
    const Int n = A.n();
    const Vec b = random_vec(n, 96);
    for (Int side : {0, 1, 2, 3}) {
        SCOPED_TRACE(side);
        Ctl c = control(side, 999, 1e-9, 0);
        Vec work(static_cast<size_t>(6 * n)), x(static_cast<size_t>(n), 0.0), last;
        c.ki[KI_WORKLEN] = 6 * n;
        Int tests = 0, checks = 0;
        Answers a = ops(A.op());
        a.user = [&](Ctl &ctl, const double *xv, double *yv) {
            // The iterate is saved before the scratch column is overwritten. If the method read
            // that column again, the 1e30 entries would spoil the final sol or the residual.
            last.assign(xv, xv + n);
            for (Int i = 0; i < n; ++i) yv[i] = 1e30;  // the scratch is free
            if (++tests == 4) ctl.ki[KI_CONVERGED] = 1;
        };
        a.observe = [&](Ctl &ctl) { checks += ctl.ki[KI_RESUME] == 8 && ctl.ki[KI_STATUS] == 1; };
        const Trace t = drive(Method(dsymqmr_), n, b, x, c, work, a);
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(tests, 4);
        // After the caller's stop, the closing product only supplies the true residual for the
        // test value; the result does not send the run back to iterating.
        EXPECT_EQ(checks, 1);
        // The comparison is exact because sol must be the very iterate shown at the fourth test,
        // with no further step added.
        EXPECT_EQ(x, last);
        EXPECT_NEAR(c.kr[KR_TESTVAL], norm(A.residual(b, x)), 1e-12 * norm(b));
    }
}
