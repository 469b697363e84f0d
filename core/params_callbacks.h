// The reorder callbacks the parameter code stores, per build: the double
// record receives the D builds, the single record the S builds.
#pragma once

#include "core/records.h"
#include "reorder/callbacks.h"

namespace korvane {

// Maps the scalar type R to the reorder callbacks built for it, so that code templated on R can
// write ReorderBuilds<R>::amd and get the D function for double and the S function for float. Four
// such tables split the callbacks into basic, graph-ordering, fine/coarse and constrained ones.
// The primary templates are only declared here, so naming a member for a scalar type without a
// specialization fails to compile. The tables hold compile-time constants and no state, so no call
// order matters.
template <class R> struct ReorderBuilds;

template <> struct ReorderBuilds<double> {
    static constexpr ReorderCallbackT<double> amd = DGNLperm_amd;
    // An actual callback, not a null pointer: a test against nullptr does not detect this choice.
    static constexpr ReorderCallbackT<double> null = DGNLperm_null;
    static constexpr ReorderCallbackT<double> pp = DSPDperm_pp;
    // The fine/coarse pair on amd sits in this table; the pairs on the other orderings are in
    // FcOrderingBuilds.
    static constexpr ReorderCallbackT<double> amd_fc = DSYMperm_amd_fc;
    static constexpr ReorderCallbackT<double> amd_fcv = DSYMperm_amd_fcv;
    static constexpr ReorderCallbackT<double> fc = DSYMperm_fc;
    static constexpr ReorderCallbackT<double> fcv = DSYMperm_fcv;
};

// Member names must match the double table one for one: code templated on R compiles for both
// types only if a name exists in both.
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

// The graph-ordering callbacks ("metisn", "metise", "rcm", "mmd", "amf"),
// per build.
template <class R> struct GraphOrderingBuilds;

template <> struct GraphOrderingBuilds<double> {
    static constexpr ReorderCallbackT<double> metis_n = DGNLperm_metis_n;
    static constexpr ReorderCallbackT<double> metis_e = DGNLperm_metis_e;
    // The part of the name after D varies within a table: rcm is an SPD build while its neighbours
    // are GNL builds, so a function name cannot be derived from the member name alone.
    static constexpr ReorderCallbackT<double> rcm = DSPDperm_rcm;
    static constexpr ReorderCallbackT<double> mmd = DGNLperm_mmd;
    static constexpr ReorderCallbackT<double> amf = DGNLperm_amf;
};

template <> struct GraphOrderingBuilds<float> {
    static constexpr ReorderCallbackT<float> metis_n = SGNLperm_metis_n;
    static constexpr ReorderCallbackT<float> metis_e = SGNLperm_metis_e;
    static constexpr ReorderCallbackT<float> rcm = SSPDperm_rcm;
    static constexpr ReorderCallbackT<float> mmd = SGNLperm_mmd;
    static constexpr ReorderCallbackT<float> amf = SGNLperm_amf;
};

// The fine/coarse members on the graph orderings, plain and test-vector
// form, per build.
template <class R> struct FcOrderingBuilds;

template <> struct FcOrderingBuilds<double> {
    // Each ordering has its fc and fcv forms side by side. All of them are SYM builds, also where
    // the plain ordering is not: rcm is DSPDperm_rcm, but rcm_fc is DSYMperm_rcm_fc.
    static constexpr ReorderCallbackT<double> metis_n_fc = DSYMperm_metis_n_fc, metis_n_fcv = DSYMperm_metis_n_fcv;
    static constexpr ReorderCallbackT<double> metis_e_fc = DSYMperm_metis_e_fc, metis_e_fcv = DSYMperm_metis_e_fcv;
    static constexpr ReorderCallbackT<double> rcm_fc = DSYMperm_rcm_fc, rcm_fcv = DSYMperm_rcm_fcv;
    static constexpr ReorderCallbackT<double> amf_fc = DSYMperm_amf_fc, amf_fcv = DSYMperm_amf_fcv;
    static constexpr ReorderCallbackT<double> mmd_fc = DSYMperm_mmd_fc, mmd_fcv = DSYMperm_mmd_fcv;
};

template <> struct FcOrderingBuilds<float> {
    static constexpr ReorderCallbackT<float> metis_n_fc = SSYMperm_metis_n_fc, metis_n_fcv = SSYMperm_metis_n_fcv;
    static constexpr ReorderCallbackT<float> metis_e_fc = SSYMperm_metis_e_fc, metis_e_fcv = SSYMperm_metis_e_fcv;
    static constexpr ReorderCallbackT<float> rcm_fc = SSYMperm_rcm_fc, rcm_fcv = SSYMperm_rcm_fcv;
    static constexpr ReorderCallbackT<float> amf_fc = SSYMperm_amf_fc, amf_fcv = SSYMperm_amf_fcv;
    static constexpr ReorderCallbackT<float> mmd_fc = SSYMperm_mmd_fc, mmd_fcv = SSYMperm_mmd_fcv;
};

}  // namespace korvane

namespace korvane {

// The constrained callbacks (indexvector given), per build.
template <class R> struct ConstrainedBuilds;

template <> struct ConstrainedBuilds<double> {
    // The unconstrained counterparts are spread over two tables: amd, null and pp in
    // ReorderBuilds, amf and the two metis forms in GraphOrderingBuilds. This table has no entry
    // for rcm, mmd or the fine/coarse forms.
    static constexpr ReorderCallbackT<double> camd = DGNLperm_camd;
    static constexpr ReorderCallbackT<double> camf = DGNLperm_camf;
    static constexpr ReorderCallbackT<double> cnull = DGNLperm_cnull;
    static constexpr ReorderCallbackT<double> cpp = DSPDperm_cpp;
    static constexpr ReorderCallbackT<double> cmetis_n = DGNLperm_cmetis_n;
    static constexpr ReorderCallbackT<double> cmetis_e = DGNLperm_cmetis_e;
};

// A callback put in the wrong slot of the same scalar type still compiles if its signature
// matches, so check each line against its double twin when editing.
template <> struct ConstrainedBuilds<float> {
    static constexpr ReorderCallbackT<float> camd = SGNLperm_camd;
    static constexpr ReorderCallbackT<float> camf = SGNLperm_camf;
    static constexpr ReorderCallbackT<float> cnull = SGNLperm_cnull;
    static constexpr ReorderCallbackT<float> cpp = SSPDperm_cpp;
    static constexpr ReorderCallbackT<float> cmetis_n = SGNLperm_cmetis_n;
    static constexpr ReorderCallbackT<float> cmetis_e = SGNLperm_cmetis_e;
};

}  // namespace korvane
