// Krylov support routines and the reverse-communication CG: protocol
// statuses, stopping tests, and agreement with a textbook CG.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "solve/krylov.h"
#include "solve/matvec.h"
#include "test_solve_chain.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Control arrays numbered from 1 as in the protocol.
struct Ctl {
    // Slot 0 stays unused, so ki[KI_STATUS] in a test and slot KI_STATUS of the 1-based protocol
    // are the same element. The empty initializers zero all slots, so a test sets just the ones
    // its case depends on.
    Int ki[KRYLOV_SLOTS + 1] = {};
    double kr[KRYLOV_SLOTS + 1] = {};
    // The routines take the address of slot 1, which is why the pointer is moved up by one.
    // Passing ki itself would shift each slot by one place.
    Int *ints() { return ki + 1; }
    double *reals() { return kr + 1; }
};

}  // namespace

// Zero of either sign is expected to give -3 and a value that is not finite -9. Subnormal values
// such as 1e-310 must pass, although their reciprocal is beyond the double range.
TEST(KrylovSupport, BreakdownTest) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double alpha;
        bool broken;
        Int status;
    } cases[] = {{1.0, false, 7}, {-2.5, false, 7}, {1e-310, false, 7}, {-1e-310, false, 7}, {0.0, true, -3},
                 {-0.0, true, -3}, {inf, true, -9}, {-inf, true, -9}, {nan, true, -9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alpha);
        Ctl ctl;
        // The status is preset to 7, a value the routine does not report here, so a 7 afterwards
        // shows that a usable alpha leaves the slot alone.
        ctl.ki[KI_STATUS] = 7;
        EXPECT_EQ(dbrkdn_(&c.alpha, ctl.ints()), c.broken);
        EXPECT_EQ(ctl.ki[KI_STATUS], c.status);
        Ctl cs;
        cs.ki[KI_STATUS] = 7;
        const float f = static_cast<float>(c.alpha);
        // 1e-310 lies far below the smallest float and turns into 0, for which the expected status
        // of the row no longer fits. The genuine zero rows have alpha == 0 and are still checked
        // in single precision.
        if (c.alpha != 0 && f == 0) continue;  // a subnormal double is 0 as float
        EXPECT_EQ(sbrkdn_(&f, cs.ints()), c.broken);
        EXPECT_EQ(cs.ki[KI_STATUS], c.status);
    }
    // 1e-40 is subnormal as a float, and its reciprocal 1e40 exceeds the float maximum of about
    // 3.4e38. It must still not count as a breakdown.
    const float tiny = 1e-40f;  // 1/tiny is finite in double
    Ctl cs;
    EXPECT_FALSE(sbrkdn_(&tiny, cs.ints()));
}

