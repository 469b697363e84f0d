// Work array of the cycles: an application reads and writes nothing behind
// the stated length (AMLI n + 2g, multigrid 2n + 2(g + n), plus the inner
// solver areas for a negative ncoarse), and repeated applications give the
// same result.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "test_cycles_fixture.h"

using namespace korvane;
using namespace korvane::test;

namespace {

struct WorkCase {
    Int amgcode, ncoarse, npre, smoother, nrestart;
};

// nrestart 30: every coarse system is shorter than the window of the inner
// flexible CG, whose values p^T A p then need more than a column
const WorkCase kWorkCases[] = {
    {1, 2, 0, 1, 3},  {1, 0, 0, 1, 3},  {1, -2, 0, 1, 3},  {1, -1, 0, 1, 3},  {1, 3, 0, 1, 3},  {1, -1, 0, 1, 30},
    {2, 2, 1, 1, 3},  {2, 0, 2, 2, 3},  {2, -2, 1, 1, 3},  {2, -3, 2, 3, 3},  {2, 1, 1, 4, 3},  {2, 2, 2, 5, 3},
    {2, -2, 1, 1, 30},
};

// (chain case, COARSE_REDUCE, work case)
class CycleWork : public ::testing::TestWithParam<std::tuple<int, bool, int>> {};

TEST_P(CycleWork, GuardUntouchedAndResultRepeatable) {
    const CycleChainCase cs = cycle_chain_cases()[static_cast<size_t>(std::get<0>(GetParam()))];
    const bool cr = std::get<1>(GetParam());
    const WorkCase wc = kWorkCases[std::get<2>(GetParam())];
    CycleChain<double> cc;
    build_cycle_chain(cc, cycle_test_matrix(cs.n, 31), cs.plans, cr, 1.3, 1.2);
    CycleOptions o;
    o.amgcode = wc.amgcode;
    o.ncoarse = wc.ncoarse;
    o.npre = wc.npre;
    o.smoother = wc.smoother;
    o.nrestart = wc.nrestart;
    set_cycle_options(cc, o);
    const std::vector<double> b = cyc_rhs(cs.n);
    const std::vector<std::vector<Int>> jlu = cc.ch.jlu;
    bool g1 = false, g2 = false;
    ::testing::internal::CaptureStdout();
    const std::vector<double> x1 = apply_cycle(cc, b, &g1);
    const std::vector<double> x2 = apply_cycle(cc, b, &g2);
    EXPECT_TRUE(g1);
    EXPECT_TRUE(g2);
    EXPECT_EQ(x1, x2);
    for (double v : x1) EXPECT_TRUE(std::isfinite(v));
    // the ILU smoother without cut factor rows refuses: the result is the rhs
    if (wc.smoother == 4 && !cr) {
        EXPECT_EQ(x1, b);
    }
    EXPECT_EQ(cc.ch.jlu, jlu);
    // exactly the stated length, no guard (an overrun shows under the sanitizer)
    const std::vector<double> x3 = apply_cycle(cc, b, nullptr, nullptr, 0);
    EXPECT_EQ(x1, x3);

    CycleChain<float> cf;
    build_cycle_chain(cf, cycle_test_matrix(cs.n, 31), cs.plans, cr, 1.3, 1.2);
    set_cycle_options(cf, o);
    bool gf = false;
    const std::vector<double> xf = apply_cycle(cf, b, &gf);
    EXPECT_TRUE(gf);
    EXPECT_LE(rel_err(xf, x1), 1e-4);
    ::testing::internal::GetCapturedStdout();
}

INSTANTIATE_TEST_SUITE_P(Chains, CycleWork,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Bool(),
                                            ::testing::Range(0, static_cast<int>(sizeof kWorkCases / sizeof kWorkCases[0]))),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool, int>> &info) {
                             const WorkCase &w = kWorkCases[std::get<2>(info.param)];
                             std::string s = cycle_chain_cases()[static_cast<size_t>(std::get<0>(info.param))].name;
                             s += std::get<1>(info.param) ? "_reduce" : "_partial";
                             s += w.amgcode == 1 ? "_amli" : "_mg";
                             s += "_nc" + std::string(w.ncoarse < 0 ? "m" : "") + std::to_string(w.ncoarse < 0 ? -w.ncoarse : w.ncoarse);
                             s += "_pre" + std::to_string(w.npre) + "_sm" + std::to_string(w.smoother);
                             if (w.nrestart != 3) s += "_m" + std::to_string(w.nrestart);
                             return s;
                         });

}  // namespace
