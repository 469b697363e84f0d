// Multilevel solve over hand-built exact hierarchies: the result must be
// A^-1 b, the factor storage must come back bit for bit, rhs untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/params.h"
#include "solve/amgsol.h"
#include "test_solve_chain.h"

using namespace korvane;
using namespace korvane::test;

namespace {

Dense spd_dense(Int n, unsigned seed) { return dense_from_upper(random_spd(n, 0.6, seed)); }

// 1-based, as LevelPlan wants it: m = 4 gives 4 3 2 1. A reversal is its own inverse, so it cannot
// tell p from invq; shifts such as perm_shift(7, 3) can.
std::vector<Int> perm_reverse(Int m) {
    std::vector<Int> p(static_cast<size_t>(m));
    for (Int i = 0; i < m; ++i) p[i] = m - i;
    return p;
}
// Entry i is the 1-based old index (i + s) mod m + 1: m = 7, s = 3 gives 4 5 6 7 1 2 3, whose
// inverse is 5 6 7 1 2 3 4.
std::vector<Int> perm_shift(Int m, Int s) {
    std::vector<Int> p(static_cast<size_t>(m));
    for (Int i = 0; i < m; ++i) p[i] = (i + s) % m + 1;
    return p;
}
// Powers of two only, so scaling a Schur complement in build_chain adds no rounding. The phase
// moves the starting point in the table: m = 4, phase = 2 gives 1, 0.25, 4, 0.5.
std::vector<double> pow2_scal(Int m, int phase) {
    static const double f[] = {0.5, 2.0, 1.0, 0.25, 4.0};
    std::vector<double> d(static_cast<size_t>(m));
    for (Int i = 0; i < m; ++i) d[i] = f[(i + phase) % 5];
    return d;
}
std::vector<double> test_rhs(Int n) {
    std::vector<double> b(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) b[i] = std::sin(1.0 + 0.7 * double(i)) + 0.1 * double(i % 3);
    return b;
}

// The nB of the plans add up to n, and each non-empty p and scal has the order still left at its
// level, that is n minus the nB of the levels before.
struct ChainCase {
    const char *name;
    Int n;
    std::vector<LevelPlan> plans;
};

// Level 1's scal is junk on purpose: the multilevel solve must not use it.
std::vector<ChainCase> chain_cases() {
    std::vector<ChainCase> c;
    c.push_back({"one_level", 7, {{7, perm_shift(7, 3), {3, 3, 3, 3, 3, 3, 3}, false}}});
    // Level 1 eliminates 5 of 9 unknowns, so the permutation and scaling of level 2 have length 4.
    c.push_back({"two_levels_sparse_last", 9,
                 {{5, perm_reverse(9), std::vector<double>(9, 3.0), false}, {4, perm_shift(4, 1), pow2_scal(4, 0), false}}});
    // Empty p and scal stand for the identity and unit factors. For a dense level build_chain
    // takes the block size from the remaining order, here 10 - 6 = 4.
    c.push_back({"two_levels_dense_last", 10,
                 {{6, perm_shift(10, 4), std::vector<double>(10, 3.0), false}, {4, {}, {}, true}}});
    c.push_back({"three_levels_sparse_last", 12,
                 {{5, perm_shift(12, 5), std::vector<double>(12, 3.0), false},
                  {3, perm_reverse(7), pow2_scal(7, 1), false},
                  {4, perm_shift(4, 2), pow2_scal(4, 2), false}}});
    c.push_back({"three_levels_dense_last", 12,
                 {{4, perm_reverse(12), std::vector<double>(12, 3.0), false},
                  {5, perm_shift(8, 3), pow2_scal(8, 3), false},
                  {3, {}, {}, true}}});
    // The middle level eliminates nothing: its order stays 5 and it only permutes and scales what
    // level 3 factors. Its end mark then falls on jlu[0], the very first entry.
    c.push_back({"empty_block_level", 8,
                 {{3, perm_shift(8, 2), std::vector<double>(8, 3.0), false},
                  {0, perm_reverse(5), pow2_scal(5, 4), false},
                  {5, perm_shift(5, 1), pow2_scal(5, 0), false}}});
    return c;
}

template <class R> std::vector<std::vector<Int>> copy_jlu(const HandChain<R> &ch) { return ch.jlu; }

}  // namespace

