// The reorder callbacks the parameter code stores, per build: the double
// record receives the D builds, the single record the S builds.
#pragma once

#include "core/records.h"
#include "reorder/callbacks.h"

namespace korvane {

template <class R> struct ReorderBuilds;

template <> struct ReorderBuilds<double> {
    static constexpr ReorderCallbackT<double> amd = DGNLperm_amd;
    static constexpr ReorderCallbackT<double> null = DGNLperm_null;
    static constexpr ReorderCallbackT<double> pp = DSPDperm_pp;
};

template <> struct ReorderBuilds<float> {
    static constexpr ReorderCallbackT<float> amd = SGNLperm_amd;
    static constexpr ReorderCallbackT<float> null = SGNLperm_null;
    static constexpr ReorderCallbackT<float> pp = SSPDperm_pp;
};

}  // namespace korvane
