/*
 * Checks how a song's tempo, meters and pads become the click lane's render input, mostly through
 * tables of labelled cases. Tempo points and meter changes are normalised into steps, and barGrid
 * lays bars over those steps from the count-in to the song's end, turning beats into seconds.
 * padSetup turns pad names into samples, pitches and mutes. The remaining tests cover the
 * signature over these parameters, the ending beat, and a song's pads compared with the chosen
 * click sounds.
 */
#include "preview/ClickLane.h"

#include "cards/LibraryValues.h"
#include "packs/ClickLibrary.h"
#include "packs/OwnRecordings.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace kestrova::preview::ClickLane {

// These printers sit in the namespace of the step types because googletest finds PrintTo by
// argument-dependent lookup; from the anonymous namespace below they would not be found.
void PrintTo(const TempoStep& step, std::ostream* out) { *out << "(" << step.beat << ", " << step.bpm << ")"; }
void PrintTo(const MeterStep& step, std::ostream* out)
{
    *out << "(" << step.beat << ", " << step.num << "/" << step.den << ")";
}
}  // namespace kestrova::preview::ClickLane

namespace kestrova::preview {

void PrintTo(const ClickBar& bar, std::ostream* out)
{
    *out << "(" << bar.sec << " s, " << bar.num << "/" << bar.den << ", " << bar.secPerBeat << " s/beat)";
}

}  // namespace kestrova::preview

namespace {

using namespace kestrova::preview;
using ClickLane::Bar;
using ClickLane::MeterStep;
using ClickLane::TempoStep;
using selvy::test::LabelName;

constexpr double kLaneNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLaneInf = std::numeric_limits<double>::infinity();

struct TempoCase {
    std::string label;
    std::vector<TempoStep> points;
    double fallback = 0;
    std::vector<TempoStep> steps;
};
void PrintTo(const TempoCase& value, std::ostream* out) { *out << value.label; }

class TempoSteps : public ::testing::TestWithParam<TempoCase> {};

TEST_P(TempoSteps, OneStepPerBeatTheLastGivenWinning)
{
    EXPECT_EQ(ClickLane::tempoSteps(GetParam().points, GetParam().fallback), GetParam().steps);
}

// Points at beats 8, 0 and 8 must be sorted without losing their given order at equal beats: of
// the two at beat 8, the later 90 replaces 100. A fallback of 0 is raised to 1 here, but 0 and -3
// given as points pass through; tempoMap is where tempos below 1 are raised.
INSTANTIATE_TEST_SUITE_P(
    Cases, TempoSteps,
    ::testing::Values(TempoCase{"no points and a base tempo of 0", {}, 0, {{0, 1}}},
                      TempoCase{"no points take the fallback", {}, 96, {{0, 96}}},
                      TempoCase{"points are sorted and a repeated beat keeps the last", {{8, 100}, {0, 120}, {8, 90}}, 120,
                                {{0, 120}, {8, 90}}},
                      TempoCase{"tempos are not clamped", {{0, 0}, {4, -3}}, 120, {{0, 0}, {4, -3}}}),
    LabelName{});

struct MeterCase {
    std::string label;
    int num = 4;
    int den = 4;
    // Absent and empty differ. Without a value the changes are laid over the base meter, while a
    // present list, even an empty one, replaces the changes altogether.
    std::optional<std::vector<MeterStep>> fixed;
    std::vector<MeterStep> changes;
    std::vector<MeterStep> steps;
};
void PrintTo(const MeterCase& value, std::ostream* out) { *out << value.label; }

class MeterSteps : public ::testing::TestWithParam<MeterCase> {};

TEST_P(MeterSteps, TheBaseMeterHoldsAtBeatZero)
{
    const MeterCase& c = GetParam();
    EXPECT_EQ(ClickLane::meterSteps(c.num, c.den, c.fixed, c.changes), c.steps);
}

// A user change at beat 0 loses to the base meter, yet a complete list may set beat 0 itself. The
// last case brackets the tolerance: 0.0000005 counts as beat 0 and is dropped, 0.000002 is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeterSteps,
    ::testing::Values(
        MeterCase{"user changes drop the one at beat 0", 4, 4, std::nullopt, {{16, 6, 8}, {0, 3, 4}}, {{0, 4, 4}, {16, 6, 8}}},
        MeterCase{"a complete list is taken whole", 4, 4, std::vector<MeterStep>{{0, 3, 4}, {16, 6, 8}}, {},
                  {{0, 3, 4}, {16, 6, 8}}},
        MeterCase{"a complete list from beat 4 gets the base meter in front", 4, 4, std::vector<MeterStep>{{4, 3, 4}}, {},
                  {{0, 4, 4}, {4, 3, 4}}},
        MeterCase{"an empty complete list is the base meter", 7, 8, std::vector<MeterStep>{}, {{4, 3, 4}}, {{0, 7, 8}}},
        MeterCase{"numerators and denominators below 1 count as 1", 0, -2, std::nullopt, {{8, 0, 0}}, {{0, 1, 1}, {8, 1, 1}}},
        MeterCase{"a change just after beat 0 is kept", 4, 4, std::nullopt, {{0.000002, 3, 4}, {0.0000005, 5, 4}},
                  {{0, 4, 4}, {0.000002, 3, 4}}}),
    LabelName{});

