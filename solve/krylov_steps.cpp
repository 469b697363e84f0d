// Steps shared by the reverse-communication Krylov methods (see
// krylov_steps.h): each is the same vector work and flop counting in the
// same order as the methods did it on their own.
#include "solve/krylov_steps.h"

#include <cmath>

#include "core/blas.h"
#include "core/parallel.h"

namespace korvane {

// Products that only formed a residual are left out of the divisor. With a reference norm of 1, a
// test value of 1e-6, 13 products and 1 of them for a residual, the rate is 6 / 12 = 0.5. The
// guards keep zero norms out of the logarithm and a zero step count out of the division.
template <class R> void krylov_rate(const Int *KrylovInts, R *KrylovReals) {
    const Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const Int steps = ki[KI_NMATVEC] - ki[KI_NRESIDMV];
    if (kr[KR_REFNORM] > R(0) && kr[KR_TESTVAL] > R(0) && steps > 0)
        kr[KR_RATE] = std::log10(kr[KR_REFNORM] / kr[KR_TESTVAL]) / R(steps);
    else
        kr[KR_RATE] = R(0);
}

// ---- BiCG family

template <class R>
void bicg_begin(Int n, Int *KrylovInts, R *KrylovReals, Int worksize, bool *lp, bool *rp, const R *sol, R *x,
                Int xpos, Int ypos, R *work) {
    krylov_start(KrylovInts, KrylovReals, worksize, Int(KTEST_RESID_R0), lp, rp, work);
    // Stop before the request: krylov_request would overwrite the negative status with a matvec
    // code.
    if (KrylovInts[KI_STATUS - 1] < 0) return;
    blas::copy(n, sol, 1, x, 1);
    krylov_request(KrylovInts, KRQ_MATVEC, xpos, ypos, 1);
}

template <class R>
bool bicg_initial_residual(Int n, Int *KrylovInts, R *KrylovReals, const R *rhs, const R *ax, R *r, bool lp,
                           Int zpos) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    ki[KI_NMATVEC] += 1;
    // Counted in both slots, so krylov_rate cancels this product out.
    ki[KI_NRESIDMV] += 1;
    par::for_each(0, n - 1, [&](Int i) { r[i] = rhs[i] - ax[i]; });
    kr[KR_FLOPS] += R(n);
    if (!lp) return false;
    // The input position is fixed at 1, so r must be the first vector in work. On false no request
    // is issued and the caller carries on with r itself.
    krylov_request(KrylovInts, KRQ_LEFT, 1, zpos, 2);
    return true;
}

template <class R> R bicg_reference(Int n, R *KrylovReals, const R *a, const R *r, R &rho) {
    R *kr = KrylovReals - 1;
    rho = blas::dot(n, a, 1, r, 1);
    kr[KR_FLOPS] += R(2) * R(n);
    // Slot 7 serves |rho| only while the run lasts; krylov_rate overwrites it at the end.
    kr[7] = std::fabs(rho);
    const R nr0 = blas::nrm2(n, r, 1);
    kr[KR_REFNORM] = nr0;
    kr[8] = R(1);
    return nr0;
}

// Codes 2 and -2 measure against norm2(b), test 3 against both norms, and the remaining codes
// except 999 against nr0. With rtol 1e-6, atol 0 and nr0 = 50 the target is 5e-5. nrmb and nrmx
// are written only in the branches that need them, so the caller must not rely on them under other
// codes.
template <class R>
bool bicg_start_target(Int n, Int *KrylovInts, R *KrylovReals, const R *rhs, const R *x, R nr0, R value, R adjust,
                       R &nrmb, R &nrmx) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const Int code = ki[KI_STOPTEST];
    const R rtol = kr[KR_RTOL], atol = kr[KR_ATOL];
    if (code == 2 || code == -2) {
        nrmb = blas::nrm2(n, rhs, 1);
        kr[KR_TARGET] = rtol * nrmb + atol;
        kr[KR_FLOPS] += R(2 * n);
    } else if (code == KTEST_ENERGY) {
        nrmb = blas::nrm2(n, rhs, 1);
        nrmx = blas::nrm2(n, x, 1);
        // atol plays no part in this target.
        kr[KR_TARGET] = adjust * rtol * (kr[12] * nrmx + nrmb);
    } else if (code != KTEST_USER) {
        kr[KR_TARGET] = rtol * nr0 + atol;
    }
    // Negative codes test the size of an update, and none exists yet, so they cannot end the run
    // here.
    if (code >= 0 && value <= kr[KR_TARGET]) {
        // The test value equals the reference norm, so a run closed at this point gets rate
        // log10(1) = 0.
        kr[KR_TESTVAL] = nr0;
        return true;
    }
    return false;
}

template <class R>
bool bicg_reference_test(Int n, Int *KrylovInts, R *KrylovReals, const R *rhs, const R *x, const R *a, const R *r,
                         R &rho, R &nrmb) {
    // Has to come first: it yields the norm that serves below both as reference and as tested
    // value.
    const R nr0 = bicg_reference(n, KrylovReals, a, r, rho);
    KrylovReals[KR_RESNORM - 1] = nr0;
    R nrmx = R(0);  // not kept: test 3 takes norm2(x) afresh each iteration
    return bicg_start_target(n, KrylovInts, KrylovReals, rhs, x, nr0, nr0, R(1), nrmb, nrmx);
}

