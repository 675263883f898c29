/*
 * Checks how a lane's text is previewed, with plain strings in and values out, so no set is
 * opened. Table cases run through a parameterised suite, one row per test, while font fitting and
 * line parsing have tests of their own. The stages tested follow the data: a track name gives a
 * size class and its characters per line, a text is split into typed lines, a line into chord and
 * word segments, and a chord into full-size and small pieces.
 */
#include "arrange/AbleSetPreview.h"
#include "support/ParamNames.h"

#include <ostream>

#include <gtest/gtest.h>

namespace selvy {
namespace {

using AbleSetPreview::Line;
using AbleSetPreview::SizeClass;
using ChartLineView::ChordPiece;
using ChartLineView::Segment;

struct SizeCase {
    const char* label;
    std::string trackName;
    SizeClass sizeClass;
    int chars;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SizeCase. Without it a failing case would be printed as raw bytes instead of its label.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }

class PreviewSizeClass : public testing::TestWithParam<SizeCase> {};

TEST_P(PreviewSizeClass, ComesFromTheTrackNamesTag)
{
    EXPECT_EQ(AbleSetPreview::sizeClass(GetParam().trackName), GetParam().sizeClass);
    EXPECT_EQ(AbleSetPreview::charsPerLine(GetParam().sizeClass), GetParam().chars);
}

// The rows fix three rules: a tag counts in either case, a name without a size tag is medium, and
// with two tags tiny wins over large wherever it stands.
INSTANTIATE_TEST_SUITE_P(
    AbleSetPreview, PreviewSizeClass,
    testing::Values(SizeCase{"small default lane", "Lyrics +LYRICS [top+2] [small]", SizeClass::small, 75},
                    SizeCase{"tiny default lane", "Numbers +LYRICS [top+1] [tiny]", SizeClass::tiny, 81},
                    SizeCase{"a tag in capitals counts", "Words +LYRICS [TINY]", SizeClass::tiny, 81},
                    SizeCase{"no size tag is medium", "Lyrics +LYRICS [top+2]", SizeClass::medium, 64},
                    SizeCase{"tiny wins over large", "Big [large] [tiny]", SizeClass::tiny, 81},
                    SizeCase{"large alone", "Big [large]", SizeClass::large, 53}),
    test::LabelName{});

TEST(AbleSetPreviewFont, ALargeLaneIs64Over53TimesAMediumOneAtTheSameWidth)
{
    const double glyph = 0.2779;  // any measured glyph; the ratio does not depend on it
    const double medium = AbleSetPreview::fitFontSize(640, SizeClass::medium, glyph);
    const double large = AbleSetPreview::fitFontSize(640, SizeClass::large, glyph);
    EXPECT_NEAR(large / medium, 64.0 / 53.0, 1e-12);
    // Font size times glyph width times characters gives the width back: at 64 medium characters,
    // the size is 640 / (0.2779 × 64), about 36.
    EXPECT_NEAR(medium * glyph * 64, 640, 1e-9) << "64 glyphs fill the width";
    // Here 81 glyphs of 0.0001 add up to 0.0081, which is raised to 1, so the size is 300 / 1 and
    // cannot grow past the width.
    EXPECT_DOUBLE_EQ(AbleSetPreview::fitFontSize(300, SizeClass::tiny, 0.0001), 300) << "the glyphs count as at least 1";
    EXPECT_EQ(AbleSetPreview::sizeClassFromRaw("small"), SizeClass::small);
    // Raw values must match exactly, unlike the tags in track names, where capitals count too.
    EXPECT_EQ(AbleSetPreview::sizeClassFromRaw("Small"), std::nullopt);
}

TEST(AbleSetPreviewLines, ParseBannersLyricsAndGapsByOffset)
{
    // Each line tries one rule: braces make a section and keep their inner blanks, caret marks go
    // even when chords stay, white space alone is blank, and a word in square brackets is still
    // lyric.
    const std::string text = "{ Chorus }\r\n[G]Amazing [>]grace\n \t\n{}\n[C] [D]\n[Chorus]\n[<]";
    EXPECT_EQ(AbleSetPreview::lines(text, false),
              (std::vector<Line>{{0, Line::Kind::section, " Chorus "},
                                 {1, Line::Kind::lyric, "[G]Amazing grace"},
                                 {2, Line::Kind::blank, ""},
                                 {3, Line::Kind::section, ""},
                                 {4, Line::Kind::lyric, "[C] [D]"},
                                 {5, Line::Kind::lyric, "[Chorus]"},
                                 {6, Line::Kind::lyric, ""}}))
        << "a CR LF pair is one break, so offsets agree with the caret lines";
    const auto stripped = AbleSetPreview::lines(text, true);
    EXPECT_EQ(stripped[1].text, "Amazing grace");
    // With its chords stripped, "[C] [D]" loses the blank between them as well, yet its kind stays
    // lyric and its offset stays 4.
    EXPECT_EQ(stripped[4], (Line{4, Line::Kind::lyric, ""})) << "a chord-only line stays an empty lyric line";
}

struct SegmentCase {
    const char* label;
    std::string line;
    std::vector<Segment> segments;
};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.label; }

class LineSegments : public testing::TestWithParam<SegmentCase> {};

TEST_P(LineSegments, PutEachChordOverTheWordAfterIt) { EXPECT_EQ(ChartLineView::segments(GetParam().line), GetParam().segments); }

// A segment ends after a blank or before a chord, and a chord belongs only to the segment right
// after it: in "[G]grace how " the G goes with "grace " and "how " has none. An absent chord is
// nullopt, while "[]" gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    ChartLineView, LineSegments,
    testing::Values(
        SegmentCase{"words keep their trailing blank", "Amazing [G]grace how [D]sweet",
                    {{std::nullopt, "Amazing "}, {"G", "grace "}, {std::nullopt, "how "}, {"D", "sweet"}}},
        SegmentCase{"a chord inside a word splits it", "Am[G]azing", {{std::nullopt, "Am"}, {"G", "azing"}}},
        SegmentCase{"a blank after a chord is a word of its own", "[G] [C]", {{"G", " "}, {"C", ""}}},
        SegmentCase{"an empty token keeps its empty chord", "[]la", {{"", "la"}}},
        SegmentCase{"a tab does not cut a word", "a\tb c", {{std::nullopt, "a\tb "}, {std::nullopt, "c"}}},
        SegmentCase{"no chord at all", "plain", {{std::nullopt, "plain"}}}),
    test::LabelName{});

