// The cue crop sheet: the span and window around a cue, peaks read from the span only, the
// window fitted to the quiet around the speech, the half-beat grid, "Trim silence" and the handles.
#include "sections/SectionsCrop.h"

#include "fixtures/AudioFixtures.h"
#include "packs/FamilyRecordings.h"
#include "support/ParamNames.h"
#include "model/ModelTestSupport.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace kestrova::sections {
namespace {

namespace fs = std::filesystem;
namespace fx = selvy::fixtures;

// ---- Peaks of a span --------------------------------------------------------------------------

struct PeakCountCase {
    // Names the case in test output. PrintTo and LabelName use it, so labels within one table must
    // differ.
    std::string label;
    double frames;
    // The expected count is not simply the number asked for: the test requests 600, and the result
    // can be larger when the frames don't divide evenly.
    std::size_t peaks;
};

// GoogleTest finds this overload by the argument's type and prints the label in a failure in place
// of the struct's raw bytes. It has to stay in the same namespace as the struct.
void PrintTo(const PeakCountCase& value, std::ostream* out) { *out << value.label; }

class CropReadPeaks : public ::testing::TestWithParam<PeakCountCase> {};

TEST_P(CropReadPeaks, GivesOneValuePerSliceOfTheSpan)
{
    // A power-of-two rate keeps the span's frame count exact.
    constexpr double rate = 1024;
    kestrova::testing::ScratchFolder dir("crop-sheet");
    const fs::path file = dir.path() / "guide.wav";
    // The tone runs one second longer than the span, so the count comes from the span's end and
    // not from the end of the file.
    fx::writeAudio(file, fx::tone(GetParam().frames / rate + 1, 50, rate));
    EXPECT_EQ(readPeaks(file, 600, 0, GetParam().frames / rate).size(), GetParam().peaks);
}

// With 600 values asked for, 240000 frames make slices of 400. 240100 / 600 rounds down to 400 as
// well, and the 100 frames left over become a 601st value. 1000 / 600 rounds down to one frame per
// slice, hence 1000 values.
const PeakCountCase kPeakCountCases[] = {
    {"1000 frames give every frame", 1000, 1000},
    {"240000 frames give 600", 240000, 600},
    {"240100 frames give 601", 240100, 601},
};

// The "Cases" prefix becomes part of the suite's name, which lets plain TESTs further down use
// CropReadPeaks as well without clashing with this fixture.
INSTANTIATE_TEST_SUITE_P(Cases, CropReadPeaks, ::testing::ValuesIn(kPeakCountCases), selvy::test::LabelName{});

struct SpanFormatCase {
    std::string label;
    // The path is all that writeAudio learns about the format, so the extension alone sets these
    // cases apart.
    std::string extension;
};

void PrintTo(const SpanFormatCase& value, std::ostream* out) { *out << value.label; }

class CropReadPeaksSpan : public ::testing::TestWithParam<SpanFormatCase> {};

TEST_P(CropReadPeaksSpan, FindsTheSpanWhereItLiesInTheFile)
{
    // Quiet for 30 s with one burst at 20 s: a span around it finds the burst where it is, whether
    // the reader jumps there or decodes its way to it.
    kestrova::testing::ScratchFolder dir("crop-span");
    const fs::path file = dir.path() / ("guide." + GetParam().extension);
    fx::writeAudio(file, fx::bursts(30, {20.0}, 16000));
    // Two seconds in 100 values makes each one 0.02 s, so the burst at 20 s begins at index 50.
    const std::vector<float> peaks = readPeaks(file, 100, 19, 21);
    ASSERT_EQ(peaks.size(), 100u);
    const auto loudest = static_cast<std::size_t>(std::max_element(peaks.begin(), peaks.end()) - peaks.begin());
    // Integer division accepts indices 50 to 59. A reader that landed at the wrong place in the
    // file would put the burst outside them or miss it.
    EXPECT_EQ(loudest / 10, 5u);  // within 0.2 s after 20 s
    // Index 10 covers 19.2 to 19.22 s, well before the burst, so it must be quiet.
    EXPECT_LT(peaks[10], 0.01f);
}

const SpanFormatCase kSpanFormatCases[] = {{"wav", "wav"}, {"flac", "flac"}, {"m4a", "m4a"}};

INSTANTIATE_TEST_SUITE_P(Formats, CropReadPeaksSpan, ::testing::ValuesIn(kSpanFormatCases), selvy::test::LabelName{});

TEST(CropReadPeaks, UsesTheFirstChannelOnly)
{
    kestrova::testing::ScratchFolder dir("crop-sheet");
    const fs::path file = dir.path() / "guide.wav";
    fx::Signal stereo = fx::silence(1, 8000, 2);
    // Samples are interleaved, so index frame * 2 + 1 is the second channel. The first stays
    // silent, and the expected maximum of exactly 0 fails if the second is mixed in or picked
    // instead.
    for (std::size_t frame = 0; frame < stereo.frames(); ++frame) stereo.samples[frame * 2 + 1] = 0.5f;
    fx::writeAudio(file, stereo);
    const std::vector<float> peaks = readPeaks(file, 10, 0, 1);
    ASSERT_EQ(peaks.size(), 10u);
    EXPECT_EQ(*std::max_element(peaks.begin(), peaks.end()), 0.0f);
}

TEST(CropReadPeaks, IsEmptyForWhatCannotBeRead)
{
    kestrova::testing::ScratchFolder dir("crop-sheet");
    const fs::path file = dir.path() / "guide.wav";
    fx::writeAudio(file, fx::tone(1, 440, 8000));
    kestrova::testing::writeFileBytes(dir.path() / "text.wav", "no audio");
    EXPECT_TRUE(readPeaks(dir.path() / "missing.wav", 600, 0, 1).empty());
    EXPECT_TRUE(readPeaks(dir.path() / "text.wav", 600, 0, 1).empty());
    // The file lasts one second, so a span from 5 to 9 s holds no frames at all.
    EXPECT_TRUE(readPeaks(file, 600, 5, 9).empty()) << "a span past the end";
    // A span of no length and, below, a request for zero values both give an empty result even
    // though the file is readable.
    EXPECT_TRUE(readPeaks(file, 600, 0.5, 0.5).empty());
    EXPECT_TRUE(readPeaks(file, 0, 0, 1).empty());
}

// ---- Span and window ------------------------------------------------------------------------

TEST(CropSheet, LoadsEightSecondsAndShowsTwoAndAHalfAroundTheCue)
{
    // The span is 20 - 8 = 12 to 22 + 8 = 30, and the window is 20 - 2.5 = 17.5 to 22 + 2.5 =
    // 24.5. The handles begin on the cue's own edges, which is why cropResult gives the cue back.
    const CropSheet sheet = makeCropSheet("/g.wav", 20, 22, "VERSE", 40, 120, 180.0);
    EXPECT_DOUBLE_EQ(sheet.bufStart, 12);
    EXPECT_DOUBLE_EQ(sheet.bufEnd, 30);
    EXPECT_DOUBLE_EQ(sheet.windowStart, 17.5);
    EXPECT_DOUBLE_EQ(sheet.windowEnd, 24.5);
    EXPECT_EQ(cropResult(sheet), (std::vector<double>{20, 22}));
    EXPECT_EQ(cropSheetTitle(sheet), "Crop \u201cVERSE\u201d");
    // Without a label the title falls back to a generic one and leaves out the quotation marks.
    EXPECT_EQ(cropSheetTitle(makeCropSheet("/g.wav", 20, 22, "", 40, 120, 180.0)), "Crop cue");
}

TEST(CropSheet, SpanStaysWithinTheRecording)
{
    // 3 - 8 would be negative and is held at 0, while the window's 3 - 2.5 = 0.5 needs no limit.
    const CropSheet early = makeCropSheet("/g.wav", 3, 4, "", 0, 120, 180.0);
    EXPECT_DOUBLE_EQ(early.bufStart, 0);
    EXPECT_DOUBLE_EQ(early.windowStart, 0.5);
    // Both ends meet the recording's length here: 179 + 8 = 187 and 179 + 2.5 = 181.5 each become
    // 180.
    const CropSheet late = makeCropSheet("/g.wav", 178, 179, "", 0, 120, 180.0);
    EXPECT_DOUBLE_EQ(late.bufEnd, 180);
    EXPECT_DOUBLE_EQ(late.windowEnd, 180);
    // With no known length there is no upper limit, so the span's end stays at 22 + 8 = 30.
    const CropSheet unreadable = makeCropSheet("/g.wav", 20, 22, "", 0, 120, std::nullopt);
    EXPECT_DOUBLE_EQ(unreadable.bufEnd, 30);
}

// 600 bins over [12, 30] (0.03 s each) with loud bins over `loud` seconds.
std::vector<float> cropLoadedSpan(const std::vector<std::pair<double, double>>& loud)
{
    std::vector<float> peaks(600, 0.0f);
    for (std::size_t b = 0; b < peaks.size(); ++b) {
        // The middle of the bin decides whether it is loud, so bin 0 is judged at 12.015 s and bin
        // 599 at 29.985 s.
        const double time = 12 + (static_cast<double>(b) + 0.5) * 0.03;
        for (const auto& [from, to] : loud)
            if (time >= from && time < to) peaks[b] = 0.8f;
    }
    return peaks;
}

struct FitCase {
    std::string label;
    // Loud stretches in seconds of the recording, start included and end excluded. They have to
    // lie within [12, 30] to have an effect.
    std::vector<std::pair<double, double>> loud;
    double windowStart;
    double windowEnd;
};

void PrintTo(const FitCase& value, std::ostream* out) { *out << value.label; }

class CropFitsTheWindow : public ::testing::TestWithParam<FitCase> {};

TEST_P(CropFitsTheWindow, ToTheQuietAroundTheSpeech)
{
    const CropSheet sheet = makeCropSheet("/g.wav", 20, 22, "", 0, 120, 180.0);
    // The fit leaves the sheet untouched and returns the window with its peaks. They reach the
    // sheet only through takeCropWaveform.
    const CropWaveform fitted = fitCropWindow(sheet, cropLoadedSpan(GetParam().loud));
    // Within one bin of the expected edge.
    EXPECT_NEAR(fitted.windowStart, GetParam().windowStart, 0.03);
    EXPECT_NEAR(fitted.windowEnd, GetParam().windowEnd, 0.03);
    // The fitted peaks are cut down to the window at the same 0.03 s per bin. From 18.72 to 22.86
    // s that is about 138 of the 600, and the slack covers rounding at both ends.
    EXPECT_NEAR(static_cast<double>(fitted.peaks.size()), (fitted.windowEnd - fitted.windowStart) / 0.03, 1.5);
}

// The search runs outwards from the cue's edges, so speech ending at 21 s still leaves the right
// edge at about 22.26, past the cue's end at 22. A 0.2 s gap is shorter than the 0.3 s of quiet
// needed to stop, so the left edge goes on to about 16.74. Where no quiet turns up, the span's
// first or last bin ends the search.
const FitCase kFitCases[] = {
    // Speech from 19 s to 22.6 s: the window reaches 0.3 s of quiet beyond it on each side.
    {"speech wider than the cue", {{19, 22.6}}, 18.72, 22.86},
    {"silence throughout is the cue and 0.3 s", {}, 19.74, 22.26},
    {"speech to the span's start without quiet", {{12, 21}}, 12.015, 22.26},
    {"speech to the span's end without quiet", {{21, 30}}, 19.74, 29.985},
    {"short quiet gaps do not stop the walk", {{17, 18.9}, {19.1, 22.6}}, 16.74, 22.86},
};

INSTANTIATE_TEST_SUITE_P(Cases, CropFitsTheWindow, ::testing::ValuesIn(kFitCases), selvy::test::LabelName{});

TEST(CropSheet, AnEmptyLoadShowsTwoAndAHalfSecondsAroundTheCue)
{
    CropSheet sheet = makeCropSheet("/g.wav", 1, 2, "", 0, 120, std::nullopt);
    // The handle moves after the sheet is made and before the waveform is taken, so a load that
    // set the handles back to the cue would lose this 1.2.
    sheet.trimStart = 1.2;
    // No peaks means nothing to fit, so the window is 1 - 2.5, held at 0, to 2 + 2.5 = 4.5.
    takeCropWaveform(sheet, fitCropWindow(sheet, {}));
    EXPECT_DOUBLE_EQ(sheet.windowStart, 0);
    EXPECT_DOUBLE_EQ(sheet.windowEnd, 4.5);
    EXPECT_TRUE(sheet.peaks.empty());
    EXPECT_DOUBLE_EQ(sheet.trimStart, 1.2) << "the load never moves a handle";
}

TEST(CropSheet, LoadsAGeneratedGuide)
{
    kestrova::testing::ScratchFolder dir("crop-sheet");
    const fs::path file = dir.path() / "guide.wav";
    fx::writeAudio(file, fx::bursts(40, {20.0}, 16000));
    CropSheet sheet = makeCropSheet(file, 19.9, 20.3, "CHORUS", 0, 120, recordingSeconds(file));
    // Loading must come before trimming, because trimCropSilence works on the peaks held in the
    // sheet and does nothing without them.
    takeCropWaveform(sheet, loadCropWaveform(sheet));
    ASSERT_FALSE(sheet.peaks.empty());
    EXPECT_LT(sheet.windowStart, 19.9);
    EXPECT_GT(sheet.windowEnd, 20.3);
    // The cue is 0.1 s wider than the sound on each side, so trimming draws both handles inwards.
    trimCropSilence(sheet);
    EXPECT_NEAR(sheet.trimStart, 20.0, 0.1);
    EXPECT_NEAR(sheet.trimEnd, 20.2, 0.1);
}

// ---- Grid -----------------------------------------------------------------------------------

TEST(CropSheet, BeatTicksMarkHalfBeatsAtTheSteadyTempo)
{
    // 120 BPM: two beats a second. The window [17.5, 19.5] starts at beat 40 − 5 = 35.
    CropSheet sheet = makeCropSheet("/g.wav", 20, 22, "", 40, 120, 180.0);
    // Two seconds at 120 BPM are four beats, or eight half beats. Counting the lines on both edges
    // gives nine ticks, 1/8 = 0.125 of the width apart, with every second one a whole beat.
    sheet.windowEnd = 19.5;
    const std::vector<CropTick> ticks = cropBeatTicks(sheet);
    ASSERT_EQ(ticks.size(), 9u);
    EXPECT_EQ(ticks[0], (CropTick{0, true}));
    EXPECT_EQ(ticks[1], (CropTick{0.125, false}));
    EXPECT_EQ(ticks[8], (CropTick{1, true}));

    // The left edge is now beat 35.25 and the first half beat is 35.5. That is 0.25 of the four
    // beats shown, or 0.0625 of the width, and it is not a whole beat.
    sheet.startBeat = 40.25;  // the window now starts a quarter beat in
    const std::vector<CropTick> shifted = cropBeatTicks(sheet);
    ASSERT_FALSE(shifted.empty());
    EXPECT_DOUBLE_EQ(shifted[0].fraction, 0.0625);
    EXPECT_FALSE(shifted[0].wholeBeat);

    sheet.bpm = 0;  // counts as 0.1 BPM: no line within two seconds but perhaps the first
    EXPECT_LE(cropBeatTicks(sheet).size(), 1u);
}

// ---- Trim silence and handles ---------------------------------------------------------------

struct TrimCase {
    std::string label;
    std::size_t bins;
    // Indices of the bins set to full level. Each must be below `bins`, since the test writes to
    // them without a check.
    std::vector<std::size_t> loud;
    // No value means the handles must stay on the cue.
    std::optional<std::pair<std::size_t, std::size_t>> crop;  ///< first bin, one past the last
};

void PrintTo(const TrimCase& value, std::ostream* out) { *out << value.label; }

class CropTrimSilence : public ::testing::TestWithParam<TrimCase> {};

TEST_P(CropTrimSilence, PullsTheHandlesToTheLoudPartWithAMargin)
{
    const TrimCase& c = GetParam();
    CropSheet sheet = makeCropSheet("/g.wav", 20, 22, "", 0, 120, 180.0);
    // The window is moved away from the cue at 20 to 22 s, so handles that were left alone can't
    // be mistaken for handles that were trimmed.
    sheet.windowStart = 10;
    // Each bin is 0.01 s wide, so bin 98 stands for 10.98 s.
    sheet.windowEnd = 10 + static_cast<double>(c.bins) * 0.01;
    sheet.peaks.assign(c.bins, 0.0f);
    for (const std::size_t b : c.loud) sheet.peaks[b] = 1.0f;
    trimCropSilence(sheet);
    if (!c.crop) {
        EXPECT_DOUBLE_EQ(sheet.trimStart, 20);
        EXPECT_DOUBLE_EQ(sheet.trimEnd, 22);
        return;
    }
    EXPECT_NEAR(sheet.trimStart, 10 + static_cast<double>(c.crop->first) * 0.01, 1e-9);
    EXPECT_NEAR(sheet.trimEnd, 10 + static_cast<double>(c.crop->second) * 0.01, 1e-9);
}

// The start is the first loud bin less the margin, and the end is one past the last loud bin plus
// the margin: 100 - 2 = 98 and 200 + 1 + 2 = 203. The margin follows the number of bins, and a
// single loud bin is too little to trim to.
const TrimCase kTrimCases[] = {
    {"450 bins keep 2 bins of margin", 450, {100, 200}, std::pair<std::size_t, std::size_t>{98, 203}},
    {"150 bins keep 1 bin of margin", 150, {40, 60}, std::pair<std::size_t, std::size_t>{39, 62}},
    {"the margin stops at the first and last bin", 150, {0, 149}, std::pair<std::size_t, std::size_t>{0, 150}},
    {"one loud bin changes nothing", 150, {40}, std::nullopt},
    {"silence changes nothing", 150, {}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, CropTrimSilence, ::testing::ValuesIn(kTrimCases), selvy::test::LabelName{});

TEST(CropSheet, TrimWithoutPeaksChangesNothing)
{
    CropSheet sheet = makeCropSheet("/g.wav", 20, 22, "", 0, 120, 180.0);
    trimCropSilence(sheet);
    EXPECT_EQ(cropResult(sheet), (std::vector<double>{20, 22}));
}

TEST(CropSheet, HandlesStayApartAndWithinTheWindow)
{
    CropSheet sheet = makeCropSheet("/g.wav", 20, 22, "", 0, 120, 180.0);  // window [17.5, 24.5]
    // Position 650 of 700 across a 7 s window is 17.5 + 6.5 = 24.0 s. The start handle has to stay
    // 0.05 s before the end at 22, so it stops at 21.95.
    dragCropHandle(sheet, true, 650, 700);  // at 24.0, past the end handle
    EXPECT_NEAR(sheet.trimStart, 21.95, 1e-9);
    // The drags build on each other: the end handle is held 0.05 s after the 21.95 set above,
    // which brings it to 22.0.
    dragCropHandle(sheet, false, 0, 700);  // before the start handle
    EXPECT_NEAR(sheet.trimEnd, 22.0, 1e-9);
    dragCropHandle(sheet, false, 900, 700);  // beyond the right edge
    EXPECT_DOUBLE_EQ(sheet.trimEnd, 24.5);
    dragCropHandle(sheet, true, -40, 700);  // beyond the left edge
    EXPECT_DOUBLE_EQ(sheet.trimStart, 17.5);
    // (21 - 17.5) / 7 = 0.5. Fractions are measured across the window, not the loaded span.
    EXPECT_DOUBLE_EQ(cropFraction(sheet, 21), 0.5);
}

TEST(CropSheet, PlaysAtLeastAShortMoment)
{
    CropSheet sheet = makeCropSheet("/g.wav", 20, 20.01, "", 0, 120, 180.0);
    // The crop is only 0.01 s long, so the lower limit of 0.05 s applies. Once the end moves to 21
    // s, the real length of one second is used.
    EXPECT_DOUBLE_EQ(cropPlaySeconds(sheet), 0.05);
    sheet.trimEnd = 21;
    EXPECT_DOUBLE_EQ(cropPlaySeconds(sheet), 1);
}

}  // namespace
}  // namespace kestrova::sections

