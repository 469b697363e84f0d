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
    static constexpr ReorderCallbackT<double> amd_fc = DSYMperm_amd_fc;
    static constexpr ReorderCallbackT<double> amd_fcv = DSYMperm_amd_fcv;
    static constexpr ReorderCallbackT<double> fc = DSYMperm_fc;
    static constexpr ReorderCallbackT<double> fcv = DSYMperm_fcv;
};

template <> struct ReorderBuilds<float> {
    static constexpr ReorderCallbackT<float> amd = SGNLperm_amd;
    static constexpr ReorderCallbackT<float> null = SGNLperm_null;
    static constexpr ReorderCallbackT<float> pp = SSPDperm_pp;
    static constexpr ReorderCallbackT<float> amd_fc = SSYMperm_amd_fc;
    static constexpr ReorderCallbackT<float> amd_fcv = SSYMperm_amd_fcv;
    static constexpr ReorderCallbackT<float> fc = SSYMperm_fc;
    static constexpr ReorderCallbackT<float> fcv = SSYMperm_fcv;
};

}  // namespace korvane

namespace korvane {

// The graph-ordering callbacks ("rcm", "mmd", "amf"), per build.
template <class R> struct GraphOrderingBuilds;

template <> struct GraphOrderingBuilds<double> {
    static constexpr ReorderCallbackT<double> rcm = DSPDperm_rcm;
    static constexpr ReorderCallbackT<double> mmd = DGNLperm_mmd;
    static constexpr ReorderCallbackT<double> amf = DGNLperm_amf;
};

template <> struct GraphOrderingBuilds<float> {
    static constexpr ReorderCallbackT<float> rcm = SSPDperm_rcm;
    static constexpr ReorderCallbackT<float> mmd = SGNLperm_mmd;
    static constexpr ReorderCallbackT<float> amf = SGNLperm_amf;
};

}  // namespace korvane

