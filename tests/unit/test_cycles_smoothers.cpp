// Smoothers of the multigrid cycle against dense formulas on the permuted
// matrix A(p,p), computed from the stored upper triangle without a permuted
// copy; and the ILU smoother's refusal without cut factor rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "solve/smoothers.h"
#include "test_cycles_fixture.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// An SPD matrix whose row `nodiag` stores no diagonal entry, a scrambled
// permutation, and the dense A(p,p) with 1 in place of the missing diagonal.
struct SmootherSetup {
    Csr A;
    Dense Ap;  // A(p,p), diagonal of the row without one set to 1
    // Both are one-based: p[i] is the stored index that lands at position i + 1, and invq maps it
    // back, so p[0] = 4 gives invq[3] = 1.
    std::vector<Int> p, invq;
    // Right-hand side in permuted order; the references solve with A(p,p) directly and never
    // permute it.
    std::vector<double> r;
};

// nodiag counts from zero. The stored matrix and the dense reference come from the same values and
// differ only in row nodiag, where A has no diagonal entry and Ap has 1. A smoother therefore
// matches the reference only if it treats a missing diagonal as a unit pivot.
SmootherSetup smoother_setup(Int n, unsigned seed, Int nodiag) {
    SmootherSetup s;
    Csr full = random_spd(n, 0.5, seed);
    const Dense d = dense_from_upper(full);
    Dense stored = d;
    stored(nodiag, nodiag) = 0.0;
    s.A = upper_from_dense(stored);
    // upper_from_dense keeps every diagonal entry; take that one out
    Csr c;
    c.n = n;
    for (Int i = 0; i < n; ++i) {
        for (Int k = s.A.ia[i] - 1; k < s.A.ia[i + 1] - 1; ++k) {
            // Column indices are one-based, so the diagonal of row i is column i + 1; the explicit
            // zero set above is dropped here.
            if (i == nodiag && s.A.ja[k] == i + 1) continue;
            c.ja.push_back(s.A.ja[k]);
            c.a.push_back(s.A.a[k]);
        }
        // One end pointer is appended per row, which relies on a default Csr already holding the
        // leading 1.
        c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
    }
    s.A = c;
    s.p.resize(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) s.p[i] = i + 1;
    std::mt19937 rng(seed + 1);
    std::shuffle(s.p.begin(), s.p.end(), rng);
    s.invq.resize(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) s.invq[s.p[i] - 1] = i + 1;
    // Set only after A has been extracted, so the 1 reaches the dense reference but not the stored
    // triangle.
    stored(nodiag, nodiag) = 1.0;
    s.Ap = permute(stored, s.p);
    s.r.resize(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) s.r[i] = std::cos(0.3 + 1.1 * double(i));
    return s;
}

enum class Ref { Forward, Backward, Jacobi, Identity };

// Forward solves with the lower triangle of A(p,p) and Backward with the upper one, diagonal
// included in both, which equals one Gauss-Seidel sweep from a zero start. Jacobi divides by the
// diagonal and then damps.
std::vector<double> dense_reference(const SmootherSetup &s, Ref kind, double damping) {
    const Int n = s.Ap.n;
    if (kind == Ref::Identity) return s.r;
    if (kind == Ref::Jacobi) {
        std::vector<double> w(s.r);
        for (Int i = 0; i < n; ++i) w[i] = damping * (w[i] / s.Ap(i, i));
        return w;
    }
    Dense T(n);
    for (Int i = 0; i < n; ++i)
        for (Int j = 0; j < n; ++j)
            if (kind == Ref::Forward ? j <= i : j >= i) T(i, j) = s.Ap(i, j);
    return dense_solve(T, s.r);
}

// The headers point into this object's own vectors and into s.p and s.invq, so the setup must
// outlive it, and a copy would still point at the arrays of the source. Only the level fields set
// here are filled in for the smoothers; there are no factors, so the ILU smoother cannot run on
// it.
template <class R> struct TypedSetup {
    TypedCsr<R> A;
    CsrMatrixT<R> hdr;
    LevelRecordT<R> level;
    explicit TypedSetup(SmootherSetup &s) : A(typed_copy<R>(s.A)) {
        hdr.nr = hdr.nc = s.A.n;
        hdr.nnz = A.ia.back() - 1;
        hdr.ia = A.ia.data();
        hdr.ja = A.ja.data();
        hdr.a = A.a.data();
        level.n = s.A.n;
        level.A = hdr;
        level.p = s.p.data();
        level.invq = s.invq.data();
    }
};