// The parameters are an index into chain_cases() and whether the chain is built with
// COARSE_REDUCE, where the non-last levels keep a coupling block F instead of the long factor
// rows.
class MultilevelExact : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(MultilevelExact, EqualsInverseAndRestoresFactor) {
    const ChainCase cc = chain_cases()[static_cast<size_t>(std::get<0>(GetParam()))];
    const bool coarse_reduce = std::get<1>(GetParam());
    SCOPED_TRACE(std::string(cc.name) + (coarse_reduce ? " COARSE_REDUCE" : " plain"));
    const Dense A = spd_dense(cc.n, 11u + static_cast<unsigned>(cc.n));
    HandChain<double> ch;
    build_chain(ch, A, cc.plans, coarse_reduce);
    // Taken after build_chain has put the junk end marks in, so a solve that sets a proper mark
    // must also put the junk back to pass the comparison below.
    const auto jlu_before = ch.jlu;
    const auto alu_before = ch.alu;

    const std::vector<double> b = test_rhs(cc.n);
    const std::vector<double> ref = dense_solve(A, b);
    std::vector<double> rhs = b, sol(static_cast<size_t>(cc.n), std::numeric_limits<double>::quiet_NaN());
    std::vector<double> work(static_cast<size_t>(2 * cc.n), std::numeric_limits<double>::quiet_NaN());
    DSPDAMGsol_internal(ch.first(), &ch.param, rhs.data(), sol.data(), work.data());

    EXPECT_LT(rel_err(sol, ref), 1e-10);
    // Compares bytes, so even a change from 0.0 to -0.0 would count.
    EXPECT_EQ(std::memcmp(rhs.data(), b.data(), b.size() * sizeof(double)), 0) << "rhs changed";
    for (size_t l = 0; l < ch.jlu.size(); ++l) {
        EXPECT_EQ(ch.jlu[l], jlu_before[l]) << "jlu of level " << l + 1 << " not restored";
        EXPECT_EQ(ch.alu[l], alu_before[l]) << "alu of level " << l + 1 << " changed";
    }
    // Level 1's factors are all 3.0 in every case. Applied on both sides they would make the
    // solution 9 times too large, which the error bound above would catch.
    EXPECT_EQ(ch.scal[0], std::vector<double>(static_cast<size_t>(cc.n), 3.0));

    // a second application gives the same result bit for bit
    std::vector<double> sol2(static_cast<size_t>(cc.n), 123.0);
    // sol2 starts from 123.0 where sol started from NaN, and work holds what the first call left,
    // so equal bits mean that neither leaks into the result.
    DSPDAMGsol_internal(ch.first(), &ch.param, rhs.data(), sol2.data(), work.data());
    EXPECT_EQ(std::memcmp(sol.data(), sol2.data(), sol.size() * sizeof(double)), 0);
}

// The reference stays in double while factor, right-hand side and solve are in float, hence the
// bound of 1e-4 instead of 1e-10.
TEST_P(MultilevelExact, SingleTwinMatchesInverse) {
    const ChainCase cc = chain_cases()[static_cast<size_t>(std::get<0>(GetParam()))];
    const bool coarse_reduce = std::get<1>(GetParam());
    SCOPED_TRACE(cc.name);
    const Dense A = spd_dense(cc.n, 11u + static_cast<unsigned>(cc.n));
    HandChain<float> ch;
    build_chain(ch, A, cc.plans, coarse_reduce);
    const auto jlu_before = ch.jlu;
    const std::vector<double> b = test_rhs(cc.n);
    const std::vector<double> ref = dense_solve(A, b);
    std::vector<float> rhs(b.begin(), b.end()), sol(static_cast<size_t>(cc.n)), work(static_cast<size_t>(2 * cc.n));
    SSPDAMGsol_internal(ch.first(), &ch.param, rhs.data(), sol.data(), work.data());
    EXPECT_LT(rel_err(std::vector<double>(sol.begin(), sol.end()), ref), 1e-4);
    EXPECT_EQ(ch.jlu, jlu_before);
}

// Range excludes its end, so the indices are 0 to 5, and with both flag values each test runs 12
// times. A case added to chain_cases() is picked up by itself.
INSTANTIATE_TEST_SUITE_P(Chains, MultilevelExact,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(chain_cases().size())),
                                            ::testing::Bool()));

