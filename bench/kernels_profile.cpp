// Kernel profile driver: times the library's vector kernels and its packed
// Cholesky factor and solve against the installed BLAS and LAPACK on the
// same data, and prints the largest difference of the results.
//   kernels_profile [vector length] [dense order ...]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/blas.h"

extern "C" {
// Fortran calling convention: every argument goes by address, scalars and strides included, so
// callers need named variables such as one and nr to point at.
double ddot_(const int *, const double *, const int *, const double *, const int *);
double dnrm2_(const int *, const double *, const int *);
void daxpy_(const int *, const double *, const double *, const int *, double *, const int *);
// The trailing size_t is the hidden length of the character argument, passed by value after the
// declared ones; the calls below give 1 for "L".
void dpptrf_(const char *, const int *, double *, int *, std::size_t);
void dpptrs_(const char *, const int *, const int *, const double *, double *, const int *, int *, std::size_t);
}

namespace {

// Keeps the minimum rather than the mean, so passes slowed by first-time allocation or other load
// drop out. f runs at least once only if reps is positive; otherwise 1e300 comes back.
template <class F> double best_seconds(int reps, F f) {
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        if (d.count() < best) best = d.count();
    }
    return best;
}

// packed lower triangle of an SPD matrix: diagonally dominant, random entries
std::vector<double> spd_packed(int n) {
    // The cast comes first so that the product is formed in size_t and not in int.
    std::vector<double> ap(static_cast<size_t>(n) * (n + 1) / 2);
    // A fixed seed gives the same matrix for the same n on every call.
    std::srand(7);
    size_t p = 0;
    // Columns follow one another from the diagonal down: for n = 3 the order is (0,0), (1,0),
    // (2,0), (1,1), (2,1), (2,2). Off-diagonal entries are at most 0.5 in size, so a row's sum to
    // at most (n - 1) / 2, below the diagonal 2n; hence positive definite.
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) ap[p++] = i == j ? 2.0 * n : std::rand() / (double)RAND_MAX - 0.5;
    return ap;
}

}  // namespace

int main(int argc, char **argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 250000;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = std::sin(i + 1.0);
        y[i] = std::cos(i + 1.0);
    }
    const int one = 1, reps = 200;
    // Collects the reductions' results, and the exit status reads it, so the timed calls cannot be
    // dropped as unused.
    double sink = 0;
    const double t_dot = best_seconds(reps, [&] { sink += korvane::blas::dot(n, x.data(), 1, y.data(), 1); });
    const double t_ddot = best_seconds(reps, [&] { sink += ddot_(&n, x.data(), &one, y.data(), &one); });
    const double t_nrm = best_seconds(reps, [&] { sink += korvane::blas::nrm2(n, x.data(), 1); });
    const double t_dnrm = best_seconds(reps, [&] { sink += dnrm2_(&n, x.data(), &one); });
    // Both axpy timings update the same y, 400 calls in all; with so small a factor an entry moves
    // by about 4e-7 at most.
    const double a = 1e-9;
    const double t_axpy = best_seconds(reps, [&] { korvane::blas::axpy(n, a, x.data(), 1, y.data(), 1); });
    const double t_daxpy = best_seconds(reps, [&] { daxpy_(&n, &a, x.data(), &one, y.data(), &one); });
    std::printf("n = %d (best of %d, microseconds)\n", n, reps);
    std::printf("dot  %8.1f  BLAS %8.1f\n", 1e6 * t_dot, 1e6 * t_ddot);
    std::printf("nrm2 %8.1f  BLAS %8.1f\n", 1e6 * t_nrm, 1e6 * t_dnrm);
    std::printf("axpy %8.1f  BLAS %8.1f\n", 1e6 * t_axpy, 1e6 * t_daxpy);

    for (int k = 2; k < argc; ++k) {
        const int m = std::atoi(argv[k]);
        const std::vector<double> a0 = spd_packed(m);
        std::vector<double> ours, theirs;
        const double t_ours = best_seconds(3, [&] {
            // The factorization overwrites its input, so each pass starts again from a0; the copy
            // is part of the time on both sides.
            ours = a0;
            if (korvane::blas::pptrf_lower(m, ours.data()) != 0) std::abort();
        });
        const double t_lapack = best_seconds(3, [&] {
            theirs = a0;
            int info = 0;
            dpptrf_("L", &m, theirs.data(), &info, 1);
            if (info != 0) std::abort();
        });
        double dmax = 0;
        // Entry by entry, which works because both factors use the same packed lower layout.
        for (size_t i = 0; i < ours.size(); ++i) dmax = std::fmax(dmax, std::fabs(ours[i] - theirs[i]) / std::fabs(theirs[i]));
        std::vector<double> b(m, 1.0), c(m, 1.0);
        const double s_ours = best_seconds(20, [&] {
            // The solve replaces the right-hand side by the solution, so it is reset to ones in
            // each pass.
            b.assign(m, 1.0);
            korvane::blas::pptrs_lower(m, 1, ours.data(), b.data(), m);
        });
        const double s_lapack = best_seconds(20, [&] {
            c.assign(m, 1.0);
            int info = 0, nr = 1;
            dpptrs_("L", &m, &nr, theirs.data(), c.data(), &m, &info, 1);
        });
        std::printf("order %5d: factor %8.2f ms, LAPACK %8.2f ms (largest relative difference %.1e); "
                    "solve %7.3f ms, LAPACK %7.3f ms\n",
                    m, 1e3 * t_ours, 1e3 * t_lapack, dmax, 1e3 * s_ours, 1e3 * s_lapack);
    }
    return sink == 42.0;
}