struct ChordCase {
    const char* label;
    std::string chord;
    std::vector<ChordPiece> pieces;
};

void PrintTo(const ChordCase& c, std::ostream* os) { *os << c.label; }

class ChordPieces : public testing::TestWithParam<ChordCase> {};

TEST_P(ChordPieces, SetTheRootAndQualityFullAndTheRestSmall) { EXPECT_EQ(ChartLineView::chordText(GetParam().chord), GetParam().pieces); }

// Full-size piece; the flag in the second field marks small text, as the helper below sets it.
ChordPiece P(const char* t) { return {t, false}; }
ChordPiece S(const char* t) { return {t, true}; }

// A flat or sharp sign is small even beside a full-size root, and a bass note after the slash
// starts again at full size. "b7" shows a digit as root: the flat is small and the 7 full.
INSTANTIATE_TEST_SUITE_P(
    ChartLineView, ChordPieces,
    testing::Values(ChordCase{"Am7", "Am7", {P("A"), P("m"), S("7")}},
                    ChordCase{"Bbmaj7", "Bbmaj7", {P("B"), S("\u266D"), P("maj"), S("7")}},
                    ChordCase{"F sharp m7b5", "F#m7b5", {P("F"), S("\u266F"), P("m"), S("7\u266D" "5")}},
                    ChordCase{"Csus4 has no quality", "Csus4", {P("C"), S("sus4")}},
                    ChordCase{"G over B", "G/B", {P("G"), P("/"), P("B")}},
                    ChordCase{"Gm over Bb", "Gm/Bb", {P("G"), P("m"), P("/"), P("B"), S("\u266D")}},
                    ChordCase{"C7b9", "C7b9", {P("C"), S("7\u266D" "9")}},
                    ChordCase{"flat seven", "b7", {S("\u266D"), P("7")}},
                    ChordCase{"2m7", "2m7", {P("2"), P("m"), S("7")}},
                    ChordCase{"4 over 6", "4/6", {P("4"), P("/"), P("6")}},
                    ChordCase{"no chord", "N.C.", {P("N.C.")}},
                    ChordCase{"a bracketed word", " Chorus\t", {P("C"), S("horus")}},
                    ChordCase{"blanks only", " ", {}}),
    test::LabelName{});

}  // namespace
}  // namespace selvy
