// Crout queues and sparse row updates shared by the incomplete LDL^T kernels.
//
// Every finished factor row sits in the queue of the column of its cursor
// entry (the first entry not yet passed). qlink(c) is the head of the queue
// of a column c not yet reached and, for a queued row i, the next row of its
// queue. The updates subtract from the dense work row w (with its nonzero
// list in wpos(n+1..n+len) and positions in wpos(1..n)) the contributions of
// the rows queued at column k. All arrays are 1-based (pointer to element 1),
// all arguments by reference; none of the routines returns a status.
#pragma once

#include <cstdint>

extern "C" {
// Advance the queue of column k, then queue row k with its cursor at kstart.
void diluclis_(std::int64_t *n, std::int64_t *k, std::int64_t *kstart, std::int64_t *jlu,
               std::int64_t *qend, std::int64_t *qlink, std::int64_t *qpos);
// Advance the queue of column k only.
void dpiluclis_(std::int64_t *n, std::int64_t *k, std::int64_t *jlu, std::int64_t *qend,
                std::int64_t *qlink, std::int64_t *qpos);
// Same integer code under the names of the single-precision kernels.
void siluclis_(std::int64_t *n, std::int64_t *k, std::int64_t *kstart, std::int64_t *jlu,
               std::int64_t *qend, std::int64_t *qlink, std::int64_t *qpos);
void spiluclis_(std::int64_t *n, std::int64_t *k, std::int64_t *jlu, std::int64_t *qend,
                std::int64_t *qlink, std::int64_t *qpos);

// Update the work row from the queue of column k, skipping a leading entry
// of column k in each contributing range.
void dildlcupdat_(std::int64_t *n, std::int64_t *k, double *alu, std::int64_t *jlu,
                  std::int64_t *qend, std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos,
                  std::int64_t *lo, std::int64_t *wpos, std::int64_t *len, double *w);
void sildlcupdat_(std::int64_t *n, std::int64_t *k, float *alu, std::int64_t *jlu,
                  std::int64_t *qend, std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos,
                  std::int64_t *lo, std::int64_t *wpos, std::int64_t *len, float *w);
// The same without the skip.
void dsildlcupdat_(std::int64_t *n, std::int64_t *k, double *alu, std::int64_t *jlu,
                   std::int64_t *qend, std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos,
                   std::int64_t *lo, std::int64_t *wpos, std::int64_t *len, double *w);
void ssildlcupdat_(std::int64_t *n, std::int64_t *k, float *alu, std::int64_t *jlu,
                   std::int64_t *qend, std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos,
                   std::int64_t *lo, std::int64_t *wpos, std::int64_t *len, float *w);
// As dildlcupdat_, plus a second range per row: lo2(i) .. lo2(i)+cnt2(i)-1.
void dpildlcupdat_(std::int64_t *n, std::int64_t *k, double *alu, std::int64_t *jlu,
                   std::int64_t *qend, std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos,
                   std::int64_t *lo, std::int64_t *wpos, std::int64_t *len, double *w,
                   std::int64_t *lo2, std::int64_t *cnt2);
void spildlcupdat_(std::int64_t *n, std::int64_t *k, float *alu, std::int64_t *jlu,
                   std::int64_t *qend, std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos,
                   std::int64_t *lo, std::int64_t *wpos, std::int64_t *len, float *w,
                   std::int64_t *lo2, std::int64_t *cnt2);

// Second names of the same three updates (one symbol each, not a copy),
// called by the general Crout kernels: dilucupdat_ = dildlcupdat_,
// dsilucupdat_ = dsildlcupdat_, dpilucupdat_ = dpildlcupdat_, and the
// single-precision silucupdat_, ssilucupdat_, spilucupdat_.
void dilucupdat_(std::int64_t *n, std::int64_t *k, double *alu, std::int64_t *jlu, std::int64_t *qend,
                 std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos, std::int64_t *lo,
                 std::int64_t *wpos, std::int64_t *len, double *w);
void silucupdat_(std::int64_t *n, std::int64_t *k, float *alu, std::int64_t *jlu, std::int64_t *qend,
                 std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos, std::int64_t *lo,
                 std::int64_t *wpos, std::int64_t *len, float *w);
void dsilucupdat_(std::int64_t *n, std::int64_t *k, double *alu, std::int64_t *jlu, std::int64_t *qend,
                  std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos, std::int64_t *lo,
                  std::int64_t *wpos, std::int64_t *len, double *w);
void ssilucupdat_(std::int64_t *n, std::int64_t *k, float *alu, std::int64_t *jlu, std::int64_t *qend,
                  std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos, std::int64_t *lo,
                  std::int64_t *wpos, std::int64_t *len, float *w);
void dpilucupdat_(std::int64_t *n, std::int64_t *k, double *alu, std::int64_t *jlu, std::int64_t *qend,
                  std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos, std::int64_t *lo,
                  std::int64_t *wpos, std::int64_t *len, double *w, std::int64_t *lo2, std::int64_t *cnt2);
void spilucupdat_(std::int64_t *n, std::int64_t *k, float *alu, std::int64_t *jlu, std::int64_t *qend,
                  std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos, std::int64_t *lo,
                  std::int64_t *wpos, std::int64_t *len, float *w, std::int64_t *lo2, std::int64_t *cnt2);
}

