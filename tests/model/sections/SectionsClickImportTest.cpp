// A song's tempo taken from a recording of its click: bar 1 restored for the song's own click,
// the steady tempo offered, the hits aligned to bar 1, and what Apply writes or refuses.
#include "sections/SectionsClickImport.h"

#include "fixtures/AudioFixtures.h"
#include "support/ParamNames.h"
#include "model/ModelTestSupport.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova::sections {
namespace {

namespace fs = std::filesystem;
namespace fx = selvy::fixtures;

const fs::path kClickFile = "/songs/Song/click.wav";

// The default of 120 BPM matches the tempo most click fixtures here use; tests that check a tempo
// change pass a different one.
ConvertJob clickJob(double bpm = 120)
{
    ConvertJob job;
    job.isManual = true;
    job.meta.bpm = bpm;
    return job;
}

// Hits every `spacing` seconds from `first`.
ClickAnalysis steadyClickHits(std::size_t count, double first, double spacing, double bpm)
{
    // The tempo is taken from the caller and not worked out from the spacing, so the two have to
    // agree: 0.5 s between quarter hits is 120 BPM, but between eighths it is 60.
    ClickAnalysis analysis;
    for (std::size_t i = 0; i < count; ++i) analysis.onsets.push_back(first + static_cast<double>(i) * spacing);
    analysis.tempoPoints = {{0, bpm}};
    analysis.averageBPM = bpm;
    return analysis;
}

// Builds the import as it stands right after an analysis, before a user has changed anything.
// Tests that need another start hit, nudge, mode or steady tempo set it on the returned value.
ClickImport analysedClick(const ClickAnalysis& analysis, const ConvertJob& job, ClickSubdivision subdivision = ClickSubdivision::quarter)
{
    ClickImport import;
    import.source = kClickFile;
    import.subdivision = subdivision;
    // Sets the start hit, the nudge and the steady tempo from the analysis and the job, so a
    // test's own values for them have to be assigned after this call.
    takeClickAnalysis(import, kClickFile, analysis, job);
    return import;
}

// ---- Bar 1 restored from the song's own click ------------------------------------------------

struct RestoreCase {
    std::string label;
    // The click file the job already names. Bar 1 is restored when it is the file being analysed.
    std::optional<fs::path> jobClick;
    std::optional<double> audioStart;
    std::size_t startIndex;
    // Seconds from the chosen hit to the old audio start; negative when the audio starts before
    // the hit.
    double nudge;
};

void PrintTo(const RestoreCase& value, std::ostream* out) { *out << value.label; }

class ClickImportRestoresBarOne : public ::testing::TestWithParam<RestoreCase> {};

// The job is given its old click and audio start before the analysis is taken, because that is the
// moment bar 1 is worked out.
TEST_P(ClickImportRestoresBarOne, FromTheAudioStartOfTheSongsOwnClick)
{
    ConvertJob job = clickJob();
    job.clickImportURL = GetParam().jobClick;
    job.audioStartSec = GetParam().audioStart;
    // Hits at 0.4, 0.9, 1.4, 1.9, 2.4, 2.9 … (120 BPM after a short lead).
    const ClickImport import = analysedClick(steadyClickHits(12, 0.4, 0.5, 120), job);
    EXPECT_EQ(import.startIndex, GetParam().startIndex);
    EXPECT_NEAR(import.nudge, GetParam().nudge, 1e-9);
}

// The twelve hits run from 0.4 to 5.9 s. An audio start of 2.4195 is nearest to hit index 4 at
// 2.4, which leaves a nudge of 0.0195. 2.65 lies midway between 2.4 and 2.9 and goes to index 4
// with 0.25. 6.6 is 0.7 s past the last hit, so the index stays 11 but the nudge is dropped. A
// missing or zero audio start falls back to the first hit.
const RestoreCase kRestoreCases[] = {
    {"nudged off the nearest hit", kClickFile, 2.4195, 4, 0.0195},
    {"exactly on a hit", kClickFile, 2.4, 4, 0},
    {"under half a millisecond off is on the hit", kClickFile, 2.4004, 4, 0},
    {"a tie goes to the earlier hit", kClickFile, 2.65, 4, 0.25},
    {"before the first hit", kClickFile, 0.1, 0, -0.3},
    {"0.7 s past the last hit keeps no nudge", kClickFile, 6.6, 11, 0},
    {"another file starts at the first hit", fs::path("/songs/Song/other.wav"), 2.4195, 0, 0},
    {"no audio start", kClickFile, std::nullopt, 0, 0},
    {"an audio start of 0", kClickFile, 0.0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClickImportRestoresBarOne, ::testing::ValuesIn(kRestoreCases), selvy::test::LabelName{});

// ---- Steady tempo offered -------------------------------------------------------------------

struct NormalizeCase {
    std::string label;
    double jobBPM;
    double clickBPM;
    double offered;
};

void PrintTo(const NormalizeCase& value, std::ostream* out) { *out << value.label; }

class ClickImportOffersASteadyTempo : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(ClickImportOffersASteadyTempo, KeepingTheSongsTempoWhenClose)
{
    // 60 divided by the tempo is the gap between quarter hits, so the hits and the stated click
    // tempo agree.
    const ClickImport import = analysedClick(steadyClickHits(9, 0, 60.0 / GetParam().clickBPM, GetParam().clickBPM), clickJob(GetParam().jobBPM));
    EXPECT_DOUBLE_EQ(import.normalizeBPM, GetParam().offered);
}

// A song tempo less than half a BPM from the click is offered unrounded: 92.25 against 92 stays
// 92.25. At 92.5 the gap is exactly 0.5, which no longer counts as close, so the rounded click
// tempo of 92 is offered. These values are exact in binary, so the limit is hit precisely.
const NormalizeCase kNormalizeCases[] = {
    {"a close song tempo is kept as it is", 92.25, 92.0, 92.25},
    {"otherwise the click tempo rounded", 120, 97.6, 98},
    {"halves round away from zero", 120, 97.5, 98},
    {"half a BPM away is not close", 92.5, 92.0, 92},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClickImportOffersASteadyTempo, ::testing::ValuesIn(kNormalizeCases), selvy::test::LabelName{});

TEST(ClickImport, OffersThePrevailingTempoOverTheAverage)
{
    // Two beats at 100 then six at 140: the average lies between, the song mostly runs at 140.
    ClickAnalysis analysis;
    // Gaps of 0.6 s are beats at 100 BPM. The six that follow last about 0.43 s each, so roughly
    // 2.6 s run at 140 against 1.2 s at 100.
    analysis.onsets = {0, 0.6, 1.2};
    for (int i = 1; i <= 6; ++i) analysis.onsets.push_back(1.2 + i * 60.0 / 140);
    analysis.tempoPoints = {{0, 100}, {2, 140}};
    // Rounding this average would offer 125, so 140 can only come from the tempo points or the
    // hits.
    analysis.averageBPM = 124.6;
    EXPECT_DOUBLE_EQ(analysedClick(analysis, clickJob(120)).normalizeBPM, 140);
}

TEST(ClickImport, ResetKeepsTheFileSubdivisionModeAndSteadyTempo)
{
    // The job's 100 is too far from the click's 120 to be kept, so the steady tempo on offer is
    // the click's own.
    ClickImport import = analysedClick(steadyClickHits(8, 0, 0.5, 120), clickJob(100), ClickSubdivision::eighth);
    import.mode = ClickTempoMode::normalize;
    import.startIndex = 3;
    import.nudge = 0.01;
    resetClickAnalysis(import);
    // Starts from a default import and fills in what survives. Comparing whole values means that
    // the hits, start index and nudge must be back at their defaults, and a field added to the
    // type is covered as soon as its comparison includes it.
    ClickImport expected;
    expected.source = kClickFile;
    expected.subdivision = ClickSubdivision::eighth;
    expected.mode = ClickTempoMode::normalize;
    expected.normalizeBPM = import.normalizeBPM;
    EXPECT_EQ(import, expected);
}

// ---- Alignment to bar 1 ---------------------------------------------------------------------

TEST(ClickImport, AlignedHitsShiftByTheNudgeButNeverBeforeTheStart)
{
    const std::vector<double> hits = {0.01, 0.51, 1.01};
    // Hits before index 1 are dropped and the rest move by 0.02: 0.51 becomes 0.53 and 1.01
    // becomes 1.03.
    const std::vector<double> nudged = alignedClickOnsets(hits, 1, 0.02);
    ASSERT_EQ(nudged.size(), 2u);
    EXPECT_NEAR(nudged[0], 0.53, 1e-12);
    EXPECT_NEAR(nudged[1], 1.03, 1e-12);
    // 0.01 minus 0.05 would be negative, so the first hit is held at 0. The others become 0.46 and
    // 0.96 and keep their distance of 0.5.
    const std::vector<double> early = alignedClickOnsets(hits, 0, -0.05);
    ASSERT_EQ(early.size(), 3u);
    EXPECT_DOUBLE_EQ(early[0], 0);
    EXPECT_NEAR(early[2] - early[1], 0.5, 1e-12);
    // An index equal to the number of hits leaves nothing to align.
    EXPECT_TRUE(alignedClickOnsets(hits, 3, 0).empty());
}

// ---- Apply ----------------------------------------------------------------------------------

struct ApplyCase {
    std::string label;
    ClickTempoMode mode;
    ClickSubdivision subdivision;
    std::size_t startIndex;
    double nudge;
    // Expected start in the song's audio; empty when the nudge puts bar 1 before the beginning of
    // the file.
    std::optional<double> audioStart;
    std::size_t markers;         ///< warp markers written (normalise)
    double secondMarkerBeat;     ///< beat of the second marker
    double bpm;                  ///< the song's tempo afterwards
};

void PrintTo(const ApplyCase& value, std::ostream* out) { *out << value.label; }

class ClickImportApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ClickImportApply, WritesTheClickFieldsOnly)
{
    const ApplyCase& c = GetParam();
    // 90 differs from each tempo expected below, so a job left untouched cannot pass.
    ConvertJob job = clickJob(90);
    // Sections, meter changes and time signature are filled in so that an Apply which cleared or
    // rewrote them would show up in the comparisons at the end.
    job.sectionNames = {"VERSE"};
    job.sectionBeats = {8};
    job.meterChanges = {MeterChange{.beat = storedBeat(16), .num = 3, .den = 4}};
    job.meta.timeSig = "4:4";
    const ConvertJob before = job;
    // Two count-off hits then the song: hits every 0.5 s from 1.0 s.
    ClickImport import = analysedClick(steadyClickHits(10, 1.0, 0.5, c.subdivision == ClickSubdivision::quarter ? 120 : 60), job, c.subdivision);
    import.mode = c.mode;
    import.normalizeBPM = 121.5;
    import.startIndex = c.startIndex;
    import.nudge = c.nudge;

