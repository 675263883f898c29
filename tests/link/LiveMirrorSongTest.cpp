// A song's span read back into physical sections of its map, with and without the set list's hint.
#include "link/LiveMirror.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace selvy::arrange::AbleSetArrangement {

// Has to sit in the namespace of PhysicalSection, where GoogleTest looks it up by argument type.
// Count-ins, crossfades and loop tempo or meter are not printed, so two entries that differ only
// there look alike in a failure message.
void PrintTo(const PhysicalSection& entry, std::ostream* out)
{
    *out << "{map " << entry.instance.mapIndex << ", trims " << entry.instance.trimStartBars << "/" << entry.instance.trimEndBars
         << ", loops " << entry.instance.loopCount << ", click bars " << entry.instance.clickLoopBars << ", rename '"
         << entry.instance.renameTo << "'" << (entry.skipped ? ", skipped" : "") << "}";
}

}  // namespace selvy::arrange::AbleSetArrangement

namespace {

using selvy::link::LiveSectionInfo;
using selvy::link::PhysicalSection;
using selvy::liveset::ArrangedSection;
using selvy::songcard::MapSection;
namespace LiveMirror = selvy::link::LiveMirror;

// Unlike laneOf, this lets a test set the tempo and meter of a record. Both may stay empty, which
// means the record states none, not that the value is zero.
LiveSectionInfo rec(std::string name, double s, double e, std::optional<double> bpm = std::nullopt,
                    std::optional<std::string> sig = std::nullopt)
{
    return LiveSectionInfo{std::move(name), s, e, "", std::nullopt, std::nullopt, bpm, std::move(sig)};
}

/// Map sections laid end to end at 4 beats a bar.
std::vector<MapSection> mapOf(std::vector<std::pair<std::string, int64_t>> sections)
{
    std::vector<MapSection> map;
    double beat = 0;
    for (auto& [name, bars] : sections) {
        // Bars become beats at 4 a bar. For example {"Intro", 8}, {"Verse", 16}, {"Chorus", 8}
        // gives the spans 0 to 32, 32 to 96 and 96 to 128.
        map.push_back(MapSection{name, beat, beat + 4.0 * bars, 1, bars, -1});
        beat += 4.0 * bars;
    }
    return map;
}

/// Section records laid end to end, each `beats` long.
std::vector<LiveSectionInfo> laneOf(std::vector<std::pair<std::string, double>> records)
{
    // Lengths here are beats while mapOf takes bars, so a 16-bar map section is matched by a
    // record of 64. The records carry no tempo or meter.
    std::vector<LiveSectionInfo> lane;
    double beat = 0;
    for (auto& [name, beats] : records) {
        lane.push_back(rec(name, beat, beat + beats));
        beat += beats;
    }
    return lane;
}

// An expected section played whole: no trims, no rename and no count-in. A reading that adds any
// detail differs from it.
PhysicalSection entry(int64_t mapIndex, bool skipped = false) { return {ArrangedSection::make(mapIndex, 0, 0, false, "", 0), skipped}; }

// `trimEnd` counts bars cut from the end, not beats.
PhysicalSection trimmed(int64_t mapIndex, int64_t trimEnd)
{
    return {ArrangedSection::make(mapIndex, 0, trimEnd, false, "", 0), false};
}

const std::vector<MapSection> kIntroVerseChorus = mapOf({{"Intro", 8}, {"Verse", 16}, {"Chorus", 8}});

TEST(LiveMirrorSong, ALaneLikeTheMapReadsBackAsTheMap)
{
    // The lengths equal the map's 8, 16 and 8 bars, so no trims arise. The records name no meter,
    // yet the last bar comes out at 4 beats, the bar length of the map.
    const auto reading = LiveMirror::readSong(laneOf({{"Intro", 32}, {"Verse", 64}, {"Chorus", 32}}), kIntroVerseChorus, std::nullopt, false);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->physical, (std::vector<PhysicalSection>{entry(0), entry(1), entry(2)}));
    EXPECT_EQ(reading->hiddenTail, 0);
    EXPECT_FALSE(reading->trailingLoop.has_value());
    EXPECT_DOUBLE_EQ(reading->lastBarBeats, 4.0);
}

