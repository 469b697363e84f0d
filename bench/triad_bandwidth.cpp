// Memory bandwidth of this machine, as the benchmark's per-iteration limit
// uses it: the triad a(i) = b(i) + s c(i) over three arrays far larger than
// the caches, split among the threads in the library's contiguous chunks
// (core/parallel.h), best of several passes. Bytes counted: 24 per entry
// (two reads and one write of 8 bytes; the cache's read of a before it is
// written is not counted, as the benchmark's byte count of an iteration
// does not count it either).
//   triad_bandwidth [threads ...]     (default: the count OpenMP offers)
// prints one line "threads T GB/s X" per count.
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "best_time.h"
#include "core/parallel.h"

namespace {

using korvane::par::Int;

constexpr Int kEntries = Int(1) << 24;  // 128 MB per array, 16 times an 8 MB L3 cache in all three
constexpr Int kGrain = Int(1) << 16;
constexpr int kPasses = 10;

double triad_gbs(int threads, double *a, double *b, double *c) {
    omp_set_num_threads(threads);
    const double s = 3.0;
    // the first touch by the same chunks that the passes use
    korvane::par::for_chunks(kEntries, kGrain, [&](Int lo, Int hi) {
        for (Int i = lo; i < hi; ++i) {
            a[i] = 0.0;
            b[i] = 1.0;
            c[i] = 2.0;
        }
    });
    const double ms = korvane::bench::best_ms(kPasses, [&] {
        korvane::par::for_chunks(kEntries, kGrain, [&](Int lo, Int hi) {
            for (Int i = lo; i < hi; ++i) a[i] = b[i] + s * c[i];
        });
    });
    if (a[kEntries / 2] != 7.0) std::fprintf(stderr, "triad_bandwidth: wrong triad result\n");
    return 24.0 * static_cast<double>(kEntries) / (ms * 1e6);
}

}  // namespace

int main(int argc, char **argv) {
    std::unique_ptr<double[]> a(new double[kEntries]), b(new double[kEntries]), c(new double[kEntries]);
    const int offered = omp_get_max_threads();
    if (argc < 2) {
        std::printf("threads %d GB/s %.2f\n", offered, triad_gbs(offered, a.get(), b.get(), c.get()));
        return 0;
    }
    for (int k = 1; k < argc; ++k) {
        const int t = std::atoi(argv[k]);
        if (t < 1) {
            std::fprintf(stderr, "usage: triad_bandwidth [threads ...]\n");
            return 1;
        }
        std::printf("threads %d GB/s %.2f\n", t, triad_gbs(t, a.get(), b.get(), c.get()));
    }
    return 0;
}
