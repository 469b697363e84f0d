// The reverse-communication Krylov methods against the protocol: convergence
// on Poisson (and a nonsymmetric convection problem) with preconditioners
// built here, the statuses of the protocol table, and which requests each
// preconditioning side may issue.
#include "test_krylov_methods.h"

#include <cstring>
#include <set>

#include "core/alloc.h"
#include "core/params.h"
#include "solve/solver.h"
#include "test_solve_chain.h"

using namespace korvane;
using namespace kmtest;

namespace {

struct Problem {
    Matrix A;
    Lower M;  // IC(0) for symmetric problems, Gauss-Seidel otherwise
    bool symmetric;
};

// Preconditioner answers for a side: one side gets the full preconditioner;
// both sides get a split (L^-1 left, L^-T right) for a symmetric problem.
Answers answers_for(const Problem &s, const MethodCase &mc, Int side) {
    Answers a;
    a.A = s.A.op();
    a.At = s.A.opt();
    if (!s.symmetric) {
        a.ML = a.MR = s.M.op();
        a.MLt = a.MRt = s.M.opt();
    } else if (side >= 3 && !mc.cg) {
        a.ML = s.M.op();
        a.MLt = s.M.opt();
        a.MR = s.M.opt();
        a.MRt = s.M.op();
    } else {
        a.ML = a.MR = a.MLt = a.MRt = s.M.op_llt();
    }
    return a;
}

}  // namespace

TEST(KrylovMethods, ConvergeWithPreconditioner) {
    const Matrix P = poisson(12), C = convection(10, 0.6);
    const Problem spd{P, ic0(P), true}, gnl{C, gauss_seidel(C), false};

    for (const MethodCase &mc : all_methods()) {
        for (const Problem *s : {&spd, &gnl}) {
            if (mc.symmetric && !s->symmetric) continue;
            const Int n = s->A.n();
            const Vec b = random_vec(n, 11), x0 = random_vec(n, 12);
            for (Int side : {0, 1, 2, 3}) {
                for (Int test : {1, 3}) {
                    SCOPED_TRACE(mc.name + (s->symmetric ? " spd" : " gnl") + " side " + std::to_string(side) +
                                 " test " + std::to_string(test));
                    Ctl c = control(side, test, 1e-9, 2000, 8);
                    Vec work(static_cast<size_t>(mc.need(n, 8)));
                    c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
                    Vec x = x0;
                    const Trace t = drive(mc.fn, n, b, x, c, work, answers_for(*s, mc, side));
                    EXPECT_EQ(t.status, 0);
                    EXPECT_LT(norm(s->A.residual(b, x)), 1e-6 * norm(b));
                    // only the preconditioning sides that are on are asked for
                    const std::set<Int> req(t.requests.begin(), t.requests.end());
                    const bool left = side == 1 || side == 3, right = side == 2 || side == 3;
                    EXPECT_EQ(req.count(KRQ_LEFT) + req.count(KRQ_LEFT_T) > 0, left);
                    // the CG family applies one preconditioner: the left one when both are on
                    EXPECT_EQ(req.count(KRQ_RIGHT) + req.count(KRQ_RIGHT_T) > 0, right && !(mc.cg && left));
                    EXPECT_EQ(req.count(KRQ_MATVEC_T) > 0, mc.name == "bcg");
                    EXPECT_EQ(req.count(KRQ_USERTEST), 0u);
                }
            }
        }
    }
}

