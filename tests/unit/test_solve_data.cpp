// The table of solve-phase copies: entries are found by their hierarchy,
// replaced, and released with it by the release of the chain.
#include <gtest/gtest.h>

#include <memory>

#include "core/chain.h"
#include "core/records.h"
#include "core/solve_data.h"

namespace {

TEST(SolveData, EntriesFollowTheirHierarchy) {
    int a = 0, b = 0;
    EXPECT_EQ(korvane::solve_data_find(&a), nullptr);
    auto data = std::make_unique<korvane::HierarchySolveData>();
    data->levels.resize(3);
    korvane::HierarchySolveData *entered = korvane::solve_data_attach(&a, std::move(data));
    EXPECT_EQ(korvane::solve_data_find(&a), entered);
    EXPECT_EQ(korvane::solve_data_find(&b), nullptr);
    EXPECT_EQ(entered->levels.size(), 3u);
    korvane::solve_data_attach(&a, std::make_unique<korvane::HierarchySolveData>());
    EXPECT_EQ(korvane::solve_data_find(&a)->levels.size(), 0u);
    korvane::solve_data_release(&a);
    EXPECT_EQ(korvane::solve_data_find(&a), nullptr);
    korvane::solve_data_release(&a);  // twice is harmless
}

TEST(SolveData, ReleasedWithTheChain) {
    LevelRecord first;
    first.nlev = 0;
    korvane::solve_data_attach(&first, std::make_unique<korvane::HierarchySolveData>());
    DSPDAMGdelete(CsrMatrix(), &first, nullptr);
    EXPECT_EQ(korvane::solve_data_find(&first), nullptr);
}

}  // namespace
