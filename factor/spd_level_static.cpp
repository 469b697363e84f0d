// SPD level kernel with static state (dspdpiluc_, sspdpiluc_): the shared
// level kernel (spd_level_run) on a state record owned by this file, one
// record per precision.
#include <cstdint>

#include "factor/kernel_conventions.h"
#include "factor/spd_level_internal.h"
#include "factor/static_kernels.h"

namespace korvane {
namespace {

using Int = std::int64_t;

// The state of the factorization in progress, and the request it is
// suspended at (0: none).
template <class R>
struct SpdStaticRecord {
    SpdLevelState<R> state;
    Int pending = 0;
};

template <class R>
SpdStaticRecord<R> spd_static_record;

template <class R>
void spd_level_static(Int *n, R *a, Int *ja, Int *ia, Int *lfil, R *droptol, R *condest, Int *nB,
                      Int *optbits, Int *p, Int *invq, R *alu, Int *jlu, Int *fillcap, R *dwork,
                      Int *iwork, Int *ndiscarded, R *skipratio, R *testvector, Int *npartial,
                      R *valuepartial, Int *irc, Int *ierr) {
    SpdStaticRecord<R> &rec = spd_static_record<R>;
    // only lfil(1) is an argument of this entry; the shared kernel keeps a
    // second limit that no test reads
    Int lfil2[2] = {lfil[0], 0};
    SpdLevelVariant variant;
    variant.vp_by_position = true;
    variant.nan_keeps = true;
    variant.own_entries_first = true;
    variant.fresh_schur_diag = true;
    SpdLevelArgs<R> g{*n,         a,         ja,           ia,    lfil2,      droptol,
                      condest,    nB,        *optbits,     p,     invq,       alu,
                      jlu,        fillcap,   dwork,        iwork, ndiscarded, *skipratio,
                      testvector, *npartial, valuepartial, irc,   ierr,       variant};
    // A resume code is honoured only for the request this routine is
    // suspended at; otherwise there is no state to continue from.
    if (is_resume_point(*irc) && *irc != rec.pending) *irc = REQ_NONE;
    spd_level_run(g, rec.state);
    rec.pending = *ierr == KST_STORAGE ? *irc : REQ_NONE;
}

}  // namespace
}  // namespace korvane

using korvane::Int;

extern "C" {

void dspdpiluc_(Int *n, double *a, Int *ja, Int *ia, Int *lfil, double *droptol, double *condest,
                Int *nB, Int *optbits, Int *p, Int *invq, double *alu, Int *jlu, Int *fillcap,
                double *dwork, Int *iwork, Int *ndiscarded, double *skipratio, double *testvector,
                Int *npartial, double *valuepartial, Int *irc, Int *ierr) {
    korvane::spd_level_static<double>(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq,
                                      alu, jlu, fillcap, dwork, iwork, ndiscarded, skipratio,
                                      testvector, npartial, valuepartial, irc, ierr);
}

void sspdpiluc_(Int *n, float *a, Int *ja, Int *ia, Int *lfil, float *droptol, float *condest,
                Int *nB, Int *optbits, Int *p, Int *invq, float *alu, Int *jlu, Int *fillcap,
                float *dwork, Int *iwork, Int *ndiscarded, float *skipratio, float *testvector,
                Int *npartial, float *valuepartial, Int *irc, Int *ierr) {
    korvane::spd_level_static<float>(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq,
                                     alu, jlu, fillcap, dwork, iwork, ndiscarded, skipratio,
                                     testvector, npartial, valuepartial, irc, ierr);
}

}  // extern "C"
