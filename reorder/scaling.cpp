// Power-of-two scalings (row, column, SPD diagonal, symmetric equilibration)
// and their helpers, written once on the real type.
#include "reorder/scaling.h"

#include <cmath>

#include "core/blas.h"
#include "core/parallel.h"

namespace korvane {

using Int = std::int64_t;

namespace {

// log2 |v| through the natural logarithm, in the working precision.
inline double scaled_log(double v) { return std::log(v) * 1.4426950408889634; }
// The overload is chosen by the type of the argument, so a float matrix is scaled entirely in
// single precision; falling back to the double version could round borderline values to another
// exponent.
inline float scaled_log(float v) { return logf(v) * 1.442695f; }

// Exponent of the power of two nearest to v on the logarithmic scale
// (rounded half away from zero); 0 when the logarithm is not finite.
template <class R> Int nearest_exponent(R v) {
    // The sign is dropped here, and v = 0 gives minus infinity, which the next test catches.
    const R t = scaled_log(std::fabs(v));
    if (!std::isfinite(t)) return 0;
    // Half is added away from zero before the cut: v = 3 has logarithm 1.585, becomes 2.085 and
    // gives 2; v = 0.3 has -1.737, becomes -2.237 and gives -2.
    return t >= R(0) ? static_cast<Int>(std::trunc(t + R(0.5))) : static_cast<Int>(std::trunc(t - R(0.5)));
}

// 2^m for m >= 0 by repeated doubling.
template <class R> R power_of_two(Int m) {
    R p = R(1);
    // Doubling changes only the binary exponent, so no rounding error builds up.
    for (Int c = 0; c < m; ++c) p += p;
    return p;
}

// Rows per thread of the row-wise loops: each row's results depend on that
// row alone, so any split gives the same bits.
constexpr Int kRowsPerThread = 16384;

}  // namespace

template <class R> R pow2_reciprocal(R v) {
    const Int k = nearest_exponent(v);
    // The sign is split off because power_of_two would run no steps for a negative count and
    // return 1.
    return k >= 0 ? R(1) / power_of_two<R>(k) : power_of_two<R>(-k);
}

// Rounds v itself to a power of two, for values that already are factors: 6 gives 8, 0.3 gives
// 0.25.
template <class R> R pow2_direct(R v) {
    const Int k = nearest_exponent(v);
    return k >= 0 ? power_of_two<R>(k) : R(1) / power_of_two<R>(-k);
}

// One |entry| x into the partial norm s: code 0 the largest, 1 the sum, 2
// the sum of squares (its root taken at the end).
template <class R> inline void add_to_norm(Int code, R &s, R x) {
    // Callers pass absolute values, so a start of 0 is right for every code. A NaN fails the
    // comparison and is skipped by the maximum, but it spreads through both sums.
    if (code == 0) {
        if (x > s) s = x;
    } else if (code == 1) {
        s += x;
    } else {
        s += x * x;
    }
}

// Row i occupies a[ia[i]-1] up to a[ia[i+1]-2]: with ia = 1, 3, 4 row 0 holds positions 0 and 1,
// row 1 position 2. An empty row gets norm 0, which the row driver reports as a zero row.
template <class R> void row_norms(Int n, Int code, const R *a, const Int *ia, R *norms) {
    par::for_chunks(n, kRowsPerThread, [&](Int lo, Int hi) {
        for (Int i = lo; i < hi; ++i) {
            R s = R(0);
            for (Int k = ia[i] - 1; k < ia[i + 1] - 1; ++k) add_to_norm(code, s, std::fabs(a[k]));
            norms[i] = code == 2 ? std::sqrt(s) : s;
        }
    });
}

// Runs serially, unlike the row version, because entries of different rows accumulate into the
// same norms element and a split by rows would race.
template <class R> void col_norms(Int n, Int code, const R *a, const Int *ja, const Int *ia, R *norms) {
    for (Int j = 0; j < n; ++j) norms[j] = R(0);
    for (Int i = 0; i < n; ++i)
        for (Int k = ia[i] - 1; k < ia[i + 1] - 1; ++k) add_to_norm(code, norms[ja[k] - 1], std::fabs(a[k]));
    if (code == 2)
        for (Int j = 0; j < n; ++j) norms[j] = std::sqrt(norms[j]);
}

template <class R> void diag_mult_rows(Int n, R *a, const Int *ia, const R *d) {
    par::for_chunks(n, kRowsPerThread, [&](Int lo, Int hi) {
        for (Int i = lo; i < hi; ++i)
            for (Int k = ia[i] - 1; k < ia[i + 1] - 1; ++k) a[k] *= d[i];
    });
}

// Threads share d for reading only; each writes just the entries of its own rows, so the scattered
// column indices cause no conflict.
template <class R> void mult_diag_cols(Int n, R *a, const Int *ja, const Int *ia, const R *d) {
    par::for_chunks(n, kRowsPerThread, [&](Int lo, Int hi) {
        for (Int i = lo; i < hi; ++i)
            for (Int k = ia[i] - 1; k < ia[i + 1] - 1; ++k) a[k] *= d[ja[k] - 1];
    });
}

// The entries before the first zero are turned into factors; that zero and
// the entries after it are left as they are.
template <class R> Int factors_from_values(Int n, R *v) {
    // The first zero is found serially before anything is converted, so the index returned does
    // not depend on the thread split.
    Int zero = 0;
    while (zero < n && v[zero] != R(0)) ++zero;  // NaN is not a zero
    par::for_chunks(zero, kRowsPerThread, [&](Int lo, Int hi) {
        for (Int i = lo; i < hi; ++i) v[i] = pow2_reciprocal(v[i]);
    });
    // The index is 1-based so that 0 can mean success: v = 4, 0, 8 becomes 1/4, 0, 8 and returns
    // 2.
    return zero < n ? zero + 1 : 0;
}

template <class R> Int row_scale(Int n, Int code, R *a, const Int *ja, const Int *ia, R *rowscal) {
    (void)ja;
    if (n <= 0) return 0;
    row_norms(n, code, a, ia, rowscal);
    const Int ierr = factors_from_values(n, rowscal);
    // Leaving before the multiplication is what keeps the matrix unchanged on an error; rowscal
    // then holds a mix of factors and norms.
    if (ierr) return ierr;
    diag_mult_rows(n, a, ia, rowscal);
    return 0;
}

template <class R> Int col_scale(Int n, Int code, R *a, const Int *ja, const Int *ia, R *colscal) {
    if (n <= 0) return 0;
    col_norms(n, code, a, ja, ia, colscal);
    const Int ierr = factors_from_values(n, colscal);
    if (ierr) return ierr;
    mult_diag_cols(n, a, ja, ia, colscal);
    return 0;
}

template <class R> Int spd_scale(Int n, R *a, const Int *ja, const Int *ia, R *scal) {
    if (n <= 0) return 0;
    par::for_chunks(n, kRowsPerThread, [&](Int lo, Int hi) {
        for (Int i = lo; i < hi; ++i) {
            // A row without a stored diagonal entry keeps this 0 and is reported like a zero
            // diagonal.
            scal[i] = R(0);
            for (Int k = ia[i] - 1; k < ia[i + 1] - 1; ++k)
                if (ja[k] == i + 1) scal[i] = std::sqrt(std::fabs(a[k]));  // last diagonal entry wins
        }
    });
    const Int ierr = factors_from_values(n, scal);
    if (ierr) return ierr;
    // Entry (i, j) is multiplied by scal[i] and scal[j], which keeps symmetry. The square root
    // above accounts for the two factors: a diagonal of 16 gives 4, factor 1/4, and ends as 1.
    diag_mult_rows(n, a, ia, scal);
    mult_diag_cols(n, a, ja, ia, scal);
    return 0;
}

// Traced on the matrix 4, 2 / 2, 1 with its upper triangle stored: row maxima 4 and 2, reciprocals
// 1/4 and 1/2, column maxima 1 and 1/2, factors 1/2 and 1, and every scaled entry becomes 1.
template <class R> Int sym_scale(Int n, R *a, const Int *ja, const Int *ia, R *scal, R *work) {
    if (n <= 0) return 0;
    for (Int i = 0; i < n; ++i) scal[i] = work[i] = R(0);
    // row maxima of the full symmetric matrix: the stored row, then the
    // mirrored entries of every column
    for (Int i = 0; i < n; ++i) {
        const Int first = ia[i] - 1, len = ia[i + 1] - ia[i];
        if (len > 0) {
            // iamax counts from 1, hence the extra -1; the length test keeps empty rows away from
            // it.
            const R m = std::fabs(a[first + blas::iamax(len, a + first, 1) - 1]);
            if (m > scal[i]) scal[i] = m;
        }
        // Visiting the diagonal entry again is harmless, since a maximum is not changed by a
        // repeated value.
        for (Int k = first; k < first + len; ++k) {
            const R x = std::fabs(a[k]);
            R &s = scal[ja[k] - 1];
            if (x > s) s = x;
        }
    }
    for (Int i = 0; i < n; ++i) {
        // At this return the earlier elements of scal are already reciprocals, but a has not been
        // touched.
        if (scal[i] == R(0)) return i + 1;
        scal[i] = R(1) / scal[i];
    }
    // column maxima of the row-scaled full matrix
    for (Int i = 0; i < n; ++i)
        for (Int k = ia[i] - 1; k < ia[i + 1] - 1; ++k) {
            const Int j = ja[k] - 1;
            const R x = std::fabs(a[k]);
            // A stored entry stands for (i, j) and (j, i), so it counts in column j with the
            // factor of row i and in column i with that of row j.
            if (scal[i] * x > work[j]) work[j] = scal[i] * x;
            if (scal[j] * x > work[i]) work[i] = scal[j] * x;
        }
    for (Int i = 0; i < n; ++i) {
        if (work[i] == R(0)) return i + 1;
        // The geometric mean of the row factor and the reciprocal column maximum gives one factor
        // usable on both sides.
        scal[i] = std::sqrt(scal[i] / work[i]);
    }
    // These values are factors already, not norms, so they are rounded without being inverted.
    for (Int i = 0; i < n; ++i) scal[i] = pow2_direct(scal[i]);
    diag_mult_rows(n, a, ia, scal);
    mult_diag_cols(n, a, ja, ia, scal);
    return 0;
}

// The template bodies are visible only in this source file, so other files link against these
// instances; a template added to the header needs a line here too.
#define KORVANE_SCALING_INSTANCES(R)                                                    \
    template R pow2_reciprocal<R>(R);                                                   \
    template R pow2_direct<R>(R);                                                       \
    template void row_norms<R>(Int, Int, const R *, const Int *, R *);                  \
    template void col_norms<R>(Int, Int, const R *, const Int *, const Int *, R *);     \
    template void diag_mult_rows<R>(Int, R *, const Int *, const R *);                  \
    template void mult_diag_cols<R>(Int, R *, const Int *, const Int *, const R *);     \
    template Int factors_from_values<R>(Int, R *);                                      \
    template Int row_scale<R>(Int, Int, R *, const Int *, const Int *, R *);            \
    template Int col_scale<R>(Int, Int, R *, const Int *, const Int *, R *);            \
    template Int spd_scale<R>(Int, R *, const Int *, const Int *, R *);                 \
    template Int sym_scale<R>(Int, R *, const Int *, const Int *, R *, R *);
KORVANE_SCALING_INSTANCES(double)
KORVANE_SCALING_INSTANCES(float)
#undef KORVANE_SCALING_INSTANCES

}  // namespace korvane

