/*
 * Checks how lyric clips become lines per song section, and how a new lyric clip is put into a
 * track's lane. Small sets are built as XML text, parsed, and passed to the arrange functions,
 * whose results are compared with values worked out by hand. Reading goes from section markers to
 * sections, from clips to each section's lines, and then to one text per lyric track in the order
 * of an arrangement. Writing first clears a span of the lane, then adds one clip modelled on a
 * clip of the track or on a built-in template. The last tests hold that template against a clip
 * saved by Live.
 */
#include "arrange/LyricClipWriter.h"
#include "support/BeatLiterals.h"
#include "arrange/LyricLines.h"
#include "arrange/SourceLanes.h"

#include "arrange/StepSets.h"
#include "liveset/XMLElement.h"
#include "liveset/SetTracks.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace selvy::lyric_lines_test {
using selvy::music::operator""_beat;

namespace {

using namespace test::steps;
using arrange::LyricClip;
using arrange::SongSection;
using liveset::ArrangedSection;
using liveset::LyricSection;

// A section runs to the start of the next one, and the last runs to the song end passed as the
// second argument. The song end entry matches in any letter case and gives no section of its own.
TEST(SongSections, DropSongEndAndSortByStart)
{
    // The markers come in unsorted. After sorting, Intro ends at 16 because Verse 1 starts there,
    // and Verse 1 ends at 96.
    const std::vector<SongSection> sections =
        arrange::songSections({{16_beat, "Verse 1"}, {0_beat, "Intro"}, {96_beat, "song end"}}, 96);
    EXPECT_EQ(sections, (std::vector<SongSection>{{"Intro", 0, 16}, {"Verse 1", 16, 96}}));
    // The match takes no surrounding blanks, so this marker becomes an ordinary section from 90 to
    // 96 and keeps its name untrimmed.
    EXPECT_EQ(arrange::songSections({{0_beat, "Intro"}, {90_beat, " Song End\t"}}, 96),
              (std::vector<SongSection>{{"Intro", 0, 90}, {" Song End\t", 90, 96}}))
        << "blanks around the words name no song end";
    EXPECT_EQ(arrange::songSections({{0_beat, "Intro"}, {90_beat, "Song\tEnd"}}, 96), (std::vector<SongSection>{{"Intro", 0, 90}, {"Song\tEnd", 90, 96}}))
        << "a tab between the words names no song end";
    // Without markers there is no section at all, not one unnamed section of 96 beats.
    EXPECT_TRUE(arrange::songSections({}, 96).empty());
}

// One clip, given as start, end and words, set against two sections that meet at beat 16.
struct LinesCase {
    const char* label;
    LyricClip clip;
    std::vector<std::string> intro;  // lines given to Intro (0–16)
    std::vector<std::string> verse;  // lines given to Verse (16–32)
};
// GoogleTest finds this overload through the type's namespace and prints the label for a failed
// case instead of the raw bytes.
void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.label; }

// The larger share of a clip decides its section, and an equal share goes to the earlier one. From
// 15 to 17 there is one beat on each side of 16, so Intro gets the line; from 15 to 17.5 it is 1
// against 1.5, so Verse does. A marker overrules the shares only when the clip crosses the
// boundary: 10 to 17 has six beats in Intro, yet [>] sends it to Verse. The marker is taken out of
// the words in either case, and a line left empty is dropped.
const LinesCase kLinesCases[] = {
    {"exact half goes to the earlier section", {15, 17, "half"}, {"half"}, {}},
    {"more than half after goes to the later", {15, 17.5, "later"}, {}, {"later"}},
    {"earlier marker keeps a mostly later line", {15, 17.5, "[<] mine"}, {"mine"}, {}},
    {"later marker moves an even line", {15, 17, "[>] yours"}, {}, {"yours"}},
    {"marker inside spaces leaves the words", {15, 17, "  [>]  the words  "}, {}, {"the words"}},
    {"a line of only a marker gives nothing", {15, 17, "[>]"}, {}, {}},
    {"marker means nothing inside a section", {2, 4, "[>] inside"}, {"inside"}, {}},
    {"line ending on the boundary stays", {12, 16, "end"}, {"end"}, {}},
    {"line starting on the boundary is the later", {16, 18, "start"}, {}, {"start"}},
    {"later marker on the start side follows it", {10, 17, "[>] long"}, {}, {"long"}},
    {"line after the song belongs nowhere", {40, 44, "gone"}, {}, {}},
};

