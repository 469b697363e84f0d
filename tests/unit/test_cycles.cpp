// AMLI-like and multigrid cycles over hand-built chains: with one coarse
// correction and no smoothing they repeat the plain multilevel solve; with
// more corrections they follow z = c0 + M^-1 (g - S c0); with none the
// coarse part is zero.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "test_cycles_fixture.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// (chain case, COARSE_REDUCE, cycle: 1 AMLI, 2 multigrid without smoothing)
class CycleEqualsPlain : public ::testing::TestWithParam<std::tuple<int, bool, int>> {};

TEST_P(CycleEqualsPlain, OneCorrectionRepeatsThePlainSolve) {
    const CycleChainCase cs = cycle_chain_cases()[static_cast<size_t>(std::get<0>(GetParam()))];
    const bool cr = std::get<1>(GetParam());
    CycleChain<double> cc;
    // perturbed stored matrices: one correction without smoothing never reads them
    build_cycle_chain(cc, cycle_test_matrix(cs.n, 11), cs.plans, cr, 1.7, 1.3);
    CycleOptions o;
    o.amgcode = std::get<2>(GetParam());
    o.ncoarse = 1;
    o.npre = 0;
    set_cycle_options(cc, o);
    const std::vector<double> b = cyc_rhs(cs.n);
    const std::vector<double> ref = apply_plain(cc, b);
    const std::vector<std::vector<Int>> jlu_before = cc.ch.jlu;
    bool guard = false;
    const std::vector<double> x = apply_cycle(cc, b, &guard);
    EXPECT_LE(rel_err(x, ref), 1e-14) << cs.name;
    EXPECT_TRUE(guard);
    EXPECT_EQ(cc.ch.jlu, jlu_before) << "end marks not restored";
}

TEST_P(CycleEqualsPlain, SingleTwinRepeatsThePlainSolve) {
    const CycleChainCase cs = cycle_chain_cases()[static_cast<size_t>(std::get<0>(GetParam()))];
    CycleChain<float> cc;
    build_cycle_chain(cc, cycle_test_matrix(cs.n, 11), cs.plans, std::get<1>(GetParam()), 1.7, 1.3);
    CycleOptions o;
    o.amgcode = std::get<2>(GetParam());
    o.ncoarse = 1;
    o.npre = 0;
    set_cycle_options(cc, o);
    const std::vector<double> b = cyc_rhs(cs.n);
    bool guard = false;
    const std::vector<double> x = apply_cycle(cc, b, &guard);
    EXPECT_LE(rel_err(x, apply_plain(cc, b)), 1e-5) << cs.name;
    EXPECT_TRUE(guard);
}

INSTANTIATE_TEST_SUITE_P(Chains, CycleEqualsPlain,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Bool(), ::testing::Values(1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool, int>> &info) {
                             return std::string(cycle_chain_cases()[static_cast<size_t>(std::get<0>(info.param))].name) +
                                    (std::get<1>(info.param) ? "_reduce" : "_partial") +
                                    (std::get<2>(info.param) == 1 ? "_amli" : "_mg");
                         });

// Dense references of one level of a two-level chain: level 1 permuted B =
// P^T M P with block nb; D the scaling of level 2; S2 its stored matrix;
// level 2's preconditioner is the exact inverse of D S D, S the Schur
// complement of B.
struct TwoLevelReference {
    Dense B, Bbb, DSD, S2;
    std::vector<double> d;
    Int n, nb, mc;
};

TwoLevelReference two_level_reference(CycleChain<double> &cc, const Dense &M) {
    TwoLevelReference t;
    LevelRecord *l1 = cc.first();
    t.n = M.n;
    t.nb = l1->nB;
    t.mc = t.n - t.nb;
    t.B = permute(M, cc.ch.p[0]);
    t.Bbb = Dense(t.nb);
    for (Int i = 0; i < t.nb; ++i)
        for (Int j = 0; j < t.nb; ++j) t.Bbb(i, j) = t.B(i, j);
    t.d = cc.ch.scal[1];
    t.DSD = scale(dense_schur(t.B, t.nb), t.d);
    t.S2 = cc.Ad[1];
    return t;
}

