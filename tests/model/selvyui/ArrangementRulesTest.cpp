// The arrangement editor's rules without its widgets: card sizes and texts, the dropped-section
// summary, the waveform's columns, the trim cuts, and the numbers typed into its sheets.
#include "SelvyUI/ArrangementRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace selvy::ui {
namespace {

using arrange::ArrangementDraft;
using liveset::ArrangedSection;

// GoogleTest builds a test's name from this result, so a case type used with it needs a name
// member, and the names in one table must be distinct and made of letters and digits. A space or
// hyphen in a name stops the test program when the tests are registered.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Derives the end beat from the length in 4/4, so a section of 8 bars starting at beat 16 ends at
// 16 + 4 × 8 = 48.
songcard::MapSection mapSection(std::string name, double beat, int64_t bars)
{
    return {std::move(name), beat, beat + 4.0 * static_cast<double>(bars), 1, bars, 3};
}

/// Intro 4 bars, Verse 8, Chorus 8, Outro 2, in 4/4.
ArrangementDraft songDraft(std::optional<std::vector<ArrangedSection>> sections = std::nullopt, bool viaAbleSet = false)
{
    // The start beats must follow on from the lengths: 0 + 16 = 16, 16 + 32 = 48, 48 + 32 = 80,
    // and 80 + 8 gives the closing beat 88. Changing one length means moving the later sections
    // and the end as well. The summary cases refer to these four sections by index, 0 to 3.
    return ArrangementDraft({mapSection("Intro", 0, 4), mapSection("Verse", 16, 8), mapSection("Chorus", 48, 8),
                             mapSection("Outro", 80, 2)},
                            BarMap(), 88, std::move(sections), "", {}, viaAbleSet);
}

// The index refers to the map in songDraft. A loop count above zero marks the section as looping,
// which the summary cases rely on for their tints.
ArrangedSection played(int64_t mapIndex, int64_t loopCount = 0)
{
    return ArrangedSection::make(mapIndex, 0, 0, false, "", loopCount);
}

// --- Numbers typed into the sheets --------------------------------------------------------

struct NumberCase {
    std::string name;
    std::string text;
    std::optional<double> value;  ///< absent: refused
};
// GoogleTest finds this overload by the argument's type, so it has to stay in the same namespace
// as the struct. It makes a failure show the case's name where the struct's raw bytes would
// otherwise be printed.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class SeamBeats : public ::testing::TestWithParam<NumberCase> {};

// Both sides are optionals, which keeps a zero apart from a refusal: an empty text must give 0.0,
// while "." must give no value.
TEST_P(SeamBeats, ReadPlainDecimalsFromZeroToSixteen)
{
    EXPECT_EQ(ArrangementInput::beats(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SeamBeats,
    ::testing::Values(NumberCase{"EmptyIsZero", "", 0.0}, NumberCase{"SpacesOnlyIsZero", " \t ", 0.0},
                      NumberCase{"HalfBetweenSpaces", " 0.5 ", 0.5}, NumberCase{"Sixteen", "16", 16.0},
                      NumberCase{"JustOverSixteen", "16.5", std::nullopt}, NumberCase{"Negative", "-0.25", std::nullopt},
                      NumberCase{"DecimalComma", "1,5", std::nullopt}, NumberCase{"Letters", "abc", std::nullopt},
                      NumberCase{"Exponent", "1e1", 10.0}, NumberCase{"LeadingPoint", ".5", 0.5},
                      NumberCase{"TrailingPoint", "2.", 2.0}, NumberCase{"PlusSign", "+3", 3.0},
                      NumberCase{"Hexadecimal", "0x10", std::nullopt}, NumberCase{"Infinity", "inf", std::nullopt},
                      NumberCase{"NotANumber", "nan", std::nullopt}, NumberCase{"LineBreakIsNotTrimmed", "1\n", std::nullopt},
                      NumberCase{"BarePoint", ".", std::nullopt}, NumberCase{"ExponentWithoutDigits", "1e", std::nullopt},
                      NumberCase{"TrailingWord", "2 beats", std::nullopt}, NumberCase{"MinusZero", "-0", 0.0}),
    caseName<NumberCase>);

// The pair exists only when both texts pass the same limits as a single length. One bad text
// spoils the whole pair: 0.125 is fine, but 17 is above sixteen, so there is no result to store.
// Two empty texts are valid and mean two zeros.
TEST(SeamValues, NeedBothLengthsValid)
{
    EXPECT_EQ(ArrangementInput::seamValues("0.125", "1"), (std::pair{0.125, 1.0}));
    EXPECT_EQ(ArrangementInput::seamValues("", ""), (std::pair{0.0, 0.0}));
    EXPECT_FALSE(ArrangementInput::seamValues("0.125", "17"));
    EXPECT_FALSE(ArrangementInput::seamValues("x", "1"));
}

class ClickLoopTempo : public ::testing::TestWithParam<NumberCase> {};

// The two functions must agree on every row. A blank text is the case to watch: its value 0.0 lies
// outside 20 to 999, yet a value is present, so it has to count as valid.
TEST_P(ClickLoopTempo, ReadsBlankOrTwentyToNineHundredNinetyNine)
{
    EXPECT_EQ(ArrangementInput::tempo(GetParam().text), GetParam().value);
    EXPECT_EQ(ArrangementInput::tempoIsValid(GetParam().text), GetParam().value.has_value());
}

// Both limits are inclusive, with 19.99 and 1000 just outside them. A single comma is read as a
// decimal point here, so 120,5 gives 120.5, unlike the seam lengths, where 1,5 is refused. A
// second comma makes the text invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, ClickLoopTempo,
    ::testing::Values(NumberCase{"BlankIsTheTempoBefore", "", 0.0}, NumberCase{"CommaBetweenSpaces", " 120,5 ", 120.5},
                      NumberCase{"Twenty", "20", 20.0}, NumberCase{"NineHundredNinetyNine", "999", 999.0},
                      NumberCase{"JustBelowTwenty", "19.99", std::nullopt}, NumberCase{"Thousand", "1000", std::nullopt},
                      NumberCase{"Letters", "12a", std::nullopt}, NumberCase{"Hexadecimal", "0x10", std::nullopt},
                      NumberCase{"Infinity", "inf", std::nullopt}, NumberCase{"NotANumber", "nan", std::nullopt},
                      NumberCase{"TwoCommas", "1,2,3", std::nullopt}, NumberCase{"Exponent", "1.2e2", 120.0}),
    caseName<NumberCase>);

struct CountCase {
    std::string name;
    std::string text;
    // Absent means refused, whereas a present zero is a proper answer, given by both an empty text
    // and "0".
    std::optional<int64_t> count;
};
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class LoopCountText : public ::testing::TestWithParam<CountCase> {};

TEST_P(LoopCountText, ReadsWholeNumbersFromZero)
{
    EXPECT_EQ(ArrangementInput::loopCount(GetParam().text), GetParam().count);
}

// The largest int64_t is read exactly and the next number up is refused, so an overflowing text
// must neither wrap round nor be clamped to the maximum. A fraction is refused and not rounded,
// and a plus sign needs digits after it.
INSTANTIATE_TEST_SUITE_P(
    Table, LoopCountText,
    ::testing::Values(CountCase{"Three", "3", 3}, CountCase{"ThreeBetweenSpaces", " 3\t", 3}, CountCase{"PlusThree", "+3", 3},
                      CountCase{"Zero", "0", 0}, CountCase{"EmptyClears", "", 0}, CountCase{"One", "1", 1},
                      CountCase{"Negative", "-2", std::nullopt}, CountCase{"Fraction", "2.5", std::nullopt},
                      CountCase{"Letters", "two", std::nullopt}, CountCase{"Int64Max", "9223372036854775807", std::numeric_limits<int64_t>::max()},
                      CountCase{"BeyondInt64", "9223372036854775808", std::nullopt}, CountCase{"Hexadecimal", "0x10", std::nullopt},
                      CountCase{"SignAlone", "+", std::nullopt}, CountCase{"Infinity", "inf", std::nullopt}),
    caseName<CountCase>);

// The choice joins a flag and a bar count into one number. Flag off gives 0 whatever the bars say;
// flag on limits the bars to 1 or 2, so 0 bars reads as 1 and 3 bars as 2.
TEST(CountInChoice, ReadsAndWritesTheFlagAndBars)
{
    EXPECT_EQ(ArrangementInput::countInChoice(false, 2), 0);
    EXPECT_EQ(ArrangementInput::countInChoice(true, 1), 1);
    EXPECT_EQ(ArrangementInput::countInChoice(true, 0), 1);
    EXPECT_EQ(ArrangementInput::countInChoice(true, 3), 2);

    bool countIn = true;
    int64_t bars = 3;
    // Both variables are passed by reference and changed in place. Choice 0 clears the flag alone,
    // which lets the earlier bar count survive; choice 1 writes both.
    ArrangementInput::setCountInChoice(0, countIn, bars);
    EXPECT_FALSE(countIn);
    EXPECT_EQ(bars, 3) << "None keeps the bars";
    ArrangementInput::setCountInChoice(1, countIn, bars);
    EXPECT_TRUE(countIn);
    EXPECT_EQ(bars, 1);
}

struct KeyCase {
    std::string name;
    std::string text;
    // Absent when the text does not lead to a key in the offered list.
    std::optional<std::string> key;
};
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class NormalizedKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NormalizedKey, SpellsAChartKeyAsOneOfTheOfferedKeys)
{
    EXPECT_EQ(ArrangementInput::normalizedKey(GetParam().text), GetParam().key);
}

// Two rewrites meet here: a bare m becomes min and a missing mode becomes maj, then sharps turn
// into the flats the list uses, so F#m ends as Gbmin and C#min as Dbmin. Letter case counts, which
// is why em is refused. E# and B# get no flat spelling, and a seventh is not reduced to its triad.
INSTANTIATE_TEST_SUITE_P(
    Table, NormalizedKey,
    ::testing::Values(KeyCase{"MinorM", "Em", "Emin"}, KeyCase{"SharpMinor", "F#m", "Gbmin"}, KeyCase{"FlatMajor", "Bb", "Bbmaj"},
                      KeyCase{"MajStays", "Amaj", "Amaj"}, KeyCase{"Trimmed", " C#min\t", "Dbmin"},
                      KeyCase{"LowerCase", "em", std::nullopt}, KeyCase{"ESharp", "E#", std::nullopt},
                      KeyCase{"Seventh", "Am7", std::nullopt}, KeyCase{"Empty", "", std::nullopt},
                      KeyCase{"SharpNotInTable", "B#", std::nullopt}),
    caseName<KeyCase>);

TEST(OfferedLists, MetersAndKeysInOrder)
{
    EXPECT_EQ(ArrangementInput::meters(), (std::vector<std::string>{"2/4", "3/4", "4/4", "5/4", "6/4", "6/8", "7/8", "9/8", "12/8"}));
    const auto& keys = ArrangementInput::keys();
    // Stops the test on a wrong size, because the indexing below would otherwise read past the
    // end. The order is twelve major keys and then twelve minor ones from C, so index 11 is the
    // last major and 12 the first minor.
    ASSERT_EQ(keys.size(), 24u);
    EXPECT_EQ(keys.front(), "Cmaj");
    EXPECT_EQ(keys[1], "Dbmaj");
    EXPECT_EQ(keys[11], "Bmaj");
    EXPECT_EQ(keys[12], "Cmin");
    EXPECT_EQ(keys.back(), "Bmin");
}

// Whole numbers lose their decimal point in both texts. The tempo text also rounds to two
// decimals, turning 120.456 into 120.46.
TEST(DecimalTexts, GFormatAndTempoText)
{
    EXPECT_EQ(ArrangementInput::decimalText(0.125), "0.125");
    EXPECT_EQ(ArrangementInput::decimalText(1.0), "1");
    EXPECT_EQ(ArrangementInput::decimalText(2.0), "2");
    EXPECT_EQ(ArrangementInput::decimalText(1.5), "1.5");
    EXPECT_EQ(ArrangementInput::bpmText(120), "120");
    EXPECT_EQ(ArrangementInput::bpmText(92.5), "92.5");
    EXPECT_EQ(ArrangementInput::bpmText(120.456), "120.46");
}

// --- Cards ---------------------------------------------------------------------------------

TEST(CardWidth, OneBarAtLeastAndNeverBelowSixtySix)
{
    struct Case {
        int64_t played;
        double zoom;
        double width;
    };
    // The widths follow 26 points a bar times the zoom, with 66 as the floor. Three bars give 3 ×
    // 26 = 78 and eight bars at zoom 0.4 give 83.2, while two bars would be 52 and are raised to
    // 66. Zero and negative bar counts also land on the floor.
    for (const Case& c : {Case{0, 1, 66}, Case{1, 1, 66}, Case{2, 1, 66}, Case{3, 1, 78}, Case{8, 1, 208}, Case{8, 0.4, 83.2},
                          Case{1, 3, 78}, Case{-4, 1, 66}})
        EXPECT_DOUBLE_EQ(ArrangementLayout::cardWidth(c.played, c.zoom), c.width) << c.played << " bars at zoom " << c.zoom;
}

TEST(CardTitle, ShortLabelUpToNinetySixPointsAndABoxOfAtLeastTwenty)
{
    // The short label applies up to and including 96 points, so 96 and 97 sit on either side of
    // the switch. The part in braces does not appear in the title; it moves to the help text after
    // a colon, and empty braces add nothing.
    EXPECT_EQ(ArrangementLayout::cardTitle("Verse 2 {soft}", 96), "V2");
    EXPECT_EQ(ArrangementLayout::cardTitle("Verse 2 {soft}", 97), "Verse 2");
    EXPECT_EQ(ArrangementLayout::cardTitleHelp("Verse 2 {soft}", 97), "Verse 2: soft");
    EXPECT_EQ(ArrangementLayout::cardTitleHelp("Verse 2 {}", 97), "Verse 2");
    EXPECT_EQ(ArrangementLayout::cardTitleHelp("Verse 2", 97), "Verse 2");
    // The first flag costs 14 points, as 154 against 140 at the same width shows, and without it
    // 46 points are taken from the card. At width 66 with the flag that leaves 66 - 46 - 14 = 6,
    // so the floor of 20 applies.
    EXPECT_DOUBLE_EQ(ArrangementLayout::cardTitleWidth(66, true, true), 20);
    EXPECT_DOUBLE_EQ(ArrangementLayout::cardTitleWidth(200, true, false), 140);
    EXPECT_DOUBLE_EQ(ArrangementLayout::cardTitleWidth(200, false, false), 154);
}

TEST(CardTitle, UpToNinetySixPointsTheShortLabelAndBesideTheBadgesOnlyWhatFitsThereWhole)
{
    struct Case {
        const char* name;
        double width;
        bool trimmed;
        // Width of the title's text as the caller passes it in; the layout compares it with the
        // available room and does not need a font.
        double textWidth;
        // Room left next to the badges. It can be zero or negative on a narrow card, and then the
        // title has to take its own line.
        double roomBeside;
        const char* text;
        const char* help;
        bool ownLine;
        // Expected width of the title's box, which depends on the line the title ends up on.
        double box;
    };
    // Beside the badges the box is the cardTitleWidth one, 97 - 46 - 14 = 37, and on its own line
    // it is the card less 18 points, 97 - 18 = 79. A text of 30 fits into 37 and stays; one of 45
    // does not and moves. In the third row the box would be 154, but only 30 points are free
    // beside the badges, so 45 moves again. The last row gives 30 - 18 = 12, raised to 20.
    for (const Case& c : {Case{"Verse 2 {soft}", 97, true, 30, 100, "Verse 2", "Verse 2: soft", false, 37},
                          Case{"Verse 2 {soft}", 97, true, 45, 100, "Verse 2", "Verse 2: soft", true, 79},
                          Case{"Verse 2 {soft}", 200, false, 45, 30, "Verse 2", "Verse 2: soft", true, 182},
                          Case{"Verse 2 {soft}", 96, true, 12, 100, "V2", "V2: soft", false, 36},
                          Case{"Chorus", 66, true, 8, -5, "C", "C", true, 48},
                          Case{"Pre Chorus 2", 30, false, 14, 0, "Pr", "Pr", true, 20}}) {
        const ArrangementLayout::CardTitle title = ArrangementLayout::cardTitleLayout(c.name, c.width, c.trimmed, false, c.textWidth, c.roomBeside);
        EXPECT_EQ(title.text, c.text) << c.name << " at " << c.width;
        EXPECT_EQ(title.help, c.help) << c.name << " at " << c.width;
        EXPECT_EQ(title.ownLine, c.ownLine) << c.name << " at " << c.width;
        EXPECT_DOUBLE_EQ(title.width, c.box) << c.name << " at " << c.width;
    }
}

// The loop count appears only when the flag is set and the count is above one. In the help text
// the count 1 means looping without an end, and -1 stands for a section that does not loop yet.
// With the flag off, the help names +LOOP and leaves the count out.
TEST(CardTexts, BarCountAndLoopHelp)
{
    EXPECT_EQ(ArrangementLayout::barCountText(8, 3, false), "8 bars");
    EXPECT_EQ(ArrangementLayout::barCountText(8, 3, true), "8 bars ×3");
    EXPECT_EQ(ArrangementLayout::barCountText(8, 1, true), "8 bars");
    EXPECT_EQ(ArrangementLayout::barCountText(1, 1, false), "1 bar");
    EXPECT_EQ(ArrangementLayout::barCountText(1, 2, true), "1 bar \u00D72");
    EXPECT_EQ(ArrangementLayout::loopHelp(-1, true), "Loop this section in AbleSet");
    EXPECT_EQ(ArrangementLayout::loopHelp(1, true), "Loops in AbleSet until you move on");
    EXPECT_EQ(ArrangementLayout::loopHelp(4, true), "Loops ×4 in AbleSet");
    EXPECT_EQ(ArrangementLayout::loopHelp(4, false), "Loops in AbleSet (+LOOP)");
}

// Three cards have four insert positions, 0 to 3, since a section can also go after the last card.
// Position 4, a negative one and no position at all give nothing armed.
TEST(InsertDots, ArmedOnlyInsideTheInsertPositions)
{
    EXPECT_EQ(ArrangementLayout::armedPosition(3, 3), 3) << "after the last card";
    EXPECT_EQ(ArrangementLayout::armedPosition(4, 3), std::nullopt);
    EXPECT_EQ(ArrangementLayout::armedPosition(-1, 3), std::nullopt);
    EXPECT_EQ(ArrangementLayout::armedPosition(std::nullopt, 3), std::nullopt);
}

// --- Route summary -------------------------------------------------------------------------

struct SummaryCase {
    std::string name;
    // What the arrangement plays. Sections of songDraft whose index is not listed here count as
    // dropped.
    std::vector<ArrangedSection> sections;
    // The draft's own switch for leaving the work to AbleSet. It takes effect only together with
    // ableSetOn, and a row with one of the two missing expects the built wording.
    bool viaAbleSet;
    bool ableSetOn;
    std::string text;
    std::vector<int64_t> tinted;
};
void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.name; }

class RouteSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(RouteSummary, CountsDroppedSectionsAndTintsLoops)
{
    const SummaryCase& c = GetParam();
    const ArrangementRoute::Summary summary = ArrangementRoute::summary(songDraft(c.sections, c.viaAbleSet), c.ableSetOn);
    EXPECT_EQ(summary.text, c.text);
    std::vector<int64_t> tinted;
    // The indexes are collected in the order of iteration and compared as a list, so a missing
    // tint and a surplus one both fail, and the colour is checked on the way.
    for (const auto& [index, colour] : summary.tints) {
        tinted.push_back(index);
        EXPECT_EQ(colour, ArrangementRoute::liveTint);
    }
    EXPECT_EQ(tinted, c.tinted);
    // Live needs both the add-on and the draft's switch. The same condition decides between the
    // two families of text in the table.
    EXPECT_EQ(summary.live, c.ableSetOn && c.viaAbleSet);
}

// In the live rows a loop is tinted even when its count is 1, and in the built rows none is,
// although BuiltTwoDropped contains a loop. LiveOneDropped plays indexes 0, 1 and 2 of four, so
// the Outro is the one that stays with +SKIP. The last row repeats the sections of LiveTwoDropped
// with the add-on off and must read like a built set.
INSTANTIATE_TEST_SUITE_P(
    Table, RouteSummary,
    ::testing::Values(
        SummaryCase{"BuiltNothingDropped", {played(0), played(1), played(2), played(3)}, false, true, "Everything here is built into the set.", {}},
        SummaryCase{"BuiltOneDropped", {played(0), played(1), played(2)}, false, true,
                    "1 dropped section really cut. Everything here is built into the set.", {}},
        SummaryCase{"BuiltTwoDropped", {played(0), played(2, 2)}, false, true,
                    "2 dropped sections really cut. Everything here is built into the set.", {}},
        SummaryCase{"LiveNothingDropped", {played(0), played(1, 1), played(2), played(3)}, true, true,
                    "A dropped section will stay in the set with +SKIP. Everything else is built.", {1}},
        SummaryCase{"LiveOneDropped", {played(0), played(1), played(2, 3)}, true, true,
                    "1 dropped section stays in the set with +SKIP, ready to bring back live. Everything else is built.", {2}},
        SummaryCase{"LiveTwoDropped", {played(0, 2), played(2)}, true, true,
                    "2 dropped sections stay in the set with +SKIP, ready to bring back live. Everything else is built.", {0}},
        SummaryCase{"AddOnOffIgnoresTheSwitch", {played(0, 2), played(2)}, true, false,
                    "2 dropped sections really cut. Everything here is built into the set.", {}}),
    caseName<SummaryCase>);

