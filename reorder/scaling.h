// Power-of-two scalings of a sparse matrix in 1-based compressed rows: row
// and column scaling by a norm, diagonal scaling of an SPD matrix and one
// sweep of symmetric equilibration, with their norm and multiplication
// helpers. Every factor is a power of two, so scaling and unscaling are exact.
// A symmetric matrix is given as one stored triangle. The drivers report a
// zero row/column/diagonal through ierr (its 1-based index) and then leave the
// matrix unchanged; they never print or allocate.
#pragma once

#include <cstdint>

namespace korvane {

// Factor 2^-round(log2 v) (row, column, diagonal scalings) and
// 2^round(log2 v) (equilibration). Rounding is half away from zero; an
// infinite or NaN logarithm gives the factor 1.
template <class R> R pow2_reciprocal(R v);
template <class R> R pow2_direct(R v);

// Norm codes: 0 max |a|, 1 sum |a|, 2 Euclidean; any other code gives the
// sum of squares without the square root.
template <class R> void row_norms(std::int64_t n, std::int64_t code, const R *a, const std::int64_t *ia, R *norms);
template <class R> void col_norms(std::int64_t n, std::int64_t code, const R *a, const std::int64_t *ja,
                                  const std::int64_t *ia, R *norms);
template <class R> void diag_mult_rows(std::int64_t n, R *a, const std::int64_t *ia, const R *d);
template <class R> void mult_diag_cols(std::int64_t n, R *a, const std::int64_t *ja, const std::int64_t *ia,
                                       const R *d);

// The drivers; each returns ierr.
template <class R> std::int64_t row_scale(std::int64_t n, std::int64_t code, R *a, const std::int64_t *ja,
                                          const std::int64_t *ia, R *rowscal);
template <class R> std::int64_t col_scale(std::int64_t n, std::int64_t code, R *a, const std::int64_t *ja,
                                          const std::int64_t *ia, R *colscal);
template <class R> std::int64_t spd_scale(std::int64_t n, R *a, const std::int64_t *ja, const std::int64_t *ia,
                                          R *scal);
template <class R> std::int64_t sym_scale(std::int64_t n, R *a, const std::int64_t *ja, const std::int64_t *ia,
                                          R *scal, R *work);

// Zero test and conversion shared by the row, column and diagonal drivers:
// the first exact zero among v(1..n) is returned (v converted before it),
// otherwise every v(i) becomes its reciprocal power of two and 0 is returned.
template <class R> std::int64_t factors_from_values(std::int64_t n, R *v);

}  // namespace korvane

// By-reference entry points, 1-based arrays.
extern "C" {
void drnrms_(std::int64_t *n, std::int64_t *nrm, double *a, std::int64_t *ja, std::int64_t *ia, double *norms);
void srnrms_(std::int64_t *n, std::int64_t *nrm, float *a, std::int64_t *ja, std::int64_t *ia, float *norms);
void dcnrms_(std::int64_t *n, std::int64_t *nrm, double *a, std::int64_t *ja, std::int64_t *ia, double *norms);
void scnrms_(std::int64_t *n, std::int64_t *nrm, float *a, std::int64_t *ja, std::int64_t *ia, float *norms);
void ddiagmulta_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia, double *d);
void sdiagmulta_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia, float *d);
void damultdiag_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia, double *d);
void samultdiag_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia, float *d);

void drowscale_(std::int64_t *n, std::int64_t *nrm, double *a, std::int64_t *ja, std::int64_t *ia,
                double *rowscal, std::int64_t *ierr);
void srowscale_(std::int64_t *n, std::int64_t *nrm, float *a, std::int64_t *ja, std::int64_t *ia,
                float *rowscal, std::int64_t *ierr);
void dcolscale_(std::int64_t *n, std::int64_t *nrm, double *a, std::int64_t *ja, std::int64_t *ia,
                double *colscal, std::int64_t *ierr);
void scolscale_(std::int64_t *n, std::int64_t *nrm, float *a, std::int64_t *ja, std::int64_t *ia,
                float *colscal, std::int64_t *ierr);
void dspdscale_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia, double *scal, std::int64_t *ierr);
void sspdscale_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia, float *scal, std::int64_t *ierr);
void dsymscale_(std::int64_t *n, double *a, std::int64_t *ja, std::int64_t *ia, double *scal, double *work,
                std::int64_t *ierr);
void ssymscale_(std::int64_t *n, float *a, std::int64_t *ja, std::int64_t *ia, float *scal, float *work,
                std::int64_t *ierr);
}
