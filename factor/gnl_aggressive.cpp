// Aggressive post-dropping of the general factor (see gnl_aggressive.h).
#include "factor/gnl_aggressive.h"

#include <cmath>
#include <cstdio>

#include "core/eformat.h"
#include "factor/gnl_kernels.h"

namespace korvane {

using Int = std::int64_t;

// Compacts in a single forward pass. D counts the entries dropped so far, and each survivor moves
// down by the current D, so a write never lands on an entry still to be read. The segments must
// therefore be visited in storage order, L1, L2, U1, U2, for increasing k.
template <class R>
Int gnl_aggressive_drop(Int m, R *alu, Int *jlu, const GnlSegmentsView &sg, R divl, R divu,
                        const R *wtl, const R *wtu, R tol, bool sctype) {
    R *al = alu - 1;
    Int *jl = jlu - 1;
    Int *us = sg.ustart - 1, *ls = sg.lsegend - 1, *ue = sg.usegend - 1;
    Int *lp1 = sg.lpos1 - 1, *lp2 = sg.lpos2 - 1, *up1 = sg.upos1 - 1, *up2 = sg.upos2 - 1;
    const Int *lk1 = sg.lkeep1 - 1, *lk2 = sg.lkeep2 - 1, *uk1 = sg.ukeep1 - 1,
              *uk2 = sg.ukeep2 - 1;
    // wtl alone selects the mode; when it is given, wtu must be given too, and the divisors are
    // ignored.
    const bool weighted = wtl != nullptr;
    // The pointer stays null in the unweighted mode because the segment code tests it to choose
    // the criterion.
    const R *wl = weighted ? wtl - 1 : nullptr;
    const R *wu = weighted ? wtu - 1 : nullptr;
    const R baseL = weighted ? tol : tol / divl;
    const R baseU = weighted ? tol : tol / divu;
    Int D = 0;
    // Moves the exempt prefix of [b, e) down by D, then drops the small tested
    // entries of an index <= m and moves the others down.
    auto segment = [&](Int b, Int e, Int q, R base, const R *w) {
        for (Int p = b; p < b + q; ++p) {
            jl[p - D] = jl[p];
            al[p - D] = al[p];
        }
        // The tolerance is shared among the c tested entries, so the dropped magnitudes of one
        // segment add up to at most about base. Example: base 0.1, ten entries and a prefix of 2
        // give c = 8 and t = 0.0125. The guard avoids a division by zero when the prefix fills the
        // segment.
        const Int c = e - b - q;
        const R t = c >= 1 ? base / static_cast<R>(c) : base;
        for (Int p = b + q; p < e; ++p) {
            const Int i = jl[p];
            // weights exist only for indices up to m
            if (i <= m && (w ? std::fabs(al[p]) * w[i] : std::fabs(al[p])) <= t) {
                ++D;
            } else {
                jl[p - D] = i;
                al[p - D] = al[p];
            }
        }
    };
    for (Int k = 1; k <= m; ++k) {
        // The old bounds are read before any is rewritten; jlu(k+1) is still the old value here,
        // since step k changes only the pointer jlu(k).
        const Int lb = jl[k], lend = ls[k], ust = us[k], uend = ue[k], kend = jl[k + 1];
        const Int D0 = D;
        segment(lb, lend, lk1[k], baseL, wl);
        const Int Dl1 = D;
        jl[k] = lb - D0;
        // The position moves by the drops up to the end of its segment, as the segment end does,
        // and not by D0 like the segment start.
        lp1[k] -= D;
        // Without sctype the second segments are not moved, so they have to be empty: lsegend(k) =
        // ustart(k) and usegend(k) = jlu(k+1).
        if (sctype) {
            segment(lend, ust, lk2[k], baseL, wl);
            lp2[k] -= D;
        }
        // Each bound moves by the drops made ahead of it. Example: with D0 = 2, one drop in L1 and
        // three in L2, jlu(k) moves by 2, lsegend(k) by 3 and ustart(k) by 6.
        ls[k] = lend - Dl1;
        const Int D1 = D;
        segment(ust, uend, uk1[k], baseU, wu);
        us[k] = ust - D1;
        up1[k] -= D;
        const Int D2 = D;
        if (sctype) {
            segment(uend, kend, uk2[k], baseU, wu);
            up2[k] -= D;
        }
        ue[k] = uend - D2;
    }
    // The loop has rewritten the starts of 1..m only, so the end pointer is closed here.
    if (m >= 0) jl[m + 1] -= D;
    if (weighted)
        std::printf("additional %s entries discarded\n", format_i(D, 6).c_str());
    else
        std::printf("%s entries discarded\n", format_i(D, 6).c_str());
    std::fflush(stdout);
    return D;
}

template Int gnl_aggressive_drop<double>(Int, double *, Int *, const GnlSegmentsView &, double,
                                         double, const double *, const double *, double, bool);
template Int gnl_aggressive_drop<float>(Int, float *, Int *, const GnlSegmentsView &, float,
                                        float, const float *, const float *, float, bool);

}  // namespace korvane

