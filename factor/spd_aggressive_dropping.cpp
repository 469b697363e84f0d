// Aggressive post-dropping of finished factor rows (see spd_aggressive_dropping.h).
#include "factor/spd_aggressive_dropping.h"

#include <cmath>
#include <cstdio>

namespace korvane {

using Int = std::int64_t;

// Removes small entries from rows 1..m and closes the gaps in a single forward sweep. D counts the
// entries dropped so far and is also the distance every later entry moves down, so both segments
// of all rows share it and rows must be visited in order. Each segment gets its own threshold,
// with the tolerance divided by its count of non-exempt entries. The four Fortran-callable
// wrappers choose the weighted or the unweighted test and print the returned count.
template <class R>
Int spd_aggressive_drop(Int m, R *alu, Int *jlu, Int *segend, Int *pos1, Int *pos2,
                        const Int *keep1, const Int *keep2, R divisor, const R *wt, R tol,
                        bool sctype) {
    R *al = alu - 1;
    Int *jl = jlu - 1, *se = segend - 1, *p1 = pos1 - 1, *p2 = pos2 - 1;
    const Int *k1 = keep1 - 1, *k2 = keep2 - 1;
    const R *w = wt ? wt - 1 : nullptr;
    const R base = wt ? tol : tol / divisor;
    Int D = 0;
    // Moves the exempt prefix [s, s+keep) down by D, then drops the small
    // entries of [s+keep, e) with a column <= m and moves the others down.
    auto segment = [&](Int s, Int keep, Int e) {
        for (Int q = s; q < s + keep; ++q) {
            jl[q - D] = jl[q];
            al[q - D] = al[q];
        }
        // Exempt entries do not count towards cnt, but entries with a column above m do. With base
        // 0.01 and four candidates T is 0.0025, so the entries dropped from one segment sum to at
        // most base.
        const Int cnt = e - s - keep;
        const R T = cnt > 0 ? base / static_cast<R>(cnt) : base;
        for (Int q = s + keep; q < e; ++q) {
            const Int c = jl[q];
            // The weight is read before the column test, so wt must also cover columns above m.
            const R v = w ? std::fabs(al[q]) * w[c] : std::fabs(al[q]);
            if (v <= T && c <= m) {
                ++D;
            } else {
                jl[q - D] = c;
                al[q - D] = al[q];
            }
        }
    };
    for (Int g = 1; g <= m; ++g) {
        // The next row's start is read here, before its own pass rewrites it.
        const Int start = jl[g], end1 = se[g], next = jl[g + 1];
        const Int before = D;
        segment(start, k1[g], end1);
        // The start moves only by the drops of earlier rows. If those dropped 2 and this row drops
        // 3, the start moves by 2 and the segment end by 5.
        jl[g] = start - before;
        // pos1 moves by all drops up to the end of segment 1, which fits only if nothing at or
        // behind pos1 in that segment was dropped.
        p1[g] -= D;
        se[g] = end1 - D;
        if (sctype) {
            segment(end1, k2[g], next);
            p2[g] -= D;
        }
    }
    jl[m + 1] -= D;
    return D;
}

template Int spd_aggressive_drop<double>(Int, double *, Int *, Int *, Int *, Int *, const Int *,
                                         const Int *, double, const double *, double, bool);
template Int spd_aggressive_drop<float>(Int, float *, Int *, Int *, Int *, Int *, const Int *,
                                        const Int *, float, const float *, float, bool);

}  // namespace korvane

using korvane::Int;

extern "C" {

void dspdaggressivedropping_(Int *, Int *m, double *alu, Int *jlu, Int *segend, Int *pos1,
                             Int *pos2, Int *keep1, Int *keep2, double *divisor, double *tol,
                             Int *sctype) {
    const Int d = korvane::spd_aggressive_drop<double>(*m, alu, jlu, segend, pos1, pos2, keep1,
                                                       keep2, *divisor, nullptr, *tol, *sctype > 0);
    std::printf("%6lld entries discarded\n", static_cast<long long>(d));
}
void sspdaggressivedropping_(Int *, Int *m, float *alu, Int *jlu, Int *segend, Int *pos1, Int *pos2,
                             Int *keep1, Int *keep2, float *divisor, float *tol, Int *sctype) {
    const Int d = korvane::spd_aggressive_drop<float>(*m, alu, jlu, segend, pos1, pos2, keep1,
                                                      keep2, *divisor, nullptr, *tol, *sctype > 0);
    std::printf("%6lld entries discarded\n", static_cast<long long>(d));
}
void dspdfaggressivedroppin_(Int *, Int *m, double *alu, Int *jlu, Int *segend, Int *pos1,
                             Int *pos2, Int *keep1, Int *keep2, double *wt, double *tol,
                             Int *sctype) {
    // The divisor 1.0 is a placeholder, since a non-null wt makes the kernel ignore it.
    const Int d = korvane::spd_aggressive_drop<double>(*m, alu, jlu, segend, pos1, pos2, keep1,
                                                       keep2, 1.0, wt, *tol, *sctype > 0);
    std::printf("additional %6lld entries discarded\n", static_cast<long long>(d));
}
void sspdfaggressivedroppin_(Int *, Int *m, float *alu, Int *jlu, Int *segend, Int *pos1, Int *pos2,
                             Int *keep1, Int *keep2, float *wt, float *tol, Int *sctype) {
    const Int d = korvane::spd_aggressive_drop<float>(*m, alu, jlu, segend, pos1, pos2, keep1,
                                                      keep2, 1.0f, wt, *tol, *sctype > 0);
    std::printf("additional %6lld entries discarded\n", static_cast<long long>(d));
}

}  // extern "C"
