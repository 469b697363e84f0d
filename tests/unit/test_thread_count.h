// The thread count of a test: set for the scope of a ThreadCount (or left
// as it is) and the caller's count back at its end; and the parallel form
// of timed choices forced for the scope of a SweepsBySets.
#pragma once

#include <omp.h>

#include "core/parallel.h"

namespace korvane::test {

struct ThreadCount {
    int saved = omp_get_max_threads();
    ThreadCount() = default;
    explicit ThreadCount(int t) { omp_set_num_threads(t); }
    ThreadCount(const ThreadCount &) = delete;
    ThreadCount &operator=(const ThreadCount &) = delete;
    ~ThreadCount() { omp_set_num_threads(saved); }
};

// Work that picks its serial or parallel form by the measured times (the
// level sweeps, say) takes the parallel form whenever it has the threads
// for it, for the life of the guard.
struct SweepsBySets {
    SweepsBySets() { par::TimedChoice::force(par::TimedChoice::Form::kParallel); }
    ~SweepsBySets() { par::TimedChoice::force(par::TimedChoice::Form::kTimed); }
    SweepsBySets(const SweepsBySets &) = delete;
    SweepsBySets &operator=(const SweepsBySets &) = delete;
};

}  // namespace korvane::test
