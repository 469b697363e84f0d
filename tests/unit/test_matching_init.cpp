// Defaults of the parameter record for general and symmetric indefinite
// matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/flags.h"
#include "core/params_init_general.h"
#include "core/runtime.h"
#include "reorder/callbacks.h"

namespace {

// Only the dimensions are filled in, with no entries supplied, so the defaults under test have to
// follow from n alone.
CsrMatrix order(Int n) {
    CsrMatrix A;
    A.nr = A.nc = n;
    return A;
}

// One row of expectations for each initialiser. The member general also selects the work-size
// formula, the comparison tolerance and the expected callbacks in the test below.
struct Expect {
    void (*init)(CsrMatrix, FactorParams *);
    Int flags, solvercode, scalenorms;
    const char *solver;
    double droptollast;
    bool general;
};

const Expect kClasses[] = {
    {DGNLAMGinit, 0x8ED1, 8, 0x421, "gmres", std::ldexp(1.0, -26), true},
    {DSYMAMGinit, 0x808E51, 4, 0x1084, "sqmr", 0.002, false},
};

}  // namespace

TEST(MatchingInit, ControlArraysAndMirror) {
    for (const Expect &e : kClasses) {
        SCOPED_TRACE(e.solver);
        FactorParams *p = new FactorParams();
        // entries that the tables do not list are left as they were
        p->iparam[1] = p->iparam[2] = p->iparam[17] = p->iparam[40] = 77;
        // Sentinels in slots that the initialiser must skip; they are compared again after the
        // call. The 5 in A.nr differs from the order 37 passed in, so storing the argument in the
        // record would show up.
        p->dparam[11] = p->dparam[45] = 7.5;
        p->A.nr = 5;
        // A non-null dummy that must never be dereferenced or freed. The initialiser has to
        // overwrite it with null and reset the length 3 to 0.
        p->ibuff = reinterpret_cast<Int *>(0x10);
        p->nibuff = 3;
        const Int n = 37;
        e.init(order(n), p);

        // Entries 1 and 2 expect the preset 77, meaning they are left alone; entries 3 and 9
        // depend on the order and become 38 for n = 37.
        const Int iexp[17] = {10, 77, 77, n + 1, 0, e.solvercode, e.flags, 0xDB, e.scalenorms, n + 1, 0, 1, 1, 1, 1, 2, 0};
        for (int k = 0; k < 17; ++k) EXPECT_EQ(p->iparam[k], iexp[k]) << "iparam " << k;
        EXPECT_EQ(p->iparam[17], 77);
        EXPECT_EQ(p->iparam[40], 77);
        const Int *kint = p->iparam + korvane::IP_KRYLOV;
        const Int maxit = 50;  // trunc(1.1 * 37 + 10)
        // For n = 37 the general class needs 32 * 40 + 465 = 1745 and the symmetric one 6 * 37 =
        // 222.
        const Int work = e.general ? 32 * (n + 3) + 465 : 6 * n;
        const Int kexp[15] = {0, 0, 2, 3, work, 30, maxit, 0, 0, 0, 0, 0, 0, 0, 0};
        // The block is numbered from 1, so kexp[0] is just a filler and is not compared.
        for (int j = 1; j <= 14; ++j) EXPECT_EQ(kint[j], kexp[j]) << "KrylovInts " << j;

        const double dexp[11] = {0.1, 0.01, 5, 3, 0.75, 0.75, 0.75, e.droptollast, 0.001, 0.6, 0.67};
        for (int k = 0; k < 11; ++k) {
            // These two slots are compared within 1e-15 for the general class; all other listed
            // values must match exactly.
            if (e.general && (k == 8 || k == 9)) {
                EXPECT_NEAR(p->dparam[k], dexp[k], 1e-15) << "dparam " << k;
            } else {
                EXPECT_EQ(p->dparam[k], dexp[k]) << "dparam " << k;
            }
        }
        EXPECT_EQ(p->dparam[11], 7.5);
        EXPECT_EQ(p->dparam[45], 7.5);
        EXPECT_EQ(p->dparam[20], std::ldexp(1.0, -26));
        for (int j = 2; j <= 11; ++j) EXPECT_EQ(p->dparam[korvane::DP_KRYLOV + j], 0.0);
        EXPECT_EQ(p->A.nr, 5);  // not touched

        EXPECT_EQ(p->ibuff, nullptr);
        EXPECT_EQ(p->nibuff, 0);
        EXPECT_EQ(p->jlu, nullptr);
        EXPECT_EQ(p->tv, nullptr);
        EXPECT_EQ(p->blockstructure, nullptr);

        EXPECT_EQ(p->flags, e.flags);
        EXPECT_EQ(p->matching, 1);
        EXPECT_STREQ(p->ordering, "amd");
        EXPECT_EQ(p->droptol, 0.01);
        // Compared with the array slot instead of the literal 0.001, because the general class may
        // hold a value that differs from it by rounding.
        EXPECT_EQ(p->droptolS, p->dparam[8]);
        EXPECT_EQ(p->droptolc, 1e4 * std::ldexp(1.0, -52));
        EXPECT_EQ(p->condest, 5.0);
        EXPECT_EQ(p->restol, std::ldexp(1.0, -26));
        EXPECT_EQ(p->maxit, maxit);
        EXPECT_EQ(p->elbow, 10.0);
        EXPECT_EQ(p->lfil, n + 1);
        EXPECT_EQ(p->lfilS, n + 1);
        EXPECT_STREQ(p->typetv, "none");
        EXPECT_STREQ(p->amg, "ilu");
        EXPECT_EQ(p->npresmoothing, 1);
        EXPECT_EQ(p->npostmoothing, 1);
        EXPECT_EQ(p->ncoarse, 1);
        EXPECT_STREQ(p->presmoother, "gsf");
        EXPECT_STREQ(p->postsmoother, "gsb");
        EXPECT_STREQ(p->FCpart, "none");
        EXPECT_STREQ(p->typecoarse, "ilu");
        EXPECT_EQ(p->nrestart, 30);
        EXPECT_STREQ(p->solver, e.solver);
        EXPECT_EQ(p->damping, 2.0 / 3.0);
        EXPECT_EQ(p->contraction, 0.5);
        EXPECT_EQ(p->mixedprecision, 0);
        EXPECT_EQ(p->owned_texts, 0);
        EXPECT_EQ(p->niter, 0);
        EXPECT_EQ(p->indexvector, nullptr);
        EXPECT_EQ(p->valuepartial, nullptr);

        // The flag bit and the final callback must agree: the general class sets the bit and gets
        // DGNLperm_pq, the symmetric one leaves it clear and gets DSPDperm_pp.
        EXPECT_EQ((p->flags & korvane::FINAL_PIVOTING) != 0, e.general);
        if (e.general) {
            EXPECT_EQ(p->firstreorder, &DGNLperm_mc64_amd);
            EXPECT_EQ(p->levelreorder, &DGNLperm_amd);
            EXPECT_EQ(p->finalreorder, &DGNLperm_pq);
        } else {
            // The symmetric class keeps the same callback for the first and later levels, whereas
            // the general class changes to another after the first.
            EXPECT_EQ(p->firstreorder, &DSYMperm_mc64_amd);
            EXPECT_EQ(p->levelreorder, &DSYMperm_mc64_amd);
            EXPECT_EQ(p->finalreorder, &DSPDperm_pp);
        }
        // EXPECT failures do not leave the loop body, so the record is released even when a
        // comparison above fails.
        delete p;
    }
}

