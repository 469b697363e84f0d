// The defaults that the SPD, general and symmetric indefinite parameter
// records share.
#include "core/params_defaults.h"

#include <algorithm>

#include "core/flags.h"
#include "core/runtime.h"

namespace korvane {

// Gives a record the defaults its matrix class shares with the others, taking the values that
// differ from c. The iparam and dparam entries are written first and most mirror numbers are read
// back from them, so the two views agree. The pointers are overwritten without being freed, so a
// record that still owns buffers must be released before it comes here.
template <class R> void fill_shared_defaults(FactorParamsT<R> *param, Int n, const ClassDefaultsT<R> &c) {
    // statistics slot of this thread: the start time in entry 8
    korvane_dummy_000();
    float user = 0, sys = 0;
    evaluate_time(&user, &sys);
    // Both records start zeroed, so write_globals receives zeros in every entry but the start
    // time; sys is not kept.
    TimingRecord timing{};
    MemoryRecord memory{};
    timing.t[8] = static_cast<double>(user);
    write_globals(&timing, &memory);

    Int *ip = param->iparam;
    ip[IP_ELBOW] = 10;
    ip[IP_LFIL] = n + 1;
    ip[4] = 0;
    ip[IP_SOLVERCODE] = c.solvercode;
    ip[IP_FLAGS] = c.flags;
    ip[IP_SCALEOPTIONS] = 0xDB;
    ip[IP_SCALENORMS] = c.scalenorms;
    ip[IP_LFILS] = n + 1;
    ip[IP_AMGCODE] = 0;
    ip[IP_NCOARSE] = 1;
    ip[IP_NPRESMOOTH] = 1;
    ip[IP_NPOSTSMOOTH] = 1;
    // The pair 1 and 2 is what solver_side decodes from the text "gsf".
    ip[IP_PRESMOOTHER] = 1;
    ip[IP_POSTSMOOTHER] = 2;
    ip[IP_OPTBITS] = 0;
    Int *kint = ip + IP_KRYLOV;  // kint[j] = KrylovInts(j)
    kint[1] = 0;
    kint[2] = 2;  // right preconditioning
    kint[3] = 3;  // stopping test
    kint[4] = c.krylovwork;
    kint[5] = c.restart;
    // the Krylov iteration limit: min(trunc(1.1 n + 10), 500)
    kint[6] = std::min<Int>(static_cast<Int>(1.1 * static_cast<double>(n) + 10.0), 500);
    // Stops at 14: entry 15 belongs to the caller, and the SPD init sets it after this call.
    for (int j = 7; j <= 14; ++j) kint[j] = 0;

    R *dp = param->dparam;
    dp[DP_DROPTOLBASE] = R(0.1);
    dp[DP_DROPTOL] = R(0.01);
    dp[DP_CONDEST] = R(5);
    dp[DP_DENSEFACTOR] = R(3);
    dp[DP_REDUCTION] = R(0.75);
    dp[DP_REDUCTIONFINAL] = R(0.75);
    dp[6] = R(0.75);
    dp[DP_DROPTOLLAST] = c.droptollast;
    dp[DP_DROPTOLS] = c.droptolS;
    dp[DP_CONDRAISE] = c.condraise;
    dp[DP_PARTIALFRACTION] = R(0.67);
    R *kreal = dp + DP_KRYLOV;  // kreal[j] = KrylovReals(j)
    kreal[1] = c.restol;
    for (int j = 2; j <= 11; ++j) kreal[j] = 0;

    param->ibuff = nullptr;
    param->ispare = nullptr;
    param->dbuff = nullptr;
    param->dspare = nullptr;
    param->jlu = nullptr;
    param->alu = nullptr;
    param->testvector = nullptr;
    param->nibuff = 0;
    param->ndbuff = 0;
    param->njlu = 0;
    param->nalu = 0;
    param->ndspare = 0;
    param->nispare = 0;
    // Must be 0 together with the null testvector: size_testvector allocates on 0 and reallocates
    // otherwise.
    param->ntestvector = 0;
    param->interruptflag = 0;
    param->resumeflag = 0;
    param->tv = nullptr;
    param->blockstructure = nullptr;

    // the numbers of the option mirror
    param->droptol = dp[DP_DROPTOL];
    param->droptolS = dp[DP_DROPTOLS];
    param->droptolc = static_cast<R>(1e4 * dgeteps());
    param->condest = dp[DP_CONDEST];
    param->restol = kreal[1];
    // For n = 100 this is 120; from n = 446 on the cap of 500 holds.
    param->maxit = kint[6];
    param->elbow = static_cast<R>(ip[IP_ELBOW]);
    param->lfil = ip[IP_LFIL];
    param->lfilS = ip[IP_LFILS];
    param->npresmoothing = ip[IP_NPRESMOOTH];
    param->npostmoothing = ip[IP_NPOSTSMOOTH];
    param->ncoarse = ip[IP_NCOARSE];
    param->nrestart = kint[5];
    // The decoding edits this copy and then writes it back over iparam[IP_FLAGS], so a change made
    // only in iparam is lost.
    param->flags = ip[IP_FLAGS];
    param->mixedprecision = 0;

    param->niter = 0;
    param->indexvector = nullptr;
    // Null matters here and for valuepartial: factor_side frees the previous copy before it
    // allocates a new one.
    param->indexpartial = nullptr;
    param->valuevector = nullptr;
    param->valuepartial = nullptr;
}

template void fill_shared_defaults<double>(FactorParamsT<double> *, Int, const ClassDefaultsT<double> &);
template void fill_shared_defaults<float>(FactorParamsT<float> *, Int, const ClassDefaultsT<float> &);

}  // namespace korvane
