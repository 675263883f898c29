/*
 * Pins how a chart's text and the lanes of existing sets become a suggested lane, a ticked
 * selection and at last an imported loop. The checks follow that order: the bracketed tokens give
 * the lane kind, names give help texts and choices, saved sets give the existing lanes, preselect
 * ticks lanes, and importResult turns the ticks into chart lanes. A loop being edited is passed as
 * a pointer, null when there is none, and its lanes, their content and its title then take part.
 */
#include "convert/ChartLyricsLanes.h"

#include "liveset/ALSDocument.h"
#include "liveset/SetFixtures.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <ostream>

#include <gtest/gtest.h>

namespace selvy::ChartLyricsSheet {
namespace {

namespace fs = std::filesystem;
using liveset::LoopLyrics;
using Content = LoopLyrics::ChartContent;
using Names = std::vector<std::string>;
using NameSet = std::set<std::string>;

struct KindCase {
    const char* label;
    std::string body;
    std::string kind;
};

// Found by gtest through the argument's namespace, so it must stay beside KindCase; without it a
// failure would print the struct's raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

class SuggestedLaneKind : public testing::TestWithParam<KindCase> {};

TEST_P(SuggestedLaneKind, FollowsTheChartsTokens) { EXPECT_EQ(defaultLane(GetParam().body), GetParam().kind); }

// Letters must be more than half of the chord tokens to win: two of three in "[G] [C] [1]" give
// Chords, one of two in "[G] [1]" does not. The empty pair in "[G] []" still counts in the total,
// so it also makes one of two. Timing markers stay out of the count, or their chart would come out
// as Numbers instead of Lyrics.
INSTANTIATE_TEST_SUITE_P(ChartLyricsSheet, SuggestedLaneKind,
                         testing::Values(KindCase{"no brackets", "{Verse}\nAmazing grace", "Lyrics"},
                                         KindCase{"timing markers are no chords", "[>]Amazing [<]grace", "Lyrics"},
                                         KindCase{"mostly letters", "[G] [C] [1]", "Chords"},
                                         KindCase{"a tie is numbers", "[G] [1]", "Numbers"},
                                         KindCase{"numbers only", "[1] [4/1] [5]", "Numbers"},
                                         KindCase{"lower-case letters are no letter chords", "[am] [em]", "Numbers"},
                                         KindCase{"flats and bass notes are letters", "[Bb] [F/A] [2]", "Chords"},
                                         KindCase{"an empty token counts against letters", "[G] []", "Numbers"}),
                         test::LabelName{});

TEST(ChartLyricsLaneNames, KnowLyricsOnlyLanesTheirHelpAndTheChoicesOffered)
{
    // The suffix does not decide: "Words [EN]" has none and is lyrics only, while "Numbers
    // +LYRICS" has it and is not.
    EXPECT_TRUE(isLyricsOnlyLane("Vocals +LYRICS"));
    EXPECT_TRUE(isLyricsOnlyLane("Words [EN]"));
    EXPECT_FALSE(isLyricsOnlyLane("Chord chart"));
    EXPECT_FALSE(isLyricsOnlyLane("Numbers +LYRICS"));
    EXPECT_EQ(existingLaneHelp("Chords +LYRICS"), "Chords kept inline with the words.");

    // The standard name is matched without regard to case or suffix and shown in its own spelling.
    // A name of the user's own, as below, is trimmed and gets no sentence about its content.
    EXPECT_EQ(laneDescription("lyrics +LYRICS"),
              "Lyrics only, chords are stripped. Made in the set as \u201cLyrics +LYRICS\u201d.");
    EXPECT_EQ(laneDescription(" Bass "), "Made in the set as \u201c" "Bass +LYRICS\u201d.");
    EXPECT_EQ(newLaneHelp("Lyrics", {"Lyrics +LYRICS"}), "A \u201cLyrics\u201d lane already exists. Check it above.");
    EXPECT_EQ(newLaneHelp("Chords", {"Lyrics +LYRICS"}),
              "Letter chords kept inline (e.g. [G], [F#m]). Made in the set as \u201c" "Chords +LYRICS\u201d.");

    const LoopLyrics editing = LoopLyrics::forChart("x", "t", Content::lyrics,
                                                    {LoopLyrics::ChartLane::make("Lyrics", Content::lyrics),
                                                     LoopLyrics::ChartLane::make("Bass", Content::chords),
                                                     LoopLyrics::ChartLane::make("Keys [EN]", Content::both)},
                                                    std::nullopt);
    // The three standard kinds come first, then those lanes of the loop that are not offered yet.
    // "Lyrics" is not repeated, and "Keys [EN]" drops out because "KEYS +LYRICS" counts as the
    // same lane once case, suffix and tag are ignored.
    EXPECT_EQ(newLaneChoices(&editing, {"KEYS +LYRICS"}), (Names{"Lyrics", "Chords", "Numbers", "Bass"}));
    EXPECT_EQ(newLaneChoices(nullptr, {}), (Names{"Lyrics", "Chords", "Numbers"}));
}

TEST(ChartLyricsSetLanes, AreReadOnceEachInTheFirstSpellingMet)
{
    test::TempDir dir;
    test::parseSet(test::trackXML("MidiTrack", "Lyrics +LYRICS") + test::trackXML("AudioTrack", "Drums"))
        .write(dir / "One.als");
    // The first lane differs from the one in One.als by case alone, so the earlier spelling
    // stands. The tag after the suffix is kept as part of the name.
    test::parseSet(test::trackXML("MidiTrack", "LYRICS +lyrics") + test::trackXML("MidiTrack", "Chords +LYRICS [top]"))
        .write(dir / "Two.als");
    // An unreadable set, like a missing one, is passed over and must not stop the reading: Two.als
    // comes after both and still adds its lane.
    test::writeBytes(dir / "Broken.als", "not a set");
    EXPECT_EQ(readSetLanes({dir / "One.als", dir / "Missing.als", dir / "Broken.als", dir / "Two.als"}),
              (Names{"Lyrics +LYRICS", "Chords +LYRICS [top]"}));
    EXPECT_TRUE(readSetLanes({}).empty());
}

struct PreselectCase {
    const char* label;
    Names existing;
    std::string body;
    // Written in braces, a selection holds the ticked existing lanes first and the new lanes to
    // make second.
    LaneSelection before;
    LaneSelection after;
};

void PrintTo(const PreselectCase& c, std::ostream* os) { *os << c.label; }

class LanePreselection : public testing::TestWithParam<PreselectCase> {};

TEST_P(LanePreselection, TicksTheLaneTheChartMostLikelyFills)
{
    LaneSelection selection = GetParam().before;
    // Changes the selection in place, so ticks made earlier are input as well as result.
    preselect(selection, GetParam().existing, nullptr, GetParam().body);
    EXPECT_EQ(selection, GetParam().after);
}

// A kind with no lane of its own falls back to an existing lane rather than a new one: "[1]a [4]b"
// is Numbers, yet "Lyrics +LYRICS" is ticked. In the last case "Lyrics" moves from new to existing
// because the set has it, while "Numbers" stays a new lane.
INSTANTIATE_TEST_SUITE_P(
    ChartLyricsSheet, LanePreselection,
    testing::Values(
        PreselectCase{"no set lanes suggests a new lane of the kind", {}, "[G]a [C]b", {}, {{}, {"Chords"}}},
        PreselectCase{"a lane whose key holds the kind", {"Lyrics +LYRICS", "Chords +LYRICS"}, "[G]a [C]b", {},
                      {{"Chords +LYRICS"}, {}}},
        PreselectCase{"numbers with no numbers lane take the first lane", {"Lyrics +LYRICS", "Chords +LYRICS"},
                      "[1]a [4]b", {}, {{"Lyrics +LYRICS"}, {}}},
        PreselectCase{"lyrics take the first lyrics-only lane", {"Chords +LYRICS", "Vocals +LYRICS"}, "just words", {},
                      {{"Vocals +LYRICS"}, {}}},
        PreselectCase{"a new lane ticked while reading that the set has is unticked", {"Lyrics +LYRICS"}, "words",
                      {{}, {"Lyrics", "Numbers"}}, {{"Lyrics +LYRICS"}, {"Numbers"}}}),
    test::LabelName{});

TEST(ChartLyricsReopened, TicksTheLoopsLanesAndKeepsTheirContent)
{
    const LoopLyrics editing = LoopLyrics::forChart("{Verse}\nx", "Old title", Content::lyrics,
                                                    {LoopLyrics::ChartLane::make("Lyrics", Content::lyrics),
                                                     LoopLyrics::ChartLane::make("Bass", Content::chords)},
                                                    std::nullopt);
    const Names existing{"Lyrics +LYRICS"};
    LaneSelection selection;
    // The body alone would suggest Chords, one letter token of one, but the loop's own lanes
    // decide when there is a loop.
    preselect(selection, existing, &editing, "[G]x");
    EXPECT_EQ(selection, (LaneSelection{{"Lyrics +LYRICS"}, {"Bass"}}));
    EXPECT_EQ(newLaneHelp("Bass", existing), "Made in the set as \u201c" "Bass +LYRICS\u201d.");

    const LoopLyrics result = importResult({"{Verse}\nx ", std::nullopt, &editing, std::nullopt, existing, selection});
    // An assertion, since the lines below index both lanes.
    ASSERT_EQ(result.chartLanes.size(), 2u);
    EXPECT_EQ(result.chartLanes[0].name, "Lyrics +LYRICS");
    // The content follows the loop's "Lyrics" lane although the result carries the set's longer
    // name.
    EXPECT_EQ(result.chartLanes[0].content, Content::lyrics);
    EXPECT_EQ(result.chartLanes[1].name, "Bass");
    EXPECT_EQ(result.chartLanes[1].content, Content::chords);
    EXPECT_NE(result.chartLanes[0].id, editing.chartLanes[0].id) << "ids are made at Import";
    EXPECT_EQ(result.title, "Old title");
    EXPECT_EQ(result.chart, "{Verse}\nx ") << "the text as it stands";
}

TEST(ChartLyricsImport, ListsExistingLanesFirstThenNewOnesInTheOrderOffered)
{
    // "Gone" is ticked but is not among the existing lanes, so it yields no chart lane. The new
    // lanes are ticked as Numbers, Lyrics and come out in the order of the choices, Lyrics first.
    const LoopLyrics result =
        importResult({"[1]a", std::nullopt, nullptr, fs::path("/charts/Amazing Grace.pdf"),
                      {"Lyrics +LYRICS", "Chords +LYRICS"}, {{"Chords +LYRICS", "Gone"}, {"Numbers", "Lyrics"}}});
    Names names;
    for (const auto& lane : result.chartLanes) names.push_back(lane.name);
    EXPECT_EQ(names, (Names{"Chords +LYRICS", "Lyrics", "Numbers"}));
    EXPECT_EQ(result.chartLanes[0].content, Content::both);
    EXPECT_EQ(result.chartLanes[1].content, Content::lyrics);
    EXPECT_EQ(result.chartContent, Content::both);
    // With no loop to take a title from, the file's name without its extension is used.
    EXPECT_EQ(result.title, "Amazing Grace");
    EXPECT_EQ(result.chartSource, "/charts/Amazing Grace.pdf");
    EXPECT_TRUE(result.song.empty());
}

TEST(ChartLyricsTitle, FallsBackFromTheChartToTheLoopToTheFile)
{
    const LoopLyrics editing = LoopLyrics::forChart(std::nullopt, "", Content::lyrics, {}, std::nullopt);
    EXPECT_EQ(title(std::string(" \tShine "), &editing, std::nullopt), "Shine");
    // A blank chart title counts as none, and a loop ends the search there: "a.pdf" is not
    // consulted.
    EXPECT_EQ(title(std::string("  "), &editing, fs::path("a.pdf")), "") << "the loop's title even when empty";
    EXPECT_EQ(title(std::string("  "), nullptr, std::nullopt), "Chart");
    EXPECT_EQ(title(std::nullopt, nullptr, fs::path("/x/Amazing Grace.pdf")), "Amazing Grace");
    // Ticks of either sort count, so one new lane alone is enough of a target.
    EXPECT_TRUE(hasNoTargets({}));
    EXPECT_FALSE(hasNoTargets({{}, {"Lyrics"}}));
}

}  // namespace
}  // namespace selvy::ChartLyricsSheet
