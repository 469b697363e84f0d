// One pivot step of the multilevel Crout ILU level kernel: gathering and
// updating column K of L and row K of U, the pre-tests, the estimates, and
// the bookkeeping of an accepted or a rejected step.
#include <cmath>

#include "factor/crout_updates.h"
#include "factor/gnl_piluc_internal.h"

namespace korvane {

namespace {

using Int = std::int64_t;

// Stable partition of [b, e): entries of rejected indices first. Returns
// their number. Uses the list segment of iwork and the work row as scratch.
template <class R>
Int rejected_first(const GnlArgs<R> &g, const Int *NC, Int b, Int e, Int *iscr, R *rscr) {
    Int nrej = 0;
    for (Int q = b; q < e; ++q)
        if (NC[g.jlu[q]] > 0) ++nrej;
    if (nrej == 0 || nrej == e - b) return nrej;
    Int f = 0, o = nrej;
    for (Int q = b; q < e; ++q) {
        const Int idx = g.jlu[q];
        const Int t = NC[idx] > 0 ? ++f : ++o;
        iscr[t] = idx;
        rscr[t] = g.alu[q];
    }
    for (Int t = 1; t <= e - b; ++t) {
        g.jlu[b + t - 1] = iscr[t];
        g.alu[b + t - 1] = rscr[t];
        rscr[t] = 0;
    }
    return nrej;
}

// Moves the entries of index K at the cursors of the queue of K into the
// rejected prefix of their segment.
template <class R>
void to_prefix(const GnlArgs<R> &g, Int K, Int *queue, const Int *cursor, const Int *end,
               const Int *start, Int *pre) {
    for (Int k = queue[K]; k > 0; k = queue[k]) {
        const Int c = cursor[k];
        if (!(c < end[k] && g.jlu[c] == K)) continue;
        const Int t = start[k] + pre[k];
        const Int tj = g.jlu[c];
        const R ta = g.alu[c];
        g.jlu[c] = g.jlu[t];
        g.alu[c] = g.alu[t];
        g.jlu[t] = tj;
        g.alu[t] = ta;
        pre[k] += 1;
    }
}

// Subtracts l * u / d for the indices common to two sorted ranges.
template <class R> void diag_merge(const GnlArgs<R> &g, R ialuk, Int l0, Int l1, Int u0, Int u1) {
    Int x = l0, y = u0;
    while (x < l1 && y < u1) {
        if (g.jlu[x] < g.jlu[y]) {
            ++x;
        } else if (g.jlu[x] > g.jlu[y]) {
            ++y;
        } else {
            g.alu[g.jlu[x]] -= g.alu[y] * ialuk * g.alu[x];
            ++x;
            ++y;
        }
    }
}

}  // namespace

template <class R> bool gnl_piluc_step(GnlPilucState<R> &s, const GnlArgs<R> &g, GnlPhase from) {
    const Int n = g.n, K = s.K;
    Int *marker = g.iw, *list = g.S(n);
    Int *N2 = g.S(s.N2), *N3 = g.S(s.N3), *N4 = g.S(s.N4), *N5 = g.S(s.N5), *N6 = g.S(s.N6),
        *N7 = g.S(s.N7), *N8 = g.S(s.N8), *N9 = g.S(s.N9), *N10 = g.S(s.N10);
    Int *NA = g.S(s.NA), *NB = g.S(s.NB), *NC = g.S(s.NC), *ND = g.S(s.ND), *NL = g.S(s.NL),
        *NU = g.S(s.NU), *EL = g.S(s.EL), *EU = g.S(s.EU);
    R *w = g.dw, *nrow = g.D(s.NROW), *ncol = g.D(s.NCOL);
    Int *jl = g.jlu, *us = g.ustart;
    Int *jl1 = jl + 1;  // jl1[k] = jlu(k+1)
    const R cond = g.condest;
    const R guard = gnl_guard<R>();
    auto push_list = [&](Int c, R v) {
        ++s.LEN;
        marker[c] = s.LEN;
        list[s.LEN] = c;
        w[c] = v;
    };
    // 1-based pointers handed to the shared update routine as element 1
    auto e1 = [](Int *x) { return x + 1; };

    if (from == GNL_AT_LOOP) {
        s.SKIP = 0;
        s.LEN = 0;
        // 1. column K of A
        for (Int i = N2[K]; i > 0; i = N3[i]) {
            const Int J = N4[i];
            if (K < i || NC[i] > 0) {
                push_list(i, g.a[J]);
                N7[i] -= 1;
                nrow[i] -= std::fabs(g.a[J]);
            }
        }
        // 2. updates from the finished U rows whose cursor is at K
        if (s.SCTYPE) {
            pilucupdat(n, K, g.alu + 1, jl + 1, jl1 + 1, e1(NB), e1(N10), e1(N8), e1(NA),
                       marker + 1, &s.LEN, w + 1, jl + 1, e1(NL));
            pilucupdat(n, K, g.alu + 1, jl + 1, e1(ND), us + 1, e1(N6), e1(N2), e1(N7),
                       marker + 1, &s.LEN, w + 1, e1(NB), e1(EL));
        }
        pilucupdat(n, K, g.alu + 1, jl + 1, e1(ND), e1(NB), e1(N6), e1(N2), e1(NA),
                   marker + 1, &s.LEN, w + 1, jl + 1, e1(NL));
        // 3. room for the column
        us[K] = jl[K] + s.LEN;
        if (jl[K] + s.LEN - 1 > *g.fillcap && s.AGGRESSIVE) {
            gnl_piluc_drop_in_loop<R>(s, g, K - 1, cond, cond, nullptr, nullptr);
            us[K] = jl[K] + s.LEN;
        }
        from = GNL_AT_LTEST;
    }
    if (from == GNL_AT_LTEST) {
        us[K] = jl[K] + s.LEN;
        if (jl[K] + s.LEN - 1 > *g.fillcap) {
            *g.irc = 1003;
            *g.ierr = -2;
            return false;
        }
        if (s.MAXIWK < us[K] - 1) s.MAXIWK = us[K] - 1;
        // 4. pre-test of the column
        const R d = g.alu[K];
        s.MUM = R(0.25) * std::fabs(d) * cond;
        R sum = 0;
        s.LMAX = std::fabs(d);
        s.DLMAX = 0;
        for (Int q = 1; q <= s.LEN; ++q) {
            const Int i = list[q];
            const R v = std::fabs(w[i]);
            if (v > s.MUM) sum += v;
            if (v > s.LMAX) s.LMAX = v;
            R ax = std::fabs(g.alu[i]);
            if (N7[i] > 0) ax = std::fmax(ax, nrow[i] / static_cast<R>(N7[i]));
            if (ax == R(0))
                s.DLMAX = guard;
            else if (v / ax > s.DLMAX)
                s.DLMAX = v / ax;
        }
        if (d == R(0) || sum > 4 * s.MUM) s.SKIP = -1;
        if (d != R(0)) s.IALUK = 1 / d;
        // 5. store the column
        const Int lb = jl[K];
        for (Int q = 1; q <= s.LEN; ++q) {
            const Int i = list[q];
            jl[lb + q - 1] = i;
            g.alu[lb + q - 1] = w[i];
            w[i] = 0;
            marker[i] = 0;
        }
        // 6. L estimate
        s.ESTL = 1;
        if (s.SKIP == 0)
            s.ESTL = gnl_piluc_estimate<R>(s, g, lb, us[K], g.D(n), s.IMPROVED ? g.D(s.N3) : nullptr,
                                           g.S(s.NE));
        // 7. row K of A
        s.LEN = 0;
        const Int r = g.p[K];
        for (Int q = g.ia[r]; q < g.ia[r + 1]; ++q) {
            const Int c = g.invq[g.ja[q]];
            if (c > K || NC[c] > 0) {
                push_list(c, g.a[q]);
                N8[c] -= 1;
                ncol[c] -= std::fabs(g.a[q]);
            }
        }
        // 8. updates from the finished L columns whose cursor is at K
        if (s.SCTYPE) {
            pilucupdat(n, K, g.alu + 1, jl + 1, us + 1, e1(ND), e1(N9), e1(N7), e1(N2),
                       marker + 1, &s.LEN, w + 1, us + 1, e1(NU));
            pilucupdat(n, K, g.alu + 1, jl + 1, e1(NB), jl1 + 1, e1(N5), e1(NA), e1(N8),
                       marker + 1, &s.LEN, w + 1, e1(ND), e1(EU));
        }
        pilucupdat(n, K, g.alu + 1, jl + 1, e1(NB), e1(ND), e1(N5), e1(NA), e1(N2),
                   marker + 1, &s.LEN, w + 1, us + 1, e1(NU));
        // 9. pointer of the row; with MILU the largest weighted entry first
        jl[K + 1] = us[K] + s.LEN;
        if (s.MILU && s.LEN > 1) {
            Int best = 1;
            R bv = std::fabs(w[list[1]] * g.tv[n + list[1]]);
            for (Int q = 2; q <= s.LEN; ++q) {
                const R v = std::fabs(w[list[q]] * g.tv[n + list[q]]);
                if (v > bv) bv = v, best = q;
            }
            if (best != 1) {
                const Int t = list[1];
                list[1] = list[best];
                list[best] = t;
                marker[list[1]] = 1;
                marker[list[best]] = best;
            }
        }
        // 10. room for the row
        if (us[K] + s.LEN - 1 > *g.fillcap && s.AGGRESSIVE) {
            const Int oldb = jl[K], oldu = us[K];
            gnl_piluc_drop_in_loop<R>(s, g, K - 1, cond, cond, nullptr, nullptr);
            const Int shift = oldb - jl[K];
            if (shift > 0) {
                for (Int q = oldb; q < oldu; ++q) {
                    jl[q - shift] = jl[q];
                    g.alu[q - shift] = g.alu[q];
                }
                us[K] = oldu - shift;
            }
            jl[K + 1] = us[K] + s.LEN;
        }
        from = GNL_AT_UTEST;
    }
    // from here on from == GNL_AT_UTEST
    jl[K + 1] = us[K] + s.LEN;
    if (us[K] + s.LEN - 1 > *g.fillcap) {
        *g.irc = 1004;
        *g.ierr = -3;
        return false;
    }
    if (s.MAXIWK < jl[K + 1] - 1) s.MAXIWK = jl[K + 1] - 1;
    // 11. pre-test of the row, then store it
    {
        const R d = g.alu[K];
        s.MUM = R(0.25) * std::fabs(d) * cond;
        R sum = 0;
        s.UMAX = std::fabs(d);
        s.DUMAX = 0;
        const Int ub = us[K];
        for (Int q = 1; q <= s.LEN; ++q) {
            const Int c = list[q];
            const R v = std::fabs(w[c]);
            if (v > s.MUM) sum += v;
            if (v > s.UMAX) s.UMAX = v;
            R ax = std::fabs(g.alu[c]);
            if (N8[c] > 0) ax = std::fmax(ax, ncol[c] / static_cast<R>(N8[c]));
            if (ax == R(0))
                s.DUMAX = guard;
            else if (v / ax > s.DUMAX)
                s.DUMAX = v / ax;
            jl[ub + q - 1] = c;
            g.alu[ub + q - 1] = w[c];
            w[c] = 0;
            marker[c] = 0;
        }
        if (sum > 4 * s.MUM) s.SKIP = -1;
    }
    // 12. U estimate
    R estU = 1;
    if (s.SKIP == 0)
        estU = gnl_piluc_estimate<R>(s, g, us[K], jl[K + 1], g.D(s.N2),
                                     s.IMPROVED ? g.D(s.N4) : nullptr, g.S(s.NF));
    const bool rejected = s.SKIP != 0;
    // 13. advance the rows of A queued at K
    {
        Int i = N2[K];
        while (i > 0) {
            const Int next = N3[i];
            const Int J = N4[i];
            if (rejected && (K < i || NC[i] > 0)) {
                N7[i] += 1;
                nrow[i] += std::fabs(g.a[J]);
            }
            N4[i] = J + 1;
            const Int r = g.p[i];
            if (N4[i] < g.ia[r + 1]) {
                const Int c = g.invq[g.ja[N4[i]]];
                N3[i] = N2[c];
                N2[c] = i;
            }
            i = next;
        }
    }
    s.NNZR = N7[K];
    s.NNZC = N8[K];
    if (!rejected) {
        // 14. dropping, fill limit, compensation, second segments, gap
        gnl_piluc_thin<R>(s, g, s.ESTL, estU);
        // 16. diagonal update of the positions still to come
        const R ialuk = s.IALUK;
        diag_merge(g, ialuk, jl[K], NB[K], us[K], ND[K]);
        if (s.SCTYPE) {
            diag_merge(g, ialuk, jl[K], NB[K], ND[K], jl[K + 1]);
            diag_merge(g, ialuk, NB[K], us[K], us[K], ND[K]);
        }
    } else {
        // 15. rejected step
        const Int r = g.p[K];
        for (Int q = g.ia[r]; q < g.ia[r + 1]; ++q) {
            const Int c = g.invq[g.ja[q]];
            if (c > K || NC[c] > 0) {
                N8[c] += 1;
                ncol[c] += std::fabs(g.a[q]);
            }
        }
        s.NNZC = N8[K];
        s.NSKIPPED += 1;
        NC[K] = s.NSKIPPED;
        to_prefix(g, K, N5, NA, NB, jl, NL);
        if (s.SCTYPE) {
            to_prefix(g, K, N9, N7, us, NB, EL);
            to_prefix(g, K, N10, N8, jl1, ND, EU);
        }
        to_prefix(g, K, N6, N2, ND, us, NU);
        us[K] = jl[K];
        jl[K + 1] = jl[K];
        NB[K] = jl[K];
        ND[K] = jl[K];
    }
    // 17. rejected indices first in every segment
    NL[K] = rejected_first(g, NC, jl[K], NB[K], list, w);
    NU[K] = rejected_first(g, NC, us[K], ND[K], list, w);
    if (s.SCTYPE) {
        EL[K] = rejected_first(g, NC, NB[K], us[K], list, w);
        EU[K] = rejected_first(g, NC, ND[K], jl[K + 1], list, w);
    }
    // 18. queue the finished parts
    crout_queue_advance_insert(K, jl[K] + NL[K], jl + 1, e1(NB), e1(N5), e1(NA));
    if (s.SCTYPE) crout_queue_advance_insert(K, NB[K] + EL[K], jl + 1, us + 1, e1(N9), e1(N7));
    crout_queue_advance_insert(K, us[K] + NU[K], jl + 1, e1(ND), e1(N6), e1(N2));
    if (s.SCTYPE) crout_queue_advance_insert(K, ND[K] + EU[K], jl + 1, jl1 + 1, e1(N10), e1(N8));
    // 19. a rejected position keeps its unconsumed counts
    if (rejected) {
        N7[K] = s.NNZR;
        N8[K] = s.NNZC;
    }
    return true;
}

template bool gnl_piluc_step<double>(GnlPilucState<double> &, const GnlArgs<double> &, GnlPhase);
template bool gnl_piluc_step<float>(GnlPilucState<float> &, const GnlArgs<float> &, GnlPhase);

}  // namespace korvane