struct GridCase {
    std::string label;
    int num = 4;
    int den = 4;
    std::vector<MeterStep> meters;
    std::vector<TempoStep> tempo;
    // The span is in beats, with the end excluded; a negative start asks for a count-in. The
    // expected bar times are seconds from this start.
    double from = 0;
    double to = 0;
    std::vector<Bar> bars;
};
void PrintTo(const GridCase& value, std::ostream* out) { *out << value.label; }

class BarGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(BarGrid, LaysTheBars)
{
    const GridCase& c = GetParam();
    const std::vector<Bar> bars = ClickLane::barGrid(c.num, c.den, c.meters, c.tempo, c.from, c.to);
    ASSERT_EQ(bars.size(), c.bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(bars[i].sec, c.bars[i].sec, 1e-9);
        EXPECT_EQ(bars[i].num, c.bars[i].num);
        EXPECT_EQ(bars[i].den, c.bars[i].den);
        EXPECT_NEAR(bars[i].secPerBeat, c.bars[i].secPerBeat, 1e-12);
    }
}

const std::vector<MeterStep> k44{{0, 4, 4}};
const std::vector<TempoStep> k120{{0, 120}};

// A bar lasts num * 4 / den beats. In the second case the change at beat 6 falls inside the bar
// from 4 to 8, so the first 3/4 bar starts at beat 8, 4 s in, and the next would start at the
// excluded end, 11. A count-in from -6 lays bars at -6 and -2; the song still begins at beat 0, 3
// s in, before the second count-in bar has run out.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarGrid,
    ::testing::Values(
        GridCase{"a 4/4 count-in of two bars at 120 bpm",
                 4, 4, k44, k120, -8, 16,
                 {{0, 4, 4, 0.5}, {2, 4, 4, 0.5}, {4, 4, 4, 0.5}, {6, 4, 4, 0.5}, {8, 4, 4, 0.5}, {10, 4, 4, 0.5}}},
        GridCase{"a meter change inside a bar waits for the next bar",
                 4, 4, {{0, 4, 4}, {6, 3, 4}}, k120, 0, 11, {{0, 4, 4, 0.5}, {2, 4, 4, 0.5}, {4, 3, 4, 0.5}}},
        GridCase{"a count-in reaching past beat 0 overlaps the first bar",
                 4, 4, k44, k120, -6, 4, {{0, 4, 4, 0.5}, {2, 4, 4, 0.5}, {3, 4, 4, 0.5}}},
        GridCase{"the count-in keeps the base meter whatever the steps say",
                 3, 4, {{0, 6, 8}}, k120, -3, 3, {{0, 3, 4, 0.5}, {1.5, 6, 8, 0.5}}},
        GridCase{"a denominator of 0 counts as 1", 4, 0, {{0, 4, 1}}, k120, 0, 20, {{0, 4, 1, 0.5}, {8, 4, 1, 0.5}}},
        GridCase{"an end at beat 0 gives no song bars", 4, 4, k44, k120, -4, 0, {{0, 4, 4, 0.5}}},
        GridCase{"a start just under 0 gives no count-in", 4, 4, k44, k120, -0.0000005, 4, {{0.00000025, 4, 4, 0.5}}},
        GridCase{"a tempo change sets each bar's beat length",
                 4, 4, k44, {{0, 120}, {4, 60}}, 0, 12, {{0, 4, 4, 0.5}, {2, 4, 4, 1}, {6, 4, 4, 1}}},
        GridCase{"a tempo of 0 counts as 1 bpm", 4, 4, k44, {{0, 0}}, 0, 4, {{0, 4, 4, 60}}},
        GridCase{"an end that is not finite gives no song bars", 4, 4, k44, k120, 0, kLaneInf, {}},
        GridCase{"a start that is not a number counts as 0", 4, 4, k44, k120, kLaneNaN, 4, {{0, 4, 4, 0.5}}}),
    LabelName{});

