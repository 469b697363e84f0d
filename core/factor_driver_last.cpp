// Last level of the multilevel factorization: a remainder that has become
// dense enough is factored exactly by packed Cholesky, and a level on which
// the level kernel rejects too much is factored completely by the complete
// incomplete LDL^T kernel.
#include <algorithm>

#include "core/blas.h"
#include "core/factor_driver_state.h"
#include "core/flags.h"
#include "factor/complete_kernel.h"

namespace korvane::driver {

template <class R> bool dense_switch_applies(const DriverStateT<R> &st, Int nnz) {
    if (st.level < 2 || st.npartial != 0) return false;
    const double n = static_cast<double>(st.n);
    const double lhs = static_cast<double>(static_cast<R>(st.densefactor * static_cast<R>(nnz)));
    const double rhs = 0.5 * static_cast<double>(static_cast<R>(static_cast<R>(n) * static_cast<R>(n + 1)));
    return lhs > rhs;
}

template <class R> Int factor_dense_last_level(DriverStateT<R> &st, Int nnz) {
    FactorParamsT<R> *param = st.param;
    LevelRecordT<R> *rec = st.current;
    const Int n = st.n;
    const float t0 = user_seconds();

    // n(n+1)/2 reals of alu from where the level matrix's values start
    if (0.5 * static_cast<double>(n) * static_cast<double>(n + 1) >= static_cast<double>(max_entries<R>()))
        return kStorageOverflow;
    const Int m = (n % 2 == 0) ? (n / 2) * (n + 1) : n * ((n + 1) / 2);
    if (st.fillcap < m - nnz) {
        const Int shortfall = m - st.fillcap - nnz;
        param->elbow = static_cast<R>(static_cast<double>(param->elbow) +
                                      static_cast<double>(shortfall) / static_cast<double>(st.input_nnzp) +
                                      0.0001);
        const Int status = grow_storage(st, shortfall);
        if (status != 0) return status;
    }
    if (st.fillcap < m - nnz) return kStorageOverflow;

    st.delta[st.level - 1] -= nnz;
    Int *mem = st.memory.m;
    mem[M_ALU_USED] = mem[M_ALU_USED] - nnz + m;
    mem[M_ALU_PEAK] = std::max(mem[M_ALU_PEAK], mem[M_ALU_USED]);

    // packed lower triangle, column j = rows j..n, written from the last
    // column backwards: column i starts at or behind the values of row i,
    // so every row is read before its values are overwritten
    R *packed = param->alu + st.delta[st.level - 1];
    R *w = param->dbuff - 1;
    const Int *ia = st.lm.ia - 1;
    const Int *ja = st.lm.ja - 1;
    const R *a = st.lm.a - 1;
    for (Int i = n; i >= 1; --i) {
        for (Int j = i; j <= n; ++j) w[j] = R(0);
        for (Int k = ia[i]; k < ia[i + 1]; ++k) w[ja[k]] = a[k];
        R *col = packed + (i - 1) * (2 * n - i + 2) / 2;
        for (Int j = i; j <= n; ++j) col[j - i] = w[j];
    }
    const Int info = blas::pptrf_lower(n, packed);
    st.timing[T_DENSE] = user_seconds() - t0;
    if (info > 0 && info <= n) {
        // the factorization stopped at the diagonal of column info, which
        // holds the updated pivot <= 0
        note_breakdown(st, info, packed[(info - 1) * (2 * n - info + 2) / 2]);
    }
    if (info != 0) return info;

    rec->nB = n;
    rec->F.nr = rec->F.nc = 0;
    rec->LU.nr = rec->LU.nc = n;
    rec->LU.nnz = m;
    rec->LU.a = packed;
    rec->LU.ja = nullptr;
    rec->LU.ia = st.lm.ia;
    st.lm.nr = st.lm.nc = 0;
    st.lm_in_buffers = false;
    return 0;
}

template <class R> Int factor_complete_last_level(DriverStateT<R> &st) {
    FactorParamsT<R> *param = st.param;
    LevelRecordT<R> *rec = st.current;
    ResumeStateT<R> &ks = st.kernel_state;
    const float t0 = user_seconds();
    Int n = st.n;
    // the level is factored in its stored order
    for (Int i = 0; i < n; ++i) rec->p[i] = rec->invq[i] = i + 1;

    st.largest = 0;
    Int irc = 0, ierr = 0;
    Int lfil = n;
    R droptol = param->dparam[DP_DROPTOLLAST];
    for (;;) {
        const Int seg = st.segment_start();
        Int fc = st.fillcap;
        symildlcnosave<R>(&n, st.lm.a, st.lm.ja, st.lm.ia, &lfil, &droptol, &st.optbits,
                          param->alu + seg, param->jlu + seg, &fc, param->dbuff, param->ibuff,
                          &irc, &ierr, ks.istate, ks.rstate, ks.rstate2, ks.istate2);
        st.largest = std::max(st.largest, fc);
        if (irc <= 0) break;
        const Int status = storage_request(st);
        if (status != 0) {
            st.timing[T_COMPLETE] = user_seconds() - t0;
            return status;
        }
    }
    Int *mem = st.memory.m;
    mem[M_JLU_PEAK] = std::max(mem[M_JLU_PEAK], mem[M_JLU_USED] + st.largest);
    mem[M_ALU_PEAK] = std::max(mem[M_ALU_PEAK], mem[M_ALU_USED] + st.largest);
    st.timing[T_COMPLETE] = user_seconds() - t0;
    if (ierr != 0) return ierr;

    rec->nB = n;
    rec->F.nr = rec->F.nc = 0;
    const Int nnz = st.lm.ia[n] - 1;
    if (!(st.flags & DISCARDA)) keep_level_matrix(st, nnz);
    if (st.level >= 2) squeeze_level_matrix(st, nnz);

    const Int seg = st.segment_start();
    rec->LU.nr = rec->LU.nc = n;
    rec->LU.ja = param->jlu + seg;
    rec->LU.a = param->alu + seg;
    rec->LU.ia = nullptr;
    const Int used = rec->LU.ja[n] - 1;
    rec->LU.nnz = used;
    mem[M_JLU_USED] += used;
    mem[M_ALU_USED] += used;
    mem[M_JLU_PEAK] = std::max(mem[M_JLU_PEAK], mem[M_JLU_USED]);
    mem[M_ALU_PEAK] = std::max(mem[M_ALU_PEAK], mem[M_ALU_USED]);
    st.lm.nr = st.lm.nc = 0;
    st.lm_in_buffers = false;
    return 0;
}

#define KORVANE_DRIVER_LAST(R)                                             \
    template bool dense_switch_applies<R>(const DriverStateT<R> &, Int);   \
    template Int factor_dense_last_level<R>(DriverStateT<R> &, Int);       \
    template Int factor_complete_last_level<R>(DriverStateT<R> &);
KORVANE_DRIVER_LAST(double)
KORVANE_DRIVER_LAST(float)
#undef KORVANE_DRIVER_LAST

}  // namespace korvane::driver
