// Bar numbers over beats while the meter changes.
#include "racks/BarMap.h"

#include "support/BeatLiterals.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace selvy {

using music::operator""_beat;
using music::BeatDuration;
using music::BeatPosition;

namespace {

// Passes the texts on unchanged, so a test can also hand over ones that do not parse.
BarMap mapOf(const std::vector<std::pair<double, std::string>>& changes) { return BarMap::fromMeterChanges(changes); }

/// The map of meters at beats as a set stores them, written as their texts.
BarMap mapOf(const std::vector<std::pair<double, TimeSignature>>& changes)
{
    // Going through text sends typed meters down the same parsing path as those of a set, so 7/8
    // is written out and read again.
    std::vector<std::pair<double, std::string>> texts;
    for (const auto& [beat, meter] : changes) texts.emplace_back(beat, meter.description());
    return BarMap::fromMeterChanges(texts);
}

}  // namespace

TEST(BarMap, WithoutChangesCountsFourFourFromBeatZero)
{
    const BarMap map;
    ASSERT_EQ(map.segments().size(), 1u);
    // A segment holds its start beat, the number of the bar that starts there, and the meter that
    // applies from then on.
    EXPECT_EQ(map.segments()[0], (BarMap::Segment{0_beat, 1, TimeSignature{4, 4}}));
    EXPECT_EQ(map.position(0_beat), (BarMap::Position{1, BeatDuration(), true}));
    // Bar n starts at (n - 1) * 4 beats here, so bar 5 is at 16 and bar 0 lies before the start at
    // -4.
    EXPECT_EQ(map.beatOfBar(5), 16_beat);
    EXPECT_EQ(map.beatOfBar(0), BeatPosition::fromBeats(-4));
    EXPECT_EQ(mapOf({{0, "x"}, {4, "4"}}), map) << "texts that do not read are skipped";
}

TEST(BarMap, AMeterChangeStartsAtTheNearestWholeBar)
{
    // Sixteen beats of 4/4 are four whole bars, so the change opens bar 5, and bar 6 follows three
    // beats later at 19.
    const BarMap onBar = mapOf({{0, "4/4"}, {16, "3/4"}});
    EXPECT_EQ(onBar.segments()[1], (BarMap::Segment{16_beat, 5, TimeSignature{3, 4}}));
    EXPECT_EQ(onBar.beatOfBar(6), 19_beat);
    EXPECT_EQ(onBar.position(19_beat), (BarMap::Position{6, BeatDuration(), true}));

    // The change itself stays at beat 18 while its bar number is rounded, so bar 5 runs only from
    // 16 to 18. A colon between the numbers reads like a slash.
    const BarMap offBar = mapOf({{0, "4/4"}, {18, "3:4"}});
    EXPECT_EQ(offBar.segments()[1].startBar, 6) << "4.5 bars round up";
    EXPECT_EQ(offBar.beatOfBar(6), 18_beat);
    EXPECT_EQ(offBar.beatOfBar(5), 16_beat);
    EXPECT_EQ(mapOf({{0, "4/4"}, {17, "3/4"}}).segments()[1].startBar, 5) << "4.25 bars round down";

    // Changes are ordered by beat, and two at the same beat keep their given order. Both stay as
    // segments with the same start bar, since no beats lie between them.
    const BarMap unsorted = mapOf({{16, "6/8"}, {0, "4/4"}, {16, "7/8"}});
    ASSERT_EQ(unsorted.segments().size(), 3u);
    EXPECT_EQ(unsorted.segments()[1].startBar, unsorted.segments()[2].startBar);
    EXPECT_EQ(unsorted.signatureAt(16_beat), (TimeSignature{7, 8})) << "the later change at a beat wins";
}

