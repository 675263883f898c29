#include "racks/TextTrackClips.h"
#include "support/BeatLiterals.h"

#include <gtest/gtest.h>

namespace selvy::racks {
using selvy::music::operator""_beat;

namespace {

TextTrackSection section(const std::string& name, const std::vector<std::string>& lines)
{
    TextTrackSection made{name, {}};
    for (const std::string& line : lines) made.lines.push_back({line, line});
    return made;
}

std::vector<double> starts(const std::vector<TextTrackClip>& clips)
{
    std::vector<double> beats;
    for (const TextTrackClip& clip : clips) beats.push_back(clip.start);
    return beats;
}

std::vector<std::string> names(const std::vector<TextTrackClip>& clips)
{
    std::vector<std::string> texts;
    for (const TextTrackClip& clip : clips) texts.push_back(clip.name);
    return texts;
}

TEST(TextTrackClips, SpreadsLinesOverTheMatchedSectionInWholeBeats)
{
    const std::vector<liveset::TimedName> locators = {{0_beat, "Intro"}, {8_beat, "Verse 1"}, {16_beat, "Count Off"}};
    const auto clips = textTrackClips({section("Verse", {"a", "b", "c", "d"})}, locators, false, {}, {}, 64);
    // "Count Off" is not used, so the verse spans 8 to 64.
    EXPECT_EQ(starts(clips), (std::vector<double>{8, 22, 36, 50}));
    EXPECT_DOUBLE_EQ(clips.back().length, 14);

    const auto three = textTrackClips({section("Chorus", {"a", "b", "c"})}, {{8_beat, "Chorus"}, {18_beat, "Bridge"}}, false, {}, {}, 64);
    EXPECT_EQ(starts(three), (std::vector<double>{8, 11, 15}));
    // Nothing follows the last line, so it runs on to the song end, mostly past its section.
    EXPECT_EQ(names(three), (std::vector<std::string>{"a", "b", "[<]c"}));
    EXPECT_DOUBLE_EQ(three.back().length, 49);
}

TEST(TextTrackClips, ASectionAtTheSongsStartPlacesItsLinesFromBeatZero)
{
    const std::vector<liveset::TimedName> locators = {{0_beat, "Intro"}, {8_beat, "Verse"}};
    const auto clips = textTrackClips({section("Intro", {"welcome", "home"}), section("Verse", {"v1"})}, locators, false, {}, {}, 16);
    EXPECT_EQ(names(clips), (std::vector<std::string>{"welcome", "home", "v1"}));
    EXPECT_EQ(starts(clips), (std::vector<double>{0, 4, 8}));
    // Timed lines of the first section keep their beats, the one at 0 too.
    const auto timed = textTrackClips({section("Intro", {"welcome", "home"})}, {{0_beat, "Intro"}}, false, {0, 2}, {}, 8);
    EXPECT_EQ(starts(timed), (std::vector<double>{0, 2}));
    // A locator before the song's start has nowhere to play its lines.
    EXPECT_TRUE(textTrackClips({section("Intro", {"welcome"})}, {{music::BeatPosition::fromBeats(-4), "Intro"}}, false, {}, {}, 8).empty());
}

TEST(TextTrackClips, MatchesSectionsInOrderAndCountsSkippedLines)
{
    const std::vector<liveset::TimedName> locators = {{40_beat, "Verse 2"}, {8_beat, "Verse 1"}, {24_beat, "Chorus"}};
    const std::vector<TextTrackSection> sections = {section("Verse", {"v1"}), section("Bridge", {"b1", "b2"}),
                                                    section("Chorus", {"c1"}), section("Verse", {"v2"})};
    // Line 3 (c1, after the two unplaced bridge lines) is timed by the user.
    const auto clips = textTrackClips(sections, locators, false, {std::nullopt, 1, 2, 26}, {}, 56);
    EXPECT_EQ(starts(clips), (std::vector<double>{8, 26, 40}));
    EXPECT_EQ(names(clips), (std::vector<std::string>{"v1", "c1", "v2"}));
    EXPECT_DOUBLE_EQ(clips[0].length, 18);
}

TEST(TextTrackClips, BlankLinesAndStopsEndTheLineBeforeThem)
{
    const auto clips = textTrackClips({section("Verse", {"one", "", "two", "three"})}, {{8_beat, "Verse"}}, false, {}, {20}, 24);
    // Lines fall at 8, 12 (blank), 16, 20; the stop at 20 shares its beat with "three".
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].name, "one");
    EXPECT_DOUBLE_EQ(clips[0].length, 4);
    EXPECT_EQ(clips[1].name, "two");
    EXPECT_DOUBLE_EQ(clips[1].length, 4);
}

