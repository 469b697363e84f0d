// Driver side of dynamic test vectors and of the mixed-precision path: a
// factorization that stops at every level and is continued with the vector
// it handed out ends exactly as a static run; refused resume calls change
// nothing; releasing a waiting factorization releases everything (checked
// by the sanitizer build); the single hierarchy of the mixed path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/factor_driver_snapshot.h"
#include "solve/solver.h"
#include "test_factor_driver_fixture.h"

namespace korvane::test {
namespace {

struct TvRun : DriverRun {
    std::vector<double> tv;
    TvRun(const Csr &c, const char *typetv, bool mixed) : DriverRun(c) {
        tv.resize(static_cast<size_t>(c.n));
        for (Int i = 0; i < c.n; ++i) tv[i] = 1.0 + 0.5 * std::sin(static_cast<double>(i + 1) / 7.0);
        param->typetv = typetv;
        param->tv = tv.data();
        param->droptol = 0.01;
        param->droptolS = 0.001;
        param->condest = 5;
        param->mixedprecision = mixed ? 1 : 0;
    }
    // A waiting factorization keeps more than the chain.
    ~TvRun() {
        spd_amg_release_mixed_buffers(param);
        spd_amg_release_saved_state(param);
    }
    // Runs to the end, resuming with the vector handed out each time.
    // Returns the number of stops.
    Int echo() {
        run();
        return echo_rest();
    }
    // The same after the first call.
    Int echo_rest() {
        Int stops = 0;
        while (status == 0 && param->interruptflag == -1) {
            ++stops;
            EXPECT_EQ(param->resumeflag, 1);
            EXPECT_NE(param->tv, nullptr);
            EXPECT_GT(param->A.nr, 0);
            run();
        }
        return stops;
    }
};

template <class R> void expect_same_chain(const LevelRecordT<R> *x, const LevelRecordT<R> *y) {
    ASSERT_EQ(x->nlev, y->nlev);
    const Int nlev = x->nlev;
    for (Int l = 0; l < nlev; ++l, x = x->next, y = y->next) {
        SCOPED_TRACE("level " + std::to_string(l + 1));
        ASSERT_TRUE(x != nullptr && y != nullptr);
        EXPECT_EQ(x->issingle, y->issingle);
        ASSERT_EQ(x->n, y->n);
        ASSERT_EQ(x->nB, y->nB);
        const Int n = x->n;
        EXPECT_TRUE(std::equal(x->p, x->p + n, y->p));
        EXPECT_TRUE(std::equal(x->invq, x->invq + n, y->invq));
        EXPECT_EQ(0, std::memcmp(x->colscal, y->colscal, sizeof(R) * n));
        ASSERT_EQ(x->LU.nnz, y->LU.nnz);
        ASSERT_EQ(x->LU.ja == nullptr, y->LU.ja == nullptr);
        const Int len = x->LU.nnz;  // positions used, or the packed entries of a dense factor
        if (x->LU.ja == nullptr) {
            EXPECT_EQ(0, std::memcmp(x->LU.a, y->LU.a, sizeof(R) * len));
            continue;
        }
        // pivots at 1..nB, factor rows from jlu(1) on (position nB+1 holds no value)
        EXPECT_TRUE(std::equal(x->LU.ja, x->LU.ja + len, y->LU.ja));
        const Int nB = x->nB, start = x->LU.ja[0];
        EXPECT_EQ(0, std::memcmp(x->LU.a, y->LU.a, sizeof(R) * nB));
        if (len >= start) {
            EXPECT_EQ(0, std::memcmp(x->LU.a + start - 1, y->LU.a + start - 1, sizeof(R) * (len - start + 1)));
        }
    }
}

TEST(FactorResume, EchoOfDynamicRunEqualsStaticRunAndRestoresTheMatrix) {
    for (bool mixed : {false, true}) {
        SCOPED_TRACE(mixed ? "mixed" : "double");
        const Csr c = scramble_rows(laplace2d(24, 24), 7);
        TvRun dyn(c, "dynamic", mixed);
        const Int stops = dyn.echo();
        ASSERT_EQ(dyn.status, 0);
        TvRun sta(c, "static", mixed);
        ASSERT_EQ(sta.run(), 0);
        ASSERT_GE(sta.prec->nlev, 3);
        // every level but the dense last one stopped once
        EXPECT_EQ(stops, sta.prec->nlev - 1);
        EXPECT_EQ(dyn.param->interruptflag, 0);
        EXPECT_EQ(dyn.param->resumeflag, 0);
        EXPECT_EQ(dyn.param->tv, nullptr);
        EXPECT_TRUE(same_bits(dyn.m, c));  // the caller's arrays as they were
        if (mixed)
            expect_same_chain(reinterpret_cast<SLevelRecord *>(dyn.prec), reinterpret_cast<SLevelRecord *>(sta.prec));
        else
            expect_same_chain(dyn.prec, sta.prec);
    }
}

// A caller that does not want its arrays back gets the same chain, and the
// first stop still hands out an exact copy of the input.
TEST(FactorResume, ConsumingRunBuildsTheSameChain) {
    for (bool mixed : {false, true})
        for (const char *typetv : {"static", "dynamic"}) {
            SCOPED_TRACE(std::string(mixed ? "mixed " : "double ") + typetv);
            const Csr c = scramble_rows(laplace2d(24, 24), 7);
            TvRun keep(c, typetv, mixed);
            keep.echo();
            ASSERT_EQ(keep.status, 0);
            TvRun eat(c, typetv, mixed);
            eat.consuming = true;
            ASSERT_EQ(eat.run(), 0);
            if (eat.param->interruptflag == -1) {
                const CsrMatrix &S = eat.param->A;
                ASSERT_EQ(S.nr, c.n);
                EXPECT_NE(S.ia, eat.A.ia);
                EXPECT_TRUE(std::equal(S.ia, S.ia + c.n + 1, c.ia.begin()));
                EXPECT_TRUE(std::equal(S.ja, S.ja + c.ja.size(), c.ja.begin()));
                EXPECT_EQ(0, std::memcmp(S.a, c.a.data(), c.a.size() * sizeof(double)));
                eat.echo_rest();
            }
            ASSERT_EQ(eat.status, 0);
            EXPECT_EQ(eat.param->interruptflag, 0);
            if (mixed)
                expect_same_chain(reinterpret_cast<SLevelRecord *>(eat.prec), reinterpret_cast<SLevelRecord *>(keep.prec));
            else
                expect_same_chain(eat.prec, keep.prec);
        }
}

TEST(FactorResume, FirstStopHandsOutTheInputAndTheCallersVector) {
    const Csr c = laplace2d(12, 12);
    TvRun dyn(c, "dynamic", false);
    ASSERT_EQ(dyn.run(), 0);
    ASSERT_EQ(dyn.param->interruptflag, -1);
    const CsrMatrix &S = dyn.param->A;
    ASSERT_EQ(S.nr, c.n);
    EXPECT_TRUE(std::equal(S.ia, S.ia + c.n + 1, c.ia.begin()));
    EXPECT_TRUE(std::equal(S.ja, S.ja + c.ja.size(), c.ja.begin()));
    EXPECT_TRUE(std::equal(S.a, S.a + c.a.size(), c.a.begin()));
    // a copy: the caller may release its arrays while the run waits
    EXPECT_NE(S.ia, dyn.A.ia);
    EXPECT_TRUE(std::equal(dyn.tv.begin(), dyn.tv.end(), dyn.param->tv));
}

TEST(FactorResume, LevelOneResumeWithAnotherOrderIsRefusedAndChangesNothing) {
    const Csr c = laplace2d(12, 12);
    TvRun dyn(c, "dynamic", false);
    ASSERT_EQ(dyn.run(), 0);
    ASSERT_EQ(dyn.param->interruptflag, -1);
    const DriverSnapshotT<double> before = dyn.param->snapshot;
    Csr other = laplace2d(5, 5);
    CsrMatrix B;
    B.nr = B.nc = other.n;
    B.ia = other.ia.data();
    B.ja = other.ja.data();
    B.a = other.a.data();
    EXPECT_EQ(DSPDAMGfactor(&B, dyn.prec, dyn.param), kResumeRefused);
    EXPECT_EQ(dyn.param->interruptflag, -1);
    EXPECT_EQ(dyn.param->resumeflag, 1);
    EXPECT_EQ(0, std::memcmp(&before, &dyn.param->snapshot, sizeof(before)));
    // and the waiting run goes on as if nothing had happened
    while (dyn.run() == 0 && dyn.param->interruptflag == -1) {
    }
    ASSERT_EQ(dyn.status, 0);
    TvRun sta(c, "static", false);
    ASSERT_EQ(sta.run(), 0);
    expect_same_chain(dyn.prec, sta.prec);
}

TEST(FactorResume, LevelOneContinuesOnTheArraysOfTheResumeCall) {
    const Csr c = laplace2d(12, 12);
    TvRun dyn(c, "dynamic", false);
    ASSERT_EQ(dyn.run(), 0);
    // the resume call brings a scaled matrix with scrambled rows
    Csr c2 = c;
    for (double &v : c2.a) v *= 3.0;
    c2 = scramble_rows(c2, 3);
    const Csr c2_copy = c2;
    dyn.m = c2;
    dyn.A.ia = dyn.m.ia.data();
    dyn.A.ja = dyn.m.ja.data();
    dyn.A.a = dyn.m.a.data();
    while (dyn.run() == 0 && dyn.param->interruptflag == -1) {
    }
    ASSERT_EQ(dyn.status, 0);
    EXPECT_TRUE(same_bits(dyn.m, c2_copy));
    TvRun sta(c2_copy, "static", false);
    ASSERT_EQ(sta.run(), 0);
    expect_same_chain(dyn.prec, sta.prec);
}

// Released while waiting on level 1 and on level 2, in both precisions:
// the sanitizer build reports anything left behind.
TEST(FactorResume, ReleasingAWaitingFactorizationLeavesNothingBehind) {
    for (bool mixed : {false, true})
        for (int stops : {1, 2}) {
            SCOPED_TRACE(std::string(mixed ? "mixed" : "double") + " after stop " + std::to_string(stops));
            TvRun dyn(laplace2d(24, 24), "dynamic", mixed);
            for (int k = 0; k < stops; ++k) ASSERT_EQ(dyn.run(), 0);
            ASSERT_EQ(dyn.param->interruptflag, -1);
            EXPECT_EQ(dyn.param->snapshot.ints[driver::snap::I_LEVEL], stops);
            if (mixed) {
                EXPECT_NE(dyn.param->snapshot.ptrs[driver::snap::P_MIXED_JLU], nullptr);
                EXPECT_EQ(dyn.param->tv, dyn.param->snapshot.ptrs[driver::snap::P_MIXED_TV]);
            }
            spd_amg_release_mixed_buffers(dyn.param);
            spd_amg_release_saved_state(dyn.param);
            EXPECT_EQ(dyn.param->resumeflag, 0);
            EXPECT_EQ(dyn.param->tv, nullptr);
        }
}

TEST(FactorResume, MixedChainIsSingleAndKeepsItsBuffersInTheDoubleRecord) {
    TvRun run(laplace2d(20, 20), "none", true);
    ASSERT_EQ(run.run(), 0);
    EXPECT_EQ(run.param->jlu, nullptr);  // the double buffers are not used
    EXPECT_EQ(run.param->alu, nullptr);
    const SLevelRecord *first = reinterpret_cast<SLevelRecord *>(run.prec);
    ASSERT_GE(first->nlev, 2);
    for (const SLevelRecord *r = first; r != nullptr; r = r->next) EXPECT_EQ(r->issingle, 1);
    auto *sjlu = static_cast<Int *>(run.param->snapshot.ptrs[driver::snap::P_MIXED_JLU]);
    auto *salu = static_cast<float *>(run.param->snapshot.ptrs[driver::snap::P_MIXED_ALU]);
    ASSERT_NE(sjlu, nullptr);
    ASSERT_NE(salu, nullptr);
    EXPECT_EQ(first->LU.ja, sjlu);  // level 1 starts the single buffers
    EXPECT_EQ(first->LU.a, salu);
    EXPECT_EQ(run.param->tv, nullptr);
}

// A matrix whose entries float does not hold: the mixed path factors 4^k A,
// its largest entry brought to [1, 4), and keeps k beside the chain. With
// A = 2^p L (L a Laplacian, largest entry 4) that is L / 4: the chain is the
// one of L / 4 to the bit, also for a dynamic run resumed at every level,
// and a solve through the C entry gives 4^k times its answer, to the bit.
TEST(FactorResume, MixedChainOfAMatrixBeyondTheSingleRange) {
    struct Case {
        int p, k;
    };
    const Csr c = scramble_rows(laplace2d(16, 16), 3);
    auto times = [](Csr m, int e) {
        for (double &v : m.a) v = std::ldexp(v, e);
        return m;
    };
    const Csr quarter = times(c, -2);
    for (const Case cs : {Case{-602, 300}, Case{400, -201}, Case{-1020, 509}})
        for (const char *typetv : {"static", "dynamic"}) {
            SCOPED_TRACE(std::string(typetv) + " 2^" + std::to_string(cs.p));
            const Csr big = times(c, cs.p);
            TvRun s(big, typetv, true), q(quarter, typetv, true);
            s.run();
            if (s.param->interruptflag == -1) {
                // the first stop hands out the input as it was given
                ASSERT_EQ(s.param->A.nr, c.n);
                EXPECT_EQ(0, std::memcmp(s.param->A.a, big.a.data(), big.a.size() * sizeof(double)));
            }
            s.echo_rest();
            q.echo();
            ASSERT_EQ(s.status, 0);
            ASSERT_EQ(q.status, 0);
            EXPECT_EQ(single_chain_scale_exponent(s.param), cs.k);
            EXPECT_EQ(single_chain_scale_exponent(q.param), 0);
            EXPECT_TRUE(same_bits(s.m, big));
            expect_same_chain(reinterpret_cast<SLevelRecord *>(s.prec), reinterpret_cast<SLevelRecord *>(q.prec));
            if (std::strcmp(typetv, "static") != 0) continue;
            const Int n = c.n;
            std::vector<double> bs(static_cast<size_t>(n)), xs(bs.size(), 0.0), xq(bs.size(), 0.0);
            for (Int i = 0; i < n; ++i) bs[i] = 1.0 + std::cos(0.3 * double(i));
            std::vector<double> bq = bs;
            EXPECT_EQ(DSPDAMGsolver(&s.A, s.prec, s.param, bs.data(), xs.data()), 0);
            EXPECT_EQ(DSPDAMGsolver(&q.A, q.prec, q.param, bq.data(), xq.data()), 0);
            EXPECT_EQ(s.param->niter, q.param->niter);
            for (double &v : xq) v = std::ldexp(v, 2 * cs.k);
            EXPECT_EQ(xs, xq);
            EXPECT_TRUE(same_bits(s.m, big));
        }
    // one entry beyond the range: the others come within 2^-126 of it
    Csr one = laplace2d(8, 8);
    one.a[0] = 1e39;
    TvRun r(one, "none", true);
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(single_chain_scale_exponent(r.param), -64);
}

}  // namespace
}  // namespace korvane::test
