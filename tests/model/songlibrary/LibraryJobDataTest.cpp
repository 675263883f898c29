// A finished song's lanes and clips read back into job data, and the job filled from it.
#include "songlibrary/LibraryJobData.h"

#include "fixtures/DownloadFixture.h"
#include "foundation/Environment.h"
#include "liveset/ALSDocument.h"
#include "model/ModelTestSupport.h"
#include "common/Palette.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

using selvy::racks::LyricLane;
using selvy::racks::ReadCCLane;

// ---- Lyric lanes as song texts ------------------------------------------------------------

struct SongTextCase {
    // One lane and the sections around it, with the text they should make. sectionNames and
    // sectionBeats run in parallel, one entry per section.
    std::string name;
    LyricLane lane;
    std::vector<std::string> sectionNames;
    std::vector<double> sectionBeats;
    std::string body;
    // One beat for each lyric line in order; the "{Section}" header lines have none.
    std::vector<std::optional<double>> lineBeats;
};

// Printed by name, so a failing case shows which one it is and not the raw bytes of the struct.
void PrintTo(const SongTextCase& value, std::ostream* out) { *out << value.name; }

class LibrarySongText : public ::testing::TestWithParam<SongTextCase> {};

// The second argument, the stops by lane name, stays empty here; LibrarySongTextLane covers it.
TEST_P(LibrarySongText, PutsEachLineUnderItsSection)
{
    const SongText text = LibraryJobData::makeSongText(GetParam().lane, {}, GetParam().sectionNames, GetParam().sectionBeats);
    EXPECT_EQ(text.body, GetParam().body);
    EXPECT_EQ(text.lineBeats, GetParam().lineBeats);
}

// With Verse at beat 16, a line at 15.5 belongs to Intro by its time. The "[>]" mark moves it
// under Verse and is cut from the text, but its beat stays 15.5. A line at 15.9999995 needs no
// mark: it lies within the tolerance of 16 and counts as Verse, again with its beat unchanged.
// Whitespace around a line is trimmed, so " one\t" becomes "one".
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

// Stops are looked up by the lane's full name, "+LYRICS" included, so the unnamed lane finds none.
// That lane gets the name "Lyrics" and strip set, while "Numbers +LYRICS" has strip off and takes
// over the stops 8 and 24.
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
    // A clip's notes and controller lanes, with the message they should give.
    std::string name;
    std::vector<int64_t> notes;
    std::vector<ReadCCLane> ccLanes;
    double length;
    std::optional<MidiMsg> expected;  ///< ids and CC lanes aside
    // The starting value of each controller lane in the message, in order; empty for a note
    // message or none.
    std::vector<int64_t> laneValues;
};

void PrintTo(const MidiCase& value, std::ostream* out) { *out << value.name; }

class LibraryClipMidi : public ::testing::TestWithParam<MidiCase> {};

// Whether there is a message at all is asserted first, because the rest reads through both
// optionals.
TEST_P(LibraryClipMidi, KeepsWhatTheClipStores)
{
    const std::optional<MidiMsg> message = LibraryJobData::clipMidiMessage(GetParam().notes, GetParam().ccLanes, GetParam().length);
    ASSERT_EQ(message.has_value(), GetParam().expected.has_value());
    if (!message) return;
    EXPECT_EQ(message->isCC, GetParam().expected->isCC);
    EXPECT_EQ(message->number, GetParam().expected->number);
    EXPECT_EQ(message->value, GetParam().expected->value);
    EXPECT_DOUBLE_EQ(message->lengthBeats, GetParam().expected->lengthBeats);
    std::vector<int64_t> values;
    // A note message may carry no lanes, so values then stays empty and is compared with an empty
    // list.
    if (message->ccLanes) {
        for (size_t i = 0; i < message->ccLanes->size(); ++i) {
            const CCLane& lane = (*message->ccLanes)[i];
            values.push_back(lane.value);
            EXPECT_EQ(lane.controller, GetParam().ccLanes[i].controller);
            // The point counts must match before the loop below indexes both lists with the same
            // p.
            ASSERT_EQ(lane.points.size(), GetParam().ccLanes[i].points.size());
            for (size_t p = 0; p < lane.points.size(); ++p) EXPECT_EQ(lane.points[p].value, GetParam().ccLanes[i].points[p].value);
        }
    }
    EXPECT_EQ(values, GetParam().laneValues);
}

