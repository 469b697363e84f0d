// The cycles on hierarchies built by the factorization driver: effect on
// the outer Krylov iterations, convergence of the flexible CG around the
// inner-solve cycles, and symmetry of the symmetric multigrid cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/factor_driver.h"
#include "solve/krylov.h"
#include "solve/matvec.h"
#include "solve/smoothers.h"
#include "solve/solve_status.h"
#include "solve/solver.h"
#include "test_cycles_fixture.h"
#include "test_factor_driver_fixture.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// A hierarchy factored with a cycle chosen beforehand (so every level keeps
// its matrix), and solves with it under changing solve options.
struct CycleSystem {
    std::unique_ptr<DriverRun> run;
    Csr original;
    // Only options are set here; the caller must run the factorization through run->run() and
    // check it before calling solve(). original keeps a separate copy of the matrix, so residuals
    // are measured against the system as it was posed.
    explicit CycleSystem(const Csr &m, bool mixed = false) : run(new DriverRun(m)), original(m) {
        set_constant_option_text(run->param, kOwnAmg, "amli");
        if (mixed) run->param->mixedprecision = 1;
    }
    // status, outer products, relative residual of the solution
    struct Result {
        Int status, niter;
        double resid;
    };
    // Changes the options in place and reuses the existing factorization, so one CycleSystem can
    // compare several cycles on the same hierarchy. The options stay set afterwards, but each call
    // sets all three of them again, so a result does not depend on the cycle chosen by an earlier
    // call.
    Result solve(const char *amg, const char *solver, Int ncoarse) {
        FactorParams *p = run->param;
        set_constant_option_text(p, kOwnAmg, amg);
        set_constant_option_text(p, kOwnSolver, solver);
        p->ncoarse = ncoarse;
        const Int n = original.n;
        std::vector<double> b(static_cast<size_t>(n)), x(static_cast<size_t>(n), 0.0);
        // The entries lie between 0.5 and 1.5, so the norm that divides the residual below cannot
        // be zero.
        for (Int i = 0; i < n; ++i) b[i] = 1.0 + 0.5 * std::sin(0.37 * double(i));
        Result r;
        r.status = DSPDAMGsolver(&run->A, run->prec, p, b.data(), x.data());
        r.niter = p->niter;
        // The residual is recomputed from the returned x instead of taken from the solver's own
        // estimate, so a run that stops too early shows up in resid whatever its status says.
        const std::vector<double> ax = dense_free_product(x);
        double num = 0, den = 0;
        for (Int i = 0; i < n; ++i) {
            num += (b[i] - ax[i]) * (b[i] - ax[i]);
            den += b[i] * b[i];
        }
        r.resid = std::sqrt(num / den);
        return r;
    }
    std::vector<double> dense_free_product(const std::vector<double> &x) {
        std::vector<double> y(x.size());
        // m only borrows the arrays of original and must not outlive this call.
        CsrMatrix m;
        m.nr = m.nc = original.n;
        m.ia = original.ia.data();
        m.ja = original.ja.data();
        m.a = original.a.data();
        DSYMmatvec(x.data(), y.data(), m);
        return y;
    }
};

struct EffectCase {
    const char *name;
    Int nx;
    bool mixed;
};
const EffectCase kEffectCases[] = {
    {"grid40_dense_last", 40, false},   // three levels, dense last
    {"grid70_sparse_last", 70, false},  // three levels, sparse last: nested inner solves
    {"grid70_mixed", 70, true},         // single-precision hierarchy
};

class CycleEffect : public ::testing::TestWithParam<int> {};

