// Defaults of the parameter record for general (DGNLAMGinit) and symmetric
// indefinite (DSYMAMGinit) matrices. Both run the steps of the SPD defaults
// with their own values; entries of iparam/dparam that neither class sets,
// the saved matrix and the driver snapshot are left as they were.
#include <algorithm>
#include <cmath>

#include "core/flags.h"
#include "core/params_init_general.h"
#include "core/runtime.h"
#include "reorder/callbacks.h"

namespace korvane {
namespace {

enum class MatrixClass { General, Symmetric };

const char *amg_text(Int code) { return code == 1 ? "amli" : code == 2 ? "mg" : "ilu"; }

const char *smoother_text(Int code) {
    switch (code) {
        case 1: return "gsf";
        case 2: return "gsb";
        case 3: return "j";
        default: return "ilu";
    }
}

const char *typetv_text(Int flags) {
    if ((flags & MILU) && (flags & STATV)) return "static";
    if ((flags & MILU) && (flags & DYNTV)) return "dynamic";
    return "none";
}

const char *typecoarse_text(Int flags) {
    if (flags & SIMPLESC) return "ilu";
    if (!(flags & SCTYPE)) return "amg";
    return "ilu";
}

void class_init(const CsrMatrix &A, FactorParams *param, MatrixClass cls) {
    const bool gnl = cls == MatrixClass::General;

    // statistics slot of this thread: the start time in entry 8
    korvane_dummy_000();
    float user = 0, sys = 0;
    evaluate_time(&user, &sys);
    TimingRecord timing{};
    MemoryRecord memory{};
    timing.t[8] = static_cast<double>(user);
    write_globals(&timing, &memory);

    const Int n = A.nr;
    const double eps = dgeteps();
    const Int restart = 30;

    Int *ip = param->iparam;
    ip[IP_ELBOW] = 10;
    ip[IP_LFIL] = n + 1;
    ip[4] = 0;
    ip[IP_SOLVERCODE] = gnl ? 8 : 4;
    ip[IP_FLAGS] = gnl ? 0x8ED1 : 0x808ED1;
    ip[IP_SCALEOPTIONS] = 0xDB;
    ip[IP_SCALENORMS] = gnl ? 0x421 : 0x1084;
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
    kint[2] = 2;  // right preconditioning
    kint[3] = 3;  // stopping test
    kint[5] = restart;
    for (int j = 7; j <= 14; ++j) kint[j] = 0;
    kint[6] = std::min<Int>(static_cast<Int>(1.1 * static_cast<double>(n) + 10.0), 500);

    double *dp = param->dparam;
    dp[DP_DROPTOLBASE] = 0.1;
    dp[DP_DROPTOL] = 0.01;
    dp[DP_CONDEST] = 5.0;
    dp[DP_DENSEFACTOR] = 3.0;
    dp[DP_REDUCTION] = 0.75;
    dp[DP_REDUCTIONFINAL] = 0.75;
    dp[6] = 0.75;
    if (gnl) {
        dp[DP_DROPTOLLAST] = std::sqrt(eps);
        dp[DP_DROPTOLS] = 0.1 * dp[DP_DROPTOL];
        dp[DP_CONDRAISE] = dp[DP_REDUCTION] - 0.6 * (1.0 - dp[DP_REDUCTION]);
    } else {
        dp[DP_DROPTOLLAST] = 0.002;
        dp[DP_DROPTOLS] = 0.001;
        dp[DP_CONDRAISE] = 0.6;
    }
    dp[DP_PARTIALFRACTION] = 0.67;
    double *kreal = dp + DP_KRYLOV;  // kreal[j] = KrylovReals(j)
    kreal[1] = std::sqrt(eps);
    for (int j = 2; j <= 11; ++j) kreal[j] = 0.0;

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

    param->matching = 1;
    param->ordering = "amd";
    if (gnl) {
        param->firstreorder = DGNLperm_mc64_amd;
        param->levelreorder = DGNLperm_amd;
        param->finalreorder = DGNLperm_pq;
        ip[IP_FLAGS] |= 0xC80;
    } else {
        param->firstreorder = DSYMperm_mc64_amd;
        param->levelreorder = DSYMperm_mc64_amd;
        param->finalreorder = DSPDperm_pp;
        ip[IP_FLAGS] = (ip[IP_FLAGS] | 0xC00) & ~FINAL_PIVOTING;
    }

    // option mirror; every text is a constant, none belongs to the record
    param->owned_texts = 0;
    param->droptol = dp[DP_DROPTOL];
    param->droptolS = dp[DP_DROPTOLS];
    param->droptolc = 1e4 * eps;
    param->restol = kreal[1];
    param->condest = dp[DP_CONDEST];
    param->maxit = kint[6];
    param->elbow = static_cast<double>(ip[IP_ELBOW]);
    param->lfil = ip[IP_LFIL];
    param->lfilS = ip[IP_LFILS];
    param->typetv = typetv_text(ip[IP_FLAGS]);
    param->tv = nullptr;
    param->blockstructure = nullptr;
    param->amg = amg_text(ip[IP_AMGCODE]);
    param->npresmoothing = ip[IP_NPRESMOOTH];
    param->npostmoothing = ip[IP_NPOSTSMOOTH];
    param->ncoarse = ip[IP_NCOARSE];
    param->presmoother = smoother_text(ip[IP_PRESMOOTHER]);
    param->postsmoother = smoother_text(ip[IP_POSTSMOOTHER]);
    param->FCpart = "none";
    param->typecoarse = typecoarse_text(ip[IP_FLAGS]);
    param->flags = ip[IP_FLAGS];
    param->mixedprecision = 0;
    param->nrestart = kint[5];

    if (gnl) {
        param->solver = "gmres";
        kint[4] = (n + 3) * (restart + 2) + restart * (restart + 1) / 2;
    } else {
        param->solver = "sqmr";
        kint[4] = 6 * n;
    }

    param->damping = 2.0 / 3.0;
    param->contraction = 0.5;
    param->niter = 0;
    param->indexvector = nullptr;
    param->indexpartial = nullptr;
    param->valuevector = nullptr;
    param->valuepartial = nullptr;
}

}  // namespace
}  // namespace korvane

extern "C" void DGNLAMGinit(CsrMatrix A, FactorParams *param) {
    korvane::class_init(A, param, korvane::MatrixClass::General);
}

extern "C" void DSYMAMGinit(CsrMatrix A, FactorParams *param) {
    korvane::class_init(A, param, korvane::MatrixClass::Symmetric);
}
