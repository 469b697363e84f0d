// Inverse estimators of the plain Crout ILU kernel (gnl_iluc.cpp).
#pragma once

#include <cstdint>

namespace korvane {

// Running (forward) estimator over the stored part [b, e) of step k (indices
// in jlu, values in alu), r = 1/d_k. y, z, m are 1-based slices (z only with
// improved). Leaves max(1, e) (damped) in y(k).
template <class R>
void gnl_iluc_forward_estimate(std::int64_t k, R r, const std::int64_t *jlu, const R *alu,
                               std::int64_t b, std::int64_t e, R *y, R *z, std::int64_t *m,
                               bool improved);

// Backward estimation over the stored parts of all steps: part j is
// [start(j), stop(j)) of jlu/alu. y, z, mcnt per index; heads, links, cursor,
// collected and vals are scratch slices of n entries (vals real). 1-based.
template <class R>
void gnl_iluc_backward_estimate(std::int64_t n, const std::int64_t *start, const std::int64_t *stop,
                                const std::int64_t *jlu, const R *alu, R *y, R *z,
                                std::int64_t *mcnt, std::int64_t *heads, std::int64_t *links,
                                std::int64_t *cursor, std::int64_t *collected, R *vals,
                                bool improved);

}  // namespace korvane
