/*
 * Checks how a name is split into its text and trailing number, and how names are ordered by these
 * two parts. The split is compared as a pair of text and optional number, and the ordering is
 * asked in both directions where equality matters.
 */
#include "cuenames/NumberedNames.h"

#include <gtest/gtest.h>

namespace selvy {

using cuenames::TrailingNumber;

TEST(NumberedNames, SplitsANumberSeparatedByWhiteSpace)
{
    // Blanks decide the split: "12" stays a name, while " 12" is an empty name with the number 12.
    // An overlong number is still cut off the name, although no value comes back.
    const std::vector<std::pair<std::string, TrailingNumber>> cases = {
        {"VERSE 2", {"VERSE", 2}},
        {"VERSE2", {"VERSE2", std::nullopt}},
        {"VERSE", {"VERSE", std::nullopt}},
        {"Pre Chorus   12", {"Pre Chorus", 12}},
        {"  VERSE\t007", {"VERSE", 7}},
        {"VERSE 2 3", {"VERSE 2", 3}},
        {"VERSE 2a", {"VERSE 2a", std::nullopt}},
        {"VERSE -2", {"VERSE -2", std::nullopt}},
        {"VERSE 99999999999999999999", {"VERSE", std::nullopt}},  // too long for 64 bits
        {"VERSE \xD9\xA3", {"VERSE", std::nullopt}},               // an Arabic-Indic digit is no number
        {"12", {"12", std::nullopt}},
        {" 12", {"", 12}},
        {"", {"", std::nullopt}},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(cuenames::trailingNumber(name), expected) << name;
}

TEST(NumberedNames, UnnumberedNamesComeFirstThenNumbersThenFinderOrder)
{
    using cuenames::numberedNameOrder;
    EXPECT_TRUE(numberedNameOrder("VERSE", "CHORUS 1"));
    EXPECT_FALSE(numberedNameOrder("CHORUS 1", "VERSE"));
    // The number outranks the text: 2 comes before 10 although CHORUS sorts before VERSE.
    EXPECT_TRUE(numberedNameOrder("VERSE 2", "CHORUS 10"));
    EXPECT_TRUE(numberedNameOrder("CHORUS 1", "VERSE 1"));
    EXPECT_TRUE(numberedNameOrder("CHORUS", "VERSE"));
    EXPECT_TRUE(numberedNameOrder("VERSE2", "VERSE10"));  // both unnumbered: digits by value
    // Neither name comes before the other, so case alone makes no difference to a sort.
    EXPECT_FALSE(numberedNameOrder("verse", "VERSE"));
    EXPECT_FALSE(numberedNameOrder("VERSE", "verse"));
}

}  // namespace selvy