// g = D (b_C - B_CB B_BB^-1 b_B) for the permuted right-hand side bp.
std::vector<double> coarse_rhs(const TwoLevelReference &t, const std::vector<double> &bp) {
    std::vector<double> bb(bp.begin(), bp.begin() + t.nb);
    const std::vector<double> y = t.nb > 0 ? dense_solve(t.Bbb, bb) : std::vector<double>();
    std::vector<double> g(static_cast<size_t>(t.mc));
    for (Int i = 0; i < t.mc; ++i) {
        double v = bp[t.nb + i];
        for (Int k = 0; k < t.nb; ++k) v -= t.B(t.nb + i, k) * y[k];
        g[i] = t.d[i] * v;
    }
    return g;
}

// The level's result P [B_BB^-1 (b_B - B_BC D z); D z].
std::vector<double> level_result(const TwoLevelReference &t, const std::vector<Int> &p, const std::vector<double> &bp,
                                 const std::vector<double> &z) {
    std::vector<double> xc(static_cast<size_t>(t.mc)), bb(static_cast<size_t>(t.nb));
    for (Int i = 0; i < t.mc; ++i) xc[i] = t.d[i] * z[i];
    for (Int i = 0; i < t.nb; ++i) {
        double v = bp[i];
        for (Int k = 0; k < t.mc; ++k) v -= t.B(i, t.nb + k) * xc[k];
        bb[i] = v;
    }
    const std::vector<double> xb = t.nb > 0 ? dense_solve(t.Bbb, bb) : std::vector<double>();
    std::vector<double> x(static_cast<size_t>(t.n));
    for (Int i = 0; i < t.n; ++i) {
        const double v = i < t.nb ? xb[i] : xc[i - t.nb];
        x[p[i] - 1] = v;
    }
    return x;
}

std::vector<double> permuted(const std::vector<double> &b, const std::vector<Int> &p) {
    std::vector<double> bp(b.size());
    for (size_t i = 0; i < b.size(); ++i) bp[i] = b[p[i] - 1];
    return bp;
}

class AmliCorrections : public ::testing::TestWithParam<bool> {};

TEST_P(AmliCorrections, TwoCorrectionsFollowTheExplicitFormula) {
    const Int n = 10;
    const Dense M = cycle_test_matrix(n, 5);
    CycleChain<double> cc;
    build_cycle_chain(cc, M, {{6, cyc_perm_shift(n, 3), {}, false}, {4, cyc_perm_reverse(4), cyc_pow2(4, 1), false}},
                      GetParam(), 1.0, 1.25);
    CycleOptions o;
    o.amgcode = 1;
    o.ncoarse = 2;
    set_cycle_options(cc, o);
    const std::vector<double> b = cyc_rhs(n);
    std::vector<double> work;
    bool guard = false;
    const std::vector<double> x = apply_cycle(cc, b, &guard, &work);
    EXPECT_TRUE(guard);

    const TwoLevelReference t = two_level_reference(cc, M);
    const std::vector<double> bp = permuted(b, cc.ch.p[0]);
    const std::vector<double> g = coarse_rhs(t, bp);
    const std::vector<double> c0 = dense_solve(t.DSD, g);
    const std::vector<double> Sc0 = dense_mul(t.S2, c0);
    std::vector<double> r(g.size());
    for (size_t i = 0; i < g.size(); ++i) r[i] = g[i] - Sc0[i];
    const std::vector<double> c1 = dense_solve(t.DSD, r);
    std::vector<double> z(g.size());
    for (size_t i = 0; i < g.size(); ++i) z[i] = c0[i] + c1[i];

    // the coarse solution sum of level 1 stays in work(n+1 .. n+mc)
    const std::vector<double> zc(work.begin() + n, work.begin() + n + t.mc);
    EXPECT_LE(rel_err(zc, z), 1e-12);
    EXPECT_LE(rel_err(x, level_result(t, cc.ch.p[0], bp, z)), 1e-12);
    // and the second correction mattered
    EXPECT_GT(rel_err(x, level_result(t, cc.ch.p[0], bp, c0)), 1e-3);
}

