/*
 * Pins the text NumberFormat gives a double: the shortest digits that still tell the value apart,
 * and a second form that drops the point zero of whole numbers.
 */
#include "foundation/NumberFormat.h"

#include <gtest/gtest.h>

namespace selvy {

TEST(NumberFormat, WritesShortestTextLikeThePlatform)
{
    // Several rows pin where the exponent starts: 0.0001 and 1e15 are written out, 0.00001 and
    // 1e20 are not.
    const std::pair<double, const char*> cases[] = {
        {120.0, "120.0"},   {0.25, "0.25"},      {-3.0, "-3.0"},           {0.0001, "0.0001"},
        {0.00001, "1e-05"}, {1.5e-7, "1.5e-07"}, {123.456, "123.456"},     {0.1, "0.1"},
        {1e15, "1000000000000000.0"},            {1e20, "1e+20"},          {0.0, "0.0"},
        {2.0 / 3.0, "0.6666666666666666"},       {-0.00002, "-2e-05"},     {1e100, "1e+100"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(NumberFormat::shortest(value), text) << value;
}

TEST(NumberFormat, TrimmedDropsOnlyAWholeNumbersPointZero)
{
    EXPECT_EQ(NumberFormat::shortestTrimmed(120.0), "120");
    // Negative zero loses its sign as well.
    EXPECT_EQ(NumberFormat::shortestTrimmed(-0.0), "0");
    EXPECT_EQ(NumberFormat::shortestTrimmed(99.5), "99.5");
    EXPECT_EQ(NumberFormat::shortestTrimmed(1e-05), "1e-05");
    EXPECT_EQ(NumberFormat::shortestTrimmed(100.05), "100.05");
}

}  // namespace selvy
