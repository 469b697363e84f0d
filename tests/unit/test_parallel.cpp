// The parallel loop form: every index is visited exactly once, in chunks
// that are contiguous, for any thread count, and short ranges stay serial.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <thread>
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

// The chunked copy: every item in its place for every thread count, with
// chunks shorter than the range.
TEST(ParallelLoops, CopyPutsEveryItemInItsPlace) {
    const int saved = omp_get_max_threads();
    std::vector<Int> src(100003);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<Int>(i * 7 + 3);
    for (int t : {1, 3, 4}) {
        omp_set_num_threads(t);
        for (Int n : {Int(0), Int(17), Int(100003)}) {
            std::vector<Int> dst(src.size(), -1);
            korvane::par::copy(src.data(), n, dst.data(), 1000);
            for (Int i = 0; i < static_cast<Int>(dst.size()); ++i)
                ASSERT_EQ(dst[static_cast<std::size_t>(i)], i < n ? src[static_cast<std::size_t>(i)] : -1)
                    << "t " << t << " n " << n << " i " << i;
        }
    }
    omp_set_num_threads(saved);
}

// Steps of uneven sizes (empty, shorter and longer than the grain): every
// item once, and no item before all items of the earlier steps are done.
TEST(ParallelLoops, StepsRunInOrderWithEveryItemOnce) {
    const std::vector<Int> sizes = {5, 0, 1, 300, 2, 2, 64, 1000, 3, 17, 0, 129};
    std::vector<Int> start(1, 0);
    for (Int s : sizes) start.push_back(start.back() + s);
    const Int nsteps = static_cast<Int>(sizes.size()), n = start.back();
    std::vector<Int> step_of(static_cast<std::size_t>(n));
    for (Int s = 0; s < nsteps; ++s)
        for (Int k = start[s]; k < start[s + 1]; ++k) step_of[static_cast<std::size_t>(k)] = s;
    for (int t : {1, 2, 3, 4, 7})
        for (Int grain : {Int(1), Int(16), Int(1 << 20)}) {
            std::vector<int> seen(static_cast<std::size_t>(n), 0);
            // done[s]: items of step s finished so far
            std::vector<Int> done(static_cast<std::size_t>(nsteps), 0);
            std::atomic<bool> ordered(true);
            korvane::par::for_steps(nsteps, start.data(), grain, t, [&](Int begin, Int end) {
                ASSERT_LT(begin, end);
                const Int s = step_of[static_cast<std::size_t>(begin)];
                ASSERT_EQ(step_of[static_cast<std::size_t>(end - 1)], s);  // a chunk stays in its step
                for (Int e = 0; e < s; ++e) {
                    Int d;
#pragma omp atomic read
                    d = done[static_cast<std::size_t>(e)];
                    if (d != sizes[static_cast<std::size_t>(e)]) ordered = false;
                }
                for (Int i = begin; i < end; ++i) ++seen[static_cast<std::size_t>(i)];
#pragma omp atomic
                done[static_cast<std::size_t>(s)] += end - begin;
            });
            EXPECT_TRUE(ordered.load()) << "t " << t << " grain " << grain;
            for (Int i = 0; i < n; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], 1) << "t " << t << " i " << i;
        }
}

// The timed choice alternates between the forms for its first four uses,
// then runs the faster one, with a probe of the slower one every 64th use
// where it took over twice as long; a forced form always runs.
TEST(TimedChoice, TakesTheFasterFormAndProbesTheOther) {
    using korvane::par::TimedChoice;
    TimedChoice choice;
    int serial = 0, parallel = 0;
    auto slow = [&] {
        ++serial;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    auto fast = [&] { ++parallel; };
    for (int k = 0; k < 66; ++k) choice.run(slow, fast);
    EXPECT_EQ(serial, 3);  // uses 1 and 3 (the first four alternate), then the probe of use 64
    EXPECT_EQ(parallel, 63);
    EXPECT_GT(choice.serial_seconds(), choice.parallel_seconds());
    TimedChoice::force(TimedChoice::Form::kSerial);
    for (int k = 0; k < 5; ++k) choice.run(slow, fast);
    TimedChoice::force(TimedChoice::Form::kTimed);
    EXPECT_EQ(serial, 8);
}

// Three forms: each twice in turn, then the fastest, with the others probed
// in turn; a forced parallel choice takes the widest form.
TEST(TimedChoice, ThreeFormsRunTheFastestAndProbeTheOthersInTurn) {
    using korvane::par::TimedChoice;
    TimedChoice choice(3);
    const double costs[] = {0.0015, 0.001, 0.0018};  // the middle form the fastest, none twice as slow
    std::vector<int> runs;
    for (int k = 0; k < 40; ++k) {
        const int f = choice.pick();
        runs.push_back(f);
        choice.record(f, costs[f]);
    }
    EXPECT_EQ(std::vector<int>(runs.begin(), runs.begin() + 6), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    // uses 16 and 32 probe form 0, then form 2; the rest take form 1
    for (int k = 6; k < 40; ++k) EXPECT_EQ(runs[k], k == 15 ? 0 : k == 31 ? 2 : 1) << "use " << k;
    TimedChoice::force(TimedChoice::Form::kParallel);
    EXPECT_EQ(choice.pick(), 2);
    TimedChoice::force(TimedChoice::Form::kTimed);
}

}  // namespace
