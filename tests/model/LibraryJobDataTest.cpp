// A finished song's lanes and clips read back into job data, and the job filled from it.
#include "model/LibraryJobData.h"

#include "foundation/Environment.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova {
namespace {

using selvy::racks::LyricLane;
using selvy::racks::ReadCCLane;

// ---- Lyric lanes as song texts ------------------------------------------------------------

struct SongTextCase {
    std::string name;
    LyricLane lane;
    std::vector<std::string> sectionNames;
    std::vector<double> sectionBeats;
    std::string body;
    // One entry for each lyric line in the expected body; section headers take none.
    std::vector<std::optional<double>> lineBeats;
};

void PrintTo(const SongTextCase& value, std::ostream* out) { *out << value.name; }

class LibrarySongText : public ::testing::TestWithParam<SongTextCase> {};

// The empty second argument means no lane has stops here, so a case depends only on its lane and
// the two parallel section lists.
TEST_P(LibrarySongText, PutsEachLineUnderItsSection)
{
    const SongText text = LibraryJobData::makeSongText(GetParam().lane, {}, GetParam().sectionNames, GetParam().sectionBeats);
    EXPECT_EQ(text.body, GetParam().body);
    EXPECT_EQ(text.lineBeats, GetParam().lineBeats);
}

// A section owns the lines from its beat up to the next one's, so with sections at 0 and 16 a line
// at 15.5 belongs to Intro. The "[>]" mark moves it on to Verse and is cut from the text, yet its
// beat stays 15.5. A line at 15.9999995 is only 0.0000005 short of 16 and counts as Verse without
// a mark. Each section gets its header even when no line falls in it.
const SongTextCase kSongTextCases[] = {
    {"NoSectionsJoinsTheLines", {"Lyrics +LYRICS", {{0, " one\t"}, {4, "two"}}}, {}, {}, "one\ntwo", {0.0, 4.0}},
    {"APickupLeadsIntoTheNextSection", {"Lyrics +LYRICS", {{15.5, "[>] and"}}}, {"Intro", "Verse"}, {0, 16}, "{Intro}\n{Verse}\nand", {15.5}},
    {"AnUnmarkedLineStaysInItsSection", {"Lyrics +LYRICS", {{15.5, "and"}}}, {"Intro", "Verse"}, {0, 16}, "{Intro}\nand\n{Verse}", {15.5}},
    {"ALineBeforeTheFirstSectionGoesToIt", {"Lyrics +LYRICS", {{2, "early"}}}, {"Intro", "Verse"}, {4, 16}, "{Intro}\nearly\n{Verse}", {2.0}},
    {"APickupAfterTheLastSectionGoesToIt", {"Lyrics +LYRICS", {{20, "[>]late"}}}, {"Intro", "Verse"}, {0, 16}, "{Intro}\n{Verse}\nlate", {20.0}},
    {"ALaneWithoutClipsHasOnlyHeaders", {"Lyrics +LYRICS", {}}, {"A", "B"}, {0, 8}, "{A}\n{B}", {}},
    {"ALineJustBeforeASectionWithinTheToleranceJoinsIt", {"Lyrics +LYRICS", {{15.9999995, "x"}}}, {"A", "B"}, {0, 16}, "{A}\n{B}\nx", {15.9999995}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LibrarySongText, ::testing::ValuesIn(kSongTextCases),
                         [](const ::testing::TestParamInfo<SongTextCase>& testCase) { return testCase.param.name; });

// Stops are looked up by lane name. The unnamed lane finds no entry and falls back to the name
// "Lyrics" with strip on, while "Numbers +LYRICS" gets 8 and 24 with strip off.
TEST(LibrarySongTextLane, NamesStripAndStopsFollowTheLane)
{
    const std::vector<std::pair<std::string, std::vector<double>>> stops = {{"Numbers +LYRICS", {8, 24}}};
    const SongText unnamed = LibraryJobData::makeSongText({"", {}}, stops, {}, {});
    EXPECT_EQ(unnamed.name, "Lyrics");
    EXPECT_TRUE(unnamed.strip);
    EXPECT_TRUE(unnamed.stops.empty());
    const SongText numbers = LibraryJobData::makeSongText({"Numbers +LYRICS", {}}, stops, {}, {});
    EXPECT_FALSE(numbers.strip);
    EXPECT_EQ(numbers.stops, (std::vector<double>{8, 24}));
}

// ---- Custom clips as MIDI messages --------------------------------------------------------

struct MidiCase {
    std::string name;
    std::vector<int64_t> notes;
    std::vector<ReadCCLane> ccLanes;
    double length;
    std::optional<MidiMsg> expected;  ///< ids and CC lanes aside
    std::vector<int64_t> laneValues;
};

void PrintTo(const MidiCase& value, std::ostream* out) { *out << value.name; }

class LibraryClipMidi : public ::testing::TestWithParam<MidiCase> {};

// Feeds one clip's notes, controller lanes and length through clipMidiMessage, then checks the
// message and each lane inside it against the stored input.
TEST_P(LibraryClipMidi, KeepsWhatTheClipStores)
{
    const std::optional<MidiMsg> message = LibraryJobData::clipMidiMessage(GetParam().notes, GetParam().ccLanes, GetParam().length);
    // Must stop the test on a mismatch, since the lines below dereference both optionals. When
    // both are empty, the return that follows ends the case as passed.
    ASSERT_EQ(message.has_value(), GetParam().expected.has_value());
    if (!message) return;
    EXPECT_EQ(message->isCC, GetParam().expected->isCC);
    EXPECT_EQ(message->number, GetParam().expected->number);
    EXPECT_EQ(message->value, GetParam().expected->value);
    EXPECT_DOUBLE_EQ(message->lengthBeats, GetParam().expected->lengthBeats);
    // Collects the lanes' start values in order, so the one comparison at the end covers both
    // their number and their sequence. A message with no lane list and one with an empty list both
    // give an empty vector.
    std::vector<int64_t> values;
    if (message->ccLanes) {
        for (size_t i = 0; i < message->ccLanes->size(); ++i) {
            const CCLane& lane = (*message->ccLanes)[i];
            values.push_back(lane.value);
            EXPECT_EQ(lane.controller, GetParam().ccLanes[i].controller);
            // The sizes have to agree before the inner loop uses one index for both point lists.
            ASSERT_EQ(lane.points.size(), GetParam().ccLanes[i].points.size());
            for (size_t p = 0; p < lane.points.size(); ++p) EXPECT_EQ(lane.points[p].value, GetParam().ccLanes[i].points[p].value);
        }
    }
    EXPECT_EQ(values, GetParam().laneValues);
}

// Leaves the id and the controller lanes at their defaults, because the test compares lanes with
// the case's input instead.
MidiMsg message(bool cc, int64_t number, int64_t value, double length)
{
    MidiMsg out;
    out.isCC = cc;
    out.number = number;
    out.value = value;
    out.lengthBeats = length;
    return out;
}

// Controller lanes win over notes: in the first case note 60 is ignored, and the message takes
// controller 7 and its first point's value 64, not the later 127. Its length of 0.1 is raised to
// 0.25. With several lanes the first supplies the message's number and value, here 7 and 30, while
// each lane keeps its own start. Notes alone give the first note, 60, with value 100 and the
// clip's length.
const MidiCase kMidiCases[] = {
    {"ControllerLanesMakeACcMessageAtLeastAQuarterLong", {60}, {{7, {{0, 64, 0}, {4, 127, 0}}}}, 0.1, message(true, 7, 64, 0.25), {64}},
    {"EveryLaneStartsAtItsOwnStoredValue", {}, {{7, {{0, 30, 0}}}, {11, {{0, 90, 0}}}}, 8, message(true, 7, 30, 8), {30, 90}},
    {"ALaneWithoutPointsStartsAtZero", {}, {{1, {}}}, 2, message(true, 1, 0, 2), {0}},
    {"NotesMakeANoteMessageAsLongAsTheClip", {60, 64}, {}, 2, message(false, 60, 100, 2), {}},
    {"NeitherMakesNoMessage", {}, {}, 4, std::nullopt, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LibraryClipMidi, ::testing::ValuesIn(kMidiCases),
                         [](const ::testing::TestParamInfo<MidiCase>& testCase) { return testCase.param.name; });

// ---- The job filled -----------------------------------------------------------------------

TEST(LibraryJobFill, ControlStemsVoiceAndHashesFollowTheSong)
{
    LibraryJobData data;
    data.sectionNames = {"Intro", "Verse"};
    data.sectionBeats = {0, 16};
    data.sectionNotes = {"", "soft"};
    data.sectionColors = {"", ""};
    data.stems = {"Bass", "Keys"};
    data.trackColors = {{"Bass", 3}};
    data.guideFamily = "Stock/Alex";
    // The two control stems differ in every flag, so a mix-up between Click and Guide shows in the
    // checks below. Guide's false flags lead to a stem that is not kept but is muted.
    data.controlStems = {{"Click", true, true, true, std::nullopt, 12}, {"Guide", false, false, false, std::nullopt, 20}};
    data.tagsInTitle = false;
    data.color = "FF0000";

    ConvertJob job;
    // Set beforehand so that the later check proves the fill clears it.
    job.libraryLoading = true;
    fillLibraryJob(job, data, {});
    EXPECT_EQ(job.keepClickStem, true);
    EXPECT_EQ(job.clickStemMuted, true);
    EXPECT_EQ(job.keepGuideStem, false);
    EXPECT_EQ(job.guideStemMuted, true);
    EXPECT_EQ(job.libraryControlStems, (std::vector<std::string>{"Click", "Guide"}));
    // Click's colour 12 joins the Bass colour from the data, whereas Guide's 20 is left out along
    // with the stem that is not kept.
    EXPECT_EQ(job.trackColors, (std::map<std::string, int64_t>{{"Bass", 3}, {"Click", 12}}));
    EXPECT_EQ(job.guideVoice, "Stock/Alex");
    EXPECT_FALSE(job.mutedStems.has_value());
    EXPECT_EQ(job.appliedTagsInTitle, false);
    EXPECT_EQ(job.appliedColor, "FF0000");
    EXPECT_TRUE(job.loaded);
    EXPECT_FALSE(job.libraryLoading);
    // Hashes taken after the fill equal those it stored, so a freshly filled job does not look
    // edited. A hashed field written after the hash was stored would break this.
    EXPECT_EQ(job.editHash({}), job.appliedHash);
    EXPECT_EQ(job.contentHash({}), job.appliedContentHash);

    // The song's voice fills only an empty choice: this job already has one, and "Stock/Alex" must
    // not replace it.
    ConvertJob chosen;
    chosen.guideVoice = "Mine";
    fillLibraryJob(chosen, data, {});
    EXPECT_EQ(chosen.guideVoice, "Mine");
}

// An unreadable set raises no error in either call. read gives a default value that looks like a
// song without sections, so a caller that must tell failure from emptiness needs readIfSet, which
// gives nothing.
TEST(LibraryJobRead, ASetThatCannotBeReadGivesTheEmptyValue)
{
    const LibraryJobData data = LibraryJobData::read("/nonexistent/Song.als", {"Accent"}, "", {});
    EXPECT_TRUE(data.sectionNames.empty());
    EXPECT_TRUE(data.tagsInTitle);
    EXPECT_FALSE(data.color.has_value());
    EXPECT_FALSE(LibraryJobData::readIfSet("/nonexistent/Song.als", {}, "", {}).has_value());
}

}  // namespace
}  // namespace kestrova
