// Where cues and clips may go on the Sections lanes: half a meter beat of room for a cue (the
// meter at the drop beat), a clip's own length on a custom lane, the spot search, and a taken
// spot refused with the job unchanged.
#include "sections/lanes/SectionsPlacement.h"
#include "SectionsFixtures.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova::sections {
namespace {

// The playhead seconds these tests build are right only for jobs at this tempo, so a test that
// makes its own ConvertJob has to set meta.bpm to 120 as well.
constexpr double kSecondsPerBeat = 0.5;  // 120 bpm

music::Seconds atBeat(double beat)
{
    return music::Seconds(beat * kSecondsPerBeat);
}

using fixtures::timelineOf;
using fixtures::stemFolderJob;

/// The lists a placement may write.
::testing::AssertionResult sameLanes(const ConvertJob& a, const ConvertJob& b)
{
    // A refused or abandoned placement must leave these lists equal to a copy taken beforehand.
    // Section names and section beats are outside the comparison.
    if (a.perfCues == b.perfCues && a.guideCues == b.guideCues && a.loopGuideCues == b.loopGuideCues && a.meterChanges == b.meterChanges &&
        a.sectionCueOn == b.sectionCueOn)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the job's cue lists changed";
}

// The result is a snapshot of the job at this moment. Once a placement has changed the job, call
// this again, unless the test wants a stale lane.
std::vector<LaneCue> laneOf(const ConvertJob& job, const SectionsTimeline& timeline)
{
    return laneCues(job, timeline, LaneCueContext{});
}

// Turns the result into a word so that a failed EXPECT_STREQ reads "taken" against "placed". The
// switch has no default, which lets a compiler warn when a new Placement value is left out; the
// "?" covers a value outside the enumerators.
const char* placementName(Placement placement)
{
    switch (placement) {
    case Placement::placed: return "placed";
    case Placement::taken: return "taken";
    case Placement::gone: return "gone";
    }
    return "?";
}

// ---- Dropping a performance cue on the guide lane --------------------------------------------

struct SectionAt {
    const char* name;
    // Where the section itself starts. Its callout sits a bar earlier, so a section at 16 in 4/4
    // blocks around 12.
    double beat;
    bool cueOn;
};

// One drag of a performance cue from beat 40 to the target, on a job built from the fields below.
struct DropCase {
    std::string name;
    const char* timeSig;
    double sixEightFrom;  // a 6/8 change at this beat; 0 for none
    std::vector<SectionAt> sections;
    std::vector<double> otherCues;
    // The beat handed to the drag without snapping. It may be negative, in which case the cue is
    // expected at 0.
    double target;
    Placement expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DropCase. Without it, a failing case is printed as raw bytes.
void PrintTo(const DropCase& value, std::ostream* out) { *out << value.name; }

class SectionsCueDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(SectionsCueDrop, NeedsHalfAMeterBeatOfRoomAtTheDropBeat)
{
    const DropCase& c = GetParam();
    ConvertJob job = stemFolderJob(c.timeSig);
    // Since 0 stands for no change, a case cannot ask for a meter change at beat 0 this way; it
    // sets timeSig instead.
    if (c.sixEightFrom > 0) job.meterChanges = {MeterChange{.beat = storedBeat(c.sixEightFrom), .num = 6, .den = 8}};
    for (const SectionAt& section : c.sections) {
        // Names, beats and switches are parallel lists matched by index, so each section adds one
        // entry to all three.
        job.sectionNames.push_back(section.name);
        job.sectionBeats.push_back(section.beat);
        job.sectionCueOn.push_back(section.cueOn);
    }
    for (double beat : c.otherCues) job.perfCues.push_back(ManualCue{selvy::Uuid::random(), storedBeat(beat), "BREAK"});
    // Beat 40 is far from the other cues in the table, so only a target near 40 can meet the cue's
    // own old position.
    const ManualCue dragged{selvy::Uuid::random(), storedBeat(40), "HITS"};
    job.perfCues.push_back(dragged);
    // Copied after the dragged cue is added, so a refusal must also leave that cue at 40.
    const ConvertJob before = job;

