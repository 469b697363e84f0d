// Level kernel of the SPD multilevel preconditioner: partial incomplete
// LDL^T factorization of the leading nB unknowns of a level with
// inverse-based condition estimation, pivot rejection and dropping, followed
// by the approximate Schur complement of the rejected and untreated unknowns,
// written behind the factor. Resumable after storage requests (irc); all
// working state lives in the caller's resume arrays (kernel_conventions.h).
// Every argument by reference, all indices 1-based.
#pragma once

#include <cstdint>

extern "C" {
void dspdpilucnosave_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia,
                      std::int64_t *lfil, double *droptol, double *condest, std::int64_t *nB,
                      std::int64_t *optbits, std::int64_t *p, std::int64_t *invq, double *alu,
                      std::int64_t *jlu, std::int64_t *fillcap, double *dwork, std::int64_t *iwork,
                      std::int64_t *ndiscarded, double *skipratio, double *testvector,
                      std::int64_t *npartial, double *valuepartial, std::int64_t *irc,
                      std::int64_t *ierr, std::int64_t *istate, double *rstate, double *rstate2,
                      std::int64_t *istate2);
void sspdpilucnosave_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia,
                      std::int64_t *lfil, float *droptol, float *condest, std::int64_t *nB,
                      std::int64_t *optbits, std::int64_t *p, std::int64_t *invq, float *alu,
                      std::int64_t *jlu, std::int64_t *fillcap, float *dwork, std::int64_t *iwork,
                      std::int64_t *ndiscarded, float *skipratio, float *testvector,
                      std::int64_t *npartial, float *valuepartial, std::int64_t *irc,
                      std::int64_t *ierr, std::int64_t *istate, float *rstate, float *rstate2,
                      std::int64_t *istate2);
}

namespace korvane {

template <class R>
void spd_level_kernel(std::int64_t *n, R *a, std::int64_t *ja, std::int64_t *ia, std::int64_t *lfil,
                      R *droptol, R *condest, std::int64_t *nB, std::int64_t *optbits,
                      std::int64_t *p, std::int64_t *invq, R *alu, std::int64_t *jlu,
                      std::int64_t *fillcap, R *dwork, std::int64_t *iwork,
                      std::int64_t *ndiscarded, R *skipratio, R *testvector, std::int64_t *npartial,
                      R *valuepartial, std::int64_t *irc, std::int64_t *ierr, std::int64_t *istate,
                      R *rstate, R *rstate2, std::int64_t *istate2);

}  // namespace korvane