// Builds an expected message without its controller lanes; those are compared against the case's
// own input instead.
MidiMsg message(bool cc, int64_t number, int64_t value, double length)
{
    MidiMsg out;
    out.isCC = cc;
    out.number = number;
    out.value = value;
    out.lengthBeats = length;
    return out;
}

// Controller lanes win over notes: note 60 beside a lane for controller 7 gives a controller
// message. Its number and value come from the first lane, here 7 and its first point's 64, and its
// length of 0.1 is raised to 0.25. Without lanes the first note gives the number, so {60, 64}
// gives 60, with value 100 and the clip's length.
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
    // Click comes with all its flags on and Guide with all of them off, so the job keeps the first
    // stem and not the second. Both names are still listed in libraryControlStems.
    data.controlStems = {{"Click", true, true, true, std::nullopt, 12}, {"Guide", false, false, false, std::nullopt, 20}};
    data.tagsInTitle = false;
    data.color = "FF0000";

    ConvertJob job;
    job.libraryLoading = true;
    // Filling works on a job marked as loading and has to clear that mark and set loaded, as
    // checked below.
    fillLibraryJob(job, data, {});
    EXPECT_EQ(job.keepClickStem, true);
    EXPECT_EQ(job.clickStemMuted, true);
    EXPECT_EQ(job.keepGuideStem, false);
    EXPECT_EQ(job.guideStemMuted, true);
    EXPECT_EQ(job.libraryControlStems, (std::vector<std::string>{"Click", "Guide"}));
    // Colours of kept control stems join those of the song's stems: Click's 12 stands beside
    // Bass's 3, while Guide's 20 is left out with its stem.
    EXPECT_EQ(job.trackColors, (std::map<std::string, int64_t>{{"Bass", 3}, {"Click", 12}}));
    EXPECT_EQ(job.guideVoice, "Stock/Alex");
    // The data names no muted stem, so the choice stays unset instead of becoming an empty one.
    EXPECT_FALSE(job.mutedStems.has_value());
    EXPECT_EQ(job.appliedTagsInTitle, false);
    EXPECT_EQ(job.appliedColor, "FF0000");
    EXPECT_TRUE(job.loaded);
    EXPECT_FALSE(job.libraryLoading);
    // The applied hashes are taken from the job as filled. If they differed from the current ones,
    // a song just opened would already count as edited.
    EXPECT_EQ(job.editHash({}), job.appliedHash);
    EXPECT_EQ(job.contentHash({}), job.appliedContentHash);

    // A voice the job already holds is kept; the song's guide family only fills an empty choice.
    ConvertJob chosen;
    chosen.guideVoice = "Mine";
    fillLibraryJob(chosen, data, {});
    EXPECT_EQ(chosen.guideVoice, "Mine");
}

// The same set path gives two folders depending on loadedFromLibrary alone: "MultiTracks" beside
// the set without it, "_MultiTracks" with it. Nothing is read from disk, so the paths need not
// exist.
TEST(LibraryJobStems, ALibraryJobLooksForItsStemsInTheSongsOwnFolder)
{
    ConvertJob job;
    job.alsURL = "/songs/Alpha | | 120 BPM | 4:4/Alpha.als";
    EXPECT_EQ(job.stemsFolderPath(), fs::path("/songs/Alpha | | 120 BPM | 4:4/MultiTracks"));
    // Opened from its draft, without the folder a fresh open would give it.
    job.loadedFromLibrary = true;
    EXPECT_EQ(job.stemsFolderPath(), fs::path("/songs/Alpha | | 120 BPM | 4:4/_MultiTracks"));
}

/// A grouped song track with its colour, output and sends, as Live writes it.
std::string songTrack(const std::string& name, int color, const std::vector<std::string>& sends)
{
    // One holder for each send, in order; a track given no levels has an empty Sends element.
    std::string holders;
    for (const std::string& level : sends) holders += "<TrackSendHolder Id=\"0\"><Send><Manual Value=\"" + level + "\"/></Send></TrackSendHolder>";
    // The track id is 20 plus the colour, so tracks in one set need different colours to have
    // different ids. The group id 9 must match the GroupTrack the test writes, or the track would
    // belong to no group.
    return "<AudioTrack Id=\"" + std::to_string(20 + color) + "\"><Name><EffectiveName Value=\"" + name + "\"/></Name><Color Value=\"" +
           std::to_string(color) + "\"/><TrackGroupId Value=\"9\"/><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/GroupTrack\"/>"
           "</AudioOutputRouting><Mixer><Sends>" + holders + "</Sends></Mixer></DeviceChain></AudioTrack>";
}