// --- Waveform ------------------------------------------------------------------------------

TEST(SectionWaveformShape, BarLinesLeaveTheEdgesFree)
{
    // There is one line fewer than there are bars, because the card's own edges mark the first and
    // last bar line. Four bars on 100 points give 25, 50 and 75; one bar or none gives no line.
    EXPECT_TRUE(SectionWaveformShape::barLines(1, 100).empty());
    EXPECT_TRUE(SectionWaveformShape::barLines(0, 100).empty());
    EXPECT_EQ(SectionWaveformShape::barLines(4, 100), (std::vector<double>{25, 50, 75}));
}

struct WaveCase {
    std::string name;
    size_t peakCount;
    std::optional<std::pair<double, double>> range;  ///< beats at 120 BPM: 2 beats a second
    double width;
    // Expected number of columns: the smaller of the peaks covered and the width, or zero when
    // fewer than two would remain.
    size_t columns;
};
void PrintTo(const WaveCase& c, std::ostream* out) { *out << c.name; }

class WaveformColumns : public ::testing::TestWithParam<WaveCase> {};

TEST_P(WaveformColumns, PickThePeaksTheSectionCovers)
{
    const WaveCase& c = GetParam();
    const std::vector<float> peaks(c.peakCount, 0.5f);
    // Ten seconds of audio: 20 beats at 120 BPM.
    const auto columns = SectionWaveformShape::columns(peaks, 10, c.range, TempoMap(), c.width, 100);
    EXPECT_EQ(columns.size(), c.columns);
    // The first and last columns must sit on the section's edges, however few there are. The size
    // check comes first because front and back on an empty vector are undefined.
    if (columns.size() >= 2) {
        EXPECT_DOUBLE_EQ(columns.front().x, 0);
        EXPECT_DOUBLE_EQ(columns.back().x, c.width);
    }
}

