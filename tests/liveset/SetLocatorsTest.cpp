/*
 * Checks how locators are read from a set: where they are looked for, which are dropped, how names
 * are tidied and in what order they come back. Most sets are written as text here, and one real
 * set is used where the corpus is present.
 */
#include "liveset/SetLocators.h"
#include "support/BeatLiterals.h"

#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"
#include "SetFixtures.h"

#include <gtest/gtest.h>

namespace selvy {

using namespace liveset;

using selvy::music::operator""_beat;

namespace {

// A null leaves the child element out, while an empty string writes it with an empty value; the
// reader is tested on both.
std::string locator(const char* time, const char* name)
{
    std::string xml = "<Locator Id='1'>";
    if (time) xml += std::string("<Time Value='") + time + "'/>";
    if (name) xml += std::string("<Name Value='") + name + "'/>";
    return xml + "</Locator>";
}

}  // namespace

TEST(SetLocators, ListsNamedLocatorsByTimeAndNamesErrorsSection)
{
    const std::string locators = "<Locators><Locators>" + locator("32", "error") + locator("16", " ERROR ") + locator("0", "Intro") +
                                 locator("8", "") + locator("4", "   ") + locator("x", "Bad time") + locator(nullptr, "No time") +
                                 locator("2", nullptr) + locator("16", "\tVerse\t") + locator("1e1", "Ten") + "</Locators></Locators>";
    const ALSDocument doc = test::parseSet("", locators);
    // Locators without a name or a readable time are gone, and so is the empty name at 8. The
    // blank name at 4 stays and is trimmed to "", so emptiness is judged before trimming. "error"
    // becomes "Section" whatever its case or the spaces around it, and "1e1" reads as 10.
    const std::vector<TimedName> expected{{0_beat, "Intro"}, {4_beat, ""}, {10_beat, "Ten"}, {16_beat, "Section"}, {16_beat, "Verse"}, {32_beat, "Section"}};
    EXPECT_EQ(locatorList(doc.root()), expected);
}

TEST(SetLocators, ReadsOnlyBelowLiveSet)
{
    const ALSDocument doc = ALSDocument::parse(
        "<Ableton><Locator><Time Value='1'/><Name Value='Outside'/></Locator>"
        "<LiveSet><Deep><Locator><Time Value='2'/><Name Value='Inside'/></Locator></Deep></LiveSet></Ableton>",
        "test");
    // The locator is found below an element the reader does not know, so the depth under LiveSet
    // does not matter.
    EXPECT_EQ(locatorList(doc.root()), (std::vector<TimedName>{{2_beat, "Inside"}}));
    const ALSDocument noSet = ALSDocument::parse("<Ableton><Locator><Time Value='1'/><Name Value='x'/></Locator></Ableton>", "test");
    EXPECT_TRUE(locatorList(noSet.root()).empty());
}

TEST(SetLocators, RealSetLocatorsComeInTimeOrder)
{
    SKIP_WITHOUT_CORPUS();
    const ALSDocument doc = ALSDocument::load(test::corpusDir() / "als" / "live11-locators.als");
    const std::vector<TimedName> expected{{4_beat, "test_a"},   {72_beat, "Sample Locator h"}, {148_beat, "test_b"},
                                         {168_beat, "Another Locator"}, {240_beat, "Another"}, {312_beat, "Sure"}};
    EXPECT_EQ(locatorList(doc.root()), expected);
}

}  // namespace selvy