using korvane::Int;

extern "C" {
// Arguments come by reference and names end in an underscore, as Fortran callers expect. The
// unnamed column index argument is unused but holds its place in the list.
void drnrms_(Int *n, Int *nrm, double *a, Int *, Int *ia, double *norms) { korvane::row_norms(*n, *nrm, a, ia, norms); }
void srnrms_(Int *n, Int *nrm, float *a, Int *, Int *ia, float *norms) { korvane::row_norms(*n, *nrm, a, ia, norms); }
void dcnrms_(Int *n, Int *nrm, double *a, Int *ja, Int *ia, double *norms) {
    korvane::col_norms(*n, *nrm, a, ja, ia, norms);
}
void scnrms_(Int *n, Int *nrm, float *a, Int *ja, Int *ia, float *norms) {
    korvane::col_norms(*n, *nrm, a, ja, ia, norms);
}
void ddiagmulta_(Int *n, double *a, Int *, Int *ia, double *d) { korvane::diag_mult_rows(*n, a, ia, d); }
void sdiagmulta_(Int *n, float *a, Int *, Int *ia, float *d) { korvane::diag_mult_rows(*n, a, ia, d); }
void damultdiag_(Int *n, double *a, Int *ja, Int *ia, double *d) { korvane::mult_diag_cols(*n, a, ja, ia, d); }
void samultdiag_(Int *n, float *a, Int *ja, Int *ia, float *d) { korvane::mult_diag_cols(*n, a, ja, ia, d); }

// ierr is written on every call, also with 0 when n is not positive.
void drowscale_(Int *n, Int *nrm, double *a, Int *ja, Int *ia, double *rowscal, Int *ierr) {
    *ierr = korvane::row_scale(*n, *nrm, a, ja, ia, rowscal);
}
void srowscale_(Int *n, Int *nrm, float *a, Int *ja, Int *ia, float *rowscal, Int *ierr) {
    *ierr = korvane::row_scale(*n, *nrm, a, ja, ia, rowscal);
}
void dcolscale_(Int *n, Int *nrm, double *a, Int *ja, Int *ia, double *colscal, Int *ierr) {
    *ierr = korvane::col_scale(*n, *nrm, a, ja, ia, colscal);
}
void scolscale_(Int *n, Int *nrm, float *a, Int *ja, Int *ia, float *colscal, Int *ierr) {
    *ierr = korvane::col_scale(*n, *nrm, a, ja, ia, colscal);
}
void dspdscale_(Int *n, double *a, Int *ja, Int *ia, double *scal, Int *ierr) {
    *ierr = korvane::spd_scale(*n, a, ja, ia, scal);
}
void sspdscale_(Int *n, float *a, Int *ja, Int *ia, float *scal, Int *ierr) {
    *ierr = korvane::spd_scale(*n, a, ja, ia, scal);
}
// scal and work need n elements each and no initial values, as both are cleared first.
void dsymscale_(Int *n, double *a, Int *ja, Int *ia, double *scal, double *work, Int *ierr) {
    *ierr = korvane::sym_scale(*n, a, ja, ia, scal, work);
}
void ssymscale_(Int *n, float *a, Int *ja, Int *ia, float *scal, float *work, Int *ierr) {
    *ierr = korvane::sym_scale(*n, a, ja, ia, scal, work);
}
}