    const SectionsTimeline timeline = timelineOf(job);
    const std::vector<LaneCue> lane = laneOf(job, timeline);
    // The lane mixes section callouts with performance cues, so the dragged one is looked up by
    // its id and not by position.
    const auto cue = std::find_if(lane.begin(), lane.end(), [&](const LaneCue& laneCue) { return laneCue.perfID == dragged.id; });
    ASSERT_NE(cue, lane.end());
    const Placement placement = commitCueDrag(job, timeline, lane, *cue, c.target);
    EXPECT_STREQ(placementName(placement), placementName(c.expected));
    if (c.expected == Placement::taken) {
        EXPECT_TRUE(sameLanes(job, before));
    } else {
        // Searched by id again because a move can reorder the list: with cues at 8 and 40, a drop
        // at -3 puts the dragged cue at 0, in front of the one at 8.
        const auto moved = std::find_if(job.perfCues.begin(), job.perfCues.end(), [&](const ManualCue& perf) { return perf.id == dragged.id; });
        EXPECT_DOUBLE_EQ(moved->beat.beats(), std::max(c.target, 0.0));
        EXPECT_TRUE(std::is_sorted(job.perfCues.begin(), job.perfCues.end(), [](const ManualCue& a, const ManualCue& b) { return a.beat < b.beat; }));
    }
}

const DropCase kDropCases[] = {
    {"FourTenthsOfABeatIsRefused", "4:4", 0, {}, {8}, 8.4, Placement::taken},
    {"HalfABeatIsAccepted", "4:4", 0, {}, {8}, 8.5, Placement::placed},
    {"SixEightReachIsAQuarterBeat", "6:8", 0, {}, {8}, 8.3, Placement::placed},
    {"SixEightStillRefusesCloser", "6:8", 0, {}, {8}, 8.2, Placement::taken},
    {"TheDropBeatsMeterDecidesNotTheOtherCues", "4:4", 20, {}, {20.2}, 19.9, Placement::taken},
    {"DroppedIntoSixEightNextToAFourFourCue", "4:4", 20, {}, {19.8}, 20.1, Placement::placed},
    {"ACalloutBlocksABarBeforeItsSection", "4:4", 0, {{"Verse", 16, true}}, {}, 12.25, Placement::taken},
    {"ASwitchedOffCalloutStillBlocks", "4:4", 0, {{"Verse", 16, false}}, {}, 12.25, Placement::taken},
    {"ItsOwnSpotIsFree", "4:4", 0, {}, {8}, 40.25, Placement::placed},
    {"BeforeTheSongStopsAtBeatZero", "4:4", 0, {}, {8}, -3, Placement::placed},
};

// The case name becomes part of the test name, so names must be unique within the table and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, SectionsCueDrop, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& testCase) { return testCase.param.name; });

TEST(SectionsCuePlacement, CountInWordsBlockAndDetectedCuesSkipThemselves)
{
    ConvertJob job = stemFolderJob();
    job.countInOn = true;
    job.countInBeforeSong = false;  // the count words sit at 0, 1, 2, 3
    job.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(8), "BREAK"}};
    SectionsTimeline timeline = timelineOf(job);
    std::vector<LaneCue> lane = laneOf(job, timeline);
    // Beat 2.25 is a quarter beat from the count word at 2, inside the half beat of 4/4. Beat 4.5
    // is 1.5 beats past the last word and 3.5 before the cue at 8.
    EXPECT_TRUE(cueOverlaps(lane, timeline, std::nullopt, 2.25));
    EXPECT_FALSE(cueOverlaps(lane, timeline, std::nullopt, 4.5));

    ConvertJob download;
    download.meta.bpm = 120;
    GuideCue guide;
    guide.beat = storedBeat(16);
    guide.label = "CHORUS";
    download.guideCues = {guide};
    timeline = timelineOf(download);
    lane = laneOf(download, timeline);
    ASSERT_EQ(lane.size(), 1u);
    // The new beat is only 0.25 from where the cue lies now, so this succeeds only if the dragged
    // cue is left out of the overlap check.
    EXPECT_EQ(commitCueDrag(download, timeline, lane, lane[0], 16.25), Placement::placed);
    EXPECT_DOUBLE_EQ(download.guideCues[0].beat.beats(), 16.25);

    // Deleted while the drag ran: nothing is written.
    download.guideCues.clear();
    const ConvertJob before = download;
    // The lane still holds the deleted cue, so the commit has to find it in the job itself and
    // report gone when it is not there.
    EXPECT_EQ(commitCueDrag(download, timeline, lane, lane[0], 30), Placement::gone);
    EXPECT_TRUE(sameLanes(download, before));
}

