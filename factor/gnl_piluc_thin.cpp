// Multilevel Crout ILU level kernel: the inverse estimates of a step, and
// the dropping, fill limit and compensation of an accepted step.
#include <cmath>

#include "core/sort.h"
#include "factor/gnl_piluc_internal.h"

namespace korvane {

using Int = std::int64_t;

// Judges whether a pivot is acceptable, then thins the column and row of an accepted one.
// gnl_piluc_step calls gnl_piluc_estimate for the column and, if SKIP is still 0, for the row; it
// extends running solution vectors and sets SKIP to -1 when they grow past condest. gnl_piluc_thin
// runs only for accepted steps, so its pivot is nonzero on entry, and uses both estimates to set
// tolerances. It works in place, keeping dropped entries behind the kept ones until they are
// compensated, and leaves the reciprocal pivot in alu[K].
template <class R>
R gnl_piluc_estimate(GnlPilucState<R> &s, const GnlArgs<R> &g, Int b, Int e, R *y, R *z, Int *cnt) {
    const Int K = s.K, n = g.n;
    const R one = 1;
    R bp = one, bm = -one;
    // Without a test vector the right-hand sides +1 and -1 compete; with one, both candidates are
    // equal and the tie below selects xp.
    if (s.USETV) bp = bm = g.tv[n + K] / s.NRMTV;
    R xp = (bp - y[K]) * s.IALUK, xm = (bm - y[K]) * s.IALUK;
    R nup = 0, mup = 0, num = 0, mum = 0;
    for (Int q = b; q < e; ++q) {
        const Int r = g.jlu[q];
        const R v = g.alu[q];
        const R gp = std::fabs(xp * v + y[r]), gm = std::fabs(xm * v + y[r]);
        if (gp > nup) nup = gp;
        mup += gp;
        if (gm > num) num = gm;
        mum += gm;
    }
    R x, mx, A;
    // The sign giving the larger sum wins. With y[K] = 0.5, IALUK = 0.5 and one entry v = 4 at
    // y[r] = 0, xp = 0.25 gives 1 and xm = -0.75 gives 3, so xm is taken with mx = 3 and A = 1.5;
    // condest = 2 would reject the step.
    if (mup < mum) {
        x = xm, mx = num, A = std::fabs(bm - y[K]);
    } else {
        x = xp, mx = nup, A = std::fabs(bp - y[K]);
    }
    const R buffer = -x;
    bool rejected = std::fmax(mx, A) > g.condest;
    Int M = cnt[K];
    if (std::fabs(y[K]) <= static_cast<R>(cnt[K])) M += 1;
    cnt[K] = M;
    R est = one;
    if (!rejected) {
        for (Int q = b; q < e; ++q) {
            const Int r = g.jlu[q];
            const R Y = x * g.alu[q];
            // Compares against y[r] as it was, so it must stay ahead of the addition below.
            if (std::fabs(Y) * static_cast<R>(cnt[r]) >= std::fabs(y[r]) * static_cast<R>(M))
                cnt[r] = M;
            y[r] += Y;
        }
        est = std::fmax(std::fabs(one - y[K]), std::fabs(-one - y[K]));
        if (s.IMPROVED) {
            y[K] = est;
            xp = (one - z[K]) * s.IALUK;
            xm = (-one - z[K]) * s.IALUK;
            R mp = 0, mm = 0;
            Int cp = 0, cm = 0;
            const R half = static_cast<R>(0.5), two = 2;
            for (Int q = b; q < e; ++q) {
                const Int r = g.jlu[q];
                const R v = g.alu[q];
                const R a = std::fabs(z[r]);
                const R gp = std::fabs(xp * v + z[r]), gm = std::fabs(xm * v + z[r]);
                if (gp > mp) mp = gp;
                if (gm > mm) mm = gm;
                // Scores entries that more than double and end above 0.5, minus those above 0.5
                // that shrink to less than half. With z[r] = 0.4, gp = 1 counts +1, while gp = 0.1
                // counts nothing.
                if (gp > two * a && gp > half) ++cp;
                if (two * gp < a && a > half) --cp;
                if (gm > two * a && gm > half) ++cm;
                if (two * gm < a && a > half) --cm;
            }
            R x2, m2, A2;
            if (cm <= cp) {
                x2 = xp, m2 = mp, A2 = std::fabs(one - z[K]);
            } else {
                x2 = xm, m2 = mm, A2 = std::fabs(-one - z[K]);
            }
            if (std::fmax(m2, A2) > g.condest) {
                // z is still untouched here, so only the update of y has to be taken back, using
                // the negated multiplier saved in buffer.
                rejected = true;
                y[K] = one;
                for (Int q = b; q < e; ++q) y[g.jlu[q]] += buffer * g.alu[q];
            } else {
                for (Int q = b; q < e; ++q) z[g.jlu[q]] += x2 * g.alu[q];
                est = std::fmax(est, std::fmax(std::fabs(one - z[K]), std::fabs(-one - z[K])));
            }
        }
    }
    if (rejected) {
        s.SKIP = -1;
        est = one;
    }
    // est = 9 with M = 6 becomes 3; est = 4 with M = 10 becomes 0.8 and is raised to 1. The result
    // is thus at least 1 and can divide a tolerance without loosening it.
    if (M > 2) est = 2 * est / static_cast<R>(M);
    est = std::fmax(one, est);
    y[K] = est;
    return est;
}

namespace {

template <class R> void swap_entries(const GnlArgs<R> &g, Int x, Int y) {
    const Int tj = g.jlu[x];
    g.jlu[x] = g.jlu[y];
    g.jlu[y] = tj;
    const R ta = g.alu[x];
    g.alu[x] = g.alu[y];
    g.alu[y] = ta;
}

}  // namespace

template <class R> void gnl_piluc_thin(GnlPilucState<R> &s, const GnlArgs<R> &g, R estL, R estU) {
    const Int K = s.K, n = g.n;
    Int *jl = g.jlu, *us = g.ustart, *list = g.S(n);
    Int *N7 = g.S(s.N7), *N8 = g.S(s.N8), *NB = g.S(s.NB), *ND = g.S(s.ND);
    R *nrow = g.D(s.NROW), *ncol = g.D(s.NCOL), *al = g.alu;
    const R *t = s.USETV ? g.tv + n : nullptr;  // t[c] = testvector(n+c)
    R d = al[K];
    const R ad = std::fabs(d);
    // 3. thresholds
    s.DROPTOLU = ad * s.DROPTOL;
    if (!s.DROPTYPE) {
        s.DROPTOLL = s.DROPTOLU;
    } else {
        // DROPTOLL has to be derived before DROPTOLU is divided by its own estimate. With a pivot
        // of 4, DROPTOL = 0.01, estL = 2 and estU = 4, the limits are 0.02 for the column and 0.01
        // for the row.
        s.DROPTOLL = s.DROPTOLU / estL;
        s.DROPTOLU = s.DROPTOLU / estU;
    }
    s.MAXCONDEST = std::fmax(s.MAXCONDEST, std::fmax(estL, estU));
    s.DROPTOL2 = g.droptol[2] / s.MAXCONDEST;
    const Int lb = jl[K], ub = us[K], ue = jl[K + 1];
    const Int lenL = ub - lb, lenU = ue - ub;
    const R tK = t ? t[K] : R(1);
    // 4. drop test of the column (kept entries end up in front)
    Int eL = lb + lenL;
    // A dropped entry is swapped to the shrinking end and q stays put, because the entry swapped
    // in has not been tested yet.
    for (Int q = lb; q < eL;) {
        const Int r = jl[q];
        const R av = std::fabs(al[q]);
        R ax = std::fabs(al[r]);
        // The quotient is the mean size of the entries of A still outstanding in row r: a sum of 6
        // over 3 entries gives 2.
        if (N7[r] > 0) ax = std::fmax(ax, nrow[r] / static_cast<R>(N7[r]));
        // av * UMAX / ad is the largest update this entry can cause, for instance 0.01 * 5 / 10 =
        // 0.005. All three tests must agree before it is dropped.
        bool drop = av * s.UMAX / ad <= s.DROPTOL2 * ax && av * s.DUMAX / ad <= s.DROPTOL2 &&
                    av <= s.DROPTOLL;
        if (drop && s.MILU) drop = s.EQFAC * std::fabs(tK * al[q]) <= std::fabs(al[r] * t[r]);
        if (drop)
            swap_entries(g, q, --eL);
        else
            ++q;
    }
    const Int kL = eL - lb;
    // 5. drop test of the row
    Int eU = ub + lenU;
    {
        R S = 0;
        bool flagoo = false;
        const R h = std::fabs(d * tK);
        for (Int q = ub; q < eU;) {
            const Int c = jl[q];
            const R av = std::fabs(al[q]);
            R ax = std::fabs(al[c]);
            if (N8[c] > 0) ax = std::fmax(ax, ncol[c] / static_cast<R>(N8[c]));
            bool drop = av * s.LMAX / ad <= s.DROPTOL2 * ax && av * s.DLMAX / ad <= s.DROPTOL2 &&
                        av <= s.DROPTOLU;
            if (drop && s.MILU) {
                const R e = s.EQFAC * std::fabs(t[c] * al[q]);
                // The step has put the heaviest row entry first, so S can already cover later
                // candidates too heavy for the diagonal.
                drop = e <= h || (flagoo && S >= e);
            }
            if (drop) {
                swap_entries(g, q, --eU);
            } else {
                if (s.MILU) {
                    const R m = std::fabs(t[c] * al[q]);
                    S += m;
                    if (m != R(0)) flagoo = true;
                }
                ++q;
            }
        }
    }
    const Int kU = eU - ub;
    // 6. fill limit of the column, MILU compensation of what is behind
    const Int LL = kL < s.LFIL ? kL : s.LFIL;
    qsplit<R>(&al[lb], &jl[lb], kL, LL);
    if (s.MILU)
        for (Int q = lb + LL; q < lb + lenL; ++q) {
            const Int r = jl[q];
            // Moves the lost weight to the diagonal of row r: tK = 2, a value of 0.1 and t[r] = 4
            // add 0.05, and 0.05 * 4 equals 0.1 * 2.
            if (t[r] != R(0)) al[r] += tK * al[q] / t[r];
        }
    // 7. second column segment
    Int storedL = LL;
    if (s.SCTYPE && kL < s.LFIL) {
        const Int dropped = lenL - kL;
        // Room left under the fill limit goes to dropped entries: LFIL = 10, kL = 7 and lenL = 12
        // keep 3 of the 5, so storedL = 10.
        const Int qn = (s.LFIL - kL) < dropped ? (s.LFIL - kL) : dropped;
        qsplit<R>(&al[lb + kL], &jl[lb + kL], dropped, qn);
        storedL = kL + qn;
    }
    NB[K] = lb + LL;
    // 8. sort the column segments
    qsort_by_key<R>(&al[lb], &jl[lb], &list[1], LL);
    // The segments are sorted separately, because diag_merge in the step walks pairs of
    // index-sorted ranges.
    qsort_by_key<R>(&al[lb + LL], &jl[lb + LL], &list[1], storedL - LL);
    // 9. fill limit of the row, MILU compensation
    const Int LU = kU < s.LFIL ? kU : s.LFIL;
    qsplit<R>(&al[ub], &jl[ub], kU, LU);
    if (s.MILU) {
        const R h = std::fabs(d * tK);
        R B = 0, sm = 0;
        for (Int q = ub + LU; q < ub + lenU; ++q) {
            const R pv = al[q] * t[jl[q]];
            if (h < s.EQFAC * std::fabs(pv))
                B += pv;
            else
                sm += pv;
        }
        if (sm != R(0) && tK != R(0)) d += sm / tK;
        if (B != R(0)) {
            R Sp = 0;
            for (Int q = ub; q < ub + LU; ++q) Sp += std::fabs(al[q] * t[jl[q]]);
            if (Sp != R(0))
                for (Int q = ub; q < ub + LU; ++q) {
                    const R tc = t[jl[q]];
                    // B is shared out by weight: kept weights 1 and 2 with B = 0.3 receive 0.1 and
                    // 0.2, and the division by tc turns a share back into an entry value.
                    if (tc != R(0)) al[q] += std::fabs(tc * al[q]) * B / (tc * Sp);
                }
        }
    }
    // 10. reciprocal pivot
    s.IALUK = 1 / d;
    // From here on alu[K] holds 1 / d, not d. It is formed after the compensation has changed d,
    // and the step uses the same IALUK for its diagonal updates.
    al[K] = s.IALUK;
    // 11. compensation of the column by the row with second segments
    if (s.SCTYPE && s.MILU) {
        R P = 0, Q = 0;
        for (Int q = ub; q < ub + LU; ++q) P += al[q] * t[jl[q]];
        for (Int q = ub + LU; q < ub + lenU; ++q) Q += al[q] * t[jl[q]];
        P *= s.IALUK;
        Q *= s.IALUK;
        for (Int q = lb; q < lb + LL; ++q) {
            const Int r = jl[q];
            if (t[r] != R(0)) al[r] += al[q] * Q / t[r];
        }
        // Runs up to ub, so column entries that will not be stored take part too; they are still
        // in place only because the gap is closed later.
        for (Int q = lb + LL; q < ub; ++q) {
            const Int r = jl[q];
            if (t[r] != R(0)) al[r] += al[q] * P / t[r];
        }
    }
    // 12. second row segment
    Int storedU = LU;
    if (s.SCTYPE && kU < s.LFIL) {
        const Int dropped = lenU - kU;
        const Int qn = (s.LFIL - kU) < dropped ? (s.LFIL - kU) : dropped;
        qsplit<R>(&al[ub + kU], &jl[ub + kU], dropped, qn);
        storedU = kU + qn;
    }
    ND[K] = ub + LU;
    // 13. close the gap, sort the row segments
    const Int G = ub - lb - storedL;
    for (Int q = ub; q < ub + storedU; ++q) {
        jl[q - G] = jl[q];
        al[q - G] = al[q];
    }
    us[K] = ub - G;
    // ND[K] was set from the old row start, so it has to follow the shift before the sorting and
    // the caller use it.
    ND[K] -= G;
    jl[K + 1] = us[K] + storedU;
    qsort_by_key<R>(&al[us[K]], &jl[us[K]], &list[1], LU);
    qsort_by_key<R>(&al[us[K] + LU], &jl[us[K] + LU], &list[1], storedU - LU);
}

// The template bodies live in this source file, so other translation units can link only to the
// types instantiated here.
template double gnl_piluc_estimate<double>(GnlPilucState<double> &, const GnlArgs<double> &, Int,
                                           Int, double *, double *, Int *);
template float gnl_piluc_estimate<float>(GnlPilucState<float> &, const GnlArgs<float> &, Int, Int,
                                         float *, float *, Int *);
template void gnl_piluc_thin<double>(GnlPilucState<double> &, const GnlArgs<double> &, double,
                                     double);
template void gnl_piluc_thin<float>(GnlPilucState<float> &, const GnlArgs<float> &, float, float);

}  // namespace korvane
