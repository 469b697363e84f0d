// SPD level kernel: entry, set-up and the pivot loop (Crout-form incomplete
// LDL^T with inverse-based condition estimation, pivot rejection, dropping
// and diagonal compensation), then the early exit and the steps that lead
// to the Schur complement phase.
#include "factor/spd_level_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "factor/crout_updates.h"
#include "factor/spd_aggressive_dropping.h"
#include "factor/spd_level_internal.h"

namespace korvane {
namespace {

using Int = std::int64_t;

// This is the ratio estimate() records for an entry whose column has a zero diagonal. It is finite
// because accept_pivot multiplies it by the entry: infinity times a zero entry would give a NaN in
// the drop test, while this gives 0 as long as the product with the reciprocal pivot does not
// overflow.
template <class R>
constexpr R huge_value();
template <>
constexpr double huge_value<double>() {
    return 1e300;
}
template <>
constexpr float huge_value<float>() {
    // The largest finite float is about 3.4e38, so the bound for double would not fit here.
    return 1e38f;
}

// Storage request: the caller grows jlu/alu and calls again with this irc.
template <class R>
Phase request(SpdLevelArgs<R> &g, Int code) {
    *g.irc = code;
    *g.ierr = KST_STORAGE;
    // irc names the place to continue and ierr tells the caller why the call came back. Callers
    // within this kernel return at once, so the state record stays as it was at the request.
    return Phase::Return;
}

// An error leaves irc at 0, so it is not a resume point: spd_level_kernel does not save the state,
// and a later call with this irc starts afresh.
template <class R>
Phase fail(SpdLevelArgs<R> &g, Int code) {
    *g.ierr = code;
    *g.irc = 0;
    return Phase::Return;
}

// Set-up of a fresh start up to (excluding) the diagonal part.
template <class R>
Phase setup(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    const Int n = g.n;
    s = SpdLevelState<R>();
    s.LFIL = g.lfil[0];
    s.LFILS = g.lfil[1];
    if (s.LFIL < 0) return fail(g, KST_BAD_LFIL);
    *g.ndiscarded = 0;
    s.DROPTOL = g.droptol[0];
    // This value is divided by the caller's bound on the estimate. accept_pivot replaces it at
    // each accepted pivot by droptol[1] over the largest estimate reached so far.
    s.DROPTOL2 = g.droptol[1] / *g.condest;
    s.DROPTOLS = g.droptol[2];
    s.MAXCONDEST = 1;

    // A negative option word counts as no options at all, otherwise the sign bits would switch on
    // every flag.
    const Int w = g.optbits < 0 ? 0 : g.optbits;
    auto bit = [w](int b) { return static_cast<Int>((w >> b) & 1); };
    s.DROPTYPE = bit(0);
    s.SCTYPE = bit(2);
    s.IMPROVED = bit(4);
    s.MILU = bit(5);
    s.TAILOR = bit(6);
    // MILU and ENSURESPD both change diagonals to make up for dropped entries, so MILU turns the
    // other one off and a dropped entry is never compensated twice.
    s.ENSURESPD = s.MILU ? 0 : bit(8);
    s.SIMPLESC = bit(9);
    s.AGGRESSIVE = bit(14);
    s.DISCARDA = bit(15);
    s.STATV = bit(17);
    s.DYNTV = bit(18);
    s.USETV = (s.MILU || s.STATV || s.DYNTV) ? 1 : 0;
    if (s.USETV) {
        // The factor is 1/DROPTOL capped at 10: a tolerance of 0.25 gives 4, and 0.01 gives 10. A
        // zero tolerance gives infinity, which fails the comparison and also ends at 10.
        const R inv = R(1) / s.DROPTOL;
        s.EQFAC = inv <= R(10) ? inv : R(10);
    } else {
        s.EQFAC = 0;
    }

    // iwork is cut into blocks of n, each addressed as offset + index. In the pivot loop, block 0
    // holds the positions of the work row and block 1 its column list. Blocks 2 to 4 hold the
    // input queue: heads, links and cursors. N6 with NA, and N10 with N8, are the queues of the
    // first and second row segments.
    s.N2 = 2 * n;
    s.N3 = 3 * n;
    s.N4 = 4 * n;
    s.N6 = 6 * n;
    s.N8 = 8 * n;
    s.N10 = 10 * n;
    s.NL = 5 * n;
    s.NB = 7 * n;
    s.NA = 9 * n;
    if (s.SCTYPE) {
        s.NC = 11 * n;
        s.EL = 12 * n;
        s.NE = 13 * n;
    } else {
        // Without SCTYPE there is no second segment, so NC and NE reuse the blocks that N8 and N10
        // would take, and 11n integers cover the layout. EL is 0 here and would address the work
        // row positions, so each write through it must stay behind a test of SCTYPE.
        s.NC = 8 * n;
        s.EL = 0;
        s.NE = 10 * n;
    }

    SpdLevelView<R> v(g);
    Int *IW = v.IW, *IA = v.IA, *JA = v.JA, *IQ = v.IQ, *P = v.P;
    R *W = v.W, *A = v.A;
    if (n > 0 && IA[1] < 1) return fail(g, KST_BAD_INDEX);
    for (Int r = 1; r <= n; ++r) {
        const Int lo = IA[r], hi = IA[r + 1], m = hi - lo;
        if (m == 0) return fail(g, KST_EMPTY_ROW);
        // A row of an upper triangle holds at most n entries; more would
        // mean repeated columns and overrun the sort stack.
        if (m < 0 || m > n) return fail(g, KST_BAD_INDEX);
        // The columns are checked before the sort because the sort reads invq through them.
        for (Int q = lo; q < hi; ++q)
            if (JA[q] < 1 || JA[q] > n) return fail(g, KST_BAD_INDEX);
        // Rows are put in order of the new column numbers. The input queue, which moves one cursor
        // per row from column to column, and the diagonal search in diagonal_part both rely on
        // this order.
        sort_by_indirect_key_exact<R>(&A[lo], &JA[lo], &IW[n + 1], m, g.invq);
        // After the sort the first and last entries have the smallest and largest new numbers, so
        // testing these two covers the whole row.
        if (IQ[JA[lo]] < 1 || IQ[JA[hi - 1]] > n) return fail(g, KST_BAD_INDEX);
        IW[r] = 0;
        IW[s.N6 + r] = 0;
        IW[s.N8 + r] = 0;
        IW[s.NA + r] = 0;
        IW[s.NC + r] = 0;
        IW[s.NL + r] = 0;
        W[r] = 0;
    }
    for (Int i = 1; i <= n; ++i)
        if (P[i] < 1 || P[i] > n) return fail(g, KST_BAD_INDEX);
    for (Int i = 1; i <= n; ++i) {
        W[n + i] = 0;
        IW[s.NE + i] = 0;
        IW[n + i] = 0;
    }
    // The third block of dwork is the second estimate vector, touched here only with IMPROVED.
    if (s.IMPROVED)
        for (Int i = 1; i <= n; ++i) W[2 * n + i] = 0;
    if (s.SCTYPE)
        for (Int i = 1; i <= n; ++i) IW[s.N10 + i] = 0, IW[s.EL + i] = 0;
    for (Int i = 1; i <= n; ++i) IW[s.N2 + i] = 0;
    // Build the input queue: the list headed at N2 + c links the rows i whose cursor N4 + i stands
    // on an entry of new column c. At the start each row stands on its first entry.
    for (Int i = 1; i <= n; ++i) {
        const Int q = IA[P[i]];
        IW[s.N4 + i] = q;
        const Int c = IQ[JA[q]];
        IW[s.N3 + i] = IW[s.N2 + c];
        IW[s.N2 + c] = i;
    }
    s.MAXIWK = 0;
    return Phase::Continue;
}

// Diagonal part of the factor storage (running diagonals and jlu(1)).
template <class R>
void diagonal_part(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    const Int n = g.n;
    SpdLevelView<R> v(g);
    s.MAXIWK = std::max(s.MAXIWK, n);
    // The rows are sorted by new column, so the scan can stop at the first column not below k. A
    // diagonal entry missing from the input counts as zero, and estimate() rejects the pivot if it
    // is still zero at step k.
    for (Int k = 1; k <= n; ++k) {
        const Int r = v.P[k], e = v.IA[r + 1];
        Int q = v.IA[r];
        while (q < e && v.IQ[v.JA[q]] < k) ++q;
        v.ALU[k] = (q < e && v.IQ[v.JA[q]] == k) ? v.A[q] : R(0);
    }
    // Positions 1 to n of alu hold the diagonals and positions 1 to n+1 of jlu the row starts, so
    // row entries begin at n + 2.
    v.JLU[1] = n + 2;
}

// Stable partition of positions s..e-1: entries whose column is a rejected
// pivot first. Uses the work row (positions 1..) as buffer and leaves it
// zero. Returns the number of those entries.
template <class R>
Int exempt_partition(SpdLevelView<R> &v, Int NC, Int s, Int e) {
    // Mostly the exempt entries already lead (often there are none): then the
    // stable partition leaves the row as it is.
    Int lead = s;
    while (lead < e && v.IW[NC + v.JLU[lead]] != 0) ++lead;
    // If no exempt entry follows the first ordinary one, the order is already right and nothing is
    // moved.
    Int q = lead;
    while (q < e && v.IW[NC + v.JLU[q]] == 0) ++q;
    if (q == e) return lead - s;
    Int cnt = 0, nb = 0;
    // Exempt entries move forward in place. The write position s + cnt never passes q, so no
    // unread entry is lost. With columns 3, 7, 9, 12 and only 9 rejected, the row becomes 9, 3, 7,
    // 12 and the result is 1; the ordinary columns stay ascending.
    for (Int q = s; q < e; ++q) {
        const Int c = v.JLU[q];
        if (v.IW[NC + c] != 0) {
            v.JLU[s + cnt] = c;
            v.ALU[s + cnt] = v.ALU[q];
            ++cnt;
        } else {
            ++nb;
            v.IW[nb] = c;
            v.W[nb] = v.ALU[q];
        }
    }
    for (Int t = 1; t <= nb; ++t) {
        v.JLU[s + cnt + t - 1] = v.IW[t];
        v.ALU[s + cnt + t - 1] = v.W[t];
        v.IW[t] = 0;
        v.W[t] = 0;
    }
    return cnt;
}

// Column and value move together, so each entry stays paired during the partitions below.
template <class R>
inline void swap_entries(SpdLevelView<R> &v, Int a, Int b) {
    std::swap(v.JLU[a], v.JLU[b]);
    std::swap(v.ALU[a], v.ALU[b]);
}

// Steps 1 to 7 of pivot step K: assemble and update the work row.
template <class R>
void assemble_row(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    const Int n = g.n, K = s.K;
    SpdLevelView<R> v(g);
    Int *IW = v.IW, *JLU = v.JLU;
    R *W = v.W, *ALU = v.ALU;
    // The offsets live in locals: the stores into IW could otherwise alias s.
    const Int N2 = s.N2, N3 = s.N3, N4 = s.N4;
    const Int *const rejected = IW + s.NC;
    const R *const A = v.A;
    Int len = 0;
    // No test for a repeated column is made, so each off-diagonal pair of A must be stored in just
    // one of its two rows. A second copy would overwrite the value and leave the column listed
    // twice.
    auto append = [&](Int c, R val) {
        ++len;
        IW[c] = len;
        IW[n + len] = c;
        W[c] = val;
    };
    s.SKIP = 0;
    // Only one triangle of A is stored, so part of row K sits in column K of other rows, which the
    // input queue delivers. Entries of accepted earlier pivots are left out since they already
    // went into those pivots' rows; those of rejected pivots are still needed. The diagonal is
    // left out too, because ALU[K] carries it.
    for (Int i = IW[N2 + K]; i > 0; i = IW[N3 + i])
        if (i > K || rejected[i] > 0) append(i, A[IW[N4 + i]]);
    const Int pk = v.P[K];
    const Int *const JA = v.JA, *const IQ = v.IQ;
    for (Int q = v.IA[pk], qe = v.IA[pk + 1]; q < qe; ++q) {
        const Int c = IQ[JA[q]];
        if (rejected[c] != 0 || c > K) append(c, A[q]);
    }
    Int LEN = len;
    // Judging by the queues and segment ends passed in, these two calls pair second segments with
    // first ones, each way round. The call after them pairs first segments with first ones. No
    // call pairs two second segments.
    if (s.SCTYPE) {
        crout_update<R>(n, K, &ALU[1], &JLU[1], &JLU[2], &IW[s.NB + 1], &IW[s.N10 + 1],
                        &IW[s.N8 + 1], &IW[s.NA + 1], &IW[1], &LEN, &W[1], true, &JLU[1],
                        &IW[s.NL + 1]);
        crout_update<R>(n, K, &ALU[1], &JLU[1], &IW[s.NB + 1], &JLU[2], &IW[s.N6 + 1],
                        &IW[s.NA + 1], &IW[s.N8 + 1], &IW[1], &LEN, &W[1], true, &IW[s.NB + 1],
                        &IW[s.EL + 1]);
    }
    crout_update<R>(n, K, &ALU[1], &JLU[1], &IW[s.NB + 1], &IW[s.NB + 1], &IW[s.N6 + 1],
                    &IW[s.NA + 1], &IW[s.NA + 1], &IW[1], &LEN, &W[1], true, &JLU[1],
                    &IW[s.NL + 1]);
    s.LEN = LEN;
    // This end is provisional. accept_pivot pulls it back to the entries it keeps, and
    // reject_pivot sets it back to the row start.
    JLU[K + 1] = JLU[K] + LEN;

    // Bring the entry with the largest |W * t| to the front of the list. The drop loop in
    // accept_pivot adds up the weights of kept entries as it goes, so a heavy first entry, if
    // kept, lets the relaxed test apply to the later ones.
    if (s.MILU) {
        const R tK = v.t(K);
        Int best = 0;
        R bestv = 0;
        for (Int t = 1; t <= LEN; ++t) {
            const Int c = IW[n + t];
            if (c == K) continue;
            const R val = std::fabs(W[c] * v.t(c));
            if (best == 0 || val > bestv) best = t, bestv = val;
        }
        if (best > 1) {
            const Int c1 = IW[n + 1], cb = IW[n + best];
            IW[n + 1] = cb;
            IW[n + best] = c1;
            IW[cb] = 1;
            IW[c1] = best;
        }
        R maxu = 0;
        // MAXU is the largest ratio that still lies below the square of EQFAC. Zero factors are
        // skipped above, so neither division by zero nor a zero ratio enters. accept_pivot uses it
        // to scale its relaxed drop test.
        const R lim = s.EQFAC * s.EQFAC;
        for (Int t = 1; t <= LEN; ++t) {
            const Int c = IW[n + t];
            if (c == K) continue;
            const R tc = v.t(c);
            if (tc == 0 || tK == 0 || W[c] == 0 || ALU[c] == 0) continue;
            const R ratio = std::fabs(tK * W[c]) / std::fabs(ALU[c] * tc);
            if (ratio < lim) maxu = std::max(maxu, ratio);
        }
        s.MAXU = maxu;
    }
}

// Step 8 of pivot step K: pre-test, copy of the work row, estimate.
template <class R>
void estimate(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    const Int n = g.n, K = s.K;
    const R condest = *g.condest;
    SpdLevelView<R> v(g);
    Int *IW = v.IW, *JLU = v.JLU;
    R *W = v.W, *ALU = v.ALU;
    const R d = ALU[K];
    s.ALDLK = d;
    // Entries larger than a quarter of |d| * condest are added up, and a sum above four times that
    // quarter rejects the pivot. With d = 2 and condest = 10 the quarter is 5 and the limit 20:
    // entries 12 and 9 reject the pivot, while many entries of 4 do not count at all.
    const R MUM = (R(0.25) * std::fabs(d)) * condest;
    s.MAXIWK = std::max(s.MAXIWK, JLU[K + 1] - 1);
    // One pass over the work row: the bounds of the pre-test, the copy into
    // the factor storage, and the sums of the two candidate estimate steps
    // (used only when the pre-test passes; with d = 0 they are never read).
    const Int I0 = JLU[K], I1 = JLU[K + 1];
    if (d != 0) s.IALDLK = R(1) / d;
    const R inv = d != 0 ? s.IALDLK : R(0);
    R *y = W + n, *z = W + 2 * n;
    // y[K] holds what earlier pivots contributed to the estimate at K. The two candidates solve
    // for right-hand sides 1 and -1, and the one making the updated vector larger in the sum of
    // absolute values is taken below.
    const R XP0 = (1 - y[K]) * inv, XM0 = (-1 - y[K]) * inv;
    R UMAX = std::fabs(d), DUMAX = 0, MUP = 0;
    R sp = 0, sm = 0, np = 0, nm = 0;
    const Int LEN = s.LEN;
    for (Int t = 1; t <= LEN; ++t) {
        const Int c = IW[n + t];
        const R u = W[c];
        const R val = std::fabs(u), sd = std::fabs(v.diag(c));
        if (val > MUM) MUP += val;
        UMAX = std::max(UMAX, val);
        if (sd == 0)
            DUMAX = huge_value<R>();
        else
            DUMAX = std::max(DUMAX, val / sd);
        // The row now lives in the factor storage. Only the position and list entries in IW are
        // cleared here; W keeps its values until accept_pivot or reject_pivot clears them through
        // the stored columns.
        JLU[I0 + t - 1] = c;
        ALU[I0 + t - 1] = u;
        IW[c] = 0;
        IW[n + t] = 0;
        const R tp = std::fabs(y[c] + XP0 * u), tm = std::fabs(y[c] + XM0 * u);
        sp += tp;
        sm += tm;
        np = std::max(np, tp);
        nm = std::max(nm, tm);
    }
    s.UMAX = UMAX;
    s.DUMAX = DUMAX;
    bool skip = (d == 0 || MUP > 4 * MUM);

    R X = 0, e = 1;
    if (!skip) {
        const R yK = y[K];
        const R XP = XP0, XM = XM0;
        R a, nu;
        if (sp < sm) {
            X = XM;
            a = std::fabs(-1 - yK);
            nu = nm;
        } else {
            X = XP;
            a = std::fabs(1 - yK);
            nu = np;
        }
        // The pivot is rejected if the step would lift any entry of y, or the numerator at K,
        // above the bound. Since y has not been changed yet, nothing has to be undone.
        if (std::max(nu, a) > condest) skip = true;
    }
    Int *const NE = IW + s.NE;
    Int cnt = NE[K];
    // The count at K goes up only if |y[K]| does not exceed it. Further down a later column takes
    // over this count when the new contribution, weighed by the counts, is at least as large as
    // what the column already had.
    if (std::fabs(y[K]) <= static_cast<R>(cnt)) ++cnt;
    NE[K] = cnt;
    if (!skip) {
        // The step on y and, with IMPROVED, the sums of the two candidate
        // steps on z in one pass (y and z are separate vectors).
        const R yK = y[K];
        const bool improved = s.IMPROVED != 0;
        const R zK = improved ? z[K] : R(0);  // z exists only with IMPROVED
        const R XPz = (1 - zK) * s.IALDLK, XMz = (-1 - zK) * s.IALDLK;
        R npz = 0, nmz = 0;
        Int gp = 0, gm = 0;
        for (Int q = I0; q < I1; ++q) {
            const Int c = JLU[q];
            const R u = ALU[q];
            const R Y = X * u;
            if (std::fabs(Y) * static_cast<R>(NE[c]) >= std::fabs(y[c]) * static_cast<R>(cnt))
                NE[c] = cnt;
            y[c] += Y;
            if (improved) {
                const R Aa = std::fabs(z[c]);
                const R tp = std::fabs(XPz * u + z[c]), tm = std::fabs(z[c] + u * XMz);
                npz = std::max(npz, tp);
                nmz = std::max(nmz, tm);
                // The second vector picks its sign by votes, not by sums. An entry going from 0.2
                // to 0.6 more than doubles and ends above 0.5, so it adds a vote; one falling from
                // 0.8 to 0.3 takes one away. A tie goes to the plus side.
                if (tp > 2 * Aa && tp > R(0.5)) ++gp;
                if (2 * tp < Aa && Aa > R(0.5)) --gp;
                if (tm > 2 * Aa && tm > R(0.5)) ++gm;
                if (2 * tm < Aa && Aa > R(0.5)) --gm;
            }
        }
        e = std::max(std::fabs(1 - yK), std::fabs(-1 - yK));
        if (improved) {
            y[K] = e;
            R X2, a, nu;
            if (gp >= gm) {
                X2 = XPz;
                a = std::fabs(1 - zK);
                nu = npz;
            } else {
                X2 = XMz;
                a = std::fabs(-1 - zK);
                nu = nmz;
            }
            if (std::max(nu, a) > condest) {
                skip = true;
                // The step on y was already applied, so a rejection at this point has to take it
                // back (up to rounding). z was only measured and needs no repair.
                for (Int q = I0; q < I1; ++q) y[JLU[q]] -= X * ALU[q];
            } else {
                for (Int q = I0; q < I1; ++q) z[JLU[q]] += X2 * ALU[q];
                e = std::max({e, std::fabs(1 - zK), std::fabs(-1 - zK)});
            }
        }
    }
    if (skip) e = 1;
    // An estimate built from many contributions is scaled down: e = 6 with a count of 4 becomes 3.
    // The maximum with 1 below keeps the result from falling under 1, so a rejected pivot gets
    // exactly 1.
    if (cnt > 2) e = 2 * e / static_cast<R>(cnt);
    const R est = std::max(R(1), e);
    // From here on y[K] no longer holds the running sum but the estimate of row K.
    y[K] = est;
    s.SKIP = skip ? 1 : 0;
    if (!skip) {
        // Rejected pivots do not raise the maximum, so they do not tighten the drop tolerance of
        // later rows.
        s.MAXCONDEST = std::max(s.MAXCONDEST, est);
        // row threshold of the other drop type; no test of the loop reads it
        s.DROPTOLU = s.DROPTOL * std::fabs(d);
        if (s.DROPTYPE) s.DROPTOLU /= est;
    }
}

// Step 9: advance the input-row queue of column K.
template <class R>
void advance_input_queue(SpdLevelView<R> &v, const SpdLevelState<R> &s, Int K) {
    Int *const head = v.IW + s.N2, *const link = v.IW + s.N3, *const cur = v.IW + s.N4;
    const Int *const IA = v.IA, *const P = v.P, *const JA = v.JA, *const IQ = v.IQ;
    for (Int i = head[K]; i > 0;) {
        // The successor must be read before link[i] is overwritten, because the row joins another
        // column's list in this same pass.
        const Int next = link[i];
        const Int q = ++cur[i];
        // A row whose entries are used up joins no list again. The others go to the list of their
        // next column, which the sorted rows put after K.
        if (q < IA[P[i] + 1]) {
            const Int c = IQ[JA[q]];
            link[i] = head[c];
            head[c] = i;
        }
        i = next;
    }
    head[K] = 0;
}

// Rejection of pivot K: the row stays empty, earlier rows move their entry
// of column K into their exempt prefix.
template <class R>
void reject_pivot(SpdLevelView<R> &v, SpdLevelState<R> &s, Int K) {
    Int *IW = v.IW, *JLU = v.JLU;
    s.NSKIPPED += 1;
    // The ordinal of the rejected pivot doubles as the mark: any nonzero value means rejected, and
    // the accepted ones stay 0.
    IW[s.NC + K] = s.NSKIPPED;
    if (s.SCTYPE) {
        // One array serves as heads and links: entry K heads the list of column K, and entry i < K
        // links the rows in it. The walk must come before the queues advance past column K, since
        // it needs each row's position to be at its entry of that column.
        for (Int i = IW[s.N10 + K]; i > 0; i = IW[s.N10 + i]) {
            const Int p = IW[s.N8 + i];
            if (p < JLU[i + 1] && JLU[p] == K) {
                swap_entries(v, p, IW[s.NB + i] + IW[s.EL + i]);
                IW[s.EL + i] += 1;
            }
        }
    }
    for (Int i = IW[s.N6 + K]; i > 0; i = IW[s.N6 + i]) {
        const Int p = IW[s.NA + i];
        if (p < IW[s.NB + i] && JLU[p] == K) {
            // The entry trades places with the first ordinary one, and the prefix grows over it.
            // Everything behind p keeps its ascending order, which the queue still needs.
            swap_entries(v, p, JLU[i] + IW[s.NL + i]);
            IW[s.NL + i] += 1;
        }
    }
    // W must be cleared before the row end is pulled back, since the stored columns are the only
    // list of what was filled.
    for (Int q = JLU[K]; q < JLU[K + 1]; ++q) v.W[JLU[q]] = 0;
    JLU[K + 1] = JLU[K];
    IW[s.NB + K] = JLU[K];
    IW[s.NL + K] = 0;
    if (s.SCTYPE) IW[s.EL + K] = 0;
}

// Accepted pivot K: drop test, fill limit, compensation, reciprocal pivot,
// redistribution, second segment, storing, running diagonals, prefixes.
template <class R>
void accept_pivot(SpdLevelArgs<R> &g, SpdLevelView<R> &v, SpdLevelState<R> &s, Int K) {
    const Int n = g.n;
    Int *IW = v.IW, *JLU = v.JLU;
    R *W = v.W, *ALU = v.ALU;
    const bool milu = s.MILU != 0, sct = s.SCTYPE != 0;
    // The tolerance tightens as the estimate grows: droptol[1] = 0.01 with a largest estimate of 4
    // gives 0.0025.
    s.DROPTOL2 = g.droptol[1] / s.MAXCONDEST;
    const R aI = std::fabs(s.IALDLK);
    // An entry is a drop candidate if it is small both against the largest of row and pivot and
    // against the diagonals. With pivot 2, largest entry 1 in a column of diagonal 4, and
    // tolerance 0.01, U is 1 and D is 0.125. An entry 0.01 in that column gives 0.01 <= 0.04 and
    // 0.00125 <= 0.01, so it is a candidate.
    const R U = s.UMAX * aI, D = s.DUMAX * aI;
    const Int I0 = JLU[K], Iend = JLU[K + 1];
    const R dK = ALU[K];
    const R tK = milu ? v.t(K) : R(0);
    Int E = Iend, I = I0;
    bool flagoo = false;
    R S = 0;
    while (I < E) {
        const Int c = JLU[I];
        const R u = ALU[I];
        const R dc = v.diag(c);
        // a comparison with a NaN makes the entry a candidate, or, in the
        // static-state variant, keeps it
        const bool cand =
            g.variant.nan_keeps
                ? (s.DROPTOL2 * std::fabs(dc) >= std::fabs(U * u) && s.DROPTOL2 >= std::fabs(D * u))
                : !(s.DROPTOL2 * std::fabs(dc) < std::fabs(U * u) ||
                    s.DROPTOL2 < std::fabs(D * u));
        bool drop = false;
        if (cand) {
            if (!milu) {
                drop = true;
            } else {
                const R tc = v.t(c);
                // With a test vector, a candidate must also be small against both diagonals, each
                // weighted by t. If only the column side holds, it can still go once the kept
                // entries weigh enough (S).
                const bool T1 = std::fabs(dc * tc) > s.EQFAC * std::fabs(u * tK);
                const bool T2 = std::fabs(dK * tK) > s.EQFAC * std::fabs(u * tc);
                if (T1 && T2) {
                    drop = true;
                } else if (flagoo && T1) {
                    const R gg = s.EQFAC * std::fabs(u * tc);
                    drop = S > gg && S > s.MAXU * gg;
                }
            }
        }
        if (drop) {
            --E;
            swap_entries(v, I, E);
        } else {
            ++I;
            if (milu) {
                const R q = std::fabs(u * v.t(c));
                if (q != 0) {
                    flagoo = true;
                    S += q;
                }
            }
        }
    }
    // This clears the rest of the work row while all its columns are still listed.
    // exempt_partition borrows the front of W later and leaves it zero, so values left there would
    // be lost.
    for (Int q = I0; q < Iend; ++q) W[JLU[q]] = 0;

    const Int m = E - I0;
    Int LEN = std::min(s.LFIL, m);
    // Keeping all m entries only permutes them, and the kept segment is
    // sorted by column below; only the MILU sums read that order.
    if (LEN < m || milu) qsplit<R>(&ALU[I0], &JLU[I0], m, LEN);
    const Int nkept = LEN;
    // From here to Iend lie both the entries that failed the drop test and those cut by the fill
    // limit; both kinds are compensated.
    const Int D0 = I0 + nkept;  // first discarded position

    if (s.ENSURESPD && !sct) {
        // The pivot is carried in a register: each entry's divide, square root
        // and divide depend on the previous one, and a round trip through
        // memory would lengthen that chain. ALU[K] follows it for diag(K).
        R aK = ALU[K];
        for (Int q = D0; q < Iend; ++q) {
            const Int c = JLU[q];
            const R au = std::fabs(ALU[q]);
            // The two additions |u| * sigma and |u| / sigma multiply to u * u, so removing the
            // pair equals adding a positive semidefinite 2 by 2 block. With pivot 4, diagonal 1
            // and u = 0.2, sigma is 0.5: the diagonal gains 0.1, the pivot 0.4, and 0.1 * 0.4 =
            // 0.04.
            R sigma = std::sqrt(std::fabs(v.diag(c) / aK));
            // a zero diagonal would send the whole amount to one side
            // through a division by zero; split it evenly instead
            if (sigma == 0 || !std::isfinite(sigma)) sigma = 1;
            if (__builtin_expect(c == K, 0))
                aK += au * sigma;
            else
                ALU[c] += au * sigma;
            aK += au / sigma;
            ALU[K] = aK;
        }
    }
    R XP = 0, XM = 0, BUFF = 0;
    if (milu) {
        const R adK = std::fabs(ALU[K] * tK);
        // Removed entries are moved so that the product with t is kept. With u = 0.3, t(K) = 1 and
        // t(c) = 2, diagonal c gains 0.15. The pivot's share of 0.6 is added at once for a small
        // entry; a larger one is gathered in XP and spread over the kept entries below.
        for (Int q = D0; q < Iend; ++q) {
            const Int c = JLU[q];
            const R u = ALU[q], tc = v.t(c);
            const bool small = s.EQFAC * std::fabs(tc * u) <= adK;
            if (small) {
                BUFF += tc * u;
                if (sct) XM += tc * u;
            } else {
                XP += tc * u;
            }
            if (tc != 0) ALU[c] += u * tK / tc;
        }
        if (BUFF != 0 && tK != 0) ALU[K] += BUFF / tK;
    }
    // The reciprocal may be taken only after the compensation above has changed the pivot. From
    // here on ALU[K] holds 1/d, while the diagonals of later unknowns are still plain running
    // values.
    s.IALDLK = R(1) / ALU[K];
    ALU[K] = s.IALDLK;

    if (milu) {
        const R P = XP;
        R S2 = 0, St = 0;
        for (Int q = I0; q < D0; ++q) {
            S2 += std::fabs(v.t(JLU[q]) * ALU[q]);
            St += v.t(JLU[q]) * ALU[q];
        }
        if (!sct) {
            if (P != 0 && S2 != 0) {
                for (Int q = I0; q < D0; ++q) {
                    const Int c = JLU[q];
                    const R tc = v.t(c), u = ALU[q];
                    if (tc == 0) continue;
                    // Each kept entry takes a share of P in proportion to its weight, so the
                    // corrections times t add up to P. With weights 3 and -1 and P = 2, S2 is 4
                    // and the shares are 1.5 and 0.5. The diagonal of column c is reduced to
                    // balance its own row.
                    const R corr = std::fabs(tc * u) * P / (S2 * tc);
                    ALU[q] = u + corr;
                    ALU[c] -= tK * corr / tc;
                }
            }
        } else {
            // St was summed before the corrections, which themselves add P when S2 is nonzero, so
            // P + St is the weighted sum of the kept entries after them.
            const R Pp = (P + St) * s.IALDLK, Mp = XM * s.IALDLK;
            for (Int q = I0; q < D0; ++q) {
                const Int c = JLU[q];
                const R tc = v.t(c), u = ALU[q];
                if (tc == 0) continue;
                if (P == 0) {
                    ALU[c] += Mp * u / tc;
                } else {
                    const R corr = S2 != 0 ? std::fabs(tc * u) * P / (S2 * tc) : R(0);
                    const R u2 = u + corr;
                    ALU[q] = u2;
                    ALU[c] = ((ALU[c] - tK * corr / tc) + Mp * u2 / tc) - Pp * corr / tc;
                }
            }
            for (Int q = D0; q < Iend; ++q) {
                const Int c = JLU[q];
                const R tc = v.t(c);
                if (tc != 0) ALU[c] += Pp * ALU[q] / tc;
            }
        }
    }

    // Room left under the fill limit goes to the largest dropped entries, as a second segment.
    // With LFIL = 10, 6 survivors and 9 dropped entries, 4 of those come back. In this case all
    // survivors were kept, so E is also the end of the first segment.
    if (sct && m < s.LFIL) {
        const Int m2 = std::min(s.LFIL - m, Iend - E);
        // (taking all of them only permutes the segment sorted below)
        if (m2 < Iend - E) qsplit<R>(&ALU[E], &JLU[E], Iend - E, m2);
        LEN = m + m2;
    }
    const Int J1 = I0 + nkept;
    JLU[K + 1] = I0 + LEN;
    IW[s.NB + K] = J1;
    // Each segment is sorted on its own, because each has its own queue that walks the columns in
    // ascending order. The list block of IW is empty at this point and serves as the sort stack.
    sort_by_key_exact<R>(&ALU[I0], &JLU[I0], &IW[n + 1], J1 - I0);
    sort_by_key_exact<R>(&ALU[J1], &JLU[J1], &IW[n + 1], JLU[K + 1] - J1);
    // Later diagonals are updated at once, so ALU[c] is complete when step c begins. With pivot 4,
    // u = 2 and a diagonal of 3 the result is 3 - 0.25 * 2 * 2 = 2. Only the first segment takes
    // part.
    for (Int q = I0; q < J1; ++q) {
        const Int c = JLU[q];
        const R u = ALU[q];
        ALU[c] -= (s.IALDLK * u) * u;
    }
    // without a rejected pivot so far no column is exempt
    IW[s.NL + K] = s.NSKIPPED > 0 ? exempt_partition(v, s.NC, I0, J1) : 0;
    if (sct) IW[s.EL + K] = s.NSKIPPED > 0 ? exempt_partition(v, s.NC, J1, JLU[K + 1]) : 0;
    s.LEN = LEN;
}

}  // namespace

template <class R>
void spd_level_run(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    // Every path either returns with a request or an error, or runs through to the end of the
    // level. The switch enters at the point of the request, and the fall-through then performs the
    // remaining set-up steps in order.
    const Int n = g.n;
    Int *irc = g.irc, *nB = g.nB, *fillcap = g.fillcap;
    R *condest = g.condest, *droptol = g.droptol;
    const R *skipratio = &g.skipratio;
    const Int entry = is_resume_point(*irc) ? *irc : 0;
    auto req = [&](Int code) { return request(g, code); };

    bool in_step = false;
    switch (entry) {
        case 0:
            if (setup(g, s) == Phase::Return) return;
            if (*fillcap < n) {
                req(REQ_DIAGONAL);
                return;
            }
            [[fallthrough]];
        case REQ_DIAGONAL:
            if (*fillcap < n) {
                req(REQ_DIAGONAL);
                return;
            }
            diagonal_part(g, s);
            [[fallthrough]];
        case REQ_FIRST_ENTRY:
            *irc = REQ_FIRST_ENTRY;
            if (*fillcap <= n) {
                req(REQ_FIRST_ENTRY);
                return;
            }
            s.MAXIWK = std::max(s.MAXIWK, n + 1);
            s.NSKIPPED = 0;
            s.K = 1;
            break;
        case REQ_ROW:
            // Row K is already assembled in dwork and iwork, with its length in the state, so it
            // must not be assembled again. The caller has to hand back both arrays unchanged.
            in_step = true;
            break;
        default:  // requests of the Schur phase
            *irc = 0;
            spd_level_schur(g, s, entry);
            return;
    }
    *irc = 0;

    for (; s.K <= *nB; ++s.K) {
        const Int K = s.K;
        if (!in_step) {
            assemble_row(g, s);
            SpdLevelView<R> v(g);
            // The last position needed is JLU[K] - 1 + LEN: a row starting at 101 with 5 entries
            // needs 105. The test comes before estimate(), which writes the row into the factor.
            if (v.JLU[K] - 1 + s.LEN > *fillcap) {
                if (!s.AGGRESSIVE) {
                    req(REQ_ROW);
                    return;
                }
                const Int dropped = spd_aggressive_drop<R>(
                    K - 1, &v.ALU[1], &v.JLU[1], &v.IW[s.NB + 1], &v.IW[s.NA + 1], &v.IW[s.N8 + 1],
                    &v.IW[s.NL + 1], &v.IW[s.EL + 1], *condest, nullptr, droptol[0], s.SCTYPE != 0);
                std::printf("%6lld entries discarded\n", static_cast<long long>(dropped));
                // Dropping from the first K-1 rows can lower the start of row K, so its
                // provisional end is computed anew before the second test.
                v.JLU[K + 1] = v.JLU[K] + s.LEN;
                if (v.JLU[K] - 1 + s.LEN > *fillcap) {
                    req(REQ_ROW);
                    return;
                }
            }
        } else {
            in_step = false;
            SpdLevelView<R> v(g);
            if (v.JLU[K] - 1 + s.LEN > *fillcap) {
                req(REQ_ROW);
                return;
            }
        }
        estimate(g, s);
        SpdLevelView<R> v(g);
        advance_input_queue(v, s, K);
        if (s.SKIP)
            reject_pivot(v, s, K);
        else
            accept_pivot(g, v, s, K);
        // The start passed in lies behind the exempt prefix, so columns of rejected pivots do not
        // enter the queue. The call comes after the pivot's outcome is settled because
        // reject_pivot still walks the old list of column K.
        crout_queue_advance_insert(K, v.JLU[K] + v.IW[s.NL + K], &v.JLU[1], &v.IW[s.NB + 1],
                                   &v.IW[s.N6 + 1], &v.IW[s.NA + 1]);
        if (s.SCTYPE)
            crout_queue_advance_insert(K, v.IW[s.NB + K] + v.IW[s.EL + K], &v.JLU[1], &v.JLU[2],
                                       &v.IW[s.N10 + 1], &v.IW[s.N8 + 1]);
    }

    // early end of the level when too many pivots were rejected
    s.NBK = *nB;
    // The count passes through float, so above 2^24 it is rounded in the double version as well.
    // With nB = 100 and a ratio of 0.75, 76 rejected pivots end the level and 75 do not.
    const R rejected = static_cast<R>(static_cast<float>(s.NSKIPPED));
    if (rejected > static_cast<R>(s.NBK) * *skipratio) {
        *nB = s.NBK - s.NSKIPPED;
        spd_level_finish(g, s);
        return;
    }
    if (s.TAILOR && s.MILU) spd_level_factor_tv_correction(g, s);
    if (s.DISCARDA && (s.SIMPLESC || s.SCTYPE)) spd_level_squeeze_input(g, s);
    s.MAXCONDESTOLD = s.MAXCONDEST;
    if (s.AGGRESSIVE) spd_level_aggressive_phase(g, s);
    spd_level_schur(g, s, Int(0));
}

template <class R>
void spd_level_kernel(Int *n_, R *a, Int *ja, Int *ia, Int *lfil, R *droptol, R *condest, Int *nB,
                      Int *optbits, Int *p, Int *invq, R *alu, Int *jlu, Int *fillcap, R *dwork,
                      Int *iwork, Int *ndiscarded, R *skipratio, R *testvector, Int *npartial,
                      R *valuepartial, Int *irc, Int *ierr, Int *istate, R *rstate, R *rstate2,
                      Int *istate2) {
    SpdLevelArgs<R> g{*n_,        a,         ja,           ia,    lfil,       droptol,
                      condest,    nB,        *optbits,     p,     invq,       alu,
                      jlu,        fillcap,   dwork,        iwork, ndiscarded, *skipratio,
                      testvector, *npartial, valuepartial, irc,   ierr,
                      SpdLevelVariant{}};
    SpdLevelState<R> s;
    // The record is loaded only to continue a request, since a fresh start resets it. It is saved
    // only if the call ends with another request; after success or an error the caller's state
    // arrays are left untouched here.
    if (is_resume_point(*irc)) load_state(s, istate, rstate, rstate2, istate2);
    spd_level_run(g, s);
    if (*irc != 0) save_state(s, istate, rstate, rstate2, istate2);
}

// The template bodies live in this source file, so both precisions are instantiated here for
// callers that include only the declarations.
template void spd_level_run<double>(SpdLevelArgs<double> &, SpdLevelState<double> &);
template void spd_level_run<float>(SpdLevelArgs<float> &, SpdLevelState<float> &);

template void spd_level_kernel<double>(Int *, double *, Int *, Int *, Int *, double *, double *,
                                       Int *, Int *, Int *, Int *, double *, Int *, Int *, double *,
                                       Int *, Int *, double *, double *, Int *, double *, Int *,
                                       Int *, Int *, double *, double *, Int *);
template void spd_level_kernel<float>(Int *, float *, Int *, Int *, Int *, float *, float *, Int *,
                                      Int *, Int *, Int *, float *, Int *, Int *, float *, Int *,
                                      Int *, float *, float *, Int *, float *, Int *, Int *, Int *,
                                      float *, float *, Int *);

}  // namespace korvane

