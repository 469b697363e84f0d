// Unfactored last level of the multilevel factorization: a level whose
// constrained unknowns make up at least partialfraction of it is not
// factored; its matrix is kept in the record's A (nB = 0) and the hierarchy
// ends there. On level 1 the caller's matrix is stored symmetrically
// permuted with the constrained unknowns last, by constraint number.
#include <algorithm>

#include "core/alloc.h"
#include "core/factor_driver_state.h"
#include "core/sort.h"
#include "reorder/cscaling.h"

namespace korvane::driver {

namespace {

// Level 1: free unknowns first in their order, the unknown with mark k at
// position n - npartial + k; A := upper triangle of the permuted matrix.
template <class R> void store_permuted_input(DriverStateT<R> &st) {
    LevelRecordT<R> *rec = st.current;
    const Int n = st.n;
    const Int *marks = st.param->indexpartial;
    Int *p = rec->p, *invq = rec->invq;
    Int f = 0;
    // without a constraint vector every unknown is free (identity order)
    for (Int i = 1; i <= n; ++i) {
        if (marks == nullptr || marks[i - 1] == 0)
            p[f++] = i;
        else
            p[n - st.npartial + marks[i - 1] - 1] = i;
    }
    for (Int k = 0; k < n; ++k) invq[p[k] - 1] = k + 1;

    // counts per new row, prefix sums, then filling with a moving pointer
    const Int *ia = st.lm.ia - 1, *ja = st.lm.ja - 1;
    const R *a = st.lm.a - 1;
    Int *nia = rec->A.ia - 1, *nja = rec->A.ja - 1;
    R *na = rec->A.a - 1;
    std::fill_n(rec->A.ia, n + 1, Int(0));
    for (Int i = 1; i <= n; ++i)
        for (Int k = ia[p[i - 1]]; k < ia[p[i - 1] + 1]; ++k) ++nia[std::min(i, invq[ja[k] - 1]) + 1];
    nia[1] = 1;
    for (Int i = 1; i <= n; ++i) nia[i + 1] += nia[i];
    for (Int i = 1; i <= n; ++i)
        for (Int k = ia[p[i - 1]]; k < ia[p[i - 1] + 1]; ++k) {
            const Int j = invq[ja[k] - 1];
            const Int row = std::min(i, j);
            const Int pos = nia[row]++;
            nja[pos] = std::max(i, j);
            na[pos] = a[k];
        }
    for (Int i = n; i >= 1; --i) nia[i + 1] = nia[i];
    nia[1] = 1;
}

}  // namespace

template <class R> Int store_unfactored_last_level(DriverStateT<R> &st, Int nnz) {
    FactorParamsT<R> *param = st.param;
    LevelRecordT<R> *rec = st.current;
    const Int n = st.n;
    Int *m = st.memory.m;

    // the level-1 placement needs the caller's marks to be exactly 1..npartial
    if (st.level == 1 && count_constraint_marks(n, param->indexpartial, rec->invq) != st.npartial)
        return REORDER_BAD_MARKS;

    rec->A.nnz = nnz;
    rec->A.nr = rec->A.nc = n;
    rec->A.ia = alloc_array<Int>(n + 1, "spdAMGfactor:current->A.ia");
    rec->A.ja = alloc_array<Int>(nnz, "spdAMGfactor:current->A.ja");
    rec->A.a = alloc_array<R>(nnz, "spdAMGfactor:current->A.a");
    m[M_A_REAL] += nnz;
    m[M_A_INT] += nnz + 1 + n;
    rec->n = n;
    rec->nB = 0;

    if (st.level >= 2) {
        // the Schur complement in the buffers is given up for the copy
        std::copy_n(st.lm.ia, n + 1, rec->A.ia);
        std::copy_n(st.lm.ja, nnz, rec->A.ja);
        std::copy_n(st.lm.a, nnz, rec->A.a);
        m[M_JLU_USED] -= nnz;
        m[M_ALU_USED] -= nnz;
        rec->colscal = free_array(rec->colscal);
        rec->rowscal = nullptr;  // the same array
        rec->p = free_array(rec->p);
        rec->invq = free_array(rec->invq);
        m[M_SCAL] -= n;
        m[M_PERM] -= 2 * n;
    } else {
        store_permuted_input(st);
    }

    for (Int i = 0; i < n; ++i) {
        const Int first = rec->A.ia[i] - 1;
        qsort_by_key(rec->A.a + first, rec->A.ja + first, param->ibuff, rec->A.ia[i + 1] - rec->A.ia[i]);
    }

    rec->LU = CsrMatrixT<R>();
    m[M_JLU_PEAK] = std::max(m[M_JLU_PEAK], m[M_JLU_USED]);
    m[M_ALU_PEAK] = std::max(m[M_ALU_PEAK], m[M_ALU_USED]);

    // the loop ends: no matrix is left to open a level with
    st.lm = CsrMatrixT<R>();
    st.lm_in_buffers = false;
    return 0;
}

template Int store_unfactored_last_level<double>(DriverStateT<double> &, Int);
template Int store_unfactored_last_level<float>(DriverStateT<float> &, Int);

}  // namespace korvane::driver
