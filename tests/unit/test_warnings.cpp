// The library's warning switches: a host query asked at most once per
// warning and call, forgotten by the next call, and a silenced warning that
// prints nothing while the computation stays the same.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/warnings.h"
#include "test_complete_kernel_run.h"

using namespace korvane;
using namespace korvane::test;

namespace {

int queries = 0;
std::string turned_off;  // the identifier the fake host reports off

bool fake_host(const char *identifier) {
    ++queries;
    return turned_off != identifier;
}

}  // namespace

TEST(Warnings, IdentifiersAreDistinctAndNamespaced) {
    std::set<std::string> seen;
    for (int k = 0; k < static_cast<int>(Warning::Count); ++k) {
        const std::string id = warning_identifier(static_cast<Warning>(k));
        EXPECT_EQ(id.rfind("korvane:", 0), 0u) << id;
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
    EXPECT_EQ(std::string(warning_identifier(Warning::NonSymmetric)), "korvane:nonSymmetric");
}

TEST(Warnings, HostAskedOncePerCallAndWarning) {
    EXPECT_TRUE(warning_enabled(Warning::CycleDropped));  // no host: every warning prints
    turned_off = "korvane:cycleDropped";
    queries = 0;
    {
        WarningScope call(fake_host);
        for (int i = 0; i < 100; ++i) {
            EXPECT_FALSE(warning_enabled(Warning::CycleDropped));
            EXPECT_TRUE(warning_enabled(Warning::IterationLimit));
        }
        EXPECT_EQ(queries, 2);
    }
    EXPECT_TRUE(warning_enabled(Warning::CycleDropped));
    // the next call asks again: the caller may have switched in between
    turned_off = "korvane:iterationLimit";
    {
        WarningScope call(fake_host);
        EXPECT_TRUE(warning_enabled(Warning::CycleDropped));
        EXPECT_FALSE(warning_enabled(Warning::IterationLimit));
        EXPECT_EQ(queries, 4);
    }
    turned_off.clear();
}

// The complete kernel's shift warning goes, its report line and the factor
// stay.
TEST(Warnings, SilencedZeroPivotShiftPrintsNothingAndFactorsTheSame) {
    const Csr A = csr_from_rows({{{1, 3.0}}, {}});
    const KernelRun<double> loud = run_kernel<double>(A, A.n, 0.0, DROPTYPE | IMPROVED | ENSURESPD);
    ASSERT_NE(loud.out.find("zero pivots occured"), std::string::npos);
    turned_off = "korvane:zeroPivotsShifted";
    queries = 0;
    WarningScope call(fake_host);
    const KernelRun<double> quiet = run_kernel<double>(A, A.n, 0.0, DROPTYPE | IMPROVED | ENSURESPD);
    turned_off.clear();
    EXPECT_EQ(quiet.out, "Dmin=  3.3333E-01, Dmax=  1.0000E+00\n");
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(quiet.ierr, loud.ierr);
    EXPECT_EQ(quiet.alu, loud.alu);
    EXPECT_EQ(quiet.jlu, loud.jlu);
}
