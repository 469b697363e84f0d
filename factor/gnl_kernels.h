// Crout incomplete LU kernels for general (unsymmetric) matrices.
//
// dgnliluc_: plain Crout ILU of a general sparse matrix in compressed rows;
// not resumable, keeps no state between calls.
// dgnlpiluc_: one level of the inverse-based multilevel Crout ILU (pivot
// rejection by L and U inverse estimates, Schur complement of the rejected
// block behind the factor); resumable by storage requests, keeps its state
// in one record per precision between calls (not re-entrant).
// dgnlaggressivedropping_ / dgnlfaggressivedroppin_: in-place thinning of
// the stored part of a general factor, used by the level kernel.
//
// Factor storage: jlu(1) = n+2, alu(k) = 1/d_k, column k of L*D at
// jlu(k)..ustart(k)-1 (row indices), row k of D*U at ustart(k)..jlu(k+1)-1
// (column indices). Every argument by reference, integers 64-bit, arrays
// 1-based; the s-prefixed twins take float in place of every double.
#pragma once

#include <cstdint>

extern "C" {

void dgnliluc_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia, std::int64_t *lfil,
               double *droptol, std::int64_t *optbits, double *alu, std::int64_t *jlu,
               std::int64_t *ustart, std::int64_t *fillcap, double *dwork, std::int64_t *iwork,
               std::int64_t *ierr);
void sgnliluc_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia, std::int64_t *lfil,
               float *droptol, std::int64_t *optbits, float *alu, std::int64_t *jlu,
               std::int64_t *ustart, std::int64_t *fillcap, float *dwork, std::int64_t *iwork,
               std::int64_t *ierr);

void dgnlpiluc_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia, std::int64_t *lfil,
                double *droptol, double *condest, std::int64_t *nB, std::int64_t *optbits,
                std::int64_t *p, std::int64_t *invq, double *alu, std::int64_t *jlu,
                std::int64_t *ustart, std::int64_t *fillcap, double *dwork, std::int64_t *iwork,
                std::int64_t *ndiscarded, double *skipratio, double *testvector, std::int64_t *irc,
                std::int64_t *ierr);
void sgnlpiluc_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia, std::int64_t *lfil,
                float *droptol, float *condest, std::int64_t *nB, std::int64_t *optbits,
                std::int64_t *p, std::int64_t *invq, float *alu, std::int64_t *jlu,
                std::int64_t *ustart, std::int64_t *fillcap, float *dwork, std::int64_t *iwork,
                std::int64_t *ndiscarded, float *skipratio, float *testvector, std::int64_t *irc,
                std::int64_t *ierr);

// Entry dropped when |x| <= (tol/divisor)/c, c the tested count of its segment.
void dgnlaggressivedropping_(std::int64_t *n, std::int64_t *m, double *alu, std::int64_t *jlu,
                             std::int64_t *ustart, std::int64_t *lsegend, std::int64_t *usegend,
                             std::int64_t *lpos1, std::int64_t *lpos2, std::int64_t *upos1,
                             std::int64_t *upos2, std::int64_t *lkeep1, std::int64_t *lkeep2,
                             std::int64_t *ukeep1, std::int64_t *ukeep2, double *divisorl,
                             double *divisoru, double *tol, std::int64_t *sctype);
void sgnlaggressivedropping_(std::int64_t *n, std::int64_t *m, float *alu, std::int64_t *jlu,
                             std::int64_t *ustart, std::int64_t *lsegend, std::int64_t *usegend,
                             std::int64_t *lpos1, std::int64_t *lpos2, std::int64_t *upos1,
                             std::int64_t *upos2, std::int64_t *lkeep1, std::int64_t *lkeep2,
                             std::int64_t *ukeep1, std::int64_t *ukeep2, float *divisorl,
                             float *divisoru, float *tol, std::int64_t *sctype);
// Entry dropped when |x| * wt(index) <= tol/c.
void dgnlfaggressivedroppin_(std::int64_t *n, std::int64_t *m, double *alu, std::int64_t *jlu,
                             std::int64_t *ustart, std::int64_t *lsegend, std::int64_t *usegend,
                             std::int64_t *lpos1, std::int64_t *lpos2, std::int64_t *upos1,
                             std::int64_t *upos2, std::int64_t *lkeep1, std::int64_t *lkeep2,
                             std::int64_t *ukeep1, std::int64_t *ukeep2, double *wtl, double *wtu,
                             double *tol, std::int64_t *sctype);
void sgnlfaggressivedroppin_(std::int64_t *n, std::int64_t *m, float *alu, std::int64_t *jlu,
                             std::int64_t *ustart, std::int64_t *lsegend, std::int64_t *usegend,
                             std::int64_t *lpos1, std::int64_t *lpos2, std::int64_t *upos1,
                             std::int64_t *upos2, std::int64_t *lkeep1, std::int64_t *lkeep2,
                             std::int64_t *ukeep1, std::int64_t *ukeep2, float *wtl, float *wtu,
                             float *tol, std::int64_t *sctype);
}
