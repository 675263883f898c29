/*
 * Checks the text rules for names in an arrangement and the values a default arrangement starts
 * with. Section names carry tags such as +LOOP before a part in braces, click loop titles carry
 * key, tempo and meter inside braces, and lyric lines may carry pickup markers. Most rules are
 * tables of input and expected text run through one parameterised test each. The last test joins
 * them up: a placed section builds its final name from its own name and its loop counts.
 */
#include "arrange/NamedArrangements.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace selvy::arrange {
namespace {

// Shared by the two suites that put a loop count into a name.
struct NameCase {
    std::string label;
    std::string name;
    // Zero or less means no loop, 1 gives a bare +LOOP, and larger counts are written out, as in
    // +LOOP:4.
    int64_t count = 0;
    std::string expected;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class InsertLoopTag : public ::testing::TestWithParam<NameCase> {};

// The name is split at the opening brace, the head is trimmed, and the tag goes between the two. "
// Bridge \t{x} " with 2 has the head "Bridge" and becomes "Bridge +LOOP:2 {x}".
TEST_P(InsertLoopTag, GoesBeforeTheBracesPart)
{
    EXPECT_EQ(AbleSetName::insertLoopTag(GetParam().name, GetParam().count), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, InsertLoopTag,
                         ::testing::Values(NameCase{"open loop before braces", "Verse {blue}", 1, "Verse +LOOP {blue}"},
                                           NameCase{"counted loop without braces", "Verse", 4, "Verse +LOOP:4"},
                                           NameCase{"zero leaves the name", "Verse", 0, "Verse"},
                                           NameCase{"negative leaves the name", "Verse {x}", -2, "Verse {x}"},
                                           NameCase{"blanks around the head are trimmed", "  Bridge \t{x} ", 2, "Bridge +LOOP:2 {x}"}),
                         test::LabelName{});

class WithLoopCount : public ::testing::TestWithParam<NameCase> {};

// Unlike plain insertion, this first takes out a loop tag already there, so counts do not pile up.
// Other tags stay and end up after the loop: "Intro +SKIP" with 1 gives "Intro +LOOP +SKIP". A
// count of 0 only removes.
TEST_P(WithLoopCount, KeepsSkipAndJump)
{
    EXPECT_EQ(AbleSetName::withLoopCount(GetParam().name, GetParam().count), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, WithLoopCount,
                         ::testing::Values(NameCase{"a loop replaces a loop", "Chorus +LOOP:2 {x}", 3, "Chorus +LOOP:3 {x}"},
                                           NameCase{"skip stays", "Intro +SKIP", 1, "Intro +LOOP +SKIP"},
                                           NameCase{"zero removes the loop", "Tag +LOOP >>> SONG END", 0, "Tag >>> SONG END"}),
                         test::LabelName{});

struct TitleCase {
    std::string label;
    std::string key;
    // The title as it stood before, from which tempo and meter are carried over.
    std::string earlier;
    std::string expected;
};
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.label; }

class ClickLoopTitle : public ::testing::TestWithParam<TitleCase> {};

// Only the braces part is returned, without the song name. The key always comes from the new
// value: a blank one drops the key instead of keeping the old. Tempo and time are taken over only
// when their labels match in exact case, so "tempo: 1" is lost while "Time: 3/4" stays. A closing
// brace ahead of the opening one counts as no braces part at all.
TEST_P(ClickLoopTitle, ANewKeyKeepsTempoAndMeter)
{
    EXPECT_EQ(clickLoopTitleSuffixWithKey(GetParam().key, GetParam().earlier), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, ClickLoopTitle,
    ::testing::Values(TitleCase{"key replaced", "D", "Song {Click loop / Key: E / Tempo: 92 BPM / Time: 6/8}",
                                "{Click loop / Key: D / Tempo: 92 BPM / Time: 6/8}"},
                      TitleCase{"blank key and no braces", " \t", "Song", "{Click loop}"},
                      TitleCase{"braces in the wrong order", "E", "Song } x {Tempo: 90 BPM", "{Click loop / Key: E}"},
                      TitleCase{"only exact case parts are kept", "", "{tempo: 1 / Time: 3/4 / Other}", "{Click loop / Time: 3/4}"}),
    test::LabelName{});

struct LyricCase {
    std::string label;
    std::string lyric;
    std::string expected;
};
void PrintTo(const LyricCase& c, std::ostream* out) { *out << c.label; }

class PickupMarkers : public ::testing::TestWithParam<LyricCase> {};

// A marker goes wherever it stands in the line, and trimming comes afterwards, so blanks next to a
// marker vanish too. An unfinished "[<" is ordinary text.
TEST_P(PickupMarkers, AreRemovedAndTheLineTrimmed) { EXPECT_EQ(stripPickupMarkers(GetParam().lyric), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Lyrics, PickupMarkers,
                         ::testing::Values(LyricCase{"both markers", " [<]Amazing grace [>] ", "Amazing grace"},
                                           LyricCase{"other brackets stay", "[x] line [<", "[x] line [<"},
                                           LyricCase{"marker at the very end", "line[>]", "line"}),
                         test::LabelName{});

// Entries are numbered from 0 in map order, each with a short fade before the seam, a longer one
// after it, and no loop.
TEST(DefaultArrangement, OneDefaultSectionPerMapSectionInMapOrder)
{
    std::vector<songcard::MapSection> map(3);
    const songcard::NamedArrangement arrangement = defaultArrangement(map, "Default");
    EXPECT_EQ(arrangement.name, "Default");
    EXPECT_FALSE(arrangement.viaAbleSet);
    EXPECT_TRUE(arrangement.updated.empty());
    ASSERT_EQ(arrangement.sections.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const liveset::ArrangedSection& section = arrangement.sections[i];
        EXPECT_EQ(section.mapIndex, static_cast<int64_t>(i));
        EXPECT_TRUE(section.crossfade);
        EXPECT_EQ(section.crossfadeBefore, 0.125);
        EXPECT_EQ(section.crossfadeAfter, 1.0);
        EXPECT_EQ(section.loopCount, 0);
        EXPECT_EQ(section.clickLoopCountInBars, 1);
        EXPECT_FALSE(section.isClickLoop());
    }
    // An empty map gives an arrangement without sections, not a failure.
    EXPECT_TRUE(defaultArrangement({}, "Empty").sections.empty());
}

// The count in the flags wins when both are set: 1 on the section and 3 in the flags give +LOOP:3.
// With zero in both, the name gets no tag.
TEST(PlacedSectionNames, LoopCountsComeFromFlagsOrTheSection)
{
    PlacedSection section;
    section.name = "Chorus {x}";
    section.loopCount = 2;
    EXPECT_EQ(section.ableSetName(), "Chorus +LOOP:2 {x}");
    section.loopCount = 0;
    EXPECT_EQ(section.ableSetName(), "Chorus {x}");
    section.loopCount = 1;
    section.flags.loopCount = 3;
    EXPECT_EQ(section.ableSetName(), "Chorus +LOOP:3 {x}");
}

}  // namespace
}  // namespace selvy::arrange