// The parameterised cases register as Cases/BarGrid, so this plain test can share the name. Where
// the table allows small differences, this test demands the exact doubles.
TEST(BarGrid, ATempoChangeMidSongKeepsEachBarsTimesToTheLastBit)
{
    // A count-in at 97.3 bpm, a change to 131.7 bpm at beat 8 and to 60 at beat 15.5 (inside a bar).
    const std::vector<TempoStep> tempo{{0, 97.3}, {8, 131.7}, {15.5, 60}};
    const selvy::TempoMap map = ClickLane::tempoMap(tempo);
    const std::vector<Bar> bars = ClickLane::barGrid(4, 4, k44, tempo, -4, 24);
    const std::vector<double> starts{-4, 0, 4, 8, 12, 16, 20};
    ASSERT_EQ(bars.size(), starts.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(i);
        // Two times are read from the map and subtracted; adding up bar lengths instead could
        // round differently and miss the exact match.
        EXPECT_EQ(bars[i].sec, map.seconds(starts[i]) - map.seconds(-4));
        EXPECT_EQ(bars[i].secPerBeat, 60.0 / map.bpm(starts[i]));
    }
    // These bars start at beats 4, 8, 12 and 16, and a bar takes the tempo at its first beat. The
    // bar at 12 keeps 131.7 as its beat length, but the start of the bar at 16 already includes
    // the slower half beat: 3.5 beats at 131.7 and 0.5 at 60 put it about 2.095 s later.
    EXPECT_EQ(bars[2].secPerBeat, 60.0 / 97.3);
    EXPECT_EQ(bars[3].secPerBeat, 60.0 / 131.7) << "the bar the change starts";
    EXPECT_EQ(bars[4].secPerBeat, 60.0 / 131.7) << "the change inside the next bar waits for the bar after";
    EXPECT_EQ(bars[5].secPerBeat, 1.0);
}

TEST(BarGrid, AHugeSpanIsCutAtTheBarLimit)
{
    // Here the count-in alone could fill the limit and the total still equals maxBars, so the
    // limit covers count-in and song together. The second call has no count-in and bars of 1/16
    // beat.
    EXPECT_EQ(ClickLane::barGrid(4, 4, k44, k120, -1e12, 1e12).size(), ClickLane::maxBars);
    EXPECT_EQ(ClickLane::barGrid(1, 64, {{0, 1, 64}}, k120, 0, 1e12).size(), ClickLane::maxBars);
}

TEST(ClickLaneTempoMap, TempoBelowOneOrNotANumberCountsAsOne)
{
    // NaN needs care because a check such as bpm < 1 is false for it. With no steps at all the map
    // runs at 120.
    const selvy::TempoMap map = ClickLane::tempoMap({{0, kLaneNaN}, {4, 0.25}, {8, 90}});
    EXPECT_DOUBLE_EQ(map.bpm(0), 1);
    EXPECT_DOUBLE_EQ(map.bpm(4), 1);
    EXPECT_DOUBLE_EQ(map.bpm(8), 90);
    EXPECT_DOUBLE_EQ(ClickLane::tempoMap({}).bpm(0), 120);
}

// Pads may be spelled in any letter case, but pitches and mutes are keyed by the upper-cased name.
// The expected setup holds samples by note, pitches by note and the names of muted pads.
struct SetupCase {
    std::string label;
    std::vector<std::string> pads;
    std::map<std::string, int64_t> pitches;
    std::map<std::string, bool> mutes;
    ClickLane::PadSetup setup;
};
void PrintTo(const SetupCase& value, std::ostream* out) { *out << value.label; }

class PadSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(PadSetup, SamplesPitchesAndMutes)
{
    const SetupCase& c = GetParam();
    // Every pad has a sample named after it, except one called "Silent".
    const auto sampleOf = [](std::string_view pad) -> std::optional<std::filesystem::path> {
        if (pad == "Silent") return std::nullopt;
        // The pad's own spelling goes into the path, which shows which of two pads on one note
        // supplied the sample.
        return std::filesystem::path("/samples") / (std::string(pad) + ".wav");
    };
    EXPECT_EQ(ClickLane::padSetup(c.pads, c.pitches, c.mutes, sampleOf), c.setup);
}

