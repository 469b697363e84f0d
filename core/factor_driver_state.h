// Internal state and phase routines of the multilevel factorization driver
// (core/factor_driver.h). The whole driver state lives in one record so that
// a factorization can be saved and continued as a unit.
#pragma once

#include <cstddef>
#include <limits>

#include "core/records.h"
#include "core/runtime.h"
#include "factor/kernel_conventions.h"

namespace korvane::driver {

// Status of a storage size that cannot be represented (reported like a
// failed storage check).
constexpr Int kStorageOverflow = -2;

// Largest entry count of a real or integer array whose byte count fits.
template <class R> constexpr Int max_entries() {
    return std::numeric_limits<Int>::max() /
           static_cast<Int>(sizeof(R) > sizeof(Int) ? sizeof(R) : sizeof(Int));
}

// Timing slots of the driver's TimingRecord.
enum TimingSlot : int {
    T_REORDER_FIRST = 0,
    T_REORDER_LATER = 1,
    T_LEVEL_KERNEL = 2,
    T_COMPLETE = 3,
    T_DENSE = 4,
    T_TOTAL = 7,
};

// Memory slots of the driver's MemoryRecord.
enum MemorySlot : int {
    M_IBUFF = 0,
    M_DBUFF = 1,
    M_JLU_USED = 2,
    M_ALU_USED = 3,
    M_JLU_PEAK = 4,
    M_ALU_PEAK = 5,
    M_F_INT = 6,
    M_F_REAL = 7,
    M_PERM = 8,
    M_SCAL = 9,
    M_A_INT = 10,
    M_A_REAL = 11,
};

template <class R> struct DriverStateT {
    // the caller's records
    CsrMatrixT<R> *input = nullptr;
    LevelRecordT<R> *first = nullptr;
    FactorParamsT<R> *param = nullptr;

    // level counter and the record of the level being built
    Int level = 0;
    LevelRecordT<R> *current = nullptr;

    // matrix of the current level (level 1: the caller's arrays; later: the
    // Schur complement in the tail of the previous segment) and its order
    CsrMatrixT<R> lm;
    Int n = 0;
    // from level 2 on: positions of lm.ia, lm.ja, lm.a in jlu/jlu/alu
    bool lm_in_buffers = false;
    Int lm_ia_pos = 0, lm_ja_pos = 0, lm_a_pos = 0;

    Int optbits = 0;  // kernel option word W
    Int flags = 0;    // the driver's copy of the flag word
    Int discarda = 0;
    bool final_available = false;
    Int lfil[2] = {0, 0};
    R droptol[3] = {0, 0, 0};
    R condest = 0;   // c, carried from level to level
    R condest0 = 0;  // the option condest at the start
    R reduction = 0;
    R densefactor = 0;
    R condraise = 0;
    R partialfraction = 0;
    R elbow0 = 0;

    Int *delta = nullptr;  // delta[l-1]: segment start of level l in jlu/alu
    Int fillcap = 0;       // entries usable from the segment start

    ReorderCallbackT<R> firstreorder = nullptr;
    ReorderCallbackT<R> levelreorder = nullptr;
    ReorderCallbackT<R> finalreorder = nullptr;

    Int status = 0;
    Int npartial = 0;

    // the caller's matrix: order, ia(n+1), and an exact copy of its arrays
    // (none when the caller does not need them back)
    bool keep_input = true;
    Int input_n = 0;
    Int input_nnzp = 1;
    Int *saved_ia = nullptr;
    Int *saved_ja = nullptr;
    R *saved_a = nullptr;

    // statistics
    float timing[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    float phase_start = 0;
    MemoryRecord memory{};

    // per level
    Int nB0 = 0;
    Int ndiscarded = 0;
    Int largest = 0;  // largest fillcap a kernel returned in the last loop
    bool tv_scaled = false;
    bool vp_scaled = false;

    ResumeStateT<R> kernel_state{};

    Int segment_start() const { return (delta != nullptr && level > 0) ? delta[level - 1] : 0; }
};

float user_seconds();

// Phase routines (definitions in the factor_driver_*.cpp files).
template <class R> void copy_input_matrix(DriverStateT<R> &st);
// copy_input_matrix when the caller wants its arrays back
template <class R> void save_input_matrix(DriverStateT<R> &st);
template <class R> Int fresh_setup(DriverStateT<R> &st);
// resuming: the current level is already open and waited for a test
// vector; the loop continues with its reordering
template <class R> Int run_level_loop(DriverStateT<R> &st, bool resuming);
template <class R> Int interrupt_for_test_vector(DriverStateT<R> &st);
template <class R> Int resume_factorization(DriverStateT<R> &st);
template <class R>
Int factor_mixed_precision(CsrMatrixT<R> *A, LevelRecordT<R> *PRE, FactorParamsT<R> *param);
// Clears the saved state of param without releasing anything (what it
// referred to has been released, or taken over).
template <class R> void forget_snapshot(FactorParamsT<R> *param);
template <class R> Int error_exit(DriverStateT<R> &st, Int status);
template <class R> Int finish_factorization(DriverStateT<R> &st);
template <class R> void release_after_exception(DriverStateT<R> &st);

template <class R> Int grow_storage(DriverStateT<R> &st, Int incr);
template <class R> Int storage_request(DriverStateT<R> &st);
template <class R> void repoint_level_matrix(DriverStateT<R> &st);

template <class R> void form_next_level(DriverStateT<R> &st);
template <class R> void keep_level_matrix(DriverStateT<R> &st, Int nnz);
template <class R> void squeeze_level_matrix(DriverStateT<R> &st, Int nnz);

template <class R> bool dense_switch_applies(const DriverStateT<R> &st, Int nnz);
template <class R> Int factor_dense_last_level(DriverStateT<R> &st, Int nnz);
template <class R> Int factor_complete_last_level(DriverStateT<R> &st);

// Finiteness checks (a NaN or Inf ends the factorization with kNonFinite):
// the values of the current level matrix, and everything a finished level
// record holds (factor, coupling block, kept matrix, scaling).
template <class R> bool level_matrix_finite(const DriverStateT<R> &st);
template <class R> bool level_results_finite(const LevelRecordT<R> *rec);

// Sign of the pivots (core/factor_driver_pivots.cpp). A finished level
// whose D holds a pivot <= 0 fails level_pivots_positive; every breakdown
// goes into param->breakdown (the first one stays): note_breakdown takes row
// r of the current level's matrix and its pivot, note_diagonal_breakdown
// the first diagonal entry <= 0 (or missing) of the current level matrix.
template <class R> bool level_pivots_positive(DriverStateT<R> &st);
template <class R> void note_breakdown(DriverStateT<R> &st, Int r, R value);
template <class R> void note_diagonal_breakdown(DriverStateT<R> &st);

template <class R> void restore_input_matrix(DriverStateT<R> &st);
template <class R> void close_timing(DriverStateT<R> &st, TimingRecord &out);

}  // namespace korvane::driver
