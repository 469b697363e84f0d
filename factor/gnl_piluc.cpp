// Multilevel Crout ILU level kernel: entry points, fresh start and the
// dispatch of resumed calls (see gnl_kernels.h, gnl_piluc_internal.h).
#include <cmath>

#include "core/blas.h"
#include "core/sort.h"
#include "factor/gnl_kernels.h"
#include "factor/gnl_piluc_internal.h"

namespace korvane {

namespace {

using Int = std::int64_t;

// The overloads let the templated code choose the sort routine by value type. n is taken by value
// because the routine wants an address.
void sort_by_permuted(double *v, Int *idx, Int *stack, Int n, Int *key) {
    dqqsort_(v, idx, stack, &n, key);
}
void sort_by_permuted(float *v, Int *idx, Int *stack, Int n, Int *key) {
    sqqsort_(v, idx, stack, &n, key);
}

// EQFAC = min(10, 1/droptol) formed in double precision, rounded once.
template <class R> R equilibration_factor(R droptol) {
    // A tolerance of 0.5 gives 2 and 0.05 gives 10 instead of 20. A zero tolerance divides to
    // infinity in IEEE arithmetic and also ends at 10.
    const double q = 1.0 / static_cast<double>(droptol);
    return static_cast<R>(q < 10.0 ? q : 10.0);
}

// Lays out the n-entry slices of the integer and real work arrays. SCTYPE and IMPROVED must
// already be set, as both change the layout.
template <class R> void set_offsets(GnlPilucState<R> &s, Int n) {
    s.N2 = 2 * n, s.N3 = 3 * n, s.N4 = 4 * n, s.N5 = 5 * n, s.N6 = 6 * n, s.N7 = 7 * n,
    s.N8 = 8 * n;
    // With second segments all slices are distinct and end at 21n. Without them they end at 15n,
    // and NB shares its slice with N7 and ND with N8, so writing one overwrites the other.
    if (s.SCTYPE) {
        s.N9 = 9 * n, s.N10 = 10 * n, s.NA = 11 * n, s.NB = 17 * n, s.NC = 12 * n,
        s.ND = 18 * n, s.NE = 19 * n, s.NF = 20 * n, s.NL = 13 * n, s.NU = 14 * n,
        s.EL = 15 * n, s.EU = 16 * n;
    } else {
        // without second segments EL/EU are never read; point them at NL/NU
        s.N9 = 0, s.N10 = 0, s.NA = 9 * n, s.NB = 7 * n, s.NC = 10 * n, s.ND = 8 * n,
        s.NE = 13 * n, s.NF = 14 * n, s.NL = 11 * n, s.NU = 12 * n, s.EL = 11 * n, s.EU = 12 * n;
    }
    // The row and column sums move up by 2n when zL and zU occupy 3n to 5n of the real work array.
    // For n = 100 the row sums start at offset 300, or at 500 with IMPROVED.
    s.NROW = s.IMPROVED ? 5 * n : 3 * n;
    s.NCOL = s.IMPROVED ? 6 * n : 4 * n;
}

// Fresh start up to the first request point; returns false when the call
// ends here (error status).
template <class R> bool fresh_start(GnlPilucState<R> &s, const GnlArgs<R> &g, Int optbits) {
    const Int n = g.n;
    // Wipes whatever an earlier call of this precision left behind, including a suspended one.
    s = GnlPilucState<R>();
    s.LFIL = g.lfil[1];
    s.LFILS = g.lfil[2];
    if (s.LFIL < 0) {
        *g.ierr = -4;
        *g.irc = 0;
        return false;
    }
    s.DROPTOL = g.droptol[1];
    // The second tolerance is tightened by the condition bound: 0.01 with condest 5 gives 0.002.
    s.DROPTOL2 = g.droptol[2] / g.condest;
    s.DROPTYPE = optbits & 0x1;
    s.SCTYPE = optbits & 0x4;
    s.IMPROVED = optbits & 0x10;
    s.MILU = optbits & 0x20;
    s.TAILOR = optbits & 0x40;
    s.SIMPLESC = optbits & 0x200;
    s.AGGRESSIVE = optbits & 0x4000;
    s.DISCARDA = optbits & 0x8000;
    s.STATV = optbits & 0x20000;
    s.DYNTV = optbits & 0x40000;
    s.USETV = s.MILU || s.STATV || s.DYNTV;
    *g.ndiscarded = 0;
    s.MAXCONDEST = 1;
    if (s.USETV) {
        s.EQFAC = equilibration_factor<R>(s.DROPTOL);
        // iamax yields a 1-based position, or 0 for an empty vector, so NRMTV is the largest
        // magnitude in the test vector: (1, -3, 2) gives 3.
        const Int im = blas::iamax(n, g.tv + 1, 1);
        s.NRMTV = im > 0 ? std::fabs(g.tv[im]) : R(1);
    } else {
        s.EQFAC = 0;
        s.NRMTV = 1;
    }
    set_offsets(s, n);
    Int *marker = g.iw, *list = g.S(n);
    Int *N5 = g.S(s.N5), *N6 = g.S(s.N6), *N8 = g.S(s.N8), *NA = g.S(s.NA), *NC = g.S(s.NC),
        *NL = g.S(s.NL), *NU = g.S(s.NU);
    R *w = g.dw, *nrow = g.D(s.NROW), *ncol = g.D(s.NCOL);
    // Checks and sorts the rows in their original numbering. The sort rearranges the caller's a
    // and ja in place, and an error in a later row leaves the earlier ones sorted.
    for (Int r = 1; r <= n; ++r) {
        const Int b = g.ia[r], e = g.ia[r + 1];
        if (e < b) {
            *g.ierr = -1;
            *g.irc = 0;
            return false;
        }
        // Empty rows are refused because the list building below reads the first entry of every
        // row.
        if (e == b) {
            *g.ierr = -5;
            *g.irc = 0;
            return false;
        }
        // a column outside 1..n cannot be looked up in invq: reject it before
        // the sort by permuted column reads invq
        for (Int q = b; q < e; ++q)
            if (g.ja[q] < 1 || g.ja[q] > n) {
                *g.ierr = -1;
                *g.irc = 0;
                return false;
            }
        sort_by_permuted(&g.a[b], &g.ja[b], &list[1], e - b, g.invq + 1);
        // After the sort the first entry has the smallest permuted column and the last the
        // largest, so testing these two covers the whole row.
        const Int c0 = g.invq[g.ja[b]], c1 = g.invq[g.ja[e - 1]];
        if (c0 < 1 || c1 > n) {
            *g.ierr = -1;
            *g.irc = 0;
            return false;
        }
        marker[r] = N5[r] = N6[r] = N8[r] = NA[r] = NC[r] = NL[r] = NU[r] = 0;
        w[r] = nrow[r] = ncol[r] = 0;
    }
    R *yL = g.D(n), *yU = g.D(s.N2);
    Int *NE = g.S(s.NE), *NF = g.S(s.NF), *N2 = g.S(s.N2);
    for (Int i = 1; i <= n; ++i) {
        yL[i] = yU[i] = 0;
        NE[i] = NF[i] = 0;
        // These list heads must be zero before the rows are chained below.
        N2[i] = 0;
    }
    if (s.IMPROVED) {
        R *zL = g.D(s.N3), *zU = g.D(s.N4);
        for (Int i = 1; i <= n; ++i) zL[i] = zU[i] = 0;
    }
    if (s.SCTYPE) {
        Int *N9 = g.S(s.N9), *N10 = g.S(s.N10), *EL = g.S(s.EL), *EU = g.S(s.EU);
        for (Int i = 1; i <= n; ++i) N9[i] = N10[i] = EL[i] = EU[i] = 0;
    }
    Int *N3 = g.S(s.N3), *N4 = g.S(s.N4), *N7 = g.S(s.N7);
    // Chains each permuted row i under its first permuted column c: N2(c) is the head, N3 the
    // link, N4 the row's start and N7 its length. Rows are pushed in front, so if rows 4 and 7
    // both start in column 2, N2(2) = 7, N3(7) = 4 and N3(4) = 0.
    for (Int i = 1; i <= n; ++i) {
        const Int r = g.p[i];
        const Int b = g.ia[r], e = g.ia[r + 1];
        N4[i] = b;
        N7[i] = e - b;
        const Int c = g.invq[g.ja[b]];
        N3[i] = N2[c];
        N2[c] = i;
        // Adds up the absolute row and column sums and counts the entries of each column, all in
        // permuted numbering.
        for (Int q = b; q < e; ++q) {
            const Int cc = g.invq[g.ja[q]];
            const R v = std::fabs(g.a[q]);
            nrow[i] += v;
            ncol[cc] += v;
            N8[cc] += 1;
        }
    }
    s.MAXIWK = 0;
    return true;
}

// Copy of the diagonal of the permuted matrix into alu(1..n).
template <class R> void copy_diagonal(GnlPilucState<R> &s, const GnlArgs<R> &g) {
    const Int n = g.n;
    if (s.MAXIWK < n + 1) s.MAXIWK = n + 1;
    for (Int i = 1; i <= n; ++i) {
        const Int r = g.p[i];
        R d = 0;
        for (Int q = g.ia[r]; q < g.ia[r + 1]; ++q) {
            const Int c = g.invq[g.ja[q]];
            // Ascending permuted columns allow the scan to stop at the first one not below i. For
            // i = 4 and columns 1, 3, 5 it stops at 5 and the diagonal is stored as 0.
            if (c >= i) {
                if (c == i) d = g.a[q];
                break;
            }
        }
        g.alu[i] = d;
    }
    g.jlu[1] = n + 2;
}

// Each instantiation has its own static record, so a suspended double run is not disturbed by a
// float run.
template <class R> GnlPilucState<R> &state() {
    static GnlPilucState<R> s;
    return s;
}

template <class R>
void gnl_piluc(Int *n, R *a, Int *ja, Int *ia, Int *lfil, R *droptol, R *condest, Int *nB,
               Int *optbits, Int *p, Int *invq, R *alu, Int *jlu, Int *ustart, Int *fillcap,
               R *dwork, Int *iwork, Int *ndiscarded, R *skipratio, R *testvector, Int *irc,
               Int *ierr) {
    GnlPilucState<R> &s = state<R>();
    // Array pointers are shifted down by one for 1-based indexing. nB, fillcap and the status
    // arguments stay pointers, while n, condest and skipratio are read afresh on every call.
    GnlArgs<R> g{*n,        a - 1,     ja - 1,     ia - 1,      lfil - 1,    droptol - 1,
                 *condest,  nB,        p - 1,      invq - 1,    alu - 1,     jlu - 1,
                 ustart - 1, fillcap,  dwork - 1,  iwork - 1,   ndiscarded,  *skipratio,
                 testvector - 1, irc,  ierr};
    const Int code = *irc;
    GnlPhase from;
    // The incoming irc selects the entry: 1001 to 1007 resume at phase irc - 1000 and any other
    // value starts afresh. The option bits are decoded only on a fresh start, so changing them on
    // a resumed call has no effect.
    if (code >= 1001 && code <= 1007) {
        from = static_cast<GnlPhase>(code - 1000);
    } else {
        if (!fresh_start(s, g, *optbits)) return;
        from = GNL_AT_DIAGONAL;
        // By now the set-up is complete, so a resumed call goes straight to the diagonal. It
        // depends on the work arrays and the sorted matrix being handed back unchanged.
        if (*fillcap < *n) {
            *irc = 1001;
            *ierr = -2;
            return;
        }
    }
    *irc = 0;
    *ierr = 0;
    // The stages fall through in order, each advancing from, and a resumed call enters at its own
    // stage and skips those before it.
    if (from == GNL_AT_DIAGONAL) {
        if (*fillcap < *n) {
            *irc = 1001;
            *ierr = -2;
            return;
        }
        copy_diagonal(s, g);
        from = GNL_AT_LOOP;
        // One place beyond the diagonal is the least the loop needs: with n = 100, a fillcap of
        // 100 stops here and 101 goes on. Resuming at 1002 does not copy the diagonal again, so
        // alu(1..n) must survive the enlargement.
        if (*fillcap <= *n) {
            *irc = 1002;
            *ierr = -2;
            return;
        }
    }
    if (from == GNL_AT_LOOP) {
        if (*fillcap <= *n) {
            *irc = 1002;
            *ierr = -2;
            return;
        }
        // Reset only on this path; a call resumed inside a step has to keep the K and the skip
        // count held in the state.
        s.NSKIPPED = 0;
        s.K = 1;
        from = GNL_AT_LOOP;
    }
    if (from == GNL_AT_LOOP || from == GNL_AT_LTEST || from == GNL_AT_UTEST) {
        // Only the first pass may start in the middle of a step; every later one starts at
        // GNL_AT_LOOP. nB is read again on each turn, so a change to it moves the end of the loop.
        while (s.K <= *nB) {
            // Returning before the increment leaves K at the interrupted step, which is where a
            // resumed call picks up.
            if (!gnl_piluc_step(s, g, from)) return;
            from = GNL_AT_LOOP;
            ++s.K;
        }
        from = GNL_AT_LOOP;
    }
    // Receives GNL_AT_LOOP after the loop stage, even when nB is 0 and no step ran, or else the
    // later phase at which the call was resumed.
    gnl_piluc_end(s, g, from);
}

}  // namespace

}  // namespace korvane

