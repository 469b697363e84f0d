// Complete incomplete LDL^T factorization of a whole sparse symmetric matrix
// (Crout form by rows, no pivot rejection), used for the last level of the
// multilevel hierarchy. The factor goes to jlu/alu in the kernel storage
// form (jlu(1) = n+2, alu(k) = 1/d_k, row k of D*L^T behind); storage
// shortages are raised as requests 1001/1002/1003 through irc, and the
// caller resumes after growing jlu/alu.
//
// The kernel's working state is one record (CompleteKernelStateT). The
// re-entrant entry points load it from the caller's state arrays at a resume
// and store it there before raising a request, so another entry point can
// keep the same record elsewhere and call the same code.
#pragma once

#include <cstdint>

extern "C" {
// Arguments, all by reference: n, a, ja, ia, lfil, droptol, optbits, alu,
// jlu, fillcap, dwork, iwork, irc, ierr, istate(19), rstate(11),
// rstate2(7), istate2 (never touched).
void dsymildlcnosave_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia,
                      std::int64_t *lfil, double *droptol, std::int64_t *optbits, double *alu,
                      std::int64_t *jlu, std::int64_t *fillcap, double *dwork,
                      std::int64_t *iwork, std::int64_t *irc, std::int64_t *ierr,
                      std::int64_t *istate, double *rstate, double *rstate2,
                      std::int64_t *istate2);
void ssymildlcnosave_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia,
                      std::int64_t *lfil, float *droptol, std::int64_t *optbits, float *alu,
                      std::int64_t *jlu, std::int64_t *fillcap, float *dwork,
                      std::int64_t *iwork, std::int64_t *irc, std::int64_t *ierr,
                      std::int64_t *istate, float *rstate, float *rstate2,
                      std::int64_t *istate2);
}

namespace korvane {

// Sizes of the caller's state arrays that the kernel uses.
constexpr int COMPLETE_ISTATE_SIZE = 19;
constexpr int COMPLETE_RSTATE_SIZE = 11;
constexpr int COMPLETE_RSTATE2_SIZE = 7;

// Everything the kernel carries across a storage request. A resumed step
// needs the integers; the reals are recomputed after every resume point and
// are kept only so that the record is complete.
template <class R> struct CompleteKernelStateT {
    std::int64_t k = 0;           // current step
    std::int64_t m = 0;           // damping counter of the current index
    std::int64_t n2 = 0, n3 = 0, n4 = 0, n5 = 0;  // iwork segment offsets
    std::int64_t maxiwk = 0;      // largest position needed so far
    std::int64_t droptype = 0, pivottype = 0, sctype = 0, invinfo = 0;
    std::int64_t milu = 0, ensurespd = 0, improved = 0;
    std::int64_t len = 0;         // length of the work row's list
    std::int64_t zeropivots = 0;  // zero pivots met (and shifted)
    R umax = 0;                   // largest magnitude of the work row
    R xp = 0, xm = 0;             // estimator candidates
    R splus = 0, sminus = 0;      // estimator sums
    R absaldlk = 0, droptolu = 0, sigma = 0;
    R aldlk = 0, ialdlk = 0;      // pivot and its reciprocal
    R xchosen = 0;                // chosen estimator candidate
    R xincr = 0;                  // last estimator increment
};

// Loads/stores the record from/to istate(19), rstate(11), rstate2(7).
template <class R>
void load_complete_state(CompleteKernelStateT<R> &st, const std::int64_t *istate,
                         const R *rstate, const R *rstate2);
template <class R>
void store_complete_state(const CompleteKernelStateT<R> &st, std::int64_t *istate, R *rstate,
                          R *rstate2);

// Switches of the static-state entry points (dsymildlc_, ssymildlc_); the
// re-entrant entry points leave both off.
struct CompleteKernelVariant {
    bool recheck_on_resume = false;  // a resumed call repeats the capacity test
                                     // of its request before it writes
    bool nan_keeps = false;          // a NaN in the drop test keeps the entry
};

// The kernel on a state record: irc 1001/1002/1003 continue from st,
// every other value starts afresh (overwriting st). Arrays as the entry
// points take them (pointers to element 1).
template <class R>
void symildlc_kernel(CompleteKernelStateT<R> &st, std::int64_t n, R *a, std::int64_t *ja,
                     const std::int64_t *ia, std::int64_t lfil, R droptol, std::int64_t optbits,
                     R *alu, std::int64_t *jlu, std::int64_t &fillcap, R *dwork,
                     std::int64_t *iwork, std::int64_t &irc, std::int64_t &ierr,
                     const CompleteKernelVariant &variant = CompleteKernelVariant());

// Re-entrant form with the caller's state arrays (the d/s entry points).
template <class R>
void symildlcnosave(std::int64_t *n, R *a, std::int64_t *ja, std::int64_t *ia,
                    std::int64_t *lfil, R *droptol, std::int64_t *optbits, R *alu,
                    std::int64_t *jlu, std::int64_t *fillcap, R *dwork, std::int64_t *iwork,
                    std::int64_t *irc, std::int64_t *ierr, std::int64_t *istate, R *rstate,
                    R *rstate2, std::int64_t *istate2);

}  // namespace korvane