TEST_P(CycleEffect, TwoAmliCorrectionsNeedNoMoreOuterIterations) {
    const EffectCase &ec = kEffectCases[GetParam()];
    CycleSystem s(laplace2d(ec.nx, ec.nx), ec.mixed);
    ASSERT_EQ(s.run->run(), 0);
    // Above a dense last level every positive correction count gives the same exact solve. With
    // three levels the first coarse system is not the last one, so a second correction can make a
    // difference.
    ASSERT_GE(s.run->prec->nlev, 3);
    if (ec.mixed) {
        ASSERT_EQ(s.run->prec->issingle, 1);
    }
    const CycleSystem::Result plain = s.solve("ilu", "cg", 1);
    const CycleSystem::Result amli = s.solve("amli", "cg", 2);
    EXPECT_EQ(s.run->param->iparam[IP_AMGCODE], 1);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(amli.status, 0);
    EXPECT_LE(amli.niter, plain.niter);
    EXPECT_LE(amli.resid, 1e-5);
    // one correction is the plain solve, also for the outer iteration
    EXPECT_EQ(s.solve("amli", "cg", 1).niter, plain.niter);
}

// A negative ncoarse solves the coarse systems by an inner flexible CG. The preconditioner is then
// no longer a fixed linear operator, which is why the outer method is "fcg" and not "cg".
TEST_P(CycleEffect, FlexibleCgConvergesAroundInnerSolves) {
    const EffectCase &ec = kEffectCases[GetParam()];
    CycleSystem s(laplace2d(ec.nx, ec.nx), ec.mixed);
    ASSERT_EQ(s.run->run(), 0);
    if (ec.mixed) {
        // Without this check a fallback to double precision would pass unnoticed and the mixed
        // case would test nothing new.
        ASSERT_EQ(s.run->prec->issingle, 1);
    }
    for (const char *amg : {"amli", "mg"}) {
        const CycleSystem::Result r = s.solve(amg, "fcg", -2);
        EXPECT_EQ(s.run->param->iparam[IP_AMGCODE], std::string(amg) == "mg" ? 2 : 1);
        EXPECT_EQ(s.run->param->iparam[IP_NCOARSE], -2);
        EXPECT_EQ(r.status, 0) << amg;
        EXPECT_LE(r.resid, 1e-5) << amg;
        EXPECT_LE(r.niter, 60) << amg;
    }
}

// Without coarse corrections the cycle's coarse part is zero: the
// preconditioner is singular and CG stops on its estimate far from the
// solution. The solve reports it, with the true relative residual.
TEST_P(CycleEffect, StopFarFromTheSolutionIsReported) {
    const EffectCase &ec = kEffectCases[GetParam()];
    CycleSystem s(laplace2d(ec.nx, ec.nx), ec.mixed);
    ASSERT_EQ(s.run->run(), 0);
    const CycleSystem::Result r = s.solve("amli", "cg", 0);
    EXPECT_EQ(r.status, KRS_INACCURATE);
    EXPECT_GT(r.resid, 1e-2);
    // Two separately computed residuals are compared here, with a tolerance relative to their
    // size.
    EXPECT_NEAR(s.run->param->dparam[DP_TRUE_RESIDUAL], r.resid, 1e-8 * r.resid);
    // The same factors with one correction converge, which ties the bad status above to ncoarse =
    // 0 and not to the factorization.
    const CycleSystem::Result good = s.solve("amli", "cg", 1);
    EXPECT_EQ(good.status, 0);
    EXPECT_LE(s.run->param->dparam[DP_TRUE_RESIDUAL], kTrueResidualFactor * s.run->param->restol);
}

// The range is half open and gives the indices 0 to 2; it must grow with kEffectCases.
INSTANTIATE_TEST_SUITE_P(Grids, CycleEffect, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(kEffectCases[i.param].name); });

// max |X - X^T| / max |X| of the operator X of n applications.
template <class Apply> double asymmetry(Int n, Apply apply) {
    // cols[k] holds X e_k, so cols[j][i] is the entry X(i, j). This costs n applications and n * n
    // stored values, which keeps it to small grids.
    std::vector<std::vector<double>> cols(static_cast<size_t>(n));
    for (Int k = 0; k < n; ++k) {
        std::vector<double> e(static_cast<size_t>(n), 0.0);
        e[k] = 1.0;
        cols[k] = apply(e);
    }
    double d = 0, m = 0;
    for (Int i = 0; i < n; ++i)
        for (Int j = 0; j < n; ++j) {
            d = std::max(d, std::fabs(cols[j][i] - cols[i][j]));
            m = std::max(m, std::fabs(cols[j][i]));
        }
    return d / m;
}

