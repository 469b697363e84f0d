// Support routines of the reverse-communication Krylov methods: breakdown
// test, common stopping test, closing of a CG-family run, sum of squares and
// the common start-up of a run.
#include "core/blas.h"
#include "core/parallel.h"
#include "solve/krylov.h"
#include "solve/krylov_steps.h"

namespace korvane {

// Decides whether a Krylov run may start, go on or end, and keeps the verdict in the caller's
// KrylovInts and KrylovReals, both indexed from 1 through shifted pointers. krylov_start checks
// the work length and tolerances, then clears counters and work so that later steps can accumulate
// into them. During the steps krylov_breakdown vets divisors and krylov_stoptest compares a test
// value with the target. krylov_tidy_cg finally settles the status and adds the collected update
// to sol.
template <class R> bool krylov_breakdown(R alpha, Int *KrylovInts) {
    Int *ki = KrylovInts - 1;
    // the reciprocal is always formed in double, so both builds agree
    const double a = static_cast<double>(alpha);
    if (a > 0.0) {
        // The reciprocal of +infinity is 0 and fails this test, while a tiny divisor passes: for
        // 1e-310 the reciprocal overflows to infinity, which is still above 0.
        if (1.0 / a > 0.0) return false;
        ki[KI_STATUS] = KRS_NONFINITE;  // +infinity
        return true;
    }
    if (a < 0.0) {
        if (1.0 / a < 0.0) return false;
        ki[KI_STATUS] = KRS_NONFINITE;
        return true;
    }
    if (a == 0.0) {
        ki[KI_STATUS] = KRS_BREAKDOWN;
        return true;
    }
    ki[KI_STATUS] = KRS_NONFINITE;  // not a number
    return true;
}

template <class R>
bool krylov_stoptest(Int n, Int *KrylovInts, Int matvecsperstep, R *KrylovReals, const R *resid,
                     const R *update, R updatescale) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    // A run already marked converged, or at its limit, returns before any norm is formed, so
    // KR_RESNORM and KR_TESTVAL keep their earlier values. When both hold, the status is still set
    // to KRS_MAXIT.
    bool stop = ki[KI_CONVERGED] == 1;
    if (krylov_limit_reached(KrylovInts)) {
        ki[KI_STATUS] = KRS_MAXIT;
        stop = true;
    }
    if (stop) return true;

    kr[KR_RESNORM] = blas::nrm2(n, resid, 1);
    kr[KR_FLOPS] += R(2 * n);
    if (ki[KI_STOPTEST] >= 0) {
        kr[KR_TESTVAL] = kr[KR_RESNORM];
    } else {
        const R t = updatescale * blas::nrm2(n, update, 1);
        kr[KR_FLOPS] += R(2 * n);
        kr[KR_TESTVAL] = t;
        // With one product per step, counts up to 2 still renew the reference norm and larger
        // counts leave it fixed. Under KTEST_UPDATE_FIRST the target follows it: rtol 1e-6, atol 0
        // and t = 0.5 give 5e-7.
        if (ki[KI_NMATVEC] <= 2 * matvecsperstep) {
            kr[KR_REFNORM] = t;
            if (ki[KI_STOPTEST] == KTEST_UPDATE_FIRST) kr[KR_TARGET] = kr[KR_RTOL] * t + kr[KR_ATOL];
        }
    }
    // a test value that is not a number fails this comparison and counts as met
    if (kr[KR_TESTVAL] > kr[KR_TARGET]) {
        ki[KI_CONVERGED] = 0;
        return false;
    }
    ki[KI_CONVERGED] = 1;
    return true;
}

template <class R> void krylov_tidy_cg(Int n, Int *KrylovInts, R *KrylovReals, R *sol, const R *update) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    // A pending status takes precedence over anything derived here. Otherwise only a positive
    // status is resolved; zero or a negative one stands.
    if (ki[KI_PENDING] != 0) {
        ki[KI_STATUS] = ki[KI_PENDING];
    } else if (ki[KI_STATUS] > 0) {
        // The limit is asked first, so a run that has reached both its limit and its target ends
        // as KRS_MAXIT.
        if (krylov_limit_reached(KrylovInts))
            ki[KI_STATUS] = KRS_MAXIT;
        else if ((ki[KI_STOPTEST] == KTEST_USER && ki[KI_CONVERGED] == 1) ||
                 kr[KR_TARGET] >= kr[KR_TESTVAL] || ki[KI_STOPTEST] == KTEST_ENERGY)
            ki[KI_STATUS] = KRS_CONVERGED;
        else
            ki[KI_STATUS] = KRS_NOCRITERION;
    }
    krylov_rate(KrylovInts, KrylovReals);
    // The update is added in place, so a run must be closed only once; a second call would add it
    // again.
    par::for_each(0, n - 1, [&](Int i) { sol[i] += update[i]; });
}

// The sum of squares is the dot product of x with itself, in the fixed
// order of the vector kernels (so it does not change with the thread count).
template <class R> R sum_of_squares(Int n, const R *x, Int incx) {
    if (n <= 0) return R(0);
    return blas::dot(n, x, incx, x, incx);
}

