// SPD defaults of the parameter record, both builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/flags.h"
#include "core/params.h"
#include "core/runtime.h"
#include "reorder/callbacks.h"

namespace {

// A wider argument is rounded to single first, so the result is the bit pattern of the nearest
// float. The bytes are copied with memcpy because reading a float through an integer pointer would
// be undefined behaviour.
template <class T> std::uint32_t float_bits(T x) {
    float f = static_cast<float>(x);
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A record as the gateway gets it from MAlloc: arbitrary bytes everywhere.
template <class P> P *garbage_record() {
    // No constructor runs on this memory, so the 0xA5 bytes stay until the initialiser writes over
    // them. A field it skipped would then read as a non-zero number or a non-null pointer and fail
    // its check. The caller gives the record back with FRee.
    P *p = static_cast<P *>(MAlloc(sizeof(P), "test:param"));
    std::memset(static_cast<void *>(p), 0xA5, sizeof(P));
    return p;
}

// Sets only the two dimensions, both to n; no entries are filled in, so the defaults under test
// can depend on the order alone.
template <class R> korvane::CsrMatrixT<R> order(Int n) {
    korvane::CsrMatrixT<R> A;
    A.nr = A.nc = n;
    return A;
}

}  // namespace

TEST(ParamsInit, DoubleDefaultsFillTheWholeRecord) {
    FactorParams *p = garbage_record<FactorParams>();
    // With n = 37 the order-dependent values are all distinct: n + 1 = 38, 5 * n = 185 and Int(1.1
    // * 37 + 10) = Int(50.7) = 50.
    const Int n = 37;
    DSPDAMGinit(order<double>(n), p);

    EXPECT_EQ(p->flags, 0x8FD1);
    EXPECT_EQ(p->iparam[6], 0x8FD1);
    const Int iexp[17] = {10, 0, 0, n + 1, 0, 1, 0x8FD1, 0xDB, 0xC63, n + 1, 0, 1, 1, 1, 1, 2, 0};
    for (int k = 0; k < 17; ++k) EXPECT_EQ(p->iparam[k], iexp[k]) << "iparam " << k;
    // Entry j - 1 is compared with iparam[19 + j], so this table covers slots 20 to 35: 5 * n
    // lands in slot 23 and the iteration limit in slot 25.
    const Int kint[16] = {0, 2, 3, 5 * n, 2, std::min<Int>(Int(1.1 * n + 10), 500), 0, 0, 0, 0, 0, 0,
                          0, 0, 1, 0};
    for (int j = 1; j <= 16; ++j) EXPECT_EQ(p->iparam[19 + j], kint[j - 1]) << "KrylovInts " << j;
    for (int k = 36; k < 50; ++k) EXPECT_EQ(p->iparam[k], 0) << "iparam " << k;
    // Slots 17 to 19 close the gap between the two tables; with 36 to 49 above, all 50 integer
    // slots are checked.
    for (int k = 17; k < 20; ++k) EXPECT_EQ(p->iparam[k], 0) << "iparam " << k;

    const double dexp[11] = {0.1, 0.01, 5, 3, 0.75, 0.75, 0.75, 0.01, 0.001, 0.6, 0.67};
    for (int k = 0; k < 11; ++k) EXPECT_EQ(p->dparam[k], dexp[k]) << "dparam " << k;
    // The root is a power of two, so exact equality holds without a tolerance.
    EXPECT_EQ(p->dparam[20], std::ldexp(1.0, -26));  // sqrt(2^-52)
    for (int k = 21; k < 50; ++k) EXPECT_EQ(p->dparam[k], 0.0) << "dparam " << k;
    for (int k = 11; k < 20; ++k) EXPECT_EQ(p->dparam[k], 0.0) << "dparam " << k;

    EXPECT_EQ(p->ibuff, nullptr);
    EXPECT_EQ(p->ispare, nullptr);
    EXPECT_EQ(p->dbuff, nullptr);
    EXPECT_EQ(p->dspare, nullptr);
    EXPECT_EQ(p->jlu, nullptr);
    EXPECT_EQ(p->alu, nullptr);
    EXPECT_EQ(p->testvector, nullptr);
    EXPECT_EQ(p->nibuff + p->ndbuff + p->njlu + p->nalu + p->ndspare + p->nispare + p->ntestvector, 0);
    EXPECT_EQ(p->interruptflag, 0);
    EXPECT_EQ(p->resumeflag, 0);
    EXPECT_EQ(p->tv, nullptr);
    EXPECT_EQ(p->blockstructure, nullptr);
    EXPECT_EQ(p->A.nr, 0);
    EXPECT_EQ(p->A.ia, nullptr);
    EXPECT_EQ(p->snapshot.ints[49], 0);
    EXPECT_EQ(p->snapshot.ptrs[0], nullptr);

    EXPECT_EQ(p->firstreorder, &DGNLperm_amd);
    EXPECT_EQ(p->levelreorder, &DGNLperm_amd);
    EXPECT_EQ(p->finalreorder, &DSPDperm_pp);

    EXPECT_EQ(p->matching, 0);
    EXPECT_STREQ(p->ordering, "amd");
    EXPECT_EQ(p->droptol, 0.01);
    EXPECT_EQ(p->droptolS, 0.001);
    EXPECT_EQ(p->droptolc, 1e4 * std::ldexp(1.0, -52));
    EXPECT_EQ(p->condest, 5.0);
    EXPECT_EQ(p->restol, std::ldexp(1.0, -26));
    // The named fields must agree with the arrays: maxit with iparam[25], here 50, just as restol
    // equals dparam[20] and droptolS equals dparam[8].
    EXPECT_EQ(p->maxit, p->iparam[25]);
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
    EXPECT_EQ(p->nrestart, 2);
    EXPECT_STREQ(p->solver, "cg");
    EXPECT_EQ(p->damping, 2.0 / 3.0);
    EXPECT_EQ(p->contraction, 0.75);
    EXPECT_EQ(p->mixedprecision, 0);
    EXPECT_EQ(p->niter, 0);
    EXPECT_EQ(p->indexvector, nullptr);
    EXPECT_EQ(p->indexpartial, nullptr);
    EXPECT_EQ(p->valuevector, nullptr);
    EXPECT_EQ(p->valuepartial, nullptr);
    EXPECT_EQ(p->owned_texts, 0);  // every default text is a constant
    // With owned_texts at 0 there is nothing to free, so the call must leave the text pointers
    // usable.
    korvane::release_option_texts(p);
    EXPECT_STREQ(p->solver, "cg");  // constants are not released
    FRee(p);
}

TEST(ParamsInit, OrderDependentValues) {
    struct Case {
        Int n, maxit;
    };
    // The limit is 1.1 * n + 10 cut to an integer and capped at 500: 445 gives 499.5, hence 499,
    // while 446 gives 500.6 and is the first order here to reach the cap. Order 0 still allows 10
    // iterations.
    const Case cases[] = {{100, 120}, {445, 499}, {446, 500}, {10000, 500}, {0, 10}};
    for (const Case &c : cases) {
        FactorParams p;
        DSPDAMGinit(order<double>(c.n), &p);
        EXPECT_EQ(p.maxit, c.maxit) << "n = " << c.n;
        EXPECT_EQ(p.iparam[25], c.maxit) << "n = " << c.n;
        EXPECT_EQ(p.lfil, c.n + 1);
        EXPECT_EQ(p.lfilS, c.n + 1);
        EXPECT_EQ(p.iparam[23], 5 * c.n);  // CG work size

        SFactorParams s;
        SSPDAMGinit(order<float>(c.n), &s);
        EXPECT_EQ(s.maxit, c.maxit) << "n = " << c.n;
        EXPECT_EQ(s.iparam[23], 5 * c.n);
    }
}

TEST(ParamsInit, SingleDefaults) {
    SFactorParams *s = garbage_record<SFactorParams>();
    SSPDAMGinit(order<float>(20), s);
    // sqrt(s sqrt(s)) with s = 2^-26 gives 2^-19.5 in single
    EXPECT_EQ(float_bits(s->restol), 0x35B504F3u);
    // Exponent field 107 means 2^-20, and the fraction is sqrt(2) rounded to single, which
    // together make 2^-19.5.
    EXPECT_EQ(float_bits(s->dparam[20]), 0x35B504F3u);
    // the single 0.01 times the double 0.1 rounds one step below 0.001f
    EXPECT_EQ(s->dparam[8], std::nextafter(0.001f, 0.0f));
    EXPECT_EQ(s->droptolS, s->dparam[8]);
    EXPECT_EQ(s->droptol, 0.01f);
    // The single build also starts from 2^-52, the double spacing, and rounds to float only after
    // the product is formed.
    EXPECT_EQ(s->droptolc, static_cast<float>(1e4 * std::ldexp(1.0, -52)));
    EXPECT_EQ(s->damping, static_cast<float>(2.0 / 3.0));
    EXPECT_EQ(s->contraction, 0.75f);
    EXPECT_EQ(s->elbow, 10.0f);
    EXPECT_EQ(s->dparam[9], 0.6f);
    EXPECT_EQ(s->dparam[10], 0.67f);
    EXPECT_EQ(s->flags, 0x8FD1);
    EXPECT_EQ(s->iparam[6], 0x8FD1);
    EXPECT_EQ(s->iparam[8], 0xC63);
    EXPECT_EQ(s->firstreorder, &SGNLperm_amd);
    EXPECT_EQ(s->levelreorder, &SGNLperm_amd);
    EXPECT_EQ(s->finalreorder, &SSPDperm_pp);
    EXPECT_EQ(s->testvector, nullptr);
    EXPECT_EQ(s->ntestvector, 0);
    EXPECT_EQ(s->owned_texts, 0);
    FRee(s);
}

// Both builds store a fresh statistics pair: the start time in slot 8 of the
// timing record, everything else 0.
TEST(ParamsInit, StoresFreshStatistics) {
    TimingRecord t;
    MemoryRecord m;
    for (int build = 0; build < 2; ++build) {
        // The records are refilled with -1 and 7 on each pass, so zeros left by the double build
        // can't satisfy the checks for the single build.
        for (int k = 0; k < 10; ++k) t.t[k] = -1;
        for (int k = 0; k < 12; ++k) m.m[k] = 7;
        // Puts the marked values into the shared statistics; read_globals fetches them back after
        // the initialiser has run.
        write_globals(&t, &m);
        FactorParams p;
        SFactorParams s;
        float before, after, sys;
        evaluate_time(&before, &sys);
        if (build == 0)
            DSPDAMGinit(order<double>(5), &p);
        else
            SSPDAMGinit(order<float>(5), &s);
        evaluate_time(&after, &sys);
        read_globals(&t, &m);
        for (int k = 0; k < 10; ++k)
            if (k != 8) {
                EXPECT_EQ(t.t[k], 0.0) << k;
            }
        // The start time must lie between the two clock readings taken around the call; equality
        // is allowed because the clock may not advance in between.
        EXPECT_GE(t.t[8], before);
        EXPECT_LE(t.t[8], after);
        for (int k = 0; k < 12; ++k) EXPECT_EQ(m.m[k], 0) << k;
    }
}
