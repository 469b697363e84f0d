// The general Crout kernels call the work-row updates by second names; each
// second name must be the very code of its first name, in both precisions.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "factor/crout_updates.h"

namespace {

using I64 = std::int64_t;

// Three factor rows (n = 7) queued at column k = 4, each with its entry of
// column 4 first in its range and a second range elsewhere in the storage,
// over a work row that already lists column 6.
template <class R> struct UpdateCase {
    I64 n = 7, k = 4, len = 1;
    // 1/d of rows 1..3; rows 1..3 at positions 9-11, 12-13, 14-15; second
    // ranges at 16-18
    std::vector<R> alu = {R(0.5), R(0.25), R(2), 0, 0, 0, 0, 0, R(3), R(-1), R(7), R(1.5), R(4), R(-2), R(0.75),
                          R(6), R(5), R(-3)};
    std::vector<I64> jlu = {9, 12, 14, 16, 16, 16, 16, 16, 4, 5, 7, 4, 6, 4, 7, 5, 6, 7};
    std::vector<I64> qend = {12, 14, 16, 0, 0, 0, 0};
    std::vector<I64> qpos = {9, 12, 14, 0, 0, 0, 0};
    std::vector<I64> lo = qpos;
    std::vector<I64> qlink = {2, 0, 1, 3, 0, 0, 0};  // queue of column 4: rows 3, 1, 2
    std::vector<I64> lo2 = {16, 18, 17, 0, 0, 0, 0};
    std::vector<I64> cnt2 = {2, 1, 1, 0, 0, 0, 0};
    std::vector<R> w = {R(1), R(2), R(3), R(4), R(5), R(6), R(7)};
    std::vector<I64> wpos = {0, 0, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
};

template <class R, class First, class Second> void expect_same(First first, Second second) {
    UpdateCase<R> a, b;
    first(a);
    second(b);
    EXPECT_EQ(a.len, b.len);
    EXPECT_EQ(a.wpos, b.wpos);
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.alu, b.alu);
    EXPECT_EQ(a.jlu, b.jlu);
    // the update did something, so that equal results say something
    EXPECT_NE(a.w, UpdateCase<R>().w);
}

#define CALL12(fn) [](auto &c) {                                                                      \
        fn(&c.n, &c.k, c.alu.data(), c.jlu.data(), c.qend.data(), c.qend.data(), c.qlink.data(), c.qpos.data(), \
           c.lo.data(), c.wpos.data(), &c.len, c.w.data());                                               \
    }
#define CALL14(fn) [](auto &c) {                                                                      \
        fn(&c.n, &c.k, c.alu.data(), c.jlu.data(), c.qend.data(), c.qend.data(), c.qlink.data(), c.qpos.data(), \
           c.lo.data(), c.wpos.data(), &c.len, c.w.data(), c.lo2.data(), c.cnt2.data());                  \
    }

}  // namespace

TEST(CroutSecondNames, SameResultAsTheFirstName) {
    expect_same<double>(CALL12(dildlcupdat_), CALL12(dilucupdat_));
    expect_same<double>(CALL12(dsildlcupdat_), CALL12(dsilucupdat_));
    expect_same<double>(CALL14(dpildlcupdat_), CALL14(dpilucupdat_));
    expect_same<float>(CALL12(sildlcupdat_), CALL12(silucupdat_));
    expect_same<float>(CALL12(ssildlcupdat_), CALL12(ssilucupdat_));
    expect_same<float>(CALL14(spildlcupdat_), CALL14(spilucupdat_));
}