// Builds a small set as text, writes it as a real set file and reads it back, so names, notes,
// colours, stems and returns all come from one read.
TEST(LibraryJobRead, SectionNotesNoShiftColoursAndReturnsComeBackAsTheSetHasThem)
{
    const std::string on = "1", off = "0.0003162277571";
    std::string sections;
    double beat = 0;
    // Clip colours past either end of the palette, one inside it and one clip without a colour.
    const std::vector<std::pair<const char*, const char*>> clips = {
        {"Verse 1 {softly}", "75"}, {"Chorus", "-3"}, {"Bridge } odd {", "2"}, {"Tag {a} {b}", nullptr}};
    // The clips lie end to end, 16 beats each, so they start at 0, 16, 32 and 48.
    for (const auto& [name, color] : clips) {
        const std::string at = std::to_string(beat);
        // A null colour leaves the Color element out altogether, which is a different case from a
        // colour outside the palette.
        sections += "<MidiClip Id=\"0\" Time=\"" + at + "\"><CurrentStart Value=\"" + at + "\"/><CurrentEnd Value=\"" + std::to_string(beat + 16) +
                    "\"/><Name Value=\"" + name + "\"/>" + (color ? "<Color Value=\"" + std::string(color) + "\"/>" : std::string()) +
                    "</MidiClip>";
        beat += 16;
    }
    // The sections track stands outside any group, with group id -1. The four song tracks point at
    // group 9 and are the ones read as stems.
    const std::string tracks =
        "<MidiTrack Id=\"2\"><Name><EffectiveName Value=\"SECTIONS +CC\"/></Name><TrackGroupId Value=\"-1\"/><DeviceChain><MainSequencer>"
        "<ClipTimeable><ArrangerAutomation><Events>" + sections + "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>"
        "<GroupTrack Id=\"9\"><Name><EffectiveName Value=\"Song\"/></Name><TrackGroupId Value=\"-1\"/></GroupTrack>" +
        songTrack("Bass [NoShift]", 3, {off, on}) + songTrack("Keys [noshift]", 4, {on}) + songTrack("Pad", 5, {}) + songTrack("Pad", 6, {}) +
        "<ReturnTrack Id=\"40\"><Name><EffectiveName Value=\"A-Verb\"/></Name><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/None\"/>"
        "</AudioOutputRouting></DeviceChain></ReturnTrack>";
    // The folder is named the way a song folder is, and has to exist before the document can be
    // written into it.
    testing::ScratchFolder dir("library-job-read");
    const fs::path set = dir.path() / "Song | | 120 BPM | 4:4" / "Song.als";
    fs::create_directories(set.parent_path());
    selvy::ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\"><LiveSet><Tracks>" + tracks +
                                  "</Tracks></LiveSet></Ableton>",
                              "song")
        .write(set);

    const LibraryJobData data = LibraryJobData::read(set, {}, "", {});
    // Names keep their letter case; a note is what lies between the first "{" and the last "}".
    EXPECT_EQ(data.sectionNames, (std::vector<std::string>{"Verse 1", "Chorus", "Bridge } odd {", "Tag"}));
    // "Tag {a} {b}" gives "a} {b", from the first opening brace to the last closing one. In
    // "Bridge } odd {" the closing brace comes first, so there is no note and the whole text stays
    // the name.
    EXPECT_EQ(data.sectionNotes, (std::vector<std::string>{"softly", "", "", "a} {b"}));
    EXPECT_EQ(data.sectionBeats, (std::vector<double>{0, 16, 32, 48}));
    // A colour index past the palette's end is its last entry, below its start its first; a
    // clip without a colour has no palette entry at all.
    const std::vector<std::string>& palette = Palette::hexes();
    ASSERT_GT(palette.size(), 3u);
    EXPECT_EQ(data.sectionColors, (std::vector<std::string>{palette.back(), palette.front(), palette[2], ""}));
    // The no-shift tag in any letter case; of two stems of one name the first colour stays.
    EXPECT_EQ(data.stems, (std::vector<std::string>{"Bass", "Keys", "Pad", "Pad"}));
    // The tag is cut from the stem's name and remembered here, so the set holds "Bass" and not
    // "Bass [NoShift]".
    EXPECT_EQ(data.noShift, (std::set<std::string>{"Bass", "Keys"}));
    EXPECT_EQ(data.trackColors, (std::map<std::string, int64_t>{{"Bass", 3}, {"Keys", 4}, {"Pad", 5}}));
    // One return: every stem feeds it, whichever send is on; heard only through sends stays so.
    ASSERT_EQ(data.returns.size(), 1u);
    // The return's letter prefix is dropped: "A-Verb" becomes "Verb", and the stems below refer to
    // it by that name.
    EXPECT_EQ(data.returns[0].name, "Verb");
    EXPECT_EQ(data.returns[0].outputCode, Output::sendsOnly().code());
    // Pad has no sends at all and is still assigned, as the only return takes every stem.
    EXPECT_EQ(data.trackReturns, (std::map<std::string, std::string>{{"Bass", "Verb"}, {"Keys", "Verb"}, {"Pad", "Verb"}}));
}