TEST_P(AmliCorrections, NoCorrectionGivesZeroCoarsePart) {
    const Int n = 10;
    const Dense M = cycle_test_matrix(n, 6);
    CycleChain<double> cc;
    build_cycle_chain(cc, M, {{6, cyc_perm_reverse(n), {}, false}, {4, cyc_perm_shift(4, 1), cyc_pow2(4, 2), false}},
                      GetParam(), 1.0, 1.25);
    CycleOptions o;
    o.amgcode = 1;
    o.ncoarse = 0;
    set_cycle_options(cc, o);
    const std::vector<double> b = cyc_rhs(n);
    bool guard = false;
    const std::vector<double> x = apply_cycle(cc, b, &guard);
    EXPECT_TRUE(guard);
    const TwoLevelReference t = two_level_reference(cc, M);
    const std::vector<double> bp = permuted(b, cc.ch.p[0]);
    const std::vector<double> zero(static_cast<size_t>(t.mc), 0.0);
    const std::vector<double> ref = level_result(t, cc.ch.p[0], bp, zero);
    EXPECT_LE(rel_err(x, ref), 1e-12);
    for (Int i = t.nb; i < n; ++i) EXPECT_EQ(x[cc.ch.p[0][i] - 1], 0.0);
}

TEST_P(AmliCorrections, DenseNextLevelGetsOneSolveOnly) {
    // above a dense last level any count >= 1 and the inner solve reduce to
    // one exact dense solve: the plain result
    const Int n = 10;
    CycleChain<double> cc;
    build_cycle_chain(cc, cycle_test_matrix(n, 7), {{6, cyc_perm_shift(n, 4), {}, false}, {4, {}, {}, true}},
                      GetParam(), 1.0, 1.5);
    const std::vector<double> b = cyc_rhs(n);
    for (Int nc : {3, -2}) {
        CycleOptions o;
        o.amgcode = 1;
        o.ncoarse = nc;
        set_cycle_options(cc, o);
        const std::vector<double> ref = apply_plain(cc, b);
        bool guard = false;
        EXPECT_LE(rel_err(apply_cycle(cc, b, &guard), ref), 1e-14) << nc;
        EXPECT_TRUE(guard);
    }
}

INSTANTIATE_TEST_SUITE_P(Coupling, AmliCorrections, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "reduce" : "partial"; });

// Multigrid on two levels with the stored level-1 matrix A1 differing from
// the matrix the factor inverts: with gsf, one smoothing step and one
// correction the result is c1 + c2 + c3 (forward sweep of b, coarse
// correction C of the residual, backward sweep of the new residual), C the
// plain multilevel solve.
class MultigridFormula : public ::testing::TestWithParam<bool> {};

TEST_P(MultigridFormula, SmoothCorrectSmooth) {
    const Int n = 11;
    const Dense M = cycle_test_matrix(n, 8);
    CycleChain<double> cc;
    build_cycle_chain(cc, M, {{7, cyc_perm_shift(n, 5), {}, false}, {4, cyc_perm_shift(4, 2), cyc_pow2(4, 3), false}},
                      GetParam(), 1.4, 1.0);
    CycleOptions o;
    o.amgcode = 2;
    o.ncoarse = 1;
    o.npre = 1;
    o.smoother = 1;
    set_cycle_options(cc, o);
    const std::vector<double> b = cyc_rhs(n);
    bool guard = false;
    const std::vector<double> x = apply_cycle(cc, b, &guard);
    EXPECT_TRUE(guard);

    const Dense &A1 = cc.Ad[0];
    const std::vector<Int> &p = cc.ch.p[0];
    const Dense Ap = permute(A1, p);
    // (D + L)^-1 and (D + U)^-1 of A1(p,p), mapped back to the level numbering
    auto sweep = [&](const std::vector<double> &r, bool lower) {
        Dense T(n);
        for (Int i = 0; i < n; ++i)
            for (Int j = 0; j < n; ++j)
                if (lower ? j <= i : j >= i) T(i, j) = Ap(i, j);
        const std::vector<double> w = dense_solve(T, permuted(r, p));
        std::vector<double> out(static_cast<size_t>(n));
        for (Int i = 0; i < n; ++i) out[p[i] - 1] = w[i];
        return out;
    };
    auto minus_A = [&](const std::vector<double> &r, const std::vector<double> &c) {
        const std::vector<double> ac = dense_mul(A1, c);
        std::vector<double> out(r.size());
        for (size_t i = 0; i < r.size(); ++i) out[i] = r[i] - ac[i];
        return out;
    };
    const std::vector<double> c1 = sweep(b, true);
    const std::vector<double> r1 = minus_A(b, c1);
    const std::vector<double> c2 = apply_plain(cc, r1);
    const std::vector<double> r2 = minus_A(r1, c2);
    const std::vector<double> c3 = sweep(r2, false);
    std::vector<double> ref(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) ref[i] = c1[i] + c2[i] + c3[i];
    EXPECT_LE(rel_err(x, ref), 1e-12);
}