TEST(KrylovSupport, StoppingTest) {
    const Int n = 3, one = 1;
    // The vectors give exact norms: norm(r) = sqrt(9 + 16) = 5 and norm(p) = 1. The results can
    // therefore be compared with EXPECT_EQ, and the update norm is simply the size of the step
    // factor s.
    double r[3] = {3, 0, 4}, p[3] = {0, 1, 0};
    {  // limit reached: -1 before any norm
        Ctl c;
        c.ki[KI_STATUS] = 1;
        c.ki[KI_MAXIT] = 5;
        c.ki[KI_NMATVEC] = 5;
        // -42 is a marker: if the residual norm were computed before the limit is checked, it
        // would be replaced by 5.
        c.kr[KR_RESNORM] = -42;
        double s = 1;
        EXPECT_TRUE(dstopbis_(&n, c.ints(), &one, c.reals(), r, p, &s));
        EXPECT_EQ(c.ki[KI_STATUS], -1);
        EXPECT_EQ(c.kr[KR_RESNORM], -42);
        EXPECT_EQ(c.kr[KR_FLOPS], 0);
    }
    {  // already converged: true at once, status and flag unchanged
        Ctl c;
        c.ki[KI_STATUS] = 1;
        c.ki[KI_CONVERGED] = 1;
        double s = 1;
        EXPECT_TRUE(dstopbis_(&n, c.ints(), &one, c.reals(), r, p, &s));
        EXPECT_EQ(c.ki[KI_STATUS], 1);
        EXPECT_EQ(c.ki[KI_CONVERGED], 1);
        EXPECT_EQ(c.kr[KR_RESNORM], 0);
    }
    {  // no limit with KrylovInts(6) = 0; residual test
        Ctl c;
        c.ki[KI_STATUS] = 1;
        c.ki[KI_STOPTEST] = 1;
        c.ki[KI_NMATVEC] = 1000;
        c.kr[KR_TARGET] = 4.9;
        double s = 1;
        // The target 4.9 is just below the norm 5, so the test is not met. The flop count of 6 is
        // 2n for the single norm of length 3.
        EXPECT_FALSE(dstopbis_(&n, c.ints(), &one, c.reals(), r, p, &s));
        EXPECT_EQ(c.kr[KR_RESNORM], 5.0);
        EXPECT_EQ(c.kr[KR_TESTVAL], 5.0);
        EXPECT_EQ(c.ki[KI_CONVERGED], 0);
        EXPECT_EQ(c.kr[KR_FLOPS], 6);
        // A test value equal to the target counts as met: 5.0 against 5.0 ends the run.
        c.kr[KR_TARGET] = 5.0;
        EXPECT_TRUE(dstopbis_(&n, c.ints(), &one, c.reals(), r, p, &s));
        EXPECT_EQ(c.ki[KI_CONVERGED], 1);
    }
    {  // update test -1 on the first step: reference and target from this update
        Ctl c;
        c.ki[KI_STATUS] = 1;
        c.ki[KI_STOPTEST] = -1;
        c.ki[KI_NMATVEC] = 2;
        c.kr[KR_RTOL] = 0.5;
        c.kr[KR_ATOL] = 0.0;
        // With s = 2 and norm(p) = 1 the update norm is 2. It becomes the reference, and the
        // target is rtol * 2 + atol = 0.5 * 2 + 0 = 1, so the value 2 does not pass. Two norms of
        // 2n flops each make 12.
        double s = 2;
        EXPECT_FALSE(dstopbis_(&n, c.ints(), &one, c.reals(), r, p, &s));
        EXPECT_EQ(c.kr[KR_REFNORM], 2.0);
        EXPECT_EQ(c.kr[KR_TARGET], 1.0);
        EXPECT_EQ(c.kr[KR_TESTVAL], 2.0);
        EXPECT_EQ(c.kr[KR_FLOPS], 12);
        // later steps keep the reference
        c.ki[KI_NMATVEC] = 3;
        // The update norm is now 0.5, which meets the kept target of 1. If the reference were
        // taken again from this step, the target would drop to 0.25 and the call would return
        // false.
        s = 0.5;
        EXPECT_TRUE(dstopbis_(&n, c.ints(), &one, c.reals(), r, p, &s));
        EXPECT_EQ(c.kr[KR_REFNORM], 2.0);
    }
    {  // a test value that is not a number counts as met
        Ctl c;
        c.ki[KI_STATUS] = 1;
        c.ki[KI_STOPTEST] = -2;
        c.kr[KR_TARGET] = 1;
        // Ending here keeps an iteration with spoiled numbers from running on. It is not reported
        // as success: the last row of the TidyCg table expects -10 for such a test value when the
        // converged flag is not set.
        double s = std::numeric_limits<double>::quiet_NaN();
        EXPECT_TRUE(dstopbis_(&n, c.ints(), &one, c.reals(), r, p, &s));
    }
    {  // single twin
        Ctl c;
        // The single routine needs its own arrays because Ctl holds its real slots as double. The
        // same offset by one applies.
        Int ki[17] = {};
        float kr[17] = {};
        ki[KI_STATUS] = 1;
        ki[KI_STOPTEST] = 1;
        kr[KR_TARGET] = 6;
        float rf[3] = {3, 0, 4}, pf[3] = {0, 1, 0}, s = 1;
        EXPECT_TRUE(sstopbis_(&n, ki + 1, &one, kr + 1, rf, pf, &s));
        EXPECT_EQ(kr[KR_RESNORM], 5.0f);
    }
}

