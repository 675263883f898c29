// Click loops recognised among a song's section records and read back into click-loop entries.
#include "link/LiveMirror.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace {

using selvy::liveset::ArrangedSection;
using selvy::link::LiveSectionInfo;
namespace LiveMirror = selvy::link::LiveMirror;

// Builds a record from the fields these tests vary. The initialiser is positional and takes the
// tempo before the meter, the reverse of the parameters here, so a change to the field order of
// LiveSectionInfo must be followed in this line.
LiveSectionInfo record(std::string name, double s, double e, std::optional<std::string> sig = std::nullopt,
                       std::optional<double> bpm = std::nullopt)
{
    return LiveSectionInfo{std::move(name), s, e, "", std::nullopt, std::nullopt, bpm, std::move(sig)};
}

struct RecognitionCase {
    const char* label;
    std::string name;
    std::vector<std::string> mapNames;
    bool clickLoop;
};

// GoogleTest finds this overload by argument type and prints the label; without it a failing case
// would be shown as raw bytes. The other case types have one for the same reason.
void PrintTo(const RecognitionCase& c, std::ostream* out) { *out << c.label; }

class LiveMirrorRecognition : public testing::TestWithParam<RecognitionCase> {};

TEST_P(LiveMirrorRecognition, TellsClickLoopsFromSongSections)
{
    EXPECT_EQ(LiveMirror::isClickLoopSection(record(GetParam().name, 0, 4), GetParam().mapNames), GetParam().clickLoop);
}

// A "+LOOP" section is a click loop unless its name without the marker is in the song's map, where
// case is ignored: "Verse +LOOP" matches "verse". Without the marker the name must be the word
// "loop" in any case, with an optional braced part, so "Loop 2" and "LOOPS" fail. The marker
// itself must be in capitals.
INSTANTIATE_TEST_SUITE_P(
    Names, LiveMirrorRecognition,
    testing::Values(RecognitionCase{"looped map section is a song section", "Verse +LOOP", {"Intro", "verse"}, false},
                    RecognitionCase{"looped section outside the map is a loop", "Verse +LOOP", {"Intro"}, true},
                    RecognitionCase{"Loop without marker", "Loop", {}, true}, RecognitionCase{"loop lower case", "loop", {}, true},
                    RecognitionCase{"LOOP with braces", "LOOP {x}", {}, true}, RecognitionCase{"Loop 2 is no loop", "Loop 2", {}, false},
                    RecognitionCase{"LOOPS is no loop", "LOOPS", {}, false},
                    RecognitionCase{"lower case marker is no loop", "Chorus +loop", {}, false}),
    selvy::test::LabelName{});

struct BarBeatsCase {
    const char* label;
    std::vector<LiveSectionInfo> lane;
    std::optional<ArrangedSection> entry;
    double beats;
};

void PrintTo(const BarBeatsCase& c, std::ostream* out) { *out << c.label; }

// Sets the meter directly, so a case can hold values such as 4/0 that give no bar length.
ArrangedSection loopOfMeter(int64_t numerator, int64_t denominator)
{
    ArrangedSection entry = ArrangedSection::clickLoop(2);
    entry.clickLoopNumerator = numerator;
    entry.clickLoopDenominator = denominator;
    return entry;
}

class LiveMirrorBarBeats : public testing::TestWithParam<BarBeatsCase> {};

TEST_P(LiveMirrorBarBeats, FindsTheLoopsBarLength)
{
    EXPECT_DOUBLE_EQ(LiveMirror::clickLoopBarBeats(GetParam().lane, GetParam().entry), GetParam().beats);
}

// A bar lasts numerator * 4 / denominator beats: 7/8 gives 3.5 and 6/8 gives 3. The last record
// with a usable meter wins, then the entry's own meter, then four beats. Text that is no meter,
// and meters with a zero or negative part, are passed over as if absent, so an earlier record or
// the entry can still decide.
INSTANTIATE_TEST_SUITE_P(
    Lanes, LiveMirrorBarBeats,
    testing::Values(BarBeatsCase{"first record's sig when the last has none", {record("A", 0, 3, "3/4"), record("B", 3, 6)}, std::nullopt, 3},
                    BarBeatsCase{"last readable sig wins", {record("A", 0, 3, "3/4"), record("B", 3, 6, "7/8")}, std::nullopt, 3.5},
                    BarBeatsCase{"unreadable sig is passed over", {record("A", 0, 3, "3/4"), record("B", 3, 6, "waltz")}, std::nullopt, 3},
                    BarBeatsCase{"entry meter without sig", {record("A", 0, 3)}, loopOfMeter(6, 8), 3},
                    BarBeatsCase{"neither gives four", {record("A", 0, 3)}, std::nullopt, 4},
                    BarBeatsCase{"zero denominator is passed over", {record("A", 0, 3, "3/4"), record("B", 3, 6, "4/0")}, std::nullopt, 3},
                    BarBeatsCase{"zero meter is passed over", {record("B", 3, 6, "0/0")}, loopOfMeter(6, 8), 3},
                    BarBeatsCase{"negative meter is passed over", {record("B", 3, 6, "-3/4")}, std::nullopt, 4},
                    BarBeatsCase{"entry with zero denominator gives four", {}, loopOfMeter(4, 0), 4}),
    selvy::test::LabelName{});