TEST(LiveMirrorSong, AShortenedSectionIsTrimmedUnlessItIsLast)
{
    // The Verse lasts 48 of its 64 beats. The missing 16 beats are 4 bars, read as a trim at the
    // end because nothing shows which side was cut.
    const auto verse = LiveMirror::readSong(laneOf({{"Intro", 32}, {"Verse", 48}, {"Chorus", 32}}), kIntroVerseChorus, std::nullopt, false);
    ASSERT_TRUE(verse.has_value());
    EXPECT_EQ(verse->physical, (std::vector<PhysicalSection>{entry(0), trimmed(1, 4), entry(2)}));
    // The Chorus plays half its length but is the last record, so its shortness is not read as a
    // trim.
    const auto chorus = LiveMirror::readSong(laneOf({{"Intro", 32}, {"Verse", 64}, {"Chorus", 16}}), kIntroVerseChorus, std::nullopt, false);
    ASSERT_TRUE(chorus.has_value());
    EXPECT_EQ(chorus->physical, (std::vector<PhysicalSection>{entry(0), entry(1), entry(2)}));
}

TEST(LiveMirrorSong, RepeatedNamesTakeTheNextMatchThenTheLast)
{
    const auto map = mapOf({{"Chorus", 4}, {"Verse", 4}, {"Chorus", 4}});
    // The first three records take map indices 0, 1 and 2 in turn. For the fourth no Chorus
    // follows index 2, so the search falls back to the last one and index 2 is used twice.
    const auto reading = LiveMirror::readSong(laneOf({{"Chorus", 16}, {"Verse", 16}, {"Chorus", 16}, {"Chorus", 16}}), map, std::nullopt, false);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->physical, (std::vector<PhysicalSection>{entry(0), entry(1), entry(2), entry(2)}));
}

TEST(LiveMirrorSong, AnUnknownNameTakesTheNextMapSectionOrEndsTheReading)
{
    // "Solo" is no map name, so it takes the section after Intro, index 1, and its own name is
    // kept as the rename.
    const auto renamed = LiveMirror::readSong(laneOf({{"Intro", 32}, {"Solo", 64}}), kIntroVerseChorus, std::nullopt, false);
    ASSERT_TRUE(renamed.has_value());
    ASSERT_EQ(renamed->physical.size(), 2u);
    EXPECT_EQ(renamed->physical[1].instance.mapIndex, 1);
    EXPECT_EQ(renamed->physical[1].instance.renameTo, "Solo");
    // Chorus is already the last map section. The unknown name after it has nothing to stand for,
    // and the whole reading is given up rather than returned in part.
    EXPECT_FALSE(LiveMirror::readSong(laneOf({{"Chorus", 32}, {"Solo", 64}}), kIntroVerseChorus, std::nullopt, false).has_value());
}

TEST(LiveMirrorSong, FlagsGiveLoopCountAndSkip)
{
    // The flags are read out of the record's name: ":3" gives the loop count and "+SKIP" the
    // skipped mark. Skipping keeps the entry in `physical`, so its neighbours keep their
    // positions.
    const auto reading =
        LiveMirror::readSong(laneOf({{"Intro", 32}, {"Verse +LOOP:3 +SKIP", 64}, {"Chorus", 32}}), kIntroVerseChorus, std::nullopt, false);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->physical[1].instance.loopCount, 3);
    EXPECT_TRUE(reading->physical[1].skipped);
}

TEST(LiveMirrorSong, AnEmptyLaneIsNoReading)
{
    // No records give no value at all, which a caller must tell apart from a reading with an empty
    // list.
    EXPECT_FALSE(LiveMirror::readSong({}, kIntroVerseChorus, std::nullopt, false).has_value());
}

// Fills only what these tests need of a hint; transition and arrangement name keep their defaults.
// An empty section list is still a hint and differs from passing std::nullopt.
LiveMirror::Hint hintOf(std::vector<ArrangedSection> sections, bool viaAbleSet = false)
{
    LiveMirror::Hint hint;
    hint.sections = std::move(sections);
    hint.viaAbleSet = viaAbleSet;
    return hint;
}