TEST(KrylovMethods, StatusesBeforeAnyRequest) {
    const Matrix A = poisson(4);
    const Int n = A.n();
    const Vec b = random_vec(n, 3);
    for (const MethodCase &mc : all_methods()) {
        SCOPED_TRACE(mc.name);
        const Int need = mc.need(n, 3);
        {  // work one entry short: -2 with the need, sol unchanged
            Ctl c = control(2, 1, 1e-8, 100, 3);
            Vec work(static_cast<size_t>(need), 0.0), x = random_vec(n, 4), x0 = x;
            c.ki[KI_WORKLEN] = need - 1;
            const Trace t = drive(mc.fn, n, b, x, c, work, ops(A.op()));
            EXPECT_EQ(t.status, -2);
            EXPECT_TRUE(t.requests.empty());
            EXPECT_EQ(c.ki[KI_WORKLEN], need);
            EXPECT_EQ(x, x0);
        }
        struct Tol {
            double rtol, atol;
            Int in, out;
        } tols[] = {{0, 0, 0, -4}, {1, 0, 0, -4}, {-1e-3, 0, 0, -4}, {0.1, -1, 0, -4}, {0, 0, -1, -1}};
        for (const Tol &tc : tols) {
            SCOPED_TRACE(tc.rtol);
            Ctl c = control(2, 1, tc.rtol, 100, 3, tc.atol);
            c.ki[KI_STATUS] = tc.in;
            Vec work(static_cast<size_t>(need), 0.0), x = random_vec(n, 4), x0 = x;
            c.ki[KI_WORKLEN] = need;
            const Trace t = drive(mc.fn, n, b, x, c, work, ops(A.op()));
            EXPECT_EQ(t.status, tc.out);
            EXPECT_TRUE(t.requests.empty());
            EXPECT_EQ(x, x0);
            if (tc.out == -1) {  // start-up only: defaults replace the tolerances
                EXPECT_EQ(c.kr[KR_RTOL], 1e-6);
                EXPECT_EQ(c.kr[KR_ATOL], 1e-16);
            }
        }
        {  // short work and invalid tolerances: the flexible CG's own start-up
           // goes on and replaces them, the common start-up stops at the work
            Ctl c = control(2, 1, 0.0, 100, 3, 0.0);
            Vec work(static_cast<size_t>(need), 0.0), x = random_vec(n, 4);
            c.ki[KI_WORKLEN] = need - 1;
            const Trace t = drive(mc.fn, n, b, x, c, work, ops(A.op()));
            EXPECT_EQ(t.status, -2);
            const bool fcg = mc.name.compare(0, 3, "fcg") == 0;
            EXPECT_EQ(c.kr[KR_RTOL], fcg ? 1e-6 : 0.0);
            EXPECT_EQ(c.kr[KR_ATOL], fcg ? 1e-16 : 0.0);
        }
        {  // rtol = 0 with atol > 0 is valid; the default test is written into the slot
            Ctl c = control(2, 0, 0.0, 100, 3, 1e-300);
            Vec work(static_cast<size_t>(need), 0.0), x(static_cast<size_t>(n), 0.0);
            c.ki[KI_WORKLEN] = need;
            c.ki[KI_MAXIT] = 6;
            const Trace t = drive(mc.fn, n, b, x, c, work, ops(A.op()));
            EXPECT_FALSE(t.requests.empty());
            EXPECT_EQ(c.ki[KI_STOPTEST], 1);
        }
    }
}

TEST(KrylovMethods, IterationLimitAndExactStart) {
    const Matrix A = poisson(8);
    const Int n = A.n();
    const Vec b = random_vec(n, 5);
    for (const MethodCase &mc : all_methods()) {
        SCOPED_TRACE(mc.name);
        Vec work(static_cast<size_t>(mc.need(n, 5)));
        for (Int test : {1, 3}) {  // limit of 4 products, far from convergence
            SCOPED_TRACE(test);
            Ctl c = control(0, test, 1e-12, 4, 5);
            c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
            Vec x(static_cast<size_t>(n), 0.0);
            const Trace t = drive(mc.fn, n, b, x, c, work, ops(A.op()));
            EXPECT_EQ(t.status, -1);
            EXPECT_GE(c.ki[KI_NMATVEC], 4);
            EXPECT_LE(c.ki[KI_NMATVEC], 5);
            EXPECT_LT(norm(A.residual(b, x)), norm(b));  // the progress made is returned
        }
        for (Int test : {1, 3}) {  // b = A x0: the zero residual ends the run, sol comes back as given
            SCOPED_TRACE(test);
            Vec x0 = random_vec(n, 6), bx(static_cast<size_t>(n)), x = x0;
            A.mul(x0.data(), bx.data());
            Ctl c = control(0, test, 1e-8, 100, 5);
            c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
            const Trace t = drive(mc.fn, n, bx, x, c, work, ops(A.op()));
            EXPECT_EQ(x, x0);
            EXPECT_EQ(c.kr[KR_RATE], 0.0);
            EXPECT_EQ(t.status, 0);
            EXPECT_EQ(c.ki[KI_NMATVEC], 1);
            EXPECT_EQ(t.requests.size(), 1u);  // no closing check after an exact start
        }
    }
}