TEST_P(MultigridFormula, NoCorrectionsNoSmoothingGivesZero) {
    CycleChain<double> cc;
    build_cycle_chain(cc, cycle_test_matrix(12, 9), cycle_chain_cases()[3].plans, GetParam(), 1.2, 1.2);
    CycleOptions o;
    o.amgcode = 2;
    o.ncoarse = 0;
    o.npre = 0;
    set_cycle_options(cc, o);
    bool guard = false;
    const std::vector<double> x = apply_cycle(cc, cyc_rhs(12), &guard);
    EXPECT_TRUE(guard);
    for (double v : x) EXPECT_EQ(v, 0.0);
}

TEST_P(MultigridFormula, NoCorrectionsSumsTheSmoothingSteps) {
    // ncoarse 0, identity smoother, two steps each way: every step adds the
    // current residual, so x = sum of the residuals r_{k+1} = r_k - A r_k
    const Int n = 9;
    CycleChain<double> cc;
    build_cycle_chain(cc, cycle_test_matrix(n, 10),
                      {{5, cyc_perm_reverse(n), {}, false}, {4, cyc_perm_shift(4, 1), cyc_pow2(4, 0), false}},
                      GetParam(), 0.05, 1.0);
    CycleOptions o;
    o.amgcode = 2;
    o.ncoarse = 0;
    o.npre = 2;
    o.smoother = 5;
    set_cycle_options(cc, o);
    const std::vector<double> b = cyc_rhs(n);
    const std::vector<double> x = apply_cycle(cc, b);
    std::vector<double> r = b, ref(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < 4; ++k) {
        for (Int i = 0; i < n; ++i) ref[i] += r[i];
        const std::vector<double> ar = dense_mul(cc.Ad[0], r);
        for (Int i = 0; i < n; ++i) r[i] -= ar[i];
    }
    EXPECT_LE(rel_err(x, ref), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Coupling, MultigridFormula, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "reduce" : "partial"; });

// A negative ncoarse solves the coarse system by the inner flexible CG,
// preconditioned by the (nested) cycle below. With a generous iteration
// limit and a tight contraction it converges to the stored coarse matrix's
// solution z = S2^-1 g, whatever the deeper levels do.
// (chain case, COARSE_REDUCE, cycle)
class InnerSolve : public ::testing::TestWithParam<std::tuple<int, bool, int>> {};

TEST_P(InnerSolve, ConvergesToTheStoredCoarseSystem) {
    const CycleChainCase cs = cycle_chain_cases()[static_cast<size_t>(std::get<0>(GetParam()))];
    const Dense M = cycle_test_matrix(cs.n, 12);
    CycleChain<double> cc;
    build_cycle_chain(cc, M, cs.plans, std::get<1>(GetParam()), 1.0, 1.3);
    CycleOptions o;
    o.amgcode = std::get<2>(GetParam());
    o.ncoarse = -40;
    o.npre = 0;
    o.nrestart = 3;
    o.contraction = 1e-13;
    set_cycle_options(cc, o);
    const std::vector<double> b = cyc_rhs(cs.n);
    bool guard = false;
    const std::vector<double> x = apply_cycle(cc, b, &guard);
    EXPECT_TRUE(guard);
    const TwoLevelReference t = two_level_reference(cc, M);
    const std::vector<double> bp = permuted(b, cc.ch.p[0]);
    const std::vector<double> z = dense_solve(t.S2, coarse_rhs(t, bp));
    EXPECT_LE(rel_err(x, level_result(t, cc.ch.p[0], bp, z)), 1e-9) << cs.name;
    // a short inner run stops at its limit and gives something else
    o.ncoarse = -1;
    set_cycle_options(cc, o);
    EXPECT_GT(rel_err(apply_cycle(cc, b), x), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Chains, InnerSolve,
                         ::testing::Combine(::testing::Values(1, 3, 5), ::testing::Bool(), ::testing::Values(1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool, int>> &info) {
                             return std::string(cycle_chain_cases()[static_cast<size_t>(std::get<0>(info.param))].name) +
                                    (std::get<1>(info.param) ? "_reduce" : "_partial") +
                                    (std::get<2>(info.param) == 1 ? "_amli" : "_mg");
                         });

}  // namespace