std::vector<LiveSectionInfo> songThenLoop()
{
    // The song ends at beat 128. After it come a count-in of 8 beats, or 2 bars, and a loop of 16
    // beats, or 4 bars.
    std::vector<LiveSectionInfo> lane = laneOf({{"Intro", 32}, {"Verse", 64}, {"Chorus", 32}, {"COUNT-IN", 8}, {"LOOP +LOOP", 16}});
    return lane;
}

TEST(LiveMirrorSong, ATrailingLoopIsSplitOffWithItsCountIn)
{
    // With the last argument false, the closing loop leaves `physical` and is returned in
    // trailingLoop. The COUNT-IN record goes with it as two count-in bars instead of becoming a
    // section, and the record name "LOOP" is not taken as the loop's name.
    const auto reading = LiveMirror::readSong(songThenLoop(), kIntroVerseChorus, hintOf({}), false);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->physical, (std::vector<PhysicalSection>{entry(0), entry(1), entry(2)}));
    ASSERT_TRUE(reading->trailingLoop.has_value());
    EXPECT_EQ(reading->trailingLoop->clickLoopBars, 4);
    EXPECT_TRUE(reading->trailingLoop->clickLoopCountIn);
    EXPECT_EQ(reading->trailingLoop->clickLoopCountInBars, 2);
    EXPECT_EQ(reading->trailingLoop->clickLoopName, "");
}

TEST(LiveMirrorSong, KeptTrailingLoopsAreLoopsInsideTheSong)
{
    const auto reading = LiveMirror::readSong(songThenLoop(), kIntroVerseChorus, hintOf({}), true);
    ASSERT_TRUE(reading.has_value());
    // Five records give four entries, because the count-in is folded into the loop that follows
    // it. The loop has map index -1, so code that looks up map sections by index must check for
    // it.
    ASSERT_EQ(reading->physical.size(), 4u);
    EXPECT_FALSE(reading->trailingLoop.has_value());
    const ArrangedSection& loop = reading->physical[3].instance;
    EXPECT_EQ(loop.mapIndex, -1);
    EXPECT_EQ(loop.clickLoopBars, 4);
    EXPECT_TRUE(loop.clickLoopCountIn);
    EXPECT_EQ(loop.clickLoopCountInBars, 2);
}

TEST(LiveMirrorSong, AFirstCountInIsASongSectionEvenBeforeALoop)
{
    const auto map = mapOf({{"COUNT-IN", 2}, {"Verse", 4}});
    // COUNT-IN is the map's own first section here, so it is matched to index 0 and not folded
    // into the loop. All three records therefore keep an entry each, and the loop reports no
    // count-in.
    const auto reading = LiveMirror::readSong(laneOf({{"COUNT-IN", 8}, {"LOOP", 8}, {"Verse", 16}}), map, std::nullopt, true);
    ASSERT_TRUE(reading.has_value());
    ASSERT_EQ(reading->physical.size(), 3u);
    EXPECT_EQ(reading->physical[0].instance.mapIndex, 0);
    EXPECT_FALSE(reading->physical[1].instance.clickLoopCountIn);
}

struct LoopTempoCase {
    const char* label;
    // Given to the Verse and also to the Chorus after the loop, so only the loop's record can
    // differ in tempo.
    std::optional<double> before;
    std::optional<double> loop;
    double expected;
    // The default of 77 matches no tempo used in the records, so a result of 77 can only have come
    // from the hint.
    double asked = 77;  ///< the hint's tempo for the loop
};

void PrintTo(const LoopTempoCase& c, std::ostream* out) { *out << c.label; }

class LiveMirrorLoopTempo : public testing::TestWithParam<LoopTempoCase> {};