// Checks how the closing routine picks the final status, and that it adds the pending update to
// the solution whatever that status is.
TEST(KrylovSupport, TidyCg) {
    const Int n = 2;
    // The rows fix an order of precedence. A negative status stays, then a pending error replaces
    // it, then the limit counts, and the stopping test comes last. In the third row 4 products
    // meet a limit of 4, so the result is -1 although the converged flag is set and the test value
    // 0 is below the target.
    struct Case {
        Int status, pending, maxit, nmv, test, conv;
        double target, testval;
        Int expect;
    } cases[] = {
        {-3, 0, 10, 4, 1, 0, 1, 2, -3},   // error kept
        {1, -77, 10, 4, 1, 0, 1, 0, -77},  // pending error wins
        {1, 0, 4, 4, 1, 1, 1, 0, -1},      // limit
        {1, 0, 10, 4, 1, 1, 1, 0.5, 0},    // test met
        {1, 0, 10, 4, 1, 0, 1, 2, -10},    // ended without criterion
        {1, 0, 10, 4, 3, 0, 0, 0, 0},      // energy test
        {10, 0, 0, 4, 999, 1, 0, 1, 0},    // caller's test, no limit
        {1, 0, 0, 4, 1, 0, 1, std::numeric_limits<double>::quiet_NaN(), -10},
    };
    for (const Case &c : cases) {
        Ctl ctl;
        ctl.ki[KI_STATUS] = c.status;
        ctl.ki[KI_PENDING] = c.pending;
        ctl.ki[KI_MAXIT] = c.maxit;
        ctl.ki[KI_NMATVEC] = c.nmv;
        ctl.ki[KI_NRESIDMV] = 1;
        // With test 999 the caller's flag decides and the numbers do not: that row has a test
        // value of 1 above a target of 0 and still ends with status 0.
        ctl.ki[KI_STOPTEST] = c.test;
        ctl.ki[KI_CONVERGED] = c.conv;
        ctl.kr[KR_TARGET] = c.target;
        ctl.kr[KR_TESTVAL] = c.testval;
        ctl.kr[KR_REFNORM] = 1000;
        double sol[2] = {1, 2}, upd[2] = {0.5, -1};
        dtidycg_(&n, ctl.ints(), ctl.reals(), sol, upd);
        EXPECT_EQ(ctl.ki[KI_STATUS], c.expect) << c.status << " " << c.test;
        // The update is added once, 1 + 0.5 and 2 - 1, in the error rows as well, so the caller
        // gets the last iterate even from a failed run.
        EXPECT_EQ(sol[0], 1.5);
        EXPECT_EQ(sol[1], 1.0);
    }
    Ctl ctl;  // rate over the iteration steps
    ctl.ki[KI_STATUS] = 1;
    ctl.ki[KI_NMATVEC] = 4;
    ctl.ki[KI_NRESIDMV] = 1;
    ctl.kr[KR_REFNORM] = 1000;
    ctl.kr[KR_TESTVAL] = 1;
    double sol[2] = {0, 0}, upd[2] = {0, 0};
    dtidycg_(&n, ctl.ints(), ctl.reals(), sol, upd);
    // The rate is the number of decimal digits gained per step: log10(1000 / 1) = 3 over 4 - 1 = 3
    // steps, where the product spent on the initial residual is not a step.
    EXPECT_DOUBLE_EQ(ctl.kr[KR_RATE], 1.0);
    ctl.ki[KI_NMATVEC] = 1;  // no step: rate 0, no division
    // The previous call left its verdict in the status slot, so it has to be set back to a running
    // state before the routine is called again.
    ctl.ki[KI_STATUS] = 1;
    dtidycg_(&n, ctl.ints(), ctl.reals(), sol, upd);
    EXPECT_EQ(ctl.kr[KR_RATE], 0.0);
}

