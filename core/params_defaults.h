// The defaults that every matrix class's parameter record shares; each
// class's init passes the values that set it apart.
#pragma once

#include "core/records.h"

namespace korvane {

// The values of one matrix class (final flag word, after its callbacks'
// bits are set).
template <class R> struct ClassDefaultsT {
    Int solvercode;
    Int flags;
    Int scalenorms;
    Int restart;      // KrylovInts(5), the mirror's nrestart
    Int krylovwork;   // KrylovInts(4)
    R droptollast;
    R droptolS;
    R condraise;
    R restol;         // KrylovReals(1)
};

// Starts the statistics of this thread (start time in slot 8), fills the
// shared iparam/dparam entries and the numbers of the option mirror, and
// clears the buffer block, the test vector and the index/value vectors.
// Entries of iparam/dparam outside the shared set, the callbacks, the texts,
// matching, damping, contraction, A and the snapshot are left to the caller.
template <class R> void fill_shared_defaults(FactorParamsT<R> *param, Int n, const ClassDefaultsT<R> &c);

}  // namespace korvane
