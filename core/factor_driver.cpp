// Entry of the multilevel factorization driver: the dispatch between the
// mixed-precision path, a resumed factorization and a fresh one, and the
// set-up of a fresh factorization (option decoding, work and factor buffer
// sizing, kernel option word, level offsets, first level record).
#include "core/factor_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/alloc.h"
#include "core/factor_driver_state.h"
#include "core/flags.h"
#include "core/parallel.h"
#include "core/params.h"
#include "core/runtime.h"

namespace korvane::driver {

float user_seconds() {
    float user = 0, system = 0;
    evaluate_time(&user, &system);
    return user;
}

namespace {

std::uint64_t as_unsigned(Int v) { return static_cast<std::uint64_t>(v); }

// Larger of two sizes compared as unsigned counts.
Int umax(Int a, Int b) { return as_unsigned(a) < as_unsigned(b) ? b : a; }

// Grows a work buffer to need entries (never shrinks it).
template <class T> void size_work_buffer(T *&buf, Int &len, Int need, const char *label) {
    if (len == 0) {
        buf = alloc_array<T>(need, label);
        len = need;
    } else if (as_unsigned(len) < as_unsigned(need)) {
        buf = realloc_array<T>(buf, need, label);
        len = need;
    }
}

// Kernel option word from the flag word, with the multilevel-cycle
// adjustments of the driver's flags.
template <class R> void build_option_word(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    const Int f = st.flags;
    Int w = f & (COARSE_REDUCE | IMPROVED | DROPTYPE);
    if (f & SCTYPE)
        w |= SCTYPE;
    else if (f & SIMPLESC)
        w |= SIMPLESC;
    w |= f & ENSURESPD;
    if (f & MILU) {
        w |= MILU;
        w &= ~ENSURESPD;
    }
    w |= f & (AGGRESSIVE | STATV | DYNTV);
    if (param->iparam[IP_AMGCODE] > 0) {
        // the cycles need every coarse matrix
        st.flags &= ~DISCARDA;
        param->iparam[IP_FLAGS] &= ~DISCARDA;
        if (param->iparam[IP_PRESMOOTHER] == 4) {
            st.flags |= COARSE_REDUCE;
            param->iparam[IP_FLAGS] |= COARSE_REDUCE;
            w |= COARSE_REDUCE;
        }
    }
    st.optbits = w;
    st.discarda = st.flags & DISCARDA;
    param->iparam[IP_OPTBITS] = w | (st.flags & DISCARDA);
}

// Releases what a factorization owns when an exception leaves the driver,
// so that the caller can release the rest (first record and param).
template <class R> struct ExceptionGuard {
    DriverStateT<R> &st;
    bool armed = true;
    ~ExceptionGuard() {
        if (armed) release_after_exception(st);
    }
};

}  // namespace

// Keeps an exact copy of the caller's arrays, so that every way out of the
// driver can hand them back bit for bit, whatever the callbacks and kernels
// did to the values and to the order of the entries within rows.
template <class R> void copy_input_matrix(DriverStateT<R> &st) {
    const Int n = st.input_n;
    if (n <= 0) return;
    const Int nnz = std::max<Int>(st.input_nnzp - 1, 0);
    st.saved_ia = alloc_array<Int>(n + 1, "spdAMGfactor:Asaved.ia");
    par::copy(st.input->ia, n + 1, st.saved_ia);
    st.saved_ja = alloc_array<Int>(nnz, "spdAMGfactor:Asaved.ja");
    par::copy(st.input->ja, nnz, st.saved_ja);
    st.saved_a = alloc_array<R>(nnz, "spdAMGfactor:Asaved.a");
    par::copy(st.input->a, nnz, st.saved_a);
}

template <class R> void save_input_matrix(DriverStateT<R> &st) {
    if (st.keep_input) copy_input_matrix(st);
}

template <class R> Int fresh_setup(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    CsrMatrixT<R> *A = st.input;
    const Int n = st.input_n;

    st.status = 0;
    st.optbits = 0;
    TimingRecord timing;
    read_globals(&timing, &st.memory);
    std::fill(std::begin(st.timing), std::end(st.timing), 0.0f);
    std::fill(std::begin(st.memory.m), std::end(st.memory.m), Int(0));
    st.timing[T_TOTAL] = user_seconds();

    spd_amg_setup_parameters<R>(*A, param, 0);

    st.firstreorder = param->firstreorder;
    st.levelreorder = param->levelreorder;
    st.finalreorder = param->finalreorder;
    st.lfil[0] = param->lfil;
    st.lfil[1] = param->lfilS;
    st.droptol[0] = param->dparam[DP_DROPTOLBASE];
    st.droptol[1] = param->droptol;
    st.droptol[2] = param->droptolS;
    st.condest = st.condest0 = param->condest;
    st.reduction = param->dparam[DP_REDUCTION];
    st.densefactor = param->dparam[DP_DENSEFACTOR];
    st.condraise = param->dparam[DP_CONDRAISE];
    st.partialfraction = param->dparam[DP_PARTIALFRACTION];
    st.elbow0 = param->elbow;
    st.flags = param->flags;

    // work buffers; 15n is the largest multiple needed
    if (n > max_entries<R>() / 15) return error_exit(st, kStorageOverflow);
    Int ineed = param->nibuff;
    if (st.flags & SCTYPE) {
        if (st.flags & EXTRA_INT_WORK) ineed = umax(ineed, 15 * n);
        ineed = umax(ineed, 14 * n);
    } else {
        if (st.flags & EXTRA_INT_WORK) ineed = umax(ineed, 12 * n);
        ineed = umax(ineed, 11 * n);
    }
    size_work_buffer(param->ibuff, param->nibuff, ineed, "spdAMGfactor:ibuff");
    Int dneed;
    if (!(st.flags & IMPROVED) && (st.flags & (SCTYPE | SIMPLESC)))
        dneed = umax(param->ndbuff, 2 * n);
    else
        dneed = umax(param->ndbuff, 3 * n);
    size_work_buffer(param->dbuff, param->ndbuff, dneed, "spdAMGfactor:dbuff");
    st.memory.m[M_IBUFF] = ineed;
    st.memory.m[M_DBUFF] = dneed;

    // shared factor storage: elbow times the entries of the matrix, at
    // least n+1 (the row pointers of the first level); an elbow that is not
    // a positive number takes the smallest size
    const double nnzp = static_cast<double>(as_unsigned(st.input_nnzp));
    const bool usable_elbow = std::isfinite(static_cast<double>(st.elbow0)) && st.elbow0 > R(0);
    Int need = 0;
    if (usable_elbow) {
        const double want = static_cast<double>(st.elbow0 * static_cast<R>(nnzp));
        if (!(want < static_cast<double>(max_entries<R>()))) return error_exit(st, kStorageOverflow);
        need = static_cast<Int>(want);
    }
    if (need < n + 1) {
        st.elbow0 = static_cast<R>(static_cast<double>(n + 1) / nnzp + 0.0001);
        param->elbow = st.elbow0;
        need = n + 1;
    }
    size_work_buffer(param->jlu, param->njlu, need, "spdAMGfactor:jlu");
    size_work_buffer(param->alu, param->nalu, need, "spdAMGfactor:alu");
    st.fillcap = need;

    st.final_available = (st.flags & FINAL_PIVOTING) != 0;
    build_option_word(st);

    st.delta = calloc_array<Int>(n + 1, "spdAMGfactor:delta");

    st.lm = *A;
    st.lm.nnz = st.input_nnzp - 1;
    st.lm_in_buffers = false;

    st.npartial = 0;
    if (param->indexvector != nullptr && param->indexpartial != nullptr)
        for (Int i = 0; i < n; ++i)
            if (param->indexpartial[i] != 0) ++st.npartial;
    st.first->npartial = st.npartial;

    st.level = 0;
    st.current = st.first;
    return 0;
}

template <class R>
Int factor_entry(CsrMatrixT<R> *A, LevelRecordT<R> *PRE, FactorParamsT<R> *param, bool keep_input) {
    param->breakdown = PivotBreakdown();
    if constexpr (std::is_same_v<R, double>) {
        korvane_dummy_000();
        if (param->mixedprecision != 0) return factor_mixed_precision(A, PRE, param);
    }

    DriverStateT<R> st;
    st.input = A;
    st.first = PRE;
    st.param = param;
    st.current = PRE;
    st.keep_input = keep_input;
    st.input_n = std::max<Int>(A->nr, 0);
    st.input_nnzp = st.input_n > 0 ? A->ia[st.input_n] : 1;

    // the continuation of a factorization that waits for a new test vector
    if (param->resumeflag == 1) {
        ExceptionGuard<R> guard{st};
        const Int status = resume_factorization(st);
        guard.armed = false;
        return status;
    }

    // the first record comes from the caller uninitialised
    new (PRE) LevelRecordT<R>();
    ExceptionGuard<R> guard{st};
    save_input_matrix(st);
    Int status = fresh_setup(st);
    if (status == 0) status = run_level_loop(st, false);
    guard.armed = false;
    return status;
}

template Int factor_entry<double>(CsrMatrixT<double> *, LevelRecordT<double> *, FactorParamsT<double> *, bool);
template Int factor_entry<float>(CsrMatrixT<float> *, LevelRecordT<float> *, FactorParamsT<float> *, bool);
template void copy_input_matrix<double>(DriverStateT<double> &);
template void copy_input_matrix<float>(DriverStateT<float> &);
template void save_input_matrix<double>(DriverStateT<double> &);
template void save_input_matrix<float>(DriverStateT<float> &);
template Int fresh_setup<double>(DriverStateT<double> &);
template Int fresh_setup<float>(DriverStateT<float> &);

}  // namespace korvane::driver

