// The parallel loop form: every index is visited exactly once, in chunks
// that are contiguous, for any thread count, and short ranges stay serial.
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "core/parallel.h"

namespace {

using korvane::par::Int;

TEST(ParallelLoops, ChunksCoverTheRangeOnceForAnyThreadCount) {
    const int saved = omp_get_max_threads();
    for (int t : {1, 2, 3, 4, 7}) {
        omp_set_num_threads(t);
        for (Int n : {Int(0), Int(1), Int(5), Int(63), Int(64), Int(1000), Int(4097)}) {
            std::vector<int> seen(static_cast<std::size_t>(n), 0);
            korvane::par::for_chunks(n, 16, [&](Int begin, Int end) {
                ASSERT_LT(begin, end);
                for (Int i = begin; i < end; ++i) ++seen[static_cast<std::size_t>(i)];
            });
            for (Int i = 0; i < n; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], 1) << "t " << t << " n " << n;
        }
    }
    omp_set_num_threads(saved);
}

TEST(ParallelLoops, ShortRangesRunInTheCallingThread) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(4);
    EXPECT_EQ(korvane::par::threads_for(31, 16), 1);
    EXPECT_EQ(korvane::par::threads_for(32, 16), 2);
    EXPECT_EQ(korvane::par::threads_for(1 << 20, 16), 4);
    int calls = 0;
    korvane::par::for_chunks(31, 16, [&](Int begin, Int end) {
        EXPECT_EQ(omp_in_parallel(), 0);
        EXPECT_EQ(begin, 0);
        EXPECT_EQ(end, 31);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    omp_set_num_threads(saved);
}

}  // namespace
