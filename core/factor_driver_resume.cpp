// Interrupting a factorization with a dynamic test vector at every opened
// level, and continuing it: the driver state is saved slot by slot in the
// parameter record, the caller writes a new test vector, and the next call
// restores the state and goes on with the reordering of the opened level.
#include <algorithm>

#include "core/alloc.h"
#include "core/factor_driver.h"
#include "core/factor_driver_snapshot.h"
#include "core/factor_driver_state.h"

namespace korvane::driver {

namespace {

template <class T> void *as_ptr(T *p) { return reinterpret_cast<void *>(p); }
template <class T> T as(void *p) { return reinterpret_cast<T>(p); }

template <class R> void save_snapshot(const DriverStateT<R> &st, DriverSnapshotT<R> &s) {
    using namespace snap;
    Int *I = s.ints;
    R *X = s.reals;
    void **P = s.ptrs;
    I[I_N] = st.n;
    I[I_OPTBITS] = st.optbits;
    I[I_STATUS] = st.status;
    I[I_FINAL_AVAILABLE] = st.final_available ? 1 : 0;
    I[I_LFIL0] = st.lfil[0];
    I[I_LFIL1] = st.lfil[1];
    I[I_FLAGS] = st.flags;
    I[I_DISCARDA] = st.discarda;
    I[I_LEVEL] = st.level;
    I[I_NPARTIAL] = st.npartial;
    I[I_SEGMENT] = st.segment_start();
    I[I_FILLCAP] = st.fillcap;
    I[I_INPUT_N] = st.input_n;
    I[I_INPUT_NNZP] = st.input_nnzp;
    I[I_LM_IN_BUFFERS] = st.lm_in_buffers ? 1 : 0;
    I[I_LM_IA_POS] = st.lm_ia_pos;
    I[I_LM_JA_POS] = st.lm_ja_pos;
    I[I_LM_A_POS] = st.lm_a_pos;
    I[I_LM_NR] = st.lm.nr;
    I[I_LM_NC] = st.lm.nc;
    I[I_LM_NNZ] = st.lm.nnz;
    for (int k = 0; k < 12; ++k) I[I_MEMORY + k] = st.memory.m[k];

    for (int k = 0; k < 3; ++k) X[R_DROPTOL + k] = st.droptol[k];
    X[R_CONDEST] = st.condest;
    X[R_CONDEST0] = st.condest0;
    X[R_REDUCTION] = st.reduction;
    X[R_DENSEFACTOR] = st.densefactor;
    X[R_CONDRAISE] = st.condraise;
    X[R_PARTIALFRACTION] = st.partialfraction;
    X[R_ELBOW0] = st.elbow0;
    X[R_PHASE_START] = static_cast<R>(st.phase_start);
    for (int k = 0; k < 10; ++k) X[R_TIMING + k] = static_cast<R>(st.timing[k]);

    const FactorParamsT<R> *param = st.param;
    P[P_ALU_SEGMENT] = param->alu != nullptr ? as_ptr(param->alu + st.segment_start()) : nullptr;
    P[P_DELTA] = as_ptr(st.delta);
    P[P_LM_IA] = as_ptr(st.lm.ia);
    P[P_LM_JA] = as_ptr(st.lm.ja);
    P[P_LM_A] = as_ptr(st.lm.a);
    P[P_CURRENT] = as_ptr(st.current);
    P[P_FIRSTREORDER] = as_ptr(st.firstreorder);
    P[P_LEVELREORDER] = as_ptr(st.levelreorder);
    P[P_FINALREORDER] = as_ptr(st.finalreorder);
    P[P_SAVED_IA] = as_ptr(st.saved_ia);
    P[P_SAVED_JA] = as_ptr(st.saved_ja);
    P[P_SAVED_A] = as_ptr(st.saved_a);
}

template <class R> void restore_snapshot(DriverStateT<R> &st, const DriverSnapshotT<R> &s) {
    using namespace snap;
    const Int *I = s.ints;
    const R *X = s.reals;
    void *const *P = s.ptrs;
    st.n = I[I_N];
    st.optbits = I[I_OPTBITS];
    st.status = I[I_STATUS];
    st.final_available = I[I_FINAL_AVAILABLE] != 0;
    st.lfil[0] = I[I_LFIL0];
    st.lfil[1] = I[I_LFIL1];
    st.flags = I[I_FLAGS];
    st.discarda = I[I_DISCARDA];
    st.level = I[I_LEVEL];
    st.npartial = I[I_NPARTIAL];
    st.fillcap = I[I_FILLCAP];
    st.input_n = I[I_INPUT_N];
    st.input_nnzp = I[I_INPUT_NNZP];
    st.lm_in_buffers = I[I_LM_IN_BUFFERS] != 0;
    st.lm_ia_pos = I[I_LM_IA_POS];
    st.lm_ja_pos = I[I_LM_JA_POS];
    st.lm_a_pos = I[I_LM_A_POS];
    st.lm = CsrMatrixT<R>();
    st.lm.nr = I[I_LM_NR];
    st.lm.nc = I[I_LM_NC];
    st.lm.nnz = I[I_LM_NNZ];
    for (int k = 0; k < 12; ++k) st.memory.m[k] = I[I_MEMORY + k];

    for (int k = 0; k < 3; ++k) st.droptol[k] = X[R_DROPTOL + k];
    st.condest = X[R_CONDEST];
    st.condest0 = X[R_CONDEST0];
    st.reduction = X[R_REDUCTION];
    st.densefactor = X[R_DENSEFACTOR];
    st.condraise = X[R_CONDRAISE];
    st.partialfraction = X[R_PARTIALFRACTION];
    st.elbow0 = X[R_ELBOW0];
    st.phase_start = static_cast<float>(X[R_PHASE_START]);
    for (int k = 0; k < 10; ++k) st.timing[k] = static_cast<float>(X[R_TIMING + k]);

    st.delta = as<Int *>(P[P_DELTA]);
    st.lm.ia = as<Int *>(P[P_LM_IA]);
    st.lm.ja = as<Int *>(P[P_LM_JA]);
    st.lm.a = as<R *>(P[P_LM_A]);
    st.current = as<LevelRecordT<R> *>(P[P_CURRENT]);
    st.firstreorder = as<ReorderCallbackT<R>>(P[P_FIRSTREORDER]);
    st.levelreorder = as<ReorderCallbackT<R>>(P[P_LEVELREORDER]);
    st.finalreorder = as<ReorderCallbackT<R>>(P[P_FINALREORDER]);
    st.saved_ia = as<Int *>(P[P_SAVED_IA]);
    st.saved_ja = as<Int *>(P[P_SAVED_JA]);
    st.saved_a = as<R *>(P[P_SAVED_A]);
}

}  // namespace

template <class R> void forget_snapshot(FactorParamsT<R> *param) {
    using namespace snap;
    DriverSnapshotT<R> &s = param->snapshot;
    std::fill(s.ints, s.ints + I_GENERIC_END, Int(0));
    std::fill(s.reals, s.reals + R_GENERIC_END, R(0));
    std::fill(s.ptrs, s.ptrs + P_GENERIC_END, nullptr);
}

template <class R> Int interrupt_for_test_vector(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    param->interruptflag = -1;
    param->resumeflag = 1;
    param->tv = param->testvector;

    if (st.level == 1) {
        // Nothing has touched the caller's matrix yet. The level matrix
        // handed out (and kept for a resume) becomes the driver's exact
        // copy, so that the caller may release its arrays; a caller that
        // did not want its arrays back has no copy yet.
        if (!st.keep_input) copy_input_matrix(st);
        st.lm.ia = st.saved_ia;
        st.lm.ja = st.saved_ja;
        st.lm.a = st.saved_a;
    } else {
        // level 1 is done: the caller gets its arrays back now
        restore_input_matrix(st);
    }
    param->A = st.lm;
    param->ispare = nullptr;
    param->dspare = nullptr;
    param->nispare = param->ndspare = 0;
    save_snapshot(st, param->snapshot);

    TimingRecord timing;
    for (int k = 0; k < 10; ++k) timing.t[k] = st.timing[k];
    write_globals(&timing, &st.memory);
    return 0;
}

template <class R> Int resume_factorization(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    CsrMatrixT<R> *A = st.input;
    TimingRecord timing;
    read_globals(&timing, &st.memory);
    restore_snapshot(st, param->snapshot);

    if (st.level == 1) {
        // level 1 continues on the arrays of this call, which get back
        // exactly what they held; a matrix of another order is refused with
        // the saved state untouched
        if (A == nullptr || A->nr != st.n || A->ia == nullptr) return kResumeRefused;
        FRee(st.saved_ia);
        FRee(st.saved_ja);
        FRee(st.saved_a);
        st.saved_ia = st.saved_ja = nullptr;
        st.saved_a = nullptr;
        param->snapshot.ptrs[snap::P_SAVED_IA] = nullptr;
        param->snapshot.ptrs[snap::P_SAVED_JA] = nullptr;
        param->snapshot.ptrs[snap::P_SAVED_A] = nullptr;
        st.input_n = A->nr;
        st.input_nnzp = A->ia[A->nr];
        st.lm = *A;
        st.lm.nnz = st.input_nnzp - 1;
        st.lm_in_buffers = false;
        save_input_matrix(st);
    } else {
        // the caller's matrix is not used again
        st.saved_ia = st.saved_ja = nullptr;
        st.saved_a = nullptr;
    }
    // from here on the state lives in st only
    forget_snapshot(param);
    param->A = CsrMatrixT<R>();
    repoint_level_matrix(st);
    return run_level_loop(st, true);
}

#define KORVANE_DRIVER_RESUME(R)                                       \
    template void forget_snapshot<R>(FactorParamsT<R> *);              \
    template Int interrupt_for_test_vector<R>(DriverStateT<R> &);      \
    template Int resume_factorization<R>(DriverStateT<R> &);
KORVANE_DRIVER_RESUME(double)
KORVANE_DRIVER_RESUME(float)
#undef KORVANE_DRIVER_RESUME

}  // namespace korvane::driver

namespace korvane {

template <class R> void spd_amg_release_saved_state(FactorParamsT<R> *param) {
    if (param == nullptr) return;
    if (param->resumeflag == 1) {
        DriverSnapshotT<R> &s = param->snapshot;
        for (int k : {driver::snap::P_DELTA, driver::snap::P_SAVED_IA, driver::snap::P_SAVED_JA,
                      driver::snap::P_SAVED_A}) {
            FRee(s.ptrs[k]);
            s.ptrs[k] = nullptr;
        }
        driver::forget_snapshot(param);
    }
    param->interruptflag = 0;
    param->resumeflag = 0;
    param->tv = nullptr;
    param->A = CsrMatrixT<R>();
}

template void spd_amg_release_saved_state<double>(FactorParamsT<double> *);
template void spd_amg_release_saved_state<float>(FactorParamsT<float> *);

}  // namespace korvane
