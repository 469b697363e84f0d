// Multilevel Crout ILU level kernel: correction vectors of the corrected
// Schur-complement assembly. W = A21 A11^-1 and V = A11^-1 A12 are built
// column by column (row by row) by backward sweeps over the accepted steps:
// the L correction of step k gathers -sum_i l_ik (L21(:,i) + Lcorr(i)), the
// U correction -sum_j u_kj (U12(j,:) + Ucorr(j)), each thinned before it is
// stored behind the factor.
#include <cmath>

#include "core/sort.h"
#include "factor/gnl_piluc_internal.h"

namespace korvane {

using Int = std::int64_t;

namespace {

// Sparse accumulator over dense arrays: marker[c] is 0 or the place of c in list, w[c] the running
// sum. len refers to s.LEN, so the length of a gathered vector outlives a storage request. An
// entry that cancels to zero stays listed.
template <class R> struct Work {
    Int *marker, *list;
    R *w;
    Int &len;
    void add(Int c, R v) {
        if (marker[c] == 0) {
            ++len;
            marker[c] = len;
            list[len] = c;
        }
        w[c] += v;
    }
};

// Keeps the entries of the work row that fail the drop test, compacted in
// the list; clears the dropped ones.
template <class R, class Drop> void thin(Work<R> &wk, Drop drop) {
    // kept never exceeds q, so the list is compacted in place. Markers are cleared for kept
    // entries too, so no add may follow before store has emptied w.
    Int kept = 0;
    for (Int q = 1; q <= wk.len; ++q) {
        const Int c = wk.list[q];
        wk.marker[c] = 0;
        if (drop(c, wk.w[c])) {
            wk.w[c] = 0;
        } else {
            wk.list[++kept] = c;
        }
    }
    wk.len = kept;
}

// Clears w while copying, which leaves the work row zero for the next gather, but keeps len
// because the caller still needs it to set the end pointer.
template <class R> void store(const GnlArgs<R> &g, Work<R> &wk, Int b) {
    for (Int q = 1; q <= wk.len; ++q) {
        const Int c = wk.list[q];
        g.jlu[b + q - 1] = c;
        g.alu[b + q - 1] = wk.w[c];
        wk.w[c] = 0;
    }
}

}  // namespace

// Builds the correction vectors (resumable at 1005/1006) and queues the L
// corrections; returns false on a request.
template <class R>
bool gnl_piluc_corrections(GnlPilucState<R> &s, const GnlArgs<R> &g, GnlPhase from) {
    const Int n = g.n, nacc = s.NACC;
    Int *NB = g.S(s.NB), *ND = g.S(s.ND), *NA = g.S(s.NA), *N2 = g.S(s.N2), *N3 = g.S(s.N3),
        *N4 = g.S(s.N4), *N6 = g.S(s.N6), *NL = g.S(s.NL), *NU = g.S(s.NU);
    R *cs = g.D(n), *nrow = g.D(s.NROW);
    const R *t = s.USETV ? g.tv + n : nullptr;
    Work<R> wk{g.iw, g.S(n), g.dw, s.LEN};
    // Positions are logical, SHIFT above the physical ones, so the limit is raised by the
    // discarded count.
    const Int cap = *g.fillcap + *g.ndiscarded;
    if (from == GNL_AT_LOOP) {
        // 2.1 scales of the accepted columns and of the rows of S
        for (Int c = 1; c <= nacc; ++c) {
            cs[c] = 0;
            nrow[c] = 0;
        }
        for (Int k = nacc + 1; k <= n; ++k) {
            const Int r = g.p[k];
            R m = std::fabs(g.alu[k]);
            for (Int q = g.ia[r]; q < g.ia[r + 1]; ++q) {
                const Int c = g.invq[g.ja[q]];
                const R v = std::fabs(g.a[q]);
                if (c <= nacc)
                    cs[c] = std::fmax(cs[c], v);
                else
                    m = std::fmax(m, v);
            }
            nrow[k] = m;
        }
        // For an accepted column c, nrow[c] becomes the largest entry of that column in the
        // rejected rows, each measured against its row's scale. NU[k] ends the accepted columns of
        // row k.
        for (Int k = nacc + 1; k <= n; ++k) {
            const Int r = g.p[k];
            for (Int q = g.ia[r]; q < NU[k]; ++q) {
                const Int c = g.invq[g.ja[q]];
                if (nrow[k] != R(0)) nrow[c] = std::fmax(nrow[c], std::fabs(g.a[q]) / nrow[k]);
            }
        }
        // 2.2 coupling parts of unit triangular factors
        for (Int j = 1; j <= nacc; ++j) {
            // alu[j] multiplies only the coupling parts here; the accepted parts get the factor on
            // the fly in the sweeps. finish() divides it out again unless TAILOR cuts these parts.
            for (Int q = NA[j]; q < NB[j]; ++q) g.alu[q] *= g.alu[j];
            for (Int q = N2[j]; q < ND[j]; ++q) g.alu[q] *= g.alu[j];
        }
        // The L correction of k occupies [N3[k+1], N4[k+1]) and its U correction [N4[k+1], N3[k]).
        // With nacc = 3 and FEND = 50, lengths 4 and 2 for k = 2 give N4[3] = 54 and N3[2] = 56,
        // where step 1 starts. Step nacc has no corrections, so its ranges are empty.
        N3[nacc] = s.FEND;
        N4[nacc] = s.FEND;
        N4[nacc + 1] = s.FEND;
        s.SROW = nacc - 1;
    }
    // Runs downwards because step k reads the finished corrections of later steps. On resumption,
    // from skips the gathering already done: the vector still waits in list, w and LEN.
    for (; s.SROW >= 1; --s.SROW) {
        const Int k = s.SROW;
        if (from == GNL_AT_LOOP) {
            // 2.3 L correction of k
            s.LEN = 0;
            for (Int q = g.jlu[k]; q < NA[k]; ++q) {
                const Int i = g.jlu[q];
                if (i <= k) continue;
                const R l = g.alu[q] * g.alu[k];
                for (Int p = NA[i]; p < NB[i]; ++p) wk.add(g.jlu[p], -l * g.alu[p]);
                if (i < nacc)
                    for (Int p = N3[i + 1]; p < N4[i + 1]; ++p) wk.add(g.jlu[p], -l * g.alu[p]);
            }
            R wmax = 0, tmax = 0;
            for (Int q = 1; q <= s.LEN; ++q) {
                const Int r = wk.list[q];
                wmax = std::fmax(wmax, std::fabs(wk.w[r]));
                if (t) tmax = std::fmax(tmax, std::fabs(t[r] * wk.w[r]));
            }
            R umax = 0, dlmax = wmax > R(0) ? 1 / wmax : R(0);
            const Int rk = g.p[k];
            for (Int q = NU[k]; q < g.ia[rk + 1]; ++q) {
                const Int c = g.invq[g.ja[q]];
                const R v = std::fabs(g.a[q]);
                umax = std::fmax(umax, v);
                if (cs[c] != R(0)) dlmax = std::fmax(dlmax, v / cs[c]);
            }
            // Under MILU an entry may go only if its weighted size is below 0.9 of the largest.
            // Weighted sizes 10, 9.5 and 3 give crit = 9, so only 3 can be dropped and the largest
            // remains to take the compensation.
            const R crit = static_cast<R>(0.9f) * tmax;
            R dsum = 0;
            thin(wk, [&](Int r, R v) {
                const R av = std::fabs(v);
                bool drop = av <= s.DROPTOL && av * dlmax <= s.DROPTOL2 &&
                            av * umax <= s.DROPTOL2 * nrow[r];
                if (drop && s.MILU) drop = std::fabs(t[r] * v) < crit;
                if (drop && s.MILU) dsum += t[r] * v;
                return drop;
            });
            // Spreads the dropped weighted sum over the kept entries in proportion to their size.
            // With t = 1, kept 4 and -1 and dsum = 0.5, ks is 5 and the entries become 4.4 and
            // -0.9, so their sum rises from 3 to 3.5.
            if (s.MILU && dsum != R(0)) {
                R ks = 0;
                for (Int q = 1; q <= s.LEN; ++q) ks += std::fabs(wk.w[wk.list[q]] * t[wk.list[q]]);
                if (ks != R(0))
                    for (Int q = 1; q <= s.LEN; ++q) {
                        const Int r = wk.list[q];
                        wk.w[r] += std::fabs(wk.w[r]) * dsum / ks;
                    }
            }
            from = GNL_AT_LCORR;
        }
        if (from == GNL_AT_LCORR) {
            const Int b = N3[k + 1];
            // One position stays spare: with cap = 100 and b = 95, five entries fit and six raise
            // the request. Nothing has been stored by then, so the step can be repeated from here.
            if (b + s.LEN > cap) {
                *g.irc = 1005;
                *g.ierr = -3;
                return false;
            }
            store(g, wk, b);
            N4[k + 1] = b + s.LEN;
            if (s.MAXIWK < b + s.LEN - 1 - s.SHIFT) s.MAXIWK = b + s.LEN - 1 - s.SHIFT;
            // 2.4 U correction of k
            s.LEN = 0;
            for (Int q = g.ustart[k]; q < N2[k]; ++q) {
                const Int j = g.jlu[q];
                if (j <= k) continue;
                const R u = g.alu[q] * g.alu[k];
                for (Int p = N2[j]; p < ND[j]; ++p) wk.add(g.jlu[p], -u * g.alu[p]);
                if (j < nacc)
                    for (Int p = N4[j + 1]; p < N3[j]; ++p) wk.add(g.jlu[p], -u * g.alu[p]);
            }
            R wmax = 0;
            for (Int q = 1; q <= s.LEN; ++q) wmax = std::fmax(wmax, std::fabs(wk.w[wk.list[q]]));
            // nrow[k] weighs an error in row k of V by the relative size of column k in the
            // rejected rows that it will multiply.
            const R dumax = std::fmax(wmax > R(0) ? 1 / wmax : R(0), nrow[k]);
            thin(wk, [&](Int c, R v) {
                const R av = std::fabs(v);
                return av <= s.DROPTOL && dumax * av <= s.DROPTOL2 &&
                       cs[c] * s.DROPTOL2 >= av * cs[k];
            });
            from = GNL_AT_UCORR;
        }
        const Int b = N4[k + 1];
        if (b + s.LEN > cap) {
            *g.irc = 1006;
            *g.ierr = -3;
            return false;
        }
        store(g, wk, b);
        N3[k] = b + s.LEN;
        if (s.MAXIWK < b + s.LEN - 1 - s.SHIFT) s.MAXIWK = b + s.LEN - 1 - s.SHIFT;
        // Without this reset, a resumed call would skip gathering for the remaining steps.
        from = GNL_AT_LOOP;
    }
    // 2.5 sort and queue the L corrections by their first row
    Int *list = g.S(n);
    // N6 holds list heads at rejected rows and links at accepted steps; the two index ranges are
    // disjoint. If steps 1 and 4 both start at row 9, then N6[9] = 4, N6[4] = 1 and N6[1] = 0 ends
    // the chain. Empty corrections are not queued.
    for (Int i = 1; i <= n; ++i) N6[i] = 0;
    for (Int k = 1; k < nacc; ++k) {
        const Int b = N3[k + 1], e = N4[k + 1];
        // Sorting must precede queueing, since the first entry names the row under which the
        // correction is queued.
        qsort_by_key<R>(&g.alu[b], &g.jlu[b], &list[1], e - b);
        NL[k] = b;
        if (b < e) {
            const Int r = g.jlu[b];
            N6[k] = N6[r];
            N6[r] = k;
        }
    }
    // Together with N4[nacc+1] = FEND this gives the last step an empty range.
    NL[nacc] = s.FEND;
    s.SSTART = N3[1];
    return true;
}

template bool gnl_piluc_corrections<double>(GnlPilucState<double> &, const GnlArgs<double> &,
                                            GnlPhase);
template bool gnl_piluc_corrections<float>(GnlPilucState<float> &, const GnlArgs<float> &,
                                           GnlPhase);

}  // namespace korvane