// Side 1 turns on the left preconditioner, 2 the right one, 3 and above both, anything else
// neither. Test number 0 takes the method's default, which is written back so that later calls of
// the run see the resolved number.
void krylov_sides(Int *KrylovInts, Int defaultstop, bool *lp, bool *rp) {
    Int *ki = KrylovInts - 1;
    const Int side = ki[KI_SIDE];
    *lp = side >= 3 || side == 1;
    *rp = side >= 3 || side == 2;
    if (ki[KI_STOPTEST] == 0) ki[KI_STOPTEST] = defaultstop;
}

template <class R> bool krylov_tolerances(Int *KrylovInts, R *KrylovReals) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const R rtol = kr[KR_RTOL], atol = kr[KR_ATOL];
    // a tolerance that is not a number passes this check
    if (rtol < R(0) || rtol >= R(1) || atol < R(0) || (rtol == R(0) && atol == R(0))) {
        // The status on entry decides what happens to rejected tolerances: 0 refuses the run, any
        // other value replaces both by defaults and goes on.
        if (ki[KI_STATUS] == 0) {
            ki[KI_STATUS] = KRS_TOLERANCE;
            return false;
        }
        kr[KR_RTOL] = R(1e-6);
        kr[KR_ATOL] = R(1e-16);
    }
    for (int k = KR_REFNORM; k <= 10; ++k) kr[k] = R(0);
    if (kr[KR_FLOPS] < R(0)) kr[KR_FLOPS] = R(0);
    return true;
}

// The work length is checked before anything is written to work or the side flags, so a call
// refused for its length leaves them untouched. The tolerance check then reads the status as the
// caller set it.
template <class R>
void krylov_start(Int *KrylovInts, R *KrylovReals, Int worksize, Int defaultstop, bool *leftprec,
                  bool *rightprec, R *work) {
    Int *ki = KrylovInts - 1;
    if (worksize > ki[KI_WORKLEN]) {
        ki[KI_STATUS] = KRS_WORK;
        // The length needed replaces the one supplied: with 400 given and 500 required, the caller
        // reads back 500.
        ki[KI_WORKLEN] = worksize;
        return;
    }
    krylov_sides(KrylovInts, defaultstop, leftprec, rightprec);
    for (int k = KI_NMATVEC; k <= KI_NRESIDMV; ++k) ki[k] = 0;
    if (!krylov_tolerances(KrylovInts, KrylovReals)) return;
    // pcg_run relies on this clearing, because its update column is only added to and must begin
    // at zero.
    for (Int i = 0; i < worksize; ++i) work[i] = R(0);
}

#define KORVANE_KRYLOV_SUPPORT(R)                                                                 \
    template bool krylov_breakdown<R>(R, Int *);                                                  \
    template bool krylov_stoptest<R>(Int, Int *, Int, R *, const R *, const R *, R);              \
    template void krylov_tidy_cg<R>(Int, Int *, R *, R *, const R *);                             \
    template R sum_of_squares<R>(Int, const R *, Int);                                            \
    template bool krylov_tolerances<R>(Int *, R *);                                               \
    template void krylov_start<R>(Int *, R *, Int, Int, bool *, bool *, R *);
KORVANE_KRYLOV_SUPPORT(double)
KORVANE_KRYLOV_SUPPORT(float)
#undef KORVANE_KRYLOV_SUPPORT

}  // namespace korvane

extern "C" {
bool dbrkdn_(const double *alpha, Int *KrylovInts) { return korvane::krylov_breakdown(*alpha, KrylovInts); }
bool sbrkdn_(const float *alpha, Int *KrylovInts) { return korvane::krylov_breakdown(*alpha, KrylovInts); }

bool dstopbis_(const Int *n, Int *KrylovInts, const Int *matvecsperstep, double *KrylovReals,
               const double *resid, const double *update, const double *updatescale) {
    return korvane::krylov_stoptest(*n, KrylovInts, *matvecsperstep, KrylovReals, resid, update,
                                    *updatescale);
}
bool sstopbis_(const Int *n, Int *KrylovInts, const Int *matvecsperstep, float *KrylovReals,
               const float *resid, const float *update, const float *updatescale) {
    return korvane::krylov_stoptest(*n, KrylovInts, *matvecsperstep, KrylovReals, resid, update,
                                    *updatescale);
}

void dtidycg_(const Int *n, Int *KrylovInts, double *KrylovReals, double *sol, const double *update) {
    korvane::krylov_tidy_cg(*n, KrylovInts, KrylovReals, sol, update);
}
void stidycg_(const Int *n, Int *KrylovInts, float *KrylovReals, float *sol, const float *update) {
    korvane::krylov_tidy_cg(*n, KrylovInts, KrylovReals, sol, update);
}

double ddot2_(const Int *n, const double *x, const Int *incx) { return korvane::sum_of_squares(*n, x, *incx); }
float sdot2_(const Int *n, const float *x, const Int *incx) { return korvane::sum_of_squares(*n, x, *incx); }

void dbisinit_(Int *KrylovInts, double *KrylovReals, const Int *worksize, const Int *defaultstop,
               bool *leftprec, bool *rightprec, double *work) {
    korvane::krylov_start(KrylovInts, KrylovReals, *worksize, *defaultstop, leftprec, rightprec, work);
}
void sbisinit_(Int *KrylovInts, float *KrylovReals, const Int *worksize, const Int *defaultstop,
               bool *leftprec, bool *rightprec, float *work) {
    korvane::krylov_start(KrylovInts, KrylovReals, *worksize, *defaultstop, leftprec, rightprec, work);
}
}