// With 10 peaks over ten seconds one peak lasts a second. Beats 0 to 4 are two seconds and give
// two columns, while beats 0 to 1 are half a second and give none. Beat 40 is second 20, after the
// audio has ended. A width of 1.5 still gets two columns, but a width of 1 gets none.
INSTANTIATE_TEST_SUITE_P(
    Table, WaveformColumns,
    ::testing::Values(WaveCase{"WholeSongWiderThanPeaks", 100, std::pair{0.0, 20.0}, 400, 100},
                      WaveCase{"WholeSongNarrowerThanPeaks", 100, std::pair{0.0, 20.0}, 40, 40},
                      WaveCase{"NoRange", 100, std::nullopt, 400, 0},
                      WaveCase{"EmptyRange", 100, std::pair{4.0, 4.0}, 400, 0},
                      WaveCase{"BackwardRange", 100, std::pair{8.0, 4.0}, 400, 0},
                      WaveCase{"AfterTheAudio", 100, std::pair{40.0, 48.0}, 400, 0},
                      WaveCase{"ShorterThanOneBin", 10, std::pair{0.0, 1.0}, 400, 0},
                      WaveCase{"TwoBins", 10, std::pair{0.0, 4.0}, 400, 2},
                      WaveCase{"WidthBetweenOneAndTwo", 100, std::pair{0.0, 20.0}, 1.5, 2},
                      WaveCase{"WidthOne", 100, std::pair{0.0, 20.0}, 1, 0},
                      WaveCase{"NoPeaks", 0, std::pair{0.0, 20.0}, 400, 0}),
    caseName<WaveCase>);

