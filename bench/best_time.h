// Least wall time of repeated calls, for the benchmark drivers.
#pragma once

#include <omp.h>

#include <algorithm>

namespace korvane::bench {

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