// The sixteenth is muted by default and an explicit false lifts that. Mutes are kept by name, so
// Cowbell can be muted although it has no note, while its pitch of 5 is dropped. A pad with a note
// but no given pitch gets 0. Accent and accent share note 36, and the second one's file remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, PadSetup,
    ::testing::Values(
        SetupCase{"the sixteenth pad is muted unless the song says otherwise",
                  {"Accent", "Quarter", "Eighth", "Sixteenth"},
                  {{"QUARTER", 3}},
                  {},
                  {{{36, "/samples/Accent.wav"}, {37, "/samples/Quarter.wav"}, {38, "/samples/Eighth.wav"},
                    {39, "/samples/Sixteenth.wav"}},
                   {{36, 0}, {37, 3}, {38, 0}, {39, 0}},
                   {"SIXTEENTH"}}},
        SetupCase{"the song's own mutes win", {"ACCENT", "SIXTEENTH"}, {}, {{"SIXTEENTH", false}, {"ACCENT", true}},
                  {{{36, "/samples/ACCENT.wav"}, {39, "/samples/SIXTEENTH.wav"}}, {{36, 0}, {39, 0}}, {"ACCENT"}}},
        SetupCase{"an unknown pad gets no note but can be muted", {"Cowbell"}, {{"COWBELL", 5}}, {{"COWBELL", true}},
                  {{}, {}, {"COWBELL"}}},
        SetupCase{"a later pad on the same note replaces the earlier", {"Accent", "accent"}, {}, {},
                  {{{36, "/samples/accent.wav"}}, {{36, 0}}, {}}}),
    LabelName{});

TEST(ClickLaneSignature, EqualContentsHashAlikeAndEachFieldCounts)
{
    ClickLane::Params base{4, 3.5, {{0, 4, 4, 0.5}, {2, 4, 4, 0.5}}, {{36, "/a.wav"}, {37, "/b.wav"}}, {{36, 0}, {37, 2}}, {"SIXTEENTH"}};
    ClickLane::Params reordered;
    reordered.dur = 4;
    reordered.maxSec = 3.5;
    reordered.bars = base.bars;
    // Filled in the opposite order, so a signature that depended on insertion order would differ.
    reordered.samples.emplace(37, "/b.wav");
    reordered.samples.emplace(36, "/a.wav");
    reordered.pitches = {{37, 2}, {36, 0}};
    reordered.muted = {"SIXTEENTH"};
    EXPECT_EQ(base.signature(), reordered.signature());

    ClickLane::Params negativeZero = base;
    // -0.0 equals 0.0 but has another bit pattern; a signature over raw bytes would tell two equal
    // grids apart.
    negativeZero.bars[0].sec = -0.0;
    EXPECT_EQ(base.signature(), negativeZero.signature());

    // One difference per copy: one for each of the six fields, and a second for bars, where a
    // whole bar is missing. A field left out of the signature would let a changed lane pass for
    // the old one.
    std::vector<ClickLane::Params> changed(7, base);
    changed[0].dur = 4.5;
    changed[1].maxSec = 3;
    changed[2].bars[1].secPerBeat = 0.25;
    changed[3].samples[36] = "/c.wav";
    changed[4].pitches[37] = 3;
    changed[5].muted.insert("EIGHTH");
    changed[6].bars.pop_back();
    for (std::size_t i = 0; i < changed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(changed[i].signature(), base.signature());
    }
}

TEST(ClickLaneEnding, TheLatestEndingSectionWins)
{
    EXPECT_EQ(ClickLane::endingBeat({"Intro", "Verse 1"}, {0, 16}), std::nullopt);
    // Endings at 64 and 96: the search must not stop at the first match.
    EXPECT_EQ(ClickLane::endingBeat({"Ending", "Verse", "Ending"}, {64, 80, 96}), 96);
    // Names and beats pair up only as far as the shorter list goes.
    EXPECT_EQ(ClickLane::endingBeat({"Verse", "Ending"}, {0}), std::nullopt);
}