// Small integers keep the sums exact. The cases cover the length (zero and negative give 0) and
// the stride in both directions.
TEST(KrylovSupport, SumOfSquares) {
    const double x[7] = {1, 2, 3, 4, 5, 6, 7};
    const Int n7 = 7, n3 = 3, n0 = 0, nneg = -2, one = 1, minus = -1, two = 2, zero = 0;
    EXPECT_EQ(ddot2_(&n7, x, &one), 140.0);
    EXPECT_EQ(ddot2_(&n0, x, &one), 0.0);
    EXPECT_EQ(ddot2_(&nneg, x, &one), 0.0);
    EXPECT_EQ(ddot2_(&n3, x, &minus), 14.0);
    EXPECT_EQ(ddot2_(&n3, x, &two), 1.0 + 9 + 25);
    const Int mtwo = -2;
    // A negative stride follows the BLAS convention and starts at the far end: the offset is (1 -
    // 3) * (-2) = 4, so x[4], x[2] and x[0] are read, the same elements as with stride 2.
    EXPECT_EQ(ddot2_(&n3, x, &mtwo), 25.0 + 9 + 1);
    // Stride 0 reads x[0] three times, which gives 3 * 1.
    EXPECT_EQ(ddot2_(&n3, x, &zero), 3.0);
    const float xf[3] = {1, 2, 3};
    EXPECT_EQ(sdot2_(&n3, xf, &one), 14.0f);
}

