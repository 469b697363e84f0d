// Power-of-two scalings with constrained unknowns, built on the norm,
// rounding and multiplication helpers of the plain scalings.
#include "reorder/cscaling.h"

#include <cmath>

#include "reorder/scaling.h"

namespace korvane {

namespace {

// The quantity of constrained unknown i: the caller's value, or 1.
template <class R> inline R constrained_value(const R *value, Int i) { return value ? value[i] : R(1); }

}  // namespace

// The norms of every row go into rowscal first, then the entries of constrained unknowns are
// overwritten, so a constrained row holding only zeros passes the zero test when value is null:
// its quantity is already 1. The array thus carries quantities up to the rounding step and factors
// after it. An empty level returns 0 without touching any array.
template <class R>
Int row_cscale(Int n, Int code, R *a, const Int *ja, const Int *ia, R *rowscal, const Int *index, const R *value) {
    (void)ja;
    if (n <= 0) return 0;
    row_norms(n, code, a, ia, rowscal);
    for (Int i = 0; i < n; ++i)
        if (index[i] != 0) rowscal[i] = constrained_value(value, i);
    // The test and rounding must come before the multiplication: a nonzero return here leaves a
    // unscaled, although rowscal has already been overwritten.
    const Int ierr = factors_from_values(n, rowscal);
    if (ierr) return ierr;
    diag_mult_rows(n, a, ia, rowscal);
    return 0;
}

// Works as row_cscale does, but on column norms, for which ja is needed. With a value array the
// caller must supply 2n entries: for n = 3 the second unknown (i = 1) reads value[4]. The offset
// is applied only to a non-null pointer, so that a null one still selects the factor 1.
template <class R>
Int col_cscale(Int n, Int code, R *a, const Int *ja, const Int *ia, R *colscal, const Int *index, const R *value) {
    if (n <= 0) return 0;
    col_norms(n, code, a, ja, ia, colscal);
    // the column values are the second half of the caller's values
    for (Int i = 0; i < n; ++i)
        if (index[i] != 0) colscal[i] = constrained_value(value ? value + n : nullptr, i);
    const Int ierr = factors_from_values(n, colscal);
    if (ierr) return ierr;
    mult_diag_cols(n, a, ja, ia, colscal);
    return 0;
}

// One factor per unknown is applied to both its row and its column, so a diagonal entry is
// multiplied by the square of that factor. This is why the quantity is the square root of the
// diagonal magnitude: a free unknown with diagonal 16 or -16 gets the quantity 4.
template <class R>
Int spd_cscale(Int n, R *a, const Int *ja, const Int *ia, R *scal, const Int *index, const R *value) {
    if (n <= 0) return 0;
    for (Int i = 0; i < n; ++i) {
        if (index[i] != 0 && value == nullptr) {
            scal[i] = R(1);
            continue;
        }
        // A free row without a stored diagonal entry keeps 0 here and so counts as a zero quantity
        // in the test below.
        R d = R(0);
        for (Int k = ia[i] - 1; k < ia[i + 1] - 1; ++k)
            if (ja[k] == i + 1) d = a[k];  // the last diagonal entry stored
        if (index[i] != 0) d += value[i];
        scal[i] = std::sqrt(std::fabs(d));
    }
    // The matrix is first modified after this check, and both multiplications must then run, since
    // one alone would leave it scaled on one side only.
    const Int ierr = factors_from_values(n, scal);
    if (ierr) return ierr;
    diag_mult_rows(n, a, ia, scal);
    mult_diag_cols(n, a, ja, ia, scal);
    return 0;
}

// The plain equilibration (with both zero tests over every unknown), after
// which each constrained unknown's factor is replaced by the rounding of its
// value (or 1): rows and columns are multiplied once more by the quotient of
// the two factors, a power of two, so the result equals D A D with the final
// factors.
template <class R>
Int sym_cscale(Int n, R *a, const Int *ja, const Int *ia, R *scal, R *work, const Int *index, const R *value) {
    // The matrix already carries the factors of sym_scale once that call succeeds; work is scratch
    // for it and is reused below for the correction factors.
    if (n <= 0) return 0;
    const Int ierr = sym_scale(n, a, ja, ia, scal, work);
    if (ierr) return ierr;
    bool any = false;
    for (Int i = 0; i < n; ++i) {
        work[i] = R(1);
        if (index[i] == 0) continue;
        const R f = pow2_direct(constrained_value(value, i));
        // The quotient needs the old factor, so it is formed before scal[i] is replaced. With an
        // old factor of 1/4 and f = 2, work[i] is 8, and 1/4 times 8 gives the wanted 2. Free
        // unknowns keep the correction 1.
        work[i] = f / scal[i];
        scal[i] = f;
        any = true;
    }
    if (any) {
        diag_mult_rows(n, a, ia, work);
        mult_diag_cols(n, a, ja, ia, work);
    }
    return 0;
}

// Counts the nonzero marks while rejecting repeats, then checks that the first m slots of seen are
// filled. For n = 4, marks {0,2,0,1} give 2, while {0,3,0,1} give -1: two marks were counted but
// number 2 is absent. Without a mark array seen is not touched.
Int count_constraint_marks(Int n, const Int *marks, Int *seen) {
    if (marks == nullptr) return 0;
    Int m = 0;
    for (Int k = 0; k < n; ++k) seen[k] = 0;
    for (Int i = 0; i < n; ++i) {
        const Int k = marks[i];
        if (k == 0) continue;
        // The range tests stand first because they guard the index into seen.
        if (k < 0 || k > n || seen[k - 1]) return -1;
        seen[k - 1] = 1;
        ++m;
    }
    for (Int k = 0; k < m; ++k)
        if (!seen[k]) return -1;
    return m;
}

// Example with q = {4,3,2,1} and marks {0,2,0,1}: the free unknowns 3 and 1 fill the front, f is
// 2, unknown 4 (mark 1) goes third and unknown 2 (mark 2) last, so p = {3,1,4,2} and invq =
// {2,4,1,3}.
Int place_constrained_last(Int n, const Int *marks, const Int *q, Int *p, Int *invq) {
    // compaction in place is safe: the write position never passes the read one
    Int f = 0;
    for (Int k = 0; k < n; ++k) {
        const Int i = q[k];
        if (marks == nullptr || marks[i - 1] == 0) p[f++] = i;
    }
    // Constrained unknowns are placed from the marks alone, after q has been read completely;
    // writing them earlier could overwrite unread entries when q is p. A gap or repeat in the
    // marks would leave a position of p unset or write past its end.
    if (marks != nullptr)
        for (Int i = 1; i <= n; ++i)
            if (marks[i - 1] != 0) p[f + marks[i - 1] - 1] = i;
    for (Int k = 0; k < n; ++k) invq[p[k] - 1] = k + 1;
    return f;
}

// The template bodies live in this source file, so callers elsewhere can link only against the
// real types instantiated here.
#define KORVANE_CSCALING_INSTANCES(R)                                                             \
    template Int row_cscale<R>(Int, Int, R *, const Int *, const Int *, R *, const Int *, const R *); \
    template Int col_cscale<R>(Int, Int, R *, const Int *, const Int *, R *, const Int *, const R *); \
    template Int spd_cscale<R>(Int, R *, const Int *, const Int *, R *, const Int *, const R *);      \
    template Int sym_cscale<R>(Int, R *, const Int *, const Int *, R *, R *, const Int *, const R *);
KORVANE_CSCALING_INSTANCES(double)
KORVANE_CSCALING_INSTANCES(float)
#undef KORVANE_CSCALING_INSTANCES

}  // namespace korvane