namespace korvane {

template <class R>
Int spd_amg_factor(CsrMatrixT<R> *A, LevelRecordT<R> *PRE, FactorParamsT<R> *param) {
    return driver::factor_entry<R>(A, PRE, param, true);
}

template <class R>
Int spd_amg_factor_consuming(CsrMatrixT<R> *A, LevelRecordT<R> *PRE, FactorParamsT<R> *param) {
    return driver::factor_entry<R>(A, PRE, param, false);
}

template Int spd_amg_factor<double>(CsrMatrixT<double> *, LevelRecordT<double> *, FactorParamsT<double> *);
template Int spd_amg_factor<float>(CsrMatrixT<float> *, LevelRecordT<float> *, FactorParamsT<float> *);
template Int spd_amg_factor_consuming<double>(CsrMatrixT<double> *, LevelRecordT<double> *,
                                              FactorParamsT<double> *);
template Int spd_amg_factor_consuming<float>(CsrMatrixT<float> *, LevelRecordT<float> *,
                                             FactorParamsT<float> *);

}  // namespace korvane

extern "C" Int DSPDAMGfactor(CsrMatrix *A, LevelRecord *PRE, FactorParams *param) {
    return korvane::spd_amg_factor<double>(A, PRE, param);
}

extern "C" Int SSPDAMGfactor(SCsrMatrix *A, SLevelRecord *PRE, SFactorParams *param) {
    return korvane::spd_amg_factor<float>(A, PRE, param);
}