extern "C" {

// lfil and droptol must each hold at least two entries, because a fresh start reads both.
void dgnlpiluc_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia, std::int64_t *lfil,
                double *droptol, double *condest, std::int64_t *nB, std::int64_t *optbits,
                std::int64_t *p, std::int64_t *invq, double *alu, std::int64_t *jlu,
                std::int64_t *ustart, std::int64_t *fillcap, double *dwork, std::int64_t *iwork,
                std::int64_t *ndiscarded, double *skipratio, double *testvector, std::int64_t *irc,
                std::int64_t *ierr) {
    korvane::gnl_piluc<double>(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq, alu,
                               jlu, ustart, fillcap, dwork, iwork, ndiscarded, skipratio,
                               testvector, irc, ierr);
}

void sgnlpiluc_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia, std::int64_t *lfil,
                float *droptol, float *condest, std::int64_t *nB, std::int64_t *optbits,
                std::int64_t *p, std::int64_t *invq, float *alu, std::int64_t *jlu,
                std::int64_t *ustart, std::int64_t *fillcap, float *dwork, std::int64_t *iwork,
                std::int64_t *ndiscarded, float *skipratio, float *testvector, std::int64_t *irc,
                std::int64_t *ierr) {
    korvane::gnl_piluc<float>(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq, alu,
                              jlu, ustart, fillcap, dwork, iwork, ndiscarded, skipratio,
                              testvector, irc, ierr);
}

}  // extern "C"
