// The Sections tab's beat timeline: meter map, Spacing grid, ruler and clock texts, count-in
// before the song, beat ↔ x at a zoom, the bar and beat grid, and the section rows.
#include "sections/SectionsTimeline.h"
#include "SectionsFixtures.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace kestrova::sections {
namespace {

using fixtures::mixOf;
using fixtures::stemFolderJob;

// ---- Meter in force -------------------------------------------------------------------------

struct MeterCase {
    std::string name;
    bool manual;
    // Rows with manual set fill this list and leave songMeters empty; the download rows do the
    // reverse, so each row shows one source of meters at work.
    std::vector<MeterChange> jobChanges;
    std::vector<MeterStep> songMeters;
    double beat;
    // Its start is the beat where the segment in force begins, not the beat that was asked for.
    MeterAt expected;
};

void PrintTo(const MeterCase& value, std::ostream* out) { *out << value.name; }

class SectionsMeterAt : public ::testing::TestWithParam<MeterCase> {};

TEST_P(SectionsMeterAt, IsTheLastSegmentStartingAtTheBeat)
{
    ConvertJob job = stemFolderJob();
    job.isManual = GetParam().manual;
    job.meterChanges = GetParam().jobChanges;
    TimelineSource source = mixOf(60);
    source.songMeters = GetParam().songMeters;
    const MeterAt meter = SectionsTimeline(job, source).meterAt(GetParam().beat);
    EXPECT_EQ(meter.num, GetParam().expected.num);
    EXPECT_EQ(meter.den, GetParam().expected.den);
    EXPECT_DOUBLE_EQ(meter.start, GetParam().expected.start);
}

const MeterCase kMeterCases[] = {
    {"StemFolderChangeAtZeroKeepsTheBaseMeter", true, {MeterChange{.beat = storedBeat(0), .num = 3, .den = 4}}, {}, 0, {4, 4, 0}},
    {"DownloadChangeAtZeroReplacesTheBaseMeter", false, {}, {{0, 3, 4}}, 0, {3, 4, 0}},
    {"DownloadLaterChangeKeepsTheBaseMeterFirst", false, {}, {{8, 6, 8}}, 2, {4, 4, 0}},
    {"InsideTheLeadInIsTheFirstSegment", true, {MeterChange{.beat = storedBeat(8), .num = 3, .den = 4}}, {}, -2, {4, 4, 0}},
    {"AHairBeforeAChangeIsAlreadyInIt", true, {MeterChange{.beat = storedBeat(4), .num = 6, .den = 8}}, {}, 3.9999995, {6, 8, 4}},
    {"JustBeforeAChangeIsNotYetInIt", true, {MeterChange{.beat = storedBeat(4), .num = 6, .den = 8}}, {}, 3.99999, {4, 4, 0}},
    {"ZeroDenominatorCountsAsOne", true, {MeterChange{.beat = storedBeat(4), .num = 0, .den = 0}}, {}, 5, {1, 1, 4}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionsMeterAt, ::testing::ValuesIn(kMeterCases),
                         [](const ::testing::TestParamInfo<MeterCase>& testCase) { return testCase.param.name; });

TEST(SectionsTimeline, PacksMetersInLiveCodeForBarPositions)
{
    ConvertJob job = stemFolderJob("4/4");
    job.meterChanges = {MeterChange{.beat = storedBeat(8), .num = 6, .den = 8}};
    const SectionsTimeline timeline(job, mixOf(60));
    // The base meter comes first, at beat 0, although the job lists just the later change. 201 is
    // 3 + 99 * 2 for 4/4, and the second code is built the same way for 6/8: numerator less one,
    // plus 99 for each doubling of the denominator.
    const std::vector<selvy::cuenames::MeterChange> expected{{0, 201}, {8, 5 + 99 * 3}};
    EXPECT_EQ(timeline.packedMeterChanges(), expected);
    // Bar 3 starts at beat 8 in 6/8 (three quarter-note beats a bar).
    EXPECT_EQ(timeline.barLabel(11), "4.1");
}

// ---- Spacing grid ---------------------------------------------------------------------------

TEST(SectionsTimeline, SnapsToTheSpacingCountedFromTheSegmentStart)
{
    struct Case {
        const char* what;
        // In quarter-note beats; 0 stands for one beat of the meter in force, which is 1 in 4/4
        // and 0.5 in 6/8.
        double spacing;
        double changeAt;  // a 6/8 change; 0 for none
        double beat;
        double snapped;
    };
    // In the first row 1.25 / 0.5 is 2.5 steps, which rounds to 3 and gives 1.5; below zero, -0.5
    // steps rounds to -1. In the third row beat 11 lies 0.75 past the change, which is 1.5
    // eighths, so it goes two eighths on to 11.25. Counted from beat 0 instead, 11 would already
    // be on the grid and stay put.
    const Case cases[] = {
        {"eighths, half away from zero up", 0.5, 0, 1.25, 1.5},
        {"eighths, half away from zero down", 0.5, 0, -0.25, -0.5},
        {"one meter beat of 6/8 from an off-grid change", 0, 10.25, 11.0, 11.25},
        {"one meter beat of 4/4 before the change", 0, 10.25, 9.4, 9.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertJob job = stemFolderJob();
        if (c.changeAt > 0) job.meterChanges = {MeterChange{.beat = storedBeat(c.changeAt), .num = 6, .den = 8}};
        EXPECT_DOUBLE_EQ(SectionsTimeline(job, mixOf(60, c.spacing)).snapToSpacing(c.beat), c.snapped);
    }
}

TEST(SectionsTimeline, APlayheadInTheCountInPlacesAtBeatZero)
{
    ConvertJob job = stemFolderJob();
    job.countInOn = true;
    job.countInBars = 2;
    const SectionsTimeline timeline(job, mixOf(60));
    // At 120 BPM -1.2 s is beat -2.4, inside the count-in, and it is held at 0 because a section
    // cannot be placed before the song. The same distance after the start is beat 2.4 and snaps to
    // 2.5.
    EXPECT_DOUBLE_EQ(timeline.snappedPlayheadBeat(music::Seconds(-1.2)), 0);
    EXPECT_DOUBLE_EQ(timeline.snappedPlayheadBeat(music::Seconds(1.2)), 2.5);
}

// ---- Texts ----------------------------------------------------------------------------------

TEST(SectionsTimeline, RulerAndClockTexts)
{
    const SectionsTimeline timeline(stemFolderJob(), mixOf(60));
    // Before the song the label counts bars back from beat 0 and rounds a begun bar up: beat -4 is
    // one 4/4 bar back, while -6 is one and a half and so reads as two.
    EXPECT_EQ(timeline.barLabel(-4), "\u22121 bar");
    EXPECT_EQ(timeline.barLabel(-6), "\u22122 bar");
    // A rounding error just under zero must not show as a count-in bar, so a beat this close to 0
    // is labelled as the song's first.
    EXPECT_EQ(timeline.barLabel(-0.0000005), "1.1");
    // Bar 2 starts at beat 4, its second beat at 5, and the remaining half beat is added as the
    // last part.
    EXPECT_EQ(timeline.barLabel(5.5), "2.2.5");
    EXPECT_EQ(SectionsTimeline::timeText(65.4), "1:05");
    EXPECT_EQ(SectionsTimeline::timeText(-5), "-0:05");
    // Seconds are rounded before they are split into minutes, so 59.5 carries over to the next
    // minute instead of reading 0:60.
    EXPECT_EQ(SectionsTimeline::timeText(59.5), "1:00");
}

TEST(SectionsTimeline, TransportClockReadsPositionLengthAndBar)
{
    ConvertJob job = stemFolderJob();
    job.countInOn = true;
    job.countInBars = 2;
    const SectionsTimeline timeline(job, mixOf(60));
    struct Case {
        double position;
        double audio;
        const char* time;
        const char* bar;
    };
    // The time keeps its minus sign for any position below zero shown here, even when it rounds to
    // 0:00, while the bar text allows a small tolerance: -0.000001 s is still bar 1.1, but
    // -0.00001 s is count-in. At 120 BPM 2.25 s is beat 4.5, half a beat into bar 2, hence 2.1.5.
    // A negative audio length reads as 0:00.
    for (const Case& c : {Case{0, 59.5, "0:00 / 1:00", "bar 1.1"}, Case{-0.000001, 60, "-0:00 / 1:00", "bar 1.1"},
                          Case{-0.00001, 60, "-0:00 / 1:00", "count-in"}, Case{-3, 60, "-0:03 / 1:00", "count-in"},
                          Case{2.25, 125, "0:02 / 2:05", "bar 2.1.5"}, Case{1, -4, "0:01 / 0:00", "bar 1.3"}}) {
        const TransportClockText text = transportClockText(timeline, c.position, c.audio);
        EXPECT_EQ(text.time, c.time) << c.position;
        EXPECT_EQ(text.bar, c.bar) << c.position;
    }
}

// ---- Count-in before the song ---------------------------------------------------------------

TEST(SectionsTimeline, LeadInOnlyForAStemFolderCountInBeforeTheSong)
{
    struct Case {
        const char* what;
        bool manual;
        bool on;
        bool before;
        // Beats the timeline adds in front of the song. This takes all three: a stem folder, the
        // count-in switched on, and its place before the song.
        double leadIn;
        // Where the count-in mark begins. It follows the before-song choice alone, so it stays at
        // -8, two 4/4 bars, even for a download or with the count-in off.
        double markStart;
    };
    const Case cases[] = {
        {"stem folder, on, before", true, true, true, 8, -8},
        {"download, before: mark but no lead-in", false, true, true, 0, -8},
        {"stem folder, off, before", true, false, true, 0, -8},
        {"stem folder, on, in the song", true, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertJob job = stemFolderJob();
        job.isManual = c.manual;
        job.countInOn = c.on;
        job.countInBeforeSong = c.before;
        job.countInBars = 2;
        const SectionsTimeline timeline(job, mixOf(60));
        EXPECT_DOUBLE_EQ(timeline.leadInBeatCount(), c.leadIn);
        // The same length with its sign turned: leadInBeats is the beat where the timeline starts,
        // leadInBeatCount how many beats lie before 0.
        EXPECT_DOUBLE_EQ(timeline.leadInBeats(), -c.leadIn);
        EXPECT_DOUBLE_EQ(timeline.countInStartBeat(), c.markStart);
        EXPECT_DOUBLE_EQ(timeline.leadInSeconds(), c.leadIn / 2);  // 120 bpm
    }
}

// ---- Song length, ending and click stop -----------------------------------------------------

TEST(SectionsTimeline, SongBeatsFollowTheTempoAfterTheAudioOffset)
{
    ConvertJob job = stemFolderJob();
    job.tempoPoints = {TempoPoint{.beat = storedBeat(0), .bpm = 120}, TempoPoint{.beat = storedBeat(40), .bpm = 60}};
    TimelineSource source = mixOf(60);
    source.audioOffset = music::Seconds(10);
    // 50 s: 40 beats in the first 20 s, then 30 beats at 60 bpm.
    EXPECT_DOUBLE_EQ(SectionsTimeline(job, source).songBeats(), 70);
    // The offset now lies beyond the 60 s of audio. The remaining length is held at 0 rather than
    // going to -30 s, and the song then counts as having no audio.
    source.audioOffset = music::Seconds(90);
    EXPECT_DOUBLE_EQ(SectionsTimeline(job, source).songBeats(), 0);
    EXPECT_FALSE(SectionsTimeline(job, source).hasSongAudio());
}

TEST(SectionsTimeline, DownloadUsesItsOwnTempoAndATempoBelowOneStillRuns)
{
    ConvertJob job = stemFolderJob();
    job.isManual = false;
    job.tempoPoints = {TempoPoint{.beat = storedBeat(0), .bpm = 60}};  // a download's job tempo is not its timing
    TimelineSource source = mixOf(30);
    // A tempo of 0 is raised to 1 BPM, so 30 s gives half a beat. Had the job's 60 BPM been used,
    // the result would be 30 beats.
    source.songTempo = {{0, 0.0}};
    EXPECT_DOUBLE_EQ(SectionsTimeline(job, source).songBeats(), 0.5);
}

TEST(SectionsTimeline, ALibrarySongShowsTheTimingItsJobCarriesUntilTheSongsOwnIsRead)
{
    // Read back from its set: 72 BPM turning 96 at beat 4, 4/4 turning 6/8 at beat 8.
    ConvertJob job = stemFolderJob();
    job.isManual = false;
    job.loadedFromLibrary = true;
    job.meta.bpm = 72;
    job.tempoPoints = {TempoPoint{.beat = storedBeat(0), .bpm = 72}, TempoPoint{.beat = storedBeat(4), .bpm = 96}};
    job.meterChanges = {MeterChange{.beat = storedBeat(8), .num = 6, .den = 8}};
    const SectionsTimeline before(job, mixOf(30));
    // Two 4/4 bars fill beats 0 to 8, then each 6/8 bar takes three. Bar 5 therefore starts at
    // beat 14, and beat 16 is four eighths into it, its fifth. Three more beats after bar 5 ends
    // at 17 bring bar 7 at beat 20.
    EXPECT_EQ(before.barLabel(16), "5.5");
    EXPECT_EQ(before.barLabel(20), "7.1");
    EXPECT_DOUBLE_EQ(before.secondsAt(8).value(), 60.0 * 4 / 72 + 60.0 * 4 / 96);

    // Once the card or set is read, its timing holds.
    TimelineSource read = mixOf(30);
    read.songTempo = {{0, 72}};
    read.songMeters = {{0, 4, 4}};
    // In plain 4/4 beat 16 opens bar 5, so this label shows that the job's own 6/8 change is no
    // longer mixed in.
    EXPECT_EQ(SectionsTimeline(job, read).barLabel(16), "5.1");
    // A download's job holds no timing of its own to show meanwhile.
    job.loadedFromLibrary = false;
    // With the flag off the job's 6/8 change is ignored even though songMeters is empty, and the
    // base 4/4 gives the label.
    EXPECT_EQ(SectionsTimeline(job, mixOf(30)).barLabel(16), "5.1");
}

TEST(SectionsTimeline, TheLatestEndingStopsTheClickHalfABeatOn)
{
    ConvertJob job = stemFolderJob();
    job.sectionNames = {"Ending", "Verse", "ENDING"};
    job.sectionBeats = {64, 8};  // the second ending has no beat: it counts as 0
    // Names match in any case, and the latest ending is the one with the highest beat, not the
    // last in the list: 64 wins over the 0 of the second.
    EXPECT_EQ(SectionsTimeline(job, mixOf(60)).endingBeat(), 64);
    // Half a beat past 64 is 64.5 beats, which at 120 BPM is 32.25 s.
    EXPECT_DOUBLE_EQ(SectionsTimeline(job, mixOf(60)).clickStopSeconds(), 32.25);

    job.sectionBeats = {};
    // An ending without a stored beat still counts as one at beat 0. That differs from nullopt
    // below, which means that no section is named as an ending.
    EXPECT_EQ(SectionsTimeline(job, mixOf(60)).endingBeat(), 0);

    job.sectionNames = {"Verse"};
    job.countInOn = true;  // one 4/4 bar before the song: 2 s more
    EXPECT_EQ(SectionsTimeline(job, mixOf(60)).endingBeat(), std::nullopt);
    // Without an ending the click runs to the end of the audio, 60 s, moved on by the 2 s count-in
    // that now comes first.
    EXPECT_DOUBLE_EQ(SectionsTimeline(job, mixOf(60)).clickStopSeconds(), 62);
}

// ---- Beat ↔ x -------------------------------------------------------------------------------

TEST(SectionsTimeline, BeatsMapAcrossTheContentWidthWithTheCountInFirst)
{
    ConvertJob job = stemFolderJob();
    job.countInOn = true;
    job.countInBars = 2;
    const SectionsTimeline timeline(job, mixOf(60));  // 120 song beats + 8 of count-in
    // A view of 640 at zoom 2 gives 1280 points for 128 beats, so 10 points a beat, and beat 0
    // sits 80 points in, after the count-in. 30 s is beat 60, which lands at 600 + 80.
    const double width = SectionsTimeline::contentWidth(640, 2);
    EXPECT_DOUBLE_EQ(width, 1280);
    EXPECT_DOUBLE_EQ(timeline.xOfBeat(-8, width), 0);
    EXPECT_DOUBLE_EQ(timeline.xOfBeat(0, width), 80);
    EXPECT_DOUBLE_EQ(timeline.xOfBeat(120, width), 1280);
    EXPECT_DOUBLE_EQ(timeline.xOfSeconds(music::Seconds(30), width), 680);
    for (double beat : {-8.0, -3.25, 0.0, 17.5, 120.0}) EXPECT_NEAR(timeline.beatOfX(timeline.xOfBeat(beat, width), width), beat, 1e-9);
    // Ticks are kept 6 points away from both edges, so those at the first and last beat are not
    // drawn right on the border.
    EXPECT_DOUBLE_EQ(timeline.tickX(-8, width), 6);
    EXPECT_DOUBLE_EQ(timeline.tickX(120, width), 1274);
    // 40 points right of beat 4 is 4 beats on.
    EXPECT_DOUBLE_EQ(timeline.dragBeat(4, 40, width), 8);
    // 400 points left is 40 beats back, far past the start. A drag stops at beat 0 and not at -8,
    // so it cannot enter the count-in.
    EXPECT_DOUBLE_EQ(timeline.dragBeat(4, -400, width), 0);
    // A view without width still gives a content width of 1, which leaves a usable divisor for the
    // mapping from x to beat.
    EXPECT_DOUBLE_EQ(SectionsTimeline::contentWidth(0, 0.5), 1);
}

TEST(SectionsTimeline, WithoutAudioOrCountInNothingDividesByZero)
{
    const SectionsTimeline timeline(stemFolderJob(), mixOf(0));
    EXPECT_DOUBLE_EQ(timeline.xOfBeat(0, 500), 0);
    EXPECT_DOUBLE_EQ(timeline.beatOfX(0, 0), 0);
    EXPECT_DOUBLE_EQ(timeline.tickX(0, 500), 6);
    // With a song of no length the span is still treated as more than zero, so a beat after the
    // start maps beyond the right edge instead of onto it.
    EXPECT_GT(timeline.xOfBeat(1, 500), 500);
}

// ---- Bar and beat grid ----------------------------------------------------------------------

std::vector<double> beatsOf(const std::vector<GridLine>& lines, bool bars)
{
    // Keeps the order of the lines, so comparing with a plain list also checks that the grid comes
    // out sorted by beat.
    std::vector<double> beats;
    for (const GridLine& line : lines)
        if (line.bar == bars) beats.push_back(line.beat);
    return beats;
}

TEST(SectionsTimeline, GridCountsTheLeadInBackAndEachSegmentFromItsStart)
{
    ConvertJob job = stemFolderJob();
    job.countInOn = true;
    job.countInBars = 2;
    job.meterChanges = {MeterChange{.beat = storedBeat(10), .num = 6, .den = 8}};
    const SectionsTimeline timeline(job, mixOf(8));  // 16 song beats
    // The last two arguments are a window in beats. It reaches far beyond the timeline here, yet
    // the lines stop at -8 and 16, the ends of the count-in and the song.
    const std::vector<GridLine> lines = timeline.gridLines(2400, -100, 100);
    // The bar from beat 8 is cut short by the change at 10, which starts a new bar of its own.
    // From there bars are three beats long and their inner lines half a beat apart. A beat that
    // opens a bar appears as a bar line and is not repeated among the beat lines.
    EXPECT_EQ(beatsOf(lines, true), (std::vector<double>{-8, -4, 0, 4, 8, 10, 13, 16}));
    EXPECT_EQ(beatsOf(lines, false), (std::vector<double>{-7, -6, -5, -3, -2, -1, 1, 2, 3, 5, 6, 7, 9, 10.5, 11, 11.5, 12, 12.5,
                                                           13.5, 14, 14.5, 15, 15.5}));
    // Too narrow for beats: the bars alone, and only those in the window.
    EXPECT_EQ(beatsOf(timeline.gridLines(100, 1, 12), true), (std::vector<double>{4, 8, 10}));
    EXPECT_TRUE(beatsOf(timeline.gridLines(100, 1, 12), false).empty());
}

TEST(SectionsTimeline, AnAbsurdMeterGivesABoundedGrid)
{
    // A 1/4096 bar is 1/1024 of a quarter-note beat, so the 1200 beats of this song would need
    // over a million lines. The list is cut at maxGridLines, which bounds the work whatever meter
    // the user types.
    const SectionsTimeline timeline(stemFolderJob("1/4096"), mixOf(600));
    const std::vector<GridLine> lines = timeline.gridLines(1e9, -1e9, 1e9);
    EXPECT_EQ(lines.size(), SectionsTimeline::maxGridLines);
    EXPECT_TRUE(lines.front().bar);
}

// ---- Section rows ---------------------------------------------------------------------------

TEST(SectionsRows, WriteFillsEveryListToTheRowCountAndUpperCases)
{
    ConvertJob job = stemFolderJob();
    job.sectionNames = {"intro", "Verse 1", "straße"};
    job.sectionBeats = {0, 16};
    // One flag more than there are names, and one beat fewer above: the names decide how many rows
    // there are. Reading fills the gap with beat 0 and leaves out the spare flag.
    job.sectionCueOn = {true, false, true, false};
    const std::vector<SectionRow> rows = sectionRows(job);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], (SectionRow{"straße", 0, "", "", true}));
    writeSectionRows(job, rows);
    // Upper-casing can lengthen a name, as the German sharp s becomes two letters, so it cannot be
    // done in place one character at a time.
    EXPECT_EQ(job.sectionNames, (std::vector<std::string>{"INTRO", "VERSE 1", "STRASSE"}));
    EXPECT_EQ(job.sectionBeats, (std::vector<double>{0, 16, 0}));
    EXPECT_EQ(job.sectionNotes.size(), 3u);
    EXPECT_EQ(job.sectionColors.size(), 3u);
    EXPECT_EQ(job.sectionCueOn, (std::vector<bool>{true, false, true}));
}

TEST(SectionsRows, AddSectionHere)
{
    const SectionPreset verse{"Verse", "1E90FF"};
    struct Case {
        const char* what;
        double mixSeconds;
        double playhead;
        std::vector<double> beats;
        std::vector<double> expected;
    };
    // Without audio the playhead is ignored and the new section goes one 4/4 bar after the latest,
    // 16 + 4, or to 0 when there is none. With audio 1.3 s is beat 2.6, which snaps to 2.5 and is
    // sorted in between the others. On an equal beat the new section comes second.
    const Case cases[] = {
        {"no audio, no sections: beat 0", 0, 5, {}, {0}},
        {"no audio: a bar after the latest", 0, 5, {0, 16}, {0, 16, 20}},
        {"snapped playhead", 60, 1.3, {0, 16}, {0, 2.5, 16}},
        {"playhead in the count-in: beat 0, after the one there", 60, -1, {0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertJob job = stemFolderJob();
        for (double beat : c.beats) {
            job.sectionNames.push_back("Intro");
            job.sectionBeats.push_back(beat);
        }
        addSectionHere(job, SectionsTimeline(job, mixOf(c.mixSeconds)), music::Seconds(c.playhead), verse);
        EXPECT_EQ(job.sectionBeats, c.expected);
        // The new row may land anywhere in the sorted lists, so it is looked up by its name,
        // upper-cased on writing. The same index must then find its colour and cue flag, which
        // shows that the parallel lists moved together.
        const auto added = std::find(job.sectionNames.begin(), job.sectionNames.end(), "VERSE") - job.sectionNames.begin();
        ASSERT_LT(static_cast<std::size_t>(added), job.sectionNames.size());
        EXPECT_EQ(job.sectionColors[static_cast<std::size_t>(added)], "1E90FF");
        EXPECT_TRUE(job.sectionCueOn[static_cast<std::size_t>(added)]);
    }
}

TEST(SectionsRows, TheListsAddSectionGoesToThePlayheadOnlyWhileTheSongPlays)
{
    // A stopped song's playhead rests at its start: the list's "Add Section" goes after the last
    // section there, never onto the first one.
    const SectionPreset verse{"Verse", "1E90FF"};
    struct Case {
        const char* what;
        double mixSeconds;
        bool playing;
        double playhead;
        std::vector<double> expected;
    };
    // The playhead counts when the song is playing and has audio; if either is missing, the
    // section goes a bar after the latest, 16 + 4. The second row uses the same 1.3 s as the
    // third, so the playing flag alone makes the difference.
    const Case cases[] = {
        {"stopped at the start: a bar after the latest", 60, false, 0, {0, 16, 20}},
        {"stopped anywhere: a bar after the latest", 60, false, 1.3, {0, 16, 20}},
        {"playing: the snapped playhead", 60, true, 1.3, {0, 2.5, 16}},
        {"playing without audio: a bar after the latest", 0, true, 1.3, {0, 16, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertJob job = stemFolderJob();
        job.sectionNames = {"INTRO", "CHORUS"};
        job.sectionBeats = {0, 16};
        addSectionFromList(job, SectionsTimeline(job, mixOf(c.mixSeconds)), music::Seconds(c.playhead), c.playing, verse);
        EXPECT_EQ(job.sectionBeats, c.expected);
        EXPECT_EQ(std::count(job.sectionNames.begin(), job.sectionNames.end(), "VERSE"), 1);
    }
    ConvertJob empty = stemFolderJob();
    addSectionFromList(empty, SectionsTimeline(empty, mixOf(60)), music::Seconds(0), false, verse);
    EXPECT_EQ(empty.sectionBeats, (std::vector<double>{0})) << "the first section of a song starts it";
}

TEST(SectionsRows, ANewSectionTakesTheStandardVerseElseTheFirstStandard)
{
    // The user's colours reach the standard list, so "Verse" may come in any colour; a list
    // without an exact "Verse" (a lower-cased one does not count) falls back to its first entry.
    EXPECT_EQ(newSectionPreset({{"Intro", "111111"}, {"Verse", "222222"}}), (SectionPreset{"Verse", "222222"}));
    EXPECT_EQ(newSectionPreset({{"Intro", "111111"}, {"verse", "222222"}}), (SectionPreset{"Intro", "111111"}));
    // An empty list has no first entry to fall back on, so a preset with this name is still
    // returned; its colour is left open here.
    EXPECT_EQ(newSectionPreset({}).name, "Verse");
}

TEST(SectionsRows, SetSectionCueOnPadsWithOn)
{
    ConvertJob job = stemFolderJob();
    job.sectionNames = {"A", "B", "C", "D"};
    // The flag list starts shorter than the four names. It is filled up with true first, so
    // switching one cue off leaves the others on.
    setSectionCueOn(job, 2, false);
    EXPECT_EQ(job.sectionCueOn, (std::vector<bool>{true, true, false, true}));
    job.sectionCueOn.clear();
    // Index 5 is beyond the four names: the list is still filled to the name count, but no flag is
    // switched off and none is added for the missing row.
    setSectionCueOn(job, 5, false);
    EXPECT_EQ(job.sectionCueOn, (std::vector<bool>{true, true, true, true}));
}

}  // namespace
}  // namespace kestrova::sections
