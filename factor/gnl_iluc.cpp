// Plain Crout ILU of a general sparse matrix: dgnliluc_ and sgnliluc_.
//
// Step K gathers column K of L (rows below K, read column-wise through row
// lists of A) and row K of U, updates both from the finished steps through
// the Crout queues, stores them unreduced, estimates the inverse growth,
// drops and limits the fill, and closes the gap between column and row.
#include <cmath>
#include <cstdio>

#include "core/eformat.h"
#include "core/sort.h"
#include "core/warnings.h"
#include "factor/crout_updates.h"
#include "factor/gnl_iluc_internal.h"
#include "factor/gnl_kernels.h"

namespace korvane {

namespace {

using Int = std::int64_t;

constexpr Int kDropType = 0x1, kPivotType = 0x2, kScType = 0x4, kInvInfo = 0x8,
              kImproved = 0x10, kMilu = 0x20;

// Zero-pivot replacement, formed in double precision and rounded once.
template <class R> R shifted_pivot(R droptol, R g) {
    return static_cast<R>((static_cast<double>(droptol) + 1e-4) * static_cast<double>(g));
}

template <class R>
void gnl_iluc(Int n, R *a, Int *ja, const Int *ia, Int lfil, R droptol, Int optbits, R *alu,
              Int *jlu, Int *ustart, Int fillcap, R *dwork, Int *iwork, Int *ierr) {
    R *A = a - 1, *al = alu - 1, *dw = dwork - 1;
    Int *JA = ja - 1, *jl = jlu - 1, *us = ustart - 1, *iw = iwork - 1;
    const Int *IA = ia - 1;
    const bool droptype = optbits & kDropType, pivottype = optbits & kPivotType,
               sctype = optbits & kScType, invinfo = optbits & kInvInfo,
               improved = optbits & kImproved, milu = optbits & kMilu;
    const bool running = droptype && !invinfo;

    if (lfil < 0) {
        *ierr = -4;
        return;
    }
    // 1-based slices of iwork and dwork
    Int *marker = iw, *list = iw + n, *head = iw + 2 * n, *link = iw + 3 * n, *rpos = iw + 4 * n;
    Int *qL = iw + 5 * n, *qU = iw + 6 * n, *cntL = iw + 7 * n, *cntU = iw + 8 * n;
    Int *qL2 = iw + 9 * n, *qU2 = iw + 10 * n;
    Int *lend1 = link, *uend1 = rpos, *lcur = marker, *ucur = head;
    Int *lcur2 = cntL, *ucur2 = cntU;
    R *w = dw, *yL = dw + n, *yU = dw + 2 * n, *zL = dw + 3 * n, *zU = dw + 4 * n;
    Int *jl1 = jl + 1;  // jl1[j] = jlu(j+1)

    for (Int i = 1; i <= n; ++i) {
        Int len = IA[i + 1] - IA[i];
        if (len <= 0) {
            *ierr = -1;
            return;
        }
        qsort_by_key<R>(&A[IA[i]], &JA[IA[i]], &list[1], len);
        if (JA[IA[i]] < 1 || JA[IA[i + 1] - 1] > n) {
            *ierr = -1;
            return;
        }
        marker[i] = 0;
        qL[i] = 0;
        qU[i] = 0;
        w[i] = 0;
    }
    if (running) {
        for (Int i = 1; i <= n; ++i) {
            yL[i] = yU[i] = 0;
            cntL[i] = cntU[i] = 0;
            if (improved) zL[i] = zU[i] = 0;
        }
    }
    if (sctype)
        for (Int i = 1; i <= n; ++i) qL2[i] = qU2[i] = 0;
    for (Int i = 1; i <= n; ++i) head[i] = 0;
    // row lists of the strict lower triangle of A
    for (Int i = 1; i <= n; ++i) {
        const Int c = JA[IA[i]];
        if (c < i) {
            rpos[i] = IA[i];
            link[i] = head[c];
            head[c] = i;
        }
    }
    for (Int i = 1; i <= n; ++i) {
        al[i] = 0;
        for (Int q = IA[i]; q < IA[i + 1]; ++q) {
            if (JA[q] >= i) {
                if (JA[q] == i) al[i] = A[q];
                break;
            }
        }
    }
    jl[1] = n + 2;
    if (fillcap <= n) {
        *ierr = -2;
        return;
    }
    Int shifted = 0;
    const R zero = 0;

    for (Int K = 1; K <= n; ++K) {
        // a. column K of A below the diagonal
        Int len = 0;
        Int i = head[K];
        while (i > 0) {
            const Int next = link[i];
            ++len;
            marker[i] = len;
            list[len] = i;
            w[i] = A[rpos[i]];
            rpos[i] += 1;
            if (rpos[i] < IA[i + 1] && JA[rpos[i]] < i) {
                const Int c = JA[rpos[i]];
                link[i] = head[c];
                head[c] = i;
            }
            i = next;
        }
        // b. updates of the L column from the U rows whose cursor is at K
        if (sctype) {
            ilucupdat(n, K, alu, jlu, jl1 + 1, lend1 + 1, qU2 + 1, ucur2 + 1, lcur + 1,
                      marker + 1, &len, w + 1);
            ilucupdat(n, K, alu, jlu, uend1 + 1, ustart, qU + 1, ucur + 1, lcur2 + 1,
                      marker + 1, &len, w + 1);
        }
        ilucupdat(n, K, alu, jlu, uend1 + 1, lend1 + 1, qU + 1, ucur + 1, lcur + 1, marker + 1, &len, w + 1);
        // c. room for the unreduced column
        us[K] = jl[K] + len;
        if (jl[K] + len - 1 > fillcap) {
            *ierr = -2;
            return;
        }
        // d. pivot
        R d = al[K];
        R g = std::fabs(d);
        for (Int q = 1; q <= len; ++q) g = std::fmax(g, std::fabs(w[list[q]]));
        if (d == zero) {
            ++shifted;
            if (pivottype) {
                *ierr = K;
                return;
            }
            // an empty column gives no scale: use 1 so the pivot stays nonzero
            d = shifted_pivot<R>(droptol, g == zero ? R(1) : g);
            al[K] = d;
        }
        const R r = 1 / d;
        // e. store the unreduced column
        const Int lb = jl[K];
        for (Int q = 1; q <= len; ++q) {
            const Int c = list[q];
            jl[lb + q - 1] = c;
            al[lb + q - 1] = w[c];
            w[c] = 0;
            marker[c] = 0;
        }
        const Int lenL = len;
        // f. L estimator
        if (running)
            gnl_iluc_forward_estimate<R>(K, r, jlu, alu, lb, lb + lenL, yL + 1,
                                         improved ? zL + 1 : nullptr, cntL + 1, improved);
        // g. row K of A right of the diagonal
        len = 0;
        for (Int q = IA[K]; q < IA[K + 1]; ++q) {
            const Int c = JA[q];
            if (c <= K) continue;
            ++len;
            marker[c] = len;
            list[len] = c;
            w[c] = A[q];
        }
        // h. updates of the U row from the L columns whose cursor is at K
        if (sctype) {
            ilucupdat(n, K, alu, jlu, ustart, uend1 + 1, qL2 + 1, lcur2 + 1, ucur + 1,
                      marker + 1, &len, w + 1);
            ilucupdat(n, K, alu, jlu, lend1 + 1, jl1 + 1, qL + 1, lcur + 1, ucur2 + 1,
                      marker + 1, &len, w + 1);
        }
        ilucupdat(n, K, alu, jlu, lend1 + 1, uend1 + 1, qL + 1, lcur + 1, ucur + 1, marker + 1, &len, w + 1);
        // i. room for the unreduced row
        const Int ub = us[K];
        jl[K + 1] = ub + len;
        if (ub + len - 1 > fillcap) {
            *ierr = -3;
            return;
        }
        // j. store the unreduced row; w keeps its values
        for (Int q = 1; q <= len; ++q) {
            const Int c = list[q];
            jl[ub + q - 1] = c;
            al[ub + q - 1] = w[c];
            marker[c] = 0;
        }
        const Int lenU = len;
        // k. U estimator
        if (running)
            gnl_iluc_forward_estimate<R>(K, r, jlu, alu, ub, ub + lenU, yU + 1,
                                         improved ? zU + 1 : nullptr, cntU + 1, improved);
        // l. thresholds
        const R t = std::fabs(d) * droptol;
        R tl = t, tu = t;
        if (running) {
            tl = t / yL[K];
            tu = t / yU[K];
        } else if (droptype && invinfo && !sctype) {
            tl = t / yU[K];
            tu = t / yL[K];
        }
        // Front-to-back drop test: a dropped entry is exchanged with the last
        // one not yet examined. Returns the number kept.
        auto drop_test = [&](Int b, Int cnt, R thr, const R *gw) {
            Int e = b + cnt;
            Int q = b;
            while (q < e) {
                const Int c = jl[q];
                const R v = al[q];
                const R gc = gw ? gw[c] : R(1);
                const bool drop = std::fabs(al[c]) * droptol >= std::fabs(w[c] * r * v) &&
                                  std::fabs(gc * v) <= thr;
                if (drop) {
                    --e;
                    const Int tj = jl[q];
                    jl[q] = jl[e];
                    jl[e] = tj;
                    const R ta = al[q];
                    al[q] = al[e];
                    al[e] = ta;
                } else {
                    ++q;
                }
            }
            return e - b;
        };
        // m. L drop test against the U row in w
        const Int keptL = drop_test(lb, lenL, tl, invinfo ? yL : nullptr);
        for (Int q = ub; q < ub + lenU; ++q) w[jl[q]] = 0;
        // n. L fill limit
        Int LL = keptL < lfil ? keptL : lfil;
        qsplit<R>(&al[lb], &jl[lb], keptL, LL);
        if (milu)
            for (Int q = lb + LL; q < lb + lenL; ++q) al[jl[q]] += al[q];
        // o. L segments
        Int seg1L = LL;
        if (sctype && keptL < lfil) {
            seg1L = keptL;
            const Int failed = lenL - keptL;
            const Int extra = (lfil - keptL) < failed ? (lfil - keptL) : failed;
            qsplit<R>(&al[lb + keptL], &jl[lb + keptL], failed, extra);
            LL = keptL + extra;
        }
        lend1[K] = lb + seg1L;
        qsort_by_key<R>(&al[lb], &jl[lb], &list[1], seg1L);
        qsort_by_key<R>(&al[lb + seg1L], &jl[lb + seg1L], &list[1], LL - seg1L);
        // p. U drop test against L segment 1
        for (Int q = lb; q < lb + seg1L; ++q) w[jl[q]] = al[q];
        const Int keptU = drop_test(ub, lenU, tu, invinfo ? yU : nullptr);
        for (Int q = lb; q < lb + seg1L; ++q) w[jl[q]] = 0;
        // q. U fill limit
        Int LU = keptU < lfil ? keptU : lfil;
        qsplit<R>(&al[ub], &jl[ub], keptU, LU);
        if (milu)
            for (Int q = ub + LU; q < ub + lenU; ++q) al[K] += al[q];
        // r. reciprocal pivot
        al[K] = 1 / al[K];
        // s. second segments of U
        Int seg1U = LU;
        if (sctype) {
            if (milu) {
                R s1 = 0, s2 = 0;
                for (Int q = ub; q < ub + LU; ++q) s1 += al[q];
                for (Int q = ub + LU; q < ub + lenU; ++q) s2 += al[q];
                for (Int q = lb; q < lb + seg1L; ++q) al[jl[q]] += al[q] * s2 * al[K];
                for (Int q = lb + seg1L; q < lb + lenL; ++q) al[jl[q]] += al[q] * s1 * al[K];
            }
            if (keptU < lfil) {
                seg1U = keptU;
                const Int failed = lenU - keptU;
                const Int extra = (lfil - keptU) < failed ? (lfil - keptU) : failed;
                qsplit<R>(&al[ub + keptU], &jl[ub + keptU], failed, extra);
                LU = keptU + extra;
            }
        }
        // t. close the gap between the column and the row
        const Int gap = ub - lb - LL;
        for (Int q = ub; q < ub + LU; ++q) {
            jl[q - gap] = jl[q];
            al[q - gap] = al[q];
        }
        const Int nub = ub - gap;
        us[K] = nub;
        jl[K + 1] = nub + LU;
        uend1[K] = nub + seg1U;
        qsort_by_key<R>(&al[nub], &jl[nub], &list[1], seg1U);
        qsort_by_key<R>(&al[nub + seg1U], &jl[nub + seg1U], &list[1], LU - seg1U);
        // u. diagonal update by merging sorted index lists
        auto merge = [&](Int l0, Int l1, Int u0, Int u1) {
            Int x = l0, y = u0;
            while (x < l1 && y < u1) {
                if (jl[x] < jl[y]) {
                    ++x;
                } else if (jl[x] > jl[y]) {
                    ++y;
                } else {
                    al[jl[x]] -= al[K] * al[x] * al[y];
                    ++x;
                    ++y;
                }
            }
        };
        if (sctype) {
            merge(lb, lend1[K], uend1[K], jl[K + 1]);
            merge(lend1[K], us[K], nub, uend1[K]);
        }
        merge(lb, lend1[K], nub, uend1[K]);
        // v. queues
        crout_queue_advance_insert(K, lb, jlu, lend1 + 1, qL + 1, lcur + 1);
        if (sctype) crout_queue_advance_insert(K, lend1[K], jlu, ustart, qL2 + 1, lcur2 + 1);
        crout_queue_advance_insert(K, nub, jlu, uend1 + 1, qU + 1, ucur + 1);
        if (sctype) crout_queue_advance_insert(K, uend1[K], jlu, jl1 + 1, qU2 + 1, ucur2 + 1);
    }
    // 6. remove the second segments
    if (sctype) {
        Int D = 0;
        for (Int k = 1; k <= n; ++k) {
            const Int lb = jl[k], le = lend1[k], ub = us[k], ue = uend1[k], end = jl[k + 1];
            for (Int q = lb; q < le; ++q) {
                jl[q - D] = jl[q];
                al[q - D] = al[q];
            }
            jl[k] = lb - D;
            D += ub - le;
            for (Int q = ub; q < ue; ++q) {
                jl[q - D] = jl[q];
                al[q - D] = al[q];
            }
            us[k] = ub - D;
            D += end - ue;
        }
        jl[n + 1] -= D;
    }
    // 7. backward estimation of L, then U
    if (running) {
        gnl_iluc_backward_estimate<R>(n, jlu, ustart, jlu, alu, yL + 1,
                                      improved ? zL + 1 : nullptr, cntL + 1, head + 1, qL + 1,
                                      rpos + 1, marker + 1, w + 1, improved);
        gnl_iluc_backward_estimate<R>(n, ustart, jl1 + 1, jlu, alu, yU + 1,
                                      improved ? zU + 1 : nullptr, cntU + 1, head + 1, qL + 1,
                                      rpos + 1, marker + 1, w + 1, improved);
        for (Int q = 1; q <= n; ++q) w[q] = 0;
    }
    *ierr = 0;
    if (!pivottype && shifted > 0 && warning_enabled(Warning::ZeroPivotsShifted)) {
        std::printf("!!! Warning: %s zero pivots occured and have been shifted away!!!\n",
                    format_i(shifted, 6).c_str());
        std::fflush(stdout);
    }
}

}  // namespace

}  // namespace korvane

extern "C" {

void dgnliluc_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia, std::int64_t *lfil,
               double *droptol, std::int64_t *optbits, double *alu, std::int64_t *jlu,
               std::int64_t *ustart, std::int64_t *fillcap, double *dwork, std::int64_t *iwork,
               std::int64_t *ierr) {
    korvane::gnl_iluc<double>(*n, a, ja, ia, *lfil, *droptol, *optbits, alu, jlu, ustart,
                              *fillcap, dwork, iwork, ierr);
}

void sgnliluc_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia, std::int64_t *lfil,
               float *droptol, std::int64_t *optbits, float *alu, std::int64_t *jlu,
               std::int64_t *ustart, std::int64_t *fillcap, float *dwork, std::int64_t *iwork,
               std::int64_t *ierr) {
    korvane::gnl_iluc<float>(*n, a, ja, ia, *lfil, *droptol, *optbits, alu, jlu, ustart,
                             *fillcap, dwork, iwork, ierr);
}

}  // extern "C"
