// Mixed-precision factorization: the double entry converts the matrix and
// the parameters to single precision, runs the single-precision driver on
// the caller's first level record, and keeps in the double record what must
// outlive the call (buffers, flags, the state of an interrupted run).
#include <algorithm>
#include <stdexcept>

#include "core/alloc.h"
#include "core/chain.h"
#include "core/factor_driver.h"
#include "core/factor_driver_snapshot.h"
#include "core/factor_driver_state.h"
#include "core/params.h"
#include "core/params_mixed.h"

namespace korvane::driver {

namespace {

template <class To, class From>
void convert_snapshot(const DriverSnapshotT<From> &from, DriverSnapshotT<To> &to) {
    std::copy(std::begin(from.ints), std::end(from.ints), std::begin(to.ints));
    for (int k = 0; k < 60; ++k) to.reals[k] = static_cast<To>(from.reals[k]);
    std::copy(std::begin(from.ptrs), std::end(from.ptrs), std::begin(to.ptrs));
}

// What one mixed-precision call owns: the single matrix copy, the single
// record and its copies of tv and of the test-vector buffer.
struct MixedCall {
    SCsrMatrix As;
    SFactorParams sp;
    float *tv_copy = nullptr;
    MixedCall() = default;
    MixedCall(const MixedCall &) = delete;
    MixedCall &operator=(const MixedCall &) = delete;
    ~MixedCall() {
        FRee(As.ia);
        FRee(As.ja);
        FRee(As.a);
        FRee(tv_copy);
        FRee(sp.testvector);
        if (sp.owned_texts != 0) release_option_texts(&sp);
    }
};

// Step 8: what the single driver changed and the double record keeps, also
// after a failure or an exception (the shared work buffers may have moved
// or been released).
void copy_back(const SFactorParams &sp, FactorParams *param) {
    param->flags = sp.flags;
    param->condest = static_cast<double>(sp.condest);
    param->elbow = static_cast<double>(sp.elbow);
    std::copy(std::begin(sp.iparam), std::end(sp.iparam), std::begin(param->iparam));
    for (int k = 0; k < 50; ++k) param->dparam[k] = static_cast<double>(sp.dparam[k]);
    param->nibuff = sp.nibuff;
    param->ibuff = sp.ibuff;
    param->ndbuff = sp.ndbuff / 2;
    param->dbuff = reinterpret_cast<double *>(sp.dbuff);
    param->resumeflag = sp.resumeflag;
    param->interruptflag = sp.interruptflag;
    param->breakdown = sp.breakdown;
}

void release_handed_out_copies(FactorParams *param) {
    void **P = param->snapshot.ptrs;
    if (param->tv == static_cast<double *>(P[snap::P_MIXED_TV])) param->tv = nullptr;
    if (param->A.a == static_cast<double *>(P[snap::P_MIXED_AVALUES])) param->A = CsrMatrix();
    FRee(P[snap::P_MIXED_TV]);
    FRee(P[snap::P_MIXED_AVALUES]);
    P[snap::P_MIXED_TV] = P[snap::P_MIXED_AVALUES] = nullptr;
}

void keep_single_buffers(const SFactorParams &sp, FactorParams *param) {
    DriverSnapshotT<double> &s = param->snapshot;
    s.ptrs[snap::P_MIXED_JLU] = sp.jlu;
    s.ptrs[snap::P_MIXED_ALU] = sp.alu;
    s.ints[snap::I_MIXED_NJLU] = sp.njlu;
    s.ints[snap::I_MIXED_NALU] = sp.nalu;
}

void forget_single_buffers(FactorParams *param) {
    DriverSnapshotT<double> &s = param->snapshot;
    s.ptrs[snap::P_MIXED_JLU] = s.ptrs[snap::P_MIXED_ALU] = nullptr;
    s.ints[snap::I_MIXED_NJLU] = s.ints[snap::I_MIXED_NALU] = 0;
}

}  // namespace

template <class R>
Int factor_mixed_precision(CsrMatrixT<R> *A, LevelRecordT<R> *PRE, FactorParamsT<R> *param) {
    static_assert(std::is_same_v<R, double>, "the mixed path starts from double records");
    const bool resuming = param->resumeflag == 1;
    const Int n = std::max<Int>(A->nr, 0);
    if (resuming) {
        // the state of the waiting single run and the vector the caller wrote
        if (param->tv == nullptr || param->snapshot.ptrs[snap::P_CURRENT] == nullptr ||
            param->ntestvector < n)
            return kResumeRefused;
        if (param->snapshot.ints[snap::I_LEVEL] == 1 && A->nr != param->snapshot.ints[snap::I_N])
            return kResumeRefused;
    }

    MixedCall mc;
    SCsrMatrix &As = mc.As;
    SFactorParams &sp = mc.sp;

    // 1. single-precision copy of the matrix. When float does not hold its
    // entries, the copy is of 4^k A, its largest entry in [1, 4): the
    // single chain then keeps the first-level scaling of 4^k A, which is
    // 2^-k times that of A, and the L and D of A. A resumed run keeps the
    // scale of its first call.
    Int &scale = param->snapshot.ints[snap::I_MIXED_SCALE];
    if (!resuming) scale = 0;
    As.nr = A->nr;
    As.nc = A->nc;
    As.nnz = 0;
    if (n > 0) {
        const Int nnz = std::max<Int>(A->ia[n] - 1, 0);
        if (!resuming) scale = normalising_exponent(largest_exponent(nnz, A->a), kSingleFreeExponent, true) / 2;
        As.ia = converted_copy<Int>(A->ia, n + 1, "AMGsetup:Asingle");
        As.ja = converted_copy<Int>(A->ja, nnz, "AMGsetup:Asingle");
        As.a = narrowed_scaled_copy(A->a, nnz, static_cast<int>(2 * scale), "AMGsetup:Asingle");
    }

    // 2.-3. a fresh single record with the options of the double one; it
    // owns copies of the texts, since the double decoding below may replace
    // (and release) the double record's own
    SSPDAMGinit(As, &sp);
    narrow_options(*param, &sp);
    sp.owned_texts = 0;
    for (OwnedText which : {kOwnOrdering, kOwnTypetv, kOwnAmg, kOwnPresmoother, kOwnPostsmoother,
                            kOwnFCpart, kOwnTypecoarse})
        if (const char *text = option_text_field(param, which))
            set_option_text(&sp, which, text, "AMGsetup:single option text");
    if (param->tv != nullptr && n > 0) {
        // brought near 1 as the decoding does with the record's test vector
        const int e = normalising_exponent(largest_exponent(n, param->tv), kTestVectorFreeExponent, false);
        mc.tv_copy = narrowed_scaled_copy(param->tv, n, e, "symAMGsetup:SIPparam.tv");
        sp.tv = mc.tv_copy;
    }
    sp.resumeflag = param->resumeflag;

    // 4. options decoded anew, or the saved state of the waiting single run
    // together with its factor buffers
    if (!resuming) {
        DSPDAMGsetupparameters(*A, param, 0);
        SSPDAMGsetupparameters(As, &sp, 0);
    } else {
        convert_snapshot(param->snapshot, sp.snapshot);
        sp.jlu = static_cast<Int *>(param->snapshot.ptrs[snap::P_MIXED_JLU]);
        sp.alu = static_cast<float *>(param->snapshot.ptrs[snap::P_MIXED_ALU]);
        sp.njlu = param->snapshot.ints[snap::I_MIXED_NJLU];
        sp.nalu = param->snapshot.ints[snap::I_MIXED_NALU];
        sp.interruptflag = param->interruptflag;
    }

    // 5. the test-vector buffer; on a resume it holds what the caller wrote
    FRee(sp.testvector);
    sp.testvector = nullptr;
    sp.ntestvector = 0;
    if (param->ntestvector != 0) {
        const double *src = resuming ? param->tv : param->testvector;
        if (src != nullptr) {
            sp.testvector = converted_copy<float>(src, param->ntestvector, "symAMGsetup:SIPparam.testvector");
            sp.ntestvector = param->ntestvector;
        }
    }

    // 6. the work buffers are lent; dbuff's bytes hold twice as many floats
    sp.ibuff = param->ibuff;
    sp.nibuff = param->nibuff;
    sp.dbuff = reinterpret_cast<float *>(param->dbuff);
    sp.ndbuff = 2 * param->ndbuff;

    // 7.
    Int status = 0;
    SLevelRecord *SPRE = reinterpret_cast<SLevelRecord *>(PRE);
    try {
        status = spd_amg_factor_consuming<float>(&As, SPRE, &sp);  // As is scratch
    } catch (...) {
        // the single driver has released the chain and its buffers
        copy_back(sp, param);
        release_handed_out_copies(param);
        forget_snapshot(param);
        forget_single_buffers(param);
        param->resumeflag = param->interruptflag = 0;
        param->tv = nullptr;
        throw;
    }

    // 8.
    copy_back(sp, param);

    // 9.-10.
    release_handed_out_copies(param);
    if (status == 0 && param->resumeflag != 0) {
        double *tv = converted_copy<double>(sp.testvector, sp.ntestvector, "symAMGsetup:IPparam->tv");
        param->snapshot.ptrs[snap::P_MIXED_TV] = tv;
        param->tv = tv;
        param->ntestvector = std::max(param->ntestvector, sp.ntestvector);
        param->A = CsrMatrix();
        param->A.nr = sp.A.nr;
        param->A.nc = sp.A.nc;
        param->A.nnz = sp.A.nnz;
        param->A.ia = sp.A.ia;
        param->A.ja = sp.A.ja;
        const Int nz = sp.A.nr > 0 ? sp.A.ia[sp.A.nr] - 1 : 0;
        param->A.a = converted_copy<double>(sp.A.a, nz, "spdAMGsetup:IPparam->A.a");
        // level 1 hands out the input, which the single copy holds as 4^k A
        // (the later levels are scaled and the same for every k)
        if (sp.snapshot.ints[snap::I_LEVEL] == 1) scale_by_power_of_two(nz, param->A.a, static_cast<int>(-2 * scale));
        param->snapshot.ptrs[snap::P_MIXED_AVALUES] = param->A.a;
        // the generic slots carry the single driver's state, reals widened
        DriverSnapshotT<double> saved;
        convert_snapshot(sp.snapshot, saved);
        std::copy(saved.ints, saved.ints + snap::I_GENERIC_END, param->snapshot.ints);
        std::copy(saved.reals, saved.reals + snap::R_GENERIC_END, param->snapshot.reals);
        std::copy(saved.ptrs, saved.ptrs + snap::P_GENERIC_END, param->snapshot.ptrs);
        keep_single_buffers(sp, param);
    } else {
        forget_snapshot(param);
        param->tv = nullptr;
        param->A = CsrMatrix();
        if (status == 0) {
            keep_single_buffers(sp, param);
        } else {
            // the single error exit released the chain and its buffers;
            // what the double decoding allocated goes as well
            forget_single_buffers(param);
            param->resumeflag = param->interruptflag = 0;
            spd_amg_delete<double>(nullptr, param);
        }
    }
    return status;
}

template Int factor_mixed_precision<double>(CsrMatrixT<double> *, LevelRecordT<double> *, FactorParamsT<double> *);

}  // namespace korvane::driver

namespace korvane {

int single_chain_scale_exponent(const FactorParams *param) {
    return static_cast<int>(param->snapshot.ints[driver::snap::I_MIXED_SCALE]);
}

void spd_amg_release_mixed_buffers(FactorParams *param) {
    if (param == nullptr) return;
    driver::release_handed_out_copies(param);
    DriverSnapshotT<double> &s = param->snapshot;
    FRee(s.ptrs[driver::snap::P_MIXED_JLU]);
    FRee(s.ptrs[driver::snap::P_MIXED_ALU]);
    driver::forget_single_buffers(param);
}

}  // namespace korvane
