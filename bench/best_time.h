// Wall time, least wall time of repeated calls and digests of results, for
// the benchmark drivers.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korvane::bench {

// Seconds on the wall clock.
inline double wall() { return omp_get_wtime(); }

// FNV-1a over the bits of x: equal digests, equal bits.
inline std::uint64_t digest(const std::vector<double> &x) {
    std::uint64_t h = 1469598103934665603ull;
    for (double v : x) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int k = 0; k < 8; ++k) h = (h ^ ((bits >> (8 * k)) & 0xff)) * 1099511628211ull;
    }
    return h;
}

// Least wall time of repeats calls of f, in milliseconds.
template <class F> double best_ms(int repeats, const F &f) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const double t0 = omp_get_wtime();
        f();
        best = std::min(best, omp_get_wtime() - t0);
    }
    return 1e3 * best;
}

}  // namespace korvane::bench
