// Forming the next level of the multilevel factorization after a level has
// been accepted: the coupling block, the kept copy of the level matrix, the
// squeeze of the consumed level matrix out of the shared buffers, the
// factor header, and the Schur complement behind the factor turned in place
// into the next level's matrix.
#include <algorithm>

#include "core/alloc.h"
#include "core/chain.h"
#include "core/factor_driver_state.h"
#include "core/flags.h"
#include "core/parallel.h"

namespace korvane::driver {

template <class R> void keep_level_matrix(DriverStateT<R> &st, Int nnz) {
    LevelRecordT<R> *rec = st.current;
    const Int n = st.n;
    rec->A.nnz = nnz;
    rec->A.nr = rec->A.nc = n;
    rec->A.ia = alloc_array<Int>(n + 1, "spdAMGfactor:current->A.ia");
    par::copy(st.lm.ia, n + 1, rec->A.ia);
    rec->A.ja = alloc_array<Int>(nnz, "spdAMGfactor:current->A.ja");
    par::copy(st.lm.ja, nnz, rec->A.ja);
    rec->A.a = alloc_array<R>(nnz, "spdAMGfactor:current->A.a");
    par::copy(st.lm.a, nnz, rec->A.a);
    st.memory.m[M_A_INT] += nnz + 1 + n;
    st.memory.m[M_A_REAL] += nnz;
}

// From level 2 on the level matrix's entries lie right in front of the
// segment; once the level is factored they are given up and the segment
// moves down over them (positions inside the segment are relative).
template <class R> void squeeze_level_matrix(DriverStateT<R> &st, Int nnz) {
    FactorParamsT<R> *param = st.param;
    const Int seg = st.segment_start();
    const Int used = param->jlu[seg + st.n] - 1;  // jlu(n+1) - 1 of the segment
    st.lm_in_buffers = false;
    if (nnz <= 0) return;
    std::copy(param->jlu + seg, param->jlu + seg + used, param->jlu + seg - nnz);
    std::copy(param->alu + seg, param->alu + seg + used, param->alu + seg - nnz);
    st.delta[st.level - 1] -= nnz;
    st.fillcap += nnz;
    st.memory.m[M_JLU_USED] -= nnz;
    st.memory.m[M_ALU_USED] -= nnz;
}

template <class R> void form_next_level(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    LevelRecordT<R> *rec = st.current;
    const Int n = st.n;
    const Int nB = rec->nB;
    const Int nnz = st.lm.ia[n] - 1;

    // coupling block A(B, rest)
    if (n - nB == 0) {
        rec->F.nr = rec->F.nc = 0;
    } else if (!(st.optbits & COARSE_REDUCE)) {
        rec->F.nr = nB;
        rec->F.nc = n - nB;
        rec->F.ia = nullptr;
        rec->F.ja = nullptr;
        rec->F.a = nullptr;
    } else {
        sym_amg_extract<R>(&rec->F, rec->p, rec->invq, nB, st.lm);
        const Int fend = rec->F.ia[rec->F.nr];
        st.memory.m[M_F_INT] += rec->F.nr + fend;
        st.memory.m[M_F_REAL] += fend - 1;
    }

    if (!(st.flags & DISCARDA)) keep_level_matrix(st, nnz);
    if (st.level >= 2) squeeze_level_matrix(st, nnz);

    const Int seg = st.segment_start();
    Int *jlu = param->jlu + seg - 1;  // 1-based segment
    R *alu = param->alu + seg - 1;
    rec->LU.nr = rec->LU.nc = nB;
    rec->LU.ja = jlu + 1;
    rec->LU.a = alu + 1;
    rec->LU.ia = nullptr;
    rec->LU.nnz = jlu[nB + 1] - 1;

    // the Schur complement behind the factor is the next level's matrix
    const Int s = jlu[nB + 1];
    const Int adv = jlu[n + 1] - 1;
    for (Int k = nB + 1; k <= n + 1; ++k) jlu[k] -= s - 1;
    st.lm = CsrMatrixT<R>();
    st.lm.nr = st.lm.nc = n - nB;
    st.lm.nnz = jlu[n + 1] - 1;
    st.lm_ia_pos = seg + nB;
    st.lm_ja_pos = seg + s - 1;
    st.lm_a_pos = seg + s - 1;
    st.lm_in_buffers = true;
    repoint_level_matrix(st);

    st.delta[st.level] = st.delta[st.level - 1] + adv;
    Int *m = st.memory.m;
    m[M_JLU_USED] += adv;
    m[M_ALU_USED] += adv;
    m[M_JLU_PEAK] = std::max(m[M_JLU_PEAK], m[M_JLU_USED]);
    m[M_ALU_PEAK] = std::max(m[M_ALU_PEAK], m[M_ALU_USED]);
    st.fillcap -= adv;

    // the next level's unknowns are the rejected ones, positions nB+1..n
    const Int *invq = rec->invq;
    if (st.optbits & (MILU | STATV | DYNTV)) {
        R *tv = param->testvector;
        R *w = param->dbuff;
        for (Int i = 0; i < n; ++i) w[invq[i] - 1] = tv[i];
        for (Int k = 0; k < n - nB; ++k) tv[k] = w[nB + k];
    }
    if (param->indexvector != nullptr) {
        Int *ip = param->indexpartial;
        Int *w = param->ibuff;
        for (Int i = 0; i < n; ++i) w[invq[i] - 1] = ip[i];
        for (Int k = 0; k < n - nB; ++k) ip[k] = w[nB + k];
    }
    if (param->valuevector != nullptr) {
        R *vp = param->valuepartial;
        R *w = param->dbuff;
        for (Int i = 0; i < n; ++i) w[invq[i] - 1] = vp[i];
        for (Int k = 0; k < n - nB; ++k) vp[k] = w[nB + k];
    }
}

#define KORVANE_DRIVER_NEXT(R)                                        \
    template void keep_level_matrix<R>(DriverStateT<R> &, Int);       \
    template void squeeze_level_matrix<R>(DriverStateT<R> &, Int);    \
    template void form_next_level<R>(DriverStateT<R> &);
KORVANE_DRIVER_NEXT(double)
KORVANE_DRIVER_NEXT(float)
#undef KORVANE_DRIVER_NEXT

}  // namespace korvane::driver
