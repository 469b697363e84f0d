// Complete incomplete LDL^T kernel (see complete_kernel.h).
//
// Step k assembles row k of D*L^T in a dense work row (values dwork(1..n),
// positions iwork(1..n), list iwork(n+1..)) from row k of the matrix and the
// finished rows queued at column k, gathers it into the factor storage,
// drops by a two-sided threshold test, keeps at most lfil entries,
// compensates the discarded ones on the diagonal where asked, and updates
// the running diagonals of the later indices.
//
// iwork layout: 1..n work-row positions / segment-1 cursors of finished
// rows; n+1..2n work-row list and sorting stack; N2 segment-1 queue heads
// and links; N3 segment-1 ends of finished rows / damping counters; N4, N5
// segment-2 queues and cursors (SCTYPE).
#include "factor/complete_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/eformat.h"
#include "core/flags.h"
#include "core/sort.h"
#include "core/warnings.h"
#include "factor/complete_kernel_estimates.h"
#include "factor/crout_updates.h"
#include "factor/kernel_conventions.h"

namespace korvane {

using Int = std::int64_t;

template <class R>
void load_complete_state(CompleteKernelStateT<R> &st, const Int *istate, const R *rstate,
                         const R *rstate2) {
    const Int *is = istate - 1;
    const R *rs = rstate - 1, *rs2 = rstate2 - 1;
    st.k = is[3];
    st.m = is[5];
    st.n2 = is[6];
    st.n3 = is[7];
    st.n4 = is[8];
    st.n5 = is[9];
    st.maxiwk = is[10];
    st.droptype = is[11];
    st.pivottype = is[12];
    st.sctype = is[13];
    st.len = is[14];
    st.zeropivots = is[15];
    st.invinfo = is[16];
    st.milu = is[17];
    st.ensurespd = is[18];
    st.improved = is[19];
    st.umax = rs[1];
    st.xp = rs[5];
    st.xm = rs[6];
    st.splus = rs[7];
    st.sminus = rs[8];
    st.absaldlk = rs[9];
    st.droptolu = rs[10];
    st.sigma = rs[11];
    st.aldlk = rs2[1];
    st.ialdlk = rs2[2];
    st.xchosen = rs2[3];
    st.xincr = rs2[4];
}

template <class R>
void store_complete_state(const CompleteKernelStateT<R> &st, Int *istate, R *rstate, R *rstate2) {
    Int *is = istate - 1;
    R *rs = rstate - 1, *rs2 = rstate2 - 1;
    is[1] = is[2] = is[4] = 0;  // loop positions: the kernel resumes at whole steps
    is[3] = st.k;
    is[5] = st.m;
    is[6] = st.n2;
    is[7] = st.n3;
    is[8] = st.n4;
    is[9] = st.n5;
    is[10] = st.maxiwk;
    is[11] = st.droptype;
    is[12] = st.pivottype;
    is[13] = st.sctype;
    is[14] = st.len;
    is[15] = st.zeropivots;
    is[16] = st.invinfo;
    is[17] = st.milu;
    is[18] = st.ensurespd;
    is[19] = st.improved;
    rs[1] = st.umax;
    rs[2] = rs[3] = rs[4] = 0;
    rs[5] = st.xp;
    rs[6] = st.xm;
    rs[7] = st.splus;
    rs[8] = st.sminus;
    rs[9] = st.absaldlk;
    rs[10] = st.droptolu;
    rs[11] = st.sigma;
    rs2[1] = st.aldlk;
    rs2[2] = st.ialdlk;
    rs2[3] = st.xchosen;
    rs2[4] = st.xincr;
    rs2[5] = rs2[6] = rs2[7] = 0;
}

namespace {

template <class T> T *one_based(T *p) { return p ? p - 1 : p; }

// Shift of an exactly zero pivot: (droptol + 0.0001) * umax, formed in
// double precision; 1 when that is not positive (an empty or all-zero row),
// so that the reciprocal stays finite.
template <class R> R zero_pivot_shift(R droptol, R umax) {
    const R shift = static_cast<R>((static_cast<double>(droptol) + 0.0001) * static_cast<double>(umax));
    return shift > 0 ? shift : R(1);
}

// Balance factor of the ENSURESPD compensation, sqrt(|d_c / d_k|); 1 when
// either running diagonal is zero (or the quotient is not finite), which
// splits the discarded magnitude evenly.
template <class R> R spd_balance(R dc, R dk) {
    const R s = std::sqrt(std::fabs(dc / dk));
    return (s > 0 && std::isfinite(s)) ? s : R(1);
}

void print_console_lines(double umin, double umax, bool warn, Int zeropivots) {
    std::printf("Dmin=%s, Dmax=%s\n", format_e(umin).c_str(), format_e(umax).c_str());
    if (warn && warning_enabled(Warning::ZeroPivotsShifted))
        std::printf("!!! Warning: %s zero pivots occured and have been shifted away!!!\n",
                    format_i(zeropivots, 4).c_str());
    std::fflush(stdout);
}

}  // namespace

template <class R>
void symildlc_kernel(CompleteKernelStateT<R> &st, Int n, R *a, Int *ja, const Int *ia, Int lfil,
                     R droptol, Int optbits, R *alu, Int *jlu, Int &fillcap, R *dwork, Int *iwork,
                     Int &irc, Int &ierr, const CompleteKernelVariant &variant) {
    // 1-based views; an array without entries may come as a null pointer
    R *a1 = one_based(a), *alu1 = one_based(alu), *dw1 = one_based(dwork);
    Int *ja1 = one_based(ja), *jlu1 = one_based(jlu), *iw1 = one_based(iwork);
    const Int *ia1 = one_based(ia);

    auto request = [&](Int code) {
        ierr = KST_STORAGE;
        irc = code;
    };

    const Int entry = irc;
    if (variant.recheck_on_resume) {
        // the storage may still be short: raise the same request again
        const bool short_of_room =
            (entry == REQ_DIAGONAL && fillcap < n) || (entry == REQ_FIRST_ENTRY && fillcap <= n) ||
            (entry == REQ_ROW && jlu1[st.k] - 1 + st.len > fillcap);
        if (short_of_room) {
            request(entry);
            return;
        }
    }
    if (entry == REQ_FIRST_ENTRY) irc = 0;
    if (entry == REQ_DIAGONAL) goto diagonal_part;
    if (entry == REQ_FIRST_ENTRY) goto step_loop;
    if (entry == REQ_ROW) goto resume_row;

    // Checks, sorting of the input rows, clearing.
    if (lfil < 0) {
        ierr = KST_BAD_LFIL;
        irc = 0;
        return;
    }
    if (n <= 0) {  // nothing to factor
        ierr = KST_OK;
        irc = 0;
        fillcap = 0;
        return;
    }
    st = CompleteKernelStateT<R>();
    st.droptype = (optbits & DROPTYPE) != 0;
    st.pivottype = (optbits & PIVOTTYPE) != 0;
    st.sctype = (optbits & SCTYPE) != 0;
    st.invinfo = (optbits & INVINFO) != 0;
    st.improved = (optbits & IMPROVED) != 0;
    st.milu = (optbits & MILU) != 0;
    st.ensurespd = (optbits & ENSURESPD) != 0;
    st.n2 = 2 * n;
    st.n3 = 3 * n;
    st.n4 = 4 * n;
    st.n5 = 5 * n;
    for (Int i = 1; i <= n; ++i) {
        const Int s = ia1[i], e = ia1[i + 1];
        if (e < s) {
            ierr = KST_BAD_INDEX;
            irc = 0;
            return;
        }
        if (e > s) {
            sort_by_key_exact(&a1[s], &ja1[s], &iw1[n + 1], e - s);
            if (ja1[s] < i || ja1[e - 1] > n) {
                ierr = KST_BAD_INDEX;
                irc = 0;
                return;
            }
        }
        iw1[i] = 0;
        iw1[st.n2 + i] = 0;
        dw1[i] = 0;
    }

    // Estimator vectors, damping counters and segment-2 queues.
    if (st.droptype && !st.invinfo) {
        for (Int i = 1; i <= n; ++i) {
            dw1[n + i] = 0;
            iw1[st.n3 + i] = 0;
        }
        if (st.improved)
            for (Int i = 1; i <= n; ++i) dw1[2 * n + i] = 0;
    }
    if (st.sctype)
        for (Int i = 1; i <= n; ++i) iw1[st.n4 + i] = 0;
    st.maxiwk = 0;
    st.zeropivots = 0;
    if (fillcap < n) {
        request(REQ_DIAGONAL);
        return;
    }

diagonal_part:
    // Running diagonals.
    st.maxiwk = std::max(st.maxiwk, n);
    for (Int i = 1; i <= n; ++i) {
        const Int s = ia1[i];
        alu1[i] = (s < ia1[i + 1] && ja1[s] == i) ? a1[s] : R(0);
    }
    jlu1[1] = n + 2;
    if (fillcap <= n) {
        request(REQ_FIRST_ENTRY);
        return;
    }

step_loop:
    // The steps.
    st.maxiwk = std::max(st.maxiwk, n + 1);
    st.k = 1;
    for (; st.k <= n; ++st.k) {
        {
            const Int k = st.k;
            // Scatter row k of the matrix (columns > k).
            Int len = 0;
            for (Int q = ia1[k]; q < ia1[k + 1]; ++q) {
                const Int c = ja1[q];
                if (c <= k) continue;
                ++len;
                iw1[c] = len;
                iw1[n + len] = c;
                dw1[c] = a1[q];
            }
            // Updates from the finished rows queued at column k. With SCTYPE a
            // row's segment-2 entry at column k multiplies the rest of its
            // segment 1 and its segment-1 entry the rest of its segment 2;
            // two segment-2 entries never meet.
            Int *cur1 = &iw1[1], *q1head = &iw1[st.n2 + 1], *end1 = &iw1[st.n3 + 1];
            Int *rowend = &jlu1[2];  // rowend[i-1] = jlu(i+1)
            if (st.sctype) {
                Int *q2head = &iw1[st.n4 + 1], *cur2 = &iw1[st.n5 + 1];
                crout_update<R>(n, k, alu, jlu, rowend, end1, q2head, cur2, cur1, cur1, &len,
                                dwork, true, nullptr, nullptr);
                crout_update<R>(n, k, alu, jlu, end1, rowend, q1head, cur1, cur2, cur1, &len,
                                dwork, true, nullptr, nullptr);
            }
            crout_update<R>(n, k, alu, jlu, end1, end1, q1head, cur1, cur1, cur1, &len, dwork, true,
                            nullptr, nullptr);
            st.len = len;
            // Room for the assembled row.
            jlu1[k + 1] = jlu1[k] + len;
            if (jlu1[k] - 1 + len > fillcap) {
                request(REQ_ROW);
                return;
            }
        }
    resume_row:
        {
            const Int k = st.k, len = st.len, start = jlu1[k];
            // Pivot and largest magnitude.
            st.aldlk = alu1[k];
            st.absaldlk = std::fabs(st.aldlk);
            st.maxiwk = std::max(st.maxiwk, jlu1[k + 1] - 1);
            R umax = st.absaldlk;
            for (Int p = 1; p <= len; ++p) umax = std::max(umax, std::fabs(dw1[iw1[n + p]]));
            st.umax = umax;
            // Zero pivot.
            if (st.aldlk == 0) {
                st.zeropivots += 1;
                if (st.pivottype) {
                    ierr = k;
                    fillcap = st.maxiwk;
                    irc = 0;
                    return;
                }
                st.aldlk = zero_pivot_shift(droptol, umax);
                alu1[k] = st.aldlk;
                st.absaldlk = std::fabs(st.aldlk);
            }
            st.ialdlk = 1 / st.aldlk;
            // Gather the work row into the factor storage (list order).
            for (Int p = 1; p <= len; ++p) {
                const Int c = iw1[n + p];
                jlu1[start + p - 1] = c;
                alu1[start + p - 1] = dw1[c];
                dw1[c] = 0;
                iw1[c] = 0;
            }
            // Drop threshold of the row.
            if (!st.droptype) {
                st.droptolu = droptol * st.absaldlk;
            } else if (!st.invinfo) {
                const R e = complete_forward_estimate(st, k, &jlu1[start], &alu1[start], len,
                                                      &dw1[n], &dw1[2 * n], &iw1[st.n3]);
                st.droptolu = droptol * st.absaldlk / e;
            } else {
                st.droptolu = droptol * st.absaldlk;
                if (!st.sctype) st.droptolu /= dw1[n + k];
            }
            // Drop test: passed entries stay in front, failed ones behind.
            Int end = jlu1[k + 1];
            for (Int p = start; p < end;) {
                const Int c = jlu1[p];
                const R u = alu1[p];
                const R f = st.invinfo ? dw1[n + c] : R(1);
                // a comparison with a NaN drops the entry, or, in the
                // static-state variant, keeps it
                const bool keep =
                    variant.nan_keeps
                        ? !(droptol * std::fabs(alu1[c]) >= std::fabs(u * u * st.ialdlk) &&
                            st.droptolu >= std::fabs(u * f))
                        : (droptol * std::fabs(alu1[c]) < std::fabs(u * u * st.ialdlk) ||
                           st.droptolu < std::fabs(u * f));
                if (keep) {
                    ++p;
                } else {
                    --end;
                    std::swap(jlu1[p], jlu1[end]);
                    std::swap(alu1[p], alu1[end]);
                }
            }
            // Fill limit.
            const Int npass = end - start;
            const Int nkeep = std::max<Int>(0, std::min(lfil, npass));
            if (nkeep < npass) qsplit(&alu1[start], &jlu1[start], npass, nkeep);
            const Int dis = start + nkeep, rend = jlu1[k + 1];
            // Compensation of the discarded entries on the diagonals.
            if (st.ensurespd && !st.sctype) {
                for (Int p = dis; p < rend; ++p) {
                    const Int c = jlu1[p];
                    const R au = std::fabs(alu1[p]);
                    st.sigma = spd_balance(alu1[c], alu1[k]);
                    alu1[c] += au * st.sigma;
                    alu1[k] += au / st.sigma;
                }
            } else if (!st.ensurespd && st.milu) {
                for (Int p = dis; p < rend; ++p) {
                    alu1[k] += alu1[p];
                    alu1[jlu1[p]] += alu1[p];
                }
            }
            alu1[k] = 1 / alu1[k];
            // Segments.
            Int nsec = 0;
            if (st.sctype) {
                if (st.milu) {
                    R s1 = 0, s2 = 0;
                    for (Int p = start; p < dis; ++p) s1 += alu1[p];
                    for (Int p = dis; p < rend; ++p) s2 += alu1[p];
                    s1 *= alu1[k];
                    s2 *= alu1[k];
                    for (Int p = start; p < dis; ++p) alu1[jlu1[p]] += alu1[p] * s2;
                    for (Int p = dis; p < rend; ++p) alu1[jlu1[p]] += alu1[p] * s1;
                }
                if (lfil > npass) {
                    const Int nfail = rend - end;
                    nsec = std::max<Int>(0, std::min(lfil - npass, nfail));
                    if (nsec < nfail) qsplit(&alu1[end], &jlu1[end], nfail, nsec);
                }
            }
            // Sort both segments by column.
            iw1[st.n3 + k] = dis;
            sort_by_key_exact(&alu1[start], &jlu1[start], &iw1[n + 1], nkeep);
            sort_by_key_exact(&alu1[dis], &jlu1[dis], &iw1[n + 1], nsec);
            jlu1[k + 1] = dis + nsec;
            // Running diagonals of the later indices (segment 1 only).
            for (Int p = start; p < dis; ++p) {
                const R u = alu1[p];
                alu1[jlu1[p]] -= alu1[k] * u * u;
            }
            // Queue row k.
            crout_queue_advance_insert(k, start, jlu, &iw1[st.n3 + 1], &iw1[st.n2 + 1], &iw1[1]);
            if (st.sctype)
                crout_queue_advance_insert(k, dis, jlu, &jlu1[2], &iw1[st.n4 + 1],
                                           &iw1[st.n5 + 1]);
        }
    }

    // Squeeze out segment 2.
    if (st.sctype) {
        Int shift = 0, from = jlu1[1];
        for (Int i = 1; i <= n; ++i) {
            const Int e1 = iw1[st.n3 + i], next = jlu1[i + 1];
            const Int to = from - shift;
            if (shift > 0)
                for (Int p = from; p < e1; ++p) {
                    jlu1[p - shift] = jlu1[p];
                    alu1[p - shift] = alu1[p];
                }
            jlu1[i] = to;
            shift += next - e1;
            from = next;
        }
        jlu1[n + 1] = from - shift;
    }

    // Range of the reciprocal pivots, backward estimates, report.
    {
        R umin = alu1[1], umax = alu1[1];
        for (Int i = 2; i <= n; ++i) {
            umin = std::min(umin, alu1[i]);
            umax = std::max(umax, alu1[i]);
        }
        st.umax = umax;
        if (st.droptype && !st.invinfo)
            complete_backward_estimates(n, alu, jlu, dwork, iwork, st.improved != 0);
        ierr = KST_OK;
        print_console_lines(umin, umax, !st.pivottype && st.zeropivots > 0, st.zeropivots);
        fillcap = st.maxiwk;
        irc = 0;
    }
}

template <class R>
void symildlcnosave(Int *n, R *a, Int *ja, Int *ia, Int *lfil, R *droptol, Int *optbits, R *alu,
                    Int *jlu, Int *fillcap, R *dwork, Int *iwork, Int *irc, Int *ierr,
                    Int *istate, R *rstate, R *rstate2, Int *istate2) {
    (void)istate2;
    CompleteKernelStateT<R> st;
    if (*irc == REQ_DIAGONAL || *irc == REQ_FIRST_ENTRY || *irc == REQ_ROW)
        load_complete_state(st, istate, rstate, rstate2);
    symildlc_kernel(st, *n, a, ja, ia, *lfil, *droptol, *optbits, alu, jlu, *fillcap, dwork, iwork,
                    *irc, *ierr);
    if (*irc > 0) store_complete_state(st, istate, rstate, rstate2);
}

#define KORVANE_INSTANTIATE(R)                                                                  \
    template void load_complete_state<R>(CompleteKernelStateT<R> &, const Int *, const R *,     \
                                         const R *);                                            \
    template void store_complete_state<R>(const CompleteKernelStateT<R> &, Int *, R *, R *);    \
    template void symildlc_kernel<R>(CompleteKernelStateT<R> &, Int, R *, Int *, const Int *,   \
                                     Int, R, Int, R *, Int *, Int &, R *, Int *, Int &, Int &,  \
                                     const CompleteKernelVariant &);                           \
    template void symildlcnosave<R>(Int *, R *, Int *, Int *, Int *, R *, Int *, R *, Int *,    \
                                    Int *, R *, Int *, Int *, Int *, Int *, R *, R *, Int *);
KORVANE_INSTANTIATE(double)
KORVANE_INSTANTIATE(float)
#undef KORVANE_INSTANTIATE

}  // namespace korvane

