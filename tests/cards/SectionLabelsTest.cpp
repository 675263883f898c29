/*
 * Checks how a section's raw name is split into display name and note, and shortened to a label or
 * a base name.
 */
#include "cards/SectionLabels.h"

#include <gtest/gtest.h>

namespace selvy::cards {

TEST(SectionLabels, DisplayNameAndNote)
{
    // Each row is raw name, display name, note. A brace that is not closed still starts a note.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"Chorus {big}", "Chorus", "big"},
        {">> Bridge", "Bridge", ""},
        {"Verse 1 {soft}", "Verse 1", "soft"},
        {"Tag {x", "Tag", "x"},
        {"Tag", "Tag", ""},
        {"{only a note}", "", "only a note"},
    };
    for (const auto& [name, display, note] : cases) {
        EXPECT_EQ(sectionDisplayName(name), display) << name;
        EXPECT_EQ(sectionNote(name), note) << name;
    }
}

TEST(SectionLabels, ShortLabelOfANarrowSectionCard)
{
    // The number is kept after a single letter, as in "V2", but dropped after two, as in "Pr".
    // Upper-casing must also handle letters beyond ASCII, such as É.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"> Verse 2 {soft}", "V2"}, {"Chorus +LOOP:4", "C"}, {"Intro", "I"},     {"{soft}", "?"},
        {"Pre Chorus 2", "Pr"},     {"Pre-Chorus 2", "Pr"},  {"Turn around", "Tu"}, {"3", "3"},
        {"ébauche 12", "É12"},      {"   ", "?"},
    };
    for (const auto& [name, label] : cases) EXPECT_EQ(sectionShortLabel(name), label) << name;
}

TEST(SectionLabels, BaseNameDropsOnlyATrailingNumberAfterWhiteSpace)
{
    EXPECT_EQ(sectionBaseName("Verse 2"), "Verse");
    EXPECT_EQ(sectionBaseName("Verse2"), "Verse2");
    EXPECT_EQ(sectionBaseName("Chorus 12 "), "Chorus 12") << "the digits must end the name";
    EXPECT_EQ(sectionBaseName("  Bridge"), "Bridge");
}

}  // namespace selvy::cards
