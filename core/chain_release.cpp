// Release of a finished or failed hierarchy: every level is emptied from the
// last one back to the first; the later records are released, the first one
// and the parameter record stay with the caller.
#include <cstddef>

#include "core/alloc.h"
#include "core/chain.h"
#include "core/flags.h"
#include "core/solve_data.h"

namespace korvane {

namespace {

// The release touches only integer and pointer members, which must lie at
// the same offsets in both builds so that one build can release a chain of
// the other.
#define KORVANE_SAME_OFFSET(T, field) \
    static_assert(offsetof(T<double>, field) == offsetof(T<float>, field), #field)
KORVANE_SAME_OFFSET(LevelRecordT, nlev);
KORVANE_SAME_OFFSET(LevelRecordT, A);
KORVANE_SAME_OFFSET(LevelRecordT, F);
KORVANE_SAME_OFFSET(LevelRecordT, p);
KORVANE_SAME_OFFSET(LevelRecordT, invq);
KORVANE_SAME_OFFSET(LevelRecordT, rowscal);
KORVANE_SAME_OFFSET(LevelRecordT, colscal);
KORVANE_SAME_OFFSET(LevelRecordT, prev);
KORVANE_SAME_OFFSET(LevelRecordT, next);
#undef KORVANE_SAME_OFFSET

template <class R> void release_matrix_arrays(CsrMatrixT<R> &M) {
    M.ia = free_array(M.ia);
    M.ja = free_array(M.ja);
    M.a = free_array(M.a);
}

}  // namespace

template <class R> void spd_amg_delete(LevelRecordT<R> *PREC, FactorParamsT<R> *param) {
    if (PREC != nullptr) {
        solve_data_release(PREC);  // the copies of the parallel solve phase
        const Int nlev = PREC->nlev;
        LevelRecordT<R> *L = PREC;
        for (Int k = 1; k < nlev; ++k) L = L->next;
        for (Int k = nlev; k >= 1; --k) {
            L->colscal = free_array(L->colscal);
            L->rowscal = nullptr;  // the same array as colscal
            L->p = free_array(L->p);
            L->invq = free_array(L->invq);
            // the last level never receives a coupling block
            if (k < nlev) release_matrix_arrays(L->F);
            release_matrix_arrays(L->A);
            LevelRecordT<R> *prev = L->prev;
            if (k > 1) FRee(L);
            L = prev;
        }
        PREC->A.nr = 0;
        PREC->A.nc = 0;
    }

    if (param == nullptr || (param->iparam[IP_FLAGS] & KEEP_BUFFERS)) return;
    param->jlu = free_array(param->jlu);
    param->alu = free_array(param->alu);
    param->njlu = 0;
    param->nalu = 0;
    if (param->nibuff != 0) param->ibuff = free_array(param->ibuff);
    param->nibuff = 0;
    if (param->ndbuff != 0) param->dbuff = free_array(param->dbuff);
    param->ndbuff = 0;
    if (param->ntestvector != 0) param->testvector = free_array(param->testvector);
    param->ntestvector = 0;
    param->indexvector = free_array(param->indexvector);
    param->indexpartial = free_array(param->indexpartial);
    param->valuevector = free_array(param->valuevector);
    param->valuepartial = free_array(param->valuepartial);
}

template void spd_amg_delete<double>(LevelRecordT<double> *, FactorParamsT<double> *);
template void spd_amg_delete<float>(LevelRecordT<float> *, FactorParamsT<float> *);

}  // namespace korvane

extern "C" void DSPDAMGdelete(CsrMatrix /*A*/, LevelRecord *PREC, FactorParams *param) {
    korvane::spd_amg_delete(PREC, param);
}

extern "C" void SSPDAMGdelete(SCsrMatrix /*A*/, SLevelRecord *PREC, SFactorParams *param) {
    korvane::spd_amg_delete(PREC, param);
}
