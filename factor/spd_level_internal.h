// Internal interface between the phases of the SPD level kernel: the call's
// arguments, 1-based views of its arrays, and the phase routines.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/sort.h"
#include "factor/spd_level_state.h"

namespace korvane {

// Switches of the static-state entry points (dspdpiluc_, sspdpiluc_); the
// resumable entry points leave all of them off.
struct SpdLevelVariant {
    bool vp_by_position = false;     // valuepartial(j) is the shift of unknown j
                                     // (else valuepartial(n+j))
    bool nan_keeps = false;          // a NaN in the factor drop test keeps the entry
    bool own_entries_first = false;  // simple Schur rows: the row's own entries of A
                                     // join the work row before the transposed ones
    bool fresh_schur_diag = false;   // drop of a Schur row: the row's diagonal is read
                                     // afresh for every entry (it grows by ENSURESPD)
};

template <class R>
struct SpdLevelArgs {
    using Int = std::int64_t;
    Int n;
    R *a;
    Int *ja, *ia, *lfil;
    R *droptol, *condest;
    Int *nB;
    Int optbits;
    Int *p, *invq;
    R *alu;
    Int *jlu, *fillcap;
    R *dwork;
    Int *iwork, *ndiscarded;
    R skipratio;
    R *testvector;
    Int npartial;
    R *valuepartial;
    Int *irc, *ierr;
    SpdLevelVariant variant;
};

// 1-based views; the factor arrays are addressed shifted by ndiscarded.
template <class R>
struct SpdLevelView {
    using Int = std::int64_t;
    Int n;
    R *A;
    Int *JA, *IA, *P, *IQ;
    R *ALU;
    Int *JLU;
    R *W;
    Int *IW;
    R *TV, *VP;
    Int npartial;
    Int vpoff;  // valuepartial(vpoff + j) belongs to unknown j
    SpdLevelVariant variant;

    explicit SpdLevelView(const SpdLevelArgs<R> &g)
        : n(g.n),
          A(g.a - 1),
          JA(g.ja - 1),
          IA(g.ia - 1),
          P(g.p - 1),
          IQ(g.invq - 1),
          ALU(g.alu - 1 - *g.ndiscarded),
          JLU(g.jlu - 1 - *g.ndiscarded),
          W(g.dwork - 1),
          IW(g.iwork - 1),
          TV(g.testvector ? g.testvector - 1 : nullptr),
          VP(g.valuepartial ? g.valuepartial - 1 : nullptr),
          npartial(g.npartial),
          vpoff(g.variant.vp_by_position ? 0 : g.n),
          variant(g.variant) {}

    // After the renumbering of the Schur phase the partial shifts are still in
    // the old numbering: old index of every unknown of R (beyond nBr).
    const Int *oldR = nullptr;
    Int nBr = 0;

    SpdLevelView(const SpdLevelArgs<R> &g, const SpdLevelState<R> &s) : SpdLevelView(g) {
        if (s.SCHURNUM) {
            oldR = IW + s.NA;
            nBr = s.NBK;
        }
    }