class LyricLinesBySection : public ::testing::TestWithParam<LinesCase> {};

// The result has an entry for each section even when no line falls into it, so a case's empty list
// is compared as well.
TEST_P(LyricLinesBySection, PutsEachLineIntoOneSection)
{
    const LinesCase& c = GetParam();
    const std::vector<LyricSection> lines =
        arrange::lyricLinesBySection({c.clip}, {{"Intro", 0, 16}, {"Verse", 16, 32}});
    // An assertion, because the checks below index both entries and must not run on a shorter
    // list.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (LyricSection{"Intro", c.intro}));
    EXPECT_EQ(lines[1], (LyricSection{"Verse", c.verse}));
}

INSTANTIATE_TEST_SUITE_P(Cases, LyricLinesBySection, ::testing::ValuesIn(kLinesCases), test::LabelName{});

// The sections are given in playing order here, not in time order. The result keeps that order and
// hands the same clip out again for each repeat, so a line is not used up by its first section.
TEST(LyricLinesOfRepeats, RepeatedSectionsListTheirLinesAgain)
{
    const std::vector<LyricSection> lines = arrange::lyricLinesBySection(
        {{0, 4, "a"}, {16, 20, "b"}}, {{"Chorus", 16, 32}, {"Intro", 0, 16}, {"Chorus", 16, 32}});
    EXPECT_EQ(lines, (std::vector<LyricSection>{{"Chorus", {"b"}}, {"Intro", {"a"}}, {"Chorus", {"b"}}}));
}

// A song of three sections of 16 beats, the last closed by the SONG END locator at 48. The three
// lyric tracks differ in where they have words: one only in Verse and Chorus, one only in Intro,
// one nowhere. Which tracks come back therefore shows which sections were looked at.
std::string lyricSong()
{
    return setXml({trackXml("SECTIONS +CC", {{0, 16, "Intro"}, {16, 32, "Verse"}, {32, 48, "Chorus"}}),
                   trackXml("Lyrics +LYRICS", {{17, 20, "verse line"}, {33, 36, "chorus line"}}),
                   trackXml("Numbers +LYRICS", {{1, 2, "one"}}),
                   trackXml("Empty +LYRICS", {})},
                  "<Locators><Locators><Locator Id=\"0\"><Time Value=\"48\" /><Name Value=\"SONG END\" /></Locator>"
                  "</Locators></Locators>");
}

// An entry that plays one section of the map, with zero, false or empty for everything else.
ArrangedSection played(int64_t mapIndex) { return ArrangedSection::make(mapIndex, 0, 0, false, "", 0); }

// Entries 2, 1, 2 play Chorus, Verse, Chorus. The indexes -1 and 7 lie outside the three sections
// and add nothing.
TEST(SongLyricTexts, FollowsTheArrangementWithRepeats)
{
    const ALSDocument set = parseSet(lyricSong());
    const auto texts = arrange::songLyricTexts(set.root(), {played(2), played(1), played(2), played(-1), played(7)});
    // The Numbers track has its only line in Intro, which is not played here, so the whole track
    // is left out.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].name, "Lyrics +LYRICS");
    EXPECT_EQ(texts[0].text,
              liveset::encodeLyricSections({{"Chorus", {"chorus line"}}, {"Verse", {"verse line"}}, {"Chorus", {"chorus line"}}}));
}

