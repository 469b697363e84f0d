// Complete LDL^T kernel: storage requests and resuming.
#include <gtest/gtest.h>

#include <vector>

#include "test_complete_kernel_run.h"

using namespace korvane;
using namespace korvane::test;

namespace {

template <class R> void expect_same_factor(const KernelRun<R> &x, const KernelRun<R> &y) {
    ASSERT_EQ(x.ierr, 0);
    ASSERT_EQ(y.ierr, 0);
    const Int last = x.jlu[static_cast<size_t>(x.n)] - 1;
    ASSERT_EQ(last, y.jlu[static_cast<size_t>(y.n)] - 1);
    for (Int q = 0; q < last; ++q) {
        if (q >= x.n) {
            EXPECT_EQ(x.jlu[static_cast<size_t>(q)], y.jlu[static_cast<size_t>(q)]) << q;
        }
        if (q != x.n) {  // alu(n+1) is unused
            EXPECT_EQ(x.alu[static_cast<size_t>(q)], y.alu[static_cast<size_t>(q)]) << q;
        }
    }
    for (Int q = 0; q <= x.n; ++q) EXPECT_EQ(x.jlu[static_cast<size_t>(q)], y.jlu[static_cast<size_t>(q)]);
    EXPECT_EQ(x.dwork, y.dwork);
    EXPECT_EQ(x.fillcap, y.fillcap);
    EXPECT_EQ(x.out, y.out);
}

template <class R> void check_growth(const Csr &A, Int lfil, double droptol, Int opt) {
    SCOPED_TRACE(testing::Message() << "lfil " << lfil << " droptol " << droptol << " opt " << opt);
    const KernelRun<R> once = run_kernel<R>(A, lfil, droptol, opt);
    EXPECT_TRUE(once.requests.empty());
    const KernelRun<R> grown = run_kernel<R>(A, lfil, droptol, opt, 0);
    ASSERT_GE(grown.requests.size(), 3u);
    EXPECT_EQ(grown.requests[0], REQ_DIAGONAL);
    EXPECT_EQ(grown.requests[1], REQ_FIRST_ENTRY);
    for (size_t i = 2; i < grown.requests.size(); ++i) EXPECT_EQ(grown.requests[i], REQ_ROW);
    expect_same_factor(once, grown);
    // the returned capacity is the peak demand: exactly what the growth reached
    EXPECT_EQ(grown.fillcap, grown.capacity);
    EXPECT_GE(grown.fillcap, grown.jlu[static_cast<size_t>(A.n)] - 1);
}

}  // namespace

// Growing the buffers by each shortfall (into new memory) gives the factor of
// a run that never runs short, bit for bit.
TEST(CompleteKernelStorage, GrowthByShortfallMatchesOneShot) {
    const Csr mats[] = {laplace2d(7, 6), random_spd(50, 0.1, 5)};
    const Int opts[] = {0, DROPTYPE | IMPROVED | ENSURESPD, SCTYPE | DROPTYPE | IMPROVED, MILU | SCTYPE,
                        ENSURESPD};
    for (const Csr &A : mats)
        for (Int opt : opts)
            for (double droptol : {0.0, 0.05})
                for (Int lfil : {A.n, Int(3)}) check_growth<double>(A, lfil, droptol, opt);
    check_growth<float>(mats[1], 4, 0.02, DROPTYPE | IMPROVED | ENSURESPD);
    // a real matrix with the options of the last level (lfil = n)
    Csr bus;
    ASSERT_TRUE(read_matrix_market(matrix_path("494_bus.mtx"), bus));
    check_growth<double>(bus, bus.n, 0.01, DROPTYPE | IMPROVED | ENSURESPD);
    const KernelRun<double> r = run_kernel<double>(bus, bus.n, 0.01, DROPTYPE | IMPROVED | ENSURESPD);
    for (Int k = 0; k < bus.n; ++k) EXPECT_GT(r.alu[static_cast<size_t>(k)], 0.0);
    const KernelRun<double> exact = run_kernel<double>(bus, bus.n, 0.0, 0);
    EXPECT_LT(r.jlu[static_cast<size_t>(bus.n)], exact.jlu[static_cast<size_t>(bus.n)]);  // entries dropped
    check_growth<float>(mats[0], 40, 0.0, SCTYPE);
}

// fillcap n-1, n, n+1 on a fresh call: 1001 writing nothing, 1002 after the
// diagonal part, 1003 at the first row with entries.
TEST(CompleteKernelStorage, FirstRequests) {
    const Csr A = laplace2d(3, 3);
    Int n = A.n, lfil = n, opt = DROPTYPE, irc = 0, ierr = 0;
    std::vector<Int> ia = A.ia, ja = A.ja, iwork(static_cast<size_t>(5 * n), 0);
    std::vector<double> a = A.a, dwork(static_cast<size_t>(2 * n), 0.0);
    std::vector<Int> istate(COMPLETE_ISTATE_SIZE, 0), istate2(1, 0);
    std::vector<double> rstate(COMPLETE_RSTATE_SIZE, 0), rstate2(COMPLETE_RSTATE2_SIZE, 0);
    std::vector<Int> jlu(static_cast<size_t>(n + 40), -7);
    std::vector<double> alu(static_cast<size_t>(n + 40), -7.0);
    double droptol = 0.0;
    auto call = [&](Int cap) {
        testing::internal::CaptureStdout();
        dsymildlcnosave_(&n, a.data(), ja.data(), ia.data(), &lfil, &droptol, &opt, alu.data(), jlu.data(),
                         &cap, dwork.data(), iwork.data(), &irc, &ierr, istate.data(), rstate.data(),
                         rstate2.data(), istate2.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        return cap;
    };
    EXPECT_EQ(call(n - 1), n - 1);  // fillcap is not written at a request
    EXPECT_EQ(irc, REQ_DIAGONAL);
    EXPECT_EQ(ierr, KST_STORAGE);
    for (size_t q = 0; q < jlu.size(); ++q) {
        EXPECT_EQ(jlu[q], -7);
        EXPECT_EQ(alu[q], -7.0);
    }
    call(n);
    EXPECT_EQ(irc, REQ_FIRST_ENTRY);
    EXPECT_EQ(jlu[0], n + 2);
    for (Int i = 0; i < n; ++i) EXPECT_EQ(alu[static_cast<size_t>(i)], 4.0);
    EXPECT_EQ(jlu[1], -7);
    call(n + 1);
    EXPECT_EQ(irc, REQ_ROW);
    EXPECT_EQ(jlu[1], n + 2 + 2);  // row 1 assembled with its two entries
    // a fresh call with a code that is no resume point starts afresh
    irc = 1004;
    call(n - 1);
    EXPECT_EQ(irc, REQ_DIAGONAL);
}