TEST(SectionWaveformShape, SilenceLeavesAThinBandAndPeaksScaleToTheMiddle)
{
    const std::vector<float> silence(8, 0.0f);
    // Eight beats at 120 BPM are the four seconds of audio, so the range covers every peak. Even a
    // zero peak keeps a half height of 0.4, which leaves something visible to draw.
    for (const WaveColumn& column : SectionWaveformShape::columns(silence, 4, std::pair{0.0, 8.0}, TempoMap(), 80, 100))
        EXPECT_DOUBLE_EQ(column.half, 0.4);
    const std::vector<float> peaks{0.1f, 1.0f, 0.2f, 0.3f};
    // Four peaks go into two columns, and each column takes the loudest of its pair: 1.0 and 0.3.
    // Half of the height 100 is 50, so they become 50 and 15. The second check allows a tolerance
    // because 0.3 has no exact float value.
    const auto columns = SectionWaveformShape::columns(peaks, 4, std::pair{0.0, 8.0}, TempoMap(), 2, 100);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_DOUBLE_EQ(columns[0].half, 50) << "the loudest of the first half";
    EXPECT_NEAR(columns[1].half, 15, 1e-5);
}

// --- Trim ----------------------------------------------------------------------------------

TEST(TrimBounds, StepperLimitsKeepOneBar)
{
    // The limit for one end is the total less what the other end takes less the bar that must
    // remain: 4 - 2 - 1 = 1. It stops at zero, also for a section without bars.
    EXPECT_EQ(TrimShape::headMaximum(4, 0), 3);
    EXPECT_EQ(TrimShape::headMaximum(4, 2), 1);
    EXPECT_EQ(TrimShape::tailMaximum(1, 0), 0);
    EXPECT_EQ(TrimShape::headMaximum(0, 0), 0) << "no section";
    EXPECT_EQ(TrimShape::playsBars(4, 1, 2), 1);
    // Head and tail together exceed the section here, 4 - 3 - 3 = -2, and the result is still one
    // bar.
    EXPECT_EQ(TrimShape::playsBars(4, 3, 3), 1);
    EXPECT_EQ(TrimShape::playsBars(0, 0, 0), 1);
}