TEST(TextTrackClips, LineBeatsCountLyricLinesOnlyNotBlankOnes)
{
    // Lyric timing records one beat per lyric line; the blank lines between take none. So
    // the beats 9, 13 and 17 belong to "one", "two" and "three", across the section break.
    const std::vector<TextTrackSection> sections = {section("Verse", {"one", "", "two"}), section("Chorus", {"", "three"})};
    const auto clips = textTrackClips(sections, {{8_beat, "Verse"}, {16_beat, "Chorus"}}, false, {9, 13, 17}, {}, 32);
    EXPECT_EQ(names(clips), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(starts(clips), (std::vector<double>{9, 13, 17}));
}

TEST(TextTrackClips, StrippedChordLinesLeaveNoGap)
{
    TextTrackSection chart{"Verse", {{"[G]", ""}, {"[C]Hello", "Hello"}, {"[D]", ""}}};
    const auto clips = textTrackClips({chart}, {{8_beat, "Verse"}}, true, {8, 10, 12}, {}, 24);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].name, "Hello");
    EXPECT_DOUBLE_EQ(clips[0].start, 10);
    EXPECT_DOUBLE_EQ(clips[0].length, 14);

    const auto withChords = textTrackClips({chart}, {{8_beat, "Verse"}}, false, {8, 10, 12}, {}, 24);
    EXPECT_EQ(names(withChords), (std::vector<std::string>{"[G]", "[C]Hello", "[D]"}));
}

TEST(TextTrackClips, MarksEarlyAndLateLines)
{
    const std::vector<liveset::TimedName> locators = {{8_beat, "Verse"}, {32_beat, "Chorus"}};
    const auto early = textTrackClips({section("Verse", {"early", "[>]kept"})}, locators, false, {7.5, 9}, {}, 64);
    EXPECT_EQ(names(early), (std::vector<std::string>{"[>]early", "[>]kept"}));

    // 2 beats inside the verse, 8 after it.
    const auto late = textTrackClips({section("Verse", {"late"})}, locators, false, {30}, {40}, 64);
    EXPECT_EQ(names(late), (std::vector<std::string>{"[<]late"}));
    const auto notLate = textTrackClips({section("Verse", {"fine"})}, {{8_beat, "Verse"}, {36_beat, "Chorus"}}, false, {30}, {40}, 64);
    EXPECT_EQ(names(notLate), (std::vector<std::string>{"fine"}));
}

TEST(TextTrackClips, ClipsNeverPassTheSongEnd)
{
    const auto sameBeat = textTrackClips({section("Verse", {"first", "second"})}, {{8_beat, "Verse"}}, false, {12, 12}, {}, 24);
    EXPECT_EQ(names(sameBeat), (std::vector<std::string>{"second"}));

    const auto last = textTrackClips({section("Verse", {"end"})}, {{8_beat, "Verse"}}, false, {23.9}, {}, 24);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_NEAR(last[0].length, 0.1, 1e-9);
    EXPECT_TRUE(textTrackClips({}, {{8_beat, "Verse"}}, false, {}, {}, 24).empty());
}

}  // namespace
}  // namespace selvy::racks
