#include "core/blas.h"

#include <limits>
#include <stdexcept>

extern "C" {
double dasum_(const int *, const double *, const int *);
float sasum_(const int *, const float *, const int *);
void daxpy_(const int *, const double *, const double *, const int *, double *, const int *);
void saxpy_(const int *, const float *, const float *, const int *, float *, const int *);
void dcopy_(const int *, const double *, const int *, double *, const int *);
void scopy_(const int *, const float *, const int *, float *, const int *);
double ddot_(const int *, const double *, const int *, const double *, const int *);
float sdot_(const int *, const float *, const int *, const float *, const int *);
double dnrm2_(const int *, const double *, const int *);
float snrm2_(const int *, const float *, const int *);
void drot_(const int *, double *, const int *, double *, const int *, const double *, const double *);
void srot_(const int *, float *, const int *, float *, const int *, const float *, const float *);
void drotg_(double *, double *, double *, double *);
void srotg_(float *, float *, float *, float *);
void dscal_(const int *, const double *, double *, const int *);
void sscal_(const int *, const float *, float *, const int *);
int idamax_(const int *, const double *, const int *);
int isamax_(const int *, const float *, const int *);
void dpptrf_(const char *, const int *, double *, int *, std::size_t);
void spptrf_(const char *, const int *, float *, int *, std::size_t);
void dpptrs_(const char *, const int *, const int *, const double *, double *, const int *, int *, std::size_t);
void spptrs_(const char *, const int *, const int *, const float *, float *, const int *, int *, std::size_t);
}

namespace korvane::blas {
namespace {

int narrow(std::int64_t v) {
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw std::length_error("BLAS/LAPACK argument exceeds the 32-bit integer range");
    return static_cast<int>(v);
}

}  // namespace

double asum(std::int64_t n, const double *x, std::int64_t incx) { int nn = narrow(n), ix = narrow(incx); return dasum_(&nn, x, &ix); }
float asum(std::int64_t n, const float *x, std::int64_t incx) { int nn = narrow(n), ix = narrow(incx); return sasum_(&nn, x, &ix); }
void axpy(std::int64_t n, double a, const double *x, std::int64_t incx, double *y, std::int64_t incy) {
    int nn = narrow(n), ix = narrow(incx), iy = narrow(incy); daxpy_(&nn, &a, x, &ix, y, &iy);
}
void axpy(std::int64_t n, float a, const float *x, std::int64_t incx, float *y, std::int64_t incy) {
    int nn = narrow(n), ix = narrow(incx), iy = narrow(incy); saxpy_(&nn, &a, x, &ix, y, &iy);
}
void copy(std::int64_t n, const double *x, std::int64_t incx, double *y, std::int64_t incy) {
    int nn = narrow(n), ix = narrow(incx), iy = narrow(incy); dcopy_(&nn, x, &ix, y, &iy);
}
void copy(std::int64_t n, const float *x, std::int64_t incx, float *y, std::int64_t incy) {
    int nn = narrow(n), ix = narrow(incx), iy = narrow(incy); scopy_(&nn, x, &ix, y, &iy);
}
double dot(std::int64_t n, const double *x, std::int64_t incx, const double *y, std::int64_t incy) {
    int nn = narrow(n), ix = narrow(incx), iy = narrow(incy); return ddot_(&nn, x, &ix, y, &iy);
}
float dot(std::int64_t n, const float *x, std::int64_t incx, const float *y, std::int64_t incy) {
    int nn = narrow(n), ix = narrow(incx), iy = narrow(incy); return sdot_(&nn, x, &ix, y, &iy);
}
double nrm2(std::int64_t n, const double *x, std::int64_t incx) { int nn = narrow(n), ix = narrow(incx); return dnrm2_(&nn, x, &ix); }
float nrm2(std::int64_t n, const float *x, std::int64_t incx) { int nn = narrow(n), ix = narrow(incx); return snrm2_(&nn, x, &ix); }
void rot(std::int64_t n, double *x, std::int64_t incx, double *y, std::int64_t incy, double c, double s) {
    int nn = narrow(n), ix = narrow(incx), iy = narrow(incy); drot_(&nn, x, &ix, y, &iy, &c, &s);
}
void rot(std::int64_t n, float *x, std::int64_t incx, float *y, std::int64_t incy, float c, float s) {
    int nn = narrow(n), ix = narrow(incx), iy = narrow(incy); srot_(&nn, x, &ix, y, &iy, &c, &s);
}
void rotg(double *a, double *b, double *c, double *s) { drotg_(a, b, c, s); }
void rotg(float *a, float *b, float *c, float *s) { srotg_(a, b, c, s); }
void scal(std::int64_t n, double a, double *x, std::int64_t incx) { int nn = narrow(n), ix = narrow(incx); dscal_(&nn, &a, x, &ix); }
void scal(std::int64_t n, float a, float *x, std::int64_t incx) { int nn = narrow(n), ix = narrow(incx); sscal_(&nn, &a, x, &ix); }
std::int64_t iamax(std::int64_t n, const double *x, std::int64_t incx) {
    if (n <= 0) return 0;
    int nn = narrow(n), ix = narrow(incx); return idamax_(&nn, x, &ix);
}
std::int64_t iamax(std::int64_t n, const float *x, std::int64_t incx) {
    if (n <= 0) return 0;
    int nn = narrow(n), ix = narrow(incx); return isamax_(&nn, x, &ix);
}
std::int64_t pptrf_lower(std::int64_t n, double *ap) { int nn = narrow(n), info = 0; dpptrf_("L", &nn, ap, &info, 1); return info; }
std::int64_t pptrf_lower(std::int64_t n, float *ap) { int nn = narrow(n), info = 0; spptrf_("L", &nn, ap, &info, 1); return info; }
std::int64_t pptrs_lower(std::int64_t n, std::int64_t nrhs, const double *ap, double *b, std::int64_t ldb) {
    int nn = narrow(n), nr = narrow(nrhs), lb = narrow(ldb), info = 0;
    dpptrs_("L", &nn, &nr, ap, b, &lb, &info, 1);
    return info;
}
std::int64_t pptrs_lower(std::int64_t n, std::int64_t nrhs, const float *ap, float *b, std::int64_t ldb) {
    int nn = narrow(n), nr = narrow(nrhs), lb = narrow(ldb), info = 0;
    spptrs_("L", &nn, &nr, ap, b, &lb, &info, 1);
    return info;
}

}  // namespace korvane::blas