TEST(TrimCuts, DarkenTheCutBarsAndLabelWideRegions)
{
    // 416 points over 16 bars are 26 points a bar. One cut bar is therefore exactly 26 wide and
    // gets no label, as the limit is strict; two bars are 52 wide and get one, written with the
    // real minus sign U+2212 and not a hyphen.
    const auto one = TrimShape::cuts(1, 0, 16, 416, 190);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_DOUBLE_EQ(one[0].x1, 26);
    EXPECT_DOUBLE_EQ(one[0].boundary, 26);
    EXPECT_FALSE(one[0].label) << "26 is not above 26";
    const auto two = TrimShape::cuts(2, 0, 16, 416, 190);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].label, "\u22122");
    for (const QLineF& line : two[0].hatch) {
        EXPECT_GE(line.x1(), 0);
        EXPECT_LE(line.x2(), 52);
    }

    // Each bar is 25 points wide, so the head covers 0 to 25 and the tail 50 to 100. The boundary
    // is the head's right edge but the tail's left edge.
    const auto both = TrimShape::cuts(1, 2, 4, 100, 50);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_DOUBLE_EQ(both[0].boundary, 25) << "head line faces the kept bars";
    EXPECT_DOUBLE_EQ(both[1].x0, 50);
    EXPECT_DOUBLE_EQ(both[1].boundary, 50) << "tail line faces the kept bars";

    // One bar of a thousand is 0.1 points wide, so the fill is widened to one point to stay
    // visible. A section of zero bars and a trim of nothing both give no cuts.
    const auto narrow = TrimShape::cuts(1, 0, 1000, 100, 50);
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_DOUBLE_EQ(narrow[0].fillWidth, 1);
    EXPECT_TRUE(TrimShape::cuts(1, 1, 0, 100, 50).empty());
    EXPECT_TRUE(TrimShape::cuts(0, 0, 4, 100, 50).empty());
    EXPECT_DOUBLE_EQ(TrimShape::cuts(0, 4, 4, 100, 50)[0].boundary, 100) << "a tail over everything";
}