    // Apply returns a refusal or nothing, so nullopt means that the job was written.
    ASSERT_EQ(applyClickImport(import, job), std::nullopt);
    EXPECT_EQ(job.clickImportURL, kClickFile);
    // Both sides have to agree on whether there is a start before the value is read.
    ASSERT_EQ(job.audioStartSec.has_value(), c.audioStart.has_value());
    if (c.audioStart) {
        EXPECT_NEAR(*job.audioStartSec, *c.audioStart, 1e-9);
    }
    EXPECT_DOUBLE_EQ(job.meta.bpm, c.bpm);
    // The modes write different fields: normalise stores warp markers and no tempo points,
    // following the click stores tempo points and no warp markers.
    if (c.mode == ClickTempoMode::normalize) {
        EXPECT_TRUE(job.tempoPoints.empty());
        ASSERT_EQ(job.warpMarkers.size(), c.markers);
        EXPECT_DOUBLE_EQ(job.warpMarkers[0].beat.beats(), 0);
        EXPECT_DOUBLE_EQ(job.warpMarkers[1].beat.beats(), c.secondMarkerBeat);
        // The markers keep the recorded times, 0.5 s apart, even though the song's tempo becomes
        // 121.5. The beat numbers carry the steady grid.
        EXPECT_NEAR(job.warpMarkers[1].sec.value() - job.warpMarkers[0].sec.value(), 0.5, 1e-9);
    } else {
        EXPECT_TRUE(job.warpMarkers.empty());
        ASSERT_FALSE(job.tempoPoints.empty());
        EXPECT_DOUBLE_EQ(job.tempoPoints[0].beat.beats(), 0);
        EXPECT_DOUBLE_EQ(job.tempoPoints[0].bpm, c.bpm);
    }
    // Everything else stays.
    EXPECT_EQ(job.sectionNames, before.sectionNames);
    EXPECT_EQ(job.sectionBeats, before.sectionBeats);
    EXPECT_EQ(job.meterChanges, before.meterChanges);
    EXPECT_EQ(job.meta.timeSig, before.meta.timeSig);
}

// With hits from 1.0 s in steps of 0.5, index 2 is at 2.0 s, and a nudge of 0.0195 gives 2.0195.
// Starting there leaves 8 of the 10 hits as markers. Eighths put the second marker on beat 0.5. A
// nudge of -1.5 would place bar 1 at -0.5 s, so no audio start is written, yet the import is still
// applied. Index 40 lies outside the hits and falls back to the first one.
const ApplyCase kApplyCases[] = {
    {"follow quarters from the first hit", ClickTempoMode::followClick, ClickSubdivision::quarter, 0, 0, 1.0, 0, 0, 120},
    {"follow quarters from hit 3 nudged", ClickTempoMode::followClick, ClickSubdivision::quarter, 2, 0.0195, 2.0195, 0, 0, 120},
    {"follow eighths from hit 3", ClickTempoMode::followClick, ClickSubdivision::eighth, 2, 0, 2.0, 0, 0, 60},
    {"normalise quarters from hit 3", ClickTempoMode::normalize, ClickSubdivision::quarter, 2, 0, 2.0, 8, 1, 121.5},
    {"normalise eighths step half a beat", ClickTempoMode::normalize, ClickSubdivision::eighth, 0, 0, 1.0, 10, 0.5, 121.5},
    {"a nudge before the audio starts leaves no audio start", ClickTempoMode::normalize, ClickSubdivision::quarter, 0, -1.5,
     std::nullopt, 10, 1, 121.5},
    {"an index outside the hits is the first hit", ClickTempoMode::followClick, ClickSubdivision::quarter, 40, 0, 1.0, 0, 0, 120},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClickImportApply, ::testing::ValuesIn(kApplyCases), selvy::test::LabelName{});

TEST(ClickImport, FollowingFromALaterHitReadsTheTempoFromThere)
{
    // 100 BPM for the count-off, 150 BPM from hit 3: the song's points start at 150.
    ClickAnalysis analysis;
    // 0.6 s gaps are 100 BPM and the 0.4 s gaps after 1.2 s are 150. Hit index 2 is beat 2,
    // exactly where the second tempo point begins.
    analysis.onsets = {0, 0.6, 1.2};
    for (int i = 1; i <= 8; ++i) analysis.onsets.push_back(1.2 + i * 0.4);
    analysis.tempoPoints = {{0, 100}, {2, 150}};
    analysis.averageBPM = 130;
    ConvertJob job = clickJob(100);
    ClickImport import = analysedClick(analysis, job);
    import.startIndex = 2;
    ASSERT_EQ(applyClickImport(import, job), std::nullopt);
    // The count-off's point is gone and the one at beat 2 now opens the song, so a single point
    // remains and the song's tempo follows it.
    ASSERT_EQ(job.tempoPoints.size(), 1u);
    EXPECT_DOUBLE_EQ(job.tempoPoints[0].bpm, 150);
    EXPECT_DOUBLE_EQ(job.meta.bpm, 150);
}

TEST(ClickImport, ApplyClearsTheOtherModesFields)
{
    ConvertJob job = clickJob(120);
    // A leftover from an earlier follow, placed by hand so that the normalise below has something
    // to clear. The second Apply then has to remove the warp markers the first one wrote.
    job.tempoPoints = {TempoPoint{.beat = storedBeat(0), .bpm = 99}};
    ClickImport import = analysedClick(steadyClickHits(6, 0, 0.5, 120), job);
    import.mode = ClickTempoMode::normalize;
    ASSERT_EQ(applyClickImport(import, job), std::nullopt);
    EXPECT_TRUE(job.tempoPoints.empty());
    import.mode = ClickTempoMode::followClick;
    ASSERT_EQ(applyClickImport(import, job), std::nullopt);
    EXPECT_TRUE(job.warpMarkers.empty());
}

struct RefusalCase {
    std::string label;
    std::size_t hits;
    std::size_t startIndex;
    ClickTempoMode mode;
    double normalizeBPM;
    ClickApplyRefusal refusal;
};

void PrintTo(const RefusalCase& value, std::ostream* out) { *out << value.label; }

class ClickImportRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ClickImportRefuses, AndLeavesTheJobAsItWas)
{
    const RefusalCase& c = GetParam();
    ConvertJob job = clickJob(92.25);
    // The job gets an audio start and a tempo point so that a partial write before the refusal
    // would change the draft compared below.
    job.audioStartSec = 1.5;
    job.tempoPoints = {TempoPoint{.beat = storedBeat(0), .bpm = 92.25}};
    // The serialised draft stands in for a field-by-field comparison. It is taken before the
    // analysis, so it also shows that analysing leaves the job alone.
    const std::string draftBefore = job.draftJSON().dump();
    ClickImport import = analysedClick(steadyClickHits(c.hits, 0.5, 0.5, 120), job);
    import.startIndex = c.startIndex;
    import.mode = c.mode;
    import.normalizeBPM = c.normalizeBPM;
    EXPECT_EQ(applyClickImport(import, job), c.refusal);
    EXPECT_EQ(job.draftJSON().dump(), draftBefore);
    EXPECT_FALSE(clickApplyRefusalText(c.refusal, import).empty());
}