using korvane::Int;

extern "C" {
// These entry points take scalars by reference and hand the status back through ierr; the real
// type is deduced from the array arguments.
void drowcscale_(Int *n, Int *nrm, double *a, Int *ja, Int *ia, double *rowscal, Int *index, double *value,
                 Int *ierr) {
    *ierr = korvane::row_cscale(*n, *nrm, a, ja, ia, rowscal, index, value);
}
void srowcscale_(Int *n, Int *nrm, float *a, Int *ja, Int *ia, float *rowscal, Int *index, float *value,
                 Int *ierr) {
    *ierr = korvane::row_cscale(*n, *nrm, a, ja, ia, rowscal, index, value);
}
void dcolcscale_(Int *n, Int *nrm, double *a, Int *ja, Int *ia, double *colscal, Int *index, double *value,
                 Int *ierr) {
    *ierr = korvane::col_cscale(*n, *nrm, a, ja, ia, colscal, index, value);
}
void scolcscale_(Int *n, Int *nrm, float *a, Int *ja, Int *ia, float *colscal, Int *index, float *value,
                 Int *ierr) {
    *ierr = korvane::col_cscale(*n, *nrm, a, ja, ia, colscal, index, value);
}
// The cp forms name the real type explicitly because a bare nullptr gives the compiler nothing to
// deduce it from.
void drowcpscale_(Int *n, Int *nrm, double *a, Int *ja, Int *ia, double *rowscal, Int *index, Int *ierr) {
    *ierr = korvane::row_cscale<double>(*n, *nrm, a, ja, ia, rowscal, index, nullptr);
}
void srowcpscale_(Int *n, Int *nrm, float *a, Int *ja, Int *ia, float *rowscal, Int *index, Int *ierr) {
    *ierr = korvane::row_cscale<float>(*n, *nrm, a, ja, ia, rowscal, index, nullptr);
}
void dcolcpscale_(Int *n, Int *nrm, double *a, Int *ja, Int *ia, double *colscal, Int *index, Int *ierr) {
    *ierr = korvane::col_cscale<double>(*n, *nrm, a, ja, ia, colscal, index, nullptr);
}
void scolcpscale_(Int *n, Int *nrm, float *a, Int *ja, Int *ia, float *colscal, Int *index, Int *ierr) {
    *ierr = korvane::col_cscale<float>(*n, *nrm, a, ja, ia, colscal, index, nullptr);
}
void dspdcscale_(Int *n, double *a, Int *ja, Int *ia, double *scal, Int *index, double *value, Int *ierr) {
    *ierr = korvane::spd_cscale(*n, a, ja, ia, scal, index, value);
}
void sspdcscale_(Int *n, float *a, Int *ja, Int *ia, float *scal, Int *index, float *value, Int *ierr) {
    *ierr = korvane::spd_cscale(*n, a, ja, ia, scal, index, value);
}
void dspdcpscale_(Int *n, double *a, Int *ja, Int *ia, double *scal, Int *index, Int *ierr) {
    *ierr = korvane::spd_cscale<double>(*n, a, ja, ia, scal, index, nullptr);
}
void sspdcpscale_(Int *n, float *a, Int *ja, Int *ia, float *scal, Int *index, Int *ierr) {
    *ierr = korvane::spd_cscale<float>(*n, a, ja, ia, scal, index, nullptr);
}
void dsymcscale_(Int *n, double *a, Int *ja, Int *ia, double *scal, double *work, Int *index, double *value,
                 Int *ierr) {
    *ierr = korvane::sym_cscale(*n, a, ja, ia, scal, work, index, value);
}
void ssymcscale_(Int *n, float *a, Int *ja, Int *ia, float *scal, float *work, Int *index, float *value,
                 Int *ierr) {
    *ierr = korvane::sym_cscale(*n, a, ja, ia, scal, work, index, value);
}
void dsymcpscale_(Int *n, double *a, Int *ja, Int *ia, double *scal, double *work, Int *index, Int *ierr) {
    *ierr = korvane::sym_cscale<double>(*n, a, ja, ia, scal, work, index, nullptr);
}
void ssymcpscale_(Int *n, float *a, Int *ja, Int *ia, float *scal, float *work, Int *index, Int *ierr) {
    *ierr = korvane::sym_cscale<float>(*n, a, ja, ia, scal, work, index, nullptr);
}
}
