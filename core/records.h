// The three plain records every module of the library shares: a sparse
// matrix in compressed rows, one level of the multilevel preconditioner, and
// the parameter record of a hierarchy. One definition serves all modules;
// the single-precision twins have the same field order with every real a
// float. All integers are 64-bit, all sparse indices 1-based.
#pragma once

#include <cstdint>

namespace korvane {

using Int = std::int64_t;

template <class R> struct FactorParamsT;

// Sparse matrix in compressed rows (a symmetric one keeps its upper triangle
// with the diagonal). nnz is meaningful only for a level's A and for LU.
template <class R> struct CsrMatrixT {
    Int nr = 0;
    Int nc = 0;
    Int nnz = 0;
    Int *ia = nullptr;
    Int *ja = nullptr;
    R *a = nullptr;
    Int reserved[6] = {0, 0, 0, 0, 0, 0};  // travel with the record, never read
};

// One level of the preconditioner; the levels form a doubly linked chain.
template <class R> struct LevelRecordT {
    Int issingle = 0;
    Int npartial = 0;
    Int nlev = 0;
    Int n = 0;
    Int nB = 0;
    CsrMatrixT<R> A;
    CsrMatrixT<R> LU;  // LU.ja == nullptr marks a dense packed Cholesky factor
    CsrMatrixT<R> F;
    Int *p = nullptr;
    Int *invq = nullptr;
    R *rowscal = nullptr;  // same array as colscal
    R *colscal = nullptr;
    LevelRecordT *prev = nullptr;
    LevelRecordT *next = nullptr;
    R errorL = 0;
    R errorU = 0;
    R errorS = 0;
};

// status = callback(matrix by value, rowscal, colscal, p, invq, &nB, param)
template <class R>
using ReorderCallbackT = Int (*)(CsrMatrixT<R>, R *, R *, Int *, Int *, Int *,
                                 FactorParamsT<R> *);

// Saved state of the factorization driver while it waits for a test vector.
template <class R> struct DriverSnapshotT {
    Int ints[50] = {};
    R reals[60] = {};
    void *ptrs[46] = {};
};

// Bits of owned_texts: which option-mirror texts are heap copies owned by the
// record (the others point to constant texts).
enum OwnedText : Int {
    kOwnOrdering = 1 << 0,
    kOwnTypetv = 1 << 1,
    kOwnAmg = 1 << 2,
    kOwnPresmoother = 1 << 3,
    kOwnPostsmoother = 1 << 4,
    kOwnFCpart = 1 << 5,
    kOwnTypecoarse = 1 << 6,
    kOwnSolver = 1 << 7,
};

// The first pivot <= 0 a factorization met (row 0: none): the row of the
// input matrix it belongs to, the level, and the pivot, in double in both
// builds. A level matrix whose scaling refused a diagonal entry <= 0 counts
// with that entry as the pivot.
struct PivotBreakdown {
    Int row = 0;
    Int level = 0;
    double value = 0;
};

template <class R> struct FactorParamsT {
    Int iparam[50] = {};
    R dparam[50] = {};

    // buffer block
    Int *ibuff = nullptr;
    Int *ispare = nullptr;  // free tail of jlu, lent to the reorder callbacks
    R *dbuff = nullptr;
    R *dspare = nullptr;  // free tail of alu
    Int *jlu = nullptr;
    R *alu = nullptr;
    R *testvector = nullptr;
    Int nibuff = 0;
    Int ndbuff = 0;
    Int njlu = 0;
    Int nalu = 0;
    Int ndspare = 0;
    Int nispare = 0;
    Int ntestvector = 0;

    Int interruptflag = 0;
    Int resumeflag = 0;
    R *tv = nullptr;
    Int *blockstructure = nullptr;
    CsrMatrixT<R> A;
    DriverSnapshotT<R> snapshot;

    // option mirror
    Int matching = 0;
    const char *ordering = nullptr;
    R droptol = 0;
    R droptolS = 0;
    R droptolc = 0;
    R condest = 0;
    R restol = 0;
    Int maxit = 0;
    R elbow = 0;
    Int lfil = 0;
    Int lfilS = 0;
    const char *typetv = nullptr;
    const char *amg = nullptr;
    Int npresmoothing = 0;
    Int npostmoothing = 0;
    Int ncoarse = 0;
    const char *presmoother = nullptr;
    const char *postsmoother = nullptr;
    const char *FCpart = nullptr;
    const char *typecoarse = nullptr;
    Int nrestart = 0;
    Int flags = 0;
    const char *solver = nullptr;
    R damping = 0;
    R contraction = 0;
    Int mixedprecision = 0;

    ReorderCallbackT<R> firstreorder = nullptr;
    ReorderCallbackT<R> levelreorder = nullptr;
    ReorderCallbackT<R> finalreorder = nullptr;
    Int niter = 0;

    Int *indexvector = nullptr;
    Int *indexpartial = nullptr;
    R *valuevector = nullptr;
    R *valuepartial = nullptr;

    Int owned_texts = 0;  // OwnedText bits
    PivotBreakdown breakdown;
};

}  // namespace korvane

using korvane::Int;

using CsrMatrix = korvane::CsrMatrixT<double>;
using SCsrMatrix = korvane::CsrMatrixT<float>;
using LevelRecord = korvane::LevelRecordT<double>;
using SLevelRecord = korvane::LevelRecordT<float>;
using FactorParams = korvane::FactorParamsT<double>;
using SFactorParams = korvane::FactorParamsT<float>;
using ReorderCallback = korvane::ReorderCallbackT<double>;
using SReorderCallback = korvane::ReorderCallbackT<float>;
