// The physical layout of an arrangement built for AbleSet: left-out sections kept as skipped
// sections, matching an arrangement onto a layout and the flags that play it from there.
#include "arrange/AbleSetArrangement.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <sstream>

namespace selvy::arrange {

namespace {

using liveset::ArrangedSection;
using AbleSetArrangement::PhysicalSection;

// Returns a fresh value on each call, so a test can edit its own copy and still compare it with an
// untouched section of the same index.
ArrangedSection mapSection(int64_t index) { return AbleSetArrangement::defaultSection(index); }

/// A layout written as text: map indices, "L" for a click loop, "s" after a skipped entry
/// ("0 3 4s 1 2s").
std::string layoutText(const std::vector<PhysicalSection>& layout)
{
    std::ostringstream text;
    for (size_t i = 0; i < layout.size(); ++i) {
        // The blank goes before each entry but the first, so an empty layout reads as "" with
        // nothing to trim.
        if (i) text << ' ';
        // Asked before mapIndex is printed: a click loop shows where it stands in the layout but
        // not which one it is.
        if (layout[i].instance.isClickLoop()) text << 'L';
        else text << layout[i].instance.mapIndex;
        if (layout[i].skipped) text << 's';
    }
    return text.str();
}

// One row: `sections` is the arrangement, `mapCount` the number of sections in the song's map, and
// `expected` the layout in the notation of layoutText.
struct LayoutCase {
    std::string label;
    std::vector<ArrangedSection> sections;
    int64_t mapCount = 0;
    bool ableSet = false;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LayoutCase& value, std::ostream* out) { *out << value.label; }

// A left-out section goes behind the first appearance of the one before it in the map, or to the
// front if there is none. In the first row 0, 3 and 1 are used out of five: 4 goes behind 3 and 2
// behind 1, hence "0 3 4s 1 2s". Several in a row chain: with only 3 used, 0 goes to the front, 1
// behind it and 2 behind that.
const LayoutCase kLayoutCases[] = {
    {"left out sections follow their predecessor", {mapSection(0), mapSection(3), mapSection(1)}, 5, true, "0 3 4s 1 2s"},
    {"without AbleSet only the arrangement", {mapSection(0), mapSection(3), mapSection(1)}, 5, false, "0 3 1"},
    {"empty arrangement is the default order", {}, 3, true, "0 1 2"},
    {"empty arrangement without AbleSet", {}, 3, false, "0 1 2"},
    {"empty map", {}, 0, true, ""},
    {"left out first section goes to the front", {mapSection(1), mapSection(2)}, 3, true, "0s 1 2"},
    {"click loops do not count as used", {ArrangedSection::clickLoop(2), mapSection(2)}, 3, true, "0s 1s L 2"},
    {"after the first appearance", {mapSection(0), mapSection(2), mapSection(0)}, 3, true, "0 1s 2 0"},
    {"consecutive left out sections keep map order", {mapSection(3)}, 4, true, "0s 1s 2s 3"},
};

class AbleSetLayouts : public ::testing::TestWithParam<LayoutCase> {};

}  // namespace

TEST_P(AbleSetLayouts, LaysOutTheBuiltSections)
{
    const LayoutCase& c = GetParam();
    // Comparing texts makes a failure show both orders side by side. Loop counts and other edits
    // don't appear in the text, so this test doesn't cover them.
    EXPECT_EQ(layoutText(AbleSetArrangement::physicalSections(c.sections, c.mapCount, c.ableSet)), c.expected);
}

// The last argument generates the test names, which GoogleTest requires to be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Cases, AbleSetLayouts, ::testing::ValuesIn(kLayoutCases), test::LabelName{});

TEST(AbleSetLayout, LoopCountsGoUnlessBothSwitchesAreOn)
{
    ArrangedSection looped = mapSection(1);
    looped.loopCount = 3;
    const std::vector<ArrangedSection> sections = {mapSection(0), looped};

    // With both switches on the sections come back unchanged, loop count 3 included, and the
    // second value reports that the physical layout applies.
    const auto [kept, layoutOn] = AbleSetArrangement::effectiveSections(sections, true, true);
    EXPECT_EQ(kept, sections);
    EXPECT_TRUE(layoutOn);
    // The three other combinations must act alike: one switch that is off is enough to clear loops
    // and drop the layout.
    for (const auto& [via, enabled] : {std::pair{true, false}, std::pair{false, true}, std::pair{false, false}}) {
        const auto [cleared, layout] = AbleSetArrangement::effectiveSections(sections, via, enabled);
        EXPECT_FALSE(layout);
        ASSERT_EQ(cleared.size(), 2u);
        EXPECT_EQ(cleared[1].loopCount, 0);
        EXPECT_EQ(cleared[0], sections[0]);
    }
    // physicalLayout follows the same two switches: both on keeps 0 and 1 as skipped entries in
    // front of 2, one off leaves just the arrangement.
    EXPECT_EQ(layoutText(AbleSetArrangement::physicalLayout({mapSection(2)}, true, true, 3)), "0s 1s 2");
    EXPECT_EQ(layoutText(AbleSetArrangement::physicalLayout({mapSection(2)}, true, false, 3)), "2");
    EXPECT_TRUE(AbleSetArrangement::withoutLoops({}).empty());
}

TEST(AbleSetLayout, SameSectionIgnoresLoopsFadesAndLyrics)
{
    ArrangedSection a = mapSection(1);
    ArrangedSection b = a;
    b.loopCount = 4;
    b.crossfade = false;
    b.crossfadeBefore = 3;
    b.restOfLyrics = true;
    b.clickLoopKey = "E";
    EXPECT_TRUE(AbleSetArrangement::sameSection(a, b));
    // Starts over from `a`, so the trim is the only difference left to detect.
    b = a;
    b.trimEndBars = 1;
    EXPECT_FALSE(AbleSetArrangement::sameSection(a, b));

    ArrangedSection loop = ArrangedSection::clickLoop(2);
    ArrangedSection other = loop;
    other.clickLoopCountIn = true;
    EXPECT_FALSE(AbleSetArrangement::sameSection(loop, other));
    // Both loops now have a count-in, which leaves the number of bars as the only difference.
    loop.clickLoopCountIn = true;
    loop.clickLoopCountInBars = 2;
    other.clickLoopCountInBars = 5;
    EXPECT_TRUE(AbleSetArrangement::sameSection(loop, other)) << "two bars and more are one count-in";
    other.clickLoopCountInBars = 1;
    EXPECT_FALSE(AbleSetArrangement::sameSection(loop, other));
    loop.clickLoopBPM = std::numeric_limits<double>::quiet_NaN();
    // Both arguments are the same object, so this also shows that identity is no shortcut to
    // equality.
    EXPECT_FALSE(AbleSetArrangement::sameSection(loop, loop)) << "a tempo that is no number is never equal";
}

TEST(AbleSetLayout, MatchesAnArrangementInOrderWithoutGoingBack)
{
    const std::vector<PhysicalSection> layout = AbleSetArrangement::physicalSections({mapSection(0), mapSection(2)}, 3, true);
    ASSERT_EQ(layoutText(layout), "0 1s 2");
    // The pair holds positions in the layout, not map indices, and whether the whole arrangement
    // was matched. The two kinds of number happen to coincide in this layout.
    EXPECT_EQ(AbleSetArrangement::matchPhysicalSections(layout, {mapSection(0), mapSection(2)}),
              (std::pair<std::vector<size_t>, bool>{{0, 2}, true}));
    // Section 2 matches at position 2. Section 0 lies before that and the search goes only
    // forward, so the result stops at {2} with false.
    EXPECT_EQ(AbleSetArrangement::matchPhysicalSections(layout, {mapSection(2), mapSection(0)}),
              (std::pair<std::vector<size_t>, bool>{{2}, false}));
    EXPECT_EQ(AbleSetArrangement::matchPhysicalSections(layout, {mapSection(1)}), (std::pair<std::vector<size_t>, bool>{{1}, true}))
        << "skipped entries match alike";
    EXPECT_EQ(AbleSetArrangement::matchPhysicalSections(layout, {}), (std::pair<std::vector<size_t>, bool>{{}, true}));
}

TEST(AbleSetLayout, FlagsPlayTheArrangementFromTheLayout)
{
    const std::vector<PhysicalSection> layout = AbleSetArrangement::physicalSections({mapSection(0), mapSection(2)}, 3, true);
    ArrangedSection twice = mapSection(0);
    twice.loopCount = 2;
    const auto flags = AbleSetArrangement::flagsForPhysicalSections(layout, {twice, mapSection(2)});
    ASSERT_TRUE(flags);
    // One entry for each layout position, skipped ones included: 0 loops twice, 1 is skipped, 2
    // needs nothing. The fields are loop count, skip and jump.
    EXPECT_EQ(*flags, (std::vector<SectionFlags>{{2, false, {}}, {0, true, {}}, {}}));
    // Applying the flags to the same layout gives the arrangement back, loop count included.
    EXPECT_EQ(AbleSetArrangement::arrangementFromPhysicalSections(layout, *flags), (std::vector<ArrangedSection>{twice, mapSection(2)}));
    EXPECT_FALSE(AbleSetArrangement::flagsForPhysicalSections(layout, {mapSection(0), ArrangedSection::clickLoop(1)}));
    EXPECT_FALSE(AbleSetArrangement::flagsForPhysicalSections({}, {}));

    ArrangedSection negative = mapSection(2);
    negative.loopCount = -4;
    const auto clamped = AbleSetArrangement::flagsForPhysicalSections(layout, {mapSection(0), negative});
    ASSERT_TRUE(clamped);
    EXPECT_EQ((*clamped)[2].loopCount, 0);
    // Here the flag list is shorter than the layout, and the result is an empty arrangement.
    EXPECT_TRUE(AbleSetArrangement::arrangementFromPhysicalSections(layout, {}).empty());
}

TEST(AbleSetLayout, CrossfadesDifferBeyondANanobeat)
{
    const std::vector<PhysicalSection> layout = AbleSetArrangement::physicalSections({mapSection(0), mapSection(1)}, 2, true);
    ArrangedSection nudged = mapSection(1);
    // 0.0000000005 is half a nanobeat, small enough to count as rounding.
    nudged.crossfadeAfter += 0.0000000005;
    EXPECT_FALSE(AbleSetArrangement::crossfadesDiffer(layout, {mapSection(0), nudged}));
    nudged.crossfadeAfter = mapSection(1).crossfadeAfter + 0.001;
    EXPECT_TRUE(AbleSetArrangement::crossfadesDiffer(layout, {mapSection(0), nudged}));
    ArrangedSection off = mapSection(0);
    off.crossfade = false;
    EXPECT_TRUE(AbleSetArrangement::crossfadesDiffer(layout, {off}));
    // Section 1 matches at position 1, so section 0 after it can't be matched any more, and its
    // switched-off crossfade is left out of the comparison.
    EXPECT_FALSE(AbleSetArrangement::crossfadesDiffer(layout, {mapSection(1), off})) << "an unmatched section does not count";
}

}  // namespace selvy::arrange
