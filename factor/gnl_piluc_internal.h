// Internals of the multilevel Crout ILU level kernel (dgnlpiluc_/sgnlpiluc_):
// the working state kept between storage requests and the view of the
// caller's arrays that the phases share.
#pragma once

#include <cstdint>

namespace korvane {

// Resume points of a call sequence (where a request returned).
enum GnlPhase : std::int64_t {
    GNL_AT_DIAGONAL = 1,  // 1001: copy of the diagonal
    GNL_AT_LOOP,          // 1002: pivot loop from step 1
    GNL_AT_LTEST,         // 1003: pre-test of the L column of step K
    GNL_AT_UTEST,         // 1004: pre-test of the U row of step K
    GNL_AT_LCORR,         // 1005: storing an L correction vector
    GNL_AT_UCORR,         // 1006: storing a U correction vector
    GNL_AT_SROW,          // 1007: storing a row of the Schur complement
};

// Every quantity a phase keeps between a request and its answer. One static
// record per precision holds the factorization in progress.
template <class R> struct GnlPilucState {
    using Int = std::int64_t;
    Int K = 0, LEN = 0, MAXIWK = 0, NSKIPPED = 0, LFIL = 0, LFILS = 0, SKIP = 0;
    Int NNZR = 0, NNZC = 0;
    Int NBTRY = 0;  // nB tried in the loop (nB itself is the argument)
    // decoded option bits
    bool DROPTYPE = false, SCTYPE = false, IMPROVED = false, MILU = false, TAILOR = false,
         SIMPLESC = false, AGGRESSIVE = false, DISCARDA = false, STATV = false, DYNTV = false;
    bool USETV = false;  // MILU, STATV or DYNTV
    // segment offsets of iwork and dwork
    Int N2 = 0, N3 = 0, N4 = 0, N5 = 0, N6 = 0, N7 = 0, N8 = 0, N9 = 0, N10 = 0;
    Int NA = 0, NB = 0, NC = 0, ND = 0, NE = 0, NF = 0, NL = 0, NU = 0, EL = 0, EU = 0;
    Int NROW = 0, NCOL = 0;
    // reals
    R MAXCONDEST = 1, MAXCONDESTOLD = 1, MAXCONDESTL = 0, MAXCONDESTU = 0;
    R DROPTOL = 0, DROPTOL2 = 0, DROPTOLL = 0, DROPTOLU = 0, EQFAC = 0, NRMTV = 1;
    R IALUK = 0, LMAX = 0, DLMAX = 0, UMAX = 0, DUMAX = 0, MUM = 0, ESTL = 1;
    // Schur phase
    Int NACC = 0;   // accepted pivots
    Int SROW = 0;   // row of S (or correction step) being stored
    Int SLEN = 0;   // its length
    Int SSTART = 0; // first position of S (after the corrections)
    Int FEND = 0;   // end of the factor of the accepted steps
    Int SHIFT = 0;  // ndiscarded once the factor has moved into the room of A
};

// The caller's arguments as 1-based views (x[i] is entry i).
template <class R> struct GnlArgs {
    using Int = std::int64_t;
    Int n;
    R *a;
    Int *ja, *ia;
    const Int *lfil;
    const R *droptol;
    R condest;
    Int *nB;
    Int *p, *invq;
    R *alu;
    Int *jlu, *ustart;
    Int *fillcap;
    R *dw;
    Int *iw;
    Int *ndiscarded;
    R skipratio;
    R *tv;
    Int *irc, *ierr;
    Int *S(Int off) const { return iw + off; }  // S(off)[i] = iwork(off + i)
    R *D(Int off) const { return dw + off; }
};

// Storage shortage of step K: aggressive dropping of steps 1..K-1 (keeping
// the unconsumed counts of rejected positions intact). Returns the count.
template <class R>
std::int64_t gnl_piluc_drop_in_loop(GnlPilucState<R> &s, const GnlArgs<R> &g, std::int64_t m,
                                    R divl, R divu, const R *wtl, const R *wtu);

// One pivot step from the given resume point; returns false when a request
// was raised (irc/ierr set).
template <class R> bool gnl_piluc_step(GnlPilucState<R> &s, const GnlArgs<R> &g, GnlPhase from);

// L or U estimate of step K over the stored part [b, e); may set s.SKIP.
// Returns the step estimate.
template <class R>
R gnl_piluc_estimate(GnlPilucState<R> &s, const GnlArgs<R> &g, std::int64_t b, std::int64_t e,
                     R *y, R *z, std::int64_t *cnt);

// Drop tests, fill limit, compensation, second segments and gap closing of
// an accepted step (estL, estU the step estimates).
template <class R> void gnl_piluc_thin(GnlPilucState<R> &s, const GnlArgs<R> &g, R estL, R estU);

// Passes of the AGGRESSIVE option after the pivot loop.
template <class R> void gnl_piluc_aggressive_passes(GnlPilucState<R> &s, const GnlArgs<R> &g);

// End of the level from the early-exit test on; returns false on a request.
template <class R> bool gnl_piluc_end(GnlPilucState<R> &s, const GnlArgs<R> &g, GnlPhase from);

// Assembly of the Schur complement; returns false on a request.
template <class R> bool gnl_piluc_schur(GnlPilucState<R> &s, const GnlArgs<R> &g, GnlPhase from);

// 1e300 in double, 1e38 in single precision
template <class R> inline R gnl_guard() {
    if constexpr (sizeof(R) == 8)
        return static_cast<R>(1e300);
    else
        return static_cast<R>(1e38f);
}

}  // namespace korvane
