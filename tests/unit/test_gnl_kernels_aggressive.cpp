// Aggressive post-dropping of the general factor: dropping rules, prefixes,
// compaction of the four segments and pointer updates, count lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "factor/gnl_kernels.h"
#include "test_support.h"

using korvane::test::Int;

namespace {

// Two indices with four segments each (n = m = 2); positions start at 4.
// index 1: L1 {(2,0.05), (2,0.5)}, L2 {(2,0.01)}, U1 {(2,0.02), (3,0)}, U2 {(2,0.001)}
// index 2: L1 {(3,0)}, L2 {}, U1 {(3,1e-9), (1,0.04)}, U2 {(1,0.9)}
template <class R> struct Factor {
    std::vector<Int> jlu{4, 10, 14, 2, 2, 2, 2, 3, 2, 3, 3, 1, 1};
    std::vector<R> alu{0, 0, 0, R(0.05), R(0.5), R(0.01), R(0.02), 0, R(0.001), 0, R(1e-9), R(0.04), R(0.9)};
    std::vector<Int> ustart{7, 11}, lsegend{6, 11}, usegend{9, 13};
    std::vector<Int> lpos1{5, 10}, lpos2{6, 11}, upos1{8, 12}, upos2{9, 13};
    std::vector<Int> lkeep1{0, 0}, lkeep2{0, 0}, ukeep1{0, 0}, ukeep2{0, 0};
};

template <class R>
std::string run(Factor<R> &f, Int m, R dl, R du, R tol, Int sctype, const std::vector<R> *wl = nullptr,
                const std::vector<R> *wu = nullptr) {
    Int n = 2;
    testing::internal::CaptureStdout();
    if (wl == nullptr) {
        if constexpr (sizeof(R) == 8)
            dgnlaggressivedropping_(&n, &m, f.alu.data(), f.jlu.data(), f.ustart.data(), f.lsegend.data(),
                                    f.usegend.data(), f.lpos1.data(), f.lpos2.data(), f.upos1.data(),
                                    f.upos2.data(), f.lkeep1.data(), f.lkeep2.data(), f.ukeep1.data(),
                                    f.ukeep2.data(), &dl, &du, &tol, &sctype);
        else
            sgnlaggressivedropping_(&n, &m, f.alu.data(), f.jlu.data(), f.ustart.data(), f.lsegend.data(),
                                    f.usegend.data(), f.lpos1.data(), f.lpos2.data(), f.upos1.data(),
                                    f.upos2.data(), f.lkeep1.data(), f.lkeep2.data(), f.ukeep1.data(),
                                    f.ukeep2.data(), &dl, &du, &tol, &sctype);
    } else {
        std::vector<R> a = *wl, b = *wu;
        if constexpr (sizeof(R) == 8)
            dgnlfaggressivedroppin_(&n, &m, f.alu.data(), f.jlu.data(), f.ustart.data(), f.lsegend.data(),
                                    f.usegend.data(), f.lpos1.data(), f.lpos2.data(), f.upos1.data(),
                                    f.upos2.data(), f.lkeep1.data(), f.lkeep2.data(), f.ukeep1.data(),
                                    f.ukeep2.data(), a.data(), b.data(), &tol, &sctype);
        else
            sgnlfaggressivedroppin_(&n, &m, f.alu.data(), f.jlu.data(), f.ustart.data(), f.lsegend.data(),
                                    f.usegend.data(), f.lpos1.data(), f.lpos2.data(), f.upos1.data(),
                                    f.upos2.data(), f.lkeep1.data(), f.lkeep2.data(), f.ukeep1.data(),
                                    f.ukeep2.data(), a.data(), b.data(), &tol, &sctype);
    }
    return testing::internal::GetCapturedStdout();
}

// Entries (index, value) of positions [b, e) of the factor.
template <class R> std::vector<std::pair<Int, R>> part(const Factor<R> &f, Int b, Int e) {
    std::vector<std::pair<Int, R>> v;
    for (Int q = b; q < e; ++q) v.push_back({f.jlu[static_cast<size_t>(q - 1)], f.alu[static_cast<size_t>(q - 1)]});
    return v;
}

TEST(GnlAggressive, DropsPerSegmentAndCompacts) {
    Factor<double> f;
    // tol 0.1, divisors 1 and 2: L thresholds 0.05 (L1, 2 tested), 0.1 (L2);
    // U thresholds 0.025 (U1 of 1), 0.05 (U2 of 1), 0.0 (L1 of 2 ... index 3 > m)
    const std::string out = run<double>(f, 2, 1.0, 2.0, 0.1, 1);
    EXPECT_EQ(out, "     4 entries discarded\n");
    // index 1: L1 keeps 0.5 (0.05 dropped), L2 drops 0.01, U1 drops 0.02, keeps
    // (3, 0) since 3 > m, U2 drops 0.001
    EXPECT_EQ(f.jlu[0], 4);
    EXPECT_EQ(f.lsegend[0], 5);
    EXPECT_EQ(f.ustart[0], 5);
    EXPECT_EQ(f.usegend[0], 6);
    EXPECT_EQ(f.jlu[1], 6);
    EXPECT_EQ(part(f, 4, 6), (std::vector<std::pair<Int, double>>{{2, 0.5}, {3, 0.0}}));
    // index 2: L1 (3, 0) and U1 (3, 1e-9) stay (index > m); U1 threshold
    // (0.1/2)/2 = 0.025 < 0.04; U2 (1, 0.9) kept
    EXPECT_EQ(f.lsegend[1], 7);
    EXPECT_EQ(f.ustart[1], 7);
    EXPECT_EQ(f.usegend[1], 9);
    EXPECT_EQ(f.jlu[2], 10);
    EXPECT_EQ(part(f, 6, 10), (std::vector<std::pair<Int, double>>{{3, 0.0}, {3, 1e-9}, {1, 0.04}, {1, 0.9}}));
    // cursors lowered by the count dropped up to the end of their segment
    EXPECT_EQ(f.lpos1[0], 4);
    EXPECT_EQ(f.lpos2[0], 4);
    EXPECT_EQ(f.upos1[0], 5);
    EXPECT_EQ(f.upos2[0], 5);
    EXPECT_EQ(f.lpos1[1], 6);
    EXPECT_EQ(f.upos1[1], 8);
    EXPECT_EQ(f.upos2[1], 9);
}

TEST(GnlAggressive, EdgeCases) {
    {  // m = 0: nothing moves, the line shows 0
        Factor<double> f, g;
        EXPECT_EQ(run<double>(f, 0, 1.0, 1.0, 1.0, 1), "     0 entries discarded\n");
        EXPECT_EQ(f.jlu, g.jlu);
        EXPECT_EQ(f.alu, g.alu);
    }
    {  // exempt prefixes are moved but never dropped
        Factor<double> f;
        f.lkeep1 = {2, 0};
        f.ukeep1 = {1, 0};
        run<double>(f, 2, 1.0, 1.0, 0.1, 1);
        EXPECT_EQ(part(f, 4, f.lsegend[0]), (std::vector<std::pair<Int, double>>{{2, 0.05}, {2, 0.5}}));
        EXPECT_EQ(f.jlu[static_cast<size_t>(f.ustart[0] - 1)], 2);  // prefix U entry 0.02 kept
    }
    {  // sctype 0: second segments untouched (they must be empty); lpos2 kept
        Factor<double> f;
        f.lsegend = {7, 11};
        f.usegend = {10, 14};
        f.lpos2 = {99, 98};
        f.upos2 = {97, 96};
        run<double>(f, 2, 1.0, 1.0, 0.0, 0);  // tol 0: only exact zeros of index <= m
        EXPECT_EQ(f.lpos2, (std::vector<Int>{99, 98}));
        EXPECT_EQ(f.upos2, (std::vector<Int>{97, 96}));
        EXPECT_EQ(f.jlu[2], 14);  // the zeros have index 3 > m
    }
    {  // weighted form: |x| * w(i) <= tol / c
        Factor<double> f;
        std::vector<double> wl{1.0, 100.0}, wu{1.0, 1.0};
        const std::string out = run<double>(f, 2, 0, 0, 1.0, 1, &wl, &wu);
        EXPECT_EQ(out.substr(0, 11), "additional ");
        // L1 of 1 (threshold 0.5): 0.05*100 = 5 and 0.5*100 stay; L2 (1.0): 1.0 dropped
        EXPECT_EQ(f.lsegend[0], 6);
        EXPECT_EQ(f.ustart[0], 6);
    }
}

TEST(GnlAggressive, SinglePrecisionThreshold) {
    // three tested entries: threshold 0.1f/3 = 0.0333333351f
    Factor<float> f;
    f.jlu = {4, 7, 7, 1, 1, 1};
    f.alu = {0, 0, 0, 0.0333333351f, 0.0333333987f, 0.5f};
    f.ustart = {7, 7};
    f.lsegend = {7, 7};
    f.usegend = {7, 7};
    run<float>(f, 2, 1.0f, 1.0f, 0.1f, 0);
    EXPECT_EQ(f.jlu[1], 6);
    EXPECT_EQ(f.alu[3], 0.0333333987f);
}

}  // namespace
