// Multilevel Crout ILU level kernel: end of the level (early exit,
// renumbering, permutations, preparation of the coupling parts) and the
// final layout after the Schur complement.
#include <cmath>

#include "core/sort.h"
#include "factor/gnl_piluc_internal.h"

namespace korvane {

using Int = std::int64_t;

namespace {

// Stable split of [b, e): indices <= nacc first (then sorted), the others
// behind in their order. Indices are renumbered through map (when given).
// Returns the first position of the others.
template <class R>
Int split_part(const GnlArgs<R> &g, Int b, Int e, Int nacc, const Int *map, Int *iscr, R *rscr,
               Int *stack) {
    if (map)
        for (Int q = b; q < e; ++q) g.jlu[q] = map[g.jlu[q]];
    Int na = 0;
    for (Int q = b; q < e; ++q)
        if (g.jlu[q] <= nacc) ++na;
    Int f = 0, o = na;
    for (Int q = b; q < e; ++q) {
        const Int t = g.jlu[q] <= nacc ? ++f : ++o;
        iscr[t] = g.jlu[q];
        rscr[t] = g.alu[q];
    }
    for (Int t = 1; t <= e - b; ++t) {
        g.jlu[b + t - 1] = iscr[t];
        g.alu[b + t - 1] = rscr[t];
        rscr[t] = 0;
    }
    qsort_by_key<R>(&g.alu[b], &g.jlu[b], stack, na);
    return b + na;
}

// 4. New numbering: accepted positions first, then the rejected ones in
// order of rejection, then the positions beyond the tried block.
template <class R> void renumber(GnlPilucState<R> &s, const GnlArgs<R> &g) {
    const Int n = g.n, nb = *g.nB, nacc = nb - s.NSKIPPED;
    Int *map = g.S(n), *NC = g.S(s.NC);
    Int *NB = g.S(s.NB), *ND = g.S(s.ND), *NA = g.S(s.NA), *N2 = g.S(s.N2), *N7 = g.S(s.N7),
        *N8 = g.S(s.N8), *NL = g.S(s.NL), *NU = g.S(s.NU), *EL = g.S(s.EL), *EU = g.S(s.EU),
        *NE = g.S(s.NE), *NF = g.S(s.NF);
    R *w = g.dw, *sr = g.D(n), *sc = g.D(2 * n), *nrow = g.D(s.NROW), *ncol = g.D(s.NCOL);
    Int acc = 0;
    for (Int i = 1; i <= n; ++i) map[i] = i > nb ? i : (NC[i] > 0 ? nacc + NC[i] : ++acc);
    // stash the rejected positions' data by rank
    for (Int i = 1; i <= nb; ++i)
        if (NC[i] > 0) {
            const Int r = NC[i];
            w[r] = g.alu[i];
            sr[r] = nrow[i];
            sc[r] = ncol[i];
            NE[r] = N7[i];
            NF[r] = N8[i];
        }
    for (Int i = 1; i <= nb; ++i) {
        if (NC[i] > 0) continue;
        const Int j = map[i];
        g.jlu[j] = g.jlu[i];
        g.ustart[j] = g.ustart[i];
        g.alu[j] = g.alu[i];
        NB[j] = NB[i];
        ND[j] = ND[i];
        NA[j] = NA[i];
        N2[j] = N2[i];
        NL[j] = NL[i];
        NU[j] = NU[i];
        if (s.SCTYPE) {
            N7[j] = N7[i];
            N8[j] = N8[i];
            EL[j] = EL[i];
            EU[j] = EU[i];
        }
    }
    g.jlu[nacc + 1] = g.jlu[nb + 1];
    for (Int j = 1; j <= nacc; ++j) NC[j] = 0;
    for (Int r = 1; r <= s.NSKIPPED; ++r) {
        const Int j = nacc + r;
        g.alu[j] = w[r];
        w[r] = 0;
        nrow[j] = sr[r];
        ncol[j] = sc[r];
        N7[j] = NE[r];
        N8[j] = NF[r];
        NC[j] = r;
    }
    for (Int i = nb + 1; i <= n; ++i) NC[i] = s.NSKIPPED + (i - nb);
    s.NSKIPPED += n - nb;
    *g.nB = n - s.NSKIPPED;
    s.NACC = *g.nB;
}

// 6.-7. Coupling parts split and queued, permutations rewritten, rows of A
// split by accepted columns.
template <class R> void prepare(GnlPilucState<R> &s, const GnlArgs<R> &g) {
    const Int n = g.n, nacc = s.NACC;
    Int *map = g.S(n), *NB = g.S(s.NB), *ND = g.S(s.ND), *NA = g.S(s.NA), *N2 = g.S(s.N2),
        *N7 = g.S(s.N7), *N8 = g.S(s.N8), *N5 = g.S(s.N5), *N9 = g.S(s.N9), *NU = g.S(s.NU);
    Int *iscr = g.S(s.N3), *stack = g.S(s.N4);
    R *w = g.dw;
    for (Int j = 1; j <= nacc; ++j) {
        NA[j] = split_part(g, g.jlu[j], NB[j], nacc, map, iscr, w, stack + 1);
        N2[j] = split_part(g, g.ustart[j], ND[j], nacc, map, iscr, w, stack + 1);
        if (s.SCTYPE) {
            N7[j] = split_part(g, NB[j], g.ustart[j], nacc, map, iscr, w, stack + 1);
            N8[j] = split_part(g, ND[j], g.jlu[j + 1], nacc, map, iscr, w, stack + 1);
        }
    }
    for (Int i = 1; i <= n; ++i) {
        N5[i] = 0;
        if (s.SCTYPE) N9[i] = 0;
    }
    for (Int j = 1; j <= nacc; ++j) {
        if (NA[j] < NB[j]) {
            const Int c = g.jlu[NA[j]];
            N5[j] = N5[c];
            N5[c] = j;
        }
        if (s.SCTYPE && N7[j] < g.ustart[j]) {
            const Int c = g.jlu[N7[j]];
            N9[j] = N9[c];
            N9[c] = j;
        }
    }
    // permutations: new position map[i] takes old position i
    Int *tmp = g.S(s.N3);
    for (Int i = 1; i <= n; ++i) tmp[map[i]] = g.p[i];
    for (Int i = 1; i <= n; ++i) g.p[i] = tmp[i];
    for (Int c = 1; c <= n; ++c) tmp[map[g.invq[c]]] = c;  // new column permutation
    for (Int k = 1; k <= n; ++k) g.invq[tmp[k]] = k;
    if (s.MILU)
        for (Int i = 1; i <= n; ++i) g.tv[n + g.invq[i]] = g.tv[i];
    // rows of A: accepted columns first
    for (Int k = 1; k <= n; ++k) {
        const Int r = g.p[k];
        const Int b = g.ia[r], e = g.ia[r + 1];
        Int na = 0;
        for (Int q = b; q < e; ++q)
            if (g.invq[g.ja[q]] <= nacc) ++na;
        Int f = 0, o = na;
        for (Int q = b; q < e; ++q) {
            const Int t = g.invq[g.ja[q]] <= nacc ? ++f : ++o;
            iscr[t] = g.ja[q];
            w[t] = g.a[q];
        }
        for (Int t = 1; t <= e - b; ++t) {
            g.ja[b + t - 1] = iscr[t];
            g.a[b + t - 1] = w[t];
            w[t] = 0;
        }
        NU[k] = b + na;
    }
}

// 9.-11. Unit diagonal for empty columns of S, coupling cut or rescaled,
// compaction of the factor and S.
template <class R> void finish(GnlPilucState<R> &s, const GnlArgs<R> &g) {
    const Int n = g.n, nacc = s.NACC;
    Int *NB = g.S(s.NB), *ND = g.S(s.ND), *NA = g.S(s.NA), *N2 = g.S(s.N2);
    R *cmax = g.D(2 * n);
    for (Int c = nacc + 1; c <= n; ++c) {
        if (cmax[c] != R(0)) continue;
        for (Int q = g.jlu[c]; q < g.jlu[c + 1]; ++q)
            if (g.jlu[q] == c - nacc) g.alu[q] = 1;
    }
    const bool corrected = !s.SIMPLESC && !s.SCTYPE;
    // the assembly has moved the L cursors: find the coupling parts again
    // (accepted indices come first in every first segment)
    for (Int j = 1; j <= nacc; ++j) {
        Int q = g.jlu[j];
        while (q < NB[j] && g.jlu[q] <= nacc) ++q;
        NA[j] = q;
    }
    if (s.TAILOR) {
        for (Int j = 1; j <= nacc; ++j) {
            NB[j] = NA[j];
            ND[j] = N2[j];
        }
    } else if (corrected) {
        for (Int j = 1; j <= nacc; ++j) {
            const R d = 1 / g.alu[j];
            for (Int q = NA[j]; q < NB[j]; ++q) g.alu[q] *= d;
            for (Int q = N2[j]; q < ND[j]; ++q) g.alu[q] *= d;
        }
    }
    Int D = 0;
    auto move = [&](Int b, Int e) {
        for (Int q = b; q < e; ++q) {
            g.jlu[q - D] = g.jlu[q];
            g.alu[q - D] = g.alu[q];
        }
    };
    for (Int j = 1; j <= nacc; ++j) {
        const Int lb = g.jlu[j], le = NB[j], ub = g.ustart[j], ue = ND[j];
        const Int end = j == nacc ? s.FEND : g.jlu[j + 1];
        move(lb, le);
        g.jlu[j] = lb - D;
        D += ub - le;
        move(ub, ue);
        g.ustart[j] = ub - D;
        D += end - ue;
    }
    // the rows of S follow directly (the correction vectors are discarded)
    D += s.SSTART - s.FEND;
    for (Int k = nacc + 1; k <= n; ++k) {
        move(g.jlu[k], g.jlu[k + 1]);
        g.jlu[k] -= D;
    }
    g.jlu[n + 1] -= D;
}

// 2. DISCARDA: entries of A whose row and column are accepted positions of
// the tried block are removed (rows compacted, ia lowered) and positions
// 1..jlu(nB+1)-1 of jlu/alu move down by their number into the freed room.
template <class R> void discard_consumed(GnlPilucState<R> &s, const GnlArgs<R> &g) {
    const Int n = g.n, nb = *g.nB;
    Int *pinv = g.S(n), *NC = g.S(s.NC);
    for (Int i = 1; i <= n; ++i) pinv[g.p[i]] = i;
    Int D = 0;
    for (Int r = 1; r <= n; ++r) {
        const Int i = pinv[r], b = g.ia[r], e = g.ia[r + 1];
        g.ia[r] = b - D;
        for (Int q = b; q < e; ++q) {
            const Int c = g.invq[g.ja[q]];
            if (i <= nb && c <= nb && NC[i] == 0 && NC[c] == 0) {
                ++D;
            } else {
                g.ja[q - D] = g.ja[q];
                g.a[q - D] = g.a[q];
            }
        }
    }
    g.ia[n + 1] -= D;
    *g.ndiscarded = D;
    const Int end = g.jlu[nb + 1];
    for (Int q = 1; q < end; ++q) {
        g.jlu[q - D] = g.jlu[q];
        g.alu[q - D] = g.alu[q];
    }
    s.SHIFT = D;
}

}  // namespace

template <class R> bool end_of_level(GnlPilucState<R> &s, const GnlArgs<R> &g, GnlPhase from);

template <class R> bool gnl_piluc_end(GnlPilucState<R> &s, const GnlArgs<R> &g, GnlPhase from) {
    if (from == GNL_AT_LOOP) {
        // 1. early exit
        const R rejected = static_cast<R>(static_cast<float>(s.NSKIPPED));
        if (rejected > static_cast<R>(*g.nB) * g.skipratio) {
            *g.nB -= s.NSKIPPED;
            *g.fillcap = s.MAXIWK;
            *g.irc = 0;
            *g.ierr = 0;
            return true;
        }
        s.NBTRY = *g.nB;
        // 2. consumed entries of A removed, the factor moved into their room
        if (s.DISCARDA && (s.SIMPLESC || s.SCTYPE)) discard_consumed(s, g);
    }
    // positions of the factor are logical from here on: shifted base
    GnlArgs<R> h = g;
    h.jlu = g.jlu - s.SHIFT;
    h.alu = g.alu - s.SHIFT;
    return end_of_level(s, h, from);
}

template <class R> bool end_of_level(GnlPilucState<R> &s, const GnlArgs<R> &g, GnlPhase from) {
    if (from == GNL_AT_LOOP) {
        // 3. aggressive passes
        s.MAXCONDESTOLD = s.MAXCONDEST;
        if (s.AGGRESSIVE) gnl_piluc_aggressive_passes<R>(s, g);
        // 4.-5. renumbering
        renumber(s, g);
        if (s.NACC == 0) {
            *g.irc = 0;
            *g.ierr = 0;
            *g.fillcap = s.MAXIWK;
            return true;
        }
        // 6.-7. coupling parts and permutations
        prepare(s, g);
        s.FEND = g.jlu[s.NACC + 1];
    }
    // 8. Schur complement
    if (!gnl_piluc_schur<R>(s, g, from)) return false;
    finish(s, g);
    *g.irc = 0;
    *g.ierr = 0;
    *g.fillcap = s.MAXIWK;
    return true;
}

template bool gnl_piluc_end<double>(GnlPilucState<double> &, const GnlArgs<double> &, GnlPhase);
template bool gnl_piluc_end<float>(GnlPilucState<float> &, const GnlArgs<float> &, GnlPhase);

}  // namespace korvane