namespace korvane {

// The general kernels' updates for either real type, by their second names:
// with the skip of a leading entry of column k (ilucupdat), without it
// (silucupdat), and with a second range per row (pilucupdat).
#define KORVANE_GNL_UPDATE(name, R, entry)                                                             \
    inline void name(std::int64_t n, std::int64_t k, R *alu, std::int64_t *jlu, std::int64_t *qend,     \
                     std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos, std::int64_t *lo,       \
                     std::int64_t *wpos, std::int64_t *len, R *w) {                                     \
        entry(&n, &k, alu, jlu, qend, hi, qlink, qpos, lo, wpos, len, w);                               \
    }
KORVANE_GNL_UPDATE(ilucupdat, double, dilucupdat_)
KORVANE_GNL_UPDATE(ilucupdat, float, silucupdat_)
KORVANE_GNL_UPDATE(silucupdat, double, dsilucupdat_)
KORVANE_GNL_UPDATE(silucupdat, float, ssilucupdat_)
#undef KORVANE_GNL_UPDATE
inline void pilucupdat(std::int64_t n, std::int64_t k, double *alu, std::int64_t *jlu, std::int64_t *qend,
                       std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos, std::int64_t *lo,
                       std::int64_t *wpos, std::int64_t *len, double *w, std::int64_t *lo2, std::int64_t *cnt2) {
    dpilucupdat_(&n, &k, alu, jlu, qend, hi, qlink, qpos, lo, wpos, len, w, lo2, cnt2);
}
inline void pilucupdat(std::int64_t n, std::int64_t k, float *alu, std::int64_t *jlu, std::int64_t *qend,
                       std::int64_t *hi, std::int64_t *qlink, std::int64_t *qpos, std::int64_t *lo,
                       std::int64_t *wpos, std::int64_t *len, float *w, std::int64_t *lo2, std::int64_t *cnt2) {
    spilucupdat_(&n, &k, alu, jlu, qend, hi, qlink, qpos, lo, wpos, len, w, lo2, cnt2);
}

// Queue routines (integer only). Arrays are 1-based pointers to element 1.
void crout_queue_advance(std::int64_t k, const std::int64_t *jlu, const std::int64_t *qend,
                         std::int64_t *qlink, std::int64_t *qpos);
void crout_queue_advance_insert(std::int64_t k, std::int64_t kstart, const std::int64_t *jlu,
                                const std::int64_t *qend, std::int64_t *qlink, std::int64_t *qpos);

// Work-row update from the queue of column k. skip: drop a leading entry of
// column k from the range lo..hi-1. lo2/cnt2 may be null (no second range).
template <class R>
void crout_update(std::int64_t n, std::int64_t k, const R *alu, const std::int64_t *jlu,
                  const std::int64_t *qend, const std::int64_t *hi, const std::int64_t *qlink,
                  const std::int64_t *qpos, const std::int64_t *lo, std::int64_t *wpos,
                  std::int64_t *len, R *w, bool skip, const std::int64_t *lo2,
                  const std::int64_t *cnt2);

}  // namespace korvane
