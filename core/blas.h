// The library's level-1 vector kernels and the packed Cholesky routines of
// the dense last level, in the shape of the BLAS and LAPACK routines they
// stand for (core/blas.cpp, core/packed_cholesky.cpp). They are the
// library's own: reductions run in the fixed order of core/fixed_order.h, so
// a result has the same bits on every processor and for every thread count.
// Each routine is overloaded on the real type so templates call one name for
// both twins.
#pragma once

#include <cstdint>

namespace korvane::blas {

double asum(std::int64_t n, const double *x, std::int64_t incx);
float asum(std::int64_t n, const float *x, std::int64_t incx);
void axpy(std::int64_t n, double alpha, const double *x, std::int64_t incx, double *y, std::int64_t incy);
void axpy(std::int64_t n, float alpha, const float *x, std::int64_t incx, float *y, std::int64_t incy);
void copy(std::int64_t n, const double *x, std::int64_t incx, double *y, std::int64_t incy);
void copy(std::int64_t n, const float *x, std::int64_t incx, float *y, std::int64_t incy);
double dot(std::int64_t n, const double *x, std::int64_t incx, const double *y, std::int64_t incy);
float dot(std::int64_t n, const float *x, std::int64_t incx, const float *y, std::int64_t incy);
double nrm2(std::int64_t n, const double *x, std::int64_t incx);
float nrm2(std::int64_t n, const float *x, std::int64_t incx);
void rot(std::int64_t n, double *x, std::int64_t incx, double *y, std::int64_t incy, double c, double s);
void rot(std::int64_t n, float *x, std::int64_t incx, float *y, std::int64_t incy, float c, float s);
void rotg(double *a, double *b, double *c, double *s);
void rotg(float *a, float *b, float *c, float *s);
void scal(std::int64_t n, double alpha, double *x, std::int64_t incx);
void scal(std::int64_t n, float alpha, float *x, std::int64_t incx);
// 1-based index of the entry of largest magnitude (0 for n <= 0)
std::int64_t iamax(std::int64_t n, const double *x, std::int64_t incx);
std::int64_t iamax(std::int64_t n, const float *x, std::int64_t incx);

// Packed Cholesky of the lower triangle ("L" layout); returns 0, or k > 0
// when the leading minor of order k is not positive definite.
std::int64_t pptrf_lower(std::int64_t n, double *ap);
std::int64_t pptrf_lower(std::int64_t n, float *ap);
// Solve with the packed lower Cholesky factor; returns 0 (negative for
// invalid sizes).
std::int64_t pptrs_lower(std::int64_t n, std::int64_t nrhs, const double *ap, double *b, std::int64_t ldb);
std::int64_t pptrs_lower(std::int64_t n, std::int64_t nrhs, const float *ap, float *b, std::int64_t ldb);

}  // namespace korvane::blas
