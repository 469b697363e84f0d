#include "support/prec_export.h"

#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/flags.h"
#include "core/solve_data.h"
#include "core/sort.h"
#include "support/mexconv.h"
#include "support/mexgate.h"

namespace korvane::mex {

const char *const kPrecFieldNames[22] = {
    "n",      "nB",   "L",      "D",          "U",           "E",           "F",        "rowscal",
    "colscal", "p",   "invq",   "param",      "ptr",         "isreal",      "isdefinite", "issymmetric",
    "ishermitian", "issingle", "A_H", "errorL", "errorU", "errorS"};

namespace {

enum Field {
    F_N, F_NB, F_L, F_D, F_U, F_E, F_F, F_ROWSCAL, F_COLSCAL, F_P, F_INVQ, F_PARAM, F_PTR,
    F_ISREAL, F_ISDEFINITE, F_ISSYMMETRIC, F_ISHERMITIAN, F_ISSINGLE, F_A_H,
    F_ERRORL, F_ERRORU, F_ERRORS
};

[[noreturn]] void bad_data() { fail(errid::kInternal, "KORVANE error, data may be wrong."); }

// Integer scratch owned by the export; released on every exit.
struct Scratch {
    Int *p = nullptr;
    Scratch(Int n, const char *label, bool zeroed = false) {
        p = zeroed ? calloc_array<Int>(n, label) : alloc_array<Int>(n, label);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch() { FRee(p); }
};

mxArray *checked(mxArray *a) {
    if (!a) fail(errid::kMemory, "Could not create mxArray");
    return a;
}

mxArray *empty_real() { return checked(mxCreateDoubleMatrix(0, 0, mxREAL)); }
mxArray *empty_sparse(Int m, Int n) { return checked(mxCreateSparse(m, n, 0, mxREAL)); }

// Octave copies every array a MEX function returns into a value of its own
// (a zero fill and a copy of all entries). An array made by the host's own
// spalloc or zeros is such a value already: the export writes into it and
// it is returned as it is, so the large arrays are filled in place. What the
// host hands back is checked (class, size, room) before anything is written
// into it; should it not be the array asked for, the arrays are made here.
constexpr Int kHostMadeMin = 4096;  // below this a copy costs less than the call

mxArray *host_made(const char *fn, Int m, Int n, Int nz) {
    const bool sparse = nz >= 0;
    mxArray *in[4] = {mxCreateString(fn), mxCreateDoubleScalar(static_cast<double>(m)),
                      mxCreateDoubleScalar(static_cast<double>(n)),
                      sparse ? mxCreateDoubleScalar(static_cast<double>(nz)) : nullptr};
    const int nin = sparse ? 4 : 3;
    mxArray *out = nullptr;
    mxArray *err = nullptr;
    bool args = true;
    for (int k = 0; k < nin; ++k) args = args && in[k];
    if (args) err = mexCallMATLABWithTrap(1, &out, nin, in, "builtin");
    for (int k = 0; k < nin; ++k)
        if (in[k]) mxDestroyArray(in[k]);
    if (err) mxDestroyArray(err);
    if (!args || err || !out) return nullptr;
    const bool fits = mxIsDouble(out) && !mxIsComplex(out) && mxIsSparse(out) == sparse &&
                      mxGetNumberOfDimensions(out) == 2 && static_cast<Int>(mxGetM(out)) == m &&
                      static_cast<Int>(mxGetN(out)) == n && mxGetPr(out) &&
                      (!sparse || (static_cast<Int>(mxGetNzmax(out)) >= nz && mxGetIr(out) && mxGetJc(out)));
    if (!fits) {
        mxDestroyArray(out);
        return nullptr;
    }
    return out;
}

// Arrays that the host did not make are made without the zero fill of
// mxCreateSparse and mxCreateDoubleMatrix, which would touch every page once
// more (the export fills them completely); the large ones are advised for
// huge pages before the first write, as the library's own storage is. The sparse one gets its column
// pointers zeroed and nz entries of row indices and values.
mxArray *new_sparse(Int m, Int n, Int nz) {
    if (nz >= kHostMadeMin)
        if (mxArray *made = host_made("spalloc", m, n, nz)) return made;
    if (nz <= 1) return checked(mxCreateSparse(m, n, nz, mxREAL));
    mxArray *out = checked(mxCreateSparse(m, n, 1, mxREAL));
    // each block is handed to the array at once, so that a failure leaves
    // it consistent
    void *ir = mxRealloc(mxGetIr(out), static_cast<std::size_t>(nz) * sizeof(mwIndex));
    if (!ir) fail(errid::kMemory, "Could not create mxArray");
    mxSetIr(out, static_cast<mwIndex *>(ir));
    void *pr = mxRealloc(mxGetPr(out), static_cast<std::size_t>(nz) * sizeof(double));
    if (!pr) fail(errid::kMemory, "Could not create mxArray");
    mxSetPr(out, static_cast<double *>(pr));
    mxSetNzmax(out, static_cast<mwSize>(nz));
    advise_huge_pages(mxGetIr(out), nz * static_cast<Int>(sizeof(mwIndex)));
    advise_huge_pages(mxGetPr(out), nz * static_cast<Int>(sizeof(double)));
    return out;
}
mxArray *new_full(Int m, Int n) {
    if (m * n >= kHostMadeMin)
        if (mxArray *made = host_made("zeros", m, n, -1)) return made;
    mxArray *out = checked(mxCreateUninitNumericMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n),
                                                       mxDOUBLE_CLASS, mxREAL));
    advise_huge_pages(mxGetPr(out), m * n * static_cast<Int>(sizeof(double)));
    return out;
}

// Entries pos..nz-1 of a sparse array that the rows did not fill, zero as
// mxCreateSparse leaves them.
void clear_tail(mxArray *out, Int pos, Int nz) {
    if (pos >= nz) return;
    std::memset(mxGetIr(out) + pos, 0, static_cast<std::size_t>(nz - pos) * sizeof(mwIndex));
    std::memset(mxGetPr(out) + pos, 0, static_cast<std::size_t>(nz - pos) * sizeof(double));
}

template <class T> mxArray *row_vector(const T *v, Int n) {
    if (!v) return checked(mxCreateDoubleMatrix(1, n, mxREAL));
    mxArray *out = new_full(1, n);
    double *o = mxGetPr(out);
    for (Int i = 0; i < n; ++i) o[i] = static_cast<double>(v[i]);
    return out;
}

// Rows up to this length that are out of order are sorted by insertion.
constexpr Int kInsertionRow = 64;

// Sorts a row by column index in place. Rows come mostly sorted already
// (the factor kernels store them so); a row with distinct columns has one
// sorted order, so skipping a sorted row, inserting the entries from the
// first one out of order, or using the distinct-key sort all leave the same
// arrays as the quicksort. The insertion works on copies and gives way to
// the distinct-key sort (and its quicksort) at a repeated column, so that
// such a row, too, ends as the quicksort leaves it.
template <class R> void sort_row(R *a, Int *ja, Int *stack, Int len) {
    Int k = 1;
    while (k < len && ja[k - 1] < ja[k]) ++k;
    if (k == len) return;
    if (len > kInsertionRow) {
        sort_by_key_exact<R>(a, ja, stack, len);
        return;
    }
    Int key[kInsertionRow];
    R val[kInsertionRow];
    std::memcpy(key, ja, static_cast<std::size_t>(len) * sizeof(Int));
    std::memcpy(val, a, static_cast<std::size_t>(len) * sizeof(R));
    for (Int t = k; t < len; ++t) {
        const Int c = key[t];
        const R v = val[t];
        Int j = t;
        while (j > 0 && key[j - 1] > c) {
            key[j] = key[j - 1];
            val[j] = val[j - 1];
            --j;
        }
        if (j > 0 && key[j - 1] == c) {
            sort_by_key_exact<R>(a, ja, stack, len);
            return;
        }
        key[j] = c;
        val[j] = v;
    }
    std::memcpy(ja, key, static_cast<std::size_t>(len) * sizeof(Int));
    std::memcpy(a, val, static_cast<std::size_t>(len) * sizeof(R));
}

// Sparse host matrix of nrows x nr whose column i lists row i of the CSR
// (1-based ia/ja/a, nr rows): each row is sorted in place by column index
// first; row index = column index - 1. Column indices must lie in 1..nrows.
template <class R>
mxArray *sparse_from_rows(Int nrows, Int nr, Int *ia, Int *ja, R *a, Int *stack) {
    if (!ia) return empty_sparse(nrows, nr);
    const Int nz = ia[nr] - 1;
    if (nz < 0) bad_data();
    mxArray *out = new_sparse(nrows, nr, nz);
    mwIndex *jc = mxGetJc(out);
    mwIndex *ir = mxGetIr(out);
    double *pr = mxGetPr(out);
    Int pos = 0;
    jc[0] = 0;
    for (Int i = 0; i < nr; ++i) {
        const Int b = ia[i] - 1, e = ia[i + 1] - 1;
        if (b < 0 || e < b || e > nz) bad_data();
        Int len = e - b;
        if (len > 1) sort_row<R>(a + b, ja + b, stack, len);
        Int last = 0;
        for (Int k = b; k < e; ++k) {
            const Int c = ja[k];
            if (c < 1 || c > nrows || c <= last) bad_data();
            last = c;
            ir[pos] = static_cast<mwIndex>(c - 1);
            pr[pos] = static_cast<double>(a[k]);
            ++pos;
        }
        jc[i + 1] = static_cast<mwIndex>(pos);
    }
    clear_tail(out, pos, nz);
    return out;
}

// Index of entry (i, j), i >= j, 0-based, of a packed lower triangle of order n.
inline Int packed_lower(Int i, Int j, Int n) { return i + j * (2 * n - j - 1) / 2; }

// "L" of a dense last level: the upper factor R = L^T of the packed lower
// Cholesky factor, zeros below the diagonal; "D": its diagonal.
template <class R> mxArray *dense_factor(const R *ap, Int nB) {
    if (!ap) return checked(mxCreateDoubleMatrix(nB, nB, mxREAL));
    mxArray *out = new_full(nB, nB);
    double *o = mxGetPr(out);
    for (Int c = 0; c < nB; ++c) {
        for (Int r = 0; r <= c; ++r) o[r + c * nB] = static_cast<double>(ap[packed_lower(c, r, nB)]);
        for (Int r = c + 1; r < nB; ++r) o[r + c * nB] = 0.0;
    }
    return out;
}

template <class R> mxArray *diagonal(Int nB, const R *values, Int stride_packed) {
    mxArray *out = new_sparse(nB, nB, nB);
    mwIndex *jc = mxGetJc(out);
    mwIndex *ir = mxGetIr(out);
    double *pr = mxGetPr(out);
    for (Int j = 0; j < nB; ++j) {
        jc[j] = static_cast<mwIndex>(j);
        ir[j] = static_cast<mwIndex>(j);
        pr[j] = values ? static_cast<double>(stride_packed ? values[packed_lower(j, j, nB)] : values[j]) : 0.0;
    }
    jc[nB] = static_cast<mwIndex>(nB);
    return out;
}

// Sparse "L" = L*D of a factored level: column j holds the pivot d_j on the
// diagonal, then the entries of factor row j (sorted in place by column).
template <class R> mxArray *sparse_factor(const LevelRecordT<R> *L, Int nrows, Int *stack) {
    const Int nB = L->nB;
    if (nB <= 0) return empty_sparse(nrows, nB < 0 ? 0 : nB);
    Int *jlu1 = L->LU.ja - 1;
    R *alu1 = L->LU.a - 1;
    const Int nnz = L->LU.nnz;
    const Int start = jlu1[1];
    if (start < nB + 1 || nnz < start - 1) bad_data();
    const Int room = (nnz - start + 1) + nB;
    mxArray *out = new_sparse(nrows, nB, room);
    mwIndex *jc = mxGetJc(out);
    mwIndex *ir = mxGetIr(out);
    double *pr = mxGetPr(out);
    Int pos = 0;
    jc[0] = 0;
    for (Int j = 1; j <= nB; ++j) {
        const Int b = jlu1[j];
        const Int e = (j < nB) ? jlu1[j + 1] - 1 : nnz;  // inclusive end
        if (b < start || e > nnz || e < b - 1) bad_data();
        ir[pos] = static_cast<mwIndex>(j - 1);
        pr[pos] = 1.0 / static_cast<double>(alu1[j]);
        ++pos;
        Int len = e - b + 1;
        if (len > 1) sort_row<R>(alu1 + b, jlu1 + b, stack, len);
        Int last = j;
        for (Int k = b; k <= e; ++k) {
            const Int c = jlu1[k];
            if (c <= last || c > nrows || pos >= room) bad_data();
            last = c;
            ir[pos] = static_cast<mwIndex>(c - 1);
            pr[pos] = static_cast<double>(alu1[k]);
            ++pos;
        }
        jc[j] = static_cast<mwIndex>(pos);
    }
    clear_tail(out, pos, room);
    return out;
}

template <class R>
void export_chain(mxArray *out, LevelRecordT<R> *first, const FactorParams *param, Int nlev,
                  std::uint64_t ptr_handle, std::uint64_t param_handle) {
    const Int n = first->n;
    // the sorts want it zero; only long rows touch it
    Scratch stack(n, "DSPDkorvanefactor:istack", true);
    const bool interrupted = param->interruptflag != 0;
    const bool reduce = (param->flags & COARSE_REDUCE) != 0;
    const bool discarded = (param->iparam[IP_OPTBITS] & DISCARDA) != 0;

    LevelRecordT<R> *L = first;
    for (Int l = 0; l < nlev && L; ++l, L = L->next) {
        const Int nl = L->n, nB = L->nB;
        if (nl < 0 || nl > n || nB < 0 || nB > nl) bad_data();
        const bool last = (l == nlev - 1) || !L->next;
        const bool dense = last && !L->LU.ja;
        auto set = [&](int f, mxArray *v) { mxSetFieldByNumber(out, l, f, v); };

        set(F_N, mxCreateDoubleScalar(static_cast<double>(nl)));
        set(F_NB, mxCreateDoubleScalar(static_cast<double>(nB)));
        if (interrupted) {
            set(F_L, empty_real());
            set(F_D, empty_real());
        } else if (dense) {
            set(F_L, dense_factor<R>(L->LU.a, nB));
            set(F_D, diagonal<R>(nB, L->LU.a, 1));
        } else {
            if (!L->LU.ja || (nB > 0 && !L->LU.a)) bad_data();
            set(F_L, sparse_factor<R>(L, reduce ? nB : nl, stack.p));
            set(F_D, diagonal<R>(nB, L->LU.a, 0));
        }
        set(F_U, empty_real());
        if (interrupted) {
            set(F_E, empty_real());
        } else if (!last) {
            if (reduce && L->F.ia)
                set(F_E, sparse_from_rows<R>(nl - nB, nB, L->F.ia, L->F.ja, L->F.a, stack.p));
            else
                set(F_E, empty_sparse(nl - nB, nB));
        }
        set(F_F, empty_real());
        set(F_ROWSCAL, row_vector<R>(interrupted ? nullptr : L->rowscal, nl));
        set(F_COLSCAL, row_vector<R>(interrupted ? nullptr : L->colscal, nl));
        if (interrupted) {
            set(F_P, empty_real());
            set(F_INVQ, empty_real());
        } else {
            set(F_P, row_vector<Int>(L->p, nl));
            set(F_INVQ, row_vector<Int>(L->invq, nl));
        }
        set(F_PARAM, handle_array(param_handle));
        set(F_PTR, handle_array(ptr_handle));
        set(F_ISREAL, mxCreateDoubleScalar(1.0));
        set(F_ISDEFINITE, mxCreateDoubleScalar(1.0));
        set(F_ISSYMMETRIC, mxCreateDoubleScalar(1.0));
        set(F_ISHERMITIAN, mxCreateDoubleScalar(1.0));
        set(F_ISSINGLE, mxCreateDoubleScalar(static_cast<double>(L->issingle)));
        if (last) {
            set(F_A_H, empty_sparse(0, 0));
        } else if (discarded) {
            set(F_A_H, empty_sparse(nl - nB, nl - nB));
        } else {
            LevelRecordT<R> *next = L->next;
            const bool next_last = (l + 1 == nlev - 1) || !next->next;
            if (next_last && !next->LU.ja)
                set(F_A_H, empty_sparse(0, 0));
            else if (!next->A.ia)
                set(F_A_H, empty_sparse(nl - nB, nl - nB));
            else
                set(F_A_H, sparse_from_rows<R>(next->A.nc, next->A.nr, next->A.ia, next->A.ja,
                                               next->A.a, stack.p));
        }
        set(F_ERRORL, mxCreateDoubleScalar(static_cast<double>(L->errorL)));
        set(F_ERRORU, mxCreateDoubleScalar(static_cast<double>(L->errorU)));
        set(F_ERRORS, mxCreateDoubleScalar(static_cast<double>(L->errorS)));
    }
    // the factor rows are sorted now: the parallel sweeps must follow
    solve_data_refresh_rows(first);
}

}  // namespace

