// Slot assignment of the saved driver state (FactorParamsT::snapshot) of a
// factorization that waits for a new test vector. Both builds use the same
// assignment, so that a double record can carry the state of the
// single-precision driver slot by slot (reals converted).
#pragma once

#include "core/records.h"

namespace korvane::driver::snap {

// integers
enum IntSlot : int {
    I_N = 0,
    I_OPTBITS,
    I_STATUS,
    I_FINAL_AVAILABLE,
    I_LFIL0,
    I_LFIL1,
    I_FLAGS,
    I_DISCARDA,
    I_LEVEL,
    I_NPARTIAL,
    I_SEGMENT,  // segment start of the opened level in jlu (delta[level-1])
    I_FILLCAP,
    I_INPUT_N,
    I_INPUT_NNZP,
    I_LM_IN_BUFFERS,
    I_LM_IA_POS,
    I_LM_JA_POS,
    I_LM_A_POS,
    I_LM_NR,
    I_LM_NC,
    I_LM_NNZ,
    I_MEMORY,  // 12 slots: the driver's MemoryRecord
    I_GENERIC_END = I_MEMORY + 12,
    // mixed precision only (written by the double entry, not by the driver):
    // the exponent k of the uniform scale 4^k at which the single chain
    // factors A (0 unless float does not hold A's entries), and the sizes
    // of the single-precision factor buffers
    I_MIXED_SCALE = 47,
    I_MIXED_NJLU = 48,
    I_MIXED_NALU = 49,
};

// reals
enum RealSlot : int {
    R_DROPTOL = 0,  // 3 slots
    R_CONDEST = 3,
    R_CONDEST0,
    R_REDUCTION,
    R_DENSEFACTOR,
    R_CONDRAISE,
    R_PARTIALFRACTION,
    R_ELBOW0,
    R_PHASE_START,
    R_TIMING,  // 10 slots: the TimingRecord accumulators, total = start time
    R_GENERIC_END = R_TIMING + 10,
};

// addresses
enum PtrSlot : int {
    P_ALU_SEGMENT = 0,  // the opened level's segment start in alu (informative)
    P_DELTA,
    P_LM_IA,
    P_LM_JA,
    P_LM_A,
    P_CURRENT,
    P_FIRSTREORDER,
    P_LEVELREORDER,
    P_FINALREORDER,
    P_SAVED_IA,  // exact copy of the level-1 matrix (interrupt on level 1)
    P_SAVED_JA,
    P_SAVED_A,
    P_GENERIC_END,
    // mixed precision only (written by the double entry): the double copies
    // handed out at the last interrupt, and the single-precision factor
    // buffers, which no level record of the double layout reaches as a whole
    P_MIXED_TV = 42,
    P_MIXED_AVALUES = 43,
    P_MIXED_JLU = 44,
    P_MIXED_ALU = 45,
};

static_assert(I_GENERIC_END <= I_MIXED_SCALE, "integer slots overlap");
static_assert(R_GENERIC_END <= 60, "real slots overflow");
static_assert(P_GENERIC_END <= P_MIXED_TV, "address slots overlap");

}  // namespace korvane::driver::snap
