/*
 * Checks which stretches of a chart's text are coloured as chords, pickups or sections, one table
 * row per rule. Each row's text goes through highlightRanges, and the returned list must match in
 * order as well as content, since a later range wins where two overlap.
 */
#include "charts/ChartHighlight.h"
#include "support/ParamNames.h"

#include <ostream>

#include <gtest/gtest.h>

namespace selvy::charts {
namespace {

using Kind = HighlightRange::Kind;

struct HighlightCase {
    const char* label;
    std::u16string text;
    // Each range is start, length and kind. In the first case the header and its line break fill
    // units 0 to 9, so [G] is {10, 3}.
    std::vector<HighlightRange> ranges;
};

// GoogleTest finds this by argument lookup and prints the label on a failure instead of the
// object's raw bytes.
void PrintTo(const HighlightCase& c, std::ostream* os) { *os << c.label; }

class ChartHighlights : public testing::TestWithParam<HighlightCase> {};

TEST_P(ChartHighlights, ColourTokensSectionsAndMarkers) { EXPECT_EQ(highlightRanges(GetParam().text), GetParam().ranges); }

INSTANTIATE_TEST_SUITE_P(
    ChartHighlight, ChartHighlights,
    testing::Values(
        HighlightCase{"a header and a chord", u"{Verse 1}\n[G]Amazing", {{10, 3, Kind::chord}, {0, 9, Kind::section}}},
        HighlightCase{"timing markers are green, near misses orange", u"[>]a[<]b[>x][ < ]",
                      {{0, 3, Kind::pickup}, {4, 3, Kind::pickup}, {8, 4, Kind::chord}, {12, 5, Kind::chord}}},
        HighlightCase{"empty tokens are coloured", u"[]{}", {{0, 2, Kind::chord}, {2, 2, Kind::section}}},
        HighlightCase{"an unclosed bracket runs to the next closing one across lines", u"[G\nla la\nC]x",
                      {{0, 11, Kind::chord}}},
        HighlightCase{"without a closing bracket after it nothing is coloured", u"[G]a [C b", {{0, 3, Kind::chord}}},
        HighlightCase{"a chord inside a header is listed first so the header wins", u"{Chorus [G]}",
                      {{8, 3, Kind::chord}, {0, 12, Kind::section}}},
        HighlightCase{"offsets count UTF-16 units", u"\U0001F3B5[G]", {{2, 3, Kind::chord}}}),
    test::LabelName{});

}  // namespace
}  // namespace selvy::charts
