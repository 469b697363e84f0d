// Solve driver over hand-built hierarchies: scaling and its exact undoing,
// work-buffer sizing, statuses, statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/params.h"
#include "core/runtime.h"
#include "solve/amgsol.h"
#include "solve/krylov.h"
#include "solve/solver.h"
#include "test_solve_chain.h"

using namespace korvane;
using namespace korvane::test;

namespace {

std::vector<double> pow2(Int n) {
    static const double f[] = {0.5, 0.25, 2.0, 1.0, 4.0, 0.125};
    std::vector<double> d(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) d[i] = f[i % 6];
    return d;
}
std::vector<Int> shift(Int m, Int s) {
    std::vector<Int> p(static_cast<size_t>(m));
    for (Int i = 0; i < m; ++i) p[i] = (i + s) % m + 1;
    return p;
}

// A system, its level-1 scaling D and a two-level chain for D M D, where M
// is A itself (exact preconditioner) or A with a changed diagonal.
template <class R> struct SolveSystem {
    Csr A;
    std::vector<double> D;
    HandChain<R> chain;
    FactorParams param;
    std::vector<double> b;
    CsrMatrix mat() { return matrix_view(A); }
    LevelRecord *prec() { return reinterpret_cast<LevelRecord *>(chain.first()); }
    ~SolveSystem() {
        FRee(param.dbuff);
        release_option_texts(&param);
    }
};

template <class R> void make_setup(SolveSystem<R> &s, bool exact, bool coarse_reduce) {
    s.A = laplace2d(5, 4);
    const Int n = s.A.n;
    for (Int i = 0; i < n; ++i) {  // make it less regular
        for (Int k = s.A.ia[i] - 1; k < s.A.ia[i + 1] - 1; ++k)
            if (s.A.ja[k] == i + 1) s.A.a[k] += 0.1 * double(i % 3);
    }
    s.D = pow2(n);
    Dense M = dense_from_upper(s.A);
    if (!exact)
        for (Int i = 0; i < n; ++i) M(i, i) *= 1.3;
    const Dense DMD = scale(M, s.D);
    build_chain(s.chain, DMD, {{12, shift(n, 7), s.D, false}, {8, shift(8, 3), pow2(8), false}}, coarse_reduce);
    CsrMatrix hdr;
    hdr.nr = hdr.nc = n;
    DSPDAMGinit(hdr, &s.param);
    s.param.iparam[IP_FLAGS] = coarse_reduce ? (s.param.flags | COARSE_REDUCE) : (s.param.flags & ~COARSE_REDUCE);
    s.b.resize(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) s.b[i] = 1.0 + std::cos(0.4 * double(i));
}

}  // namespace

TEST(SolveDriver, SolvesAndRestoresTheSystem) {
    for (bool coarse_reduce : {false, true})
        for (bool exact : {true, false}) {
            SCOPED_TRACE(std::string(coarse_reduce ? "COARSE_REDUCE" : "plain") + (exact ? " exact" : " inexact"));
            SolveSystem<double> s;
            make_setup(s, exact, coarse_reduce);
            const Int n = s.A.n;
            if (exact) s.param.iparam[IP_KRYLOV + KI_STOPTEST] = 1;  // residual test
            const Csr A0 = s.A;
            const std::vector<double> b0 = s.b;
            std::vector<double> x(static_cast<size_t>(n), 0.0);
            CsrMatrix m = s.mat();
            KORVANE_secnds[0].t[8] = -1000.0;
            const Int status = DSPDAMGsolver(&m, s.prec(), &s.param, s.b.data(), x.data());
            EXPECT_EQ(status, 0);
            EXPECT_LT(rel_err(x, dense_solve(dense_from_upper(A0), b0)), exact ? 1e-10 : 1e-6);
            EXPECT_EQ(std::memcmp(s.A.a.data(), A0.a.data(), A0.a.size() * sizeof(double)), 0) << "A not restored";
            EXPECT_EQ(std::memcmp(s.b.data(), b0.data(), b0.size() * sizeof(double)), 0) << "rhs not restored";
            EXPECT_EQ(s.param.niter, s.param.iparam[IP_KRYLOV + KI_NMATVEC]);
            if (exact) {
                EXPECT_EQ(s.param.niter, 2);  // the initial product and one step
            } else {
                EXPECT_GT(s.param.niter, 5);
            }
            // plain solve: T = 4n + max(n, 0) + 0 + KrylovInts(4) = 5n + 5n
            EXPECT_EQ(s.param.ndbuff, 10 * n);
            EXPECT_GE(KORVANE_secnds[0].t[8], 1000.0);
            EXPECT_GE(KORVANE_secnds[0].t[5], 0.0);
            EXPECT_GE(KORVANE_secnds[0].t[6], 0.0);
        }
}

