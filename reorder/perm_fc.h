// Common steps of the fine/coarse reorder callbacks (FCpart "yes"): after the
// scaling preamble the level's unknowns are split into fine and coarse ones
// by strong connections, the fine ones first, nB = their number.
//
// Members with a fill-reducing ordering run it first and then keep its order
// within each class (fc_compose); the members without one take the split's
// own order. The test-vector forms hand the split testvector / colscal and
// multiply the test vector back right after it (exact for the power-of-two
// scaling factors).
//
// ibuff layout of the ordering members (1-based): 1..n the split's invq',
// n+1..2n its p', 2n+1..9n+3 its work; the composition then reuses n+1..2n
// for the fine list and 2n+1..3n for the coarse list.
#pragma once

#include "core/records.h"

namespace korvane {

// Labels of the split's buffers of one member.
struct FcBufferLabels {
    const char *ibuff;
    const char *dbuff;
};
extern const FcBufferLabels kSymPermFcLabels;  // "sympermFC:ibuff", "sympermFC:dbuff"
extern const FcBufferLabels kPermFcLabels;     // "permFC:ibuff", "permFC:dbuff"

// Ordering step of a member: leaves the fill-reducing order in p (1-based;
// it may also write invq and nB, which the split overwrites) and returns 0,
// or a negative status that ends the callback before the split.
template <class R>
using FcOrderingStep = Int (*)(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param);

// Member without an ordering: preamble, then the split with tol 0.25 straight
// into p, invq, nB. with_tv selects the test-vector form.
template <class R>
Int fc_callback_plain(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB,
                      FactorParamsT<R> *param, bool with_tv);

// Member with an ordering: preamble, ordering step, split with tol
// 1/dparam[2] into ibuff, composition. Returns 0 after a complete split.
template <class R>
Int fc_callback_ordered(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB,
                        FactorParamsT<R> *param, bool with_tv, const FcBufferLabels &labels,
                        FcOrderingStep<R> ordering);

}  // namespace korvane