struct HatchCase {
    std::string name;
    int64_t head, tail, total;
    double width, height;
};
void PrintTo(const HatchCase& c, std::ostream* out) { *out << c.name; }

class TrimHatch : public ::testing::TestWithParam<HatchCase> {};

// Every hatch line is a stretch of one rising 45-degree line of an 8-point grid, cut where it
// leaves the region: both of its ends move along the line, so it keeps its slope.
TEST_P(TrimHatch, LinesRiseAtFortyFiveDegreesInsideTheCut)
{
    const HatchCase& c = GetParam();
    const auto cuts = TrimShape::cuts(c.head, c.tail, c.total, c.width, c.height);
    // Without this the loop below would run zero times and the test would pass without checking a
    // line.
    ASSERT_FALSE(cuts.empty());
    constexpr double tolerance = 1e-9;
    for (const TrimCut& cut : cuts) {
        ASSERT_FALSE(cut.hatch.empty()) << "a cut is hatched";
        // Starts empty for each cut, since spacing is only defined between lines of the same
        // region. The first line therefore has nothing to be compared with.
        std::optional<double> previous;
        for (const QLineF& line : cut.hatch) {
            const double dx = line.x2() - line.x1();
            // Y grows downwards, so a line going up to the right has its start lower than its end.
            // A rise equal to dx is the 45-degree slope, and it would be lost if only one
            // coordinate of an end were clamped at an edge.
            const double rise = line.y1() - line.y2();
            EXPECT_GT(dx, 0) << "no line shrinks to a point";
            EXPECT_NEAR(rise, dx, tolerance) << "from (" << line.x1() << ", " << line.y1() << ") to (" << line.x2() << ", " << line.y2() << ")";
            for (const QPointF end : {line.p1(), line.p2()}) {
                EXPECT_GE(end.x(), cut.x0 - tolerance);
                EXPECT_LE(end.x(), cut.x1 + tolerance);
                EXPECT_GE(end.y(), -tolerance);
                EXPECT_LE(end.y(), c.height + tolerance);
            }
            // A line's start touches the bottom or the region's left edge, its end the top or
            // the right edge: it is cut only where it leaves the region.
            EXPECT_TRUE(std::abs(line.y1() - c.height) < tolerance || std::abs(line.x1() - cut.x0) < tolerance);
            // A short line in a narrow, tall region usually ends at the right edge, and one in a
            // wide, flat region at the top, so either one is accepted.
            EXPECT_TRUE(std::abs(line.y2()) < tolerance || std::abs(line.x2() - cut.x1) < tolerance);
            // x + y is the same along a 45-degree rising line: one line every 8 points.
            const double intercept = line.x1() + line.y1();
            if (previous) {
                EXPECT_NEAR(intercept - *previous, 8, tolerance);
            }
            previous = intercept;
        }
        ASSERT_TRUE(previous);
        // Within the region x + y is largest at x1 with y at the full height. One more step of 8
        // must reach that sum, otherwise part of the region stays unhatched. For 26 by 190 the sum
        // is 216, so the last line needs at least 208.
        EXPECT_GE(*previous + 8, cut.x1 + c.height - tolerance) << "the lines run on to the region's top right corner";
        // The smallest x + y in the region is x0, at y = 0. Subtracting x0 lets the same check
        // serve a tail, which does not start at zero.
        EXPECT_LE(cut.hatch.front().x1() + cut.hatch.front().y1() - cut.x0, 8 + tolerance) << "and start at its left end";
    }
}

