// Crout queues and sparse row updates (see crout_updates.h).
#include "factor/crout_updates.h"

namespace korvane {

using I64 = std::int64_t;

// Each row queued at column k steps its cursor once and is pushed onto the front of the queue of
// the column it now stands at. One array can hold both heads and links because slot c is a head
// until column c is reached and a link once row c is queued. This needs increasing columns in a
// row, so that a moved cursor always stands beyond k.
void crout_queue_advance(I64 k, const I64 *jlu, const I64 *qend, I64 *qlink, I64 *qpos) {
    const I64 *jlu1 = jlu - 1, *qend1 = qend - 1;
    I64 *qlink1 = qlink - 1, *qpos1 = qpos - 1;
    I64 i = qlink1[k];
    while (i > 0) {
        qpos1[i] += 1;
        if (qpos1[i] < qend1[i]) {
            // The push below overwrites the link of row i, so the rest of queue k must be picked
            // up first.
            const I64 next = qlink1[i];
            const I64 c = jlu1[qpos1[i]];
            qlink1[i] = qlink1[c];
            qlink1[c] = i;
            i = next;
        } else {
            i = qlink1[i];  // row i leaves the queues
        }
    }
}

// The advance must come first: until then qlink(k) is the head of queue k, and the insertion
// reuses that slot as the link of row k. Example: row 1 advances from column 3 to the empty queue
// 5, so qlink(5) = 1; inserting row 3 with its first entry in column 5 gives qlink(3) = 1 and
// qlink(5) = 3, and queue 5 reads 3, 1.
void crout_queue_advance_insert(I64 k, I64 kstart, const I64 *jlu, const I64 *qend, I64 *qlink,
                                I64 *qpos) {
    crout_queue_advance(k, jlu, qend, qlink, qpos);
    const I64 *jlu1 = jlu - 1, *qend1 = qend - 1;
    I64 *qlink1 = qlink - 1, *qpos1 = qpos - 1;
    qpos1[k] = kstart;
    // An empty row gets its cursor recorded but joins no queue.
    if (kstart < qend1[k]) {
        const I64 c = jlu1[kstart];
        qlink1[k] = qlink1[c];
        qlink1[c] = k;
    }
}

namespace {

// w -= f * (range lo..hi-1 of a stored row); new columns join the nonzero
// list. Returns the new list length (kept in a register across the loop).
template <class R>
inline I64 scatter_range(I64 lo, I64 hi, R f, const I64 *jlu1, const R *alu1, R *w1, I64 *wpos1,
                         I64 n, I64 m) {
    // At worst every column is new, so the slot behind the list has index at most n + (n - 1) + 1
    // = 2n. With a full list the test fails and the plain loop below runs.
    if (m + (hi - lo) < n) {
        // Whether a column is new is hard to predict, so the list grows
        // without a branch: every column is written to the slot after the
        // list, which a new column then takes. That slot's old value is
        // restored at the end (the test above keeps it inside the list area).
        I64 keep = wpos1[n + m + 1];
        // Example with n = 5, m = 2 and column 4 new: wpos(8) = 4, m becomes 3 and wpos(4) = 3. If
        // column 4 comes again, it is written to wpos(9), but p = 3 leaves m and wpos(4) as they
        // are.
        for (I64 q = lo; q < hi; ++q) {
            const I64 c = jlu1[q];
            const R prod = alu1[q] * f;
            w1[c] -= prod;
            // Membership depends on the position, not the value: a column whose value cancels to
            // zero stays listed.
            const I64 p = wpos1[c];
            const I64 fresh = -static_cast<I64>(p == 0);  // all ones for a new column
            wpos1[n + m + 1] = c;
            m -= fresh;
            wpos1[c] = p | (m & fresh);
            // For a new column this is the old content of the next slot, saved before the next
            // pass overwrites it; otherwise it is c itself, and the mask discards it.
            const I64 next = wpos1[n + m + 1];
            keep = (next & fresh) | (keep & ~fresh);
        }
        wpos1[n + m + 1] = keep;
        return m;
    }
    for (I64 q = lo; q < hi; ++q) {
        const I64 c = jlu1[q];
        const R prod = alu1[q] * f;
        w1[c] -= prod;
        if (wpos1[c] == 0) {
            ++m;
            wpos1[c] = m;
            wpos1[n + m] = c;
        }
    }
    return m;
}

}  // namespace

// Walks queue k without changing it, so it must run before the queue is advanced past k. The list
// length is read from len and written back, which lets several calls for one step add to the same
// work row, as gnl_iluc does. Columns not yet listed must have position zero on entry.
template <class R>
void crout_update(I64 n, I64 k, const R *alu, const I64 *jlu, const I64 *qend, const I64 *hi,
                  const I64 *qlink, const I64 *qpos, const I64 *lo, I64 *wpos, I64 *len, R *w,
                  bool skip, const I64 *lo2, const I64 *cnt2) {
    const R *alu1 = alu - 1;
    const I64 *jlu1 = jlu - 1, *qend1 = qend - 1, *hi1 = hi - 1, *qlink1 = qlink - 1;
    const I64 *qpos1 = qpos - 1, *lo1 = lo - 1;
    I64 *wpos1 = wpos - 1;
    R *w1 = w - 1;
    I64 m = *len;
    for (I64 i = qlink1[k]; i > 0; i = qlink1[i]) {
        const I64 nx = qlink1[i];
        if (nx > 0) {  // the next row's cursor and bounds, while this row is scattered
            __builtin_prefetch(qpos1 + nx);
            __builtin_prefetch(hi1 + nx);
            __builtin_prefetch(alu1 + nx);
        }
        const I64 p = qpos1[i];
        // The bound is tested first, so that an entry belonging to a different range is not taken
        // for column k.
        if (!(p < qend1[i] && jlu1[p] == k)) continue;
        // In gnl_iluc alu(i) already holds the reciprocal pivot and the stored entries are not
        // divided by it, so this product supplies the one division needed. Example: alu(i) = 0.5
        // and an entry 4 at column k give f = 2, and a range entry 3 lowers w by 6.
        const R f = alu1[i] * alu1[p];
        I64 s = lo1[i];
        const I64 e = hi1[i];
        // Column k is the diagonal of this step. Without the skip it would be subtracted in w(k)
        // and join the list. Only the first entry is looked at.
        if (skip && s < e && jlu1[s] == k) ++s;
        m = scatter_range(s, e, f, jlu1, alu1, w1, wpos1, n, m);
        // lo2 may be null, so it is not shifted to base 1 like the other arrays; hence the index i
        // - 1. The skip does not apply to this range.
        if (lo2 != nullptr) {
            const I64 s2 = lo2[i - 1];
            m = scatter_range(s2, s2 + cnt2[i - 1], f, jlu1, alu1, w1, wpos1, n, m);
        }
    }
    *len = m;
}

// The header only declares the template, so the two real types used elsewhere must be instantiated
// here.
template void crout_update<double>(I64, I64, const double *, const I64 *, const I64 *, const I64 *,
                                   const I64 *, const I64 *, const I64 *, I64 *, I64 *, double *,
                                   bool, const I64 *, const I64 *);
template void crout_update<float>(I64, I64, const float *, const I64 *, const I64 *, const I64 *,
                                  const I64 *, const I64 *, const I64 *, I64 *, I64 *, float *,
                                  bool, const I64 *, const I64 *);

}  // namespace korvane

