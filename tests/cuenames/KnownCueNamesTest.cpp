/*
 * Checks the list of known cue names and the text a cue name from a file is shown as. The first
 * test reads the whole list and then probes the lookup with single names. The second runs one
 * table row per test through shownCueName and compares the result exactly. The table sets names
 * that change beside near misses that must stay, so a rule that replaced dashes too freely would
 * fail here.
 */
#include "cuenames/KnownCueNames.h"

#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>

namespace selvy::cuenames {

TEST(KnownCueNames, HoldsEightyTwoDistinctUpperCaseNames)
{
    const auto& names = knownCueNames();
    EXPECT_EQ(names.size(), 82u);
    // A set drops duplicates, so a name listed twice would make it smaller than the list.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 82u);
    for (const std::string& name : names) EXPECT_EQ(name.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << name;
    EXPECT_TRUE(isKnownCueName("EXHORTAION"));
    EXPECT_TRUE(isKnownCueName("COUNTIN 6/8"));
    EXPECT_FALSE(isKnownCueName("chorus"));
    // A number added to a name does not make it known by itself.
    EXPECT_FALSE(isKnownCueName("CHORUS 6"));
}

// A family's files write a count-in's meter with "-"; the name is shown with its "/" again,
// and nothing else a dash may stand in is touched.
struct ShownCueCase {
    // Becomes the last part of the test's name, so it must be unique and hold no blanks or
    // punctuation.
    const char* name;
    const char* file;
    const char* shown;
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay beside
// ShownCueCase.
void PrintTo(const ShownCueCase& c, std::ostream* out)
{
    *out << c.name << " (\"" << c.file << "\")";
}

class ShownCueName : public ::testing::TestWithParam<ShownCueCase> {};

TEST_P(ShownCueName, GivesACountInItsSlashBackAndLeavesEveryOtherNameAsWritten)
{
    EXPECT_EQ(shownCueName(GetParam().file), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShownCueName,
    ::testing::Values(ShownCueCase{"FourFourFromItsFile", "COUNTIN 4-4", "COUNTIN 4/4"}, ShownCueCase{"SixEight", "COUNTIN 6-8", "COUNTIN 6/8"},
                      ShownCueCase{"AlreadyASlash", "COUNTIN 4/4", "COUNTIN 4/4"},
                      ShownCueCase{"LowerCaseWithBlanksAroundTheDash", "countin 6 - 8", "countin 6 / 8"},
                      ShownCueCase{"CountInSpelledWithADash", "Count-In 12-8", "Count-In 12/8"},
                      ShownCueCase{"ACountInWithoutAMeter", "COUNT-IN", "COUNT-IN"}, ShownCueCase{"ACountInWithOneNumber", "COUNTIN 4", "COUNTIN 4"},
                      ShownCueCase{"ACountInEndingInADash", "COUNTIN 4-", "COUNTIN 4-"},
                      ShownCueCase{"ADashBeforeDigitsOnly", "COUNTIN -4", "COUNTIN -4"},
                      ShownCueCase{"NoCountInKeepsItsDigitDash", "VERSE 1-2", "VERSE 1-2"},
                      ShownCueCase{"AHyphenatedCue", "PRE-CHORUS 2", "PRE-CHORUS 2"}, ShownCueCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<ShownCueCase>& param) { return std::string(param.param.name); });

}  // namespace selvy::cuenames

