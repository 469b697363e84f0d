// Multilevel factorization driver of the SPD preconditioner: turns a sparse
// SPD matrix (upper triangle, 1-based) and a filled parameter record into a
// chain of level records. Each level is scaled and reordered by a callback,
// its leading block is factored by the level kernel with pivot rejection,
// and the approximate Schur complement becomes the next level, until the
// remainder is factored by dense packed Cholesky or completely by the
// complete incomplete LDL^T kernel.
//
// Result: 0 on success; a negative status of a reorder callback, a kernel
// or the storage checks (-2: storage size out of range); kNonFinite when a
// level matrix or a finished level holds a NaN or Inf; kNotPositive when a
// finished level holds a pivot <= 0; a positive LAPACK index when the dense
// last level is not positive definite. On every
// nonzero result the chain has been released (the first record and param
// stay with the caller); on every result, and also when an AllocError
// propagates, the caller's matrix is exactly what it was on entry.
//
// Dynamic test vector: the driver stops at every opened level that is
// neither dense nor stored unfactored, returns 0 with interruptflag -1 and
// resumeflag 1, tv pointing at the level's test vector and A describing the
// level matrix (both owned by param). The caller writes the new vector (A.nr
// entries) to tv and calls again with the same PRE and param; on level 1 the
// factorization continues on the arrays of the matrix passed then, which
// must have the same order (else kResumeRefused, nothing changed).
//
// Mixed precision (mixedprecision nonzero): the whole hierarchy is built in
// single precision by SSPDAMGfactor on PRE; the double record keeps what
// must persist.
#pragma once

#include "core/records.h"

extern "C" {
Int DSPDAMGfactor(CsrMatrix *A, LevelRecord *PRE, FactorParams *param);
Int SSPDAMGfactor(SCsrMatrix *A, SLevelRecord *PRE, SFactorParams *param);
}

namespace korvane {

// Status of a resume call that cannot continue the waiting factorization.
constexpr Int kResumeRefused = -1;

// Status of a factorization whose level matrix or finished level holds a
// NaN or Inf (the arithmetic broke down, e.g. a pivot cancelled to zero by
// the test-vector compensation): nothing of it is handed out.
constexpr Int kNonFinite = -9;

// Status of a factorization whose finished level holds a pivot <= 0: the
// matrix (or, in mixed precision, its single-precision copy) is not
// positive definite. param->breakdown says where; it is also filled when a
// dense last level fails (positive status) or a scaling refuses a diagonal
// entry <= 0 of a level matrix (-5).
constexpr Int kNotPositive = -10;

template <class R>
Int spd_amg_factor(CsrMatrixT<R> *A, LevelRecordT<R> *PRE, FactorParamsT<R> *param);

// The same factorization for a caller whose matrix is scratch of its own
// (the gateways' converted copy): no copy of A's arrays is kept, and they
// may come back with their values and the order within rows changed.
template <class R>
Int spd_amg_factor_consuming(CsrMatrixT<R> *A, LevelRecordT<R> *PRE, FactorParamsT<R> *param);

// Releases the saved state of a factorization that waits for a test vector
// (level offsets, the kept copy of the level-1 matrix) and leaves param
// idle. Call before releasing the chain with DSPDAMGdelete.
template <class R> void spd_amg_release_saved_state(FactorParamsT<R> *param);

// The exponent k of the uniform scale 4^k at which the mixed-precision
// factorization with param built its single chain: 0 unless float does not
// hold the entries of A. The chain's first-level scaling (rowscal, colscal)
// is then that of 4^k A, and 2^k times it is the scaling of A; its L and D
// are those of A. Meaningful for single chains only.
int single_chain_scale_exponent(const FactorParams *param);

// Releases what the double record of a mixed-precision hierarchy keeps for
// it: the single-precision factor buffers and the double copies handed out
// at the last interrupt. Does nothing for a double hierarchy.
void spd_amg_release_mixed_buffers(FactorParams *param);

}  // namespace korvane