namespace kestrova::sections {
namespace {

// ---- Use crop -------------------------------------------------------------------------------

class UseCrop : public ::testing::Test {
protected:
    void SetUp() override
    {
        guide = dir.path() / "Guide.wav";
        fx::writeAudio(guide, fx::bursts(30, {20.0}, 16000));
        userLibrary = dir.path() / "User Library";
        fs::create_directories(userLibrary);
        // Creates the family that crop() names, in the library folder made just above.
        selvy::GuidePack::createFamily("Anna", userLibrary);
    }
    // Builds a request that should succeed, which the tests then spoil one field at a time. The
    // paths are filled in by SetUp, so it can't be used before that.
    CueCropRecording crop(double start, double end) const { return {guide, start, end, "CHORUS", "Anna", userLibrary}; }

    kestrova::testing::ScratchFolder dir{"use-crop"};
    fs::path guide;
    fs::path userLibrary;
};

TEST_F(UseCrop, StoresTheCropAsTheFamilysOwnRecording)
{
    // A save has three outcomes: `stored` holds the new file, `problem` holds a message, or
    // neither is set because the request was ignored.
    const CueCropSaved saved = saveCueCrop(crop(19.9, 20.3));
    ASSERT_FALSE(saved.problem) << *saved.problem;
    ASSERT_TRUE(saved.stored);
    EXPECT_TRUE(fs::is_regular_file(*saved.stored));
    // The file goes into the _Imported folder and takes the cue's name as its own, without the
    // extension.
    EXPECT_EQ(saved.stored->parent_path().filename(), "_Imported");
    EXPECT_EQ(saved.stored->stem(), "CHORUS");
    const std::optional<double> seconds = recordingSeconds(*saved.stored);
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 0.4, 0.01);
}

TEST_F(UseCrop, ACropShorterThanASliceIsStoredAsTheShortestSlice)
{
    // Over 0.01 s is taken in, but a cue recording is never cut shorter than 0.02 s.
    const CueCropSaved saved = saveCueCrop(crop(19.99, 20.005));
    ASSERT_FALSE(saved.problem) << *saved.problem;
    ASSERT_TRUE(saved.stored);
    const std::optional<double> seconds = recordingSeconds(*saved.stored);
    ASSERT_TRUE(seconds);
    // The crop asked for is 0.015 s, between the two limits, so it is lengthened rather than
    // refused.
    EXPECT_NEAR(*seconds, 0.02, 0.001);
}

TEST_F(UseCrop, StoresNothingWithoutACueNameOrVoiceOrForATinyCrop)
{
    CueCropRecording unnamed = crop(19.9, 20.3);
    unnamed.cueName.clear();
    CueCropRecording voiceless = crop(19.9, 20.3);
    voiceless.family.clear();
    // The last request is 0.005 s long, under the 0.01 s minimum. All three count as nothing to
    // do, not as failures, so no message is expected.
    for (const CueCropRecording& request : {unnamed, voiceless, crop(20, 20.005)}) {
        const CueCropSaved saved = saveCueCrop(request);
        EXPECT_FALSE(saved.stored);
        EXPECT_FALSE(saved.problem);
    }
}

TEST_F(UseCrop, ACropPastTheEndOrAnUnreadableRecordingNamesTheFile)
{
    CueCropRecording unreadable = crop(1, 2);
    unreadable.recording = dir.path() / "text.wav";
    kestrova::testing::writeFileBytes(unreadable.recording, "no audio");
    // The recording is 30 s long, so 31 to 32 s has nothing to cut. Unlike an incomplete request,
    // this sets a problem, and its text must contain the recording's path.
    for (const CueCropRecording& request : {crop(31, 32), unreadable}) {
        const CueCropSaved saved = saveCueCrop(request);
        EXPECT_FALSE(saved.stored);
        ASSERT_TRUE(saved.problem);
        EXPECT_NE(saved.problem->find(request.recording.string()), std::string::npos) << *saved.problem;
    }
}

TEST(UseCropJob, TheCueTakesTheCropAndBecomesTheUsers)
{
    ConvertJob job;
    GuideCue cue;
    cue.label = "CHORUS";
    cue.beat = storedBeat(40);
    cue.start = storedSeconds(20);
    cue.end = storedSeconds(22);
    cue.source = "audio";
    // The job's list is empty, so the cue is added. Its source changes from "audio" to "user" on
    // the way in.
    EXPECT_TRUE(applyCueCrop(job, cue, 19.9, 20.3)) << "a cue made for the crop is added";
    ASSERT_EQ(job.guideCues.size(), 1u);
    EXPECT_DOUBLE_EQ(job.guideCues[0].start.value(), 19.9);
    EXPECT_DOUBLE_EQ(job.guideCues[0].end.value(), 20.3);
    EXPECT_EQ(job.guideCues[0].source, "user");
    // The same cue again updates the entry already there, so the list still holds one.
    EXPECT_TRUE(applyCueCrop(job, cue, 19.8, 20.4));
    ASSERT_EQ(job.guideCues.size(), 1u);
    EXPECT_DOUBLE_EQ(job.guideCues[0].start.value(), 19.8);
    // At 0.005 s the crop is too short: the call returns false and the earlier times remain.
    EXPECT_FALSE(applyCueCrop(job, cue, 20, 20.005));
    EXPECT_DOUBLE_EQ(job.guideCues[0].start.value(), 19.8);
}

TEST(UseCropJob, TheCueTakesTheNameTypedForItAndANewOneGoesInByBeat)
{
    const auto heard = [](double beat, const char* label) {
        GuideCue cue;
        cue.label = label;
        cue.beat = storedBeat(beat);
        // Half a second per beat is 120 BPM, so beat 24 starts at 12 s.
        cue.start = storedSeconds(beat / 2);
        cue.end = storedSeconds(beat / 2 + 1);
        cue.source = "speech";
        cue.score = 0.5f;
        return cue;
    };
    const auto labels = [](const ConvertJob& song) {
        std::vector<std::string> list;
        for (const GuideCue& cue : song.guideCues) list.push_back(cue.label);
        return list;
    };
    ConvertJob job;
    // The beats are out of order on purpose, so an update that also sorted the list would show up
    // in the order of the labels.
    job.guideCues = {heard(40, "CHORUS"), heard(8, "INTRO"), heard(24, "VERSE")};

    // A detected cue cropped under another name speaks that name; it stays where it is in the
    // list, and keeps its beat and score.
    GuideCue renamed = job.guideCues[2];
    // The copy keeps the cue's id, so the entry is still found although its label differs. The
    // spaces around the typed name are removed before it is stored.
    renamed.label = "  BRIDGE ";
    ASSERT_TRUE(applyCueCrop(job, renamed, 11.9, 12.4));
    EXPECT_EQ(labels(job), (std::vector<std::string>{"CHORUS", "INTRO", "BRIDGE"}));
    EXPECT_EQ(job.guideCues[2].source, "user");
    EXPECT_DOUBLE_EQ(job.guideCues[2].beat.beats(), 24);
    EXPECT_FLOAT_EQ(job.guideCues[2].score, 0.5f);

    // A cue made at the playhead joins the list by its beat, after a cue on the same beat.
    job.guideCues = {heard(8, "INTRO"), heard(24, "VERSE"), heard(40, "CHORUS")};
    // The new cue shares beat 24 with VERSE, so its place at index 2 shows that a tie puts the
    // newcomer second.
    GuideCue made = heard(24, " HITS");
    made.source = "user";
    made.score = 0;
    ASSERT_TRUE(applyCueCrop(job, made, 12.1, 12.6));
    EXPECT_EQ(labels(job), (std::vector<std::string>{"INTRO", "VERSE", "HITS", "CHORUS"}));
    // The added entry keeps the id of the cue passed in, so a later crop of `made` can find it
    // again.
    EXPECT_EQ(job.guideCues[2].id, made.id);
    EXPECT_DOUBLE_EQ(job.guideCues[2].start.value(), 12.1);
}

}  // namespace
}  // namespace kestrova::sections