using korvane::Int;

extern "C" {

// The C linkage, the trailing underscore and the passing of every argument by pointer follow the
// usual Fortran calling convention. optbits, skipratio and npartial are read once per call, so
// they must be valid on a resumed call too.
void dspdpilucnosave_(Int *n, double *a, Int *ja, Int *ia, Int *lfil, double *droptol,
                      double *condest, Int *nB, Int *optbits, Int *p, Int *invq, double *alu,
                      Int *jlu, Int *fillcap, double *dwork, Int *iwork, Int *ndiscarded,
                      double *skipratio, double *testvector, Int *npartial, double *valuepartial,
                      Int *irc, Int *ierr, Int *istate, double *rstate, double *rstate2,
                      Int *istate2) {
    korvane::spd_level_kernel<double>(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq,
                                      alu, jlu, fillcap, dwork, iwork, ndiscarded, skipratio,
                                      testvector, npartial, valuepartial, irc, ierr, istate, rstate,
                                      rstate2, istate2);
}

// Single precision uses the same kernel, with float for all real arrays and 64-bit integers as
// before.
void sspdpilucnosave_(Int *n, float *a, Int *ja, Int *ia, Int *lfil, float *droptol, float *condest,
                      Int *nB, Int *optbits, Int *p, Int *invq, float *alu, Int *jlu, Int *fillcap,
                      float *dwork, Int *iwork, Int *ndiscarded, float *skipratio,
                      float *testvector, Int *npartial, float *valuepartial, Int *irc, Int *ierr,
                      Int *istate, float *rstate, float *rstate2, Int *istate2) {
    korvane::spd_level_kernel<float>(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq,
                                     alu, jlu, fillcap, dwork, iwork, ndiscarded, skipratio,
                                     testvector, npartial, valuepartial, irc, ierr, istate, rstate,
                                     rstate2, istate2);
}

}  // extern "C"