TEST(BarMap, PositionsRoundTheBarDownAndMeasureFromTheNearestLine)
{
    const BarMap map;
    // The beat is 1/64 short of the line at 16. The bar number still rounds down to 4, while the
    // offset is taken from the line at 16, so bar and offset refer to different lines.
    EXPECT_EQ(map.position(15.984375_beat).bar, 4);
    EXPECT_EQ(map.position(15.984375_beat).offset, BeatDuration::fromBeats(-0.015625));
    EXPECT_TRUE(map.position(15.984375_beat).isOnBar);
    EXPECT_EQ(map.snap(15.984375_beat), (std::pair<int64_t, BeatPosition>{4, 16_beat}));
    EXPECT_EQ(map.position(2_beat), (BarMap::Position{1, BeatDuration::fromBeats(-2), false})) << "half a bar rounds away from zero";
    // Snap moves a beat only when it counts as on a line; 2 is two beats from either line and
    // comes back as it was.
    EXPECT_EQ(map.snap(2_beat), (std::pair<int64_t, BeatPosition>{1, 2_beat}));
    EXPECT_EQ(map.barsBetween(0_beat, 16_beat), 4);
    EXPECT_EQ(map.barsBetween(16_beat, 0_beat), 0);
    // Beat 2 is in bar 1, which has no bar before it to measure.
    EXPECT_EQ(map.lengthOfBarBefore(2_beat), BeatDuration());
    // The 3/4 bars start at 8 and 11, so beat 12 is in bar 4, and the bar before it is three beats
    // long.
    EXPECT_EQ(mapOf({{0, "4/4"}, {8, "3/4"}}).lengthOfBarBefore(12_beat), BeatDuration::fromBeats(3));

    // Bar 1 sits at the first change, beat 8. Earlier beats count back in that meter, 4 being bar
    // 0 and 0 being bar -1, yet signatureAt reports no meter for them.
    const BarMap late = mapOf({{8, "4/4"}});
    EXPECT_EQ(late.position(0_beat), (BarMap::Position{-1, BeatDuration(), true}));
    EXPECT_FALSE(late.signatureAt(0_beat));
    EXPECT_EQ(late.signatureAt(7.9999995_beat), (TimeSignature{4, 4})) << "a hair before the change is on its tick";

    // The change at 8 opens bar 3, and with bars of zero length each later beat stays in bar 3 at
    // offset 0.
    const BarMap silent = mapOf({{0, "4/4"}, {8, "0/4"}});
    EXPECT_EQ(silent.position(20_beat), (BarMap::Position{3, BeatDuration(), true})) << "a bar of no length advances nothing";
}

TEST(BarMap, ReadsTheMeterOfASetFile)
{
    test::TempDir dir;
    // A file that is no set and a file that does not exist both fall back to the default 4/4 map.
    test::writeBytes(dir / "plain.als", "not a set");
    EXPECT_EQ(BarMap::fromSetFile(dir / "plain.als"), BarMap());
    EXPECT_EQ(BarMap::fromSetFile(dir / "missing.als"), BarMap());
}