// Systems of order 1 to 4 with restart / window lengths of 2, n and 30:
// every method solves them in work of exactly the length it states (the
// flexible CG's m+1 values p^T A p then outgrow a column once it makes more
// than n steps; an overrun shows under the sanitizer build).
TEST(KrylovMethods, SmallSystemsInExactlyTheStatedWork) {
    for (Int n = 1; n <= 4; ++n) {
        Matrix A{Dense(n)};
        for (Int i = 0; i < n; ++i) {
            A.d(i, i) = 3;
            if (i + 1 < n) A.d(i, i + 1) = A.d(i + 1, i) = -1;
        }
        const Vec b = random_vec(n, 40 + static_cast<unsigned>(n));
        for (const MethodCase &mc : all_methods())
            for (Int m : {Int(2), n, Int(30)})
                for (Int test : {1, 3}) {  // test 3 goes on for 4 steps at least
                SCOPED_TRACE(mc.name + " n " + std::to_string(n) + " m " + std::to_string(m) + " test " +
                             std::to_string(test));
                Ctl c = control(0, test, 1e-12, 100, m);
                Vec work(static_cast<size_t>(mc.need(n, m))), x(static_cast<size_t>(n), 0.0);
                c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
                const Trace t = drive(mc.fn, n, b, x, c, work, ops(A.op(), A.opt()));
                // n steps reach the solution; the GMRES pair may end its
                // cycle on an invariant space, the others may then meet a
                // zero divisor with the solution in hand
                EXPECT_TRUE(t.status == 0 || t.status == -3) << t.status;
                EXPECT_LE(norm(A.residual(b, x)), 1e-12 * norm(b));
            }
    }
}

TEST(KrylovMethods, BreakdownOnIndefiniteSystem) {
    // A = diag(1, -1), b = (1, 1), x0 = 0: the first direction has p^T A p = 0
    Matrix A{Dense(2)};
    A.d(0, 0) = 1;
    A.d(1, 1) = -1;
    const Vec b = {1, 1};
    for (const MethodCase &mc : all_methods()) {
        for (Int test : {1, 3}) {  // a breakdown away from the solution stays one under either test
            SCOPED_TRACE(mc.name + " test " + std::to_string(test));
            Ctl c = control(0, test, 1e-10, 50, 5);
            Vec work(static_cast<size_t>(mc.need(2, 5))), x = {0, 0};
            c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
            const Trace t = drive(mc.fn, 2, b, x, c, work, ops(A.op()));
            if (mc.name == "gmres" || mc.name == "fgmres") {
                // GMRES minimises the residual instead: two steps span the space
                // and the solve is exact (the second new vector is zero up to
                // rounding; where it is exactly zero the space is invariant)
                EXPECT_EQ(t.status, 0);
                EXPECT_NEAR(x[0], 1, 1e-14);
                EXPECT_NEAR(x[1], -1, 1e-14);
            } else {
                EXPECT_EQ(t.status, -3);
                EXPECT_EQ(x, Vec({0, 0}));
            }
        }
    }
}

TEST(KrylovMethods, GmresOnIdentityEndsAtTheInvariantSpace) {
    // b of norm 4: v1 = b / 4 is exact, so A v1 - (v1.v1) v1 is exactly 0
    const Int n = 4;
    const Vec b = {2, 2, 2, 2};
    const Op copy = [n](const double *x, double *y) { std::copy(x, x + n, y); };
    for (const MethodCase &mc : all_methods()) {
        if (mc.name != "gmres" && mc.name != "fgmres") continue;
        SCOPED_TRACE(mc.name);
        Ctl c = control(0, 1, 1e-10, 50, 4);
        Vec work(static_cast<size_t>(mc.need(n, 4))), x(static_cast<size_t>(n), 0.0);
        c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
        const Trace t = drive(mc.fn, n, b, x, c, work, ops(copy));
        // the Krylov space is invariant after one step (the new vector
        // orthogonalises to exactly zero) and x is exact: the cycle ends
        // there and its estimate meets the test, which is no error
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(c.ki[KI_PENDING], 0);
        EXPECT_EQ(x, b);
    }
}

