/*
 * Exercises the allocation wrappers, the machine constants, the CPU timer and the global record
 * slots through their public calls. The allocation tests share one contract: a size of zero yields
 * null silently, while a request that can't be met prints a message to standard error and throws
 * korvane::AllocError with the same text. Standard error is therefore captured around such calls,
 * and each capture is closed before the next begins. Blocks are handed back through FRee, except
 * where ReAlloc to size zero has already released them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/runtime.h"

// Null stands for an empty request here, not for a failure, which throws instead. FRee returns
// null too, so a caller can free a pointer and clear it in one assignment.
TEST(Runtime, ZeroSizesGiveNullWithoutMessage) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MAlloc(0, "t:a"), nullptr);
    EXPECT_EQ(CAlloc(0, 8, "t:b"), nullptr);
    EXPECT_EQ(ReAlloc(nullptr, 0, "t:c"), nullptr);
    void *p = MAlloc(16, "t:d");
    EXPECT_EQ(ReAlloc(p, 0, "t:e"), nullptr);  // releases the block
    EXPECT_EQ(FRee(nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Runtime, ReAllocKeepsContentsAndCAllocZeroes) {
    auto *z = static_cast<std::int64_t *>(CAlloc(10, 8, "t:z"));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(z[i], 0);
    for (int i = 0; i < 10; ++i) z[i] = i * 7;
    // Growth from 80 to 8000 bytes; only the first ten values are compared, because nothing is
    // expected of the added part.
    z = static_cast<std::int64_t *>(ReAlloc(z, 1000 * 8, "t:z"));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(z[i], i * 7);
    EXPECT_EQ(FRee(z), nullptr);
    auto *m = static_cast<char *>(ReAlloc(nullptr, 5, "t:m"));  // like MAlloc
    ASSERT_NE(m, nullptr);
    FRee(m);
}

// The real work buffer starts half a page off the other large blocks, also
// after it grows; its contents move with it and CAlloc zeroes it.
TEST(Runtime, WorkBufferStartsHalfAPageOffOtherLargeBlocks) {
    const std::int64_t big = std::int64_t(64) << 20;  // beyond any heap threshold
    auto page_offset = [](const void *p) { return reinterpret_cast<std::uintptr_t>(p) % 4096; };
    void *plain = MAlloc(big, "t:alu");
    // Same size and same function as the block above, so the label is the only argument that tells
    // the two requests apart.
    auto *work = static_cast<double *>(MAlloc(big, "spdAMGfactor:dbuff"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(work, nullptr);
    // Adding 4096 keeps the difference positive when the work block has the smaller offset:
    // offsets 2064 for plain and 16 for work give (16 + 4096 - 2064) % 4096 = 2048.
    EXPECT_EQ((page_offset(work) + 4096 - page_offset(plain)) % 4096, 2048u);
    for (int i = 0; i < 1000; ++i) work[i] = i + 0.5;
    work = static_cast<double *>(ReAlloc(work, 2 * big, "spdAMGsolver:dbuff"));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(work[i], i + 0.5);
    EXPECT_EQ((page_offset(work) + 4096 - page_offset(plain)) % 4096, 2048u);
    EXPECT_EQ(FRee(work), nullptr);
    auto *zeroed = static_cast<double *>(CAlloc(big / 8, 8, "perm...:param->dbuff"));
    EXPECT_EQ(zeroed[0], 0.0);
    // The last element shows that zeroing covers the full length although the start is shifted.
    EXPECT_EQ(zeroed[big / 8 - 1], 0.0);
    EXPECT_EQ((page_offset(zeroed) + 4096 - page_offset(plain)) % 4096, 2048u);
    FRee(zeroed);
    FRee(plain);
}

// A failed allocation prints the exact message and throws; it never exits.
TEST(Runtime, FailedAllocationThrowsWithExactMessage) {
    const std::int64_t huge = std::int64_t(1) << 62;
    for (int which = 0; which < 3; ++which) {
        testing::internal::CaptureStderr();
        // Stays empty if the call returns normally, so a missing exception fails the comparison
        // with the expected text.
        std::string thrown;
        try {
            if (which == 0) MAlloc(huge, "spdAMGfactor:jlu");
            // huge / 8 elements of 8 bytes make 2^62 bytes again, so all three calls must report
            // the same number.
            if (which == 1) CAlloc(huge / 8, 8, "spdAMGfactor:jlu");
            if (which == 2) {
                void *keep = MAlloc(64, "t:keep");
                std::memset(keep, 0x5a, 64);
                try {
                    ReAlloc(keep, huge, "spdAMGfactor:jlu");
                } catch (...) {
                    // the old block stays valid
                    EXPECT_EQ(static_cast<unsigned char *>(keep)[63], 0x5a);
                    // After a failed ReAlloc the caller still owns the old block and has to free
                    // it before the exception travels on.
                    FRee(keep);
                    throw;
                }
            }
        } catch (const korvane::AllocError &e) {
            thrown = e.what();
        }
        const std::string expected =
            "Mem. alloc. ERROR in spdAMGfactor:jlu. Requested bytes: " + std::to_string(huge) + " bytes\n";
        EXPECT_EQ(thrown, expected) << which;
        // (a sanitizer may print its own warning first)
        const std::string err = testing::internal::GetCapturedStderr();
        // Guards the subtraction below: with a shorter text the unsigned difference would wrap and
        // substr would throw.
        ASSERT_GE(err.size(), expected.size()) << which;
        EXPECT_EQ(err.substr(err.size() - expected.size()), expected) << which;
    }
}

TEST(Runtime, CheckedBytesRefusesOverflow) {
    testing::internal::CaptureStderr();
    // 2^61 doubles need 2^64 bytes, which wraps to 0 in 64 bits; unchecked, the request would look
    // like an empty one and give null.
    EXPECT_THROW(korvane::alloc_array<double>(std::int64_t(1) << 61, "t:overflow"), korvane::AllocError);
    EXPECT_THROW(korvane::alloc_array<double>(-1, "t:negative"), korvane::AllocError);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(korvane::alloc_array<double>(0, "t:zero"), nullptr);
}

TEST(Runtime, MachineEpsilon) {
    EXPECT_EQ(dgeteps(), std::ldexp(1.0, -52));
    EXPECT_EQ(sgeteps(), std::ldexp(1.0f, -23));
}

TEST(Runtime, CpuTimeIsMonotone) {
    float u0, s0, u1, s1;
    evaluate_time(&u0, &s0);
    // volatile keeps the compiler from dropping the loop, whose only purpose is to use CPU time
    // between the two readings.
    volatile double x = 0;
    for (int i = 0; i < 20000000; ++i) x = x + std::sqrt(static_cast<double>(i));
    evaluate_time(&u1, &s1);
    EXPECT_GE(u1, u0);
    EXPECT_GE(s1, s0);
    EXPECT_GE(u0, 0.0f);
}

TEST(Runtime, GlobalsRoundTripPerThreadSlot) {
    TimingRecord t{}, tr;
    MemoryRecord m{}, mr;
    // a slot never written reads zeros (slot 1 belongs to a thread that never runs)
    for (int i = 0; i < 10; ++i) EXPECT_EQ(KORVANE_secnds[1].t[i], 0.0);
    // The small addend matters only for i = 0, where it makes the entry 1e-300 instead of zero;
    // the memory values below lie above 2^40, so a 32-bit copy would lose them.
    for (int i = 0; i < 10; ++i) t.t[i] = 0.1 * i + 1e-300;
    for (int i = 0; i < 12; ++i) m.m[i] = (std::int64_t(1) << 40) + i;
    write_globals(&t, &m);
    read_globals(&tr, &mr);
    EXPECT_EQ(std::memcmp(&t, &tr, sizeof t), 0);
    EXPECT_EQ(std::memcmp(&m, &mr, sizeof m), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(KORVANE_mem[1].m[i], 0);
    korvane_dummy_000();
}