// The loop spans 24 - 8 = 16 beats, four bars of 4/4, and the count-in spans 8 beats, two bars.
// The 4 in "+LOOP:4" is the repeat count and is independent of the bar count, though both are 4
// here. The default name "LOOP" is stored as an empty name.
TEST(LiveMirrorClickLoop, CountInAndLoopGiveTheWholeEntry)
{
    const ArrangedSection loop = LiveMirror::clickLoopSection({record("COUNT-IN", 0, 8), record("LOOP +LOOP:4", 8, 24, "4/4", 96)},
                                                             "LOOP", std::nullopt, std::nullopt);
    ArrangedSection expected = ArrangedSection::clickLoop(1);
    expected.clickLoopName = "";
    expected.clickLoopBars = 4;
    expected.loopCount = 4;
    expected.clickLoopBPM = 96;
    expected.clickLoopNumerator = 4;
    expected.clickLoopDenominator = 4;
    expected.clickLoopCountIn = true;
    expected.clickLoopCountInBars = 2;
    EXPECT_EQ(loop, expected);
}

TEST(LiveMirrorClickLoop, ALoopPlayedWithoutAbleSetsMarksIsReadByItsName)
{
    // A set list's click loop is built as "COUNT-IN" and "LOOP" sections without "+LOOP".
    const ArrangedSection loop = LiveMirror::clickLoopSection({record("COUNT-IN", 31, 34, "6/8", 90), record("LOOP", 34, 40, "6/8", 90)},
                                                             "Pad", std::nullopt, std::nullopt);
    // A 6/8 bar is three beats, so the loop from 34 to 40 makes two bars and the count-in from 31
    // to 34 makes one. With no number after a marker, the repeat count stays at what clickLoop(2)
    // sets.
    ArrangedSection expected = ArrangedSection::clickLoop(2);
    expected.clickLoopName = "Pad";
    expected.clickLoopBPM = 90;
    expected.clickLoopNumerator = 6;
    expected.clickLoopDenominator = 8;
    expected.clickLoopCountIn = true;
    expected.clickLoopCountInBars = 1;
    EXPECT_EQ(loop, expected);
}

struct LengthCase {
    const char* label;
    double loopBeats;
    double countInBeats;
    int64_t bars;
    int64_t countInBars;
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.label; }

class LiveMirrorLoopLengths : public testing::TestWithParam<LengthCase> {};

// No record carries a meter, so a bar is four beats. The loop starts at 100, away from the
// count-in, which shows that its length is taken from its own start and end.
TEST_P(LiveMirrorLoopLengths, RoundsBarsAndCountIns)
{
    const ArrangedSection loop = LiveMirror::clickLoopSection(
        {record("COUNT-IN", 0, GetParam().countInBeats), record("Vamp +LOOP", 100, 100 + GetParam().loopBeats)}, "Vamp", std::nullopt,
        std::nullopt);
    EXPECT_EQ(loop.clickLoopBars, GetParam().bars);
    EXPECT_EQ(loop.clickLoopCountInBars, GetParam().countInBars);
    EXPECT_EQ(loop.loopCount, 1);
}

// 7.6 / 4 = 1.9 rounds to two bars, while 0.1 / 4 rounds to zero and is raised to one. For
// count-ins, 5.9 / 4 = 1.475 gives one bar, 6 / 4 = 1.5 rounds up to two, and 16 / 4 = 4 is held
// at the upper limit of two.
INSTANTIATE_TEST_SUITE_P(Lengths, LiveMirrorLoopLengths,
                         testing::Values(LengthCase{"7.6 beats make 2 bars", 7.6, 4, 2, 1}, LengthCase{"1.5 beats make 1 bar", 1.5, 4, 1, 1},
                                         LengthCase{"0.1 beats still make 1 bar", 0.1, 4, 1, 1},
                                         LengthCase{"count-in of 5.9 beats is 1 bar", 4, 5.9, 1, 1},
                                         LengthCase{"count-in of 6 beats is 2 bars", 4, 6, 1, 2},
                                         LengthCase{"count-in of 16 beats is 2 bars", 4, 16, 1, 2}),
                         selvy::test::LabelName{});