// Bar 1 needs at least one more hit after it: with 6 hits, index 5 leaves a single one and is
// refused. The steady tempo has to lie from 20 to 400. NaN has its own case because comparisons
// such as "below 20" and "above 400" are both false for it.
const RefusalCase kRefusalCases[] = {
    {"a silent click", 0, 0, ClickTempoMode::followClick, 120, ClickApplyRefusal::tooFewHits},
    {"one hit", 1, 0, ClickTempoMode::followClick, 120, ClickApplyRefusal::tooFewHits},
    {"bar 1 on the last hit", 6, 5, ClickTempoMode::normalize, 120, ClickApplyRefusal::tooFewHits},
    {"a steady tempo of 0", 6, 0, ClickTempoMode::normalize, 0, ClickApplyRefusal::tempoOutOfRange},
    {"a steady tempo below 20", 6, 0, ClickTempoMode::normalize, 19.99, ClickApplyRefusal::tempoOutOfRange},
    {"a steady tempo above 400", 6, 0, ClickTempoMode::normalize, 400.5, ClickApplyRefusal::tempoOutOfRange},
    {"a steady tempo that is no number", 6, 0, ClickTempoMode::normalize, std::nan(""), ClickApplyRefusal::tempoOutOfRange},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClickImportRefuses, ::testing::ValuesIn(kRefusalCases), selvy::test::LabelName{});