TEST(KrylovMethods, GmresDropsUnusableArnoldiVector) {
    // A singular A with A v1 = 0: the new vector is zero on entry (info -1);
    // its coefficients are never formed, so the step is dropped instead of
    // entering the triangular solve, and sol stays as given.
    Matrix A{Dense(3)};
    A.d(1, 1) = 2;
    A.d(2, 2) = 3;
    const Vec b = {1, 0, 0};
    for (const MethodCase &mc : all_methods()) {
        if (mc.name != "gmres" && mc.name != "fgmres") continue;
        SCOPED_TRACE(mc.name);
        Ctl c = control(0, 1, 1e-10, 50, 3);
        Vec work(static_cast<size_t>(mc.need(3, 3)), 12345.0), x = {0.5, 0.25, 0.125};
        c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
        Vec bb = b;
        A.mul(x.data(), bb.data());
        for (Int i = 0; i < 3; ++i) bb[i] += b[i];  // r0 = (1, 0, 0)
        const Vec x0 = x;
        const Trace t = drive(mc.fn, 3, bb, x, c, work, ops(A.op()));
        EXPECT_EQ(t.status, -3);
        EXPECT_EQ(c.ki[KI_PENDING], -1);
        EXPECT_EQ(x, x0);
    }
}

// The solve driver runs every method by its option name over a hand-built
// two-level hierarchy (an inexact preconditioner: its diagonal is changed),
// with the parameter defaults (right preconditioning, test 3, nrestart 2).
TEST(KrylovMethods, SolveDriverRunsEveryMethod) {
    using namespace korvane::test;
    Csr A = laplace2d(5, 4);
    const Int n = A.n;
    for (Int i = 0; i < n; ++i)  // less regular
        for (Int k = A.ia[i] - 1; k < A.ia[i + 1] - 1; ++k)
            if (A.ja[k] == i + 1) A.a[k] += 0.1 * double(i % 3);
    auto pow2 = [](Int len) {
        static const double f[] = {0.5, 0.25, 2.0, 1.0, 4.0, 0.125};
        std::vector<double> d(static_cast<size_t>(len));
        for (Int i = 0; i < len; ++i) d[i] = f[i % 6];
        return d;
    };
    auto shift = [](Int len, Int by) {
        std::vector<Int> p(static_cast<size_t>(len));
        for (Int i = 0; i < len; ++i) p[i] = (i + by) % len + 1;
        return p;
    };
    const std::vector<double> D = pow2(n);
    Dense M = dense_from_upper(A);
    for (Int i = 0; i < n; ++i) M(i, i) *= 1.3;
    const Dense Aref = dense_from_upper(A);
    Vec b(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) b[i] = 1.0 + std::sin(0.3 * double(i));
    const Vec xref = dense_solve(Aref, b);
    struct Case {
        const char *solver;
        Int nrestart;
    } cases[] = {{"cg", 2},     {"sbcg", 2},   {"bcg", 2},    {"sqmr", 2},   {"gmres", 2},
                 {"fgmres", 2}, {"fcg", 2},    {"fcg", 0},    {"fcg", -4},   {"gmres", 6},
                 // restart lengths below 2 run with 15, and the work is sized for it
                 {"gmres", 1},  {"gmres", 0},  {"gmres", -3}, {"fgmres", 0}, {"fgmres", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.solver) + " nrestart " + std::to_string(c.nrestart));
        HandChain<double> chain;
        build_chain(chain, scale(M, D), {{12, shift(n, 7), D, false}, {8, shift(8, 3), pow2(8), false}}, false);
        FactorParams param;
        CsrMatrix hdr;
        hdr.nr = hdr.nc = n;
        DSPDAMGinit(hdr, &param);
        param.flags &= ~COARSE_REDUCE;  // as the chain was built
        param.iparam[IP_FLAGS] = param.flags;
        param.solver = c.solver;
        param.nrestart = c.nrestart;
        param.restol = 1e-10;
        CsrMatrix m = matrix_view(A);
        Vec x(static_cast<size_t>(n), 0.0), bb = b;
        const Int status =
            DSPDAMGsolver(&m, reinterpret_cast<LevelRecord *>(chain.first()), &param, bb.data(), x.data());
        EXPECT_EQ(status, 0);
        EXPECT_GE(param.iparam[IP_KRYLOV + KI_RESTART], 0);
        EXPECT_LT(rel_diff(x, xref), 1e-7);
        EXPECT_GT(param.niter, 2);
        EXPECT_LE(param.dparam[DP_TRUE_RESIDUAL], 1e4 * 1e-10);
        FRee(param.dbuff);
        release_option_texts(&param);
    }
}

