// General, transposed and symmetric CSR matrix-vector products.
#include "solve/matvec.h"

#include "core/parallel.h"

namespace korvane {

namespace {

// y(i) := row i of (start, col, val) times x for the rows [begin, end); the
// terms of each row in their stored order, from zero.
template <class R, class J>
void gather_rows(Int begin, Int end, const Int *start, const J *col, const R *val, const R *x1, R *y) {
    for (Int i = begin; i < end; ++i) {
        R s = R(0);
        for (Int k = start[i]; k < start[i + 1]; ++k) s += val[k] * x1[col[k]];
        y[i] = s;
    }
}

}  // namespace

template <class R> void gnl_matvec(const R *x, R *y, const CsrMatrixT<R> &A) {
    if (A.nr <= 0) return;
    if (!csr_has_entries(A)) {
        for (Int i = 0; i < A.nr; ++i) y[i] = R(0);
        return;
    }
    // the 1-based positions of ia read as 0-based offsets into ja - 1, a - 1
    par::for_chunks(A.nr, kRowsPerThread, [&](Int begin, Int end) {
        gather_rows(begin, end, A.ia, A.ja - 1, A.a - 1, x - 1, y);
    });
}

template <class R> void rows_matvec(const R *x, R *y, const RowCopyT<R> &C) {
    if (C.nr <= 0) return;
    par::for_chunks(C.nr, kRowsPerThread, [&](Int begin, Int end) {
        if (C.col32 != nullptr)
            gather_rows(begin, end, C.start.get(), C.col32.get(), C.val.get(), x - 1, y);
        else
            gather_rows(begin, end, C.start.get(), C.col64.get(), C.val.get(), x - 1, y);
    });
}

template <class R> void sym_columns_matvec(const R *x, R *y, const CsrMatrixT<R> &A, const SymmetricColumns &C) {
    if (A.nr <= 0) return;
    if (!csr_has_entries(A)) {
        for (Int i = 0; i < A.nr; ++i) y[i] = R(0);
        return;
    }
    const Int *ia1 = A.ia - 1, *ja1 = A.ja - 1;
    const R *a1 = A.a - 1, *a = A.a, *x1 = x - 1;
    const std::int32_t *start = C.start.get(), *row = C.row.get(), *at = C.at.get();
    par::for_chunks(A.nr, kRowsPerThread, [&](Int begin, Int end) {
        for (Int j = begin; j < end; ++j) {
            R s = R(0);
            // row j's own off-diagonal entries, then its column's entries
            for (Int k = ia1[j + 1]; k < ia1[j + 2]; ++k)
                if (ja1[k] != j + 1) s += a1[k] * x1[ja1[k]];
            for (Int q = start[j]; q < start[j + 1]; ++q) s += a[at[q]] * x1[row[q]];
            y[j] = s;
        }
    });
}

template <class R> void gnl_mathvec(const R *x, R *y, const CsrMatrixT<R> &A) {
    for (Int j = 0; j < A.nc; ++j) y[j] = R(0);
    if (!csr_has_entries(A)) return;
    const Int *ia1 = A.ia - 1, *ja1 = A.ja - 1;
    const R *a1 = A.a - 1, *x1 = x - 1;
    R *y1 = y - 1;
    for (Int i = 1; i <= A.nr; ++i)
        for (Int k = ia1[i]; k < ia1[i + 1]; ++k) y1[ja1[k]] += x1[i] * a1[k];
}

template <class R> void gnl_mathvec_flat(const R *x, R *y, const CsrMatrixT<R> &A, const std::int32_t *row) {
    for (Int j = 0; j < A.nc; ++j) y[j] = R(0);
    if (!csr_has_entries(A)) return;
    const Int first = A.ia[0], count = A.ia[A.nr] - first;
    const Int *ja = A.ja + first - 1;
    const R *a = A.a + first - 1, *x1 = x - 1;
    R *y1 = y - 1;
    for (Int q = 0; q < count; ++q) y1[ja[q]] += x1[row[q]] * a[q];
}

template <class R> void sym_matvec(const R *x, R *y, const CsrMatrixT<R> &A) {
    if (A.nr <= 0) return;
    if (!csr_has_entries(A)) {
        for (Int i = 0; i < A.nr; ++i) y[i] = R(0);
        return;
    }
    const Int n = A.nr;
    const Int *ia1 = A.ia - 1, *ja1 = A.ja - 1;
    const R *a1 = A.a - 1, *x1 = x - 1;
    R *y1 = y - 1;
    // One sweep over the rows: y(j) starts as the strict-triangle sum of row
    // j (the stored part of that row without its diagonal), then receives the
    // mirror x(i) a(k) of every stored entry (i, j), diagonal included, in
    // the order of the rows. Row j's sum is formed just before the first
    // mirror reaches y(j), while the rows in between are still in cache.
    Int done = 0;  // rows 1..done hold their strict-triangle sum
    auto row_sums_through = [&](Int r) {
        while (done < r) {
            const Int g = ++done;
            R s = R(0);
            for (Int k = ia1[g]; k < ia1[g + 1]; ++k)
                if (ja1[k] != g) s += a1[k] * x1[ja1[k]];
            y1[g] = s;
        }
    };
    for (Int i = 1; i <= n; ++i) {
        // first up to the row's last column, its largest when the columns
        // ascend (as the gateways store them): the check in the loop below
        // then holds for every entry, a branch the processor predicts
        const Int lo = ia1[i], hi = ia1[i + 1];
        row_sums_through(lo < hi && ja1[hi - 1] > i ? ja1[hi - 1] : i);
        const R xi = x1[i];
        for (Int k = lo; k < hi; ++k) {
            const Int j = ja1[k];
            if (j > done) row_sums_through(j);
            y1[j] += xi * a1[k];
        }
    }
}

template void gnl_matvec<double>(const double *, double *, const CsrMatrixT<double> &);
template void gnl_matvec<float>(const float *, float *, const CsrMatrixT<float> &);
template void gnl_mathvec<double>(const double *, double *, const CsrMatrixT<double> &);
template void gnl_mathvec<float>(const float *, float *, const CsrMatrixT<float> &);
template void gnl_mathvec_flat<double>(const double *, double *, const CsrMatrixT<double> &, const std::int32_t *);
template void gnl_mathvec_flat<float>(const float *, float *, const CsrMatrixT<float> &, const std::int32_t *);
template void sym_matvec<double>(const double *, double *, const CsrMatrixT<double> &);
template void sym_matvec<float>(const float *, float *, const CsrMatrixT<float> &);
template void sym_columns_matvec<double>(const double *, double *, const CsrMatrixT<double> &,
                                        const SymmetricColumns &);
template void sym_columns_matvec<float>(const float *, float *, const CsrMatrixT<float> &, const SymmetricColumns &);
template void rows_matvec<double>(const double *, double *, const RowCopyT<double> &);
template void rows_matvec<float>(const float *, float *, const RowCopyT<float> &);

}  // namespace korvane

extern "C" {
void DGNLmatvec(const double *x, double *y, CsrMatrix A) { korvane::gnl_matvec(x, y, A); }
void SGNLmatvec(const float *x, float *y, SCsrMatrix A) { korvane::gnl_matvec(x, y, A); }
void DGNLmathvec(const double *x, double *y, CsrMatrix A) { korvane::gnl_mathvec(x, y, A); }
void SGNLmathvec(const float *x, float *y, SCsrMatrix A) { korvane::gnl_mathvec(x, y, A); }
void DSYMmatvec(const double *x, double *y, CsrMatrix A) { korvane::sym_matvec(x, y, A); }
void SSYMmatvec(const float *x, float *y, SCsrMatrix A) { korvane::sym_matvec(x, y, A); }
}