// Both limits belong to the range; the refusal cases cover the values just outside.
TEST(ClickImport, SteadyTempoAtTheEdgesOfTheRangeIsApplied)
{
    for (const double bpm : {20.0, 400.0}) {
        ConvertJob job = clickJob();
        ClickImport import = analysedClick(steadyClickHits(4, 0, 0.5, 120), job);
        import.mode = ClickTempoMode::normalize;
        import.normalizeBPM = bpm;
        EXPECT_EQ(applyClickImport(import, job), std::nullopt) << bpm;
        EXPECT_DOUBLE_EQ(job.meta.bpm, bpm);
    }
}

// ---- Recordings read from disk ---------------------------------------------------------------

TEST(ClickImport, AnalysesAGeneratedClickWithACountOff)
{
    kestrova::testing::ScratchFolder dir("click-import");
    const fs::path click = dir.path() / "click.wav";
    fx::writeAudio(click, fx::clicks(6, selvy::TempoMap::constant(120)));
    const ClickAnalysisResult result = analyzeClickRecording(click, ClickSubdivision::quarter);
    // An analysis that failed carries its message in problem, which is printed here before the
    // hits are looked at.
    ASSERT_FALSE(result.problem) << *result.problem;
    ASSERT_EQ(result.analysis.onsets.size(), 12u);
    ConvertJob job = clickJob(100);
    ClickImport import;
    import.source = click;
    takeClickAnalysis(import, click, result.analysis, job);
    import.startIndex = 2;  // two hits of count-off
    ASSERT_EQ(applyClickImport(import, job), std::nullopt);
    // At 120 BPM hits are 0.5 s apart, so the third falls at 1.0 s. The tolerance of 2 ms is there
    // because the hits are detected in audio, not computed.
    EXPECT_NEAR(*job.audioStartSec, 1.0, 0.002);
    EXPECT_DOUBLE_EQ(job.meta.bpm, 120);
}