// Codes above 3 other than 999 act as test 1 throughout, so the iteration
// limit applies to them; codes -1 take their reference from the first step.
TEST(KrylovMethods, OtherStoppingCodes) {
    const Matrix A = poisson(8);
    const Lower M = ic0(A);
    const Int n = A.n();
    const Vec b = random_vec(n, 15);
    for (const MethodCase &mc : all_methods()) {
        SCOPED_TRACE(mc.name);
        Vec work(static_cast<size_t>(mc.need(n, 6)));
        if (mc.name == "bcg" || mc.name == "sbcg" || mc.name == "sqmr") {
            for (Int limit : {Int(0), Int(5)}) {
                Ctl c = control(2, 7, limit ? 1e-14 : 1e-9, limit, 6);
                c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
                Vec x(static_cast<size_t>(n), 0.0);
                const Trace t = drive(mc.fn, n, b, x, c, work, ops(A.op(), nullptr, nullptr, nullptr, M.op_llt()),
                                      10000);
                EXPECT_EQ(t.status, limit ? -1 : 0);
                if (limit) {
                    EXPECT_LE(c.ki[KI_NMATVEC], limit + 1);
                } else {
                    EXPECT_LT(norm(A.residual(b, x)), 1e-8 * norm(b));
                }
            }
        }
        {  // update-norm test: ends with the update small against the first one
            Ctl c = control(2, -1, 1e-8, 1000, 6);
            c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
            Vec x(static_cast<size_t>(n), 0.0);
            const Trace t = drive(mc.fn, n, b, x, c, work, ops(A.op(), nullptr, nullptr, nullptr, M.op_llt()));
            EXPECT_EQ(t.status, 0);
            EXPECT_GT(c.kr[KR_REFNORM], 0);
            EXPECT_LE(c.kr[KR_TESTVAL], 1e-8 * c.kr[KR_REFNORM]);
            EXPECT_LT(norm(A.residual(b, x)), 1e-5 * norm(b));
        }
    }
}

// The flexible CG's initial check has no update to measure: under test -1 it
// takes its reference from the first step, as CG does.
TEST(KrylovMethods, FlexibleCgUpdateTestMatchesCg) {
    const Matrix A = poisson(9);
    const Lower M = ic0(A);
    const Int n = A.n();
    const Vec b = random_vec(n, 16);
    std::vector<Ctl> ends;
    for (const MethodCase &mc : all_methods()) {
        if (!mc.cg) continue;
        SCOPED_TRACE(mc.name);
        Ctl c = control(2, -1, 1e-7, 500, 2);
        Vec work(static_cast<size_t>(mc.need(n, 2)), 1e300), x(static_cast<size_t>(n), 0.0);  // junk in work
        c.ki[KI_WORKLEN] = static_cast<Int>(work.size());
        const Trace t = drive(mc.fn, n, b, x, c, work, ops(A.op(), nullptr, nullptr, nullptr, M.op_llt()));
        EXPECT_EQ(t.status, 0);
        ends.push_back(c);
    }
    ASSERT_EQ(ends.size(), 3u);
    for (const Ctl &c : ends) {
        EXPECT_EQ(c.ki[KI_NMATVEC], ends[0].ki[KI_NMATVEC]);
        EXPECT_NEAR(c.kr[KR_REFNORM], ends[0].kr[KR_REFNORM], 1e-10 * ends[0].kr[KR_REFNORM]);
    }
}
