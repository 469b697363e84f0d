// SPD level kernel, Galerkin form of the Schur complement: coupling rows
// G = L_BB^-T L_RB^T with their own dropping, half rows H with H + H^T =
// [-G^T I] A [-G; I], and the symmetrization with a second drop.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "factor/crout_updates.h"
#include "factor/spd_level_internal.h"

namespace korvane {

using Int = std::int64_t;

// Galerkin form, steps 1 and 2: column maxima of A_RB, L form of the R parts.
template <class R>
void spd_galerkin_setup(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    // For each column c of B, y[c] receives the largest |A_RB| entry and z[c] the largest one
    // relative to its row's diagonal; the coupling rows use both in their drop tests.
    const Int n = g.n, nB = s.NBK;
    SpdLevelView<R> v(g, s);
    Int *IW = v.IW;
    R *W = v.W, *y = v.W + n, *z = v.W + 2 * n;
    for (Int c = 1; c <= nB; ++c) y[c] = z[c] = 0;
    for (Int i = nB + 1; i <= n; ++i) {
        const R di = std::fabs(v.diag(i));
        for (Int q = v.IA[v.P[i]]; q < IW[s.N4 + i]; ++q) {
            const Int c = v.IQ[v.JA[q]];
            const R a = std::fabs(v.A[q]);
            y[c] = std::max(y[c], a);
            z[c] = std::max(z[c], a / di);
        }
        // These slots lie behind the ones z uses for B and later collect the test-vector
        // compensation of the Schur rows.
        W[2 * n + i] = 0;
    }
    // Multiplying by the inverse pivot turns the R parts from D*L^T into L^T. The compaction step
    // divides it out again unless it cuts these parts off.
    for (Int k = 1; k <= nB; ++k)
        for (Int q = IW[s.NA + k]; q < IW[s.NB + k]; ++q) v.ALU[q] *= v.ALU[k];
}

// Galerkin form, step 3: extension rows Z(k,:) of the coupling rows
// G = L_BB^-T L_RB^T, built for k = nB-1 down to 1 behind the factor.
template <class R>
Phase spd_galerkin_coupling_rows(SpdLevelArgs<R> &g, SpdLevelState<R> &s, bool resume) {
    // Row k of G is the factor's R part followed by an extension stored at E[k+1]..E[k]-1. As rows
    // are built in descending k, the extensions lie in memory in reverse row order and E[nB] is
    // the start of the first one.
    const Int n = g.n, nB = s.NBK;
    SpdLevelView<R> v(g, s);
    Int *IW = v.IW, *JLU = v.JLU, *E = v.IW + s.NC;
    R *W = v.W, *ALU = v.ALU, *y = v.W + n, *z = v.W + 2 * n;
    const Int cap = *g.fillcap + *g.ndiscarded;
    const bool milu = s.MILU != 0;
    const R ninety = static_cast<R>(0.9f);
    if (!resume) E[nB] = JLU[nB + 1];
    for (; s.K >= 1; --s.K) {
        const Int K = s.K;
        // On a resumed call the finished work row is still in IW and W with its length in s.LEN,
        // so only the storing is repeated.
        if (!resume) {
            Int LEN = 0;
            SpdWorkRow<R> w{n, IW, W, LEN};
            // Back substitution: row K collects -L^T(K,c) * G(c,:) for its B columns c. Those rows
            // lie behind K, so they must already be complete, including their extensions.
            for (Int q = JLU[K]; q < IW[s.NA + K]; ++q) {
                const Int c = JLU[q];
                const R X = ALU[q] * ALU[K];
                for (Int qq = IW[s.NA + c]; qq < IW[s.NB + c]; ++qq) w.add(JLU[qq], -X * ALU[qq]);
                // Row nB has no extension, and E[nB + 1] must not be read.
                if (c < nB)
                    for (Int qq = E[c + 1]; qq < E[c]; ++qq) w.add(JLU[qq], -X * ALU[qq]);
            }
            R umax = 0;
            for (Int t = 1; t <= LEN; ++t) umax = std::max(umax, std::fabs(W[IW[n + t]]));
            R lmax = y[K];
            R dumax = std::max(R(1) / umax, z[K]);
            // Couplings of K are stored either in the R rows, already covered by y[K] and z[K], or
            // in row K itself, which is scanned here.
            for (Int q = IW[s.N4 + K]; q < v.IA[v.P[K] + 1]; ++q) {
                const Int J = v.IQ[v.JA[q]];
                lmax = std::max(lmax, std::fabs(v.A[q]));
                dumax = std::max(dumax, std::fabs(v.A[q]) / std::fabs(v.diag(J)));
            }
            R axm = 0, xm = 0;
            if (milu)
                for (Int t = 1; t <= LEN; ++t) {
                    const Int c = IW[n + t];
                    axm = std::max(axm, std::fabs(W[c] * v.t(c)));
                }
            for (Int t = 1; t <= LEN;) {
                const Int c = IW[n + t];
                const R val = W[c], av = std::fabs(val);
                // An entry must pass every test to be dropped. With MILU the entry with the
                // largest |W*t| fails the last one, so a survivor remains to take up the
                // compensation.
                const bool drop = av <= s.DROPTOL && av * dumax <= s.DROPTOL2 &&
                                  av * lmax <= s.DROPTOL2 * std::fabs(v.diag(c)) &&
                                  (!milu || std::fabs(v.t(c) * val) < ninety * axm);
                if (drop) {
                    if (milu) xm += val * v.t(c);
                    w.remove_at(t);
                } else {
                    ++t;
                }
            }
            // The dropped amount is spread over the survivors by size. With t all 1, a dropped sum
            // of 0.1 and survivors 3 and -1, T is 4 and they gain 0.075 and 0.025.
            if (milu && xm != 0) {
                R T = 0;
                for (Int t = 1; t <= LEN; ++t) {
                    const Int c = IW[n + t];
                    T += std::fabs(W[c] * v.t(c));
                }
                if (T != 0)
                    for (Int t = 1; t <= LEN; ++t) {
                        const Int c = IW[n + t];
                        W[c] += std::fabs(W[c]) * xm / T;
                    }
            }
            s.LEN = LEN;
        }
        resume = false;
        // The return leaves s.K and the work row untouched, so the repeated call continues at
        // exactly this point.
        if (E[K + 1] + s.LEN > cap) {
            *g.irc = REQ_GALERKIN_A;
            *g.ierr = KST_STORAGE;
            return Phase::Return;
        }
        const Int start = E[K + 1];
        E[K] = start + s.LEN;
        s.MAXIWK = std::max(s.MAXIWK, E[K] - *g.ndiscarded);
        for (Int t = 1; t <= s.LEN; ++t) {
            const Int c = IW[n + t];
            JLU[start + t - 1] = c;
            ALU[start + t - 1] = W[c];
            W[c] = 0;
            IW[c] = 0;
            IW[n + t] = 0;
        }
    }
    // Ascending columns let a single cursor per row follow the Schur rows in order.
    for (Int k = 1; k < nB; ++k)
        sort_keys(&ALU[E[k + 1]], &JLU[E[k + 1]], &IW[n + 1], E[k] - E[k + 1]);
    for (Int i = 1; i <= n; ++i) IW[s.NE + i] = 0;
    for (Int k = 1; k < nB; ++k) {
        // NL[k] is the cursor into extension k. NE serves two purposes without overlap: for c > nB
        // it is the head of the list of column c, for k < nB the link to the next row.
        IW[s.NL + k] = E[k + 1];
        if (E[k + 1] < E[k]) {
            const Int c = JLU[E[k + 1]];
            IW[s.NE + k] = IW[s.NE + c];
            IW[s.NE + c] = k;
        }
    }
    IW[s.NL + nB] = E[nB];
    // NA is used as a cursor over the R parts during assembly, so their true starts are kept in
    // N2.
    for (Int k = 1; k <= nB; ++k) IW[s.N2 + k] = IW[s.NA + k];
    // The factor segment now ends behind the extensions, which is where the Schur rows begin.
    JLU[nB + 1] = E[1];
    return Phase::Continue;
}

// Galerkin form, step 4.1 to 4.6: assembly of the half row H(K,:).
template <class R>
void spd_galerkin_half_row(SpdLevelView<R> &v, SpdLevelState<R> &s, Int K, Int &LEN) {
    // Builds one row of H so that H + H^T gives A_RR - G^T A_BR - A_RB G + G^T A_BB G. Only one
    // half of A is stored, so each off-diagonal entry enters once and the transpose supplies its
    // mirror. On entry the cursors of the rows queued under K must stand on column K.
    const Int n = v.n, nB = s.NBK;
    Int *IW = v.IW, *JLU = v.JLU, *IA = v.IA, *JA = v.JA, *IQ = v.IQ, *P = v.P, *E = v.IW + s.NC;
    R *W = v.W, *ALU = v.ALU, *A = v.A;
    SpdWorkRow<R> w{n, IW, W, LEN};
    // rows k of B with G(k,K) != 0, from the extension and the R-part queues
    auto for_each_coupled = [&](auto f) {
        for (Int k = IW[s.NE + K]; k > 0; k = IW[s.NE + k]) {
            const Int p = IW[s.NL + k];
            if (p < E[k] && JLU[p] == K) f(k, ALU[p]);
        }
        for (Int k = IW[s.N6 + K]; k > 0; k = IW[s.N6 + k]) {
            const Int p = IW[s.NA + k];
            if (p < IW[s.NB + k] && JLU[p] == K) f(k, ALU[p]);
        }
    };
    auto add_G = [&](Int c, R f) {
        // Starts from N2, not NA, because all of G(c,:) is needed and NA may already have moved
        // on.
        for (Int qq = IW[s.N2 + c]; qq < IW[s.NB + c]; ++qq) w.add(JLU[qq], f * ALU[qq]);
        if (c < nB)
            for (Int qq = E[c + 1]; qq < E[c]; ++qq) w.add(JLU[qq], f * ALU[qq]);
    };
    // 1. (G^T A_BB)(K, c), B-indexed, halved on the diagonal of A_BB
    for_each_coupled([&](Int k, R X) {
        for (Int q = IA[P[k]]; q < IW[s.N4 + k]; ++q) {
            const Int c = IQ[JA[q]];
            // H + H^T would count a diagonal entry twice, so half of it is used: 4 enters as 2 and
            // comes back as 4.
            w.add(c, c == k ? R(0.5) * (X * A[q]) : X * A[q]);
        }
    });
    // Up to here the work row holds only B columns. From here on only R columns are added, so lenB
    // splits the list cleanly and this order of steps must be kept.
    const Int lenB = LEN;
    // 2. own row of A_RR, halved on the diagonal
    for (Int q = IW[s.N4 + K]; q < IA[P[K] + 1]; ++q) {
        const Int c = IQ[JA[q]];
        w.add(c, c == K ? R(0.5) * A[q] : A[q]);
    }
    // 3. - (G^T A_BR)(K,:)
    for_each_coupled([&](Int k, R X) {
        for (Int q = IW[s.N4 + k]; q < IA[P[k] + 1]; ++q) w.add(IQ[JA[q]], -X * A[q]);
    });
    // 4. - (A_RB G)(K,:)
    for (Int q = IA[P[K]]; q < IW[s.N4 + K]; ++q) add_G(IQ[JA[q]], -A[q]);
    // 5. + (G^T A_BB) G
    for (Int t = 1; t <= lenB; ++t) {
        const Int c = IW[n + t];
        add_G(c, W[c]);
    }
    // the B-indexed part leaves the work row; the R list moves to the front
    for (Int t = 1; t <= lenB; ++t) {
        const Int c = IW[n + t];
        W[c] = 0;
        IW[c] = 0;
    }
    // With LEN = 5 and lenB = 3 the entries in slots 4 and 5 move to 1 and 2, and slots 3 to 5 are
    // cleared. The stored positions in IW[c] must follow the move.
    for (Int t = lenB + 1; t <= LEN; ++t) {
        const Int c = IW[n + t];
        IW[n + t - lenB] = c;
        IW[c] = t - lenB;
    }
    for (Int t = std::max(LEN - lenB, Int(0)) + 1; t <= LEN; ++t) IW[n + t] = 0;
    LEN -= lenB;
    // The diagonal gets a slot even when nothing contributed to it.
    if (IW[K] == 0) w.add(K, R(0));
}

// Galerkin form, step 5: D*L^T form or cut of the R parts, compaction of the
// factor rows; returns the distance by which S moves down.
template <class R>
Int spd_galerkin_compact_factor(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    // With TAILOR the R parts are cut from the factor rows; otherwise they are scaled back to
    // D*L^T and kept.
    const Int nB = s.NBK;
    SpdLevelView<R> v(g, s);
    Int *IW = v.IW, *JLU = v.JLU;
    R *ALU = v.ALU;
    if (!s.TAILOR)
        for (Int k = 1; k <= nB; ++k)
            for (Int q = IW[s.N2 + k]; q < IW[s.NB + k]; ++q) ALU[q] /= ALU[k];
    Int G = 0, last_end = 0;
    for (Int gr = 1; gr <= nB; ++gr) {
        const Int st = JLU[gr];
        // The last row cannot use JLU[nB + 1], since that pointer now lies behind the extension
        // rows.
        const Int rowend = gr < nB ? JLU[gr + 1] : IW[s.NB + gr];
        Int ee = IW[s.NB + gr];
        // Works from the end of the row, so the R entries must be the last ones in it.
        if (s.TAILOR)
            while (ee > st && JLU[ee - 1] > nB) --ee;
        spd_move_down(JLU, ALU, st, ee, G);
        JLU[gr] = st - G;
        IW[s.NB + gr] = ee - G;
        last_end = ee - G;
        // If a row occupies 10..15 and loses its last two entries, G grows by 2 and a row starting
        // at 16 moves to 14.
        G += rowend - ee;
    }
    // The distance covers both the cut entries and the extension rows, which are no longer needed.
    return JLU[nB + 1] - last_end;
}

// Galerkin form, step 6.1 and 6.2: lower parts sorted to the front of each
// half row, diagonals doubled, lower cursors queued by column.
template <class R>
void spd_galerkin_symmetrize_prepare(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    // Must run after the compaction, because it reuses N2, until then the starts of the R parts,
    // as list heads. Columns of the Schur rows are stored relative to nB, hence the comparison
    // with Kl.
    const Int n = g.n, nB = s.NBK;
    SpdLevelView<R> v(g, s);
    Int *IW = v.IW, *JLU = v.JLU;
    R *W = v.W, *ALU = v.ALU;
    for (Int K = nB + 1; K <= n; ++K) {
        const Int b = JLU[K], e = JLU[K + 1], Kl = K - nB;
        const Int cnt =
            spd_stable_front(JLU, ALU, b, e, IW + n, W, [Kl](Int c) { return c <= Kl; });
        sort_keys(&ALU[b], &JLU[b], &IW[n + 1], cnt);
        // D separates the strictly lower entries from the rest. For Kl = 3 and columns 5, 1, 3, 2
        // the front becomes 1, 2, 3 and D points at the 3, so the diagonal stays with the upper
        // part.
        Int D = b + cnt;
        if (cnt > 0 && JLU[b + cnt - 1] == Kl) {
            D = b + cnt - 1;
            // The diagonal of H + H^T is twice that of H. It is settled here because the
            // row-by-row merge takes only strictly lower entries from other rows.
            R h2 = 2 * ALU[D];
            if (s.MILU && v.t(K) != 0) h2 += W[2 * n + K] / v.t(K);
            ALU[D] = h2;
        }
        IW[s.NB + K] = D;
        W[2 * n + K] = 0;
    }
    for (Int c = 1; c <= n; ++c) IW[s.N2 + c] = 0;
    for (Int K = nB + 1; K <= n; ++K) {
        IW[s.N4 + K] = JLU[K];
        if (JLU[K] < IW[s.NB + K]) {
            // Each row waits in the list of its first lower column, with N3 as link and N4 as
            // cursor.
            const Int c = JLU[JLU[K]] + nB;
            IW[s.N3 + K] = IW[s.N2 + c];
            IW[s.N2 + c] = K;
        }
    }
}

// Galerkin form, step 6.3 and 6.4: S = H + H^T row by row, second drop,
// rows rewritten down by the running shift.
template <class R>
Phase spd_galerkin_symmetrize(SpdLevelArgs<R> &g, SpdLevelState<R> &s, bool resume) {
    // Produces row K of S from its own upper part and the lower entries H(k,K) of later rows k, so
    // only the upper half with the diagonal is stored. Rows are written back into the same
    // storage, and each write must stay below the half rows not yet read.
    const Int n = g.n, nB = s.NBK;
    SpdLevelView<R> v(g, s);
    Int *IW = v.IW, *JLU = v.JLU;
    R *W = v.W, *ALU = v.ALU;
    const Int cap = *g.fillcap + *g.ndiscarded;
    const bool milu = s.MILU != 0;
    for (; s.K <= n; ++s.K) {
        const Int K = s.K;
        if (!resume) {
            Int LEN = 0;
            SpdWorkRow<R> w{n, IW, W, LEN};
            for (Int q = IW[s.NB + K]; q < JLU[K + 1]; ++q) w.add(JLU[q] + nB, ALU[q]);
            for (Int k = IW[s.N2 + K]; k > 0;) {
                // Saved before the row is queued under its next column, which overwrites the link.
                const Int next = IW[s.N3 + k];
                const Int q = IW[s.N4 + k];
                w.add(k, ALU[q]);
                IW[s.N4 + k] = q + 1;
                if (q + 1 < IW[s.NB + k]) {
                    const Int c = JLU[q + 1] + nB;
                    IW[s.N3 + k] = IW[s.N2 + c];
                    IW[s.N2 + c] = k;
                }
                k = next;
            }
            IW[s.N2 + K] = 0;
            if (IW[K] == 0) w.add(K, R(0));
            const R dK = v.diag(K);
            const R tK = milu ? v.t(K) : R(0);
            for (Int t = 1; t <= LEN;) {
                const Int J = IW[n + t];
                const R val = W[J];
                // The diagonal is never dropped, and the negated comparison also keeps a NaN.
                if (J == K || !(std::fabs(val) <=
                                s.DROPTOLU * std::min(std::fabs(dK), std::fabs(v.diag(J))))) {
                    ++t;
                    continue;
                }
                if (s.ENSURESPD) {
                    // The additions to both diagonals outweigh the removed pair: they form a
                    // positive semidefinite 2x2 block with it. For diagonals 1 and 4 and a value
                    // of -0.1, sigma is 2 and the additions are 0.05 and 0.2, whose product equals
                    // 0.1 squared.
                    R sigma = std::sqrt(std::fabs(v.diag(J) / dK));
                    if (sigma == 0 || !std::isfinite(sigma)) sigma = 1;
                    ALU[K] += std::fabs(val) / sigma;
                    ALU[J] += std::fabs(val) * sigma;
                } else if (milu) {
                    const R tJ = v.t(J);
                    // A dropped entry also stands for its mirror in row J. As J > K, the part
                    // collected for J is complete when the loop reaches that row.
                    W[2 * n + K] += val * tJ;
                    W[2 * n + J] += val * tK;
                    if (tK != 0) ALU[K] += val * tJ / tK;
                    if (tJ != 0) ALU[J] += val * tK / tJ;
                }
                w.remove_at(t);
            }
            if (milu && tK != 0) W[K] += W[2 * n + K] / tK;
            W[2 * n + K] = 0;
            s.LEN = LEN;
        }
        resume = false;
        const Int start = JLU[K] - s.SHIFT;
        // The merged row can be longer than the gap and would then overwrite the next half row
        // before it is read. Moving the later rows up by n is always enough, as a row has at most
        // n entries.
        if (start + s.LEN > JLU[K + 1]) {
            *g.irc = REQ_GALERKIN_B;
            if (JLU[n + 1] - 1 + n > cap) {
                *g.ierr = KST_STORAGE;
                return Phase::Return;
            }
            s.MAXIWK = std::max(s.MAXIWK, JLU[n + 1] + n - 1 - *g.ndiscarded);
            // Runs from the top down because the ranges overlap when moving up.
            for (Int q = JLU[n + 1] - 1; q >= JLU[K + 1]; --q) {
                JLU[q + n] = JLU[q];
                ALU[q + n] = ALU[q];
            }
            for (Int i = K + 1; i <= n + 1; ++i) JLU[i] += n;
            // Cursors and split points are absolute positions and must move with their rows.
            for (Int k = K + 1; k <= n; ++k) {
                IW[s.N4 + k] += n;
                IW[s.NB + k] += n;
            }
        }
        for (Int t = 1; t <= s.LEN; ++t) {
            const Int c = IW[n + t];
            JLU[start + t - 1] = c - nB;
            ALU[start + t - 1] = W[c];
            W[c] = 0;
            IW[c] = 0;
            IW[n + t] = 0;
        }
        JLU[K] = start;
        // The gap up to the next row's old start becomes its shift. JLU[K + 1] itself keeps the
        // old value until its own turn, except for the final end pointer, which no later pass
        // would set.
        s.SHIFT = JLU[K + 1] - (start + s.LEN);
        if (K == n) JLU[n + 1] = start + s.LEN;
    }
    if (nB == n) JLU[n + 1] -= s.SHIFT;  // no rows of S: the factor ends the segment
    return Phase::Continue;
}

#define KORVANE_GALERKIN(R)                                                                    \
    template void spd_galerkin_setup<R>(SpdLevelArgs<R> &, SpdLevelState<R> &);                \
    template Phase spd_galerkin_coupling_rows<R>(SpdLevelArgs<R> &, SpdLevelState<R> &, bool); \
    template void spd_galerkin_half_row<R>(SpdLevelView<R> &, SpdLevelState<R> &, Int, Int &); \
    template Int spd_galerkin_compact_factor<R>(SpdLevelArgs<R> &, SpdLevelState<R> &);        \
    template void spd_galerkin_symmetrize_prepare<R>(SpdLevelArgs<R> &, SpdLevelState<R> &);   \
    template Phase spd_galerkin_symmetrize<R>(SpdLevelArgs<R> &, SpdLevelState<R> &, bool);
KORVANE_GALERKIN(double)
KORVANE_GALERKIN(float)
#undef KORVANE_GALERKIN

}  // namespace korvane