// With no loop record to measure, the bars, repeats and tempo come from the starting entry. The
// count-in is recognised in mixed case and with a "+LOOP" marker, and it must not be taken for the
// loop itself, which would turn three bars into one. The given name is trimmed, and an absent key
// leaves "G" in place.
TEST(LiveMirrorClickLoop, CountInOnlyKeepsTheStartingEntry)
{
    ArrangedSection start = ArrangedSection::clickLoop(3);
    start.loopCount = 2;
    start.clickLoopBPM = 100;
    start.clickLoopKey = "G";
    const ArrangedSection loop = LiveMirror::clickLoopSection({record("Count-In +LOOP", 0, 4)}, "  Vamp ", std::nullopt, start);
    EXPECT_EQ(loop.clickLoopBars, 3);
    EXPECT_EQ(loop.loopCount, 2);
    EXPECT_EQ(loop.clickLoopBPM, 100);
    EXPECT_TRUE(loop.clickLoopCountIn);
    EXPECT_EQ(loop.clickLoopCountInBars, 1);
    EXPECT_EQ(loop.clickLoopName, "Vamp");
    EXPECT_EQ(loop.clickLoopKey, "G");
}

// An absent key means "keep the entry's", while an empty string is a real value that clears it. An
// empty record list is accepted as well, and the name "loop" counts as the default in any case, so
// it is stored empty.
TEST(LiveMirrorClickLoop, KeyGivenEvenEmptyReplacesTheEntrysKey)
{
    ArrangedSection start = ArrangedSection::clickLoop(1);
    start.clickLoopKey = "G";
    EXPECT_EQ(LiveMirror::clickLoopSection({}, "loop", std::string(), start).clickLoopKey, "");
    EXPECT_EQ(LiveMirror::clickLoopSection({}, "loop", std::string(), start).clickLoopName, "");
}

// A tempo of zero is treated as not given, so 88 survives. The missing count-in record switches
// the flag off but leaves the stored count-in length at 2, while the loop's 8 beats replace the
// entry's one bar with two.
TEST(LiveMirrorClickLoop, ZeroTempoKeepsTheEntrysTempoAndNoCountInClearsIt)
{
    ArrangedSection start = ArrangedSection::clickLoop(1);
    start.clickLoopBPM = 88;
    start.clickLoopCountIn = true;
    start.clickLoopCountInBars = 2;
    const ArrangedSection loop = LiveMirror::clickLoopSection({record("LOOP +LOOP", 0, 8, std::nullopt, 0.0)}, "x", std::nullopt, start);
    EXPECT_EQ(loop.clickLoopBPM, 88);
    EXPECT_FALSE(loop.clickLoopCountIn);
    EXPECT_EQ(loop.clickLoopCountInBars, 2);
    EXPECT_EQ(loop.clickLoopBars, 2);
}

TEST(LiveMirrorClickLoop, MetersThatGiveNoBarLengthNeverReachAnIntegerConversion)
{
    // "4/0" reads as a meter whose bar would be infinite; "0/0" one that is no number at all.
    for (const char* sig : {"4/0", "0/0", "-4/4", "9223372036854775807/1"}) {
        // Converting a double that is infinite, not a number or out of range to an integer is
        // undefined behaviour in C++, so such meters have to be caught before the conversion. The
        // checks ask for the limits alone, at least one loop bar and at most two count-in bars,
        // because the exact counts are not the point here.
        const ArrangedSection loop =
            LiveMirror::clickLoopSection({record("COUNT-IN", 0, 8, sig), record("LOOP +LOOP", 8, 24, sig)}, "LOOP", std::nullopt, std::nullopt);
        EXPECT_GE(loop.clickLoopBars, 1) << sig;
        EXPECT_LE(loop.clickLoopCountInBars, 2) << sig;
    }
}

// A length and a bar length in beats, with the whole number of bars expected from dividing them.
struct BarCountCase {
    const char* label;
    double length;
    double barBeats;
    int64_t bars;
};

void PrintTo(const BarCountCase& c, std::ostream* out) { *out << c.label; }

class LiveMirrorBarCount : public testing::TestWithParam<BarCountCase> {};

TEST_P(LiveMirrorBarCount, NeverFails) { EXPECT_EQ(LiveMirror::barCount(GetParam().length, GetParam().barBeats), GetParam().bars); }

// A quotient that is not finite gives 0: 8 / 0 is infinite, and 1e300 / 1e-300 overflows to
// infinity although both inputs are finite. A finite quotient too large for the integer type is
// held at its nearest limit instead, so 1e30 gives INT64_MAX and -1e30 gives INT64_MIN. Halves
// round up, as 6 / 4 = 1.5 becoming 2 shows.
INSTANTIATE_TEST_SUITE_P(
    Values, LiveMirrorBarCount,
    testing::Values(BarCountCase{"rounds half up", 6, 4, 2}, BarCountCase{"rounds down below half", 5.9, 4, 1},
                    BarCountCase{"zero bar length", 8, 0, 0}, BarCountCase{"not a number", std::nan(""), 4, 0},
                    BarCountCase{"infinite length", std::numeric_limits<double>::infinity(), 4, 0},
                    BarCountCase{"beyond the range", 1e300, 1e-300, 0}, BarCountCase{"huge but finite", 1e30, 1, INT64_MAX},
                    BarCountCase{"huge negative", -1e30, 1, INT64_MIN}),
    selvy::test::LabelName{});

}  // namespace