struct BadRecordingCase {
    std::string label;
    double seconds;  ///< 0: bytes that are no audio
    double sampleRate;
    int channels;
    // Part of the message that tells the reason, checked apart from the file's path.
    std::string says;
};

void PrintTo(const BadRecordingCase& value, std::ostream* out) { *out << value.label; }

class ClickImportBadRecording : public ::testing::TestWithParam<BadRecordingCase> {};

TEST_P(ClickImportBadRecording, IsRefusedNamingTheFile)
{
    kestrova::testing::ScratchFolder dir("click-import");
    const fs::path file = dir.path() / "click.wav";
    const BadRecordingCase& c = GetParam();
    // 0 seconds selects plain bytes, in which case the sample rate and channel count are not used.
    if (c.seconds == 0) kestrova::testing::writeFileBytes(file, "not audio at all");
    else fx::writeAudio(file, fx::silence(c.seconds, c.sampleRate, c.channels));
    const ClickAnalysisResult result = analyzeClickRecording(file, ClickSubdivision::quarter);
    ASSERT_TRUE(result.problem.has_value());
    EXPECT_NE(result.problem->find(file.string()), std::string::npos) << *result.problem;
    EXPECT_NE(result.problem->find(GetParam().says), std::string::npos) << *result.problem;
    // A refused recording must not hand over hits along with its problem.
    EXPECT_TRUE(result.analysis.onsets.empty());
}