TEST_P(LiveMirrorLoopTempo, KeepsTheTempoInForceUnlessItChanges)
{
    // Two bars agree with the loop record's 8 beats from 16 to 24. The hint lists Verse, loop and
    // Chorus in lane order, so each record meets its own entry.
    ArrangedSection starting = ArrangedSection::clickLoop(2);
    starting.clickLoopBPM = GetParam().asked;
    const auto map = mapOf({{"Verse", 4}, {"Chorus", 4}});
    const std::vector<LiveSectionInfo> lane = {rec("Verse", 0, 16, GetParam().before), rec("LOOP", 16, 24, GetParam().loop),
                                               rec("Chorus", 24, 40, GetParam().before)};
    const auto reading = LiveMirror::readSong(
        lane, map, hintOf({ArrangedSection::make(0, 0, 0, false, "", 0), starting, ArrangedSection::make(1, 0, 0, false, "", 0)}), false);
    ASSERT_TRUE(reading.has_value());
    ASSERT_EQ(reading->physical.size(), 3u);
    EXPECT_DOUBLE_EQ(reading->physical[1].instance.clickLoopBPM, GetParam().expected);
}

// An expected 0 means that the loop sets no tempo and follows the one in force. 120.005 against
// 120 counts as the same tempo and gives 0, while 110 against 120 gives 120. A hint that asked for
// exactly the tempo found is kept even when that tempo is already in force: asked 120 stays 120,
// but asked 90 with 120 found gives 0. Only a loop record without a tempo leaves the hint's 77
// standing.
INSTANTIATE_TEST_SUITE_P(Tempi, LiveMirrorLoopTempo,
                         testing::Values(LoopTempoCase{"almost the same tempo", 120.005, 120.0, 0},
                                         LoopTempoCase{"another tempo", 110.0, 120.0, 120},
                                         LoopTempoCase{"no tempo on the loop keeps the entry's", 110.0, std::nullopt, 77},
                                         LoopTempoCase{"no tempo before", std::nullopt, 120.0, 0},
                                         LoopTempoCase{"the asked tempo is the one in force", 120.0, 120.0, 120, 120},
                                         LoopTempoCase{"the asked tempo with nothing before", std::nullopt, 90.0, 90, 90},
                                         LoopTempoCase{"another tempo than asked", 120.0, 120.0, 0, 90}),
                         selvy::test::LabelName{});

TEST(LiveMirrorSong, ALoopAskedToPlayTheMeterInForceKeepsWhatItAsked)
{
    // An arranged song with a 6/8 click loop after its 6/8 bridge: the set cannot tell the loop's
    // own meter from the one in force, and the set list asked for 6/8.
    ArrangedSection loop = ArrangedSection::clickLoop(2);
    loop.clickLoopNumerator = 6;
    loop.clickLoopDenominator = 8;
    const auto map = mapOf({{"Verse", 4}, {"Bridge", 4}});
    // At 6/8 a bar is 3 beats long, so the Bridge's 12 beats are its 4 map bars and the loop's 6
    // beats are 2 bars. The Bridge plays before the Verse, against the map's order, so matching
    // has to go back from index 1 to index 0.
    const std::vector<LiveSectionInfo> lane = {rec("Bridge", 0, 12, 72.0, "6/8"), rec("LOOP", 12, 18, 72.0, "6/8"),
                                               rec("Verse", 18, 34, 72.0, "4/4")};
    const auto asked = LiveMirror::readSong(
        lane, map, hintOf({ArrangedSection::make(1, 0, 0, false, "", 0), loop, ArrangedSection::make(0, 0, 0, false, "", 0)}), false);
    ASSERT_TRUE(asked.has_value());
    ASSERT_EQ(asked->physical.size(), 3u);
    EXPECT_EQ(asked->physical[1].instance.clickLoopNumerator, 6);
    EXPECT_EQ(asked->physical[1].instance.clickLoopDenominator, 8);

    const auto unasked = LiveMirror::readSong(lane, map, std::nullopt, false);
    ASSERT_TRUE(unasked.has_value());
    EXPECT_EQ(unasked->physical[1].instance.clickLoopNumerator, 0) << "without the set list the loop keeps the meter in force";
}

