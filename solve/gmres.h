// Restarted GMRES and flexible GMRES by reverse communication. One core runs
// both on a GmresState record; dgmres_ and dfgmres_ each keep one record in
// static storage (one run at a time per process and method).
#pragma once

#include "core/krylov_worksize.h"
#include "core/records.h"

namespace korvane {

template <class R> struct GmresState {
    Int m = 0;     // restart length
    Int k = 0;     // Arnoldi steps of the current cycle
    Int idx = 0;   // offset of the scratch vector
    Int iz = 0;    // flexible: offset of the preconditioned vectors z_1..z_m
    Int hess = 0;  // offset of the packed Hessenberg / triangular factor
    Int vc = 0, vs = 0, vrn = 0;  // offsets of cosines, sines, rotated rhs g
    bool lp = false, rp = false;  // left / right preconditioning on
    R alpha0 = 0;  // norm of the unpreconditioned residual last formed
    R alpha = 0;   // current residual norm
    R adjust = 1;  // factor on the target of the inner test
    R nrmb = 0;    // norm of b
};

// One call of GMRES (flexible = false: work of n(m+2) + m(m+1)/2 + 3m + 2
// reals) or flexible GMRES (flexible = true: n(2m+2) + m(m+1)/2 + 3m + 2).
template <class R>
void gmres_run(GmresState<R> &st, bool flexible, Int n, const R *rhs, R *sol, Int *KrylovInts, R *KrylovReals,
               R *work);

}  // namespace korvane

extern "C" {
void dgmres_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals, double *work);
void dfgmres_(const Int *n, const double *rhs, double *sol, Int *KrylovInts, double *KrylovReals,
              double *work);
}
