/*
 * Compares the fixed-width number formatters with literal strings, covering rounding carries,
 * exponents of three digits, non-finite values and fields that are too narrow. Results are
 * right-aligned, and a number that does not fit turns the whole field into asterisks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/eformat.h"

using korvane::format_e;
using korvane::format_i;

namespace {

struct ECase {
    double x;
    const char *expect;
};

}  // namespace

// The 12-character field with four decimals of the console lines.
TEST(EFormat, ScientificFieldTable) {
    // Rounding can change the form of the exponent: 9.99996e99 rounds to 10.0000e99, hence 1.0000
    // with exponent 100, and the third digit takes the place of the E. The field stays 12 wide.
    const double inf = std::numeric_limits<double>::infinity();
    const ECase cases[] = {
        {0.0, "  0.0000E+00"},
        {0.5, "  5.0000E-01"},
        {-0.5, " -5.0000E-01"},
        {1.0, "  1.0000E+00"},
        {123456.0, "  1.2346E+05"},
        {-0.000123449, " -1.2345E-04"},
        {9.99996, "  1.0000E+01"},           // carry into the exponent
        {-9.99996e-10, " -1.0000E-09"},      // carry towards a smaller magnitude exponent
        {9.99994, "  9.9999E+00"},           // no carry just below
        {1e-99, "  1.0000E-99"},
        {9.99996e-100, "  1.0000E-99"},      // carry leaves the three-digit range
        {9.99996e98, "  1.0000E+99"},
        {9.99996e99, "  1.0000+100"},        // carry enters the three-digit range
        {1e100, "  1.0000+100"},
        {-2.5e-150, " -2.5000-150"},
        {std::numeric_limits<double>::max(), "  1.7977+308"},
        {std::numeric_limits<double>::denorm_min(), "  4.9407-324"},
        {static_cast<double>(0.1f), "  1.0000E-01"},
        {inf, "    Infinity"},
        {-inf, "   -Infinity"},
        {std::nan(""), "         NaN"},
    };
    for (const ECase &c : cases) EXPECT_EQ(format_e(c.x), c.expect) << c.x;
}

// -1.0000+100 has 11 characters, so width 11 just holds it and width 10 overflows.
TEST(EFormat, OtherWidthsAndOverflow) {
    EXPECT_EQ(format_e(-1e100, 11, 4), "-1.0000+100");
    EXPECT_EQ(format_e(-1e100, 10, 4), "**********");
    EXPECT_EQ(format_e(3.14159, 9, 2), " 3.14E+00");
    EXPECT_EQ(format_e(2.5e7, 8, 1), " 2.5E+07");
    EXPECT_EQ(format_e(-7.0, 4, 0), "****");
}

// The sign takes up a position: 9999 fills four characters, while -1000 needs five and overflows.
TEST(EFormat, IntegerField) {
    EXPECT_EQ(format_i(3, 4), "   3");
    EXPECT_EQ(format_i(0, 4), "   0");
    EXPECT_EQ(format_i(-12, 4), " -12");
    EXPECT_EQ(format_i(9999, 4), "9999");
    EXPECT_EQ(format_i(10000, 4), "****");
    EXPECT_EQ(format_i(-1000, 4), "****");
}
