// Inverse-norm estimates of the complete LDL^T kernel: the forward estimate
// of one step (run on the gathered row before the drop test) and the
// backward sweep over the finished factor.
#pragma once

#include <cstdint>

#include "factor/complete_kernel.h"

namespace korvane {

// Forward estimate e_k >= 1 of step k. The gathered row has len entries,
// columns col[0..len) > k and values val[0..len) (row k of D*L^T). y, z and
// cnt are 1-based views (y[c] is the running vector at index c); z is used
// only with st.improved. Uses st.ialdlk; sets y[k] := e_k and returns it.
template <class R>
R complete_forward_estimate(CompleteKernelStateT<R> &st, std::int64_t k, const std::int64_t *col,
                            const R *val, std::int64_t len, R *y, R *z, std::int64_t *cnt);

// Backward sweep over the finished factor (rows 1..n of jlu/alu, alu(j) =
// 1/d_j). Leaves the estimates in dwork(n+1..2n); uses dwork(1..n), with
// improved dwork(2n+1..3n), and iwork(1..5n). Arrays point to element 1.
template <class R>
void complete_backward_estimates(std::int64_t n, const R *alu, const std::int64_t *jlu, R *dwork,
                                 std::int64_t *iwork, bool improved);

}  // namespace korvane