// For rho = 6 and a . z = 3 the step is 2, so x gains 2p and r loses 2z. On a breakdown the
// product is already counted and alpha still holds the divisor, but x and r are unchanged.
template <class R>
bool bicg_step(Int n, Int *KrylovInts, R *KrylovReals, const R *a, const R *p, const R *z, R rho, R *x, R *r,
               R &alpha, R &aalpha) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const R fn = R(n);
    ki[KI_NMATVEC] += 1;
    alpha = blas::dot(n, a, 1, z, 1);
    kr[KR_FLOPS] += R(2) * fn;
    // Taken before alpha is overwritten, so aalpha remains the size of the divisor, not of the
    // step.
    aalpha = std::fabs(alpha);
    if (krylov_breakdown(aalpha, KrylovInts)) return true;
    alpha = rho / alpha;
    if (x != nullptr) blas::axpy(n, alpha, p, 1, x, 1);
    blas::axpy(n, -alpha, z, 1, r, 1);
    kr[KR_FLOPS] += (x != nullptr ? R(4) : R(2)) * fn;
    return false;
}

template <class R>
bool bicg_test(Int n, Int *KrylovInts, R *KrylovReals, const R *x, const R *r, const R *p, R alpha, R nrmb) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const Int code = ki[KI_STOPTEST];
    if (code == KTEST_USER) return ki[KI_CONVERGED] == 1;
    // codes above 3 are the residual test of code 1 throughout
    if (code == KTEST_ENERGY) kr[KR_TARGET] = kr[KR_RTOL] * (kr[12] * blas::nrm2(n, x, 1) + nrmb);
    // One product per step; |alpha| scales p to the length of the last update.
    return krylov_stoptest(n, KrylovInts, Int(1), KrylovReals, r, p, std::fabs(alpha));
}

template <class R> void bicg_status(Int *KrylovInts, R *KrylovReals, R value) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    if (ki[KI_PENDING] != 0) {
        ki[KI_STATUS] = ki[KI_PENDING];
    } else if (ki[KI_STATUS] > 0) {
        // Tested ahead of the limit, so a run that meets its target on the last allowed product
        // reports 0, not -1.
        if ((ki[KI_STOPTEST] == KTEST_USER && ki[KI_CONVERGED] == 1) || kr[KR_TARGET] >= value)
            ki[KI_STATUS] = KRS_CONVERGED;
        else if (krylov_limit_reached(KrylovInts))
            ki[KI_STATUS] = KRS_MAXIT;
        else
            ki[KI_STATUS] = KRS_NOCRITERION;
    }
    krylov_rate(KrylovInts, KrylovReals);
}

template <class R> void bicg_close(Int n, Int *KrylovInts, R *KrylovReals, R *sol, const R *x) {
    bicg_status(KrylovInts, KrylovReals, KrylovReals[KR_TESTVAL - 1]);
    // The iterate is copied back whatever the status, so a failed run also overwrites sol.
    blas::copy(n, x, 1, sol, 1);
}

// ---- CG family

template <class R>
void cg_initial_residual(CgCommonState<R> &st, Int n, Int *KrylovInts, R *KrylovReals, const R *rhs, const R *sol,
                         const R *ax, R *r) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const R fn = R(n);
    ki[KI_NMATVEC] += 1;
    ki[KI_NRESIDMV] = 1;
    if (ki[KI_STOPTEST] == KTEST_ENERGY) {
        st.falpha = blas::dot(n, rhs, 1, sol, 1);
        st.alpha = R(2) * st.falpha;
        st.nrm0 = st.alpha - blas::dot(n, sol, 1, ax, 1);
        for (R &v : st.nu) v = R(0);
        kr[KR_FLOPS] += R(4) * fn;
    }
    par::for_each(0, n - 1, [&](Int i) { r[i] = rhs[i] - ax[i]; });
    kr[KR_FLOPS] += fn;
}

// Test 3 also gets a target from the reference norm, which cg_test replaces once it evaluates the
// energy bound.
template <class R> void cg_start_target(Int n, Int *KrylovInts, R *KrylovReals, const R *rhs, const R *r) {
    const Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const R fn = R(n);
    kr[KR_REFNORM] = kr[KR_RESNORM] = blas::nrm2(n, r, 1);
    kr[KR_FLOPS] += R(2) * fn;
    const Int code = ki[KI_STOPTEST];
    if (code == KTEST_RESID_B || code == KTEST_UPDATE_B) {
        kr[KR_TARGET] = kr[KR_RTOL] * std::sqrt(sum_of_squares(n, rhs, Int(1))) + kr[KR_ATOL];
        kr[KR_FLOPS] += R(2) * fn;
    } else if (code != KTEST_USER) {
        kr[KR_TARGET] = kr[KR_RTOL] * kr[KR_REFNORM] + kr[KR_ATOL];
    }
}