namespace {

using korvane::GnlSegmentsView;
using Int = std::int64_t;

// The braces fill the struct by position, so this order must match its member declarations.
GnlSegmentsView view(Int *ustart, Int *lsegend, Int *usegend, Int *lpos1, Int *lpos2,
                     Int *upos1, Int *upos2, Int *lkeep1, Int *lkeep2, Int *ukeep1,
                     Int *ukeep2) {
    return GnlSegmentsView{ustart, lsegend, usegend, lpos1, lpos2, upos1,
                           upos2,  lkeep1,  lkeep2,  ukeep1, ukeep2};
}

}  // namespace

extern "C" {

// The null weights select the thresholds based on the divisors. The returned count is discarded,
// so a caller of this entry sees it only in the printed line.
void dgnlaggressivedropping_(Int *, Int *m, double *alu, Int *jlu, Int *ustart, Int *lsegend,
                             Int *usegend, Int *lpos1, Int *lpos2, Int *upos1, Int *upos2,
                             Int *lkeep1, Int *lkeep2, Int *ukeep1, Int *ukeep2, double *divisorl,
                             double *divisoru, double *tol, Int *sctype) {
    korvane::gnl_aggressive_drop<double>(
        *m, alu, jlu,
        view(ustart, lsegend, usegend, lpos1, lpos2, upos1, upos2, lkeep1, lkeep2, ukeep1, ukeep2),
        *divisorl, *divisoru, nullptr, nullptr, *tol, *sctype > 0);
}
void sgnlaggressivedropping_(Int *, Int *m, float *alu, Int *jlu, Int *ustart, Int *lsegend,
                             Int *usegend, Int *lpos1, Int *lpos2, Int *upos1, Int *upos2,
                             Int *lkeep1, Int *lkeep2, Int *ukeep1, Int *ukeep2, float *divisorl,
                             float *divisoru, float *tol, Int *sctype) {
    korvane::gnl_aggressive_drop<float>(
        *m, alu, jlu,
        view(ustart, lsegend, usegend, lpos1, lpos2, upos1, upos2, lkeep1, lkeep2, ukeep1, ukeep2),
        *divisorl, *divisoru, nullptr, nullptr, *tol, *sctype > 0);
}
// The weights replace the divisors here; the 1.0 values are placeholders that the weighted mode
// does not use.
void dgnlfaggressivedroppin_(Int *, Int *m, double *alu, Int *jlu, Int *ustart, Int *lsegend,
                             Int *usegend, Int *lpos1, Int *lpos2, Int *upos1, Int *upos2,
                             Int *lkeep1, Int *lkeep2, Int *ukeep1, Int *ukeep2, double *wtl,
                             double *wtu, double *tol, Int *sctype) {
    korvane::gnl_aggressive_drop<double>(
        *m, alu, jlu,
        view(ustart, lsegend, usegend, lpos1, lpos2, upos1, upos2, lkeep1, lkeep2, ukeep1, ukeep2),
        1.0, 1.0, wtl, wtu, *tol, *sctype > 0);
}
void sgnlfaggressivedroppin_(Int *, Int *m, float *alu, Int *jlu, Int *ustart, Int *lsegend,
                             Int *usegend, Int *lpos1, Int *lpos2, Int *upos1, Int *upos2,
                             Int *lkeep1, Int *lkeep2, Int *ukeep1, Int *ukeep2, float *wtl,
                             float *wtu, float *tol, Int *sctype) {
    korvane::gnl_aggressive_drop<float>(
        *m, alu, jlu,
        view(ustart, lsegend, usegend, lpos1, lpos2, upos1, upos2, lkeep1, lkeep2, ukeep1, ukeep2),
        1.0f, 1.0f, wtl, wtu, *tol, *sctype > 0);
}

}  // extern "C"
