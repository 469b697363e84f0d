// Reverse-communication protocol of the Krylov methods: the slots of the two
// control arrays KrylovInts (16 integers) and KrylovReals (16 reals), the
// request and status codes, and the support routines shared by the methods.
//
// The arrays are numbered from 1 as in the methods (index them through
// `ki = KrylovInts - 1`). Inside FactorParams, KrylovInts(j) is
// iparam[IP_KRYLOV + j] and KrylovReals(j) is dparam[DP_KRYLOV + j].
#pragma once

#include <cstdint>

#include "core/flags.h"
#include "core/records.h"

namespace korvane {

constexpr int KRYLOV_SLOTS = 16;

// KrylovInts slots
enum KrylovIntSlot : int {
    KI_STATUS = 1,     // in: 0 new run, > 0 resume, < 0 start-up only; out: request or status
    KI_SIDE = 2,       // preconditioning: 1 left, 2 right, >= 3 both, else none
    KI_STOPTEST = 3,   // stopping-test code, 0 = the method's default
    KI_WORKLEN = 4,    // work length given; after -2 the length needed
    KI_RESTART = 5,    // restart / truncation length
    KI_MAXIT = 6,      // limit on matrix-vector products, <= 0 no limit
    KI_NMATVEC = 7,    // products requested so far
    KI_XPOS = 8,       // work position of the request's input vector
    KI_YPOS = 9,       // work position of the request's output vector
    KI_RESUME = 10,    // resume point of the method
    KI_CONVERGED = 11, // set by the stopping test; with test 999 by the caller
    KI_PENDING = 12,   // pending error, becomes the final status (CG family)
    KI_NRESIDMV = 13,  // products that formed a residual from an iterate
    KI_ZEROGUESS = 14, // flexible methods: nonzero = initial guess is zero
    KI_TRUNCATE = 15,  // flexible CG: truncation fallback
    KI_SPARE = 16,
};

// KrylovReals slots
enum KrylovRealSlot : int {
    KR_RTOL = 1,     // relative tolerance, 0 <= rtol < 1
    KR_ATOL = 2,     // absolute tolerance >= 0 (not both 0)
    KR_REFNORM = 3,  // initial residual norm, or first update norm
    KR_TARGET = 4,   // the test is met when the test value is at most this
    KR_RESNORM = 5,  // current residual norm
    KR_TESTVAL = 6,  // current test value
    KR_RATE = 7,     // CG family: previous rho while running; on exit the rate
    KR_FLOPS = 11,   // operation count of the vector work
};

// request codes (KI_STATUS > 0 on return)
enum KrylovRequest : std::int64_t {
    KRQ_MATVEC = 1,     // y := A x
    KRQ_MATVEC_T = 2,   // y := A^T x
    KRQ_LEFT = 3,       // y := M_L^-1 x
    KRQ_LEFT_T = 4,     // y := M_L^-T x
    KRQ_RIGHT = 5,      // y := M_R^-1 x
    KRQ_RIGHT_T = 6,    // y := M_R^-T x
    KRQ_USERTEST = 10,  // caller's stopping test (stopping-test code 999)
};

// final statuses (KI_STATUS <= 0 on return)
enum KrylovStatus : std::int64_t {
    KRS_CONVERGED = 0,
    KRS_MAXIT = -1,
    KRS_WORK = -2,
    KRS_BREAKDOWN = -3,
    KRS_TOLERANCE = -4,
    KRS_NONFINITE = -9,
    KRS_NOCRITERION = -10,
    // solve driver only: the method converged by its test, but the true
    // relative residual of the answer is far above the tolerance
    KRS_INACCURATE = -11,
};

// stopping-test codes
enum KrylovStopTest : std::int64_t {
    KTEST_RESID_R0 = 1,
    KTEST_RESID_B = 2,
    KTEST_ENERGY = 3,
    KTEST_UPDATE_FIRST = -1,
    KTEST_UPDATE_B = -2,
    KTEST_USER = 999,
};

// The two control arrays of a parameter record.
template <class R> Int *krylov_ints(FactorParamsT<R> *param) { return param->iparam + IP_KRYLOV + 1; }
template <class R> R *krylov_reals(FactorParamsT<R> *param) { return param->dparam + DP_KRYLOV + 1; }

// Support routines (templates behind the d/s entry points below).
template <class R> bool krylov_breakdown(R alpha, Int *KrylovInts);
template <class R>
bool krylov_stoptest(Int n, Int *KrylovInts, Int matvecsperstep, R *KrylovReals, const R *resid,
                     const R *update, R updatescale);
template <class R> void krylov_tidy_cg(Int n, Int *KrylovInts, R *KrylovReals, R *sol, const R *update);
template <class R> R sum_of_squares(Int n, const R *x, Int incx);
template <class R>
void krylov_start(Int *KrylovInts, R *KrylovReals, Int worksize, Int defaultstop, bool *leftprec,
                  bool *rightprec, R *work);

}  // namespace korvane

extern "C" {
// true when alpha cannot be divided by; KrylovInts(1) then holds -3 or -9
bool dbrkdn_(const double *alpha, Int *KrylovInts);
bool sbrkdn_(const float *alpha, Int *KrylovInts);
// common stopping test; true when the run must end
bool dstopbis_(const Int *n, Int *KrylovInts, const Int *matvecsperstep, double *KrylovReals,
               const double *resid, const double *update, const double *updatescale);
bool sstopbis_(const Int *n, Int *KrylovInts, const Int *matvecsperstep, float *KrylovReals,
               const float *resid, const float *update, const float *updatescale);
// closes a CG-family run: final status, rate, sol += update
void dtidycg_(const Int *n, Int *KrylovInts, double *KrylovReals, double *sol, const double *update);
void stidycg_(const Int *n, Int *KrylovInts, float *KrylovReals, float *sol, const float *update);
// sum of the squares of n strided entries
double ddot2_(const Int *n, const double *x, const Int *incx);
float sdot2_(const Int *n, const float *x, const Int *incx);
// common start-up of a run
void dbisinit_(Int *KrylovInts, double *KrylovReals, const Int *worksize, const Int *defaultstop,
               bool *leftprec, bool *rightprec, double *work);
void sbisinit_(Int *KrylovInts, float *KrylovReals, const Int *worksize, const Int *defaultstop,
               bool *leftprec, bool *rightprec, float *work);

// preconditioned CG by reverse communication; work of 5n reals
void dpcg_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
           double *work);
}