// The shapes make the lines end at different edges: 26 by 190 is taller than wide, 312 by 40 is
// wider than tall, and the last region is 400 / 100 = 4 points wide, half of one step.
INSTANTIATE_TEST_SUITE_P(
    Table, TrimHatch,
    ::testing::Values(HatchCase{"NarrowHeadUnderATallCard", 1, 0, 16, 416, 190},
                      HatchCase{"WideHeadOverAShortCard", 12, 0, 16, 416, 40},
                      HatchCase{"HeadAndTail", 1, 2, 4, 100, 50},
                      HatchCase{"TailOverEverything", 0, 4, 4, 100, 50},
                      HatchCase{"RegionNarrowerThanOneStep", 1, 0, 100, 400, 30}),
    caseName<HatchCase>);

// --- Lyrics source -------------------------------------------------------------------------

TEST(LoopLyricsSource, TagsAndChoices)
{
    const std::vector<LoopLyricsSource::Song> songs{{"/songs/a.als", "A"}, {"/songs/b.als", "B"}};
    EXPECT_EQ(LoopLyricsSource::tag(std::nullopt), "");
    auto song = liveset::LoopLyrics::forSong("/songs/a.als", "A", "Short", {played(0)});
    EXPECT_EQ(LoopLyricsSource::tag(song), "/songs/a.als");
    const auto chart = liveset::LoopLyrics::forChart("{Verse}\nla", "Chart", liveset::LoopLyrics::ChartContent::lyrics, {}, std::nullopt);
    EXPECT_EQ(LoopLyricsSource::tag(chart), LoopLyricsSource::chartTag());
    // A path such as /songs/a.als cannot start with this control character, so the chart's entry
    // and a song's path can share one list of tags without being mistaken for each other.
    EXPECT_EQ(LoopLyricsSource::chartTag()[0], '\x01');

    EXPECT_EQ(LoopLyricsSource::choose(LoopLyricsSource::chartTag(), songs).kind, LoopLyricsSource::Choice::Kind::keep);
    EXPECT_EQ(LoopLyricsSource::choose(LoopLyricsSource::importTag(), songs).kind, LoopLyricsSource::Choice::Kind::import);
    // The tag is looked up among the songs and gives fresh lyrics without an arrangement, so an
    // earlier choice such as Short is not carried over. An empty tag, or a path that is no longer
    // in the list, gives no lyrics.
    const auto picked = LoopLyricsSource::choose("/songs/a.als", songs);
    ASSERT_EQ(picked.kind, LoopLyricsSource::Choice::Kind::replace);
    ASSERT_TRUE(picked.lyrics);
    EXPECT_EQ(picked.lyrics->title, "A");
    EXPECT_EQ(picked.lyrics->arrangement, "") << "choosing the song again goes back to as built";
    EXPECT_TRUE(picked.lyrics->sections.empty());
    EXPECT_FALSE(LoopLyricsSource::choose("", songs).lyrics);
    EXPECT_FALSE(LoopLyricsSource::choose("/songs/gone.als", songs).lyrics);

    const LoopLyricsSource::NamedSections arrangements{{"Short", {played(2), played(0)}}};
    // The name is looked up in the arrangements and its sections are copied into the lyrics. An
    // empty name clears them again, which means the song as built, and without lyrics there is
    // nothing to change.
    const auto shortened = LoopLyricsSource::chooseArrangement(picked.lyrics, "Short", arrangements);
    ASSERT_TRUE(shortened);
    EXPECT_EQ(shortened->sections.size(), 2u);
    EXPECT_TRUE(LoopLyricsSource::chooseArrangement(shortened, "", arrangements)->sections.empty());
    EXPECT_FALSE(LoopLyricsSource::chooseArrangement(std::nullopt, "Short", arrangements));
}

TEST(LoopLyricsSource, SongInfoFromAChart)
{
    std::string bpm = "90", meter = "", key = "";
    // The texts are overwritten in place, even where one was already filled in: 90 becomes 140.
    // The key is stored in its offered spelling, as normalizedKey gives it.
    LoopLyricsSource::applySongInfo(140.0, "6/8", "F#m", bpm, meter, &key);
    EXPECT_EQ(bpm, "140");
    EXPECT_EQ(meter, "6/8");
    EXPECT_EQ(key, "Gbmin");
    // Each value fails its own check: 15 is below the slowest tempo the sheet takes, 11/8 is not
    // an offered meter and H is not a key. The earlier texts must stay, not be blanked.
    LoopLyricsSource::applySongInfo(15.0, "11/8", "H", bpm, meter, &key);
    EXPECT_EQ(bpm, "140");
    EXPECT_EQ(meter, "6/8");
    EXPECT_EQ(key, "Gbmin");
    // A caller without a key field passes a null pointer, so a valid key in the chart must not be
    // written through it.
    LoopLyricsSource::applySongInfo(std::nullopt, std::nullopt, "Em", bpm, meter, nullptr);
    EXPECT_EQ(key, "Gbmin") << "no key field: the key is ignored";
}

}  // namespace
}  // namespace selvy::ui