// The row without a diagonal is the first, an inner and the last one of the stored order. The
// captureless lambdas give the three kernels one signature; the sweeps ignore the damping.
template <class R> void check_direct(double tol) {
    for (Int nodiag : {0, 5, 11}) {
        SmootherSetup s = smoother_setup(12, 40 + static_cast<unsigned>(nodiag), nodiag);
        TypedSetup<R> t(s);
        const Int n = s.A.n;
        // The reference gets this value converted back to double, so rounding 0.37 to float does
        // not count as an error of the smoother.
        const R damping = R(0.37);
        struct Case {
            Ref kind;
            void (*run)(TypedSetup<R> &, R, R *);
        } cases[] = {
            {Ref::Forward, [](TypedSetup<R> &u, R, R *w) { gs_forward_sweep(u.level.n, u.hdr, u.level.p, u.level.invq, w); }},
            {Ref::Backward, [](TypedSetup<R> &u, R, R *w) { gs_backward_sweep(u.level.n, u.hdr, u.level.p, u.level.invq, w); }},
            {Ref::Jacobi, [](TypedSetup<R> &u, R dmp, R *w) { jacobi_step(u.level.n, u.hdr, u.level.p, u.level.invq, dmp, w); }},
        };
        for (const Case &c : cases) {
            // The kernels work in place: w enters as the right-hand side and leaves as the result,
            // so each case needs a fresh copy.
            std::vector<R> w(s.r.begin(), s.r.end());
            c.run(t, damping, w.data());
            const std::vector<double> ref = dense_reference(s, c.kind, double(damping));
            EXPECT_LE(rel_err(std::vector<double>(w.begin(), w.end()), ref), tol)
                << "kind " << int(c.kind) << " nodiag " << nodiag;
        }
        (void)n;
    }
}

TEST(CycleSmoothers, SweepsAndJacobiMatchDenseFormulas) { check_direct<double>(1e-13); }
TEST(CycleSmoothers, SingleTwinSweepsAndJacobiMatchDenseFormulas) { check_direct<float>(1e-5); }

// The Gauss-Seidel codes reverse their direction on the post side. For a symmetric matrix the two
// sweeps are transposes of each other, so such a pair keeps a cycle symmetric. Jacobi and the
// identity are the same on both sides.
TEST(CycleSmoothers, DispatchByCodeAndSide) {
    SmootherSetup s = smoother_setup(10, 77, 3);
    TypedSetup<double> t(s);
    const double damping = 0.55;
    struct Case {
        Int code;
        bool post;
        Ref kind;
    } cases[] = {
        {SMOOTH_GSF, false, Ref::Forward},    {SMOOTH_GSF, true, Ref::Backward}, {SMOOTH_GSB, false, Ref::Backward},
        {SMOOTH_GSB, true, Ref::Forward},     {SMOOTH_JACOBI, false, Ref::Jacobi}, {SMOOTH_JACOBI, true, Ref::Jacobi},
        {SMOOTH_IDENTITY, false, Ref::Identity}, {SMOOTH_IDENTITY, true, Ref::Identity},
    };
    for (const Case &c : cases) {
        std::vector<double> w = s.r;
        apply_smoother(c.code, c.post, s.A.n, &t.level, damping, w.data());
        EXPECT_LE(rel_err(w, dense_reference(s, c.kind, damping)), 1e-13) << c.code << " " << c.post;
    }
}

TEST(CycleSmoothers, DefaultDampingMultipliesEachQuotient) {
    SmootherSetup s = smoother_setup(8, 3, 2);
    TypedSetup<double> t(s);
    std::vector<double> w = s.r;
    jacobi_step(s.A.n, t.hdr, t.level.p, t.level.invq, 2.0 / 3.0, w.data());
    // The comparison is exact, so the order of operations counts: (damping * r) / d may round
    // differently from damping * (r / d).
    for (Int i = 0; i < s.A.n; ++i) EXPECT_EQ(w[i], 0.6666666666666666 * (s.r[i] / s.Ap(i, i))) << i;
}

