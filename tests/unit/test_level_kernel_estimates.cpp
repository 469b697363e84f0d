// Level kernel: the second (column-wise) inverse-norm estimation of the
// aggressive phase, checked bit for bit on a small level whose estimate
// vector is left in dwork(n+1..2n) by the simple Schur variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "factor/kernel_conventions.h"
#include "factor/spd_level_kernel.h"

namespace {

using Int = std::int64_t;

// 3x3 level, identity permutation, everything eliminated, nothing dropped.
struct SmallLevel {
    Int n = 3, nB = 3, ierr = -99, irc = 0;
    std::vector<Int> jlu = std::vector<Int>(64, 0);
    std::vector<double> alu = std::vector<double>(64, 0.0);
    std::vector<double> dwork = std::vector<double>(9, 0.0);
};

SmallLevel run_small(Int optbits) {
    SmallLevel r;
    std::vector<Int> ia = {1, 4, 6, 7}, ja = {1, 2, 3, 2, 3, 3};
    std::vector<double> a = {1.68, 0.66, 2.51, 5.04, 2.55, 9.0};
    std::vector<Int> p = {1, 2, 3}, invq = {1, 2, 3}, iwork(33, 0);
    Int lfil[2] = {3, 0}, fillcap = 64, ndisc = 0, npart = 0;
    double droptol[3] = {0, 0, 0}, condest = 1e100, skip = 1.0;
    std::vector<double> tv(6, 0.0), vp(7, 0.0);
    korvane::ResumeStateT<double> st{};
    testing::internal::CaptureStdout();
    dspdpilucnosave_(&r.n, a.data(), ja.data(), ia.data(), lfil, droptol, &condest, &r.nB,
                     &optbits, p.data(), invq.data(), r.alu.data(), r.jlu.data(), &fillcap,
                     r.dwork.data(), iwork.data(), &ndisc, &skip, tv.data(), &npart, vp.data(),
                     &r.irc, &r.ierr, st.istate, st.rstate, st.rstate2, st.istate2);
    testing::internal::GetCapturedStdout();
    return r;
}

// In the second estimation the multiplier L(k,i) = alu(i) * alu(l) is formed
// first and then scaled by the chosen sign value x; the estimate of row 1
// depends on that rounding.
TEST(LevelKernelAggressive, SecondEstimationFormsMultiplierFirst) {
    const SmallLevel r = run_small(0x4200);  // AGGRESSIVE | SIMPLESC
    ASSERT_EQ(r.ierr, 0);
    ASSERT_EQ(r.nB, 3);
    auto J = [&](Int q) { return r.jlu[static_cast<size_t>(q - 1)]; };
    auto V = [&](Int q) { return r.alu[static_cast<size_t>(q - 1)]; };
    ASSERT_EQ(J(2) - J(1), 2);
    ASSERT_EQ(J(3) - J(2), 1);
    ASSERT_EQ(J(J(1)), 2);
    ASSERT_EQ(J(J(1) + 1), 3);
    const double u12 = V(J(1)), u13 = V(J(1) + 1), u23 = V(J(2));
    const double L21 = V(1) * u12, L31 = V(1) * u13, L32 = V(2) * u23;
    // column 3: y = 0, so x = +1 for both rows 1 and 2
    const double y1 = L31, s = L32;
    // column 2: row 1 only
    const double XP = 1 - s, XM = -1 - s;
    const double x = std::fabs(y1 + XM * L21) <= std::fabs(XP * L21 + y1) ? XP : XM;
    const double y1new = y1 + x * L21;
    // column 1: no row below, y(1) becomes max(|1 - s|, |-1 - s|)
    const double expect = std::max(std::fabs(1 - y1new), std::fabs(-1 - y1new));
    EXPECT_EQ(r.dwork[3], expect);
}

}  // namespace
