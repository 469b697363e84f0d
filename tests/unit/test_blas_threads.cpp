// The BLAS thread guard: one thread inside a OneBlasThread, and the
// caller's count back after it, also when the scope is left by an
// exception or from inside a nested guard.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/blas_threads.h"

using korvane::blas_thread_count;
using korvane::OneBlasThread;
using korvane::set_blas_thread_count;

namespace {

// Sets the count for a test and gives the one found back afterwards.
struct CountForTest {
    int before = blas_thread_count();
    explicit CountForTest(int k) { set_blas_thread_count(k); }
    ~CountForTest() { set_blas_thread_count(before > 0 ? before : 1); }
};

}  // namespace

TEST(BlasThreads, OneThreadInsideAndTheCallersCountAfter) {
    if (blas_thread_count() == 0) {
        // a BLAS without the controls: the guard changes nothing
        { const OneBlasThread guard; }
        EXPECT_EQ(blas_thread_count(), 0);
        return;
    }
    for (const int caller : {1, 3}) {
        const CountForTest count(caller);
        ASSERT_EQ(blas_thread_count(), caller);
        {
            const OneBlasThread guard;
            EXPECT_EQ(blas_thread_count(), 1);
            {
                const OneBlasThread nested;
                EXPECT_EQ(blas_thread_count(), 1);
            }
            EXPECT_EQ(blas_thread_count(), 1);
        }
        EXPECT_EQ(blas_thread_count(), caller);
        try {
            const OneBlasThread guard;
            throw std::runtime_error("failure inside the guard");
        } catch (const std::runtime_error &) {
        }
        EXPECT_EQ(blas_thread_count(), caller);
    }
}
