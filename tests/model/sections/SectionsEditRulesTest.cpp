// The Sections tab's smaller rules: which guide lanes show, the OSC command field, the CC
// envelope sheet of a custom clip, the section list edits, and the waveform and guide
// recording geometry.
#include "common/Palette.h"
#include "sections/SectionListEdits.h"
#include "cliplibrary/SectionsCCEdit.h"
#include "sections/lanes/SectionsLaneSwitches.h"
#include "sections/SectionsOscCommand.h"
#include "sections/SectionsWaveform.h"
#include "SectionsFixtures.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace kestrova::sections {
namespace {

using fixtures::stemFolderJob;
using fixtures::timelineOf;

// Adds to the two lists that place a section, at the same index. Notes, colours and cue switches
// are not extended.
void addSection(ConvertJob& job, const char* name, double beat)
{
    job.sectionNames.push_back(name);
    job.sectionBeats.push_back(beat);
}

// ---- Which guide lanes show -----------------------------------------------------------------

struct LaneSwitchCase {
    // Used unchanged as the GoogleTest case name, so it has to be unique and made of letters,
    // digits and underscores.
    std::string name;
    bool library;
    int64_t mode;
    // Three states: an empty value means the song has made no choice and the setting decides,
    // while true or false is the song's own answer.
    std::optional<bool> loopOn;
    std::optional<bool> jumpOn;
    bool storedLoop;
    bool storedJump;
    GuideLanes expected;
};

void PrintTo(const LaneSwitchCase& value, std::ostream* out) { *out << value.name; }

class SectionsGuideLanes : public ::testing::TestWithParam<LaneSwitchCase> {};

TEST_P(SectionsGuideLanes, FollowTheModeTheSongAndTheSettings)
{
    const LaneSwitchCase& c = GetParam();
    ConvertJob job = stemFolderJob();
    job.loadedFromLibrary = c.library;
    job.loopGuideOn = c.loopOn;
    job.jumpGuideOn = c.jumpOn;
    if (c.storedLoop) job.loopGuideCues.push_back(ManualCue{selvy::Uuid::random(), storedBeat(12), "VERSE"});
    if (c.storedJump) job.jumpGuideCues.push_back(ManualCue{selvy::Uuid::random(), storedBeat(12), "CHORUS"});
    // Both settings are on in each case, so a hidden lane must come from the mode, the song's
    // switch or the cues it holds. The cues are added before this call because a library song's
    // lanes depend on them.
    const GuideLanes lanes = guideLanes(job, GuideLaneSettings{c.mode, true, true});
    EXPECT_EQ(lanes.guideLane, c.expected.guideLane);
    EXPECT_EQ(lanes.loopGuideLane, c.expected.loopGuideLane);
    EXPECT_EQ(lanes.jumpGuideLane, c.expected.jumpGuideLane);
}

// Mode 0 shows no lanes, mode 1 can show the loop lane but never the jump lane, and mode 2 can
// show both. Library songs ignore the mode and the switches: with mode 0 and the loop switched
// off, a stored loop cue still brings up its lane, and with mode 2 and no cues only the guide lane
// shows.
const LaneSwitchCase kLaneSwitchCases[] = {
    {"AudioGuideHasNoLanesWhateverTheSongSays", false, 0, true, true, false, false, {false, false, false}},
    {"DrumRackFollowsTheSettingAndNeverJumps", false, 1, std::nullopt, true, false, false, {true, true, false}},
    {"DrumRackSongSwitchedOff", false, 1, false, std::nullopt, false, false, {true, false, false}},
    {"AbleSetJumpSwitchedOffByTheSong", false, 2, std::nullopt, false, false, false, {true, true, false}},
    {"AbleSetFollowsBothSettings", false, 2, std::nullopt, std::nullopt, false, false, {true, true, true}},
    {"LibrarySongShowsWhatItHolds", true, 0, false, false, true, false, {true, true, false}},
    {"LibrarySongWithoutGuideCues", true, 2, true, true, false, false, {true, false, false}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionsGuideLanes, ::testing::ValuesIn(kLaneSwitchCases),
                         [](const ::testing::TestParamInfo<LaneSwitchCase>& testCase) { return testCase.param.name; });

TEST(SectionsLoopGuidePreview, ShowsTheDerivedCuesOnlyUntilTheSongStoresOne)
{
    ConvertJob job = stemFolderJob();
    addSection(job, "INTRO", 4);
    addSection(job, "VERSE", 20);
    const SectionsTimeline timeline = timelineOf(job);
    const GuideLanes on = guideLanes(job, GuideLaneSettings{1, true, true});
    ASSERT_EQ(loopGuidePreviewCues(job, timeline, on).size(), 1u);
    // The single derived cue sits at 16, one 4/4 bar before VERSE starts at 20. The last section
    // has no following start and gives no cue.
    EXPECT_DOUBLE_EQ(loopGuidePreviewCues(job, timeline, on).front().beat, 16);
    EXPECT_TRUE(loopGuidePreviewCues(job, timeline, guideLanes(job, GuideLaneSettings{0, true, true})).empty());
    // One stored cue replaces the whole preview, even though the lanes were worked out before it
    // was added and still show the loop lane.
    job.loopGuideCues.push_back(ManualCue{selvy::Uuid::random(), storedBeat(10), "INTRO"});
    EXPECT_TRUE(loopGuidePreviewCues(job, timeline, on).empty());
}

// ---- OSC command field ----------------------------------------------------------------------

TEST(SectionsOscCommand, FiltersByTheCommandBeingTyped)
{
    std::vector<std::string> catalog;
    for (int i = 0; i < 60; ++i) catalog.push_back("/cmd/" + std::to_string(100 + i));
    catalog.push_back("/loop/enable");
    catalog.push_back("/Setlist/Loop");
    // With no command typed all 62 entries match and the list is cut to the limit. The next line
    // behaves the same because nothing follows its semicolon.
    EXPECT_EQ(matchingOscSuggestions(catalog, "").size(), maxOscSuggestions);
    EXPECT_EQ(matchingOscSuggestions(catalog, "/global/play;").size(), maxOscSuggestions);
    // Matching ignores case and looks anywhere in the command, so both entries are found, in
    // catalog order.
    EXPECT_EQ(matchingOscSuggestions(catalog, "LOOP"), (std::vector<std::string>{"/loop/enable", "/Setlist/Loop"}));
    // Just the text after the last semicolon counts, with spaces and tabs trimmed at both ends:
    // here "/lo", which is also found inside "/Setlist/Loop".
    EXPECT_EQ(matchingOscSuggestions(catalog, "/cmd/150; \t/lo\t"), (std::vector<std::string>{"/loop/enable", "/Setlist/Loop"}));
    EXPECT_TRUE(matchingOscSuggestions(catalog, "/nothing").empty());
}

struct OscApplyCase {
    std::string name;
    std::string text;
    std::string expected;
};

void PrintTo(const OscApplyCase& value, std::ostream* out) { *out << value.name; }

class SectionsOscApply : public ::testing::TestWithParam<OscApplyCase> {};

TEST_P(SectionsOscApply, ReplacesTheLastCommand)
{
    EXPECT_EQ(applyOscSuggestion(GetParam().text, "/loop/enable"), GetParam().expected);
}

// Everything through the last semicolon is kept, then one space and the suggestion follow. In "/a
// ;/b;  /lo" the two spaces after the last semicolon shrink to one, while the space before the
// first semicolon stays.
const OscApplyCase kOscApplyCases[] = {
    {"NoSeparatorReplacesTheText", "/lo", "/loop/enable"},
    {"AfterASpacedSeparator", "/global/play; /lo", "/global/play; /loop/enable"},
    {"AfterABareSeparator", "/global/play;/lo", "/global/play; /loop/enable"},
    {"EarlierCommandsStayAsTyped", "/a ;/b;  /lo", "/a ;/b; /loop/enable"},
    {"TrailingSeparator", "/global/play;", "/global/play; /loop/enable"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionsOscApply, ::testing::ValuesIn(kOscApplyCases),
                         [](const ::testing::TestParamInfo<OscApplyCase>& testCase) { return testCase.param.name; });

// ---- CC envelope sheet ----------------------------------------------------------------------

struct LaneWithSpot {
    ConvertJob job = stemFolderJob();
    selvy::Uuid laneID = selvy::Uuid::random();
    selvy::Uuid spotID = selvy::Uuid::random();

    // Builds a song with one custom lane holding one clip at beat 8. An empty message stands for a
    // clip that has no MIDI yet.
    explicit LaneWithSpot(std::optional<MidiMsg> midi, const char* timeSig = "4:4")
    {
        job.meta.timeSig = timeSig;
        CustomLaneModel lane;
        lane.id = laneID;
        lane.spots.push_back(CustomSpot{spotID, storedBeat(8), "clip", std::move(midi)});
        job.customLanes.push_back(lane);
    }
    // Looks the clip up afresh on each call, because adding clips may reallocate the list and
    // leave a saved reference dangling. It returns the first clip, so tests have to append others
    // behind it.
    CustomSpot& spot() { return job.customLanes.front().spots.front(); }
    void open(SectionsCCEdit& edit, std::pair<int, int> meter = {4, 4}) { edit.open(job.customLanes.front(), spot(), meter); }
};

// Makes a CC message without any envelope, so the sheet has to derive the points from the single
// value.
MidiMsg ccMessage(int64_t number, int64_t value, double length)
{
    MidiMsg midi;
    midi.isCC = true;
    midi.number = number;
    midi.value = value;
    midi.lengthBeats = length;
    return midi;
}

TEST(SectionsCCEdit, OpensAnythingButACCClipOnARampOverTwoBars)
{
    struct Case {
        std::optional<MidiMsg> midi;
        std::pair<int, int> meter;
        double length;
    };
    MidiMsg note;
    note.number = 60;
    // Two bars in quarter-note beats: 4/4 gives 8, 3/4 gives 6, and 6/8 also gives 6 since its bar
    // holds 3. The note's number 60 must not be taken for a controller; the sheet starts on 74
    // instead.
    for (const Case& c : {Case{std::nullopt, {4, 4}, 8}, Case{note, {3, 4}, 6}, Case{std::nullopt, {6, 8}, 6}}) {
        LaneWithSpot fixture(c.midi);
        SectionsCCEdit edit;
        fixture.open(edit, c.meter);
        ASSERT_EQ(edit.lanes().size(), 1u);
        EXPECT_EQ(edit.lanes()[0].controller, 74);
        EXPECT_DOUBLE_EQ(edit.lenBeats(), c.length);
        ASSERT_EQ(edit.lanes()[0].points.size(), 2u);
        EXPECT_EQ(edit.lanes()[0].points[1], (CCPoint{c.length, 127, 0}));
        EXPECT_EQ(edit.editing(), (SpotRef{fixture.laneID, fixture.spotID}));
    }
}

TEST(SectionsCCEdit, OpensACCClipOnItsLanesOrItsOlderSingleEnvelope)
{
    LaneWithSpot fresh(ccMessage(1, 127, 4));
    SectionsCCEdit edit;
    fresh.open(edit);
    ASSERT_EQ(edit.lanes().size(), 1u);
    EXPECT_EQ(edit.lanes()[0].controller, 1);
    // A clip with a value and no envelope opens as one point at beat 0 holding that value.
    EXPECT_EQ(edit.lanes()[0].points, (std::vector<CCPoint>{{0, 127, 0}}));
    EXPECT_DOUBLE_EQ(edit.lenBeats(), 4);

    MidiMsg older = ccMessage(11, 90, 0.1);
    older.ccPoints = {{0, 10, 0}, {2, 90, 0.5}};
    LaneWithSpot legacy(older);
    legacy.open(edit);
    // A length of 0.1 is raised to the shortest allowed, a quarter beat. Opening leaves the point
    // at beat 2 alone although it now lies past the end.
    EXPECT_DOUBLE_EQ(edit.lenBeats(), 0.25);
    ASSERT_EQ(edit.lanes().size(), 1u);
    EXPECT_EQ(edit.lanes()[0].points, older.ccPoints);
    // The clip is lengthened before saving so that the point at beat 2 fits inside it.
    edit.setLenBeats(4);
    ASSERT_TRUE(edit.save(legacy.job));
    // Saving moves the older single envelope into the lane list and clears the old field, so the
    // points are never stored twice. A successful save also closes the sheet.
    EXPECT_TRUE(legacy.spot().midi->ccPoints.empty());
    ASSERT_TRUE(legacy.spot().midi->ccLanes.has_value());
    EXPECT_EQ(legacy.spot().midi->ccLanes->front().controller, 11);
    EXPECT_FALSE(edit.editing().has_value());
}

TEST(SectionsCCEdit, SaveCapsTheClipAtTheNextClipAndSortsItsPoints)
{
    LaneWithSpot fixture(ccMessage(7, 100, 4));
    // The next clip is 1.5 beats after this one, which limits the saved length. The clip at
    // 8.0000005 counts as being on the same beat; measured as a later clip it would leave almost
    // no room.
    fixture.job.customLanes.front().spots.push_back(CustomSpot{selvy::Uuid::random(), storedBeat(9.5), "next", std::nullopt});
    fixture.job.customLanes.front().spots.push_back(CustomSpot{selvy::Uuid::random(), storedBeat(8.0000005), "same beat", std::nullopt});
    SectionsCCEdit edit;
    fixture.open(edit);
    edit.setPoints(0, {{3, 20, 0}, {0.5, 60, 0}, {1, 80, 0}});
    ASSERT_TRUE(edit.save(fixture.job));
    const MidiMsg& midi = *fixture.spot().midi;
    EXPECT_DOUBLE_EQ(midi.lengthBeats, 1.5);
    // Points are sorted and those past the new end are pulled back to it, so the point at 3 lands
    // on 1.5. The message's own value then follows the first point in time, 60, and not the first
    // one entered, 20.
    EXPECT_EQ(midi.ccLanes->front().points, (std::vector<CCPoint>{{0.5, 60, 0}, {1, 80, 0}, {1.5, 20, 0}}));
    EXPECT_EQ(midi.number, 7);
    EXPECT_EQ(midi.value, 60);
}

TEST(SectionsCCEdit, SaveGivesALaneWithoutPointsItsValue)
{
    LaneWithSpot fixture(ccMessage(7, 100, 4));
    SectionsCCEdit edit;
    fixture.open(edit);
    edit.setPoints(0, {});
    edit.removeLane(0);  // the last lane stays
    ASSERT_TRUE(edit.save(fixture.job));
    // An empty lane would save an envelope that sends nothing, so it gets one point at beat 0 with
    // the message's value of 100.
    EXPECT_EQ(fixture.spot().midi->ccLanes->front().points, (std::vector<CCPoint>{{0, 100, 0}}));
    EXPECT_EQ(fixture.spot().midi->value, 100);
}

TEST(SectionsCCEdit, SaveAfterTheClipWentAwayOnlyCloses)
{
    LaneWithSpot fixture(ccMessage(7, 100, 4));
    SectionsCCEdit edit;
    fixture.open(edit);
    fixture.job.customLanes.front().spots.clear();
    const std::string before = fixture.job.draftBytes();
    // The clip is looked up again when saving. If it has gone, the sheet closes, nothing is
    // written and the result is false; comparing the draft bytes proves that the song did not
    // change in any stored field.
    EXPECT_FALSE(edit.save(fixture.job));
    EXPECT_FALSE(edit.editing().has_value());
    EXPECT_EQ(fixture.job.draftBytes(), before);
}

TEST(SectionsCCEdit, NewLanesSkipBankSelectAndTakenControllers)
{
    LaneWithSpot fixture(ccMessage(1, 100, 6));
    SectionsCCEdit edit;
    fixture.open(edit);
    // Moving the first lane to controller 0 frees number 1. New lanes take the lowest free number
    // from 1 up, so they get 1 and then 2; 0 is never offered, though it can be set by hand.
    edit.setController(0, 0);
    ASSERT_TRUE(edit.addLane());
    ASSERT_TRUE(edit.addLane());
    EXPECT_EQ(edit.lanes()[1].controller, 1);
    EXPECT_EQ(edit.lanes()[2].controller, 2);
    // A new lane is flat at 64 from the start to the clip's full length of 6.
    EXPECT_EQ(edit.lanes()[2].points, (std::vector<CCPoint>{{0, 64, 0}, {6, 64, 0}}));
    EXPECT_EQ(edit.sel(), 2);
    edit.removeLane(2);
    // Removing the selected last lane moves the selection to the one before it, so it never points
    // past the list.
    EXPECT_EQ(edit.sel(), 1);
    edit.setController(1, 0);
    EXPECT_EQ(edit.sharedController(), 0);
    // Two lanes on one controller would contradict each other, so saving is refused. Unlike a save
    // after the clip has gone, this leaves the sheet open so the choice can be corrected.
    EXPECT_FALSE(edit.save(fixture.job));
    EXPECT_TRUE(edit.editing().has_value());
    // There are at most 127 numbers to give out, so this many attempts use up whatever is free and
    // the next call has to fail.
    for (int64_t controller = 1; controller <= 127; ++controller) edit.addLane();
    EXPECT_FALSE(edit.addLane());
}

// Steps are in quarter-note beats: a 6/8 bar is 6 × 4/8 = 3 and its beat is 4/8 = 0.5, the same as
// an eighth. A 1/32 bar would be 0.125 and is raised to the quarter-beat minimum.
TEST(SectionsCCEdit, GridStepsFollowTheBaseMeter)
{
    using U = CCGridUnit;
    EXPECT_DOUBLE_EQ(ccGridStep(U::bar, {6, 8}), 3);
    EXPECT_DOUBLE_EQ(ccGridStep(U::beat, {6, 8}), 0.5);
    EXPECT_DOUBLE_EQ(ccGridStep(U::eighth, {6, 8}), 0.5);
    EXPECT_DOUBLE_EQ(ccGridStep(U::sixteenth, {6, 8}), 0.25);
    EXPECT_DOUBLE_EQ(ccGridStep(U::bar, {4, 4}), 4);
    EXPECT_DOUBLE_EQ(ccGridStep(U::beat, {4, 4}), 1);
    EXPECT_DOUBLE_EQ(ccGridStep(U::bar, {1, 32}), 0.25);
}

TEST(SectionsCCEdit, TheGridRoundsTheLengthAndPointsFollowIt)
{
    struct Case {
        double length;
        double snapped;
    };
    // Lengths go to the nearest whole bar of 4: 5 becomes 4, and 6, halfway between, goes up to 8.
    // A length of 1 would round to nothing, so it is held at one bar.
    for (const Case& c : {Case{5, 4}, Case{6, 8}, Case{1, 4}}) {
        LaneWithSpot fixture(ccMessage(7, 100, c.length));
        SectionsCCEdit edit;
        fixture.open(edit);
        edit.setGridUnit(CCGridUnit::bar);
        EXPECT_DOUBLE_EQ(edit.lenBeats(), c.snapped) << c.length;
        edit.setGridUnit(CCGridUnit::beat);
    }
    LaneWithSpot fixture(ccMessage(7, 100, 8));
    SectionsCCEdit edit;
    fixture.open(edit);
    edit.setPoints(0, {{0, 10, 0}, {6, 200, 0}});
    edit.setLenBeats(4);
    // Shortening the clip pulls the point at 6 back to the new end, and the value 200 is held to
    // the MIDI maximum of 127.
    EXPECT_EQ(edit.lanes()[0].points[1], (CCPoint{4, 127, 0}));
    edit.setLenBeats(8);
    // Lengthening again does not bring the point back to 6: pulling it in changed the point
    // itself.
    EXPECT_DOUBLE_EQ(edit.lanes()[0].points[1].beat, 4);
    edit.setLenBeats(1000);
    // The length is capped at 256 beats.
    EXPECT_DOUBLE_EQ(edit.lenBeats(), 256);
}

TEST(SectionsCCEdit, RoomAfterBeatIgnoresTheClipItselfAndClipsOnItsBeat)
{
    CustomLaneModel lane;
    const selvy::Uuid self = selvy::Uuid::random();
    lane.spots = {CustomSpot{self, storedBeat(4), "", std::nullopt}, CustomSpot{selvy::Uuid::random(), storedBeat(4.0000005), "", std::nullopt},
                  CustomSpot{selvy::Uuid::random(), storedBeat(10), "", std::nullopt}};
    // From beat 4 the clip itself is skipped and so is the one at 4.0000005, which counts as the
    // same beat, leaving 10 - 4 = 6. From beat 3 the nearest clip is 1 away. From beat 10 nothing
    // lies later, so the room is unlimited.
    EXPECT_DOUBLE_EQ(roomAfterBeat(lane, self, 4), 6);
    EXPECT_DOUBLE_EQ(roomAfterBeat(lane, std::nullopt, 3), 1);
    EXPECT_EQ(roomAfterBeat(lane, std::nullopt, 10), std::numeric_limits<double>::max());
}

// ---- Section list edits ---------------------------------------------------------------------

TEST(SectionListEdits, EveryListTravelsWithItsSection)
{
    ConvertJob job = stemFolderJob();
    job.sectionNames = {"INTRO", "VERSE", "CHORUS"};
    job.sectionBeats = {0, 16, 32};
    job.sectionNotes = {"soft", "", "big"};
    // Colours and cue switches are one entry short on purpose. An edit has to fill the gaps first,
    // with an empty colour and a switch that is on, or the wrong section would take over a
    // neighbour's values.
    job.sectionColors = {"", "112233"};
    job.sectionCueOn = {true, false};

    // Moving INTRO to beat 40 puts it behind CHORUS, and the result is its new index, 2.
    EXPECT_EQ(applySectionListEdit(job, SectionListEdit::move(0, 40)), 2u);
    EXPECT_EQ(job.sectionNames, (std::vector<std::string>{"VERSE", "CHORUS", "INTRO"}));
    EXPECT_EQ(job.sectionNotes, (std::vector<std::string>{"", "big", "soft"}));
    EXPECT_EQ(job.sectionColors, (std::vector<std::string>{"112233", "", ""}));
    EXPECT_EQ(job.sectionCueOn, (std::vector<bool>{false, true, true}));

    // CHORUS already starts at 32, and a new section on the same beat goes after it. The name is
    // stored in capitals.
    EXPECT_EQ(applySectionListEdit(job, SectionListEdit::insert({"bridge", 32, "new", "445566", false})), 2u);
    EXPECT_EQ(job.sectionNames, (std::vector<std::string>{"VERSE", "CHORUS", "BRIDGE", "INTRO"}));
    EXPECT_EQ(job.sectionColors[2], "445566");
    EXPECT_EQ(job.sectionNotes[2], "new");

    // Removal does take place here; the empty result means that there is no section left to
    // select. An index out of range gives the same empty result, so it can't be used to tell
    // failure from success.
    EXPECT_EQ(applySectionListEdit(job, SectionListEdit::remove(0)), std::nullopt);
    EXPECT_EQ(job.sectionNames, (std::vector<std::string>{"CHORUS", "BRIDGE", "INTRO"}));
    EXPECT_EQ(job.sectionCueOn, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(job.sectionBeats.size(), 3u);
}

TEST(SectionListEdits, OutOfRangeAndBadBeats)
{
    ConvertJob job = stemFolderJob();
    job.sectionNames = {"A"};
    const std::string before = job.draftBytes();
    EXPECT_EQ(applySectionListEdit(job, SectionListEdit::remove(1)), std::nullopt);
    EXPECT_EQ(applySectionListEdit(job, SectionListEdit::move(3, 4)), std::nullopt);
    // An index out of range must leave the song untouched byte for byte, so the draft does not
    // look edited.
    EXPECT_EQ(job.draftBytes(), before);
    // NaN can't be ordered against other beats, so it becomes 0 before it reaches the list. A
    // negative beat is raised to 0 as well.
    EXPECT_EQ(applySectionListEdit(job, SectionListEdit::move(0, std::nan(""))), 0u);
    EXPECT_EQ(job.sectionBeats, (std::vector<double>{0}));
    applySectionListEdit(job, SectionListEdit::insert({"B", -3, "", "", true}));
    EXPECT_EQ(job.sectionBeats, (std::vector<double>{0, 0}));
}

TEST(SectionListEdits, MoveByAMeterBeat)
{
    ConvertJob job = stemFolderJob();
    job.meterChanges = {MeterChange{.beat = storedBeat(20), .num = 6, .den = 8}};
    job.sectionNames = {"A", "B", "C"};
    job.sectionBeats = {0.5, 2.6, 24};
    const SectionsTimeline timeline = timelineOf(job);
    // One beat back from 0.5 would be before the song, so the section stops at 0.
    EXPECT_EQ(moveSectionByMeterBeat(job, timeline, 0, -1), 0u);
    EXPECT_DOUBLE_EQ(job.sectionBeats[0], 0);
    EXPECT_EQ(moveSectionByMeterBeat(job, timeline, 0, 1), 0u);
    EXPECT_EQ(moveSectionByMeterBeat(job, timeline, 0, 1), 0u);
    // The section steps from 0 to 1, 2 and 3. Passing B at 2.6 changes the order, so the result is
    // the new index 1, which the caller has to follow to keep hold of the same section.
    EXPECT_EQ(moveSectionByMeterBeat(job, timeline, 0, 1), 1u);  // past B at 2.6
    EXPECT_EQ(job.sectionNames, (std::vector<std::string>{"B", "A", "C"}));
    // Beat 24 lies after the change to 6/8 at beat 20, where a meter beat is an eighth note, so
    // the step is 0.5.
    EXPECT_EQ(moveSectionByMeterBeat(job, timeline, 2, 1), 2u);
    EXPECT_DOUBLE_EQ(job.sectionBeats[2], 24.5);
}

// ---- Waveform and guide recording geometry --------------------------------------------------

struct OutlineCase {
    std::string name;
    std::size_t peaks;
    double width;
    std::size_t columns;
};

void PrintTo(const OutlineCase& value, std::ostream* out) { *out << value.name; }

class SectionsPeakOutline : public ::testing::TestWithParam<OutlineCase> {};

// The outline runs along the top edge and back along the bottom, so there are two points per
// column. All peaks are silent, and each point still lies 0.5 from the middle line so that silence
// draws as a thin strip.
TEST_P(SectionsPeakOutline, OneColumnPerPointAtMostAndNeverMoreThanThePeaks)
{
    const OutlineCase& c = GetParam();
    std::vector<float> peaks(c.peaks, 0.0f);
    const auto outline = peakOutline(peaks, 100, c.width, 20, 10, [](double t) { return t; });
    EXPECT_EQ(outline.size(), 2 * c.columns);
    for (const OutlinePoint& point : outline) EXPECT_DOUBLE_EQ(std::abs(point.y - 20), 0.5);
}

// The count is the width, at least 2 and at most the number of peaks: 3 peaks on one point give 2
// columns, and 10 peaks on 400 points give 10. An infinite width falls back to 2 instead of being
// converted to a whole number.
const OutlineCase kOutlineCases[] = {
    {"NoPeaks", 0, 100, 0},
    {"ThreePeaksOnePointWide", 3, 1, 2},
    {"OnePeakOnePointWide", 1, 1, 1},
    {"ThousandPeaksHundredPoints", 1000, 100, 100},
    {"TenPeaksFourHundredPoints", 10, 400, 10},
    {"EndlessWidthStaysBounded", 10, std::numeric_limits<double>::infinity(), 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionsPeakOutline, ::testing::ValuesIn(kOutlineCases),
                         [](const ::testing::TestParamInfo<OutlineCase>& testCase) { return testCase.param.name; });

TEST(SectionsPeakOutline, ColumnsTakeTheirLoudestPeakAtTheirMiddleTime)
{
    std::vector<float> peaks(1000, 0.0f);
    peaks[13] = 0.5f;
    peaks[14] = -1.0f;
    // A thousand peaks in 100 columns make 10 peaks, or 10 s, per column. The second column holds
    // 0.5 and -1.0; loudness goes by size without sign, so -1.0 sets the full half-height.
    const auto outline = peakOutline(peaks, 1000, 100, 50, 40, [](double t) { return t; });
    ASSERT_EQ(outline.size(), 200u);
    EXPECT_EQ(outline[1], (OutlinePoint{15, 30}));   // peaks 10..19 at 15 s, half-height 20
    EXPECT_EQ(outline[198], (OutlinePoint{15, 70}));  // its mirror on the way back
    EXPECT_EQ(outline[0], (OutlinePoint{5, 49.5}));

    // One peak fills one column, centred at 4 s of 8. The peak of 0.25 reaches 2 of the
    // half-height 4, not 1, so quiet audio is drawn taller than strict proportion would give.
    const auto single = peakOutline({0.25f}, 8, 300, 10, 8, [](double t) { return t; });
    EXPECT_EQ(single, (std::vector<OutlinePoint>{{4, 8}, {4, 12}}));
}

TEST(SectionsGuideRecording, AStemFolderSongsRecordingStartsAtItsAudioStart)
{
    ConvertJob job = stemFolderJob();
    job.audioStartSec = 2;
    const SectionsTimeline timeline = timelineOf(job);
    // Second 2 of the recording is beat 0 of the song, so second 6 is 4 s in, or beat 8 at 120
    // BPM. The reverse call returns to 6. Beat -8 would be 2 s before the recording begins and is
    // held at 0.
    EXPECT_DOUBLE_EQ(guideRecordingBeat(job, timeline, 6), 8);
    EXPECT_DOUBLE_EQ(guideRecordingSeconds(job, timeline, 8), 6);
    EXPECT_DOUBLE_EQ(guideRecordingSeconds(job, timeline, -8), 0);
    job.isManual = false;
    // A song that is not manual ignores the audio start, so 6 s is simply beat 12.
    EXPECT_DOUBLE_EQ(guideRecordingBeat(job, timeline, 6), 12);
}

TEST(SectionsWaveform, SectionColoursFallBackFromOwnToNameToFamilyToPalette)
{
    ConvertJob job = stemFolderJob();
    job.sectionNames = {"VERSE", "ESTRIBILLO", "SOLO"};
    job.sectionBeats = {0, 8, 16, 24};
    job.sectionColors = {"ABCDEF"};
    const SectionColorLookup lookup = [](std::string_view name) -> std::optional<std::string> {
        if (name == "VERSE") return "111111";
        if (name == "CHORUS") return "222222";
        return std::nullopt;
    };
    const FamilySpelling spelling = [](std::string_view name) { return name == "ESTRIBILLO" ? std::string("CHORUS") : std::string(name); };
    // The section's own colour wins although the lookup also knows VERSE. The next section has no
    // own colour and its name is unknown, so its family spelling, CHORUS, finds one.
    EXPECT_EQ(sectionColorHex(job, 0, lookup, spelling), "ABCDEF");
    EXPECT_EQ(sectionColorHex(job, 1, lookup, spelling), "222222");
    EXPECT_EQ(sectionColorHex(job, 2, lookup, spelling), Palette::hexes()[12]);
    // This section has a beat but no name, and takes the same palette colour as a name nobody
    // knows instead of reading past the name list.
    EXPECT_EQ(sectionColorHex(job, 3, lookup, spelling), Palette::hexes()[12]);
    EXPECT_EQ(countInColorHex(lookup), Palette::hexes()[67]);
}

TEST(SectionsWaveform, BandsRunToTheNextLaterStartAndTheLastToTheEdge)
{
    ConvertJob job = stemFolderJob();
    job.sectionNames = {"B", "A1", "A2"};
    job.sectionBeats = {60, 0, 0};
    const SectionsTimeline timeline = timelineOf(job, 60);  // 120 beats over 120 points
    // Starts are sorted by beat, not by list order. Two sections share beat 0, and the later one
    // in the list, index 2, gets the band because the other has no width. The last band runs to
    // the right edge at 120.
    EXPECT_EQ(sectionBands(job, timeline, 120), (std::vector<SectionBand>{{0, 60, 2}, {60, 120, 0}}));
}

TEST(SectionsWaveform, TheLeadInShadeCoversTheCountInBeforeBeatZero)
{
    ConvertJob job = stemFolderJob();
    EXPECT_FALSE(leadInShade(timelineOf(job, 2), 80)) << "no count-in: no shade, beat 0 at the left edge";
    job.countInOn = true;
    job.countInBars = 2;
    job.countInBeforeSong = true;
    const SectionsTimeline before = timelineOf(job, 4);  // 8 beats of count-in before 8 of song
    // Count-in and song make 16 beats over 160 points, 10 points each, so the 8 beats of count-in
    // end at 80. The shade's edge must match where the timeline itself draws beat 0.
    EXPECT_EQ(leadInShade(before, 160), std::make_pair(0.0, 80.0));
    EXPECT_DOUBLE_EQ(leadInShade(before, 160)->second, before.xOfBeat(0, 160));
    // A count-in inside the song plays no lead-in: nothing is shaded.
    job.countInBeforeSong = false;
    EXPECT_FALSE(leadInShade(timelineOf(job, 4), 160));
}

TEST(SectionsWaveform, SpacingLinesStartInTheCountInAndBrightenWholeBeats)
{
    ConvertJob job = stemFolderJob();
    job.countInOn = true;
    job.countInBars = 1;
    const SectionsTimeline timeline = timelineOf(job, 2);  // 4 beats of song after 4 of count-in
    const auto lines = spacingLines(timeline, -100, 100);
    // The requested range is cut to the timeline, -4 to 4. Half-beat spacing gives 16 steps and 17
    // lines with both ends included, and the flag marks those on whole beats.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines.front(), (SpacingLine{-4, true}));
    EXPECT_EQ(lines[1], (SpacingLine{-3.5, false}));
    EXPECT_EQ(lines.back(), (SpacingLine{4, true}));
    // A spacing of 0 would never advance, so it gives no lines. The next check covers a huge song
    // with fine spacing, where the line count is capped to keep drawing bounded.
    EXPECT_TRUE(spacingLines(timelineOf(job, 2, 0), -4, 4).empty());
    EXPECT_EQ(spacingLines(timelineOf(job, 1.0e9, 0.125), 0, 1.0e12).size(), maxSpacingLines);
}

TEST(SectionsWaveform, MarkersAfterBeatZeroWithRoundedTempo)
{
    ConvertJob job = stemFolderJob();
    job.meterChanges = {MeterChange{.beat = storedBeat(0), .num = 3, .den = 4}, MeterChange{.beat = storedBeat(8), .num = 6, .den = 8}};
    job.tempoPoints = {TempoPoint{.beat = storedBeat(0), .bpm = 100}, TempoPoint{.beat = storedBeat(4), .bpm = 119.5}, TempoPoint{.beat = storedBeat(12), .bpm = 119.49}};
    const SectionsTimeline timeline = timelineOf(job);
    // A meter or tempo at beat 0 is the song's starting state and gets no marker. Tempo text is
    // rounded to a whole number: 119.5 reads as 120 and 119.49 as 119.
    EXPECT_EQ(meterMarkers(timeline), (std::vector<TimelineMarker>{{8, "6/8"}}));
    EXPECT_EQ(tempoMarkers(timeline), (std::vector<TimelineMarker>{{4, "120 BPM"}, {12, "119 BPM"}}));
}

TEST(SectionsWaveform, HoverNamesTheSectionStartedByThen)
{
    ConvertJob job = stemFolderJob();
    job.sectionNames = {"VERSE", "FIRST", "SECOND"};
    job.sectionBeats = {4, 16, 16};
    const SectionsTimeline off = timelineOf(job);
    // A tiny shortfall still counts as having reached the section, so rounding in the pointer's
    // position does not show the previous name at a boundary.
    EXPECT_EQ(sectionNameAt(job, off, 3.9999995), "VERSE");
    // Of two sections on the same beat the hover names the first in the list, whereas sectionBands
    // draws the last one.
    EXPECT_EQ(sectionNameAt(job, off, 16), "FIRST");
    EXPECT_EQ(sectionNameAt(job, off, 2), std::nullopt);
    job.countInOn = true;
    const SectionsTimeline on = timelineOf(job);
    // The count-in takes one bar, so its name covers beat -4 onward; anything earlier is before
    // the timeline and has no name.
    EXPECT_EQ(sectionNameAt(job, on, -4), "COUNT-IN");
    EXPECT_EQ(sectionNameAt(job, on, -4.5), std::nullopt);
}

TEST(SectionsWaveform, SignatureIgnoresThePlayheadButNotWhatIsDrawn)
{
    ConvertJob job = stemFolderJob();
    job.sectionNames = {"VERSE"};
    job.sectionBeats = {4};
    const SectionsTimeline timeline = timelineOf(job);
    const uint64_t base = waveformSignature(job, timeline, 800, 1800, 60, {"111111"});
    EXPECT_EQ(waveformSignature(job, timeline, 800, 1800, 60, {"111111"}), base);
    // Each comparison changes one input from the base, so a value dropped from the signature shows
    // up as its own failure and not as a stale drawing later.
    EXPECT_NE(waveformSignature(job, timeline, 801, 1800, 60, {"111111"}), base);
    EXPECT_NE(waveformSignature(job, timeline, 800, 1801, 60, {"111111"}), base);
    EXPECT_NE(waveformSignature(job, timeline, 800, 1800, 60, {"111112"}), base);
    ConvertJob moved = job;
    moved.sectionBeats = {5};
    // The timeline is unchanged here, so the difference has to come from the section beats read
    // from the song itself.
    EXPECT_NE(waveformSignature(moved, timeline, 800, 1800, 60, {"111111"}), base);
    // Starts again from the original song, so that the moved section can't account for the next
    // difference.
    moved = job;
    moved.countInOn = true;
    EXPECT_NE(waveformSignature(moved, timelineOf(moved), 800, 1800, 60, {"111111"}), base);
}

TEST(SectionsWaveform, ScrubStopsAtTheCountInStartAndTheAudioEnd)
{
    ConvertJob job = stemFolderJob();
    job.countInOn = true;
    const SectionsTimeline timeline = timelineOf(job, 10);  // 4 beats count-in + 20 beats song over 240 points
    // There are 24 beats over 240 points, 10 points each, with beat 0 at point 40. A pointer left
    // of the view stops at beat -4, which is -2 s, and one beyond the right edge stops at the
    // audio's end, 10 s.
    EXPECT_DOUBLE_EQ(scrubPosition(timeline, -50, 240, 10).value(), -2);
    EXPECT_DOUBLE_EQ(scrubPosition(timeline, 500, 240, 10).value(), 10);
    EXPECT_DOUBLE_EQ(scrubPosition(timeline, 42, 240, 10).value(), 0.0);  // beat 0.2 snaps to 0
    // With no audio length there is nowhere to scrub to, so even a far right position gives 0.
    EXPECT_DOUBLE_EQ(scrubPosition(timeline, 500, 240, 0).value(), 0);
}

}  // namespace
}  // namespace kestrova::sections
