// Single-precision copies for the mixed-precision path, shared by the
// factorization (which runs a single chain for a double record) and the
// application (which runs that chain from double vectors).
#pragma once

#include "core/alloc.h"
#include "core/power_of_two.h"
#include "core/records.h"

namespace korvane {

// A fresh array (allocated under label) of the n entries of src converted
// to To.
template <class To, class From> To *converted_copy(const From *src, Int n, const char *label) {
    To *out = alloc_array<To>(n, label);
    for (Int i = 0; i < n; ++i) out[i] = static_cast<To>(src[i]);
    return out;
}

// A fresh float array of the n entries of src times 2^e, each scaled exactly
// in double and rounded once to float.
inline float *narrowed_scaled_copy(const double *src, Int n, int e, const char *label) {
    float *out = alloc_array<float>(n, label);
    for (Int i = 0; i < n; ++i) out[i] = static_cast<float>(times_power_of_two(src[i], e));
    return out;
}

// Copies the options of a double record into a single one: the option
// mirror fields ordering .. mixedprecision that the single run reads (texts
// and blockstructure shared, not copied; reals rounded to float) and all of
// iparam and dparam. matching, droptolc, solver, damping and contraction
// keep the single record's values.
void narrow_options(const FactorParams &from, SFactorParams *to);

}  // namespace korvane