TEST(KrylovSupport, StartUp) {
    const Int need = 10, defstop = 1;
    bool lp = true, rp = true;
    // The fill value 5 shows later whether the start-up has cleared the work array.
    std::vector<double> work(10, 5.0);
    {  // work one short: -2, need reported, nothing else changed
        Ctl c;
        c.ki[KI_WORKLEN] = 9;
        c.ki[KI_STOPTEST] = 0;
        c.kr[KR_RTOL] = 0.1;
        dbisinit_(c.ints(), c.reals(), &need, &defstop, &lp, &rp, work.data());
        EXPECT_EQ(c.ki[KI_STATUS], -2);
        EXPECT_EQ(c.ki[KI_WORKLEN], 10);
        // The default stopping test would be 1, so the 0 shows that the length check returns
        // before any defaults are filled in.
        EXPECT_EQ(c.ki[KI_STOPTEST], 0);
        EXPECT_EQ(work[0], 5.0);
    }
    // With status 0 the tolerances are checked: a negative one, rtol = 1 or both zero gives -4,
    // while rtol = 0 with a positive atol is accepted. With a nonzero status, -1 or 7, two zero
    // tolerances are replaced by 1e-6 and 1e-16 and the status is kept.
    struct TolCase {
        Int status_in;
        double rtol, atol;
        Int status_out;
        double rtol_out, atol_out;
    } tols[] = {
        {0, 0.0, 0.0, -4, 0.0, 0.0},  {0, 1.0, 0.0, -4, 1.0, 0.0}, {0, -0.1, 1.0, -4, -0.1, 1.0},
        {0, 0.1, -1.0, -4, 0.1, -1.0}, {0, 0.0, 1e-3, 0, 0.0, 1e-3}, {-1, 0.0, 0.0, -1, 1e-6, 1e-16},
        {7, 0.0, 0.0, 7, 1e-6, 1e-16},
    };
    for (const TolCase &t : tols) {
        Ctl c;
        c.ki[KI_STATUS] = t.status_in;
        c.ki[KI_WORKLEN] = 10;
        c.kr[KR_RTOL] = t.rtol;
        c.kr[KR_ATOL] = t.atol;
        c.kr[KR_TARGET] = 9;
        // Work and target are refilled with nonzero values for each row, because a refused start
        // must leave them as they are and an accepted one must clear them.
        std::fill(work.begin(), work.end(), 5.0);
        dbisinit_(c.ints(), c.reals(), &need, &defstop, &lp, &rp, work.data());
        EXPECT_EQ(c.ki[KI_STATUS], t.status_out);
        EXPECT_EQ(c.kr[KR_RTOL], t.rtol_out);
        EXPECT_EQ(c.kr[KR_ATOL], t.atol_out);
        EXPECT_EQ(work[9], t.status_out == -4 ? 5.0 : 0.0);
        EXPECT_EQ(c.kr[KR_TARGET], t.status_out == -4 ? 9.0 : 0.0);
    }
    // Expected switches for each side value: 1 turns on the left preconditioner, 2 the right one,
    // 3 and also 9 both, while 0 and -1 turn on neither.
    struct SideCase {
        Int side;
        bool lp, rp;
    } sides[] = {{0, false, false}, {-1, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {9, true, true}};
    for (const SideCase &s : sides) {
        Ctl c;
        c.ki[KI_SIDE] = s.side;
        c.ki[KI_WORKLEN] = 10;
        c.ki[KI_NMATVEC] = 4;
        c.ki[KI_PENDING] = -5;
        c.kr[KR_RTOL] = 0.1;
        // A negative flop count is reset to 0, whereas a count of 7 is kept, so a caller can add
        // up flops over several solves.
        c.kr[KR_FLOPS] = s.side == 0 ? -5 : 7;
        dbisinit_(c.ints(), c.reals(), &need, &defstop, &lp, &rp, work.data());
        EXPECT_EQ(lp, s.lp);
        EXPECT_EQ(rp, s.rp);
        EXPECT_EQ(c.ki[KI_STOPTEST], 1);  // default written into the slot
        EXPECT_EQ(c.ki[KI_NMATVEC], 0);
        EXPECT_EQ(c.ki[KI_PENDING], 0);
        EXPECT_EQ(c.kr[KR_FLOPS], s.side == 0 ? 0.0 : 7.0);
    }
    // single twin: float defaults
    Int ki[17] = {};
    float kr[17] = {};
    float wf[10];
    // The status -1 selects the path that fills in tolerances. With status 0 the zero tolerances
    // would be refused with -4, as in the table above.
    ki[KI_STATUS] = -1;
    ki[KI_WORKLEN] = 10;
    sbisinit_(ki + 1, kr + 1, &need, &defstop, &lp, &rp, wf);
    EXPECT_EQ(kr[KR_RTOL], 1e-6f);
    EXPECT_EQ(kr[KR_ATOL], 1e-16f);
}

// ---- preconditioned CG ----

namespace {

// What a finished run leaves for the checks. The requests are a set, so a test compares which
// codes occurred, not how often or in what order.
struct CgRun {
    Int status = 0;
    Int nmatvec = 0;
    std::set<Int> requests;
    std::vector<std::vector<double>> iterates;  // at every request 10
};

// Runs dpcg_ on the upper-triangle matrix; preconditioner requests are
// answered by a copy; under test 999 the run ends after stop_after steps.
CgRun run_cg(const Csr &A, const std::vector<double> &b, std::vector<double> &x, Ctl &c, Int worklen,
             Int stop_after = 0) {
    CsrMatrix m;
    m.nr = m.nc = A.n;
    // CsrMatrix takes pointers to non-const data, hence the casts. The view borrows the arrays of
    // A, which must outlive it.
    m.ia = const_cast<Int *>(A.ia.data());
    m.ja = const_cast<Int *>(A.ja.data());
    m.a = const_cast<double *>(A.a.data());
    // At least one element is allocated even if worklen is 0, while the slot below gets the length
    // exactly as given. This lets a test announce a work array that is too short.
    std::vector<double> work(static_cast<size_t>(std::max<Int>(worklen, 1)));
    c.ki[KI_WORKLEN] = worklen;
    const Int n = A.n;
    CgRun run;
    for (int guard = 0; guard < 100000; ++guard) {
        // Reverse communication: each call returns either a positive request, answered below, or a
        // final status of 0 or less. The same x, control arrays and work must be passed in each
        // round, since the run continues from them.
        dpcg_(&n, b.data(), x.data(), c.ints(), c.reals(), work.data());
        const Int code = c.ki[KI_STATUS];
        if (code <= 0) break;
        run.requests.insert(code);
        // The operand and result positions are 1-based offsets into work, so they are lowered by
        // one. They are read after each call because they belong to the current request.
        double *xv = work.data() + c.ki[KI_XPOS] - 1, *yv = work.data() + c.ki[KI_YPOS] - 1;
        if (code == KRQ_MATVEC) {
            DSYMmatvec(xv, yv, m);
        } else if (code >= KRQ_LEFT && code <= KRQ_RIGHT_T) {
            // Copying the operand to the result is the identity preconditioner, which makes the
            // iterates comparable with plain CG.
            std::copy(xv, xv + n, yv);
        } else if (code == KRQ_USERTEST) {
            std::vector<double> it(static_cast<size_t>(n));
            // During the run x still holds the starting guess, and the operand is the update
            // accumulated so far, so their sum is the current iterate.
            for (Int i = 0; i < n; ++i) it[i] = x[i] + xv[i];
            run.iterates.push_back(it);
            // Under the caller's test nothing but this flag reports convergence. With the default
            // stop_after = 0 the first request of this kind already ends the run.
            if (static_cast<Int>(run.iterates.size()) >= stop_after) c.ki[KI_CONVERGED] = 1;
        } else {
            // An unknown code cannot be answered. Leaving the loop with a recorded failure is
            // better than repeating the call up to the guard count.
            ADD_FAILURE() << "unexpected request " << code;
            break;
        }
    }
    run.status = c.ki[KI_STATUS];
    run.nmatvec = c.ki[KI_NMATVEC];
    return run;
}

// Textbook CG: iterates x_1, x_2, ... until norm(r_k) <= rtol norm(r_0).
std::vector<std::vector<double>> textbook_cg(const Dense &A, const std::vector<double> &b, std::vector<double> x,
                                             double rtol, Int maxsteps) {
    const Int n = A.n;
    auto mul = [&](const std::vector<double> &v) {
        std::vector<double> y(static_cast<size_t>(n), 0.0);
        for (Int j = 0; j < n; ++j)
            for (Int i = 0; i < n; ++i) y[i] += A(i, j) * v[j];
        return y;
    };
    auto dot = [](const std::vector<double> &u, const std::vector<double> &v) {
        double s = 0;
        for (size_t i = 0; i < u.size(); ++i) s += u[i] * v[i];
        return s;
    };
    // The residual starts as b - A x, not b, so a nonzero starting guess is handled too.
    std::vector<double> r = b, ax = mul(x);
    for (Int i = 0; i < n; ++i) r[i] -= ax[i];
    std::vector<double> p = r;
    double rr = dot(r, r);
    const double r0 = std::sqrt(rr);
    std::vector<std::vector<double>> its;
    for (Int k = 0; k < maxsteps; ++k) {
        const std::vector<double> q = mul(p);
        const double alpha = rr / dot(p, q);
        for (Int i = 0; i < n; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
        }
        // The iterate is stored before the convergence check, so the last element is the one that
        // met the tolerance and the size of the list is the number of steps.
        its.push_back(x);
        const double rr1 = dot(r, r);
        if (std::sqrt(rr1) <= rtol * r0) break;
        // This needs both the new and the old squared residual norm, so rr may be overwritten only
        // afterwards.
        for (Int i = 0; i < n; ++i) p[i] = r[i] + rr1 / rr * p[i];
        rr = rr1;
    }
    return its;
}

std::vector<double> rhs_for(Int n) {
    std::vector<double> b(static_cast<size_t>(n));
    // The entries vary between 0.5 and 1.5, so the right-hand side is neither constant nor zero.
    for (Int i = 0; i < n; ++i) b[i] = 1.0 + 0.5 * std::sin(0.37 * double(i));
    return b;
}

}  // namespace

TEST(PreconditionedCg, IdentityPreconditionerMatchesTextbookIterates) {
    const Csr A = laplace2d(7, 6);
    const Dense Ad = dense_from_upper(A);
    const Int n = A.n;
    const std::vector<double> b = rhs_for(n);
    std::vector<double> x0(static_cast<size_t>(n));
    // A nonzero guess with values from 0 to 0.03 makes the test cover the initial residual and the
    // final addition of the update to x.
    for (Int i = 0; i < n; ++i) x0[i] = 0.01 * double(i % 4);
    const double rtol = 1e-8;
    const auto ref = textbook_cg(Ad, b, x0, rtol, 1000);
    // Guards against a comparison that proves little. It also ensures that the run passes the
    // limit of 3 set below.
    ASSERT_GT(ref.size(), 5u);

    for (Int side : {Int(0), Int(2)}) {
        SCOPED_TRACE(side);
        // iterates through the caller's test (request 10 after each update)
        Ctl c;
        c.ki[KI_SIDE] = side;
        c.ki[KI_STOPTEST] = 999;
        c.ki[KI_MAXIT] = 3;  // the run goes on beyond it; the closing reports -1
        c.kr[KR_RTOL] = rtol;
        std::vector<double> x = x0;
        // The reference count is passed as stop_after, so both runs take the same number of steps
        // and can be compared iterate by iterate.
        CgRun run = run_cg(A, b, x, c, 5 * n, static_cast<Int>(ref.size()));
        EXPECT_EQ(run.status, -1);
        EXPECT_LT(rel_err(x, ref.back()), 1e-12);
        ASSERT_EQ(run.iterates.size(), ref.size());
        for (size_t k = 0; k < ref.size(); ++k) EXPECT_LT(rel_err(run.iterates[k], ref[k]), 1e-12) << k;
        // Code 1 is the matrix product, 5 the right preconditioner and 10 the caller's test. With
        // side 0 no preconditioner request may appear.
        EXPECT_EQ(run.requests, side == 0 ? std::set<Int>({1, 10}) : std::set<Int>({1, 5, 10}));

        // the same run with the residual test stops after the same count
        Ctl c1;
        c1.ki[KI_SIDE] = side;
        c1.ki[KI_STOPTEST] = 1;
        c1.kr[KR_RTOL] = rtol;
        std::vector<double> x1 = x0;
        CgRun run1 = run_cg(A, b, x1, c1, 5 * n);
        EXPECT_EQ(run1.status, 0);
        EXPECT_EQ(run1.nmatvec, static_cast<Int>(ref.size()) + 1);  // initial product included
        EXPECT_LT(rel_err(x1, ref.back()), 1e-12);
        EXPECT_GT(c1.kr[KR_RATE], 0.0);
        EXPECT_LE(c1.kr[KR_TESTVAL], c1.kr[KR_TARGET]);
    }
}

// Protocol statuses of dpcg_ at the start and at the end of a run.
TEST(PreconditionedCg, StatusTable) {
    const Csr A = laplace2d(5, 5);
    const Dense Ad = dense_from_upper(A);
    const Int n = A.n;
    const std::vector<double> b = rhs_for(n);
    std::vector<double> x0(static_cast<size_t>(n), 0.25);
    // Forms A * x0. Used as the right-hand side, it makes the starting guess the solution.
    const auto ax0 = [&] {
        std::vector<double> y(static_cast<size_t>(n), 0.0);
        for (Int j = 0; j < n; ++j)
            for (Int i = 0; i < n; ++i) y[i] += Ad(i, j) * x0[j];
        return y;
    }();
    // worklen is the announced length, of which 5n is the required minimum. x_unchanged marks the
    // runs that must return the starting guess exactly as it was, either refused at the start or
    // finished without a step.
    struct Case {
        const char *name;
        Int worklen, test, maxit;
        double rtol, atol;
        bool zero_residual;
        Int status;
        bool x_unchanged;
    } cases[] = {
        {"work one short", 5 * n - 1, 1, 100, 1e-6, 0, false, -2, true},
        {"zero tolerances", 5 * n, 1, 100, 0, 0, false, -4, true},
        {"zero residual", 5 * n, 1, 100, 1e-6, 0, true, 0, true},  // x0 solves it: done at once
        {"iteration limit", 5 * n, 1, 4, 1e-12, 0, false, -1, false},
        {"energy test limit", 5 * n, 3, 3, 1e-12, 0, false, -1, false},
        {"energy test converges", 5 * n, 3, 200, 1e-8, 0, false, 0, false},
        {"residual test converges", 5 * n, 2, 200, 1e-8, 0, false, 0, false},
        {"update test converges", 5 * n, -1, 200, 1e-8, 0, false, 0, false},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        Ctl c;
        c.ki[KI_SIDE] = 2;
        c.ki[KI_STOPTEST] = cs.test;
        c.ki[KI_MAXIT] = cs.maxit;
        c.kr[KR_RTOL] = cs.rtol;
        c.kr[KR_ATOL] = cs.atol;
        std::vector<double> x = x0;
        const std::vector<double> rhs = cs.zero_residual ? ax0 : b;
        CgRun run = run_cg(A, rhs, x, c, cs.worklen);
        EXPECT_EQ(run.status, cs.status);
        if (cs.x_unchanged) {
            EXPECT_EQ(x, x0);
        } else {
            EXPECT_NE(x, x0);
        }
        if (cs.status == -2) {
            EXPECT_EQ(c.ki[KI_WORKLEN], 5 * n);
            EXPECT_TRUE(run.requests.empty());
        }
        if (cs.status == -4) {
            EXPECT_TRUE(run.requests.empty());
        }
        if (cs.status == -1) {
            // The limit counts matrix products including the one for the initial residual, so a
            // limit of 4 allows three steps.
            EXPECT_EQ(run.nmatvec, cs.maxit);
        }
        if (cs.status == 0) {
            const std::vector<double> ref = dense_solve(Ad, rhs);
            // The bound is looser than the tolerance 1e-8 of the runs because a small residual
            // limits the error only up to the condition number of A.
            EXPECT_LT(rel_err(x, ref), 1e-6);
        }
    }
}

// Under test 3 nothing ends before the window of four steps is full; a
// limit of 0 or less is no limit (the run goes on to the estimate test).
TEST(PreconditionedCg, EnergyTestWindowAndMissingLimit) {
    const Csr A = laplace2d(6, 6);
    const Int n = A.n;
    const std::vector<double> b = rhs_for(n);
    for (Int maxit : {Int(0), Int(-3)}) {
        SCOPED_TRACE(maxit);
        Ctl c;
        c.ki[KI_SIDE] = 2;
        c.ki[KI_STOPTEST] = 3;
        c.ki[KI_MAXIT] = maxit;
        c.kr[KR_RTOL] = 0.9;  // loose: the estimate would be met at once
        std::vector<double> x(static_cast<size_t>(n), 0.0);
        CgRun run = run_cg(A, b, x, c, 5 * n);
        EXPECT_EQ(run.status, 0);
        // Five products are the initial one plus the four steps that fill the window. A smaller
        // count would mean that the loose tolerance had ended the run too early.
        EXPECT_GE(run.nmatvec, 5);
        EXPECT_EQ(c.kr[KR_RATE], 0.0);
    }
}

// Both sides on: the single preconditioner is asked for as the left one.
TEST(PreconditionedCg, BothSidesRequestLeftOnly) {
    const Csr A = laplace2d(4, 4);
    Ctl c;
    c.ki[KI_SIDE] = 3;
    c.ki[KI_STOPTEST] = 1;
    c.kr[KR_RTOL] = 1e-8;
    std::vector<double> x(16, 0.0);
    CgRun run = run_cg(A, rhs_for(16), x, c, 80);
    EXPECT_EQ(run.status, 0);
    // Code 3 is the left preconditioner. The absence of 5 shows that the right one is never
    // requested, so the preconditioner is not applied twice.
    EXPECT_EQ(run.requests, std::set<Int>({1, 3}));
    // a negative status only performs the start-up and returns
    c.ki[KI_STATUS] = -1;
    // Zero tolerances would be refused with -4 in a normal start. With a negative status they are
    // replaced by the defaults, which the checks below expect.
    c.kr[KR_RTOL] = 0;
    c.kr[KR_ATOL] = 0;
    std::vector<double> work(80, 1.0);
    const Int n = 16;
    const std::vector<double> b = rhs_for(16);
    // Called directly, as a single call is all there is to check: the status remains -1 and no
    // request comes back.
    dpcg_(&n, b.data(), x.data(), c.ints(), c.reals(), work.data());
    EXPECT_EQ(c.ki[KI_STATUS], -1);
    EXPECT_EQ(c.kr[KR_RTOL], 1e-6);
    EXPECT_EQ(c.kr[KR_ATOL], 1e-16);
}
