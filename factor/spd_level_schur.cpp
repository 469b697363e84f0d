// SPD level kernel, final phase: renumbering (accepted pivots first, then
// the rejected ones, then the untreated unknowns), assembly of the
// approximate Schur complement of the remainder behind the factor, its
// dropping with diagonal compensation, the cut of the factor rows (TAILOR),
// compaction and the test-vector correction of the Schur complement.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "factor/crout_updates.h"
#include "factor/spd_level_internal.h"

namespace korvane {
namespace {

using Int = std::int64_t;

// Steps 1 to 5: renumbering, split of factor and input rows, queues.
// Returns false when no pivot was accepted (the call ends).
template <class R>
bool prepare(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    // The new order is built in place: nB is the accepted count. With nBold = 5 and pivots 2 and 4
    // rejected, nB = 3 and map becomes 1, 4, 2, 5, 3. The map borrows the N3 slots, so its last
    // use must come before the row queues below write links there.
    const Int n = g.n, nBold = s.NBK;
    SpdLevelView<R> v(g, s);
    Int *IW = v.IW, *JLU = v.JLU, *P = v.P, *IQ = v.IQ;
    R *W = v.W, *ALU = v.ALU;
    const Int nB = nBold - s.NSKIPPED;
    Int *map = IW + s.N3;  // old index -> new index
    const Int end = JLU[nBold + 1];
    Int r = 0;
    // Since r never exceeds k, the forward copy overwrites slots that were already read. A nonzero
    // NC value is the rejection number of k.
    for (Int k = 1; k <= nBold; ++k) {
        if (IW[s.NC + k] == 0) {
            ++r;
            map[k] = r;
            JLU[r] = JLU[k];
            ALU[r] = ALU[k];
            IW[s.NA + r] = IW[s.NA + k];
            IW[s.NB + r] = IW[s.NB + k];
            IW[s.NL + r] = IW[s.NL + k];
            if (s.SCTYPE) {
                IW[s.N8 + r] = IW[s.N8 + k];
                IW[s.EL + r] = IW[s.EL + k];
            }
        } else {
            const Int j = IW[s.NC + k];
            map[k] = nB + j;
            // Diagonals of rejected pivots wait in W, because slot nB + j may still hold the
            // diagonal of an accepted pivot that the loop has not reached.
            W[j] = ALU[k];
        }
    }
    for (Int j = 1; j <= s.NSKIPPED; ++j) {
        ALU[nB + j] = W[j];
        W[j] = 0;
    }
    // The end of the last accepted row needs restoring, as this slot may still hold the start of
    // an old row.
    JLU[nB + 1] = end;
    for (Int i = nBold + 1; i <= n; ++i) map[i] = i;
    for (Int i = 1; i <= n; ++i) IW[s.NC + i] = i <= nB ? 0 : i - nB;
    // old index of each unknown of R, for the partial shifts (the NA slots
    // of R are not used as cursors)
    for (Int k = 1; k <= n; ++k)
        if (map[k] > nB) IW[s.NA + map[k]] = k;
    s.SCHURNUM = 1;
    // From here on NSKIPPED counts all unknowns of R, that is n - nB.
    s.NSKIPPED += n - nBold;
    *g.nB = nB;
    s.NBK = nB;
    if (nB == 0) return false;
    for (Int i = 1; i <= n; ++i) IW[s.N6 + i] = 0;
    if (s.SCTYPE)
        for (Int i = 1; i <= n; ++i) IW[s.N10 + i] = 0;

    auto inB = [nB](Int c) { return c <= nB; };
    Int *bufI = IW + n;
    // Within segment 1, the entries before the cursor NA are renumbered and split, columns of B
    // first, and NA then points at the first column of R. Entries from the old cursor on are not
    // renumbered, which fits columns above nBold, where map is the identity.
    for (Int gr = 1; gr <= nB; ++gr) {
        Int b = JLU[gr], e = IW[s.NA + gr];
        for (Int q = b; q < e; ++q) JLU[q] = map[JLU[q]];
        IW[s.NA + gr] = b + spd_stable_front(JLU, ALU, b, e, bufI, W, inB);
        const Int p1 = IW[s.NA + gr];
        if (p1 < IW[s.NB + gr]) {
            // Row gr joins the queue of its first R column c. One array serves both purposes: N6
            // slots above nB are queue heads and slots up to nB are links, so the two never
            // collide.
            const Int c = JLU[p1];
            IW[s.N6 + gr] = IW[s.N6 + c];
            IW[s.N6 + c] = gr;
        }
        // Segment 2 runs from NB to the end of the row and gets the same split, with N8 as its
        // cursor and N10 for its queues.
        if (s.SCTYPE) {
            b = IW[s.NB + gr];
            e = IW[s.N8 + gr];
            for (Int q = b; q < e; ++q) JLU[q] = map[JLU[q]];
            IW[s.N8 + gr] = b + spd_stable_front(JLU, ALU, b, e, bufI, W, inB);
            const Int p2 = IW[s.N8 + gr];
            if (p2 < JLU[gr + 1]) {
                const Int c = JLU[p2];
                IW[s.N10 + gr] = IW[s.N10 + c];
                IW[s.N10 + c] = gr;
            }
        }
    }

    // permutation, its inverse and the permuted test vector
    for (Int k = 1; k <= n; ++k) IW[n + map[k]] = P[k];
    for (Int k = 1; k <= n; ++k) {
        P[k] = IW[n + k];
        IW[n + k] = 0;
    }
    // P now holds P[k] at place map[k], so mapping the values of IQ keeps the two inverse to each
    // other. The test vector copy and the split of the input rows below read the new IQ and have
    // to follow this step.
    for (Int j = 1; j <= n; ++j) IQ[j] = map[IQ[j]];
    if (s.USETV)
        for (Int j = 1; j <= n; ++j) v.TV[n + IQ[j]] = v.TV[j];

    // input rows: entries of B columns first; queues of the rows of R
    auto inBcol = [nB, IQ](Int j) { return IQ[j] <= nB; };
    for (Int i = 1; i <= n; ++i) {
        const Int row = P[i], lo = v.IA[row], hi = v.IA[row + 1];
        // The split reorders the caller's ja and a within each row. N4 then points at the first
        // entry whose column lies in R, or at the row end if there is none.
        IW[s.N4 + i] = lo + spd_stable_front(v.JA, v.A, lo, hi, bufI, W, inBcol);
    }
    for (Int c = 1; c <= n; ++c) IW[s.N2 + c] = 0;
    // Rows of R are queued under the column of their first R entry, with heads in N2 and links in
    // N3. Rows without such an entry stay out of the queues.
    for (Int i = nB + 1; i <= n; ++i) {
        const Int q = IW[s.N4 + i];
        if (q < v.IA[P[i] + 1]) {
            const Int c = IQ[v.JA[q]];
            IW[s.N3 + i] = IW[s.N2 + c];
            IW[s.N2 + c] = i;
        }
    }
    s.DROPTOLU = g.droptol[2] / s.MAXCONDESTOLD;
    return true;
}

// Compaction before a storage request: the passed part of segment 2 of
// every factor row is removed; rows and finished rows of S move down.
template <class R>
void compact_for_request(SpdLevelView<R> &v, SpdLevelState<R> &s, Int K) {
    if (!s.SCTYPE) return;
    const Int nB = s.NBK;
    Int *IW = v.IW, *JLU = v.JLU;
    R *ALU = v.ALU;
    Int G = 0;
    for (Int gr = 1; gr <= nB; ++gr) {
        // Entries from se to p2 - 1 lie behind the N8 cursor and are not needed for later rows of
        // S. With st = 11, se = 15, p2 = 18, nx = 20 and G = 0, positions 18 and 19 move to 15 and
        // 16, N8 becomes 15 and the next row moves down by 3. JLU[gr + 1] is read before the next
        // pass changes it.
        const Int st = JLU[gr], se = IW[s.NB + gr], p2 = IW[s.N8 + gr], nx = JLU[gr + 1];
        spd_move_down(JLU, ALU, st, se, G);
        spd_move_down(JLU, ALU, p2, nx, G + (p2 - se));
        JLU[gr] = st - G;
        IW[s.NA + gr] -= G;
        IW[s.NB + gr] = se - G;
        IW[s.N8 + gr] = se - G;
        G += p2 - se;
    }
    if (G == 0) return;
    // Row K itself is still in W and IW, so just the finished rows before it move. JLU[K + 1] is
    // shifted too, because the caller of this function repeats its capacity test with it.
    spd_move_down(JLU, ALU, JLU[nB + 1], JLU[K], G);
    for (Int i = nB + 1; i <= K + 1; ++i) JLU[i] -= G;
}

// Dropping of the stored row K of S (positions b..e-1, local columns);
// returns the end of the kept entries.
// Galerkin half rows: FLAGO never drops, the test-vector compensations are
// also accumulated in dwork(2n+.), and the stored diagonal is kept.
template <class R>
Int drop_schur_row(SpdLevelView<R> &v, SpdLevelState<R> &s, Int K, Int b, Int e, bool galerkin) {
    const Int nB = s.NBK;
    Int *JLU = v.JLU;
    R *ALU = v.ALU;
    const bool milu = s.MILU != 0;
    const R dK0 = v.diag(K);
    const bool fresh = v.variant.fresh_schur_diag;
    const R tK = milu ? v.t(K) : R(0);
    R maxu = 0;
    // The entry with the largest |s * t(j)| is moved to the front. The loop below sums the kept
    // products in maxtvu as it goes, and its flago test needs an entry kept earlier, so a large
    // first entry lets that test work from the start.
    if (milu) {
        Int best = 0;
        R bestv = 0;
        for (Int q = b; q < e; ++q) {
            const Int j = JLU[q] + nB;
            if (j == K) continue;
            const R val = std::fabs(ALU[q] * v.t(j));
            if (best == 0 || val > bestv) best = q, bestv = val;
            const R tj = v.t(j), dj = v.diag(j);
            if (tj != 0 && dj != 0)
                maxu = std::max(maxu, std::fabs(tK * ALU[q]) / std::fabs(tj * dj));
        }
        if (best > b) {
            std::swap(JLU[b], JLU[best]);
            std::swap(ALU[b], ALU[best]);
        }
    }
    s.MAXU = maxu;
    bool flagoo = false;
    R maxtvu = 0, buff = 0, X = 0;
    Int out = b;
    for (Int q = b; q < e; ++q) {
        const Int j = JLU[q] + nB;
        const R sv = ALU[q];
        if (j != K) {
            // With the fresh variant the diagonal is read again for each entry, so compensations
            // added to it earlier in this loop count in the later tests.
            const R dK = fresh ? v.diag(K) : dK0;
            const R dj = v.diag(j);
            const R tj = milu ? v.t(j) : R(0);
            bool flagd = false, flago = false;
            if (std::fabs(sv) <= s.DROPTOLU * std::min(std::fabs(dK), std::fabs(dj))) {
                if (!milu) {
                    flagd = true;
                } else {
                    // Dropping s later changes diagonal j by tK * s / tj and diagonal K by tj * s
                    // / tK. The tests c1 and c2 hold these changes to at most 1/EQFAC of each
                    // diagonal. With EQFAC = 10, dj = 4, tj = 1, tK = 2 and s = 0.1, c1 compares 2
                    // with 4 and holds: the change 0.2 is below 0.4.
                    const bool c1 = s.EQFAC * std::fabs(sv * tK) <= std::fabs(dj * tj);
                    const bool c2 = s.EQFAC * std::fabs(sv * tj) <= std::fabs(dK * tK);
                    flagd = c1 && c2;
                    // Here diagonal j can take the change but diagonal K cannot. The entry may
                    // still go if its weight is small against the products kept so far; its share
                    // for row K is collected in X and spread over the kept entries instead.
                    if (!galerkin && !flagd && flagoo && c1 && !c2) {
                        const R Aa = s.EQFAC * std::fabs(sv * tj);
                        flago = Aa <= maxtvu && Aa * maxu <= maxtvu;
                    }
                }
            }
            if (flagd || flago) {
                if (s.ENSURESPD) {
                    // Dropping s with these additions amounts to adding the 2x2 block with
                    // diagonal |s|/sigma, |s|*sigma and off-diagonal -s. Its determinant is zero
                    // and its diagonal is not negative, so it is semidefinite and cannot destroy
                    // definiteness. For dK = 1, dj = 4, s = 0.1, sigma is 2 and the additions are
                    // 0.05 and 0.2, 5 percent of each diagonal.
                    R sigma = std::sqrt(std::fabs(dj / dK));
                    if (sigma == 0 || !std::isfinite(sigma)) sigma = 1;
                    ALU[K] += std::fabs(sv) / sigma;
                    ALU[j] += std::fabs(sv) * sigma;
                } else if (milu) {
                    // The change to diagonal j makes up for the lost product tK * s in row j of S
                    // times t. The lost product tj * s of row K is summed and settled once after
                    // the loop.
                    if (tj != 0) {
                        ALU[j] += tK * sv / tj;
                        if (galerkin) v.W[2 * v.n + j] += tK * sv / tj;
                    }
                    if (flagd)
                        buff += tj * sv;
                    else
                        X += tj * sv;
                }
                continue;
            }
            if (milu && tj * sv != 0) {
                flagoo = true;
                maxtvu += std::fabs(tj * sv);
            }
        }
        // The diagonal entry of row K skips all drop tests and is copied with its old value; the
        // last loop of this function settles it.
        JLU[out] = JLU[q];
        ALU[out] = sv;
        ++out;
    }
    if (milu) {
        if (buff != 0 && tK != 0) {
            ALU[K] += buff / tK;
            if (galerkin) v.W[2 * v.n + K] += buff / tK;
        }
        // X is shared out in proportion to |s|. For kept entries 3 and 1 with t = 1 and X = 0.4, T
        // is 4 and the corrections are 0.3 and 0.1. Diagonal j gives back tK * corr / tj, so that
        // row j times t is unchanged by the larger entry.
        if (X != 0) {
            R T = 0;
            for (Int q = b; q < out; ++q) {
                const Int j = JLU[q] + nB;
                if (j != K) T += std::fabs(ALU[q] * v.t(j));
            }
            if (T != 0) {
                for (Int q = b; q < out; ++q) {
                    const Int j = JLU[q] + nB;
                    const R tj = v.t(j);
                    if (j == K || tj == 0) continue;
                    const R corr = (std::fabs(ALU[q]) / T) * X;
                    ALU[q] += corr;
                    ALU[j] -= tK * corr / tj;
                }
            }
        }
    }
    s.MAXTVU = maxtvu;
    // The diagonal lives twice, in slot K and as an entry of the row. Outside the Galerkin form
    // the row entry takes the compensated slot value, which is final here: later rows hold columns
    // from their own index on and so add nothing to slot K.
    for (Int q = b; q < out; ++q) {
        if (JLU[q] + nB != K) continue;
        if (galerkin) {
            if (ALU[q] == 0) ALU[q] = v.npartial == 0 ? R(1) : R(0);
            if (ALU[K] == 0) ALU[K] = ALU[q];
        } else if (ALU[K] == 0) {
            ALU[q] = v.npartial == 0 ? R(1) : R(0);
        } else {
            ALU[q] = ALU[K];
        }
    }
    return out;
}

// Factor rows: cut the R parts (TAILOR), remove segment 2, close the gaps,
// and move S down behind the factor.
template <class R>
void compact_factor(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    const Int n = g.n, nB = s.NBK;
    SpdLevelView<R> v(g, s);
    Int *IW = v.IW, *JLU = v.JLU;
    R *ALU = v.ALU;
    Int G = 0;
    for (Int gr = 1; gr <= nB; ++gr) {
        const Int st = JLU[gr], nx = JLU[gr + 1];
        // TAILOR cuts trailing columns of R, which works because the split in the renumbering put
        // the columns of B in front. With st = 20, NB = 26, nx = 30 and two R columns at the end,
        // ee becomes 24 and the next row moves down by 6 more.
        Int ee = IW[s.NB + gr];
        if (s.TAILOR)
            while (ee > st && JLU[ee - 1] > nB) --ee;
        spd_move_down(JLU, ALU, st, ee, G);
        JLU[gr] = st - G;
        IW[s.NB + gr] = ee - G;
        G += nx - ee;
    }
    if (G == 0) return;
    // JLU[nB + 1] still has its old value at this point, so the rows of S must move before the
    // pointers are lowered.
    spd_move_down(JLU, ALU, JLU[nB + 1], JLU[n + 1], G);
    for (Int i = nB + 1; i <= n + 1; ++i) JLU[i] -= G;
}

// Test-vector correction of S (TAILOR with MILU): S t_R is made equal to
// (A_RR - A_RB (L D L^T)^-1 A_BR) t_R with the stored factor.
template <class R>
void schur_tv_correction(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    const Int n = g.n, nB = s.NBK;
    SpdLevelView<R> v(g, s);
    Int *JLU = v.JLU, *IA = v.IA, *JA = v.JA, *IQ = v.IQ, *P = v.P;
    R *ALU = v.ALU, *A = v.A, *x = v.W;
    for (Int i = 1; i <= n; ++i) x[i] = 0;
    // x_B becomes -A_BR t_R. An input entry may stand in a row of B or in a row of R, so both
    // positions are handled.
    for (Int i = 1; i <= n; ++i) {
        const Int row = P[i];
        for (Int q = IA[row]; q < IA[row + 1]; ++q) {
            const Int j = IQ[JA[q]];
            if (i <= nB && j > nB) x[i] -= A[q] * v.t(j);
            if (i > nB && j <= nB) x[j] -= A[q] * v.t(i);
        }
    }
    // ALU[k] holds the inverse pivot and the row holds the unscaled entries D L^T, so the pivot is
    // applied in both sweeps. For the matrix with rows (4, 2) and (2, 5), both slots are 0.25 and
    // the row entry is 2; the right side (4, 6) turns into (4, 4) and then into the solution (0.5,
    // 1). The sweeps run over whole rows and so need the R columns cut off beforehand.
    for (Int k = 1; k <= nB; ++k) {
        const R f = x[k] * ALU[k];
        for (Int q = JLU[k]; q < JLU[k + 1]; ++q) x[JLU[q]] -= ALU[q] * f;
    }
    for (Int k = nB; k >= 1; --k) {
        R sum = x[k];
        for (Int q = JLU[k]; q < JLU[k + 1]; ++q) sum -= ALU[q] * x[JLU[q]];
        x[k] = sum * ALU[k];
    }
    // x_R was still zero, so it now receives the coupling term A_RB x_B alone; A_RR t_R is added
    // next.
    for (Int i = 1; i <= n; ++i) {
        const Int row = P[i];
        for (Int q = IA[row]; q < IA[row + 1]; ++q) {
            const Int j = IQ[JA[q]];
            if (i <= nB && j > nB) x[j] += A[q] * x[i];
            if (i > nB && j <= nB) x[i] += A[q] * x[j];
        }
    }
    for (Int i = nB + 1; i <= n; ++i) {
        const Int row = P[i];
        for (Int q = IA[row]; q < IA[row + 1]; ++q) {
            const Int j = IQ[JA[q]];
            if (j <= nB) continue;
            x[i] += A[q] * v.t(j);
            if (j != i) x[j] += A[q] * v.t(i);
        }
    }
    // Subtracting S t_R leaves the residual of each row in x_R. S stores half of the matrix, so an
    // off-diagonal entry counts for row K and for row j.
    for (Int K = nB + 1; K <= n; ++K)
        for (Int q = JLU[K]; q < JLU[K + 1]; ++q) {
            const Int j = JLU[q] + nB;
            x[K] -= ALU[q] * v.t(j);
            if (j != K) x[j] -= ALU[q] * v.t(K);
        }
    // The residual is spread in proportion to |s * tj|: for xK = 0.6 and entries 2 and 1 with t =
    // 1, they grow by 0.4 and 0.2. An off-diagonal change also alters row j, so its residual is
    // updated before that later row is reached. A row with T = 0 has nothing to scale and is left
    // alone.
    for (Int K = nB + 1; K <= n; ++K) {
        R T = 0;
        for (Int q = JLU[K]; q < JLU[K + 1]; ++q) T += std::fabs(ALU[q] * v.t(JLU[q] + nB));
        if (T == 0) continue;
        const R tK = v.t(K), xK = x[K];
        for (Int q = JLU[K]; q < JLU[K + 1]; ++q) {
            const Int j = JLU[q] + nB;
            const R tj = v.t(j);
            const R qq = std::fabs(ALU[q] * tj);
            if (qq == 0) continue;
            const R bb = xK * qq / (tj * T);
            ALU[q] += bb;
            if (j != K) x[j] -= bb * tK;
        }
    }
    // W goes back to zero, the state the row accumulation relies on elsewhere.
    for (Int i = 1; i <= n; ++i) x[i] = 0;
}

// Rows of S (simple and SCTYPE variants) or half rows H (Galerkin form),
// K = nB+1..n; resume: the call continues a 1007 request at row K.
template <class R>
Phase schur_rows(SpdLevelArgs<R> &g, SpdLevelState<R> &s, bool resume, bool galerkin) {
    const Int n = g.n, nB = s.NBK;
    for (; s.K <= n; ++s.K) {
        const Int K = s.K;
        SpdLevelView<R> v(g, s);
        Int *IW = v.IW, *JLU = v.JLU, *IA = v.IA, *JA = v.JA, *IQ = v.IQ, *P = v.P;
        R *W = v.W, *ALU = v.ALU, *A = v.A;
        const Int cap = *g.fillcap + *g.ndiscarded;
        // On a resumed call row K is already assembled in W and IW, with its length in LEN.
        // Assembling it again would apply the queue steps twice, so only the capacity test is
        // repeated.
        if (!resume) {
            Int LEN = 0;
            // IW[c] is the place of column c in the row, 0 meaning absent, and IW[n + 1..] lists
            // the columns. An existing place is not looked up, so an input pair must be stored
            // once, not as both (K, c) and (c, K).
            auto append = [&](Int c, R val) {
                ++LEN;
                IW[c] = LEN;
                IW[n + LEN] = c;
                W[c] = val;
            };
            auto own_entries = [&]() {
                for (Int q = IW[s.N4 + K]; q < IA[P[K] + 1]; ++q) {
                    const Int c = IQ[JA[q]];
                    if (c >= K) append(c, A[q]);
                }
            };
            if (galerkin) {
                spd_galerkin_half_row(v, s, K, LEN);
            } else {
                // the static-state variant takes the row's own entries first
                const bool own_first = g.variant.own_entries_first;
                if (own_first) own_entries();
                for (Int I = IW[s.N2 + K]; I > 0;) {
                    const Int next = IW[s.N3 + I];
                    Int q = IW[s.N4 + I];
                    if (I > K) append(I, A[q]);
                    const Int e = IA[P[I] + 1];
                    ++q;
                    while (q < e && IQ[JA[q]] <= nB) ++q;
                    IW[s.N4 + I] = q;
                    if (q < e) {
                        const Int c = IQ[JA[q]];
                        IW[s.N3 + I] = IW[s.N2 + c];
                        IW[s.N2 + c] = I;
                    }
                    I = next;
                }
                IW[s.N2 + K] = 0;
                if (!own_first) own_entries();
                // Segment 2 is paired with segment 1, then segment 1 with segment 2, before
                // segment 1 is paired with itself. Passing &JLU[2] makes the element of row gr its
                // row end JLU[gr + 1], whereas NB gives the end of segment 1.
                if (s.SCTYPE) {
                    crout_update<R>(n, K, &ALU[1], &JLU[1], &JLU[2], &IW[s.NB + 1], &IW[s.N10 + 1],
                                    &IW[s.N8 + 1], &IW[s.NA + 1], &IW[1], &LEN, &W[1], false,
                                    nullptr, nullptr);
                    crout_update<R>(n, K, &ALU[1], &JLU[1], &IW[s.NB + 1], &JLU[2], &IW[s.N6 + 1],
                                    &IW[s.NA + 1], &IW[s.N8 + 1], &IW[1], &LEN, &W[1], false,
                                    nullptr, nullptr);
                }
                crout_update<R>(n, K, &ALU[1], &JLU[1], &IW[s.NB + 1], &IW[s.NB + 1], &IW[s.N6 + 1],
                                &IW[s.NA + 1], &IW[s.NA + 1], &IW[1], &LEN, &W[1], false, nullptr,
                                nullptr);
                // Row K gets a diagonal entry even if nothing reached it. Its value comes from
                // slot K, which includes the compensations of earlier rows, and replaces whatever
                // was summed in W[K].
                if (IW[K] == 0) append(K, R(0));
                W[K] = ALU[K];
            }
            s.LEN = LEN;
            JLU[K + 1] = JLU[K] + LEN;
            // The room is needed for the row before dropping. With JLU[K] = 101 and LEN = 20 the
            // last position is 120, so a cap of 119 fails. Nothing of row K has been written to
            // the factor arrays yet, and a return here leaves it in dwork and iwork, which the
            // caller must preserve.
            if (JLU[K + 1] - 1 > cap) {
                compact_for_request(v, s, K);
                *g.irc = REQ_SCHUR;
                if (JLU[K + 1] - 1 > cap) {
                    *g.ierr = KST_STORAGE;
                    return Phase::Return;
                }
            }
        } else {
            resume = false;
            if (JLU[K + 1] - 1 > cap) {
                *g.irc = REQ_SCHUR;
                *g.ierr = KST_STORAGE;
                return Phase::Return;
            }
        }
        // The peak is taken before dropping shortens the row, and without the ndiscarded
        // positions.
        s.MAXIWK = std::max(s.MAXIWK, JLU[K + 1] - 1 - *g.ndiscarded);
        const Int b = JLU[K];
        // The row moves to its final place with columns counted from nB. Clearing W and both IW
        // parts is required, as the next row takes a nonzero IW[c] for a column already present.
        for (Int t = 1; t <= s.LEN; ++t) {
            const Int c = IW[n + t];
            JLU[b + t - 1] = c - nB;
            ALU[b + t - 1] = W[c];
            W[c] = 0;
            IW[c] = 0;
            IW[n + t] = 0;
        }
        // The row end is pulled back to the kept entries, so the next row starts right behind
        // them.
        JLU[K + 1] = drop_schur_row(v, s, K, b, b + s.LEN, galerkin);
        if (galerkin) crout_queue_advance(K, &JLU[1], &IW[s.NC + 1], &IW[s.NE + 1], &IW[s.NL + 1]);
        // The queues advance after the updates of row K, which needed the cursors at column K.
        crout_queue_advance(K, &JLU[1], &IW[s.NB + 1], &IW[s.N6 + 1], &IW[s.NA + 1]);
        if (s.SCTYPE) crout_queue_advance(K, &JLU[1], &JLU[2], &IW[s.N10 + 1], &IW[s.N8 + 1]);
    }
    return Phase::Continue;
}

}  // namespace

// The entry code selects where to continue: 0 runs everything, and a request code skips the phases
// already completed. The renumbering works in place and must run once per level, so it belongs to
// entry 0. Every path ends with Phase::Return, either at a storage request or after
// spd_level_finish.
template <class R>
Phase spd_level_schur(SpdLevelArgs<R> &g, SpdLevelState<R> &s, Int entry) {
    const bool galerkin = !s.SIMPLESC && !s.SCTYPE;
    if (entry == 0) {
        if (!prepare(g, s)) {
            spd_level_finish(g, s);
            return Phase::Return;
        }
        if (galerkin) {
            spd_galerkin_setup(g, s);
            s.K = s.NBK - 1;
        }
    }
    if (galerkin && (entry == 0 || entry == REQ_GALERKIN_A)) {
        if (spd_galerkin_coupling_rows(g, s, entry == REQ_GALERKIN_A) == Phase::Return)
            return Phase::Return;
    }
    // When row K of S is being resumed, K comes from the saved state and must not be reset.
    if (entry == 0 || entry == REQ_GALERKIN_A) s.K = s.NBK + 1;
    // A REQ_GALERKIN_B resume finds the rows of S built and the factor compacted; doing this again
    // would shift the storage twice.
    if (entry != REQ_GALERKIN_B) {
        if (schur_rows(g, s, entry == REQ_SCHUR, galerkin) == Phase::Return) return Phase::Return;
        if (galerkin) {
            s.SHIFT = spd_galerkin_compact_factor(g, s);
            spd_galerkin_symmetrize_prepare(g, s);
            s.K = s.NBK + 1;
        } else {
            compact_factor(g, s);
        }
    }
    if (galerkin && spd_galerkin_symmetrize(g, s, entry == REQ_GALERKIN_B) == Phase::Return)
        return Phase::Return;
    // This has to follow the compaction, since the solve expects factor rows without columns of R.
    if (s.TAILOR && s.MILU) schur_tv_correction(g, s);
    if (s.AGGRESSIVE) *g.condest = std::min(*g.condest, s.MAXCONDEST);
    spd_level_finish(g, s);
    return Phase::Return;
}

// The template body is visible in this source file alone, so both precisions are instantiated here
// for callers elsewhere.
template Phase spd_level_schur<double>(SpdLevelArgs<double> &, SpdLevelState<double> &, Int);
template Phase spd_level_schur<float>(SpdLevelArgs<float> &, SpdLevelState<float> &, Int);

}  // namespace korvane
