// Multilevel Crout ILU level kernel: assembly of the approximate Schur
// complement of the non-accepted block, row by row behind the factor.
#include <cmath>

#include "core/sort.h"
#include "factor/crout_updates.h"
#include "factor/gnl_piluc_internal.h"

namespace korvane {

using Int = std::int64_t;

// Builds the Schur complement of rows and columns nacc + 1 to n once the pivots are done, storing
// each sparse row directly behind the factor. gnl_piluc_schur takes column scales, in the
// corrected mode calls gnl_piluc_corrections, then gathers one row at a time in the work row w,
// with marker and list tracking its pattern, and thins it in place. Rows must go in ascending
// order, since the L cursors and queues advance row by row. When room runs out, compact_for_schur
// shifts the storage down; if that is not enough, the call returns false and can be re-entered at
// the same row.
template <class R>
bool gnl_piluc_corrections(GnlPilucState<R> &s, const GnlArgs<R> &g, GnlPhase from);

namespace {

// Storage compaction before a row k of S that does not fit: removes what no
// later row needs (with TAILOR the passed coupling entries of the first L
// segments, the parts of the second segments before their cursors, the
// passed parts of the L corrections) and moves everything behind down, the
// rows of S stored so far included. Returns the number of freed positions.
template <class R> Int compact_for_schur(GnlPilucState<R> &s, const GnlArgs<R> &g, Int k) {
    const Int nacc = s.NACC;
    Int *jl = g.jlu, *us = g.ustart;
    Int *NB = g.S(s.NB), *ND = g.S(s.ND), *NA = g.S(s.NA), *N7 = g.S(s.N7), *N8 = g.S(s.N8),
        *N3 = g.S(s.N3), *N4 = g.S(s.N4), *NL = g.S(s.NL);
    const bool corrected = !s.SIMPLESC && !s.SCTYPE;
    // D is the running total of freed positions. Each stored offset must be lowered by the D that
    // holds at its own place in the storage.
    Int D = 0;
    auto keep = [&](Int b, Int e) {
        if (D > 0)
            for (Int q = b; q < e; ++q) {
                jl[q - D] = jl[q];
                g.alu[q - D] = g.alu[q];
            }
    };
    for (Int j = 1; j <= nacc; ++j) {
        const Int lb = jl[j], na = NA[j], nb = NB[j], ub = us[j], nd = ND[j];
        // jl[j + 1] still has its old value here, because a pass lowers only jl[j]. The last
        // column ends at FEND, since jl[nacc + 1] already points to the start of S, which lies
        // behind any corrections.
        const Int end = j == nacc ? s.FEND : jl[j + 1];
        Int split = lb;
        while (split < nb && jl[split] <= nacc) ++split;
        jl[j] = lb - D;
        keep(lb, split);
        if (s.TAILOR) {
            // Entries from split up to the cursor belong to rows of S already built, so they are
            // skipped instead of copied. With split = 12, na = 15 and D = 0, positions 12 to 14
            // go, D becomes 3 and NA[j] becomes 12.
            D += na - split;
        } else {
            keep(split, na);
        }
        NA[j] = na - D;
        keep(na, nb);
        NB[j] = nb - D;
        if (s.SCTYPE) {
            const Int n7 = N7[j];
            D += n7 - nb;
            N7[j] = n7 - D;
            keep(n7, ub);
        }
        us[j] = ub - D;
        // The U cursor lies in the first row segment, so it is lowered here, before the second row
        // segment adds to D.
        g.S(s.N2)[j] -= D;
        keep(ub, nd);
        ND[j] = nd - D;
        if (s.SCTYPE) {
            const Int n8 = N8[j];
            D += n8 - nd;
            N8[j] = n8 - D;
            keep(n8, end);
        } else {
            keep(nd, end);
        }
    }
    s.FEND -= D;
    if (corrected) {
        // Correction blocks lie in storage from c = nacc - 1 down to 1, each with its L part from
        // N3[c + 1] to N4[c + 1] and its V part from there to N3[c]. Going downwards, N3[c] is
        // read as the end of block c before the next pass lowers it.
        for (Int c = nacc - 1; c >= 1; --c) {
            const Int lb = N3[c + 1], cur = NL[c], le = N4[c + 1], ue = N3[c];
            N3[c + 1] = lb - D;  // (already lowered by the previous step for c < nacc-1)
            D += cur - lb;
            NL[c] = cur - D;
            N3[c + 1] = NL[c];
            keep(cur, le);
            N4[c + 1] = le - D;
            keep(le, ue);
            if (c == 1) N3[1] = ue - D;
        }
        if (nacc == 1) N3[1] = s.FEND;
        N3[nacc] = s.FEND;
    }
    const Int sb = s.SSTART;
    s.SSTART = sb - D;
    // Stored rows move by the final D, and jl[r + 1] is read before its own pass lowers it. Row k
    // is not stored yet, so only its start moves and the caller has to set jl[k + 1] again.
    for (Int r = nacc + 1; r < k; ++r) {
        keep(jl[r], jl[r + 1]);
        jl[r] -= D;
    }
    jl[k] -= D;
    return D;
}

}  // namespace

template <class R> bool gnl_piluc_schur(GnlPilucState<R> &s, const GnlArgs<R> &g, GnlPhase from) {
    const Int n = g.n, nacc = s.NACC;
    Int *marker = g.iw, *list = g.S(n);
    Int *NB = g.S(s.NB), *ND = g.S(s.ND), *NA = g.S(s.NA), *N2 = g.S(s.N2), *N5 = g.S(s.N5),
        *N7 = g.S(s.N7), *N8 = g.S(s.N8), *N9 = g.S(s.N9), *NU = g.S(s.NU);
    Int *jl = g.jlu, *us = g.ustart;
    R *w = g.dw, *cs = g.D(n), *cmax = g.D(2 * n), *al = g.alu;
    const R *t = s.USETV ? g.tv + n : nullptr;
    auto e1 = [](Int *x) { return x + 1; };
    // Re-entry at GNL_AT_SROW skips the preparation and relies on LEN, list, marker and w still
    // holding the row that did not fit.
    if (from != GNL_AT_SROW) {
        // 1. column scales of S
        for (Int c = nacc + 1; c <= n; ++c) {
            cs[c] = std::fabs(al[c]);
            cmax[c] = 0;
        }
        for (Int k = nacc + 1; k <= n; ++k) {
            const Int r = g.p[k];
            for (Int q = NU[k]; q < g.ia[r + 1]; ++q) {
                const Int c = g.invq[g.ja[q]];
                cs[c] = std::fmax(cs[c], std::fabs(g.a[q]));
            }
        }
        s.SSTART = jl[nacc + 1];
    }
    const bool corrected = !s.SIMPLESC && !s.SCTYPE;
    Int *N3 = g.S(s.N3), *N4 = g.S(s.N4), *N6 = g.S(s.N6), *NL = g.S(s.NL);
    if (corrected && from != GNL_AT_SROW) {
        if (!gnl_piluc_corrections<R>(s, g, from)) return false;
        from = GNL_AT_LOOP;
    }
    if (from != GNL_AT_SROW) {
        // 3. drop tolerance of S
        s.DROPTOLU = g.droptol[3] / s.MAXCONDESTOLD;
        // The row counter lives in the state, not in a local, so that a failed call can resume
        // where it stopped.
        s.SROW = nacc + 1;
        jl[nacc + 1] = s.SSTART;
    }
    for (; s.SROW <= n; ++s.SROW) {
        const Int k = s.SROW;
        const Int r = g.p[k];
        if (from != GNL_AT_SROW) {
            // 4.1 row of A in the columns of S
            s.LEN = 0;
            for (Int q = NU[k]; q < g.ia[r + 1]; ++q) {
                const Int c = g.invq[g.ja[q]];
                // marker[c] is the position of c in list, or 0 when absent, so repeated columns
                // add up in w and are listed once. This needs w and marker to be zero when a row
                // starts, which step 4.6 restores.
                if (marker[c] == 0) {
                    ++s.LEN;
                    marker[c] = s.LEN;
                    list[s.LEN] = c;
                }
                w[c] += g.a[q];
            }
            if (corrected) {
                // 4.3 w := A22 - W A12 - A21 V + (W A11) V, the auxiliary row
                // z = W A11 - A21(k,:) kept in the work row at the accepted
                // indices with its list in the NE segment
                Int *zl = g.S(s.NE);
                // Grouped as (A22 - W A12) + z V, the row needs a single pass over V. Scalar
                // example: A11 = 2, A12 = 4, A21 = 6, A22 = 20 with W = 2.9 and V = 1.9 gives 20 -
                // 11.6 = 8.4, z = 5.8 - 6 = -0.2 and 8.4 - 0.38 = 8.02. The exact value is 8,
                // although W and V are both off by 0.1.
                Int zlen = 0;
                auto zadd = [&](Int c, R v) {
                    if (marker[c] == 0) {
                        ++zlen;
                        marker[c] = zlen;
                        zl[zlen] = c;
                    }
                    w[c] += v;
                };
                auto apply_w = [&](Int j, R wkj) {
                    const Int rj = g.p[j];
                    for (Int q = g.ia[rj]; q < NU[j]; ++q) zadd(g.invq[g.ja[q]], wkj * g.a[q]);
                    for (Int q = NU[j]; q < g.ia[rj + 1]; ++q) {
                        const Int c = g.invq[g.ja[q]];
                        if (marker[c] == 0) {
                            ++s.LEN;
                            marker[c] = s.LEN;
                            list[s.LEN] = c;
                        }
                        w[c] -= wkj * g.a[q];
                    }
                };
                for (Int j = N5[k]; j > 0; j = N5[j]) {
                    const Int q = NA[j];
                    if (q < NB[j] && jl[q] == k) apply_w(j, al[q]);
                }
                // W comes in two pieces: the stored first segments with cursor NA, and the
                // corrections with cursor NL, whose end for j is N4[j + 1]. The test on jl[q]
                // leaves out columns without an entry in row k.
                for (Int j = N6[k]; j > 0; j = N6[j]) {
                    const Int q = NL[j];
                    if (q < N4[j + 1] && jl[q] == k) apply_w(j, al[q]);
                }
                for (Int q = g.ia[r]; q < NU[k]; ++q) zadd(g.invq[g.ja[q]], -g.a[q]);
                for (Int z = 1; z <= zlen; ++z) {
                    const Int c = zl[z];
                    const R f = w[c];
                    // Accepted positions must be cleared here, because step 4.6 clears only the
                    // indices in list and these are in zl.
                    w[c] = 0;
                    marker[c] = 0;
                    auto addv = [&](Int b0, Int e0) {
                        for (Int q = b0; q < e0; ++q) {
                            const Int cc = jl[q];
                            if (marker[cc] == 0) {
                                ++s.LEN;
                                marker[cc] = s.LEN;
                                list[s.LEN] = cc;
                            }
                            w[cc] += f * al[q];
                        }
                    };
                    addv(N2[c], ND[c]);
                    // Row c of V is the stored U row from its cursor on, plus its correction; the
                    // last accepted index has no correction block.
                    if (c < nacc) addv(N4[c + 1], N3[c]);
                }
            }
            // 4.2 w -= sum_j l_kj d_j u_j,: over the stored coupling parts
            if (corrected) {
            } else if (s.SCTYPE) {
                // With second segments three products are formed: second L with first U, first L
                // with second U, and, further down, first with first. Second with second is left
                // out.
                silucupdat(n, k, al + 1, jl + 1, us + 1, e1(ND), e1(N9), e1(N7), e1(N2),
                           marker + 1, &s.LEN, w + 1);
                silucupdat(n, k, al + 1, jl + 1, e1(NB), jl + 2, e1(N5), e1(NA), e1(N8),
                           marker + 1, &s.LEN, w + 1);
            }
            if (!corrected)
                silucupdat(n, k, al + 1, jl + 1, e1(NB), e1(ND), e1(N5), e1(NA), e1(N2),
                           marker + 1, &s.LEN, w + 1);
            // 4.4 the diagonal entry; the simple assembly takes the value
            // accumulated in the pivot loop
            if (marker[k] == 0) {
                // The diagonal is listed even if no update reached it, so that dpos is found below
                // and the row is never empty.
                ++s.LEN;
                marker[k] = s.LEN;
                list[s.LEN] = k;
            }
            if (!corrected) w[k] = al[k];
        }
        // Only the row being resumed may skip its assembly; the following ones are gathered in
        // full.
        from = GNL_AT_LOOP;
        // 4.5 room for the row, compacting the storage once when short
        jl[k + 1] = jl[k] + s.LEN;
        if (jl[k] + s.LEN - 1 > *g.fillcap + *g.ndiscarded && compact_for_schur(s, g, k) > 0)
            jl[k + 1] = jl[k] + s.LEN;
        // Read after the compaction, which may have lowered jl[k].
        const Int b = jl[k];
        if (b + s.LEN - 1 > *g.fillcap + *g.ndiscarded) {
            *g.irc = 1007;
            *g.ierr = -3;
            return false;
        }
        if (s.MAXIWK < b + s.LEN - 1 - s.SHIFT) s.MAXIWK = b + s.LEN - 1 - s.SHIFT;
        // 4.6 store with local column indices
        Int dpos = 0;
        for (Int q = 1; q <= s.LEN; ++q) {
            const Int c = list[q];
            // Indices are stored relative to S: with nacc = 3, column 5 becomes 2. The code below
            // adds nacc again to reach t, cs and cmax.
            jl[b + q - 1] = c - nacc;
            al[b + q - 1] = w[c];
            if (c == k) dpos = b + q - 1;
            w[c] = 0;
            marker[c] = 0;
        }
        auto swap = [&](Int x, Int y) {
            const Int tj = jl[x];
            jl[x] = jl[y];
            jl[y] = tj;
            const R ta = al[x];
            al[x] = al[y];
            al[y] = ta;
            if (dpos == x)
                dpos = y;
            else if (dpos == y)
                dpos = x;
        };
        // The heaviest off-diagonal entry goes first, so that mass is already built up when
        // lighter ones are tested. MILU needs USETV here, as t is null without it.
        if (s.MILU) {
            Int best = 0;
            R bv = 0;
            for (Int q = b; q < b + s.LEN; ++q) {
                if (q == dpos) continue;
                const R v = std::fabs(al[q] * t[nacc + jl[q]]);
                if (best == 0 || v > bv) best = q, bv = v;
            }
            if (best != 0 && best != b) swap(best, b);
        }
        // 4.7 drop test
        R rmax = 0;
        for (Int q = b; q < b + s.LEN; ++q) rmax = std::fmax(rmax, std::fabs(al[q]));
        const R tk = t ? t[k] : R(1);
        const R h = t ? std::fabs(al[k] * tk) : R(0);
        R mass = 0, small = 0, large = 0;
        bool flagoo = false;
        Int kept = 0;
        for (Int q = b; q < b + s.LEN; ++q) {
            const Int c = nacc + jl[q];
            const R v = al[q], av = std::fabs(v);
            // Raised before the test, so later rows are also measured against values that were
            // dropped.
            cs[c] = std::fmax(cs[c], av);
            bool keep = true;
            if (q != dpos) {
                // With DROPTOLU = 0.01, rmax = 10 and cs[c] = 2 the limit is 0.02: 0.015 may go,
                // 0.05 stays.
                bool drop = av <= s.DROPTOLU * std::fmin(rmax, cs[c]);
                R e = 0;
                if (drop && s.MILU) {
                    e = s.EQFAC * std::fabs(t[c] * v);
                    // A candidate goes only if the diagonal outweighs it, or if the off-diagonal
                    // entries kept so far do. The first kind is charged to the diagonal through
                    // small, the second to the off-diagonal entries through large.
                    drop = e <= h || (flagoo && mass >= e);
                }
                if (drop) {
                    keep = false;
                    if (s.MILU) (e <= h ? small : large) += t[c] * v;
                } else if (s.MILU) {
                    const R m = std::fabs(t[c] * v);
                    mass += m;
                    if (m != R(0)) flagoo = true;
                }
            }
            if (keep) {
                // The target never passes q, so compressing in place overwrites no untested entry.
                const Int to = b + kept;
                if (q == dpos) dpos = to;
                jl[to] = jl[q];
                al[to] = v;
                cmax[c] = std::fmax(cmax[c], av);
                ++kept;
            }
        }
        // 4.8 fill limit, the diagonal always kept
        Int len = kept;
        if (kept > s.LFILS) {
            // qsplit reorders the row, so the diagonal is searched again by its local index. If it
            // fell behind the limit, it takes the first place past it: LFILS = 3, kept = 5 and the
            // diagonal at b + 4 give len = 4.
            qsplit<R>(&al[b], &jl[b], kept, s.LFILS);
            dpos = 0;
            for (Int q = b; q < b + kept; ++q)
                if (jl[q] == k - nacc) dpos = q;
            len = s.LFILS;
            if (dpos >= b + s.LFILS) {
                swap(dpos, b + s.LFILS);
                len = s.LFILS + 1;
            }
            if (s.MILU)
                for (Int q = b + len; q < b + kept; ++q) small += t[nacc + jl[q]] * al[q];
        }
        if (s.MILU) {
            // Dividing by tk keeps the product of the row with t: small = 0.06 and tk = 2 add
            // 0.03.
            if (tk != R(0)) al[dpos] += small / tk;
            if (large != R(0)) {
                R Sp = 0;
                for (Int q = b; q < b + len; ++q)
                    if (q != dpos) Sp += std::fabs(al[q] * t[nacc + jl[q]]);
                if (Sp != R(0))
                    for (Int q = b; q < b + len; ++q)
                        if (q != dpos) al[q] += std::fabs(al[q]) / Sp * large;
            }
        }
        // The next row starts right behind the kept entries and reuses the positions of the cut
        // ones.
        jl[k + 1] = b + len;
        // 4.9 advance the L queues to the next row
        crout_queue_advance(k, jl + 1, e1(NB), e1(N5), e1(NA));
        // Advancing comes last, since the updates and the compaction above need the cursors still
        // at row k.
        if (s.SCTYPE) crout_queue_advance(k, jl + 1, us + 1, e1(N9), e1(N7));
        if (corrected) crout_queue_advance(k, jl + 1, e1(N4) + 1, e1(N6), e1(NL));
    }
    return true;
}

template bool gnl_piluc_schur<double>(GnlPilucState<double> &, const GnlArgs<double> &, GnlPhase);
template bool gnl_piluc_schur<float>(GnlPilucState<float> &, const GnlArgs<float> &, GnlPhase);

}  // namespace korvane
