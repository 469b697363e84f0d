// Decoding of the option mirror (DSPDAMGsetupparameters): side 0 for the
// factorization, side 1 for the solver; and the release of what side 0
// allocated (DSPDAMGdeleteparameters). Every text test is a prefix test and
// the first match wins.
#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/flags.h"
#include "core/krylov_worksize.h"
#include "core/params.h"
#include "core/params_callbacks.h"
#include "core/power_of_two.h"

namespace korvane {

namespace {

enum OrderingRow { kAmd, kMetisN, kMetisE, kRcm, kAmf, kMmd, kNone, kPp, kNoRow };
constexpr const char *kOrderingLiterals[] = {"amd", "metisn", "metise", "rcm",
                                             "amf", "mmd",    "none",   "pp"};

int ordering_row(const char *ordering) {
    for (int row = kAmd; row < kNoRow; ++row)
        if (option_matches(ordering, kOrderingLiterals[row])) return row;
    return kNoRow;
}

template <class R> struct CallbackPair {
    ReorderCallbackT<R> level;  // firstreorder and levelreorder
    ReorderCallbackT<R> final;  // finalreorder
};

// Plain callbacks of an ordering row, with the plain final pivoting.
template <class R> CallbackPair<R> plain_callbacks(int row) {
    switch (row) {
        case kAmd: return {ReorderBuilds<R>::amd, ReorderBuilds<R>::pp};
        case kMetisN: return {GraphOrderingBuilds<R>::metis_n, ReorderBuilds<R>::pp};
        case kMetisE: return {GraphOrderingBuilds<R>::metis_e, ReorderBuilds<R>::pp};
        case kRcm: return {GraphOrderingBuilds<R>::rcm, ReorderBuilds<R>::pp};
        case kAmf: return {GraphOrderingBuilds<R>::amf, ReorderBuilds<R>::pp};
        case kMmd: return {GraphOrderingBuilds<R>::mmd, ReorderBuilds<R>::pp};
        case kNone: return {ReorderBuilds<R>::null, ReorderBuilds<R>::pp};
        default: return {nullptr, nullptr};
    }
}

// Constrained callbacks (indexvector given), with the constrained final
// pivoting. "rcm" and "mmd" have no constrained form: their plain callbacks
// serve, with the plain final pivoting.
template <class R> CallbackPair<R> constrained_callbacks(int row) {
    switch (row) {
        case kAmd: return {ConstrainedBuilds<R>::camd, ConstrainedBuilds<R>::cpp};
        case kMetisN: return {ConstrainedBuilds<R>::cmetis_n, ConstrainedBuilds<R>::cpp};
        case kMetisE: return {ConstrainedBuilds<R>::cmetis_e, ConstrainedBuilds<R>::cpp};
        case kRcm: return {GraphOrderingBuilds<R>::rcm, ReorderBuilds<R>::pp};
        case kAmf: return {ConstrainedBuilds<R>::camf, ConstrainedBuilds<R>::cpp};
        case kMmd: return {GraphOrderingBuilds<R>::mmd, ReorderBuilds<R>::pp};
        case kNone: return {ConstrainedBuilds<R>::cnull, ConstrainedBuilds<R>::cpp};
        default: return {nullptr, nullptr};
    }
}

// Fine/coarse callbacks (FCpart "yes"), with the test-vector form when
// typetv is not "none", and the plain final pivoting.
template <class R> CallbackPair<R> fc_callbacks(int row, bool with_tv) {
    using F = FcOrderingBuilds<R>;
    auto pick = [with_tv](ReorderCallbackT<R> fc, ReorderCallbackT<R> fcv) {
        return CallbackPair<R>{with_tv ? fcv : fc, ReorderBuilds<R>::pp};
    };
    switch (row) {
        case kAmd: return pick(ReorderBuilds<R>::amd_fc, ReorderBuilds<R>::amd_fcv);
        case kMetisN: return pick(F::metis_n_fc, F::metis_n_fcv);
        case kMetisE: return pick(F::metis_e_fc, F::metis_e_fcv);
        case kRcm: return pick(F::rcm_fc, F::rcm_fcv);
        case kAmf: return pick(F::amf_fc, F::amf_fcv);
        case kMmd: return pick(F::mmd_fc, F::mmd_fcv);
        case kNone: return pick(ReorderBuilds<R>::fc, ReorderBuilds<R>::fcv);
        default: return {nullptr, nullptr};
    }
}

// Step 2 of side 0: the three reorder slots from FCpart, typetv, ordering.
template <class R> void decode_callbacks(FactorParamsT<R> *param) {
    if (option_empty(param->FCpart)) return;
    const bool fc = option_matches(param->FCpart, "yes");
    bool constrained = false, with_tv = false;
    if (fc) {
        if (option_empty(param->typetv)) return;
        with_tv = !option_matches(param->typetv, "none");
    } else {
        constrained = param->indexvector != nullptr;
    }
    if (option_empty(param->ordering)) return;

    const int row = ordering_row(param->ordering);
    if (row == kNoRow) return;
    if (row == kPp) {
        // final pivoting from the start: never switched on later
        param->firstreorder = ReorderBuilds<R>::pp;
        param->levelreorder = ReorderBuilds<R>::pp;
        param->finalreorder = ReorderBuilds<R>::pp;
        param->flags |= REORDER_FIRST | REORDER_LATER;
        param->flags &= ~FINAL_PIVOTING;
        return;
    }
    const CallbackPair<R> cb = fc            ? fc_callbacks<R>(row, with_tv)
                               : constrained ? constrained_callbacks<R>(row)
                                             : plain_callbacks<R>(row);
    if (cb.level == nullptr) return;
    param->firstreorder = cb.level;
    param->levelreorder = cb.level;
    param->finalreorder = cb.final;
    param->flags |= FINAL_PIVOTING | REORDER_FIRST | REORDER_LATER;
}

// Internal test vector of at least 2n entries (grown, never shrunk).
template <class R> void size_testvector(FactorParamsT<R> *param, Int n) {
    const char *label = "AMGsetupparameters:param->testvector";
    if (param->ntestvector == 0) {
        param->ntestvector = 2 * n;
        param->testvector = alloc_array<R>(param->ntestvector, label);
    } else {
        param->ntestvector = std::max(2 * n, param->ntestvector);
        param->testvector = realloc_array(param->testvector, param->ntestvector, label);
    }
}

// amg becomes "ilu" unless it starts with "ilu", "amli" or "mg".
template <class R> void normalise_amg(FactorParamsT<R> *param) {
    if (!option_matches(param->amg, "ilu") && !option_matches(param->amg, "amli") &&
        !option_matches(param->amg, "mg"))
        set_constant_option_text(param, kOwnAmg, "ilu");
}

template <class R> void factor_side(CsrMatrixT<R> A, FactorParamsT<R> *param) {
    const Int n = A.nc;

    // 1. a fine/coarse split other than "yes" with a test vector means none
    if (!option_matches(param->FCpart, "yes") && !option_matches(param->typetv, "none"))
        set_constant_option_text(param, kOwnFCpart, "none");

    // 2. reorder callbacks
    decode_callbacks(param);

    // 3. copies
    param->dparam[DP_DROPTOL] = param->droptol;
    param->dparam[DP_DROPTOLS] = param->droptolS;
    param->dparam[DP_CONDEST] = param->condest;
    param->iparam[IP_ELBOW] = static_cast<Int>(std::ceil(static_cast<double>(param->elbow)));
    param->iparam[IP_LFIL] = param->lfil;
    param->iparam[IP_LFILS] = param->lfilS;

    // 4. test-vector type
    if (!option_empty(param->typetv)) {
        const bool none = option_matches(param->typetv, "none");
        if (option_matches(param->typetv, "static")) {
            param->flags |= MILU | STATV;
            param->flags &= ~ENSURESPD;
        } else if (!none) {
            param->flags |= MILU | DYNTV;
            param->flags &= ~ENSURESPD;
        }
        if (!none) {
            size_testvector(param, n);
            // without a caller's vector the factorization starts from ones
            for (Int i = 0; i < n; ++i) param->testvector[i] = param->tv ? param->tv[i] : R(1);
            // The vector enters the factorization through ratios of its
            // entries: one far from 1 is brought near it by a power of two,
            // exactly, so that its products with the matrix entries stay
            // within range and the factors stay those of the vector given.
            const int e = normalising_exponent(largest_exponent(n, param->testvector), kTestVectorFreeExponent, false);
            scale_by_power_of_two(n, param->testvector, e);
        }
    }

    // 5. the record's copies of the constraint vectors (2n entries, the
    // second half 0); a previous copy is replaced
    if (param->indexvector != nullptr) {
        FRee(param->indexpartial);
        param->indexpartial =
            calloc_array<Int>(2 * n, "spdAMGsetupparameters:param->indexpartial");
        std::copy(param->indexvector, param->indexvector + n, param->indexpartial);
    }
    if (param->valuevector != nullptr) {
        FRee(param->valuepartial);
        param->valuepartial = calloc_array<R>(2 * n, "spdAMGsetupparameters:param->valuepartial");
        std::copy(param->valuevector, param->valuevector + n, param->valuepartial);
    } else if (param->indexvector != nullptr) {
        // marks without values: the level kernel shifts the diagonals of
        // the constrained unknowns by valuepartial, here by 0
        FRee(param->valuepartial);
        param->valuepartial = calloc_array<R>(2 * n, "spdAMGsetupparameters:param->valuepartial");
    }

    // 6. test vector in use: ones unless a static or dynamic one was given
    if (param->flags & MILU) {
        size_testvector(param, n);
        if (!(param->flags & (STATV | DYNTV)))
            for (Int i = 0; i < n; ++i) param->testvector[i] = R(1);
    }

    // 7. form of the coarse systems
    if (!option_empty(param->typecoarse)) {
        if (option_matches(param->typecoarse, "ilu")) {
            param->flags &= ~SCTYPE;
            param->flags |= SIMPLESC;
        } else if (option_matches(param->typecoarse, "amg")) {
            param->flags &= ~(SCTYPE | SIMPLESC);
        }
    }

    // 8. multilevel cycle
    normalise_amg(param);
    if (option_matches(param->amg, "ilu"))
        param->iparam[IP_AMGCODE] = 0;
    else if (option_matches(param->amg, "amli"))
        param->iparam[IP_AMGCODE] = 1;
    else if (option_matches(param->amg, "mg"))
        param->iparam[IP_AMGCODE] = 2;

    // 9.
    param->iparam[IP_FLAGS] = param->flags;
}

struct SolverRow {
    const char *literal;
    Int code;
};

template <class R> void solver_side(CsrMatrixT<R> A, FactorParamsT<R> *param) {
    const Int n = A.nr;
    Int *ip = param->iparam;
    Int *kint = ip + IP_KRYLOV;  // kint[j] = KrylovInts(j)

    kint[6] = param->maxit;

    const Int m = std::max(param->npresmoothing, param->npostmoothing);
    param->npresmoothing = m;
    param->npostmoothing = m;
    ip[IP_NPRESMOOTH] = m;
    ip[IP_NPOSTSMOOTH] = m;

    ip[IP_NCOARSE] = param->ncoarse;
    param->dparam[DP_KRYLOV + 1] = param->restol;
    // a restart / truncation length below 0 has no window: it acts as 0, so
    // that no Krylov or inner-solve work size becomes zero or negative
    kint[5] = std::max<Int>(param->nrestart, 0);

    if (!option_empty(param->presmoother)) {
        const char *s = param->presmoother;
        Int pre = 5, post = 5;
        if (option_matches(s, "gsf")) {
            pre = 1;
            post = 2;
        } else if (option_matches(s, "gsb")) {
            pre = 2;
            post = 1;
        } else if (option_matches(s, "j")) {
            pre = post = 3;
        } else if (option_matches(s, "ilu")) {
            pre = post = 4;
        }
        ip[IP_PRESMOOTHER] = pre;
        ip[IP_POSTSMOOTHER] = post;
    }

    // Krylov method and its work size; "cg" itself is the fallback row
    const Int B = kint[5];
    const char *s = param->solver;
    Int code, work;
    // (the GMRES pair sized for the restart length it runs with, 15 for 0 and 1)
    if (option_matches(s, "sbcg")) {
        code = 2;
        work = sbcg_worksize(n);
    } else if (option_matches(s, "bcg")) {
        code = 3;
        work = bcg_worksize(n);
    } else if (option_matches(s, "sqmr")) {
        code = 4;
        work = sqmr_worksize(n);
    } else if (option_matches(s, "gmres")) {
        code = 8;
        work = gmres_worksize(n, gmres_restart_length(B), false);
    } else if (option_matches(s, "fgmres")) {
        code = 9;
        work = gmres_worksize(n, gmres_restart_length(B), true);
    } else if (option_matches(s, "fcg")) {
        code = 21;
        work = fcg_worksize(n, B);
    } else {
        set_constant_option_text(param, kOwnSolver, "cg");
        code = 1;
        work = pcg_worksize(n);
    }
    ip[IP_SOLVERCODE] = code;
    kint[4] = work;

    // multilevel cycle; without the coarse matrices only the plain solve
    normalise_amg(param);
    if (option_matches(param->amg, "ilu")) {
        ip[IP_AMGCODE] = 0;
    } else if (ip[IP_OPTBITS] & DISCARDA) {
        set_constant_option_text(param, kOwnAmg, "ilu");
        ip[IP_AMGCODE] = 0;
    } else if (option_matches(param->amg, "amli")) {
        ip[IP_AMGCODE] = 1;
    } else if (option_matches(param->amg, "mg")) {
        ip[IP_AMGCODE] = 2;
    } else {
        set_constant_option_text(param, kOwnAmg, "ilu");
        ip[IP_AMGCODE] = 0;
    }
}

}  // namespace

template <class R> void spd_amg_setup_parameters(CsrMatrixT<R> A, FactorParamsT<R> *param, Int side) {
    if (side == 0)
        factor_side(A, param);
    else if (side == 1)
        solver_side(A, param);
}

template <class R> void spd_amg_delete_parameters(FactorParamsT<R> *param) {
    param->testvector = free_array(param->testvector);
    param->ntestvector = 0;
    param->indexpartial = free_array(param->indexpartial);
    param->valuepartial = free_array(param->valuepartial);
}

template void spd_amg_setup_parameters<double>(CsrMatrixT<double>, FactorParamsT<double> *, Int);
template void spd_amg_setup_parameters<float>(CsrMatrixT<float>, FactorParamsT<float> *, Int);
template void spd_amg_delete_parameters<double>(FactorParamsT<double> *);
template void spd_amg_delete_parameters<float>(FactorParamsT<float> *);

}  // namespace korvane

extern "C" void DSPDAMGsetupparameters(CsrMatrix A, FactorParams *param, Int side) {
    korvane::spd_amg_setup_parameters(A, param, side);
}
extern "C" void SSPDAMGsetupparameters(SCsrMatrix A, SFactorParams *param, Int side) {
    korvane::spd_amg_setup_parameters(A, param, side);
}
extern "C" void DSPDAMGdeleteparameters(CsrMatrix /*A*/, FactorParams *param) {
    korvane::spd_amg_delete_parameters(param);
}
extern "C" void SSPDAMGdeleteparameters(SCsrMatrix /*A*/, SFactorParams *param) {
    korvane::spd_amg_delete_parameters(param);
}