TEST(LiveMirrorSong, AHintCarriesDetailsTheSetCannotShow)
{
    // The trims of 2 and 2 bars add up to the 16 beats missing from the Verse's 64. The length
    // alone would read as 4 bars off the end, as in trimmed(1, 4). Because the hint explains the
    // same length, its split is kept, and with it the count-in and crossfade values that no record
    // shows.
    ArrangedSection verse = ArrangedSection::make(1, 2, 2, true, "", 0, false, 0.5, 2.0);
    const auto reading = LiveMirror::readSong(laneOf({{"Intro", 32}, {"Verse", 48}, {"Chorus", 32}}), kIntroVerseChorus,
                                              hintOf({ArrangedSection::make(0, 0, 0, false, "", 0), verse, ArrangedSection::make(2, 0, 0, false, "", 0)}),
                                              false);
    ASSERT_TRUE(reading.has_value());
    const ArrangedSection& read = reading->physical[1].instance;
    EXPECT_EQ(read.trimStartBars, 2);
    EXPECT_EQ(read.trimEndBars, 2);
    EXPECT_TRUE(read.countIn);
    EXPECT_FALSE(read.crossfade);
    EXPECT_DOUBLE_EQ(read.crossfadeBefore, 0.5);
}

TEST(LiveMirrorSong, ARenameFromTheHintIsRecognised)
{
    // The second record matches the hint's rename of map index 1, so it counts as the Verse. The
    // lane ends one entry before the hint does, and that last entry is appended and counted in
    // hiddenTail.
    const auto reading = LiveMirror::readSong(laneOf({{"Intro", 32}, {"Big Verse", 64}}), kIntroVerseChorus,
                                              hintOf({ArrangedSection::make(0, 0, 0, false, "", 0), ArrangedSection::make(1, 0, 0, false, "Big Verse", 0),
                                                      ArrangedSection::make(2, 0, 0, false, "", 0)}),
                                              false);
    ASSERT_TRUE(reading.has_value());
    ASSERT_EQ(reading->physical.size(), 3u);  // the Chorus comes from the hint
    EXPECT_EQ(reading->physical[1].instance.renameTo, "Big Verse");
    EXPECT_EQ(reading->hiddenTail, 1);
}

TEST(LiveMirrorSong, AHiddenLastSectionNeedsTheRestUnchanged)
{
    const auto map = mapOf({{"A", 4}, {"B", 4}, {"C", 4}, {"D", 4}});
    const auto hint = hintOf({ArrangedSection::make(0, 0, 0, false, "", 0), ArrangedSection::make(1, 0, 0, false, "", 0),
                              ArrangedSection::make(2, 0, 2, false, "", 0), ArrangedSection::make(3, 0, 0, false, "", 0)});
    // The hint cuts 2 bars from C, leaving 16 - 8 = 8 beats, just what the third record lasts.
    // Everything shown agrees with the hint, so D is added as a hidden fourth section.
    const auto hidden = LiveMirror::readSong(laneOf({{"A", 16}, {"B", 16}, {"C", 8}}), map, hint, false);
    ASSERT_TRUE(hidden.has_value());
    EXPECT_EQ(hidden->physical.size(), 4u);
    EXPECT_EQ(hidden->hiddenTail, 1);
    // The third section shortened by one bar only, and another record after it.
    const auto shown = LiveMirror::readSong(laneOf({{"A", 16}, {"B", 16}, {"C", 12}, {"B", 4}}), map, hint, false);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->hiddenTail, 0);
    // The third record plays another section than the hint's third entry.
    const auto differing = LiveMirror::readSong(laneOf({{"A", 16}, {"B", 16}, {"D", 16}}), map, hint, false);
    ASSERT_TRUE(differing.has_value());
    EXPECT_EQ(differing->physical.size(), 3u);
    EXPECT_EQ(differing->hiddenTail, 0);
}

TEST(LiveMirrorSong, MetersThatGiveNoBarLengthNeverFail)
{
    // "4/0" and "0/0" read as meters whose bar lengths are infinite or no number.
    const auto map = mapOf({{"Verse", 4}});
    // "-3/4" adds a third kind of bad bar length, a finite but negative one, which a check for
    // infinity or no number would let through.
    for (const char* sig : {"4/0", "0/0", "-3/4"}) {
        const std::vector<LiveSectionInfo> lane = {rec("Verse", 0, 16, 100.0, std::string(sig)), rec("COUNT-IN", 16, 24, 100.0, std::string(sig)),
                                                   rec("LOOP +LOOP", 24, 40, 90.0, std::string(sig))};
        // Both values are needed because the closing loop takes a different path in each: split
        // off as trailingLoop, or kept inside the song. Its bars have to be worked out from the
        // bad meter either way.
        for (bool keep : {false, true}) {
            const auto reading = LiveMirror::readSong(lane, map, std::nullopt, keep);
            ASSERT_TRUE(reading.has_value()) << sig;
            EXPECT_TRUE(std::isfinite(reading->lastBarBeats)) << sig;
        }
    }
}