TEST(SectionsCuePlacement, AddAtThePlayhead)
{
    ConvertJob job = stemFolderJob();
    job.sectionNames = {"Verse"};
    job.sectionBeats = {4};  // callout at beat 0
    SectionsTimeline timeline = timelineOf(job);
    const ConvertJob before = job;
    // Beat 0.2 is less than half a beat from the callout at 0, so no cue may be added.
    EXPECT_EQ(addCueAtPlayhead(job, timeline, laneOf(job, timeline), atBeat(0.2), "HITS"), Placement::taken);
    EXPECT_TRUE(sameLanes(job, before));
    EXPECT_EQ(addCueAtPlayhead(job, timeline, laneOf(job, timeline), atBeat(2.6), "HITS"), Placement::placed);
    ASSERT_EQ(job.perfCues.size(), 1u);
    // The playhead at 2.6 is snapped to the grid before the cue is stored.
    EXPECT_DOUBLE_EQ(job.perfCues[0].beat.beats(), 2.5);
    EXPECT_EQ(job.perfCues[0].label, "HITS");

    // On a job that is not a stem-folder song the added cue goes to guideCues, not to perfCues.
    ConvertJob download;
    download.meta.bpm = 120;
    timeline = timelineOf(download);
    EXPECT_EQ(addCueAtPlayhead(download, timeline, laneOf(download, timeline), atBeat(9.9), "COUNTIN 6/8"), Placement::placed);
    ASSERT_EQ(download.guideCues.size(), 1u);
    EXPECT_DOUBLE_EQ(download.guideCues[0].beat.beats(), 10);
    // Neither heard in the guide nor cut from it: no source and no score.
    EXPECT_EQ(download.guideCues[0].source, "");
    EXPECT_EQ(download.guideCues[0].score, 0.0f);
    // The guide lane shows only enabled detected cues, so an added cue that was off would not
    // appear.
    EXPECT_TRUE(download.guideCues[0].enabled);
}

// ---- Loop and Jump Guide lanes ---------------------------------------------------------------

TEST(SectionsCuePlacement, LoopGuideLaneKeepsHalfABeatOnItsOwnLaneOnly)
{
    ConvertJob job = stemFolderJob();
    job.loopGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(8), "CHORUS"}};
    job.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(12), "HITS"}};  // another lane: no bar
    // A grid of 0.125 beat keeps 8.375 as it is, so the refusal below comes from the 0.375 gap to
    // the cue at 8 and not from snapping.
    const SectionsTimeline timeline = timelineOf(job, 60, 0.125);
    // The guide lane calls edit the list they are given, so the job's own list stays as the
    // reference for the refused add.
    std::vector<ManualCue> lane = job.loopGuideCues;
    EXPECT_EQ(addGuideLaneCue(lane, timeline, atBeat(8.375), "VERSE"), Placement::taken);
    EXPECT_EQ(lane, job.loopGuideCues);
    EXPECT_EQ(addGuideLaneCue(lane, timeline, atBeat(12), "VERSE"), Placement::placed);
    EXPECT_EQ(addGuideLaneCue(lane, timeline, atBeat(8.5), "BRIDGE"), Placement::placed);
    ASSERT_EQ(lane.size(), 3u);
    // Added last but found between 8 and 12: insertion keeps the lane ordered by beat.
    EXPECT_EQ(lane[1].label, "BRIDGE");

    // A drop past the song's end stays there; onto a neighbour it is refused.
    EXPECT_EQ(commitGuideLaneDrag(lane, timeline, lane[0].id, 500), Placement::placed);
    EXPECT_DOUBLE_EQ(lane.back().beat.beats(), 500);
    const std::vector<ManualCue> before = lane;
    // The move to 500 has sorted the first cue to the back, so lane[0] is now BRIDGE at 8.5, and
    // 12.25 is a quarter beat from VERSE at 12.
    EXPECT_EQ(commitGuideLaneDrag(lane, timeline, lane[0].id, 12.25), Placement::taken);
    EXPECT_EQ(lane, before);
    EXPECT_EQ(commitGuideLaneDrag(lane, timeline, selvy::Uuid::random(), 30), Placement::gone);
}

// ---- Custom lanes ----------------------------------------------------------------------------

MidiMsg message(bool isCC, int64_t number, double length)
{
    MidiMsg midi;
    midi.isCC = isCC;
    midi.number = number;
    midi.value = isCC ? 127 : 100;
    midi.lengthBeats = length;
    return midi;
}