// With DISCARDA the cycles cannot run: a warning once per process, then the
// plain solve.
TEST(MultilevelSolve, CycleWithoutCoarseSystemsWarnsOnceAndSolvesPlain) {
    // The order 9 must match chain_cases()[1], whose plans are used below.
    const Dense A = spd_dense(9, 5);
    HandChain<double> ch;
    build_chain(ch, A, chain_cases()[1].plans, false);
    ch.param.iparam[IP_AMGCODE] = 2;
    ch.param.iparam[IP_OPTBITS] = DISCARDA;
    const std::vector<double> b = test_rhs(9), ref = dense_solve(A, b);
    std::vector<double> sol(9), work(18);
    ::testing::internal::CaptureStdout();
    DSPDAMGsol_internal(ch.first(), &ch.param, b.data(), sol.data(), work.data());
    // The second call must print nothing, since the expected text holds the warning once. The test
    // therefore relies on being the first in its process to trigger it.
    DSPDAMGsol_internal(ch.first(), &ch.param, b.data(), sol.data(), work.data());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "KORVANE WARNING!\n"
              "AMLI-like AMG or classical multigrid need to selected prior to\n"
              "factorization in order to maintain coarse grid systems.\n"
              "Will use multilevel ILU instead.\n");
    // sol comes from the second call, so the silent fallback is checked as well.
    EXPECT_LT(rel_err(sol, ref), 1e-10);
}

// Mixed precision: a single-precision chain applied from double vectors
// gives exactly the single-precision result, widened.
TEST(MultilevelSolve, MixedPrecisionEqualsSingleResultWidened) {
    for (bool coarse_reduce : {false, true}) {
        SCOPED_TRACE(coarse_reduce);
        const ChainCase cc = chain_cases()[3];
        const Dense A = spd_dense(cc.n, 3);
        HandChain<float> ch;
        build_chain(ch, A, cc.plans, coarse_reduce);
        const auto jlu_before = ch.jlu;

        // The double entry point needs double parameters, while ch.param is of the float type;
        // flags and cycle code are therefore set again here to agree with the chain.
        FactorParams param;
        CsrMatrix hdr;
        hdr.nr = hdr.nc = cc.n;
        DSPDAMGinit(hdr, &param);
        param.iparam[IP_FLAGS] = coarse_reduce ? COARSE_REDUCE : 0;
        param.iparam[IP_AMGCODE] = 0;
        param.damping = 0.1;  // no effect on the plain solve
        param.contraction = 0.01;
        std::vector<double> tv(static_cast<size_t>(cc.n), 0.5), testvec(static_cast<size_t>(2 * cc.n), 0.25);
        param.tv = tv.data();
        param.testvector = testvec.data();
        param.ntestvector = 2 * cc.n;

        const std::vector<double> b = test_rhs(cc.n);
        std::vector<double> rhs = b, sol(static_cast<size_t>(cc.n), -1.0), work(static_cast<size_t>(2 * cc.n));
        // The cast only changes the pointer's static type. The records remain float ones, which
        // build_chain marks with issingle = 1.
        LevelRecord *pre = reinterpret_cast<LevelRecord *>(ch.first());
        DSPDAMGsol_internal(pre, &param, rhs.data(), sol.data(), work.data());

        std::vector<float> rf(b.begin(), b.end()), sf(static_cast<size_t>(cc.n)), wf(static_cast<size_t>(2 * cc.n));
        SSPDAMGsol_internal(ch.first(), &ch.param, rf.data(), sf.data(), wf.data());
        // Exact equality is fair here, because widening a float to double loses nothing.
        for (Int i = 0; i < cc.n; ++i) EXPECT_EQ(sol[i], static_cast<double>(sf[i])) << i;
        EXPECT_LT(rel_err(sol, dense_solve(A, b)), 1e-4);
        EXPECT_EQ(rhs, b);
        EXPECT_EQ(ch.jlu, jlu_before);
        // These arrays belong to the local vectors, so the pointers are cleared before the
        // parameters are released.
        param.tv = nullptr;
        param.testvector = nullptr;
        param.ntestvector = 0;
        release_option_texts(&param);
    }
}