// An arrangement that plays no map section falls back to the whole song in map order. Intro counts
// then, which brings in the Numbers track, while the track without clips still gives no text.
TEST(SongLyricTexts, ClickLoopsOnlyTakeTheWholeSong)
{
    const ALSDocument set = parseSet(lyricSong());
    const auto texts = arrange::songLyricTexts(set.root(), {ArrangedSection::clickLoop(2)});
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, liveset::encodeLyricSections({{"Verse", {"verse line"}}, {"Chorus", {"chorus line"}}}));
    EXPECT_EQ(texts[1].name, "Numbers +LYRICS");
}

// Both failures give an empty list instead of an exception: a path with no file behind it, and a
// set that has a lyric clip but no track of sections to sort it into.
TEST(SongLyricTexts, AnUnreadableSetGivesNothing)
{
    EXPECT_TRUE(arrange::songLyricTexts(std::filesystem::path("/nonexistent/song.als"), {played(0)}).empty());
    const ALSDocument noSections = parseSet(setXml({trackXml("Lyrics +LYRICS", {{0, 4, "x"}})}));
    EXPECT_TRUE(arrange::songLyricTexts(noSections.root(), {played(0)}).empty());
}

// --- the lyric clip writer ---------------------------------------------------------------------

struct WriteCase {
    const char* label;
    // The lane before the write, each clip as start, end and name.
    std::vector<ClipSpec> lane;
    // The span that the new clip takes over, in beats.
    double start, end;
    // The whole lane afterwards in time order, so clips that should have stayed are checked too.
    std::vector<ClipState> after;
};
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.label; }

// A clip goes entirely when its start lies in the span, counting the span's start but not its end.
// In the first case "c" starts at 8, inside 4 to 10, so it vanishes although it ran on to 12, and
// beats 10 to 12 stay empty. A clip that starts earlier is only shortened: "b" from 4 to 8 becomes
// 4 to 6 when the span begins at 6.
const WriteCase kWriteCases[] = {
    {"clips starting inside the span go",
     {{0, 4, "a"}, {4, 8, "b"}, {8, 12, "c"}}, 4, 10, {{0, 4, "a"}, {4, 10, "new"}}},
    {"a clip reaching in from before is cut",
     {{0, 4, "a"}, {4, 8, "b"}, {8, 12, "c"}}, 6, 10, {{0, 4, "a"}, {4, 6, "b"}, {6, 10, "new"}}},
    {"a clip starting at the end stays", {{6, 10, "d"}}, 2, 6, {{2, 6, "new"}, {6, 10, "d"}}},
    {"a clip starting before the end goes", {{6, 10, "d"}}, 2, 7, {{2, 7, "new"}}},
};

class LyricClipWriter : public ::testing::TestWithParam<WriteCase> {};

