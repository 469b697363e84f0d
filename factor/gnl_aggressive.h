// Template core of the aggressive post-dropping of the general factor (the
// extern "C" entry points are declared in gnl_kernels.h).
#pragma once

#include <cstdint>

namespace korvane {

// Position and prefix arrays of the four segments of each index k:
// L1 = jlu(k)..lsegend(k)-1, L2 = lsegend(k)..ustart(k)-1,
// U1 = ustart(k)..usegend(k)-1, U2 = usegend(k)..jlu(k+1)-1.
struct GnlSegmentsView {
    std::int64_t *ustart, *lsegend, *usegend;
    std::int64_t *lpos1, *lpos2, *upos1, *upos2;
    const std::int64_t *lkeep1, *lkeep2, *ukeep1, *ukeep2;
};

// wtl == nullptr: thresholds (tol/divl)/c and (tol/divu)/c on |x|;
// otherwise tol/c on |x|*wtl(i) (L) and |x|*wtu(i) (U). Compacts indices
// 1..m in place, prints the count line and returns the count.
template <class R>
std::int64_t gnl_aggressive_drop(std::int64_t m, R *alu, std::int64_t *jlu,
                                 const GnlSegmentsView &sg, R divl, R divu, const R *wtl,
                                 const R *wtu, R tol, bool sctype);

}  // namespace korvane
