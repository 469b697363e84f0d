// The by-reference entry points of the scaling routines, plain and
// constrained, of one twin, for the scaling tests of both twins.
#pragma once

#include "reorder/cscaling.h"
#include "reorder/scaling.h"

namespace korvane::test {

// Picks the routines of one precision by type, so a test templated on R names each routine once:
// ScalingEntry<R>::rnrms is drnrms_ for double and srnrms_ for float. The primary template is only
// declared, which makes another R a compile error instead of a silent default.
template <class R> struct ScalingEntry;
template <> struct ScalingEntry<double> {
    // With auto each constant takes its type from the routine it names, so no signature has to be
    // repeated here.
    static constexpr auto rnrms = drnrms_;
    static constexpr auto cnrms = dcnrms_;
    static constexpr auto diagmulta = ddiagmulta_;
    static constexpr auto amultdiag = damultdiag_;
    static constexpr auto rowscale = drowscale_;
    static constexpr auto colscale = dcolscale_;
    static constexpr auto spdscale = dspdscale_;
    static constexpr auto symscale = dsymscale_;
    static constexpr auto rowc = drowcscale_;
    static constexpr auto colc = dcolcscale_;
    static constexpr auto rowcp = drowcpscale_;
    static constexpr auto colcp = dcolcpscale_;
    static constexpr auto spdc = dspdcscale_;
    static constexpr auto spdcp = dspdcpscale_;
    static constexpr auto symc = dsymcscale_;
    static constexpr auto symcp = dsymcpscale_;
};
// Must keep the member names of the double specialization: code templated on R builds for both
// types only while a name exists in both.
template <> struct ScalingEntry<float> {
    static constexpr auto rnrms = srnrms_;
    static constexpr auto cnrms = scnrms_;
    static constexpr auto diagmulta = sdiagmulta_;
    static constexpr auto amultdiag = samultdiag_;
    static constexpr auto rowscale = srowscale_;
    static constexpr auto colscale = scolscale_;
    static constexpr auto spdscale = sspdscale_;
    static constexpr auto symscale = ssymscale_;
    static constexpr auto rowc = srowcscale_;
    static constexpr auto colc = scolcscale_;
    static constexpr auto rowcp = srowcpscale_;
    static constexpr auto colcp = scolcpscale_;
    static constexpr auto spdc = sspdcscale_;
    static constexpr auto spdcp = sspdcpscale_;
    static constexpr auto symc = ssymcscale_;
    static constexpr auto symcp = ssymcpscale_;
};

}  // namespace korvane::test