TEST(LiveMirrorSong, MapSectionsOfNoLengthOrHugeBarCountsNeverFail)
{
    // The Verse has no length and the lowest bar count, the Chorus an enormous span and the
    // highest, so dividing beats by bars or converting back to whole bars meets its extremes. In
    // the lane, 1e308 + 4 rounds to 1e308 in a double, so the records after the Verse also have no
    // length.
    std::vector<MapSection> map = {MapSection{"Verse", 0, 0, 1, INT64_MIN, -1}, MapSection{"Chorus", 0, 1e308, 1, INT64_MAX, -1}};
    const auto reading = LiveMirror::readSong(laneOf({{"Verse", 1e308}, {"Chorus", 4}, {"Solo", 4}}), map, std::nullopt, false);
    EXPECT_FALSE(reading.has_value());  // "Solo" lies past the map's end
    const auto two = LiveMirror::readSong(laneOf({{"Verse", 1e308}, {"Chorus", 4}}), map, std::nullopt, false);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->physical.size(), 2u);
}

struct LayoutCase {
    const char* label;
    std::vector<int64_t> arrangement;  ///< map indices; -1 is a click loop
    // Can exceed the indices used in `arrangement`; the sections in between or beyond are the
    // left-out ones under test.
    int64_t mapCount;
    bool viaAbleSet;
    std::vector<std::pair<int64_t, bool>> expected;  ///< (map index, skipped)
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.label; }

class LiveMirrorLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(LiveMirrorLayout, PlacesLeftOutSectionsBehindTheirNeighbours)
{
    std::vector<ArrangedSection> sections;
    // A negative index becomes a click loop, whose own map index is -1 as well, so the expected
    // lists can use the same number for it.
    for (int64_t index : GetParam().arrangement)
        sections.push_back(index < 0 ? ArrangedSection::clickLoop(2) : ArrangedSection::make(index, 0, 0, false, "", 0));
    std::vector<std::pair<int64_t, bool>> layout;
    // Calls the layout step directly, without a lane or a reading. Only index and skipped mark are
    // compared, so trims and renames are not covered by these cases.
    for (const PhysicalSection& entry : selvy::arrange::AbleSetArrangement::physicalSections(sections, GetParam().mapCount, GetParam().viaAbleSet))
        layout.emplace_back(entry.instance.mapIndex, entry.skipped);
    EXPECT_EQ(layout, GetParam().expected);
}

// A left-out section is placed, marked skipped, behind the first appearance of the map section
// before it. With {0, 3, 1} of 5, sections 2 and 4 are missing: 4 goes behind 3 and 2 behind 1,
// giving 0, 3, 4, 1, 2. Section 0 has no predecessor and goes to the very front, even ahead of a
// click loop: {-1, 2} gives 0, 1, -1, 2, with 1 following the skipped 0.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LiveMirrorLayout,
    testing::Values(LayoutCase{"left out sections follow their predecessors", {0, 3, 1}, 5, true, {{0, false}, {3, false}, {4, true}, {1, false}, {2, true}}},
                    LayoutCase{"without AbleSet nothing is added", {0, 3, 1}, 5, false, {{0, false}, {3, false}, {1, false}}},
                    LayoutCase{"empty arrangement is the map", {}, 3, true, {{0, false}, {1, false}, {2, false}}},
                    LayoutCase{"empty map and arrangement", {}, 0, true, {}},
                    LayoutCase{"left out first section goes to the front", {1, 2}, 3, true, {{0, true}, {1, false}, {2, false}}},
                    LayoutCase{"click loops do not count as used", {-1, 2}, 3, true, {{0, true}, {1, true}, {-1, false}, {2, false}}},
                    LayoutCase{"first appearance decides", {0, 2, 0}, 3, true, {{0, false}, {1, true}, {2, false}, {0, false}}}),
    selvy::test::LabelName{});

}  // namespace
