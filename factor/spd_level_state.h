// Working state of the SPD level kernel: every local quantity that survives
// a storage request, in one record. The resumable kernel loads it from and
// stores it into the caller's ResumeState arrays; a variant that keeps its
// state elsewhere only has to hold one such record.
#pragma once

#include <cstdint>

#include "factor/kernel_conventions.h"

namespace korvane {

template <class R>
struct SpdLevelState {
    using Int = std::int64_t;
    // integers
    Int K = 0, LEN = 0, LFIL = 0, LFILS = 0;
    Int N2 = 0, N3 = 0, N4 = 0, N6 = 0, N8 = 0, N10 = 0;
    Int NA = 0, NB = 0, NC = 0, NL = 0, EL = 0, NE = 0;
    Int DROPTYPE = 0, SCTYPE = 0, IMPROVED = 0, MILU = 0, TAILOR = 0, ENSURESPD = 0;
    Int SIMPLESC = 0, AGGRESSIVE = 0, DISCARDA = 0, STATV = 0, DYNTV = 0, USETV = 0;
    Int NSKIPPED = 0, MAXIWK = 0, NBK = 0, SKIP = 0, SHIFT = 0;
    Int SCHURNUM = 0;  // the Schur phase has renumbered the unknowns
    // reals
    R DROPTOL = 0, DROPTOL2 = 0, DROPTOLU = 0, DROPTOLS = 0;
    R MAXCONDEST = 1, MAXCONDESTOLD = 1, EQFAC = 0, MAXU = 0, UMAX = 0, DUMAX = 0;
    R ALDLK = 0, IALDLK = 0, MAXTVU = 0;
};

// Slot tables of the resume arrays. Integers go to istate (and the six
// switches of the test-vector paths to istate2), reals to rstate.
template <class R>
struct SpdLevelSlots {
    using S = SpdLevelState<R>;
    using Int = std::int64_t;
    static constexpr Int S::*ints[] = {
        &S::K,        &S::LEN,    &S::LFIL,     &S::LFILS,      &S::N2,       &S::N3,
        &S::N4,       &S::N6,     &S::N8,       &S::N10,        &S::NA,       &S::NB,
        &S::NC,       &S::NL,     &S::EL,       &S::NE,         &S::DROPTYPE, &S::SCTYPE,
        &S::IMPROVED, &S::TAILOR, &S::SIMPLESC, &S::AGGRESSIVE, &S::DISCARDA, &S::NSKIPPED,
        &S::MAXIWK,   &S::NBK,    &S::SHIFT,    &S::SCHURNUM};
    static constexpr Int S::*ints2[] = {&S::SKIP,  &S::MILU,  &S::ENSURESPD,
                                        &S::STATV, &S::DYNTV, &S::USETV};
    static constexpr R S::*reals[] = {&S::DROPTOL,    &S::DROPTOL2,      &S::DROPTOLU, &S::DROPTOLS,
                                      &S::MAXCONDEST, &S::MAXCONDESTOLD, &S::EQFAC,    &S::MAXU,
                                      &S::UMAX,       &S::DUMAX,         &S::ALDLK,    &S::IALDLK,
                                      &S::MAXTVU};
    static_assert(sizeof(ints) / sizeof(ints[0]) <= ISTATE_SIZE, "istate too small");
    static_assert(sizeof(ints2) / sizeof(ints2[0]) <= ISTATE2_SIZE, "istate2 too small");
    static_assert(sizeof(reals) / sizeof(reals[0]) <= RSTATE_SIZE, "rstate too small");
};

template <class R>
void save_state(const SpdLevelState<R> &s, std::int64_t *istate, R *rstate, R * /*rstate2*/,
                std::int64_t *istate2) {
    using T = SpdLevelSlots<R>;
    int k = 0;
    for (auto m : T::ints) istate[k++] = s.*m;
    k = 0;
    for (auto m : T::ints2) istate2[k++] = s.*m;
    k = 0;
    for (auto m : T::reals) rstate[k++] = s.*m;
}

template <class R>
void load_state(SpdLevelState<R> &s, const std::int64_t *istate, const R *rstate,
                const R * /*rstate2*/, const std::int64_t *istate2) {
    using T = SpdLevelSlots<R>;
    int k = 0;
    for (auto m : T::ints) s.*m = istate[k++];
    k = 0;
    for (auto m : T::ints2) s.*m = istate2[k++];
    k = 0;
    for (auto m : T::reals) s.*m = rstate[k++];
}

}  // namespace korvane
