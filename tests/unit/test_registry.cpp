// Registry of live preconditioners: pairs are found only as registered, never
// after removal, and handles are never reused.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "core/registry.h"

using korvane::RegistryHandles;
using korvane::registry_lookup;
using korvane::registry_register;
using korvane::registry_remove;
using korvane::registry_size;

namespace {

// Distinct addresses that are never dereferenced.
char g_records[8][16];

TEST(Registry, RegisterLookupRemove) {
    const std::size_t before = registry_size();
    RegistryHandles h = registry_register(g_records[0], g_records[1]);
    EXPECT_NE(h.ptr, h.param);
    EXPECT_EQ(registry_size(), before + 1);

    void *level = nullptr, *params = nullptr;
    ASSERT_TRUE(registry_lookup(h.ptr, h.param, &level, &params));
    EXPECT_EQ(level, g_records[0]);
    EXPECT_EQ(params, g_records[1]);

    EXPECT_TRUE(registry_remove(h.ptr, h.param));
    EXPECT_EQ(registry_size(), before);
    level = params = g_records[7];
    EXPECT_FALSE(registry_lookup(h.ptr, h.param, &level, &params));
    EXPECT_EQ(level, g_records[7]);  // outputs untouched on a miss
    EXPECT_EQ(params, g_records[7]);
    EXPECT_FALSE(registry_remove(h.ptr, h.param));  // second release refused
}

TEST(Registry, PairMustMatchAsRegistered) {
    RegistryHandles a = registry_register(g_records[0], g_records[1]);
    RegistryHandles b = registry_register(g_records[2], g_records[3]);
    void *level = nullptr;
    // mixed, swapped, half-zero and fabricated pairs are all unknown
    const std::uint64_t bad[][2] = {{a.ptr, b.param}, {b.ptr, a.param}, {a.param, a.ptr},
                                    {a.ptr, 0},       {0, a.param},      {0, 0},
                                    {a.ptr + 2, a.param + 2 + 1000000}};
    for (const auto &pair : bad) {
        EXPECT_FALSE(registry_lookup(pair[0], pair[1], &level, nullptr)) << pair[0] << " " << pair[1];
        EXPECT_FALSE(registry_remove(pair[0], pair[1]));
    }
    // the addresses themselves are not handles
    EXPECT_FALSE(registry_lookup(reinterpret_cast<std::uintptr_t>(g_records[0]),
                                 reinterpret_cast<std::uintptr_t>(g_records[1]), &level, nullptr));
    EXPECT_TRUE(registry_lookup(a.ptr, a.param, nullptr, nullptr));
    EXPECT_TRUE(registry_lookup(b.ptr, b.param, &level, nullptr));
    EXPECT_EQ(level, g_records[2]);
    EXPECT_TRUE(registry_remove(a.ptr, a.param));
    EXPECT_TRUE(registry_lookup(b.ptr, b.param, nullptr, nullptr));  // b unaffected
    EXPECT_TRUE(registry_remove(b.ptr, b.param));
}

TEST(Registry, RefusesNullAndDuplicateRecords) {
    EXPECT_THROW(registry_register(nullptr, g_records[1]), std::invalid_argument);
    EXPECT_THROW(registry_register(g_records[0], nullptr), std::invalid_argument);
    const std::size_t before = registry_size();
    RegistryHandles h = registry_register(g_records[4], g_records[5]);
    EXPECT_THROW(registry_register(g_records[4], g_records[6]), std::invalid_argument);
    EXPECT_THROW(registry_register(g_records[6], g_records[5]), std::invalid_argument);
    EXPECT_EQ(registry_size(), before + 1);
    EXPECT_TRUE(registry_remove(h.ptr, h.param));
}

TEST(Registry, HandlesNeverReusedForSameAddresses) {
    // A released preconditioner whose addresses are reused by a new one must
    // not come back to life through its old handles.
    std::set<std::uint64_t> seen;
    RegistryHandles first{};
    for (int k = 0; k < 100; ++k) {
        RegistryHandles h = registry_register(g_records[0], g_records[1]);
        if (k == 0) first = h;
        EXPECT_TRUE(seen.insert(h.ptr).second);
        EXPECT_TRUE(seen.insert(h.param).second);
        ASSERT_TRUE(registry_remove(h.ptr, h.param));
    }
    RegistryHandles now = registry_register(g_records[0], g_records[1]);
    EXPECT_FALSE(registry_lookup(first.ptr, first.param, nullptr, nullptr));
    EXPECT_TRUE(registry_remove(now.ptr, now.param));
}

}  // namespace
