// Aggressive post-dropping of finished factor rows of the SPD level kernel.
//
// Rows 1..m of the factor (rows of D*L^T in jlu/alu, segment 1 from jlu(g) to
// segend(g)-1 with an exempt prefix of keep1(g) entries, and with sctype > 0
// segment 2 from segend(g) to jlu(g+1)-1 with keep2(g) exempt entries) lose
// their small entries of column <= m; the rows are compacted in place and
// jlu, segend, pos1, pos2 follow. Both routines print their count.
#pragma once

#include <cstdint>

extern "C" {
// Entry dropped when |value| <= (tol/divisor)/cnt.
void dspdaggressivedropping_(std::int64_t *n, std::int64_t *m, double *alu, std::int64_t *jlu,
                             std::int64_t *segend, std::int64_t *pos1, std::int64_t *pos2,
                             std::int64_t *keep1, std::int64_t *keep2, double *divisor, double *tol,
                             std::int64_t *sctype);
void sspdaggressivedropping_(std::int64_t *n, std::int64_t *m, float *alu, std::int64_t *jlu,
                             std::int64_t *segend, std::int64_t *pos1, std::int64_t *pos2,
                             std::int64_t *keep1, std::int64_t *keep2, float *divisor, float *tol,
                             std::int64_t *sctype);
// Entry dropped when |value| * wt(column) <= tol/cnt.
void dspdfaggressivedroppin_(std::int64_t *n, std::int64_t *m, double *alu, std::int64_t *jlu,
                             std::int64_t *segend, std::int64_t *pos1, std::int64_t *pos2,
                             std::int64_t *keep1, std::int64_t *keep2, double *wt, double *tol,
                             std::int64_t *sctype);
void sspdfaggressivedroppin_(std::int64_t *n, std::int64_t *m, float *alu, std::int64_t *jlu,
                             std::int64_t *segend, std::int64_t *pos1, std::int64_t *pos2,
                             std::int64_t *keep1, std::int64_t *keep2, float *wt, float *tol,
                             std::int64_t *sctype);
}

namespace korvane {

// wt == nullptr: threshold (tol/divisor)/cnt on |value| (first routine);
// otherwise threshold tol/cnt on |value|*wt(column) (second routine).
// Returns the number of dropped entries (the routine prints it).
template <class R>
std::int64_t spd_aggressive_drop(std::int64_t m, R *alu, std::int64_t *jlu, std::int64_t *segend,
                                 std::int64_t *pos1, std::int64_t *pos2, const std::int64_t *keep1,
                                 const std::int64_t *keep2, R divisor, const R *wt, R tol,
                                 bool sctype);

}  // namespace korvane
