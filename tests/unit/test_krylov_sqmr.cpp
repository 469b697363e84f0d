// Symmetric QMR at the ends of its recursion: a start that already solves
// the system, a first step that solves it exactly, a divisor that vanishes
// away from the solution, and a nearly singular system whose true residual
// stays above the target while the recursion runs on until it underflows.
// The method reports how its run ended; whether an answer reached by a
// breakdown is good enough is the solve driver's judgement.
#include <algorithm>

#include "test_krylov_methods.h"

using namespace korvane;
using namespace kmtest;

namespace {

struct SqmrRun {
    Trace t;
    Int checks = 0;  // closing checks (resume point 8)
};

SqmrRun run_sqmr(Int n, const Vec &b, Vec &x, Ctl &c, Answers a) {
    Vec work(static_cast<size_t>(6 * n));
    c.ki[KI_WORKLEN] = 6 * n;
    SqmrRun run;
    a.observe = [&run](Ctl &ctl) {
        if (ctl.ki[KI_STATUS] != KRQ_MATVEC) return;
        run.checks += ctl.ki[KI_RESUME] == 8;
    };
    run.t = drive(Method(dsymqmr_), n, b, x, c, work, a);
    return run;
}

// Graph Laplacian of an nx x nx grid (zero row sums) plus shift * I.
Matrix shifted_grid_laplacian(Int nx, double shift) {
    Matrix m = poisson(nx);
    for (Int i = 0; i < m.n(); ++i) {
        double offdiag = 0;
        for (Int j = 0; j < m.n(); ++j)
            if (j != i) offdiag += m.d(i, j);
        m.d(i, i) = shift - offdiag;
    }
    return m;
}

const Int kCodes[] = {3, 1, 2, -1, -2};

}  // namespace

// The first step lands on the solution with a residual of exactly zero. The
// residual tests stop on r = 0 and pass their closing check; test 3 and the
// update tests go on and meet rho = 0 (under test 3 the correction test
// still compares with norm2(x0) = 0): a breakdown, with the solution in sol.
TEST(KrylovSqmr, ExactPreconditionerEndsWithTheSolution) {
    Matrix I6{Dense(6)};
    for (Int i = 0; i < 6; ++i) I6.d(i, i) = 1;
    Matrix T{Dense(2)};  // [2 -1; -1 2], inverse [2 1; 1 2] / 3
    T.d(0, 0) = T.d(1, 1) = 2;
    T.d(0, 1) = T.d(1, 0) = -1;
    const Op tinv = [](const double *x, double *y) {
        y[0] = (2 * x[0] + x[1]) / 3;
        y[1] = (x[0] + 2 * x[1]) / 3;
    };
    struct Case {
        const char *name;
        const Matrix *A;
        Op M;  // null: no preconditioner (identity)
        Vec b, xstar;
        std::vector<Int> sides;
    } cases[] = {
        {"identity", &I6, nullptr, {1. / 6, 2. / 6, 3. / 6, 4. / 6, 5. / 6, 1.}, {}, {0, 1, 2, 3}},
        {"2x2, exact inverse", &T, tinv, {0, 3}, {1, 2}, {1, 2}},
    };
    for (const Case &cs : cases) {
        const Int n = cs.A->n();
        const Vec xstar = cs.xstar.empty() ? cs.b : cs.xstar;
        for (Int side : cs.sides)
            for (Int code : kCodes) {
                SCOPED_TRACE(std::string(cs.name) + " side " + std::to_string(side) + " test " +
                             std::to_string(code));
                Ctl c = control(side, code, 1e-8, 100);
                Vec x(static_cast<size_t>(n), 0.0);
                const SqmrRun r = run_sqmr(n, cs.b, x, c, ops(cs.A->op(), nullptr, cs.M, nullptr, cs.M));
                const bool residual_test = code == 1 || code == 2;
                EXPECT_EQ(r.t.status, residual_test ? 0 : -3);
                EXPECT_EQ(x, xstar);
                if (residual_test) {
                    EXPECT_EQ(c.kr[KR_TESTVAL], 0.0);
                }
                EXPECT_EQ(c.ki[KI_NMATVEC], 2);
                EXPECT_EQ(r.checks, residual_test ? 1 : 0);
            }
    }
}

