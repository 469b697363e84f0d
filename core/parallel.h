// The library's threads: how many its parallel loops use, and the loop forms
// they run in. Every parallel loop of the library goes through here, so
// that the rules live in one place:
// - a loop splits its range into contiguous chunks, one per thread, and
//   each chunk's work must not depend on which thread runs it or on how
//   the range was split (reductions use the fixed blocks of
//   core/fixed_order.h, never a per-thread partial sum), so that results are
//   the same for every thread count;
// - a range shorter than the loop's grain runs in the calling thread,
//   without entering a parallel region.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstdint>

namespace korvane::par {

using Int = std::int64_t;

// Threads the library's parallel loops use: the count OpenMP offers the
// calling thread (OMP_NUM_THREADS where set, else the processors the
// process may run on).
inline int threads() { return omp_get_max_threads(); }

// Threads worth using on n items of which each thread should get at least
// grain: 1 for a short range.
inline int threads_for(Int n, Int grain) {
    const int t = threads();
    if (t <= 1 || grain <= 0 || n < 2 * grain) return 1;
    const Int useful = n / grain;
    return useful < t ? static_cast<int>(useful) : t;
}

// Calls body(begin, end) on contiguous chunks that cover [0, n), each chunk
// on one thread; body must be safe to run concurrently on disjoint chunks.
template <class Body> void for_chunks(Int n, Int grain, const Body &body) {
    const int t = threads_for(n, grain);
    if (t <= 1) {
        if (n > 0) body(Int(0), n);
        return;
    }
#pragma omp parallel num_threads(t)
    {
        const Int id = omp_get_thread_num(), nt = omp_get_num_threads();
        const Int begin = n * id / nt, end = n * (id + 1) / nt;
        if (begin < end) body(begin, end);
    }
}

// Runs the steps s = 0..nsteps-1 one after the other, all in one parallel
// region with a barrier between two steps (no fork and join per step). Step
// s covers the items [start[s], start[s+1]), which must not depend on one
// another; body(begin, end) is called on contiguous chunks of a step, each
// on one thread. A step gets one thread per grain items, at most nthreads;
// two steps in a row that run on one thread need no barrier between them.
// nthreads <= 1 runs every step in the calling thread.
template <class Body> void for_steps(Int nsteps, const Int *start, Int grain, int nthreads, const Body &body) {
    if (nsteps <= 0) return;
    if (nthreads <= 1 || grain <= 0) {
        for (Int s = 0; s < nsteps; ++s)
            if (start[s] < start[s + 1]) body(start[s], start[s + 1]);
        return;
    }
    auto users = [&](Int s, Int nt) {
        const Int use = (start[s + 1] - start[s]) / grain;
        return use < 1 ? Int(1) : (use < nt ? use : nt);
    };
#pragma omp parallel num_threads(nthreads)
    {
        const Int id = omp_get_thread_num(), nt = omp_get_num_threads();
        Int use = users(0, nt);
        for (Int s = 0; s < nsteps; ++s) {
            const Int b = start[s], len = start[s + 1] - b;
            if (id < use) {
                const Int lo = b + len * id / use, hi = b + len * (id + 1) / use;
                if (lo < hi) body(lo, hi);
            }
            if (s + 1 == nsteps) break;
            const Int next = users(s + 1, nt);
            // every thread takes the same decision, so all meet at each barrier
            if (use > 1 || next > 1) {
#pragma omp barrier
            }
            use = next;
        }
    }
}

// Copies n items from src to the separate array dst, in chunks of at least
// grain items, each on one thread. A fresh dst is first touched by the
// threads too, so that the kernel's zeroing of its pages is shared as well.
template <class T> void copy(const T *src, Int n, T *dst, Int grain = Int(1) << 16) {
    for_chunks(n, grain, [&](Int begin, Int end) { std::copy(src + begin, src + end, dst + begin); });
}

}  // namespace korvane::par
