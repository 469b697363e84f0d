// Multilevel factorization driver of the SPD preconditioner: turns a sparse
// SPD matrix (upper triangle, 1-based) and a filled parameter record into a
// chain of level records. Each level is scaled and reordered by a callback,
// its leading block is factored by the level kernel with pivot rejection,
// and the approximate Schur complement becomes the next level, until the
// remainder is factored by dense packed Cholesky or completely by the
// complete incomplete LDL^T kernel.
//
// Result: 0 on success; a negative status of a reorder callback, a kernel
// or the storage checks (-2: storage size out of range); a positive
// LAPACK index when the dense last level is not positive definite. On every
// nonzero result the chain has been released (the first record and param
// stay with the caller); on every result, and also when an AllocError
// propagates, the caller's matrix is exactly what it was on entry.
#pragma once

#include "core/records.h"

extern "C" {
Int DSPDAMGfactor(CsrMatrix *A, LevelRecord *PRE, FactorParams *param);
}

namespace korvane {

template <class R>
Int spd_amg_factor(CsrMatrixT<R> *A, LevelRecordT<R> *PRE, FactorParamsT<R> *param);

}  // namespace korvane
