// A built set read back into set-list rows: transitions, songs as built or arranged, click loops.
#include "link/LiveMirror.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace {

using selvy::SongTransition;
using selvy::link::LiveSectionInfo;
using selvy::liveset::ArrangedSection;
using selvy::songcard::MapSection;
namespace LiveMirror = selvy::link::LiveMirror;

// Takes only the name, span and meter; the other members stay empty, so a record without a meter
// leaves the bar length to be found elsewhere. The values are positional and must follow the
// member order of LiveSectionInfo.
LiveSectionInfo section(std::string name, double s, double e, std::optional<std::string> sig = std::nullopt)
{
    return LiveSectionInfo{std::move(name), s, e, "", std::nullopt, std::nullopt, std::nullopt, std::move(sig)};
}

// Each section spans 16 beats and 4 bars, so a bar is 4 beats long. The gap and overlap bars
// expected below rest on that figure.
const std::vector<MapSection> kTwoSections = {MapSection{"Verse", 0, 16, 1, 4, -1}, MapSection{"Chorus", 16, 32, 5, 4, -1}};

/// A song built as its map, from `start` on.
LiveMirror::Input song(double start, std::optional<LiveMirror::Hint> hint = std::nullopt, std::vector<std::string> names = {"Verse", "Chorus"})
{
    LiveMirror::Input input;
    input.start = start;
    input.songEnd = start + 32;
    // The two records abut and fill the song exactly, up to songEnd at start + 32, so by default
    // the lane matches the map. Both entries of `names` are read, so a caller must pass at least
    // two.
    input.lane = {section(names[0], start, start + 16), section(names[1], start + 16, start + 32)};
    input.map = kTwoSections;
    input.hint = std::move(hint);
    return input;
}

LiveMirror::Hint hintWith(SongTransition transition)
{
    LiveMirror::Hint hint;
    hint.transition = transition;
    return hint;
}

// std::get throws std::bad_variant_access when the row is a click loop, so this also checks the
// row's kind. The result refers into the row and must not outlive it.
const LiveMirror::SongRow& songRow(const LiveMirror::Row& row) { return std::get<LiveMirror::SongRow>(row); }