// 3 * 3600 s is 180 minutes. At 100 samples per second that is 1,080,000 samples, about as many as
// 24 s at 44.1 kHz.
const BadRecordingCase kBadRecordingCases[] = {
    {"unreadable", 0, 0, 0, "Could not read"},
    {"six channels", 0.2, 8000, 6, "6 channels"},
    // Three hours at a very low rate keeps the file small; the length is what counts.
    {"three hours", 3 * 3600, 100, 1, "180 minutes"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClickImportBadRecording, ::testing::ValuesIn(kBadRecordingCases), selvy::test::LabelName{});

// Silence is a readable recording, so the analysis reports no problem; the refusal comes later,
// from Apply, which finds too few hits.
TEST(ClickImport, ASilentRecordingHasNoHitsAndCannotBeApplied)
{
    kestrova::testing::ScratchFolder dir("click-import");
    const fs::path file = dir.path() / "click.wav";
    fx::writeAudio(file, fx::silence(2));
    const ClickAnalysisResult result = analyzeClickRecording(file, ClickSubdivision::quarter);
    ASSERT_FALSE(result.problem);
    ConvertJob job = clickJob(97);
    ClickImport import;
    import.source = file;
    takeClickAnalysis(import, file, result.analysis, job);
    EXPECT_EQ(import.hitCount, 0u);
    EXPECT_EQ(applyClickImport(import, job), ClickApplyRefusal::tooFewHits);
    // The refusal leaves the song's tempo at 97, although an import without hits was taken in.
    EXPECT_DOUBLE_EQ(job.meta.bpm, 97);
    // The refusal text names the recording, which it takes from the import's source.
    EXPECT_NE(clickApplyRefusalText(ClickApplyRefusal::tooFewHits, import).find(file.string()), std::string::npos);
}

}  // namespace
}  // namespace kestrova::sections