using korvane::I64;

extern "C" {

void diluclis_(I64 *, I64 *k, I64 *kstart, I64 *jlu, I64 *qend, I64 *qlink, I64 *qpos) {
    korvane::crout_queue_advance_insert(*k, *kstart, jlu, qend, qlink, qpos);
}
void dpiluclis_(I64 *, I64 *k, I64 *jlu, I64 *qend, I64 *qlink, I64 *qpos) {
    korvane::crout_queue_advance(*k, jlu, qend, qlink, qpos);
}
void siluclis_(I64 *n, I64 *k, I64 *kstart, I64 *jlu, I64 *qend, I64 *qlink, I64 *qpos) {
    diluclis_(n, k, kstart, jlu, qend, qlink, qpos);
}
void spiluclis_(I64 *n, I64 *k, I64 *jlu, I64 *qend, I64 *qlink, I64 *qpos) {
    dpiluclis_(n, k, jlu, qend, qlink, qpos);
}

// The entries made from this macro differ only in real type and skip flag; the null pointers
// switch off the second range.
#define KORVANE_UPDATE_ENTRY(name, R, skip)                                                       \
    void name(I64 *n, I64 *k, R *alu, I64 *jlu, I64 *qend, I64 *hi, I64 *qlink, I64 *qpos,        \
              I64 *lo, I64 *wpos, I64 *len, R *w) {                                               \
        korvane::crout_update<R>(*n, *k, alu, jlu, qend, hi, qlink, qpos, lo, wpos, len, w, skip, \
                                 nullptr, nullptr);                                               \
    }
KORVANE_UPDATE_ENTRY(dildlcupdat_, double, true)
KORVANE_UPDATE_ENTRY(sildlcupdat_, float, true)
KORVANE_UPDATE_ENTRY(dsildlcupdat_, double, false)
KORVANE_UPDATE_ENTRY(ssildlcupdat_, float, false)
#undef KORVANE_UPDATE_ENTRY

void dpildlcupdat_(I64 *n, I64 *k, double *alu, I64 *jlu, I64 *qend, I64 *hi, I64 *qlink, I64 *qpos,
                   I64 *lo, I64 *wpos, I64 *len, double *w, I64 *lo2, I64 *cnt2) {
    korvane::crout_update<double>(*n, *k, alu, jlu, qend, hi, qlink, qpos, lo, wpos, len, w, true,
                                  lo2, cnt2);
}
void spildlcupdat_(I64 *n, I64 *k, float *alu, I64 *jlu, I64 *qend, I64 *hi, I64 *qlink, I64 *qpos,
                   I64 *lo, I64 *wpos, I64 *len, float *w, I64 *lo2, I64 *cnt2) {
    korvane::crout_update<float>(*n, *k, alu, jlu, qend, hi, qlink, qpos, lo, wpos, len, w, true,
                                 lo2, cnt2);
}

// The same code under the second names that the general Crout kernels use:
// aliases of the symbols above, not copies.
#define KORVANE_SECOND_NAME(name, R, first)                                                        \
    void name(I64 *, I64 *, R *, I64 *, I64 *, I64 *, I64 *, I64 *, I64 *, I64 *, I64 *, R *)      \
        __attribute__((alias(#first)));
// An alias needs its target defined in the same translation unit, under the exact symbol name, so
// these lines must stay with the extern "C" definitions above.
KORVANE_SECOND_NAME(dilucupdat_, double, dildlcupdat_)
KORVANE_SECOND_NAME(silucupdat_, float, sildlcupdat_)
KORVANE_SECOND_NAME(dsilucupdat_, double, dsildlcupdat_)
KORVANE_SECOND_NAME(ssilucupdat_, float, ssildlcupdat_)
#undef KORVANE_SECOND_NAME
void dpilucupdat_(I64 *, I64 *, double *, I64 *, I64 *, I64 *, I64 *, I64 *, I64 *, I64 *, I64 *, double *,
                  I64 *, I64 *) __attribute__((alias("dpildlcupdat_")));
void spilucupdat_(I64 *, I64 *, float *, I64 *, I64 *, I64 *, I64 *, I64 *, I64 *, I64 *, I64 *, float *,
                  I64 *, I64 *) __attribute__((alias("spildlcupdat_")));

}  // extern "C"