// Work buffer: grown only when too short, never shrunk; the size recorded
// is the size allocated.
TEST(SolveDriver, WorkBufferGrowsButNeverShrinks) {
    SolveSystem<double> s;
    make_setup(s, false, false);
    const Int n = s.A.n;
    CsrMatrix m = s.mat();
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    s.param.dbuff = alloc_array<double>(3, "test:dbuff");
    s.param.ndbuff = 3;
    EXPECT_EQ(DSPDAMGsolver(&m, s.prec(), &s.param, s.b.data(), x.data()), 0);
    EXPECT_EQ(s.param.ndbuff, 10 * n);
    FRee(s.param.dbuff);
    s.param.dbuff = alloc_array<double>(40 * n, "test:dbuff");
    s.param.ndbuff = 40 * n;
    double *before = s.param.dbuff;
    std::fill(x.begin(), x.end(), 0.0);
    EXPECT_EQ(DSPDAMGsolver(&m, s.prec(), &s.param, s.b.data(), x.data()), 0);
    EXPECT_EQ(s.param.dbuff, before);
    EXPECT_EQ(s.param.ndbuff, 40 * n);
}

// The entry lists of the flat sweeps live in the integer work buffer when it
// is long enough, else in their own block; the solve without restoring its
// inputs gives the same solution. All bit for bit.
TEST(SolveDriver, EntryListStorageAndUnrestoredInputsKeepTheBits) {
    SolveSystem<double> s;
    make_setup(s, false, true);  // lists for the coupling blocks
    const Int n = s.A.n;
    auto solve = [&](bool restore) {
        std::vector<double> x(static_cast<size_t>(n), 0.0), b = s.b;
        CsrMatrix m = s.mat();
        const Csr A0 = s.A;
        EXPECT_EQ(spd_amg_solve(&m, s.prec(), &s.param, b.data(), x.data(), restore), 0);
        s.A = A0;
        return x;
    };
    const std::vector<double> x_own = solve(true);  // no integer buffer
    FlatFactors ff;
    flat_factors(s.prec(), &s.param, &ff);
    ASSERT_TRUE(ff.own != nullptr) << "the hand-built chain gets no entry list";
    ASSERT_TRUE(ff.frow[0] == ff.own.get());

    std::vector<Int> ibuff(static_cast<size_t>(4 * n * n), -7);
    s.param.ibuff = ibuff.data();
    s.param.nibuff = static_cast<Int>(ibuff.size());
    flat_factors(s.prec(), &s.param, &ff);
    EXPECT_TRUE(ff.own == nullptr);
    EXPECT_EQ(static_cast<const void *>(ff.frow[0]), static_cast<const void *>(ibuff.data()));
    EXPECT_EQ(solve(true), x_own);
    EXPECT_EQ(solve(false), x_own);
    s.param.nibuff = 1;  // too short: own block again
    flat_factors(s.prec(), &s.param, &ff);
    EXPECT_TRUE(ff.own != nullptr);
    EXPECT_EQ(solve(true), x_own);
    s.param.ibuff = nullptr;
    s.param.nibuff = 0;
}

// Sizing of the preconditioner part for the cycles (counted, not run).
TEST(SolveDriver, PreconditionerWorkLength) {
    const Int n = 16;
    LevelRecord l1, l2;
    l1.n = n;
    l1.nlev = 2;
    l1.nB = n / 2;
    l1.next = &l2;
    l2.nB = n / 4;
    FactorParams p;
    p.iparam[IP_AMGCODE] = 0;
    EXPECT_EQ(solver_precond_length(&l1, &p, n), 5 * n);
    p.iparam[IP_AMGCODE] = 1;
    p.iparam[IP_NCOARSE] = 2;
    p.iparam[IP_KRYLOV + KI_RESTART] = 2;
    EXPECT_EQ(solver_precond_length(&l1, &p, n), 4 * n + 3 * n / 2);
    p.iparam[IP_NCOARSE] = -1;
    EXPECT_EQ(solver_precond_length(&l1, &p, n), 4 * n + 3 * n / 2 + 15 * n / 2);
    p.iparam[IP_AMGCODE] = 2;
    EXPECT_EQ(solver_precond_length(&l1, &p, n), 4 * n + 3 * n + 3 * n / 2 + 2 * n + 12 * (n / 2 + n / 4));
}

// A method that ends at its first call: nothing served, everything as given.
TEST(SolveDriver, StatusesAtStartAndLimit) {
    SolveSystem<double> s;
    make_setup(s, false, false);
    const Int n = s.A.n;
    const Csr A0 = s.A;
    const std::vector<double> b0 = s.b;
    std::vector<double> x(static_cast<size_t>(n), 0.75), x0 = x;
    CsrMatrix m = s.mat();
    s.param.restol = 0.0;  // with atol 0: invalid tolerances
    EXPECT_EQ(DSPDAMGsolver(&m, s.prec(), &s.param, s.b.data(), x.data()), -4);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(s.b, b0);
    EXPECT_EQ(s.A.a, A0.a);
    EXPECT_EQ(s.param.niter, 0);

    s.param.restol = 1e-12;
    s.param.maxit = 3;
    EXPECT_EQ(DSPDAMGsolver(&m, s.prec(), &s.param, s.b.data(), x.data()), -1);
    EXPECT_EQ(s.param.niter, 3);
    EXPECT_NE(x, x0);
    EXPECT_EQ(s.A.a, A0.a);
}

