// Incomplete LDL^T kernels with static state: the same factorizations as
// the resumable kernels (spd_level_kernel.h, complete_kernel.h), but the
// working state of a factorization in progress lives in storage owned by
// the routine instead of caller arrays. Each routine admits one
// factorization in progress per process and is not re-entrant; a
// single-precision routine and its double-precision twin have separate
// states. Storage requests (irc 1001..1008 with ierr = -3) are answered by
// growing jlu/alu, raising fillcap and calling again with the same irc.
// Every argument by reference, all indices 1-based.
#pragma once

#include <cstdint>

extern "C" {
// SPD level kernel: partial incomplete LDL^T of the leading nB unknowns
// with pivot rejection, then the approximate Schur complement behind the
// factor. lfil(1) is the fill limit (lfil(2) is not read); droptol(1..3);
// valuepartial(j) (n entries) is the diagonal shift of position j, read
// when npartial > 0; dwork 3n, iwork 11n (14n with SCTYPE) entries.
void dspdpiluc_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia,
                std::int64_t *lfil, double *droptol, double *condest, std::int64_t *nB,
                std::int64_t *optbits, std::int64_t *p, std::int64_t *invq, double *alu,
                std::int64_t *jlu, std::int64_t *fillcap, double *dwork, std::int64_t *iwork,
                std::int64_t *ndiscarded, double *skipratio, double *testvector,
                std::int64_t *npartial, double *valuepartial, std::int64_t *irc,
                std::int64_t *ierr);
void sspdpiluc_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia, std::int64_t *lfil,
                float *droptol, float *condest, std::int64_t *nB, std::int64_t *optbits,
                std::int64_t *p, std::int64_t *invq, float *alu, std::int64_t *jlu,
                std::int64_t *fillcap, float *dwork, std::int64_t *iwork,
                std::int64_t *ndiscarded, float *skipratio, float *testvector,
                std::int64_t *npartial, float *valuepartial, std::int64_t *irc,
                std::int64_t *ierr);

// Complete Crout incomplete LDL^T of a whole symmetric matrix (upper
// triangle by rows). Requests 1001, 1002, 1003; statuses 0, -1, -4 and
// k > 0 (zero pivot at step k with PIVOTTYPE).
void dsymildlc_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia,
                std::int64_t *lfil, double *droptol, std::int64_t *optbits, double *alu,
                std::int64_t *jlu, std::int64_t *fillcap, double *dwork, std::int64_t *iwork,
                std::int64_t *irc, std::int64_t *ierr);
void ssymildlc_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia, std::int64_t *lfil,
                float *droptol, std::int64_t *optbits, float *alu, std::int64_t *jlu,
                std::int64_t *fillcap, float *dwork, std::int64_t *iwork, std::int64_t *irc,
                std::int64_t *ierr);
}