struct TransitionCase {
    const char* label;
    double secondStart;  ///< the first song ends at 32
    // Empty means that the second song is read with no hint at all, not with a hint holding a
    // default transition.
    std::optional<SongTransition> asked;
    SongTransition expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TransitionCase. A failing case then prints its label.
void PrintTo(const TransitionCase& c, std::ostream* out) { *out << c.label; }

class LiveMirrorTransitions : public testing::TestWithParam<TransitionCase> {};

TEST_P(LiveMirrorTransitions, FollowTheDistanceBetweenEntries)
{
    const std::optional<LiveMirror::Hint> hint = GetParam().asked ? std::optional(hintWith(*GetParam().asked)) : std::nullopt;
    // The first song covers beats 0 to 32, so the distance under test is secondStart - 32. The
    // first row's own transition plays no part here.
    const auto rows = LiveMirror::read({song(0), song(GetParam().secondStart, hint)}, false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(songRow(rows[1]).transition, GetParam().expected);
}

// Distances turn into bars of 4 beats: 40 - 32 = 8 beats gives gap(2), and 28 - 32 = -4 gives
// overlap(1). One beat is only a quarter of a bar but still counts as gap(1). The position decides
// the kind and length, while the hint supplies what it cannot show: the crossfade flag, or a whole
// overlap when the songs abut.
INSTANTIATE_TEST_SUITE_P(
    Distances, LiveMirrorTransitions,
    testing::Values(TransitionCase{"abutting within 0.05 beats", 32.04, std::nullopt, SongTransition::autoLink()},
                    TransitionCase{"eight beats later is a two bar gap", 40, std::nullopt, SongTransition::gap(2)},
                    TransitionCase{"one beat later is a one bar gap", 33, std::nullopt, SongTransition::gap(1)},
                    TransitionCase{"four beats early is a one bar overlap", 28, std::nullopt, SongTransition::overlap(1, false)},
                    TransitionCase{"overlap keeps the asked crossfade", 28, SongTransition::overlap(3, true), SongTransition::overlap(1, true)},
                    TransitionCase{"abutting keeps an asked overlap", 32, SongTransition::overlap(2, true), SongTransition::overlap(2, true)},
                    TransitionCase{"abutting ignores an asked gap", 32, SongTransition::gap(4), SongTransition::autoLink()},
                    TransitionCase{"start that is no number never fails", std::nan(""), std::nullopt, SongTransition::overlap(1, false)}),
    selvy::test::LabelName{});

TEST(LiveMirrorRows, AnEmptySetHasNoRows) { EXPECT_TRUE(LiveMirror::read({}, false).empty()); }

TEST(LiveMirrorRows, TheFirstEntryTakesItsHintsTransitionOrAOneBarGap)
{
    // The 100 beats before the first entry are not measured, as no earlier end exists to measure
    // from. The temporary rows live until the end of the full expression, which is long enough for
    // the reference from songRow.
    EXPECT_EQ(songRow(LiveMirror::read({song(100)}, false)[0]).transition, SongTransition::gap(1));
    EXPECT_EQ(songRow(LiveMirror::read({song(100, hintWith(SongTransition::autoLink()))}, false)[0]).transition, SongTransition::autoLink());
}

TEST(LiveMirrorRows, ASongWithoutMapGivesNoRowButItsEndCounts)
{
    LiveMirror::Input noMap = song(0);
    noMap.map.reset();
    // The song without a map still ends at 32, so the next one at 40 lies 8 beats, or two bars,
    // behind it.
    const auto rows = LiveMirror::read({noMap, song(40)}, false);
    ASSERT_EQ(rows.size(), 1u);
    // `input` is the index in the list given to read, not the row number: the first row comes from
    // the second entry.
    EXPECT_EQ(songRow(rows[0]).input, 1);
    EXPECT_EQ(songRow(rows[0]).transition, SongTransition::gap(2));
}

TEST(LiveMirrorRows, ASongPlayedAsBuiltHasNoSectionsAndKeepsTheHintsMarking)
{
    LiveMirror::Hint hint;
    hint.viaAbleSet = true;
    hint.arrangement = "Full";
    const auto rows = LiveMirror::read({song(0, hint)}, false);
    ASSERT_EQ(rows.size(), 1u);
    const LiveMirror::SongRow& row = songRow(rows[0]);
    // Empty sections stand for the song played as its map. The baseline still spells out both
    // physical sections, so the two must not be taken for the same list.
    EXPECT_TRUE(row.sections.empty());
    EXPECT_TRUE(row.viaAbleSet);
    EXPECT_EQ(row.arrangement, "Full");
    ASSERT_TRUE(row.baseline.has_value());
    EXPECT_EQ(row.baseline->size(), 2u);
}

TEST(LiveMirrorRows, ASkippedSectionLeavesTheSectionsAndMarksAbleSet)
{
    // The flag in the record's name is enough to set viaAbleSet, since no hint is given. The
    // skipped Verse drops out of `sections`, leaving map index 1, but stays in the baseline marked
    // as skipped.
    const auto rows = LiveMirror::read({song(0, std::nullopt, {"Verse +SKIP", "Chorus"})}, false);
    const LiveMirror::SongRow& row = songRow(rows[0]);
    ASSERT_EQ(row.sections.size(), 1u);
    EXPECT_EQ(row.sections[0].mapIndex, 1);
    EXPECT_TRUE(row.viaAbleSet);
    ASSERT_TRUE(row.baseline.has_value());
    EXPECT_TRUE((*row.baseline)[0].skipped);
}

TEST(LiveMirrorRows, TheArrangementNameNeedsTheSameSections)
{
    LiveMirror::Hint hint;
    hint.arrangement = "Short";
    // The hint asks for map section 1 alone, the Chorus, untrimmed and without a new name. The
    // first lane below plays just that, so the arrangement name survives.
    hint.sections = {ArrangedSection::make(1, 0, 0, false, "", 0)};
    LiveMirror::Input chorusOnly = song(0, hint);
    chorusOnly.lane = {section("Chorus", 0, 16)};
    EXPECT_EQ(songRow(LiveMirror::read({chorusOnly}, false)[0]).arrangement, "Short");

    chorusOnly.lane = {section("Refrain", 0, 16)};  // a rename the hint did not ask for
    const auto renamed = LiveMirror::read({chorusOnly}, false);
    EXPECT_EQ(songRow(renamed[0]).arrangement, "");
}

TEST(LiveMirrorRows, ATrailingLoopBecomesARowOfItsOwnAndSetsTheBarLength)
{
    LiveMirror::Input first = song(0);
    // At 6/8 a bar is 3 beats long, so the 12 beats from 32 to 44 are the four loop bars expected
    // below.
    first.lane.push_back(section("LOOP +LOOP", 32, 44, std::string("6/8")));
    // The next transition is measured from songEnd, so it has to move along with the added loop.
    // Left at 32, the distance to the song at 50 would be 18 beats instead of 6.
    first.songEnd = 44;
    const auto rows = LiveMirror::read({first, song(50)}, false);
    ASSERT_EQ(rows.size(), 3u);
    const auto& loop = std::get<LiveMirror::ClickLoopRow>(rows[1]);
    // No input marks a loop that was split off a song. A click loop that is an entry of its own
    // carries its index, as the last test shows.
    EXPECT_FALSE(loop.input.has_value());
    EXPECT_EQ(loop.transition, SongTransition::gap(1));
    EXPECT_EQ(loop.loop.clickLoopBars, 4);
    // Six beats after the loop at 3 beats a bar: a two-bar gap.
    EXPECT_EQ(songRow(rows[2]).transition, SongTransition::gap(2));
}

TEST(LiveMirrorRows, AnUnreadableSongKeepsTheHint)
{
    LiveMirror::Hint hint;
    hint.sections = {ArrangedSection::make(0, 1, 0, false, "", 2)};
    hint.viaAbleSet = true;
    hint.arrangement = "Live";
    LiveMirror::Input lost = song(0, hint);
    // Three records meet a map of two sections, so "Solo" finds no section left to stand for. With
    // no reading, the hint's sections, marking and name pass through unchanged and the baseline
    // stays empty.
    lost.lane = {section("Verse", 0, 16), section("Chorus", 16, 32), section("Solo", 32, 48)};
    const auto rows = LiveMirror::read({lost}, false);
    const LiveMirror::SongRow& row = songRow(rows[0]);
    EXPECT_EQ(row.sections, hint.sections);
    EXPECT_TRUE(row.viaAbleSet);
    EXPECT_EQ(row.arrangement, "Live");
    EXPECT_FALSE(row.baseline.has_value());
}

TEST(LiveMirrorRows, AClickLoopEntryIsARowWithItsInput)
{
    LiveMirror::Input loop;
    loop.isClickLoop = true;
    loop.title = "Vamp";
    loop.key = "G";
    loop.start = 36;
    // The entry starts 4 beats after the song's end at 32, which gives the one-bar gap. The ":2"
    // in the record's name becomes the loop count, while the loop's name and key come from the
    // entry's title and key.
    loop.lane = {section("COUNT-IN", 36, 40), section("LOOP +LOOP:2", 40, 48, std::string("4/4"))};
    const auto rows = LiveMirror::read({song(0), loop}, false);
    ASSERT_EQ(rows.size(), 2u);
    const auto& row = std::get<LiveMirror::ClickLoopRow>(rows[1]);
    EXPECT_EQ(row.input, 1);
    EXPECT_EQ(row.loop.clickLoopName, "Vamp");
    EXPECT_EQ(row.loop.clickLoopKey, "G");
    EXPECT_EQ(row.loop.loopCount, 2);
    EXPECT_EQ(row.transition, SongTransition::gap(1));
    // Rows differ by their input too.
    LiveMirror::ClickLoopRow withoutInput = row;
    // Only `input` is changed, so the inequality below can come from nothing else. A comparison
    // that left it out would treat a split-off loop and an entry of its own as equal.
    withoutInput.input.reset();
    EXPECT_NE(LiveMirror::Row(row), LiveMirror::Row(withoutInput));
}

}  // namespace
