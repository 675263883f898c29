#include "cuenames/KnownCueNames.h"

#include <gtest/gtest.h>
#include <set>

namespace selvy::cuenames {

TEST(KnownCueNames, HoldsEightyTwoDistinctUpperCaseNames)
{
    const auto& names = knownCueNames();
    EXPECT_EQ(names.size(), 82u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 82u);
    for (const std::string& name : names) EXPECT_EQ(name.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << name;
    EXPECT_TRUE(isKnownCueName("EXHORTAION"));
    EXPECT_TRUE(isKnownCueName("COUNTIN 6/8"));
    EXPECT_FALSE(isKnownCueName("chorus"));
    EXPECT_FALSE(isKnownCueName("CHORUS 6"));
}

}  // namespace selvy::cuenames