TEST_P(LyricClipWriter, ClearsTheSpanAndWritesOneClip)
{
    const WriteCase& c = GetParam();
    ALSDocument set = parseSet(setXml({trackXml("Lyrics +LYRICS", c.lane)}));
    // The track is looked up as "Lyrics" although it is stored as "Lyrics +LYRICS", so the lookup
    // has to accept the name without its tag.
    arrange::writeLyricClip(liveset::trackNamed(set.root(), "Lyrics"), "new", c.start, c.end);
    EXPECT_EQ(clipStates(set.root(), "Lyrics"), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, LyricClipWriter, ::testing::ValuesIn(kWriteCases), test::LabelName{});

// The lane's highest Id is 11, so the new clip gets 12; the 50 in the other track does not count,
// because clip Ids are numbered within their own lane.
TEST(LyricClipCopies, CopiesTheLaneClipWithAFreshIdAndNoLiveObject)
{
    ALSDocument set = parseSet(setXml({trackXml("Lyrics +LYRICS", {{0, 4, "a", 3}, {20, 24, "b", 11}}),
                                       trackXml("Other", {{0, 4, "x", 50}})}));
    arrange::writeLyricClip(liveset::trackNamed(set.root(), "Lyrics"), "new", 8, 15.5);
    const std::vector<pugi::xml_node> clips = clipsOf(set.root(), "Lyrics");
    ASSERT_EQ(clips.size(), 3u);
    // The new clip stands between the old ones, since the list is kept in time order: 0, 8, 20.
    const pugi::xml_node made = clips[1];
    EXPECT_STREQ(made.attribute("Id").value(), "12");
    EXPECT_STREQ(made.attribute("Time").value(), "8");
    EXPECT_EQ(valueAt(made, "CurrentStart"), "8");
    EXPECT_EQ(valueAt(made, "CurrentEnd"), "15.5");
    EXPECT_EQ(valueAt(made, "Color"), "5");
    // Loop positions count from the clip's own start, so they hold the length, 15.5 - 8 = 7.5, and
    // not the song position 15.5.
    EXPECT_EQ(valueAt(made, "Loop/LoopEnd"), "7.5");
    EXPECT_EQ(valueAt(made, "Loop/OutMarker"), "7.5");
    EXPECT_EQ(valueAt(made, "Loop/HiddenLoopEnd"), "7.5");
    // A copied clip must not keep the link to a Live object that belongs to its model, so both ids
    // are reset to 0.
    EXPECT_EQ(valueAt(made, "LomId"), "0");
    EXPECT_EQ(valueAt(made, "LomIdView"), "0");
}

struct TemplateCase {
    const char* label;
    double end;
    // Kept as text because the written form matters too: a whole length must read "8", without
    // decimals.
    const char* loopEnd;
};
void PrintTo(const TemplateCase& c, std::ostream* out) { *out << c.label; }

class LyricClipTemplate : public ::testing::TestWithParam<TemplateCase> {};

// The lane has no clip to copy, so the built-in template is the model, and the numbering of Ids
// starts at 0. The clip starts at beat 2, which makes the loop lengths 5.5 - 2 = 3.5 and 10 - 2 =
// 8.
TEST_P(LyricClipTemplate, StartsAnEmptyLaneFromTheBuiltInClip)
{
    ALSDocument set = parseSet(setXml({trackXml("Lyrics +LYRICS", {})}));
    arrange::writeLyricClip(liveset::trackNamed(set.root(), "Lyrics"), "words", 2, GetParam().end);
    const std::vector<pugi::xml_node> clips = clipsOf(set.root(), "Lyrics");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_STREQ(clips[0].name(), "MidiClip");
    EXPECT_STREQ(clips[0].attribute("Id").value(), "0");
    EXPECT_EQ(valueAt(clips[0], "Name"), "words");
    EXPECT_EQ(valueAt(clips[0], "Loop/LoopEnd"), GetParam().loopEnd);
    EXPECT_EQ(valueAt(clips[0], "Loop/HiddenLoopEnd"), GetParam().loopEnd);
    EXPECT_EQ(valueAt(clips[0], "Loop/LoopOn"), "true");
}

INSTANTIATE_TEST_SUITE_P(Lengths, LyricClipTemplate,
                         ::testing::Values(TemplateCase{"fractional length", 5.5, "3.5"},
                                           TemplateCase{"whole length", 10, "8"}),
                         test::LabelName{});

// The arrangement lane is empty, but the track has a clip in a session slot, and that one serves
// as the model before the template does. The new clip still goes into the arrangement, and its
// Live object id is reset as for a copy within the lane.
TEST(LyricClipCopies, TakesAClipSlotClipWhenTheArrangementIsEmpty)
{
    ALSDocument set = parseSet(setXml({trackXml("Lyrics +LYRICS", {}, "MidiTrack",
                                                "<ClipSlotList><ClipSlot><Value>" + clipXml({0, 4, "slot"}) +
                                                    "</Value></ClipSlot></ClipSlotList>")}));
    arrange::writeLyricClip(liveset::trackNamed(set.root(), "Lyrics"), "words", 0, 8);
    const std::vector<pugi::xml_node> clips = clipsOf(set.root(), "Lyrics");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(valueAt(clips[0], "Color"), "5");
    EXPECT_EQ(valueAt(clips[0], "LomId"), "0");
}

// The track has nowhere to put clips, and the writer must not invent a place. Comparing the text
// of the whole set also shows that nothing was changed elsewhere.
TEST(LyricClipCopies, LeavesATrackWithoutAClipListAlone)
{
    ALSDocument set = parseSet(setXml({bareTrackXml("Lyrics +LYRICS")}));
    const std::string before = set.xmlText();
    arrange::writeLyricClip(liveset::trackNamed(set.root(), "Lyrics"), "words", 0, 8);
    EXPECT_EQ(set.xmlText(), before);
}

// The order of the children is checked as well as their presence, through the first and last
// names.
TEST(MidiClipTemplate, HasTheFormLiveWrites)
{
    const auto clip = arrange::midiClipTemplate();
    ASSERT_TRUE(clip);
    std::vector<std::string> children;
    for (const pugi::xml_node child : XMLElement::childElements(clip.element)) children.emplace_back(child.name());
    EXPECT_EQ(children.front(), "LomId");
    EXPECT_EQ(children.back(), "ExpressionGrid");
    EXPECT_EQ(std::count(children.begin(), children.end(), "AutomationEnvelopesListWrapper"), 0);
    EXPECT_EQ(valueAt(clip.element, "TimeSignature/TimeSignatures/RemoteableTimeSignature/Numerator"), "4");
    EXPECT_EQ(valueAt(clip.element, "NoteEditorFoldOutScroll"), "-271");
}

/// The element names of the children of `element`, each followed by its own children's names in
/// brackets, down to `depth` levels.
std::string shapeOf(pugi::xml_node element, int depth)
{
    // Names are joined in document order, so two elements with the same children in another order
    // give different strings.
    std::string shape;
    for (const pugi::xml_node child : XMLElement::childElements(element)) {
        shape += std::string(child.name());
        // A child without children of its own gets no brackets. An element holding b, which holds
        // c, and then d gives "b[c ] d " at depth 2 and "b d " at depth 1.
        if (depth > 1 && !XMLElement::childElements(child).empty()) shape += "[" + shapeOf(child, depth - 1) + "]";
        shape += " ";
    }
    return shape;
}

TEST(MidiClipTemplate, MatchesAnArrangementClipOfARealLive12Set)
{
    // Needs a set from the corpus folder and is skipped where that folder is not available.
    SKIP_WITHOUT_CORPUS();
    const ALSDocument real = ALSDocument::load(test::corpusDir() / "live12" / "live12-groups-locators-session.als");
    pugi::xml_node model;
    // Takes the first MIDI clip of the arrangement. Lists named Events also occur elsewhere, so
    // only those directly under ArrangerAutomation count.
    for (const pugi::xml_node events : XMLElement::descendantsNamed(real.root(), "Events")) {
        if (std::string_view(events.parent().name()) != "ArrangerAutomation") continue;
        if (const pugi::xml_node clip = XMLElement::firstChildNamed(events, "MidiClip")) {
            model = clip;
            break;
        }
    }
    // Without this check a set that holds no such clip would leave an empty model, and the
    // comparisons would blame the template.
    ASSERT_TRUE(model);
    const auto clip = arrange::midiClipTemplate();
    ASSERT_TRUE(clip);
    // Notes differ (the real clip plays some); every other element has Live's own shape.
    EXPECT_EQ(shapeOf(clip.element, 1), shapeOf(model, 1));
    // The comparison above sees only the names of direct children, so these parts are followed
    // three levels down.
    for (const char* part : {"Loop", "TimeSignature", "FollowAction", "Grid", "ExpressionGrid", "ScaleInformation"})
        EXPECT_EQ(shapeOf(XMLElement::firstChildNamed(clip.element, part), 3), shapeOf(XMLElement::firstChildNamed(model, part), 3))
            << part;
}

}  // namespace
}  // namespace selvy::lyric_lines_test
