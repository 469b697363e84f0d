// Release of a level chain with the buffers of its parameter record, and
// extraction of the coupling block F of a level.
#pragma once

#include "core/records.h"

extern "C" {
// Release every level but the first (the first keeps only its header),
// and, unless flag 0x2000 is set in iparam[6], the shared buffers of param.
// A is not read. A single-precision chain may be released by either build.
void DSPDAMGdelete(CsrMatrix A, LevelRecord *PREC, FactorParams *param);
void SSPDAMGdelete(SCsrMatrix A, SLevelRecord *PREC, SFactorParams *param);

// F := the block A(B, R) of the level's symmetric matrix (upper triangle in
// A), B the first nB positions of the ordering p, R the rest; F has nB rows
// and n - nB columns numbered within R. F receives fresh arrays.
void DSYMAMGextract(CsrMatrix *F, Int *p, Int *invq, Int nB, CsrMatrix A);
void SSYMAMGextract(SCsrMatrix *F, Int *p, Int *invq, Int nB, SCsrMatrix A);
}

namespace korvane {

template <class R> void spd_amg_delete(LevelRecordT<R> *PREC, FactorParamsT<R> *param);
template <class R>
void sym_amg_extract(CsrMatrixT<R> *F, const Int *p, const Int *invq, Int nB, CsrMatrixT<R> A);

}  // namespace korvane