// st.rho must be current on entry. With rho = 2 and p . q = 4, falpha is 0.5 and nu is 1.
template <class R>
bool cg_step_length(CgCommonState<R> &st, Int n, Int *KrylovInts, R *KrylovReals, const R *p, const R *q) {
    Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    ki[KI_NMATVEC] += 1;
    st.alpha = blas::dot(n, p, 1, q, 1);
    kr[KR_FLOPS] += R(2) * R(n);
    if (krylov_breakdown(st.alpha, KrylovInts)) return true;
    st.falpha = st.rho / st.alpha;
    if (ki[KI_STOPTEST] == KTEST_ENERGY) {
        const R nu = st.rho * st.rho / st.alpha;
        // nu is a ring of the last four terms: nupos runs from 1 to 4, and the fifth step
        // overwrites nu[0].
        st.nu[st.nupos - 1] = nu;
        st.nupos += 1;
        st.nrm0 += nu;
        st.sumnu = st.nu[0] + st.nu[1] + st.nu[2] + st.nu[3];
        if (st.nupos > 4) st.nupos = 1;
    }
    return false;
}

template <class R>
bool cg_test(CgCommonState<R> &st, Int n, Int *KrylovInts, R *KrylovReals, const R *sol, const R *r, const R *p,
             const R *dx) {
    const Int *ki = KrylovInts - 1;
    R *kr = KrylovReals - 1;
    const Int code = ki[KI_STOPTEST];
    if (code == KTEST_USER) return ki[KI_CONVERGED] == 1;
    // The common test scales p by st.alpha, so by now it must hold the step length, not the p . q
    // that cg_step_length leaves.
    if (code != KTEST_ENERGY) return krylov_stoptest(n, KrylovInts, Int(1), KrylovReals, r, p, st.alpha);
    const R rtol = kr[KR_RTOL];
    // With the product A x0 counted, five products mean four steps, the first point at which the
    // window is full.
    const bool met = ki[KI_NMATVEC] >= 5 && st.sumnu < rtol * rtol * (st.nrm0 + st.sumnu);
    // a step length that is not a number counts as nonzero
    if (!met && !krylov_limit_reached(KrylovInts) && st.alpha != R(0)) return false;
    // The norms below are computed only once the cheap estimate passes, the limit is reached or
    // the step is zero.
    kr[KR_TARGET] = rtol * std::sqrt(st.nrm0 + st.sumnu);
    st.nrmd = blas::nrm2(n, p, 1);
    st.nrmx = blas::nrm2(n, dx, 1);
    // A negative nrmx0 marks a norm not yet taken. sol keeps x0 during the run, so one evaluation
    // is enough.
    if (st.nrmx0 < R(0)) st.nrmx0 = blas::nrm2(n, sol, 1);
    kr[KR_FLOPS] += R(4) * R(n);
    // The limit ends the run regardless; otherwise p must be small too. With rtol 1e-6 and norms 1
    // and 3 the bound is 2e-6.
    return krylov_limit_reached(KrylovInts) || st.nrmd <= R(0.5) * rtol * (st.nrmx0 + st.nrmx);
}

// The BiCG family runs in double only; the CG steps serve the
// single-precision flexible CG as well.
template void bicg_begin<double>(Int, Int *, double *, Int, bool *, bool *, const double *, double *, Int, Int,
                                 double *);
template bool bicg_initial_residual<double>(Int, Int *, double *, const double *, const double *, double *, bool,
                                            Int);
template double bicg_reference<double>(Int, double *, const double *, const double *, double &);
template bool bicg_start_target<double>(Int, Int *, double *, const double *, const double *, double, double, double,
                                        double &, double &);
template bool bicg_reference_test<double>(Int, Int *, double *, const double *, const double *, const double *,
                                          const double *, double &, double &);
template bool bicg_step<double>(Int, Int *, double *, const double *, const double *, const double *, double,
                                double *, double *, double &, double &);
template bool bicg_test<double>(Int, Int *, double *, const double *, const double *, const double *, double, double);
template void bicg_status<double>(Int *, double *, double);
template void bicg_close<double>(Int, Int *, double *, double *, const double *);

// The template bodies are in this source file, so a further real type needs its own instantiation
// here to link.
#define KORVANE_KRYLOV_STEPS(R)                                                                           \
    template void krylov_rate<R>(const Int *, R *);                                                       \
    template void cg_initial_residual<R>(CgCommonState<R> &, Int, Int *, R *, const R *, const R *,       \
                                         const R *, R *);                                                 \
    template void cg_start_target<R>(Int, Int *, R *, const R *, const R *);                              \
    template bool cg_step_length<R>(CgCommonState<R> &, Int, Int *, R *, const R *, const R *);           \
    template bool cg_test<R>(CgCommonState<R> &, Int, Int *, R *, const R *, const R *, const R *, const R *);
KORVANE_KRYLOV_STEPS(double)
KORVANE_KRYLOV_STEPS(float)
#undef KORVANE_KRYLOV_STEPS

}  // namespace korvane