    // diagonal of unknown c as the tests see it (shifted by the partial value)
    R diag(Int c) const {
        if (npartial <= 0) return ALU[c];
        return ALU[c] + VP[vpoff + (oldR && c > nBr ? oldR[c] : c)];
    }
    R t(Int c) const { return TV[n + c]; }
};

// Stable partition of (J, V) positions b..e-1: entries with front(J) first.
// bufI/bufV (1-based) hold the others meanwhile and are zero afterwards.
template <class R, class Pred>
inline std::int64_t spd_stable_front(std::int64_t *J, R *V, std::int64_t b, std::int64_t e,
                                     std::int64_t *bufI, R *bufV, Pred front) {
    std::int64_t cnt = 0, nb = 0;
    for (std::int64_t q = b; q < e; ++q) {
        if (front(J[q])) {
            J[b + cnt] = J[q];
            V[b + cnt] = V[q];
            ++cnt;
        } else {
            ++nb;
            bufI[nb] = J[q];
            bufV[nb] = V[q];
        }
    }
    for (std::int64_t t = 1; t <= nb; ++t) {
        J[b + cnt + t - 1] = bufI[t];
        V[b + cnt + t - 1] = bufV[t];
        bufI[t] = 0;
        bufV[t] = 0;
    }
    return cnt;
}

// Moves positions b..e-1 of (J, V) down by the given distance.
template <class R>
inline void spd_move_down(std::int64_t *J, R *V, std::int64_t b, std::int64_t e, std::int64_t by) {
    if (by == 0) return;
    for (std::int64_t q = b; q < e; ++q) {
        J[q - by] = J[q];
        V[q - by] = V[q];
    }
}

// Work-row helpers over columns (values in W, positions and list in IW).
template <class R>
struct SpdWorkRow {
    std::int64_t n;
    std::int64_t *IW;
    R *W;
    std::int64_t &len;
    void add(std::int64_t c, R val) {
        if (IW[c] == 0) {
            ++len;
            IW[c] = len;
            IW[n + len] = c;
        }
        W[c] += val;
    }
    void remove_at(std::int64_t t) {
        const std::int64_t c = IW[n + t];
        W[c] = 0;
        IW[c] = 0;
        if (t != len) {
            const std::int64_t last = IW[n + len];
            IW[n + t] = last;
            IW[last] = t;
        }
        IW[n + len] = 0;
        --len;
    }
};

// Outcome of a phase: go on, or return to the caller (irc/ierr set).
enum class Phase { Continue, Return };

// The whole kernel on one state record: a fresh start (irc 0 or not a
// resume point) resets the record, a request leaves everything needed to
// continue in it (irc > 0 on return). The resumable entry loads and stores
// the record from the caller's ResumeState arrays around this call.
template <class R>
void spd_level_run(SpdLevelArgs<R> &g, SpdLevelState<R> &s);

// Steps between the pivot loop and the Schur complement phase.
template <class R>
void spd_level_factor_tv_correction(SpdLevelArgs<R> &g, SpdLevelState<R> &s);
template <class R>
void spd_level_squeeze_input(SpdLevelArgs<R> &g, SpdLevelState<R> &s);
template <class R>
void spd_level_aggressive_phase(SpdLevelArgs<R> &g, SpdLevelState<R> &s);

// Schur complement phase (renumbering, assembly, compaction, end of call).
// entry: 0 for the first pass, else the request (1005, 1007, 1008) that the
// call continues.
template <class R>
Phase spd_level_schur(SpdLevelArgs<R> &g, SpdLevelState<R> &s, std::int64_t entry);

// Galerkin form of the Schur complement (no SIMPLESC, no SCTYPE).
template <class R>
void spd_galerkin_setup(SpdLevelArgs<R> &g, SpdLevelState<R> &s);
template <class R>
Phase spd_galerkin_coupling_rows(SpdLevelArgs<R> &g, SpdLevelState<R> &s, bool resume);
template <class R>
void spd_galerkin_half_row(SpdLevelView<R> &v, SpdLevelState<R> &s, std::int64_t K,
                           std::int64_t &LEN);
template <class R>
std::int64_t spd_galerkin_compact_factor(SpdLevelArgs<R> &g, SpdLevelState<R> &s);
template <class R>
void spd_galerkin_symmetrize_prepare(SpdLevelArgs<R> &g, SpdLevelState<R> &s);
template <class R>
Phase spd_galerkin_symmetrize(SpdLevelArgs<R> &g, SpdLevelState<R> &s, bool resume);

// Finish of the call on success.
template <class R>
void spd_level_finish(SpdLevelArgs<R> &g, SpdLevelState<R> &s) {
    *g.fillcap = s.MAXIWK;
    *g.irc = 0;
    *g.ierr = 0;
}

// Single/double dispatch of the sorting kernels.
inline void sort_keys(double *v, std::int64_t *k, std::int64_t *stack, std::int64_t n) {
    dqqsorts_(v, k, stack, &n);
}
inline void sort_keys(float *v, std::int64_t *k, std::int64_t *stack, std::int64_t n) {
    sqqsorts_(v, k, stack, &n);
}

}  // namespace korvane
