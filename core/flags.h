// Bits of the flag word `flags` (and of the kernel option word `optbits`
// where a bit reaches a kernel), and the named slots of iparam/dparam.
#pragma once

#include <cstdint>

namespace korvane {

// flag word / optbits
constexpr std::int64_t DROPTYPE = 0x1;
constexpr std::int64_t PIVOTTYPE = 0x2;  // complete kernel only
constexpr std::int64_t SCTYPE = 0x4;
constexpr std::int64_t INVINFO = 0x8;  // complete kernel only
constexpr std::int64_t IMPROVED = 0x10;
constexpr std::int64_t MILU = 0x20;  // test vector in use
constexpr std::int64_t COARSE_REDUCE = 0x40;
constexpr std::int64_t TAILOR = 0x40;  // kernel name of COARSE_REDUCE
constexpr std::int64_t FINAL_PIVOTING = 0x80;
constexpr std::int64_t ENSURESPD = 0x100;
constexpr std::int64_t SIMPLESC = 0x200;
constexpr std::int64_t REORDER_FIRST = 0x400;
constexpr std::int64_t REORDER_LATER = 0x800;
constexpr std::int64_t EXTRA_INT_WORK = 0x1000;
constexpr std::int64_t KEEP_BUFFERS = 0x2000;
constexpr std::int64_t AGGRESSIVE = 0x4000;
constexpr std::int64_t DISCARDA = 0x8000;
constexpr std::int64_t THRESHOLD_MATCHING = 0x10000;
constexpr std::int64_t STATV = 0x20000;
constexpr std::int64_t DYNTV = 0x40000;
constexpr std::int64_t BLOCK_STRUCTURE = 0x200000;
constexpr std::int64_t DECOUPLE_NEG = 0x400000;
constexpr std::int64_t DECOUPLE_POS = 0x800000;

constexpr std::int64_t SPD_DEFAULT_FLAGS = 0x8FD1;

// context bits of scaleoptions set around each reorder callback call
constexpr std::int64_t CONTEXT_FIRST = 0x200;
constexpr std::int64_t CONTEXT_LATER = 0x400;
constexpr std::int64_t CONTEXT_FINAL = 0x600;
constexpr std::int64_t CONTEXT_MASK = 0x600;

// iparam slots (0-based)
enum IparamSlot : int {
    IP_ELBOW = 0,
    IP_LFIL = 3,
    IP_SOLVERCODE = 5,
    IP_FLAGS = 6,
    IP_SCALEOPTIONS = 7,
    IP_SCALENORMS = 8,
    IP_LFILS = 9,
    IP_AMGCODE = 10,
    IP_NCOARSE = 11,
    IP_NPRESMOOTH = 12,
    IP_NPOSTSMOOTH = 13,
    IP_PRESMOOTHER = 14,
    IP_POSTSMOOTHER = 15,
    IP_OPTBITS = 16,
    IP_KRYLOV = 19,  // KrylovInts(j) is iparam[IP_KRYLOV + j], j = 1..16
};

// dparam slots (0-based)
enum DparamSlot : int {
    DP_DROPTOLBASE = 0,
    DP_DROPTOL = 1,
    DP_CONDEST = 2,
    DP_DENSEFACTOR = 3,
    DP_REDUCTION = 4,
    DP_REDUCTIONFINAL = 5,
    DP_DROPTOLLAST = 7,
    DP_DROPTOLS = 8,
    DP_CONDRAISE = 9,
    DP_PARTIALFRACTION = 10,
    DP_KRYLOV = 19,  // KrylovReals(j) is dparam[DP_KRYLOV + j], j = 1..16
    // true relative residual norm(b - A x) / norm(b) of the answer of the
    // last solve (0 when no method ran or it formed no iterate)
    DP_TRUE_RESIDUAL = 36,
    // the relative residual that rounding allows that answer, the level
    // below which DP_TRUE_RESIDUAL cannot be measured (solve driver)
    DP_ROUNDING_LEVEL = 37,
};

}  // namespace korvane
