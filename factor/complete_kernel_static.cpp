// Complete incomplete LDL^T kernel with static state (dsymildlc_,
// ssymildlc_): the shared kernel (symildlc_kernel) on a state record owned
// by this file, one record per precision.
#include <cstdint>

#include "factor/complete_kernel.h"
#include "factor/kernel_conventions.h"
#include "factor/static_kernels.h"

namespace korvane {
namespace {

using Int = std::int64_t;

// The state of the factorization in progress, and the request it is
// suspended at (0: none).
template <class R>
struct CompleteStaticRecord {
    CompleteKernelStateT<R> state;
    Int pending = 0;
};

template <class R>
CompleteStaticRecord<R> complete_static_record;

template <class R>
void symildlc_static(Int *n, R *a, Int *ja, Int *ia, Int *lfil, R *droptol, Int *optbits, R *alu,
                     Int *jlu, Int *fillcap, R *dwork, Int *iwork, Int *irc, Int *ierr) {
    CompleteStaticRecord<R> &rec = complete_static_record<R>;
    CompleteKernelVariant variant;
    variant.recheck_on_resume = true;
    variant.nan_keeps = true;
    // A resume code is honoured only for the request this routine is
    // suspended at; otherwise there is no state to continue from.
    const bool resume = *irc == REQ_DIAGONAL || *irc == REQ_FIRST_ENTRY || *irc == REQ_ROW;
    if (resume && *irc != rec.pending) *irc = REQ_NONE;
    symildlc_kernel(rec.state, *n, a, ja, ia, *lfil, *droptol, *optbits, alu, jlu, *fillcap, dwork,
                    iwork, *irc, *ierr, variant);
    rec.pending = *ierr == KST_STORAGE ? *irc : REQ_NONE;
}

}  // namespace
}  // namespace korvane

using korvane::Int;

extern "C" {

void dsymildlc_(Int *n, double *a, Int *ja, Int *ia, Int *lfil, double *droptol, Int *optbits,
                double *alu, Int *jlu, Int *fillcap, double *dwork, Int *iwork, Int *irc,
                Int *ierr) {
    korvane::symildlc_static<double>(n, a, ja, ia, lfil, droptol, optbits, alu, jlu, fillcap,
                                     dwork, iwork, irc, ierr);
}

void ssymildlc_(Int *n, float *a, Int *ja, Int *ia, Int *lfil, float *droptol, Int *optbits,
                float *alu, Int *jlu, Int *fillcap, float *dwork, Int *iwork, Int *irc,
                Int *ierr) {
    korvane::symildlc_static<float>(n, a, ja, ia, lfil, droptol, optbits, alu, jlu, fillcap, dwork,
                                    iwork, irc, ierr);
}

}  // extern "C"
