// The thread count of a test: set for the scope of a ThreadCount (or left
// as it is) and the caller's count back at its end.
#pragma once

#include <omp.h>

namespace korvane::test {

struct ThreadCount {
    int saved = omp_get_max_threads();
    ThreadCount() = default;
    explicit ThreadCount(int t) { omp_set_num_threads(t); }
    ThreadCount(const ThreadCount &) = delete;
    ThreadCount &operator=(const ThreadCount &) = delete;
    ~ThreadCount() { omp_set_num_threads(saved); }
};

}  // namespace korvane::test