// npre counts the smoothing steps. The correction counts are all positive, since an inner CG solve
// would make the cycle nonlinear and a matrix built from unit vectors would not describe it.
struct SymCase {
    Int npre, ncoarse;
};
const SymCase kSymCases[] = {{1, 1}, {2, 1}, {1, 2}, {2, 3}};

class SymmetricMultigrid : public ::testing::TestWithParam<int> {};

TEST_P(SymmetricMultigrid, FactoredHierarchy) {
    const SymCase sc = kSymCases[GetParam()];
    DriverRun r(laplace2d(24, 24));
    set_constant_option_text(r.param, kOwnAmg, "mg");
    ASSERT_EQ(r.run(), 0);
    ASSERT_GE(r.prec->nlev, 3);
    FactorParams *p = r.param;
    // Both counts must be equal: each forward sweep before the correction needs its backward
    // counterpart after it, or the operator loses its symmetry.
    p->npresmoothing = p->npostmoothing = sc.npre;
    p->ncoarse = sc.ncoarse;
    set_constant_option_text(p, kOwnPresmoother, "gsf");
    // DSPDAMGsol_internal is called directly below, so the option texts have to be turned into the
    // iparam codes here, after the last change; the two assertions confirm it.
    DSPDAMGsetupparameters(r.A, p, 1);
    ASSERT_EQ(p->iparam[IP_AMGCODE], 2);
    ASSERT_EQ(p->iparam[IP_PRESMOOTHER], SMOOTH_GSF);
    const Int n = r.A.nr;
    // Sized after the options are final, because the length is computed from them as well as from
    // the hierarchy. The buffer is shared by all applications.
    std::vector<double> work(static_cast<size_t>(stated_work_length(r.prec, *p)));
    std::vector<double> plain_work(static_cast<size_t>(2 * n));
    auto apply = [&](const std::vector<double> &b) {
        std::vector<double> x(b.size());
        DSPDAMGsol_internal(r.prec, p, b.data(), x.data(), work.data());
        return x;
    };
    EXPECT_LE(asymmetry(n, apply), 1e-12);
    // and it is not the plain solve
    std::vector<double> e(static_cast<size_t>(n), 1.0), y(static_cast<size_t>(n));
    amg_plain_solve(r.prec, p, e.data(), y.data(), plain_work.data());
    EXPECT_GT(rel_err(apply(e), y), 1e-3);
}

TEST_P(SymmetricMultigrid, HandChains) {
    const SymCase sc = kSymCases[GetParam()];
    for (int c : {1, 3, 4, 5})
        for (bool cr : {false, true}) {
            const CycleChainCase cs = cycle_chain_cases()[static_cast<size_t>(c)];
            CycleChain<double> cc;
            // The factors 1.2 and 1.3 make the stored matrices differ from the factored ones, so
            // symmetry must come from the order of the cycle's steps and not from an exact coarse
            // solve.
            build_cycle_chain(cc, cycle_test_matrix(cs.n, 50), cs.plans, cr, 1.2, 1.3);
            CycleOptions o;
            o.amgcode = 2;
            o.npre = sc.npre;
            o.ncoarse = sc.ncoarse;
            o.smoother = SMOOTH_GSF;
            set_cycle_options(cc, o);
            EXPECT_LE(asymmetry(cs.n, [&](const std::vector<double> &b) { return apply_cycle(cc, b); }), 1e-12)
                << cs.name << " " << cr;
        }
}

INSTANTIATE_TEST_SUITE_P(Counts, SymmetricMultigrid, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int> &i) {
                             // Index 3, for example, gives "pre2_nc3"; the names must stay
                             // distinct within the suite.
                             return "pre" + std::to_string(kSymCases[i.param].npre) + "_nc" +
                                    std::to_string(kSymCases[i.param].ncoarse);
                         });

}  // namespace
