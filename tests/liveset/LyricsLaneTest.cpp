#include "liveset/LoopLyrics.h"
#include "liveset/LyricsLane.h"

#include <gtest/gtest.h>

namespace selvy {

using namespace liveset;
using Content = LoopLyrics::ChartContent;

TEST(LyricsLane, SectionHeadersAreCanonicalNamesInBold)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Chorus", "**CHORUS**"},
        {"pre chorus 2", "**PRE-CHORUS 2**"},
        {"Verse 2 {x2}", "**VERSE 2**"},
        {"Bridge +LOOP:2", "**BRIDGE**"},
        {"> Verse", "**VERSE**"},
        {"  >  Outro  ", "**OUTRO**"},
        {">> Tag", "**> TAG**"},  // only one marker goes
        {"Intro >>> Verse", "**INTRO**"},
        {"**Tag**", "**TAG**"},
        {"Bridge+LOOP", "**BRIDGE+LOOP**"},  // flags open with a space
        {">>> Intro", std::nullopt},
        {"{x}", std::nullopt},
        {" * > ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, header] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lyricSectionHeader(name), header);
    }
}

TEST(LyricsLane, EncodedSectionsSkipEmptyOnesAndHeaderlessNames)
{
    EXPECT_EQ(encodeLyricSections({{"Verse", {"a", "b"}}, {"Chorus", {}}, {"Bridge", {"c"}}}), "**VERSE**\\a\\b\\\\**BRIDGE**\\c");
    EXPECT_EQ(encodeLyricSections({}), "");
    EXPECT_EQ(encodeLyricSections({{"{x}", {"a"}}}), "a");
    EXPECT_EQ(encodeLyricSections({{"", {"a"}}, {"Tag", {"b"}}}), "a\\\\**TAG**\\b");
    // An empty line still counts: the section stays.
    EXPECT_EQ(encodeLyricSections({{"Vamp", {""}}}), "**VAMP**\\");
}

TEST(LyricsLane, ABackslashInsideALineCannotSplitItOrItsSection)
{
    // Written as is, "a\" followed by the line separator would read as a section break.
    EXPECT_EQ(encodeLyricSections({{"Verse", {"a\\", "b\\\\c"}}, {"Chorus", {"d"}}}), "**VERSE**\\a/\\b//c\\\\**CHORUS**\\d");
    EXPECT_EQ(encodeLyricSections({{"Bridge\\Out", {"x"}}}), "**BRIDGE/OUT**\\x");
    EXPECT_EQ(encodeLyricsText("{Verse}\n[G\\B]walk\\run", Content::chords), "**VERSE**\\G/B");
    EXPECT_EQ(encodeLyricsText("{Verse}\n[G\\B]walk\\run", Content::lyrics), "**VERSE**\\walk/run");
}

TEST(LyricsLane, LyricsTextIsReducedToWhatTheChartContentAsksFor)
{
    const std::string text = "{Verse 1}\n[G]Amazing  [D]grace\n\n";
    EXPECT_EQ(encodeLyricsText(text, Content::lyrics), "**VERSE 1**\\Amazing grace");
    EXPECT_EQ(encodeLyricsText(text, Content::chords), "**VERSE 1**\\G D");
    EXPECT_EQ(encodeLyricsText(text, Content::both), "**VERSE 1**\\[G]Amazing  [D]grace");

    // A bracketed line is no header: its words vanish from the lyrics, its chord stays.
    EXPECT_EQ(encodeLyricsText("{Intro}\n[Chorus]\nla", Content::lyrics), "**INTRO**\\la");
    EXPECT_EQ(encodeLyricsText("{Intro}\n[Chorus]\nla", Content::chords), "**INTRO**\\Chorus");
    // A lyric line without chords leaves nothing in chords mode, so its section goes too.
    EXPECT_EQ(encodeLyricsText("{Verse}\nno chords\n{Chorus}\n[Am7/C]la", Content::chords), "**CHORUS**\\Am7/C");
}

TEST(LyricsLane, HeaderLinesOpenSections)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"first line\n{Chorus}\nx", "first line\\\\**CHORUS**\\x"},
        {"{Intro}\n{Verse}\nla", "**VERSE**\\la"},
        {"  { Bridge }  \nla", "**BRIDGE**\\la"},
        {"{}\nla", "la"},
        {"{Verse}\n{Chorus}", ""},
        {"", ""},
        // Every kind of line break separates lines; CR LF leaves an empty line that is skipped.
        {"{Verse}\r\na\rb\u2028c\u2029d\u0085e\ff\vg", "**VERSE**\\a\\b\\c\\d\\e\\f\\g"},
        // Tabs and other horizontal spaces are trimmed.
        {"\t{Tag}\u00A0\n\tla\u2003", "**TAG**\\la"},
    };
    for (const auto& [text, encoded] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(encodeLyricsText(text, Content::both), encoded);
    }
}

TEST(LyricsLane, LaneKeysIgnoreTagsSpellingCaseAndOuterSpace)
{
    EXPECT_EQ(lyricLaneKey("Lead Vocal +LYRICS [main]"), "lead vocal");
    EXPECT_EQ(lyricLaneKey("  lead vocal +lyrics"), "lead vocal");
    EXPECT_EQ(lyricLaneKey("[x]Lead Vocal+Lyrics"), "lead vocal");
    EXPECT_EQ(lyricLaneKey("+LYRICS"), "");
    EXPECT_NE(lyricLaneKey("Lead Vocal +LYRICS"), lyricLaneKey("Lead  Vocal +LYRICS"));
}

TEST(LyricsLane, ClickLoopEntriesPlayAtLeastOneBar)
{
    for (const auto& [bars, expected] : std::vector<std::pair<int64_t, int64_t>>{{-2, 1}, {0, 1}, {1, 1}, {2, 2}, {8, 8}}) {
        const ArrangedSection entry = ArrangedSection::clickLoop(bars);
        EXPECT_EQ(entry.clickLoopBars, expected);
        ArrangedSection defaults;
        defaults.mapIndex = -1;
        defaults.clickLoopBars = expected;
        EXPECT_EQ(entry, defaults);
    }
}

}  // namespace selvy