// One table over the map's lookups: each case builds a map from its changes, asks one question
// and compares the answer written as text ("bar 4 offset -0.01 on", "16", "7/8", "none").
namespace {

enum class BarMapAsk { position, beatOfBar, signatureAt, snap, lengthOfBarBefore, barsBetween };

struct BarMapCase {
    std::string label;
    std::vector<std::pair<double, TimeSignature>> changes;
    BarMapAsk ask = BarMapAsk::position;
    // A beat for most questions, but a bar number under beatOfBar, where barMapAnswer casts it to
    // an integer.
    double at = 0;
    double to = 0;  ///< the second beat of barsBetween
    std::string expected;
};

// Makes googletest show the label on a failure in place of the raw bytes of the struct.
void PrintTo(const BarMapCase& value, std::ostream* out) { *out << value.label; }

// Turns each kind of answer into text so that one table can hold them all. The g format keeps six
// significant digits, which is why the extreme rows expect rounded values such as 9.60768e+15.
std::string barMapAnswer(const BarMap& map, const BarMapCase& c)
{
    switch (c.ask) {
    case BarMapAsk::position: {
        const BarMap::Position p = map.position(BeatPosition::fromBeats(c.at));
        return fmt::format("bar {} offset {:g} {}", p.bar, p.offset.beats(), p.isOnBar ? "on" : "off");
    }
    case BarMapAsk::beatOfBar: return fmt::format("{:g}", map.beatOfBar(static_cast<int64_t>(c.at)).beats());
    case BarMapAsk::signatureAt: {
        const auto meter = map.signatureAt(BeatPosition::fromBeats(c.at));
        return meter ? meter->description() : "none";
    }
    case BarMapAsk::snap: {
        const auto [bar, beat] = map.snap(BeatPosition::fromBeats(c.at));
        return fmt::format("bar {} beat {:g}", bar, beat.beats());
    }
    case BarMapAsk::lengthOfBarBefore: return fmt::format("{:g}", map.lengthOfBarBefore(BeatPosition::fromBeats(c.at)).beats());
    case BarMapAsk::barsBetween: return fmt::format("{}", map.barsBetween(BeatPosition::fromBeats(c.at), BeatPosition::fromBeats(c.to)));
    }
    // Reached only by a value outside the enum, as each case above returns.
    return {};
}

// Defined ahead of kBarMapCases because the table copies these values, and namespace-scope objects
// in one file are initialized in the order of their definitions.
const TimeSignature kBarFourFour{4, 4};
const TimeSignature kBarThreeFour{3, 4};
// Not a number, so it has no place in an ordering by beat; the row that uses it expects the change
// to be dropped and 4/4 to go on.
const double kBarNoBeat = std::numeric_limits<double>::quiet_NaN();

const BarMapCase kBarMapCases[] = {
    {"empty map position at zero", {}, BarMapAsk::position, 0, 0, "bar 1 offset 0 on"},
    {"empty map bar five", {}, BarMapAsk::beatOfBar, 5, 0, "16"},
    {"empty map bar zero extrapolates", {}, BarMapAsk::beatOfBar, 0, 0, "-4"},
    {"change on a bar line", {{0, kBarFourFour}, {16, kBarThreeFour}}, BarMapAsk::position, 19, 0, "bar 6 offset 0 on"},
    {"four and a half bars round up", {{0, kBarFourFour}, {18, kBarThreeFour}}, BarMapAsk::beatOfBar, 6, 0, "18"},
    {"bar before an off-line change", {{0, kBarFourFour}, {18, kBarThreeFour}}, BarMapAsk::beatOfBar, 5, 0, "16"},
    {"four and a quarter bars round down", {{0, kBarFourFour}, {17, kBarThreeFour}}, BarMapAsk::beatOfBar, 5, 0, "17"},
    {"same beat changes later wins", {{16, {6, 8}}, {0, kBarFourFour}, {16, {7, 8}}}, BarMapAsk::signatureAt, 16, 0, "7/8"},
    {"same beat changes share a bar", {{0, kBarFourFour}, {16, {6, 8}}, {16, {7, 8}}}, BarMapAsk::position, 19.5, 0, "bar 6 offset 0 on"},
    {"just before a bar line", {}, BarMapAsk::position, 15.984375, 0, "bar 4 offset -0.015625 on"},
    {"half a bar rounds away from zero", {}, BarMapAsk::position, 2, 0, "bar 1 offset -2 off"},
    {"start at beat eight before it", {{8, kBarFourFour}}, BarMapAsk::position, 0, 0, "bar -1 offset 0 on"},
    {"start at beat eight no meter before", {{8, kBarFourFour}}, BarMapAsk::signatureAt, 0, 0, "none"},
    {"start at beat eight slack", {{8, kBarFourFour}}, BarMapAsk::signatureAt, 7.9999995, 0, "4/4"},
    {"numerator zero advances nothing", {{0, kBarFourFour}, {8, {0, 4}}}, BarMapAsk::position, 20, 0, "bar 3 offset 0 on"},
    {"numerator zero bars begin at its start", {{0, kBarFourFour}, {8, {0, 4}}}, BarMapAsk::beatOfBar, 7, 0, "8"},
    {"denominator zero position", {{0, kBarFourFour}, {8, {3, 0}}}, BarMapAsk::position, 10, 0, "bar 3 offset 0 on"},
    {"denominator zero its own bar", {{0, {4, 0}}}, BarMapAsk::beatOfBar, 1, 0, "0"},
    {"denominator zero later bars", {{0, {4, 0}}}, BarMapAsk::beatOfBar, 5, 0, "0"},
    {"denominator zero far beat", {{0, {4, 0}}}, BarMapAsk::position, 1.0e300, 0, "bar 1 offset 0 on"},
    {"denominator zero advances no bars", {{0, kBarFourFour}, {8, {3, 0}}, {20, kBarFourFour}}, BarMapAsk::position, 24, 0, "bar 4 offset 0 on"},
    {"denominator zero snap stays", {{0, {4, 0}}}, BarMapAsk::snap, 7, 0, "bar 1 beat 7"},
    {"a change at no beat is dropped", {{0, kBarFourFour}, {kBarNoBeat, kBarThreeFour}}, BarMapAsk::position, 16, 0, "bar 5 offset 0 on"},
    {"lowest bar stops at the first tick", {{0, kBarFourFour}}, BarMapAsk::beatOfBar, -9.223372036854775808e18, 0, "-9.60768e+15"},
    {"snap onto the line", {}, BarMapAsk::snap, 15.984375, 0, "bar 4 beat 16"},
    {"snap off the line keeps the beat", {}, BarMapAsk::snap, 2, 0, "bar 1 beat 2"},
    {"length before bar one", {}, BarMapAsk::lengthOfBarBefore, 2, 0, "0"},
    {"length before bar three", {}, BarMapAsk::lengthOfBarBefore, 9, 0, "4"},
    {"length before bar six after a change", {{0, kBarFourFour}, {16, kBarThreeFour}}, BarMapAsk::lengthOfBarBefore, 20, 0, "3"},
    {"length before bar five after a change", {{0, kBarFourFour}, {16, kBarThreeFour}}, BarMapAsk::lengthOfBarBefore, 17, 0, "4"},
    {"bars between forward", {}, BarMapAsk::barsBetween, 0, 16, "4"},
    {"bars between backward is zero", {}, BarMapAsk::barsBetween, 16, 0, "0"},
    {"six eight then seven eight", {{0, {6, 8}}, {6, {7, 8}}}, BarMapAsk::position, 9.5, 0, "bar 4 offset 0 on"},
    {"seven eight bar after six eight", {{0, {6, 8}}, {6, {7, 8}}}, BarMapAsk::beatOfBar, 5, 0, "13"},
    {"count-in bar line", {}, BarMapAsk::position, -4, 0, "bar 0 offset 0 on"},
    {"count-in between bar lines", {}, BarMapAsk::position, -2.5, 0, "bar 0 offset 1.5 off"},
    {"huge numerator stops at the last tick", {{0, {std::numeric_limits<int64_t>::max(), 1}}}, BarMapAsk::beatOfBar, 3, 0, "9.60768e+15"},
    {"huge numerator keeps bar one", {{0, {std::numeric_limits<int64_t>::max(), 1}}}, BarMapAsk::position, 1.0e12, 0, "bar 1 offset 1e+12 off"},
    {"negative numerator keeps its start bar", {{0, kBarFourFour}, {8, {-3, 4}}}, BarMapAsk::position, 30, 0, "bar 3 offset 0 on"},
};

class BarMapLookups : public ::testing::TestWithParam<BarMapCase> {};

}  // namespace

TEST_P(BarMapLookups, AnswerAsExpected)
{
    const BarMapCase& c = GetParam();
    // The cases hold TimeSignature values, so this picks the mapOf that writes them as text first,
    // and each row also covers parsing.
    EXPECT_EQ(barMapAnswer(mapOf(c.changes), c), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BarMapLookups, ::testing::ValuesIn(kBarMapCases), test::LabelName{});

}  // namespace selvy
