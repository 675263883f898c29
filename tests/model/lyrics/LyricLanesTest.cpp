/*
 * Checks the helpers that treat one lyric body as a lead, one block per song section and a tail,
 * and that write edits back into the same string. Cutting goes by the position of banner lines
 * such as {Verse}; composing puts the song's current section names in their place, so a stale
 * banner is renamed on the next edit. The tests call the helpers on a plain ConvertJob, with no
 * user interface. Later tests cover what hangs on the bodies and lanes: caret lines, line counts,
 * notes, chords, adding and removing lanes, and copying a body with its timing.
 */
#include "lyrics/LyricLanes.h"

#include "support/ParamNames.h"

#include <ostream>

#include <gtest/gtest.h>

namespace kestrova::LyricsTracksSheet {
namespace {

using Texts = std::vector<std::string>;

// Gives every lane the same name, "Lyrics", so a test that depends on names has to set them
// itself. Without bodies the song has sections but no lanes.
ConvertJob songWith(Texts sections, Texts bodies = {})
{
    ConvertJob job;
    job.sectionNames = std::move(sections);
    for (std::string& body : bodies) {
        SongText lane;
        lane.name = "Lyrics";
        lane.body = std::move(body);
        job.textTracks.push_back(std::move(lane));
    }
    return job;
}

struct SplitCase {
    const char* label;
    std::string body;
    // The number of sections asked for, which may be more or fewer than the banners in the body:
    // missing ones become empty strings and surplus blocks go to the tail.
    size_t count;
    // In order: the lead as a list of lines, one joined string per section, and the tail as a list
    // of lines that still holds its banners.
    SectionBlocks blocks;
    std::string composed;  ///< the body composed back from the blocks with sections A, B
};

// GoogleTest finds this by argument lookup, so a failing case prints its label instead of the raw
// bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.label; }

class SectionSplit : public ::testing::TestWithParam<SplitCase> {};

// The composed text need not equal the body: banners take the names A and B, missing sections gain
// a banner, and line breaks become line feeds. What must survive is every line between the
// banners.
TEST_P(SectionSplit, CutsByPositionAndComposesBackWithoutLosingText)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(splitLane(c.body, c.count), c.blocks);
    EXPECT_EQ(splitSectionBody(c.body, c.count), c.blocks.sections);
    EXPECT_EQ(composeLane(c.blocks, {"A", "B"}), c.composed);
}

// In the first case two empty lines follow {Chorus}, and joining two empty lines gives "\n". An
// empty section therefore differs from one holding a blank line: "" composes to the banner alone,
// "\n" to the banner and two empty lines.
INSTANTIATE_TEST_SUITE_P(
    LyricLanes, SectionSplit,
    ::testing::Values(
        SplitCase{"blank lines and leading spaces survive", "{Verse}\n  one\n\ntwo\n{Chorus}\n\n", 2,
                  {{}, {"  one\n\ntwo", "\n"}, {}}, "{A}\n  one\n\ntwo\n{B}\n\n"},
        SplitCase{"names are never read back", "{Outro}\nx\n  {Intro}  \ny", 2, {{}, {"x", "y"}, {}}, "{A}\nx\n{B}\ny"},
        SplitCase{"missing sections are empty", "{Verse}\nx", 2, {{}, {"x", ""}, {}}, "{A}\nx\n{B}"},
        SplitCase{"an empty body has no lines at all", "", 2, {{}, {"", ""}, {}}, "{A}\n{B}"},
        SplitCase{"a body without banners keeps its text ahead of the banners", "old words\nmore", 2,
                  {{"old words", "more"}, {"", ""}, {}}, "old words\nmore\n{A}\n{B}"},
        SplitCase{"lines before the first banner are kept", "Title\n{V}\na", 2, {{"Title"}, {"a", ""}, {}}, "Title\n{A}\na\n{B}"},
        SplitCase{"blocks past the last section are kept with their banners", "{V}\na\n{C}\nb\n{Tag}\nc\n{End}", 2,
                  {{}, {"a", "b"}, {"{Tag}", "c", "{End}"}}, "{A}\na\n{B}\nb\n{Tag}\nc\n{End}"},
        SplitCase{"a CR LF pair is one break and comes back as a line feed", "{V}\r\na\r\n\r\nb\r{C}", 2,
                  {{}, {"a\n\nb", ""}, {}}, "{A}\na\n\nb\n{B}"}),
    selvy::test::LabelName{});

TEST(LyricLanes, ComposesTheSkeletonOfANewLane)
{
    EXPECT_EQ(composeSectionBody(Texts(3), {"Intro", "Verse 1", "Chorus"}), "{Intro}\n{Verse 1}\n{Chorus}");
    EXPECT_EQ(composeSectionBody({}, {}), "");
    EXPECT_EQ(composeSectionBody({"\n"}, {"V"}), "{V}\n\n") << "a box of one newline gives two empty lines";
}

TEST(LyricLanes, EditingABoxKeepsEveryOtherLineOfTheBody)
{
    ConvertJob job = songWith({"Verse", "Chorus"}, {"Before\n{Old verse}\nv1\n{Old chorus}\nc1\n{Tag}\nt1"});
    // The edit recomposes the whole body, so the old banners become {Verse} and {Chorus} although
    // only the second box changed. {Tag} lies past the two sections and keeps its own name.
    setSectionText(job, 0, 1, "c2\r\nc3");
    EXPECT_EQ(job.textTracks[0].body, "Before\n{Verse}\nv1\n{Chorus}\nc2\nc3\n{Tag}\nt1");
    EXPECT_EQ(leadText(job, 0), "Before");
    EXPECT_EQ(tailText(job, 0), "{Tag}\nt1");

    // A banner typed into a box pushes the last block past the sections: it is kept, not lost.
    setSectionText(job, 0, 0, "v1\n{Bridge}\nb1");
    EXPECT_EQ(sectionText(job, 0, 1), "b1");
    // {Bridge} is now the second banner, so b1 is the Chorus box. Writing b2 renames {Bridge} to
    // {Chorus}, while the former {Chorus} with c2 and c3 becomes part of the tail and keeps its
    // banner.
    setSectionText(job, 0, 1, "b2");
    EXPECT_EQ(job.textTracks[0].body, "Before\n{Verse}\nv1\n{Chorus}\nb2\n{Chorus}\nc2\nc3\n{Tag}\nt1");

    // An empty lead leaves no blank line before {Verse}. The new tail replaces the whole old one,
    // so the second {Chorus} block goes too.
    setLeadText(job, 0, "");
    setTailText(job, 0, "{Tag}\nt2");
    EXPECT_EQ(job.textTracks[0].body, "{Verse}\nv1\n{Chorus}\nb2\n{Tag}\nt2");

    // A section or lane index out of range leaves the song as it is, and reading such a section
    // gives an empty string.
    setSectionText(job, 0, 5, "ignored");
    setSectionText(job, 3, 0, "ignored");
    EXPECT_EQ(sectionText(job, 0, 5), "");
    EXPECT_EQ(job.textTracks[0].body, "{Verse}\nv1\n{Chorus}\nb2\n{Tag}\nt2");
}

TEST(LyricLanes, ABoxTypedKeyByKeyKeepsItsLinesWhereTheyLieUntilTheBodyChangesElsewhere)
{
    ConvertJob job = songWith({"Verse", "Chorus"}, {"{Verse}\nv1\n{Chorus}\nc1"});
    BoxTyping typing;
    // Halfway through, {s} stands alone on its line and reads as a banner. Without the remembered
    // typing, the next key would replace only the text above it and leave {s} behind as a block of
    // its own. Once "la" follows, the line is plain text again.
    for (const std::string text : {"v1\n{", "v1\n{s}", "v1\n{s} ", "v1\n{s} la"}) setSectionText(job, 0, 0, text, &typing);
    EXPECT_EQ(job.textTracks[0].body, "{Verse}\nv1\n{s} la\n{Chorus}\nc1");
    EXPECT_TRUE(typedAsLeft(job, 0, typing));

    // A banner left standing, the body is cut there; a change made elsewhere ends the typing.
    setSectionText(job, 0, 0, "v1\n{s}", &typing);
    // The body now has three blocks: Verse, {s} and Chorus. With the typing ended, box 1 is the
    // empty {s} block, so c3 lands there under the name {Chorus} and the old Chorus block moves to
    // the tail.
    job.textTracks[0].body += "\nc2";
    EXPECT_FALSE(typedAsLeft(job, 0, typing));
    setSectionText(job, 0, 1, "c3", &typing);
    EXPECT_EQ(job.textTracks[0].body, "{Verse}\nv1\n{Chorus}\nc3\n{Chorus}\nc1\nc2");
}

TEST(LyricLanes, MapsABoxesCaretLineToTheWholeBody)
{
    // Lines count from zero and banners are included: {Verse} 0, a 1, b 2, {Chorus} 3, c 4.
    EXPECT_EQ(bodyLineForCaret("{Verse}\na\nb\n{Chorus}\nc", 1, 0), 4u);
    EXPECT_EQ(bodyLineForCaret("{Verse}\r\na\r\nb\r\n{Chorus}\r\nc", 1, 0), 4u) << "CR LF counts once, as the preview does";
    EXPECT_EQ(bodyLineForCaret("Lead\n{Verse}\na", 0, 1), 3u);
    EXPECT_EQ(bodyLineForCaret("{Verse}\na", 2, 0), 0u);
    EXPECT_EQ(bodyLineForTailCaret("{V}\na\n{C}\n{Tag}\nt", 2, 1), 4u);
}

TEST(LyricLanes, CountsLyricLinesAsTheTimingDoes)
{
    // The total of 3 fits Lead, a and b: blank lines, the line with only a chord, and the text
    // under the empty banner {} add nothing.
    EXPECT_EQ(lyricLineCount("Lead\n{V}\na\n\n[G]\n{}\nhidden\n{C}\n  \nb"), 3u);
    EXPECT_EQ(lyricLineCount(""), 0u);
}

TEST(LyricLanes, NotesGrowToTheSectionWritten)
{
    ConvertJob job = songWith({"A", "B", "C", "D"});
    setSectionNote(job, 3, "Build");
    EXPECT_EQ(job.sectionNotes, (Texts{"", "", "", "Build"}));
    EXPECT_EQ(sectionNote(job, 3), "Build");
    EXPECT_EQ(sectionNote(job, 9), "");
}

TEST(LyricLanes, PaletteHoldsEveryLanesChordsOnceInCodePointOrder)
{
    // Spaces inside the brackets are trimmed and [] is dropped. Case counts, so Am and am both
    // stay; A7 precedes Am because the digit 7 sorts before m.
    ConvertJob job = songWith({"V"}, {"[G] [ G ] [Am]", "[]\t[Bb][A7][am]"});
    EXPECT_EQ(chordPalette(job), (Texts{"A7", "Am", "Bb", "G", "am"}));
    EXPECT_TRUE(chordPalette(songWith({"V"}, {"no chords"})).empty());
}

TEST(LyricLanes, AddsAndRemovesLanesAndSaysWhichToSelect)
{
    ConvertJob job = songWith({"Intro", "Verse 1", "Chorus"});
    const selvy::Uuid first = addTrack(job);
    EXPECT_EQ(job.textTracks[0].name, "Lyrics");
    EXPECT_EQ(job.textTracks[0].body, "{Intro}\n{Verse 1}\n{Chorus}");
    addTrack(job);
    // Takes the name that the third lane will be given, to show that names are not made unique;
    // the id is what tells lanes apart.
    job.textTracks[1].name = "Track 3";
    const selvy::Uuid third = addTrack(job);
    EXPECT_EQ(job.textTracks[2].name, "Track 3") << "named by the count, even when the name is taken";
    EXPECT_EQ(job.textTracks[2].id, third);
    EXPECT_EQ(removeTrack(job, job.textTracks[1].id), first) << "removing the second of three selects the first";
    removeTrack(job, first);
    EXPECT_EQ(removeTrack(job, third), std::nullopt);

    // The default whose name is only white space adds no lane, so three defaults give two lanes,
    // and the last one added is selected.
    const std::vector<LyricDefault> defaults{{selvy::Uuid::random(), " Lyrics +LYRICS [small] ", true},
                                             {selvy::Uuid::random(), " \t", false},
                                             {selvy::Uuid::random(), "Numbers +LYRICS [tiny]", false}};
    const auto selected = addDefaultTracks(job, defaults);
    ASSERT_EQ(job.textTracks.size(), 2u);
    EXPECT_EQ(job.textTracks[0].name, " Lyrics +LYRICS [small] ") << "kept exactly as stored";
    EXPECT_TRUE(job.textTracks[0].strip);
    EXPECT_EQ(selected, job.textTracks[1].id);
    addDefaultTracks(job, defaults);
    EXPECT_EQ(job.textTracks.size(), 4u) << "pressed twice adds the defaults twice";
    // With no defaults to add, the last existing lane is selected; a song without lanes has none
    // to name.
    EXPECT_EQ(addDefaultTracks(job, {}), job.textTracks.back().id);
    ConvertJob laneFree;
    EXPECT_EQ(addDefaultTracks(laneFree, {}), std::nullopt);
}

TEST(LyricLanes, ACopiedBodyKeepsTimingOnlyWithAsManyLyricLines)
{
    // Lane 0 has two lyric lines, lane 1 also two because the blank one does not count, and lane 2
    // just one.
    ConvertJob job = songWith({"V"}, {"{V}\na\nb", "{V}\nx\n\ny", "{V}\nonly"});
    job.textTracks[1].lineBeats = {0.0, 4.0};
    job.textTracks[1].stops = {8};
    job.textTracks[2].lineBeats = {2.0};
    copyBody(job, 0, 1);
    EXPECT_EQ(job.textTracks[1].body, "{V}\na\nb");
    EXPECT_EQ(job.textTracks[1].lineBeats.size(), 2u) << "two lines for two lines: the timing still fits";
    EXPECT_EQ(job.textTracks[1].stops, std::vector<double>{8});
    copyBody(job, 0, 2);
    EXPECT_TRUE(job.textTracks[2].lineBeats.empty()) << "one beat for two lines would misplace the clips";
    EXPECT_EQ(job.textTracks[2].name, "Lyrics");
    copyBody(job, 0, 7);

    job.textTracks[2].name = " \n";
    // The list leaves out lane 0, the target itself, and lane 2, whose name is blank.
    EXPECT_EQ(copySources(job, 0), (std::vector<std::pair<size_t, std::string>>{{1, "Lyrics"}}));
}

TEST(LyricDefaults, NameANewDefaultAfterTheCount)
{
    std::vector<LyricDefault> defaults(2);
    LyricDefaultsEditor::addDefault(defaults);
    EXPECT_EQ(defaults.back().name, "Track 3");
    EXPECT_FALSE(defaults.back().strip);
}

}  // namespace
}  // namespace kestrova::LyricsTracksSheet