mxArray *export_preconditioner(LevelRecord *first, const FactorParams *param,
                               std::uint64_t ptr_handle, std::uint64_t param_handle) {
    const Int nlev = first->nlev > 0 ? first->nlev : 0;
    mxArray *out = mxCreateStructMatrix(1, static_cast<mwSize>(nlev), 22, const_cast<const char **>(kPrecFieldNames));
    if (!out) fail(errid::kMemory, "Could not create structure mxArray\n");
    if (nlev == 0) return out;
    if (first->issingle)
        export_chain<float>(out, reinterpret_cast<SLevelRecord *>(first), param, nlev, ptr_handle, param_handle);
    else
        export_chain<double>(out, first, param, nlev, ptr_handle, param_handle);
    return out;
}

mxArray *export_interrupt_matrix(const CsrMatrix &A) {
    const Int nr = A.nr;
    if (!A.ia) return empty_sparse(A.nc, nr);
    const Int nz = A.ia[nr] - 1;
    if (nz < 0) bad_data();
    // sort copies of the rows: the saved level matrix stays as it is
    Scratch idx(nz, "DSPDkorvanefactor:S");
    Scratch stack(nr > nz ? nr : nz, "DSPDkorvanefactor:istack");
    double *val = alloc_array<double>(nz, "DSPDkorvanefactor:S");
    struct Guard {
        double *v;
        ~Guard() { FRee(v); }
    } guard{val};
    if (nz > 0) {
        std::memcpy(idx.p, A.ja, static_cast<std::size_t>(nz) * sizeof(Int));
        std::memcpy(val, A.a, static_cast<std::size_t>(nz) * sizeof(double));
        std::memset(stack.p, 0, static_cast<std::size_t>(nr > nz ? nr : nz) * sizeof(Int));
    }
    Int *ia = alloc_array<Int>(nr + 1, "DSPDkorvanefactor:S");
    struct IGuard {
        Int *v;
        ~IGuard() { FRee(v); }
    } iguard{ia};
    std::memcpy(ia, A.ia, static_cast<std::size_t>(nr + 1) * sizeof(Int));
    return sparse_from_rows<double>(A.nc, nr, ia, idx.p, val, stack.p);
}

}  // namespace korvane::mex
