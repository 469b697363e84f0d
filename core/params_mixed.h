// Single-precision copies for the mixed-precision path, shared by the
// factorization (which runs a single chain for a double record) and the
// application (which runs that chain from double vectors).
#pragma once

#include "core/alloc.h"
#include "core/records.h"

namespace korvane {

// A fresh array (allocated under label) of the n entries of src converted
// to To.
template <class To, class From> To *converted_copy(const From *src, Int n, const char *label) {
    To *out = alloc_array<To>(n, label);
    for (Int i = 0; i < n; ++i) out[i] = static_cast<To>(src[i]);
    return out;
}

// Copies the options of a double record into a single one: the option
// mirror fields ordering .. mixedprecision that the single run reads (texts
// and blockstructure shared, not copied; reals rounded to float) and all of
// iparam and dparam. matching, droptolc, solver, damping and contraction
// keep the single record's values.
void narrow_options(const FactorParams &from, SFactorParams *to);

}  // namespace korvane
