// SPD defaults of the parameter record (DSPDAMGinit / SSPDAMGinit).
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/flags.h"
#include "core/params.h"
#include "core/params_callbacks.h"
#include "core/runtime.h"

namespace korvane {

template <class R> void spd_amg_init(CsrMatrixT<R> A, FactorParamsT<R> *param) {
    constexpr bool single = std::is_same<R, float>::value;

    // fresh statistics for this thread: the start time in slot 8
    korvane_dummy_000();
    float user = 0, sys = 0;
    evaluate_time(&user, &sys);
    TimingRecord timing{};
    MemoryRecord memory{};
    timing.t[8] = static_cast<double>(user);
    write_globals(&timing, &memory);

    const Int n = A.nr;
    const double eps = dgeteps();
    // the Krylov iteration limit: min(trunc(1.1 n + 10), 500)
    const Int maxit = std::min<Int>(static_cast<Int>(1.1 * static_cast<double>(n) + 10.0), 500);

    Int *ip = param->iparam;
    std::fill(ip, ip + 50, Int(0));
    ip[IP_ELBOW] = 10;
    ip[IP_LFIL] = n + 1;
    ip[4] = 0;
    ip[IP_SOLVERCODE] = 1;
    ip[IP_FLAGS] = SPD_DEFAULT_FLAGS;
    ip[IP_SCALEOPTIONS] = 0xDB;
    ip[IP_SCALENORMS] = 0xC63;
    ip[IP_LFILS] = n + 1;
    ip[IP_AMGCODE] = 0;
    ip[IP_NCOARSE] = 1;
    ip[IP_NPRESMOOTH] = 1;
    ip[IP_NPOSTSMOOTH] = 1;
    ip[IP_PRESMOOTHER] = 1;
    ip[IP_POSTSMOOTHER] = 2;
    ip[IP_OPTBITS] = 0;
    Int *kint = ip + IP_KRYLOV;  // kint[j] = KrylovInts(j)
    kint[1] = 0;
    kint[2] = 2;      // right preconditioning
    kint[3] = 3;      // stopping test
    kint[4] = 5 * n;  // work size of CG
    kint[5] = 2;      // restart length
    kint[6] = maxit;
    for (int j = 7; j <= 14; ++j) kint[j] = 0;
    kint[15] = 1;

    R *dp = param->dparam;
    std::fill(dp, dp + 50, R(0));
    dp[DP_DROPTOLBASE] = R(0.1);
    dp[DP_DROPTOL] = R(0.01);
    dp[DP_CONDEST] = R(5);
    dp[DP_DENSEFACTOR] = R(3);
    dp[DP_REDUCTION] = R(0.75);
    dp[DP_REDUCTIONFINAL] = R(0.75);
    dp[6] = R(0.75);
    dp[DP_DROPTOLLAST] = R(0.01);
    // the single build forms droptolS as its single 0.01 times the double 0.1
    dp[DP_DROPTOLS] = single ? static_cast<R>(static_cast<double>(dp[DP_DROPTOL]) * 0.1) : R(0.001);
    dp[DP_CONDRAISE] = R(0.6);
    dp[DP_PARTIALFRACTION] = R(0.67);
    R *kreal = dp + DP_KRYLOV;  // kreal[j] = KrylovReals(j)
    if (single) {
        // s = sqrt(eps) in single; the single tolerance is sqrt(s sqrt(s))
        const float s = static_cast<float>(std::sqrt(eps));
        const double sd = static_cast<double>(s);
        kreal[1] = static_cast<R>(std::sqrt(sd * std::sqrt(sd)));
    } else {
        kreal[1] = static_cast<R>(std::sqrt(eps));
    }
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
    param->ntestvector = 0;
    param->interruptflag = 0;
    param->resumeflag = 0;
    param->tv = nullptr;
    param->blockstructure = nullptr;
    param->A = CsrMatrixT<R>{};
    param->snapshot = DriverSnapshotT<R>{};

    param->firstreorder = ReorderBuilds<R>::amd;
    param->levelreorder = ReorderBuilds<R>::amd;
    param->finalreorder = ReorderBuilds<R>::pp;
    ip[IP_FLAGS] |= 0xC80;

    // option mirror; every text is a constant, none belongs to the record
    param->owned_texts = 0;
    param->matching = 0;
    param->ordering = "amd";
    param->droptol = dp[DP_DROPTOL];
    param->droptolS = dp[DP_DROPTOLS];
    param->droptolc = static_cast<R>(1e4 * eps);
    param->condest = dp[DP_CONDEST];
    param->restol = kreal[1];
    param->maxit = kint[6];
    param->elbow = static_cast<R>(ip[IP_ELBOW]);
    param->lfil = ip[IP_LFIL];
    param->lfilS = ip[IP_LFILS];
    param->typetv = "none";
    param->amg = "ilu";
    param->npresmoothing = ip[IP_NPRESMOOTH];
    param->npostmoothing = ip[IP_NPOSTSMOOTH];
    param->ncoarse = ip[IP_NCOARSE];
    param->presmoother = "gsf";
    param->postsmoother = "gsb";
    param->FCpart = "none";
    param->typecoarse = "ilu";
    param->nrestart = kint[5];
    param->flags = ip[IP_FLAGS];
    param->solver = "cg";
    param->damping = static_cast<R>(2.0 / 3.0);
    param->contraction = R(0.75);
    param->mixedprecision = 0;

    param->niter = 0;
    param->indexvector = nullptr;
    param->indexpartial = nullptr;
    param->valuevector = nullptr;
    param->valuepartial = nullptr;
}

template void spd_amg_init<double>(CsrMatrixT<double>, FactorParamsT<double> *);
template void spd_amg_init<float>(CsrMatrixT<float>, FactorParamsT<float> *);

}  // namespace korvane

extern "C" void DSPDAMGinit(CsrMatrix A, FactorParams *param) { korvane::spd_amg_init(A, param); }

extern "C" void SSPDAMGinit(SCsrMatrix A, SFactorParams *param) { korvane::spd_amg_init(A, param); }