// Follows timing all the way from a set file through the read into the job.
TEST(LibraryJobRead, TheSetsTempoPointsAndMeterChangesReachTheJob)
{
    // A set that turns 96 BPM at beat 4 and 6/8 at beat 8, with a change at beat 0 stored as
    // Live stores its first value.
    testing::ScratchFolder dir("library-job-timing");
    selvy::fixtures::DownloadSpec spec;
    spec.tempoEvents = {{-63072000, 72}, {4, 96}};
    // Meters are stored as single numbers; by the results below, 302 reads as 6/8 and 201 as 4/4.
    // The first entry is the song's own meter, so three entries give two changes.
    spec.meterEvents = {{-63072000, 201}, {8, 302}, {20, 201}};
    const fs::path set = selvy::fixtures::writeDownload(dir.path(), spec).set;

    const LibraryJobData data = LibraryJobData::read(set, {}, "", {});
    ASSERT_EQ(data.tempoPoints.size(), 2u);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::pair{data.tempoPoints[0].beat.beats(), data.tempoPoints[0].bpm}), (std::pair{0.0, 72.0}));
    EXPECT_EQ((std::pair{data.tempoPoints[1].beat.beats(), data.tempoPoints[1].bpm}), (std::pair{4.0, 96.0}));
    // The meter at beat 0 is the song's own: only the changes after it.
    ASSERT_EQ(data.meterChanges.size(), 2u);
    EXPECT_EQ((std::tuple{data.meterChanges[0].beat.beats(), data.meterChanges[0].num, data.meterChanges[0].den}), (std::tuple{8.0, int64_t{6}, int64_t{8}}));
    EXPECT_EQ((std::tuple{data.meterChanges[1].beat.beats(), data.meterChanges[1].num, data.meterChanges[1].den}), (std::tuple{20.0, int64_t{4}, int64_t{4}}));

    // The job starts out from the folder and set alone, so the timing it holds afterwards can only
    // have come from the data.
    ConvertJob job = ConvertJob::forLibrarySong(set.parent_path(), set);
    fillLibraryJob(job, data, {});
    EXPECT_EQ(job.tempoPoints, data.tempoPoints);
    EXPECT_EQ(job.meterChanges, data.meterChanges);
    EXPECT_EQ(job.appliedContentHash, job.contentHash({})) << "the timing read is no edit";
}

// A missing set does not make read() fail: it gives the default data, in which tagsInTitle is
// true. A caller that must tell a missing set from an empty one uses readIfSet(), which returns
// nothing instead.
TEST(LibraryJobRead, ASetThatCannotBeReadGivesTheEmptyValue)
{
    const LibraryJobData data = LibraryJobData::read("/nonexistent/Song.als", {"Accent"}, "", {});
    EXPECT_TRUE(data.sectionNames.empty());
    EXPECT_TRUE(data.tempoPoints.empty());
    EXPECT_TRUE(data.meterChanges.empty());
    EXPECT_TRUE(data.tagsInTitle);
    EXPECT_FALSE(data.color.has_value());
    EXPECT_FALSE(LibraryJobData::readIfSet("/nonexistent/Song.als", {}, "", {}).has_value());
}

}  // namespace
}  // namespace kestrova