// Mixed precision: float scaling widened for A and the vectors, the
// preconditioner applied in single precision, the Krylov method in double.
TEST(SolveDriver, MixedPrecisionChain) {
    SolveSystem<float> s;
    make_setup(s, false, true);
    const Int n = s.A.n;
    const Csr A0 = s.A;
    const std::vector<double> b0 = s.b;
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    CsrMatrix m = s.mat();
    EXPECT_EQ(DSPDAMGsolver(&m, s.prec(), &s.param, s.b.data(), x.data()), 0);
    EXPECT_LT(rel_err(x, dense_solve(dense_from_upper(A0), b0)), 1e-6);
    EXPECT_EQ(s.A.a, A0.a);
    EXPECT_EQ(s.b, b0);
}

// A preconditioner that is exact to the bit (a diagonal system of powers of
// two) solves the system in the first step; the next step then meets zero
// divisors (CG: p'Ap = 0 under the default energy-norm test; GMRES: a new
// Arnoldi vector of norm 0). Every method ends with success and the
// solution.
TEST(SolveDriver, ExactPreconditionerIsASuccessForEveryMethod) {
    for (const char *solver : {"cg", "fcg", "gmres", "fgmres", "bcg", "sbcg", "sqmr"}) {
        SCOPED_TRACE(solver);
        SolveSystem<double> s;
        make_setup(s, true, false);
        const Int n = s.A.n;
        Csr diag;
        diag.n = n;
        for (Int i = 0; i < n; ++i) {
            diag.ja.push_back(i + 1);
            diag.a.push_back(std::ldexp(1.0, int(i % 7) - 3));
            diag.ia.push_back(i + 2);
        }
        s.A = diag;
        s.chain = HandChain<double>();
        build_chain(s.chain, scale(dense_from_upper(s.A), s.D),
                    {{12, shift(n, 7), s.D, false}, {8, shift(8, 3), pow2(8), false}}, false);
        set_constant_option_text(&s.param, kOwnSolver, solver);
        std::vector<double> x(static_cast<size_t>(n), 0.0), xref(static_cast<size_t>(n));
        for (Int i = 0; i < n; ++i) xref[i] = s.b[i] / s.A.a[i];
        CsrMatrix m = s.mat();
        EXPECT_EQ(DSPDAMGsolver(&m, s.prec(), &s.param, s.b.data(), x.data()), 0);
        EXPECT_LT(rel_err(x, xref), 1e-15);  // GMRES rounds in normalising its basis
        EXPECT_LE(s.param.niter, 3);
        EXPECT_LT(s.param.dparam[DP_TRUE_RESIDUAL], 1e-15);
    }
}

// A right-hand side and initial guess at any scale are solved as the same
// system brought near 1 by a power of two: the iterates of scale s = r 2^k
// are those of scale r times 2^k to the bit, so extreme scales (where the
// squares of the residual would overflow or underflow) run as scale r does,
// in double and in mixed precision.
template <class R> void check_scales() {
    for (const char *solver : {"cg", "gmres", "sbcg"}) {
        SCOPED_TRACE(solver);
        for (double scale : {1e-300, 1e-200, 1e-100, 0x1p-20, 0x1p20, 1e100, 1e200, 1e300}) {
            SCOPED_TRACE(scale);
            const int k = std::ilogb(scale);
            const double r = std::ldexp(scale, -k);  // in [1, 2)
            auto solve = [&](double f, std::vector<double> &x) {
                SolveSystem<R> s;
                make_setup(s, false, false);
                set_constant_option_text(&s.param, kOwnSolver, solver);
                for (double &v : s.b) v *= f;
                x.assign(s.b.size(), 0.0);
                for (size_t i = 0; i < x.size(); ++i) x[i] = f * 0.01 * double(i % 5);
                CsrMatrix m = s.mat();
                EXPECT_EQ(DSPDAMGsolver(&m, s.prec(), &s.param, s.b.data(), x.data()), 0);
                return s.param.niter;
            };
            std::vector<double> xs, xr;
            const Int ns = solve(scale, xs), nr = solve(r, xr);
            EXPECT_EQ(ns, nr);
            for (double &v : xs) v = std::ldexp(v, -k);
            EXPECT_EQ(xs, xr);
        }
    }
}
TEST(SolveDriver, ScaleOfTheRightHandSideChangesNoDigit) { check_scales<double>(); }
TEST(SolveDriver, MixedPrecisionScaleOfTheRightHandSideChangesNoDigit) { check_scales<float>(); }
