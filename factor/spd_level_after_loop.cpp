// SPD level kernel, between the pivot loop and the Schur complement: the
// test-vector correction of the accepted factor, the squeeze of consumed
// input entries, and the aggressive phase (re-estimation of the inverse
// factor norms with two passes of post-dropping).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "factor/spd_aggressive_dropping.h"
#include "factor/spd_level_internal.h"

namespace korvane {

using Int = std::int64_t;

// Test-vector correction of the accepted factor (TAILOR with MILU).
template <class R>
void spd_level_factor_tv_correction(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    // Changes the accepted rows of D*L^T so that, row by row, their product with the test vector t
    // matches that of the accepted input block after elimination of the earlier rows. W carries
    // this right-hand side and is handed back zeroed.
    const Int n = g.n, nB = *g.nB;
    SpdLevelView<R> v(g);
    Int *IW = v.IW, *JLU = v.JLU;
    R *W = v.W, *ALU = v.ALU;
    auto acc = [&](Int j) { return j <= nB && IW[s.NC + j] == 0; };
    for (Int i = 1; i <= n; ++i) W[i] = 0;
    for (Int i = 1; i <= nB; ++i) {
        if (!acc(i)) continue;
        const Int r = v.P[i];
        for (Int q = v.IA[r]; q < v.IA[r + 1]; ++q) {
            const Int j = v.IQ[v.JA[q]];
            if (!acc(j)) continue;
            // Each stored entry stands for itself and its mirror image, so it feeds both rows. A
            // diagonal entry must count once and is added by the next statement only.
            if (j != i) W[i] += v.t(j) * v.A[q];
            W[j] += v.t(i) * v.A[q];
        }
    }
    for (Int i = 1; i <= nB; ++i) {
        if (!acc(i)) continue;
        // ALU[i] holds the inverse pivot, so it is inverted for the correction and inverted back
        // afterwards.
        R d = R(1) / ALU[i];
        const R t0 = v.t(i) * d;
        R sum = t0, S = std::fabs(t0);
        for (Int l = JLU[i]; l < JLU[i + 1]; ++l) {
            const Int j = JLU[l];
            if (!acc(j)) continue;
            sum += ALU[l] * v.t(j);
            S += std::fabs(ALU[l] * v.t(j));
        }
        // The residual is shared out in proportion to the size of each term. With t all 1, pivot
        // 4, entry -1 and W[i] = 3.5, sum is 3 and S is 5; the pivot becomes 4.4 and the entry
        // -0.9, which add up to 3.5.
        const R buff = W[i] - sum;
        if (t0 != 0) {
            d += buff * std::fabs(t0) / (v.t(i) * S);
            ALU[i] = R(1) / d;
        }
        for (Int l = JLU[i]; l < JLU[i + 1]; ++l) {
            const Int j = JLU[l];
            if (!acc(j)) continue;
            const R q = ALU[l] * v.t(j);
            // A zero term takes no share, which also avoids dividing by a zero t(j) or a zero S.
            if (q != 0) ALU[l] += buff * std::fabs(q) / (v.t(j) * S);
        }
        // Eliminates row i from the right-hand side using the corrected values, so rows must be
        // handled in ascending order.
        const R xp = W[i] * ALU[i];
        W[i] = 0;
        for (Int l = JLU[i]; l < JLU[i + 1]; ++l) {
            const Int j = JLU[l];
            if (acc(j)) W[j] -= ALU[l] * xp;
        }
    }
    for (Int i = 1; i <= n; ++i) W[i] = 0;
}

// Squeeze of the input entries of the accepted block (DISCARDA); the factor
// block moves down into the freed tail of ja/a.
template <class R>
void spd_level_squeeze_input(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    const Int n = g.n, nB = *g.nB;
    SpdLevelView<R> v(g);
    Int *IW = v.IW, *IA = v.IA, *JA = v.JA;
    R *A = v.A;
    auto acc = [&](Int j) { return j <= nB && IW[s.NC + j] == 0; };
    // Inverse permutation: the loop below runs over rows in storage order and needs the position
    // of each one to test whether it was accepted.
    for (Int i = 1; i <= n; ++i) IW[n + v.P[i]] = i;
    // The count starts from the earlier discards, so input entries move by the running total,
    // while the factor block further down moves only by the newly found part.
    Int c = *g.ndiscarded;
    for (Int r = 1; r <= n; ++r) {
        const Int c0 = c, lo = IA[r], hi = IA[r + 1];
        const bool rowacc = acc(IW[n + r]);
        for (Int q = lo; q < hi; ++q) {
            // An entry goes only if both its row and its column are accepted; couplings to
            // rejected or remaining unknowns stay.
            if (rowacc && acc(v.IQ[JA[q]])) {
                ++c;
                continue;
            }
            JA[q - c] = JA[q];
            A[q - c] = A[q];
        }
        IA[r] = lo - c0;
    }
    // Adjusted after the loop because row n still needs the old end pointer.
    IA[n + 1] -= c;
    for (Int i = 1; i <= n; ++i) IW[n + i] = 0;
    const Int shift = c - *g.ndiscarded;
    const Int last = v.JLU[nB + 1] - 1;
    Int *jl = v.JLU;
    R *al = v.ALU;
    // Copying upwards from 1 is required as source and target overlap. Row pointers and diagonals
    // move along with the entries; the pointer values stay unchanged because they count from the
    // start of the block, which itself moves.
    for (Int q = 1; q <= last; ++q) {
        jl[q - shift] = jl[q];
        al[q - shift] = al[q];
    }
    *g.ndiscarded = c;
}

// Aggressive phase: re-estimation of the inverse-factor norms and two passes
// of post-dropping of the finished rows.
template <class R>
void spd_level_aggressive_phase(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    const Int n = g.n, nB = *g.nB;
    SpdLevelView<R> v(g);
    Int *IW = v.IW, *JLU = v.JLU;
    R *W = v.W, *ALU = v.ALU;
    R *y = W + n, *z = W + 2 * n;
    auto acc = [&](Int j) { return j <= nB && IW[s.NC + j] == 0; };
    std::printf("maxcondest=%8.1E\n", static_cast<double>(s.MAXCONDEST));
    // Backward substitution with a right-hand side of +1 or -1, choosing for each row the sign
    // that gives the larger solution. With sum * ALU[I] = 0.3 the candidates are 0.7 and -1.3, and
    // -1.3 is taken. Exempt prefixes are left out.
    for (Int I = nB; I >= 1; --I) {
        if (!acc(I)) continue;
        const Int b = JLU[I] + IW[s.NL + I], e = IW[s.NB + I];
        R sum = 0, asum = 0;
        for (Int l = b; l < e; ++l) {
            sum += ALU[l] * y[JLU[l]];
            asum += std::fabs(ALU[l]);
        }
        const R XP = 1 - sum * ALU[I], XM = -1 - sum * ALU[I];
        const R x = std::fabs(XP) < std::fabs(XM) ? XM : XP;
        y[I] = x;
        s.MAXCONDEST = std::max(s.MAXCONDEST, std::fabs(x));
        s.MAXCONDEST = std::max(s.MAXCONDEST, asum * std::fabs(ALU[I]));
    }
    std::printf("maxcondest=%8.1E\n", static_cast<double>(s.MAXCONDEST));
    // The first pass divides the tolerance by the norm estimate just found, so a larger estimate
    // means fewer drops.
    Int dropped = spd_aggressive_drop<R>(nB, &ALU[1], &JLU[1], &IW[s.NB + 1], &IW[s.NA + 1],
                                         &IW[s.N8 + 1], &IW[s.NL + 1], &IW[s.EL + 1], s.MAXCONDEST,
                                         nullptr, s.DROPTOL, s.SCTYPE != 0);
    std::printf("%6lld entries discarded\n", static_cast<long long>(dropped));
    // The column walk below consumes each row from its end, so the non-exempt columns must be
    // ascending. The bounds are read again because the drop pass has moved the rows.
    for (Int I = 1; I <= nB; ++I) {
        const Int b = JLU[I] + IW[s.NL + I], e = IW[s.NB + I];
        qsort_by_key<R>(&ALU[b], &JLU[b], &IW[n + 1], e - b);
    }
    for (Int I = 1; I <= nB; ++I) {
        y[I] = 0;
        IW[n + I] = 0;
        if (s.IMPROVED) z[I] = 0;
    }
    // column lists over the last non-exempt entry of each row
    for (Int I = nB; I >= 1; --I) {
        const Int b = JLU[I] + IW[s.NL + I], e = IW[s.NB + I];
        if (b < e) {
            // IW[I] is the row's cursor, IW[n + c] the head of the list for column c, and IW[N6 +
            // I] the link to the next row in that list.
            IW[I] = e - 1;
            const Int c = JLU[e - 1];
            IW[s.N6 + I] = IW[n + c];
            IW[n + c] = I;
        }
    }
    const R Wb = std::min(*g.condest, s.MAXCONDEST);
    // Exempt entries are not visited by the column walk, so their possible contribution is put
    // into the starting value as a bound: their scaled absolute sum times Wb.
    for (Int K = 1; K <= nB; ++K) {
        if (IW[s.NL + K] <= 0) continue;
        R sum = 0;
        for (Int l = JLU[K]; l < JLU[K] + IW[s.NL + K]; ++l) sum += std::fabs(ALU[l]);
        y[K] = sum * Wb * std::fabs(ALU[K]);
        if (s.IMPROVED) z[K] = y[K];
    }
    // Works by columns from the last to the first. When k is reached, the later columns have
    // already added their parts to y[k], so it is final and the sign for k can be chosen by its
    // effect on the rows still waiting.
    for (Int k = nB; k >= 1; --k) {
        {
            const R sk = y[k], XP = 1 - sk, XM = -1 - sk;
            R MUP = 0, MUM = 0, SL = 0;
            for (Int i = IW[n + k]; i > 0; i = IW[s.N6 + i]) {
                const R L = ALU[i] * ALU[IW[i]];
                MUP += std::fabs(XP * L + y[i]);
                MUM += std::fabs(y[i] + XM * L);
                SL += std::fabs(L);
            }
            const R x = MUM <= MUP ? XP : XM;
            if (acc(k)) {
                // From here on y[k] is no longer an accumulator but the weight of column k in the
                // second drop pass.
                y[k] = std::max({std::fabs(XP), std::fabs(XM), SL});
                s.MAXCONDEST = std::max(s.MAXCONDEST, y[k]);
            }
            // the multiplier L(k,i) is formed first, then scaled by x
            for (Int i = IW[n + k]; i > 0; i = IW[s.N6 + i]) y[i] += x * (ALU[i] * ALU[IW[i]]);
        }
        // A second estimate with its own accumulator z chooses the sign by counting instead of
        // summing. A value rising from 0.3 to 0.8 adds one, and a value falling from 1 to 0.4
        // takes one off.
        if (s.IMPROVED) {
            const R XP = 1 - z[k], XM = -1 - z[k];
            Int cp = 0, cm = 0;
            for (Int i = IW[n + k]; i > 0; i = IW[s.N6 + i]) {
                const R vv = ALU[i] * ALU[IW[i]], w = z[i];
                const R tp = std::fabs(XP * vv + w), tm = std::fabs(w + XM * vv);
                if (tp > 2 * std::fabs(w) && tp > R(0.5)) ++cp;
                if (2 * tp < std::fabs(w) && std::fabs(w) > R(0.5)) --cp;
                if (tm > 2 * std::fabs(w) && tm > R(0.5)) ++cm;
                if (2 * tm < std::fabs(w) && std::fabs(w) > R(0.5)) --cm;
            }
            const R x = cm <= cp ? XP : XM;
            if (acc(k)) {
                y[k] = std::max({y[k], std::fabs(XP), std::fabs(XM)});
                s.MAXCONDEST = std::max(s.MAXCONDEST, y[k]);
            }
            for (Int i = IW[n + k]; i > 0; i = IW[s.N6 + i]) z[i] += x * (ALU[i] * ALU[IW[i]]);
        }
        for (Int i = IW[n + k]; i > 0;) {
            // The link is saved first because queuing the row under another column overwrites it.
            const Int next = IW[s.N6 + i];
            const Int l = --IW[i];
            // The row moves on to its next smaller column, or leaves the lists once only its
            // exempt prefix remains.
            if (l >= JLU[i] + IW[s.NL + i]) {
                const Int c = JLU[l];
                IW[s.N6 + i] = IW[n + c];
                IW[n + c] = i;
            }
            i = next;
        }
        IW[n + k] = 0;
    }
    // Clears the cursors, list heads and the first part of W. The weights in y lie behind that
    // part and must survive for the next call.
    for (Int i = 1; i <= n; ++i) {
        IW[i] = 0;
        W[i] = 0;
        IW[n + i] = 0;
    }
    // the weights start at y(1), like every other array handed on here
    dropped =
        spd_aggressive_drop<R>(nB, &ALU[1], &JLU[1], &IW[s.NB + 1], &IW[s.NA + 1], &IW[s.N8 + 1],
                               &IW[s.NL + 1], &IW[s.EL + 1], R(1), y + 1, s.DROPTOL, s.SCTYPE != 0);
    std::printf("additional %6lld entries discarded\n", static_cast<long long>(dropped));
}

#define KORVANE_AFTER_LOOP(R)                                                               \
    template void spd_level_factor_tv_correction<R>(SpdLevelArgs<R> &, SpdLevelState<R> &); \
    template void spd_level_squeeze_input<R>(SpdLevelArgs<R> &, SpdLevelState<R> &);        \
    template void spd_level_aggressive_phase<R>(SpdLevelArgs<R> &, SpdLevelState<R> &);
KORVANE_AFTER_LOOP(double)
KORVANE_AFTER_LOOP(float)
#undef KORVANE_AFTER_LOOP

}  // namespace korvane