TEST(MatchingInit, OrderDependentValues) {
    // The iteration limit is trunc(1.1 * n + 10) capped at 500. Order 445 gives 499.5, hence 499,
    // and 446 gives 500.6, the first case at the cap. Order 0 still yields 10 iterations and a
    // general work size of 32 * 3 + 465 = 561.
    struct Case {
        Int n, maxit, gwork, swork;
    } cases[] = {{0, 10, 561, 0}, {100, 120, 32 * 103 + 465, 600}, {445, 499, 32 * 448 + 465, 2670},
                 {446, 500, 32 * 449 + 465, 2676}, {100000, 500, 32 * 100003 + 465, 600000}};
    for (const Case &c : cases) {
        FactorParams g, s;
        DGNLAMGinit(order(c.n), &g);
        DSYMAMGinit(order(c.n), &s);
        // Iteration and fill limits are the same for both classes; only the work sizes checked
        // after this loop differ.
        for (FactorParams *p : {&g, &s}) {
            EXPECT_EQ(p->maxit, c.maxit) << c.n;
            EXPECT_EQ(p->iparam[korvane::IP_KRYLOV + 6], c.maxit);
            EXPECT_EQ(p->lfil, c.n + 1);
            EXPECT_EQ(p->lfilS, c.n + 1);
        }
        EXPECT_EQ(g.iparam[korvane::IP_KRYLOV + 4], c.gwork);
        EXPECT_EQ(s.iparam[korvane::IP_KRYLOV + 4], c.swork);
    }
}

TEST(MatchingInit, TimingSlotHoldsTheStartTime) {
    TimingRecord t{};
    MemoryRecord m{};
    // Nonzero presets make the reset visible: without them, zeros read back later would prove
    // nothing.
    for (int k = 0; k < 10; ++k) t.t[k] = 9.0;
    for (int k = 0; k < 12; ++k) m.m[k] = 9;
    write_globals(&t, &m);
    FactorParams p;
    DSYMAMGinit(order(4), &p);
    read_globals(&t, &m);
    for (int k = 0; k < 10; ++k) {
        // Slot 8 receives a clock reading that cannot be predicted, so it is left out here and
        // only checked for a plausible range below.
        if (k != 8) { EXPECT_EQ(t.t[k], 0.0) << k; }
    }
    EXPECT_GE(t.t[8], 0.0);
    EXPECT_LT(t.t[8], 9.0e6);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(m.m[k], 0);
}