TEST(CycleSmoothers, IluStepSolvesTheLeadingBlockAndClearsTheRest) {
    const Int n = 10;
    const Dense M = cycle_test_matrix(n, 21);
    for (bool single : {false, true}) {
        CycleChain<double> cc;
        CycleChain<float> cf;
        const std::vector<LevelPlan> plans = {{6, cyc_perm_shift(n, 2), {}, false}, {4, {}, {}, true}};
        build_cycle_chain(cc, M, plans, true);
        build_cycle_chain(cf, M, plans, true);
        const std::vector<Int> &p = cc.ch.p[0];
        const Dense B = permute(M, p);
        Dense Bbb(6);
        for (Int i = 0; i < 6; ++i)
            for (Int j = 0; j < 6; ++j) Bbb(i, j) = B(i, j);
        // The right-hand side is taken in permuted order, so its first six entries belong to the
        // leading block and no permutation is applied. No damping enters either, although 0.5 is
        // passed below.
        std::vector<double> r = cyc_rhs(n), ref = dense_solve(Bbb, std::vector<double>(r.begin(), r.begin() + 6));
        ref.resize(static_cast<size_t>(n), 0.0);
        std::vector<double> got;
        if (single) {
            std::vector<float> w(r.begin(), r.end());
            const std::vector<Int> jlu = cf.ch.jlu[0];
            apply_smoother<float>(SMOOTH_ILU, false, n, cf.first(), 0.5f, w.data());
            EXPECT_EQ(cf.ch.jlu[0], jlu);
            got.assign(w.begin(), w.end());
        } else {
            std::vector<double> w = r;
            // The solve must leave the index array of the factor as it found it; the copy is
            // compared afterwards.
            const std::vector<Int> jlu = cc.ch.jlu[0];
            apply_smoother<double>(SMOOTH_ILU, true, n, cc.first(), 0.5, w.data());
            EXPECT_EQ(cc.ch.jlu[0], jlu);
            got = w;
        }
        EXPECT_LE(rel_err(got, ref), single ? 1e-5 : 1e-13);
        // Exact zeros are required, since the relative error above would let small leftovers pass.
        for (Int i = 6; i < n; ++i) EXPECT_EQ(got[i], 0.0);
    }
}

TEST(CycleSmoothers, IluWithoutCutRowsRefusesEveryApplicationAndSaysSoOnce) {
    CycleChain<double> cc;
    build_cycle_chain(cc, cycle_test_matrix(12, 4), cycle_chain_cases()[3].plans, false, 1.3, 1.1);
    CycleOptions o;
    o.amgcode = 2;
    o.smoother = SMOOTH_ILU;
    o.ncoarse = 2;
    set_cycle_options(cc, o);
    // Without this precondition the refusal would not be reached; set_cycle_options derives TAILOR
    // from the flag word of the chain.
    ASSERT_EQ(cc.param().iparam[IP_OPTBITS] & TAILOR, 0);
    const std::vector<double> b = cyc_rhs(12);
    const std::string msg =
        "Error! Multigrid AMG solver. For ILU smoother option the switch `COARSE_REDUCE' must be set before "
        "factorizing the matrix\n";
    // every application leaves its input; the message comes once until the
    // reset that starts the next solve
    amg_cycle_messages_reset();
    // Call 0 prints the message, call 1 is silent, and call 2 prints again after its reset. The
    // reset before the loop makes call 0 independent of tests that ran earlier in the process.
    for (int call = 0; call < 3; ++call) {
        if (call == 2) amg_cycle_messages_reset();
        ::testing::internal::CaptureStdout();
        bool guard = false;
        const std::vector<double> x = apply_cycle(cc, b, &guard);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), call == 1 ? "" : msg) << call;
        EXPECT_EQ(x, b);
        EXPECT_TRUE(guard);
    }
    // with cut factor rows the ILU smoother runs silently
    CycleChain<double> ct;
    // Same matrix, perturbation and options as above; only the coarse reduction differs.
    build_cycle_chain(ct, cycle_test_matrix(12, 4), cycle_chain_cases()[3].plans, true, 1.3, 1.1);
    set_cycle_options(ct, o);
    ::testing::internal::CaptureStdout();
    const std::vector<double> x = apply_cycle(ct, b);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    for (double v : x) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