// Four beats long on purpose of the length rule: a note blocks a quarter beat whatever its own
// length, and the cases below depend on the two differing.
MidiMsg noteMessage()
{
    return message(false, 60, 4);
}

MidiMsg envelopeMessage(double length)
{
    MidiMsg midi = message(true, 1, length);
    // A list that is present but empty already makes the message an envelope. Left unset, it would
    // be a plain CC that takes a quarter beat.
    midi.ccLanes = std::vector<CCLane>{};
    return midi;
}

CustomSpot spotAt(double beat, std::optional<MidiMsg> midi)
{
    CustomSpot spot;
    spot.beat = storedBeat(beat);
    spot.midi = std::move(midi);
    return spot;
}

// Only a CC with lanes or points takes up its lengthBeats, and never less than a quarter beat: an
// envelope of 0.1 still counts as 0.25.
TEST(SectionsSpots, LengthCountsOnlyAnEnvelope)
{
    struct Case {
        const char* what;
        std::optional<MidiMsg> midi;
        double length;
    };
    MidiMsg points = message(true, 1, 2);
    points.ccPoints = {CCPoint{}};
    const Case cases[] = {
        {"OSC clip", std::nullopt, 0.25},
        {"note of 4 beats", noteMessage(), 0.25},
        {"CC without envelope", message(true, 7, 4), 0.25},
        {"CC with empty lanes", envelopeMessage(4), 4},
        {"CC with legacy points", points, 2},
        {"short envelope", envelopeMessage(0.1), 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(spotLength(spotAt(0, c.midi)), c.length);
    }
}

struct SpotCase {
    std::string name;
    // Grid step in beats, used to snap the playhead and to walk to the next candidate, where steps
    // are at least a quarter beat.
    double spacing;
    // Song length, which bounds the search: at 120 bpm, 10 seconds end at beat 20.
    double mixSeconds;
    std::vector<std::pair<double, std::optional<MidiMsg>>> clips;
    double playheadBeat;
    std::optional<MidiMsg> adding;
    // Empty when no free place is left before the song's end; the add then returns no id and
    // leaves the lane as it was.
    std::optional<double> landsAt;
};

void PrintTo(const SpotCase& value, std::ostream* out) { *out << value.name; }

class SectionsSpotSearch : public ::testing::TestWithParam<SpotCase> {};

TEST_P(SectionsSpotSearch, FindsTheFirstFreeStepFromTheSnappedPlayhead)
{
    const SpotCase& c = GetParam();
    CustomLaneModel lane;
    for (const auto& [beat, midi] : c.clips) lane.spots.push_back(spotAt(beat, midi));
    const CustomLaneModel before = lane;
    const SectionsTimeline timeline = timelineOf(stemFolderJob(), c.mixSeconds, c.spacing);
    const std::optional<selvy::Uuid> added = addSpotAtPlayhead(lane, timeline, atBeat(c.playheadBeat), "", c.adding);
    if (!c.landsAt) {
        EXPECT_FALSE(added);
        EXPECT_EQ(lane, before);
        return;
    }
    ASSERT_TRUE(added);
    // The new clip may be sorted in anywhere, so it is found by the id the add returned.
    const auto spot = std::find_if(lane.spots.begin(), lane.spots.end(), [&](const CustomSpot& s) { return s.id == *added; });
    ASSERT_NE(spot, lane.spots.end());
    EXPECT_DOUBLE_EQ(spot->beat.beats(), *c.landsAt);
    EXPECT_TRUE(std::is_sorted(lane.spots.begin(), lane.spots.end(), [](const CustomSpot& a, const CustomSpot& b) { return a.beat < b.beat; }));
}

// A quarter-beat clip at 1 ends at 1.25, so with a 0.125 grid the search rejects 1.125 and goes on
// to 1.375, without trying 1.25. A new envelope of 4 beats must clear the clip at 2 with its whole
// length: 0, 1 and 2 fail, and 3 is the first fit. In a song of 1 second, two beats long, an
// envelope of 8 beats leaves nothing.
const SpotCase kSpotCases[] = {
    {"EmptyLaneTakesTheSnappedPlayhead", 0.5, 60, {}, 2.6, noteMessage(), 2.5},
    {"CountInPlayheadGivesBeatZero", 0.5, 60, {}, -3, std::nullopt, 0},
    {"ANoteOccupiesAQuarterBeatNotItsLength", 1, 60, {{8, noteMessage()}}, 8, noteMessage(), 9},
    {"AnEnvelopePushesPastItsLength", 1, 60, {{0, envelopeMessage(4)}}, 0, noteMessage(), 4},
    {"ThirtySecondSnapQuarterBeatSteps", 0.125, 60, {{1, noteMessage()}}, 1.125, std::nullopt, 1.375},
    {"ALongNewClipMustFitBeforeTheNext", 1, 60, {{2, noteMessage()}}, 0, envelopeMessage(4), 3},
    {"TouchingIsFree", 0.25, 60, {{0, noteMessage()}}, 0.25, noteMessage(), 0.25},
    {"FullLaneToTheSongsEnd", 1, 1, {{0, envelopeMessage(8)}}, 0, noteMessage(), std::nullopt},
    {"PlayheadPastTheEndLandsOnTheEnd", 1, 10, {}, 30, noteMessage(), 20},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionsSpotSearch, ::testing::ValuesIn(kSpotCases),
                         [](const ::testing::TestParamInfo<SpotCase>& testCase) { return testCase.param.name; });

TEST(SectionsSpots, ADropStaysWithinTheSongAndOffOtherClips)
{
    CustomLaneModel lane;
    lane.spots = {spotAt(2, envelopeMessage(4)), spotAt(10, noteMessage())};
    // Held as a copy because drags reorder the list, so an index would not keep pointing at the
    // note.
    const selvy::Uuid note = lane.spots[1].id;
    const SectionsTimeline timeline = timelineOf(stemFolderJob());  // 120 beats
    const CustomLaneModel before = lane;
    // The envelope covers beats 2 to 6, so 3.9 falls inside it.
    EXPECT_EQ(commitSpotDrag(lane, timeline, note, 3.9), Placement::taken);
    EXPECT_EQ(lane, before);
    EXPECT_EQ(commitSpotDrag(lane, timeline, note, 500), Placement::placed);
    // Unlike a Loop Guide cue, which stays at 500, a clip is pulled back to the song's end.
    EXPECT_DOUBLE_EQ(lane.spots[1].beat.beats(), 120);
    EXPECT_EQ(commitSpotDrag(lane, timeline, note, -2), Placement::placed);
    EXPECT_EQ(lane.spots[0].id, note);  // at 0 now, touching the envelope at 2, sorted in front of it
    EXPECT_EQ(commitSpotDrag(lane, timeline, selvy::Uuid::random(), 5), Placement::gone);
}

// ---- Meter changes at the playhead -----------------------------------------------------------

TEST(SectionsMeters, AddSnapsToTheNearestBarOfTheMeterInForce)
{
    struct Case {
        const char* what;
        std::vector<MeterChange> existing;
        double playheadBeat;
        bool added;
        // The change being added is 3/4, so a numerator of 3 marks the new one, and 5 or 6 marks
        // one that was there before.
        std::vector<std::pair<double, int64_t>> expected;  // beat, numerator
    };
    // The playhead is measured in bars from the start of the meter in force and rounded. Beat 5.6
    // is 1.4 bars of 4/4, which gives bar 1 at beat 4. With 6/8 from beat 8, bars are 3 beats
    // long: 12.2 is 4.2 beats or 1.4 bars past the change, which gives 8 + 3 = 11. Beat 1.9 rounds
    // to beat 0, where nothing is added.
    const Case cases[] = {
        {"1.4 bars: bar 1", {}, 5.6, true, {{4, 3}}},
        {"1.5 bars: half away from zero", {}, 6, true, {{8, 3}}},
        {"1.6 bars", {}, 6.4, true, {{8, 3}}},
        {"near beat 0: nothing", {}, 1.9, false, {}},
        {"replaces a change on that bar", {MeterChange{.beat = storedBeat(8), .num = 5, .den = 4}}, 8.3, true, {{8, 3}}},
        {"6/8 bars count from their change", {MeterChange{.beat = storedBeat(8), .num = 6, .den = 8}}, 12.2, true, {{8, 6}, {11, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertJob job = stemFolderJob();
        job.meterChanges = c.existing;
        EXPECT_EQ(addMeterChangeAtPlayhead(job, timelineOf(job), atBeat(c.playheadBeat), 3, 4), c.added);
        std::vector<std::pair<double, int64_t>> got;
        for (const MeterChange& change : job.meterChanges) got.emplace_back(change.beat.beats(), change.num);
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
}  // namespace kestrova::sections