TEST(ClickLanePadNotes, FourPadsOnTheirNotes)
{
    // ElementsAre also fixes the iteration order, which is by name and puts EIGHTH (38) before
    // QUARTER (37).
    EXPECT_THAT(ClickLane::padNotes(), ::testing::ElementsAre(::testing::Pair("ACCENT", 36), ::testing::Pair("EIGHTH", 38),
                                                              ::testing::Pair("QUARTER", 37), ::testing::Pair("SIXTEENTH", 39)));
}

// The library's click check: the song card's pads against what the current choice plays. The
// choice names families (or the user's own clicks); the files found for them are compared.
using Pads = std::map<std::string, std::string>;

struct ClickCheckCase {
    std::string label;
    Pads families;  ///< upper-cased pad → family, as the click sounds settings keep them
    Pads song;      ///< the song card's pads
    std::vector<std::string> off;
    std::string status;
};
void PrintTo(const ClickCheckCase& value, std::ostream* out) { *out << value.label; }

class ClickCheck : public ::testing::TestWithParam<ClickCheckCase> {};

TEST_P(ClickCheck, ComparesTheSongWithTheSamplesTheChoicePlays)
{
    const ClickCheckCase& c = GetParam();
    selvy::test::TempDir library;
    const std::filesystem::path samples = selvy::GuidePack::clickSamplesFolderURL(library.path());
    // The files hold a single byte that is no audio, so the lookup has to work from names alone.
    // Wood has no Eighth, and neither family has a Sixteenth or a Bell; the cases below rely on
    // these gaps.
    for (const char* file : {"Wood/Wood Accent.wav", "Wood/Wood Quarter.wav", "Classic/Classic Accent.wav", "Classic/Classic Quarter.wav",
                             "Classic/Classic Eighth.wav"})
        selvy::test::writeBytes(samples / file, "x");
    selvy::test::writeBytes(selvy::GuidePack::myClicksFolderURL(library.path()) / "Clap.wav", "x");
    const std::vector<std::string> templatePads{"Accent", "Quarter", "Eighth", "Sixteenth", "Bell"};

    const Pads selected = ClickLane::selectedClickSamples(templatePads, c.families, library.path());
    const std::vector<std::string> off = selvy::cards::clickOffPads(c.song, selected);
    EXPECT_EQ(off, c.off);
    EXPECT_EQ(selvy::cards::clickCheckText(off.size()), c.status);
}

// Letter case is ignored on both sides: "wood accent" matches Wood Accent, and "my:clap" finds
// Clap.wav. A pad differs only if the choice has a sound for it and the song names another one.
// Wood has no Eighth, so EIGHTH is not reported although the song plays Classic Eighth.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClickCheck,
    ::testing::Values(
        ClickCheckCase{"the song plays the chosen family in another letter case",
                       {{"ACCENT", "Wood"}, {"QUARTER", "Wood"}},
                       {{"ACCENT", "wood accent"}, {"QUARTER", "Wood Quarter"}},
                       {},
                       "Matches selection"},
        ClickCheckCase{"two pads on another family",
                       {{"ACCENT", "Classic"}, {"QUARTER", "Classic"}, {"EIGHTH", "Classic"}},
                       {{"ACCENT", "Wood Accent"}, {"QUARTER", "Wood Quarter"}, {"EIGHTH", "Classic Eighth"}},
                       {"ACCENT", "QUARTER"},
                       "2 pads differ"},
        ClickCheckCase{"one of the user's own clicks", {{"QUARTER", "my:clap"}}, {{"QUARTER", "Wood Quarter"}}, {"QUARTER"}, "1 pad differ"},
        ClickCheckCase{"a family without the pad's sound never differs",
                       {{"EIGHTH", "Wood"}, {"SIXTEENTH", "Classic"}},
                       {{"EIGHTH", "Classic Eighth"}, {"SIXTEENTH", "Wood Sixteenth"}},
                       {},
                       "Matches selection"},
        ClickCheckCase{"pads the song lacks or leaves empty", {{"ACCENT", "Classic"}, {"QUARTER", "Classic"}}, {{"ACCENT", ""}}, {},
                       "Matches selection"},
        ClickCheckCase{"a pad without a family or without a sound of its own",
                       {{"BELL", "Classic"}},
                       {{"ACCENT", "Wood Accent"}, {"BELL", "Cowbell"}},
                       {},
                       "Matches selection"}),
    LabelName{});

}  // namespace