// b = A x0 exactly: the run ends after the start product with x0 and status
// 0 under every test and side (update-norm tests included, whose first step
// would otherwise meet p.A p = 0).
TEST(KrylovSqmr, ZeroInitialResidualReturnsTheGuess) {
    const Matrix A = poisson(6);
    const Lower M = ic0(A);
    const Int n = A.n();
    const Vec x0 = random_vec(n, 81);
    Vec b(static_cast<size_t>(n));
    A.mul(x0.data(), b.data());
    for (Int side : {0, 1, 2, 3})
        for (Int code : {3, 1, 2, -1, -2, 999}) {
            SCOPED_TRACE("side " + std::to_string(side) + " test " + std::to_string(code));
            Ctl c = control(side, code, 1e-8, 100);
            Vec x = x0;
            Answers a = ops(A.op(), nullptr, M.op(), M.opt(), M.opt(), M.op());
            a.user = [](Ctl &, const double *, double *) { ADD_FAILURE() << "no test is needed"; };
            const SqmrRun r = run_sqmr(n, b, x, c, a);
            EXPECT_EQ(r.t.status, 0);
            EXPECT_EQ(r.t.requests, std::vector<Int>{KRQ_MATVEC});
            EXPECT_EQ(c.ki[KI_NMATVEC], 1);
            EXPECT_EQ(x, x0);
            EXPECT_EQ(c.kr[KR_RATE], 0.0);
        }
}

// A = diag(1, -1), b = (1, 1), x0 = 0: p.A p = 0 at the first step, far from
// the solution: a breakdown, with no product after it.
TEST(KrylovSqmr, BreakdownAwayFromTheSolutionStays) {
    Matrix A{Dense(2)};
    A.d(0, 0) = 1;
    A.d(1, 1) = -1;
    const Vec b = {1, 1};
    for (Int side : {0, 2})
        for (Int code : kCodes) {
            SCOPED_TRACE("side " + std::to_string(side) + " test " + std::to_string(code));
            Ctl c = control(side, code, 1e-8, 100);
            Vec x = {0, 0};
            const SqmrRun r = run_sqmr(2, b, x, c, ops(A.op()));
            EXPECT_EQ(r.t.status, -3);
            EXPECT_EQ(x, Vec({0, 0}));
            EXPECT_EQ(c.ki[KI_NMATVEC], 2);
            EXPECT_EQ(std::count(r.t.requests.begin(), r.t.requests.end(), Int(KRQ_MATVEC)), 2);
        }
}

// A shifted grid Laplacian (smallest eigenvalue 4e-10): the true residual of
// the iterates levels off above rtol norm2(b), so closing check after closing
// check fails and sends the run back, tau and the recursive residual shrink
// on until a divisor underflows to zero. The breakdown ends the run with the
// iterate, whose residual is that of CG here.
TEST(KrylovSqmr, UnderflowAfterFailedClosingChecksEndsTheRun) {
    const Matrix A = shifted_grid_laplacian(12, 4e-10);
    const Lower M = ic0(A);
    const Int n = A.n();
    const Vec b = random_vec(n, 71);
    const double rtol = std::sqrt(2.220446049250313e-16);
    Ctl c = control(2, 3, rtol, 0);
    Vec x(static_cast<size_t>(n), 0.0);
    const SqmrRun r = run_sqmr(n, b, x, c, ops(A.op(), nullptr, nullptr, nullptr, M.op_llt()));
    const double res = norm(A.residual(b, x));
    EXPECT_EQ(r.t.status, -3);
    EXPECT_GT(r.checks, 10);
    EXPECT_GT(res, rtol * norm(b));  // not reachable here
    EXPECT_LT(res, 1e-6 * norm(b));
    // a breakdown before the test was ever met
    Ctl c2 = control(2, 3, rtol, 0);
    Vec x2(static_cast<size_t>(n), 0.0);
    Answers a = ops(A.op(), nullptr, nullptr, nullptr, M.op_llt());
    Int products = 0;
    a.A = [&](const double *xv, double *yv) {
        A.mul(xv, yv);
        if (++products == 4)  // the third step meets p.A p = 0
            for (Int i = 0; i < n; ++i) yv[i] = 0;
    };
    const SqmrRun r2 = run_sqmr(n, b, x2, c2, a);
    EXPECT_EQ(r2.t.status, -3);
    EXPECT_EQ(r2.checks, 0);
}

// Test 3 with tau = 0 and a closing check that fails: the recursion has run
// out (the next step would divide by tau), so the run ends as a breakdown
// with its iterate in sol (rtol 0.9, x0 = (1.5, 0) for b = (1, 0): one exact
// step whose correction passes against norm2(x0)).
TEST(KrylovSqmr, ZeroTauAfterAFailedCheckIsABreakdown) {
    Matrix A{Dense(2)};
    A.d(0, 0) = A.d(1, 1) = 1;
    const Vec b = {1, 0};
    Ctl c = control(0, 3, 0.9, 100);
    Vec x = {1.5, 0};
    Answers a = ops(nullptr);
    a.A = [&](const double *xv, double *yv) {
        A.mul(xv, yv);
        if (c.ki[KI_RESUME] == 8) yv[0] -= 2;  // the check sees a residual of 2
    };
    const SqmrRun r = run_sqmr(2, b, x, c, a);
    EXPECT_EQ(r.t.status, -3);
    EXPECT_EQ(r.checks, 1);
    EXPECT_EQ(c.kr[KR_RESNORM], 0.0);
    EXPECT_EQ(c.kr[KR_TESTVAL], 2.0);
    EXPECT_EQ(x, b);
}