extern "C" {

void dsymildlcnosave_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia,
                      std::int64_t *lfil, double *droptol, std::int64_t *optbits, double *alu,
                      std::int64_t *jlu, std::int64_t *fillcap, double *dwork,
                      std::int64_t *iwork, std::int64_t *irc, std::int64_t *ierr,
                      std::int64_t *istate, double *rstate, double *rstate2,
                      std::int64_t *istate2) {
    korvane::symildlcnosave<double>(n, a, ja, ia, lfil, droptol, optbits, alu, jlu, fillcap,
                                    dwork, iwork, irc, ierr, istate, rstate, rstate2, istate2);
}

void ssymildlcnosave_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia,
                      std::int64_t *lfil, float *droptol, std::int64_t *optbits, float *alu,
                      std::int64_t *jlu, std::int64_t *fillcap, float *dwork,
                      std::int64_t *iwork, std::int64_t *irc, std::int64_t *ierr,
                      std::int64_t *istate, float *rstate, float *rstate2,
                      std::int64_t *istate2) {
    korvane::symildlcnosave<float>(n, a, ja, ia, lfil, droptol, optbits, alu, jlu, fillcap,
                                   dwork, iwork, irc, ierr, istate, rstate, rstate2, istate2);
}

}  // extern "C"
