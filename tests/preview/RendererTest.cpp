// The click and guide renderers: pads placed so their loudest point lands on the beat, pitched by
// resampling, clipped; guide samples placed unchanged; temporary files that go with their owner.
#include "preview/Mixdown.h"

#include "audio/AudioFile.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

namespace kestrova::preview {
namespace {

namespace fs = std::filesystem;

/// Samples by file name, counting how often each is asked for; unknown files do not decode.
struct FakeSamples {
    std::map<fs::path, std::shared_ptr<const std::vector<float>>> files;
    // Held through a shared pointer so that the copy captured by the source counts into the same
    // map the test reads after the render.
    std::shared_ptr<std::map<fs::path, int>> asked = std::make_shared<std::map<fs::path, int>>();
    SampleSource source() const
    {
        // Captures copies, not the object itself, so the source stays usable after this struct is
        // gone. The samples are shared, not duplicated.
        return [files = files, asked = asked](const fs::path& file) -> std::shared_ptr<const std::vector<float>> {
            ++(*asked)[file];
            const auto found = files.find(file);
            return found == files.end() ? nullptr : found->second;
        };
    }
};

/// A click sample of 2,000 samples: a low plateau with a sharp peak of `peak` at index 440 (10 ms).
std::shared_ptr<const std::vector<float>> clickSample(float peak)
{
    std::vector<float> x(2000, 0.05f);
    // A triangle that falls by a tenth of the peak per sample: index 439 holds 0.9 × peak, while
    // 430 and 450 hold exactly 0, below the plateau around them.
    for (int i = 430; i <= 450; ++i) x[static_cast<size_t>(i)] = peak * (1.0f - static_cast<float>(std::abs(i - 440)) / 10.0f);
    return std::make_shared<const std::vector<float>>(std::move(x));
}

/// The frames louder than `threshold` that are louder than both neighbours, with their values.
std::map<int64_t, float> peaks(const MonoBuffer& buffer, float threshold = 0.1f)
{
    // Frames outside the buffer count as 0, so a peak on the first or last frame is found. Using >
    // before and >= after reports two equal top samples once, at the earlier frame.
    std::map<int64_t, float> found;
    for (int64_t i = 0; i < buffer.frames(); ++i) {
        const float v = buffer.samples[static_cast<size_t>(i)];
        const float before = i > 0 ? buffer.samples[static_cast<size_t>(i - 1)] : 0;
        const float after = i + 1 < buffer.frames() ? buffer.samples[static_cast<size_t>(i + 1)] : 0;
        if (v > threshold && v > before && v >= after) found[i] = v;
    }
    return found;
}

// Names the pulses to leave silent, not those to play: tests that pass it expect a bar to sound
// its accent alone.
const std::set<std::string> onlyAccents{"QUARTER", "EIGHTH", "SIXTEENTH"};

TEST(PadRender, PutsEachPadsLoudestPointOnItsBeat)
{
    FakeSamples fake{{{"/pads/accent.wav", clickSample(0.8f)}, {"/pads/quarter.wav", clickSample(0.5f)}}};
    // Two bars of four beats, starting at 0 s and 2 s. A beat of 0.5 s is 22,050 frames, which
    // gives the eight frames expected below.
    const std::vector<ClickBar> bars{{0, 4, 4, 0.5}, {2, 4, 4, 0.5}};
    const auto out = renderPadNotes(bars, {{36, "/pads/accent.wav"}, {37, "/pads/quarter.wav"}}, {}, {"SIXTEENTH"}, 4, 4,
                                    fake.source());
    ASSERT_TRUE(out);
    // The buffer runs 0.6 s past the 4 s asked for. The cast must truncate here as in the
    // renderer: 4.6 has no exact double, so the product falls just short of 202,860 and gives
    // 202,859.
    EXPECT_EQ(out->frames(), static_cast<int64_t>(4.6 * 44100));
    // The first accent cannot start before frame 0, so it sounds 440 frames late; every other note
    // lands exactly on its beat.
    const std::map<int64_t, float> expected{{440, 0.72f},    {22050, 0.45f},  {44100, 0.45f},  {66150, 0.45f},
                                            {88200, 0.72f},  {110250, 0.45f}, {132300, 0.45f}, {154350, 0.45f}};
    // The threshold lies above the 0.05 plateau and below the quarter's 0.45, so only the notes'
    // own peaks are found. Notes play at 0.9 of their sample: 0.8 becomes 0.72 and 0.5 becomes
    // 0.45.
    const auto found = peaks(*out, 0.2f);
    // Comparing the sizes first catches extra notes, which the loop over the expected frames would
    // not notice.
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [frame, value] : expected) {
        ASSERT_TRUE(found.contains(frame)) << frame;
        EXPECT_NEAR(found.at(frame), value, 1e-5) << frame;
    }
}

struct PitchCase {
    std::string label;
    int semitones = 0;
    // The playback speed that goes with the semitones, 2^(semitones / 12): 12 gives 2 and -12
    // gives 0.5.
    double rate = 1;
};
void PrintTo(const PitchCase& c, std::ostream* out) { *out << c.label; }

class PadPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(PadPitch, ChangesSpeedAndKeepsTheOnsetOnTheBeat)
{
    FakeSamples fake{{{"/pads/accent.wav", clickSample(1.0f)}}};
    // The bar starts at 1 s to leave room for the lead-in before the beat. The peak lies 440
    // frames into the sample at normal speed, 220 an octave up and 880 an octave down, so no start
    // is cut off at frame 0.
    const auto out = renderPadNotes({{1, 4, 4, 0.5}}, {{36, "/pads/accent.wav"}}, {{36, GetParam().semitones}}, onlyAccents, 3,
                                    3, fake.source());
    ASSERT_TRUE(out);
    const auto found = peaks(*out, 0.5f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, 44100);
    int64_t first = -1;
    int64_t last = -1;
    for (int64_t i = 0; i < out->frames(); ++i)
        if (out->samples[static_cast<size_t>(i)] != 0.0f) {
            if (first < 0) first = i;
            last = i;
        }
    // Measured from the first to the last frame that is not 0, because the click has zeros inside
    // it. The 2,000 samples span 1,999 steps: about 1,000 frames at rate 2 and 3,998 at rate 0.5,
    // give or take the rounding at both ends.
    EXPECT_NEAR(static_cast<double>(last - first + 1), 1999 / GetParam().rate, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Table, PadPitch,
                         ::testing::Values(PitchCase{"unchanged", 0, 1}, PitchCase{"octave up", 12, 2},
                                           PitchCase{"octave down", -12, 0.5}),
                         selvy::test::LabelName{});

TEST(PadRender, ClipsLoudNotesOnOneBeatInsteadOfWrapping)
{
    FakeSamples fake{{{"/pads/accent.wav", clickSample(1.0f)}}};
    // Three accents on one beat add up to 3 × 0.9 = 2.7, well past full scale.
    const std::vector<ClickBar> sameBeat(3, ClickBar{1, 4, 4, 0.5});
    const auto out = renderPadNotes(sameBeat, {{36, "/pads/accent.wav"}}, {}, onlyAccents, 2, 2, fake.source());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->samples[44100], 1.0f);
    for (float v : out->samples) ASSERT_LE(std::fabs(v), 1.0f);
}

struct LastNoteCase {
    std::string label;
    double maxSec = 0;
    bool sounds = false;
};
void PrintTo(const LastNoteCase& c, std::ostream* out) { *out << c.label; }

class PadLastNote : public ::testing::TestWithParam<LastNoteCase> {};

TEST_P(PadLastNote, SoundsOnlyWithinATenthOfAMillisecondOfTheEnd)
{
    FakeSamples fake{{{"/pads/accent.wav", clickSample(1.0f)}}};
    // The duration stays at 3 s and only the limit for note starts varies, so frame 44,100 exists
    // in each case, whether the note sounds or not.
    const auto out = renderPadNotes({{1, 4, 4, 0.5}}, {{36, "/pads/accent.wav"}}, {}, onlyAccents, 3, GetParam().maxSec,
                                    fake.source());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->samples[44100] > 0.5f, GetParam().sounds);
}

// The note is due at 1 s and may start up to 0.0001 s after the limit: 0.99991 + 0.0001 reaches
// 1.00001 and it sounds, 0.99989 + 0.0001 stops at 0.99999 and it does not.
INSTANTIATE_TEST_SUITE_P(Table, PadLastNote,
                         ::testing::Values(LastNoteCase{"well before the end", 2, true},
                                           LastNoteCase{"just within the tolerance", 0.99991, true},
                                           LastNoteCase{"just past the tolerance", 0.99989, false}),
                         selvy::test::LabelName{});

struct NoPadCase {
    std::string label;
    std::vector<ClickBar> bars;
    PadSamples samples;
    double dur = 0;
};
void PrintTo(const NoPadCase& c, std::ostream* out) { *out << c.label; }

class PadRenderRefuses : public ::testing::TestWithParam<NoPadCase> {};

TEST_P(PadRenderRefuses, AnswersNoBuffer)
{
    FakeSamples fake{{{"/pads/accent.wav", clickSample(1.0f)}}};
    EXPECT_FALSE(renderPadNotes(GetParam().bars, GetParam().samples, {}, {}, GetParam().dur, 10, fake.source()));
}

// This bar and the pad below are usable as they are, so each row is refused for the one thing it
// changes.
const std::vector<ClickBar> oneBar{{0, 4, 4, 0.5}};
const PadSamples accentOnly{{36, "/pads/accent.wav"}};
INSTANTIATE_TEST_SUITE_P(
    Table, PadRenderRefuses,
    ::testing::Values(NoPadCase{"no bars", {}, accentOnly, 2}, NoPadCase{"zero duration", oneBar, accentOnly, 0},
                      NoPadCase{"negative duration", oneBar, accentOnly, -1},
                      NoPadCase{"duration not a number", oneBar, accentOnly, std::nan("")},
                      NoPadCase{"infinite duration", oneBar, accentOnly, std::numeric_limits<double>::infinity()},
                      NoPadCase{"duration past a 32 bit frame count", oneBar, accentOnly, 1e6},
                      NoPadCase{"no pad decodes", oneBar, {{36, "/pads/missing.wav"}}, 2},
                      NoPadCase{"no pads", oneBar, {}, 2}),
    selvy::test::LabelName{});

// A pad that decodes but is too short still yields a buffer, all zeros, unlike a pad that does not
// decode, which yields none when no other pad does.
TEST(PadRender, LeavesSilentAPadWithTooFewSamples)
{
    FakeSamples fake{{{"/pads/one.wav", std::make_shared<const std::vector<float>>(1, 1.0f)}}};
    const auto out = renderPadNotes({{0, 4, 4, 0.5}}, {{36, "/pads/one.wav"}}, {}, {}, 2, 2, fake.source());
    ASSERT_TRUE(out);
    for (float v : out->samples) ASSERT_EQ(v, 0.0f);
}

// --- Guide schedules ---------------------------------------------------------------------------

TEST(SampleSchedule, PlacesSamplesUnchangedAndDecodesEachFileOnce)
{
    // These values are exact in binary, and so are their sums, so the results can be compared for
    // equality.
    const auto cue = std::make_shared<const std::vector<float>>(std::vector<float>{0.25f, 0.5f, 0.75f});
    FakeSamples fake{{{"/cues/one.wav", cue}}};
    // Covers an entry before the start, which is moved to frame 0, two on the same frame, a file
    // that does not decode, which is skipped without failing the render, and one at the very end.
    const std::vector<ScheduledSample> schedule{{-3, "/cues/one.wav"}, {1, "/cues/one.wav"}, {1, "/cues/one.wav"},
                                                {1, "/cues/missing.wav"}, {3, "/cues/one.wav"}};
    const auto out = renderSampleSchedule(schedule, 1, fake.source());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->frames(), 3 * 44100);
    EXPECT_EQ(std::vector<float>(out->samples.begin(), out->samples.begin() + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 0}));
    // Two entries on one frame add up and clip; an entry at the buffer's end adds nothing.
    EXPECT_EQ(std::vector<float>(out->samples.begin() + 44100, out->samples.begin() + 44104),
              (std::vector<float>{0.5f, 1.0f, 1.0f, 0}));
    // Four entries name this file, yet it is asked for once. at() throws for a file that was never
    // asked for, so the next line also proves that the missing one was tried.
    EXPECT_EQ(fake.asked->at("/cues/one.wav"), 1);
    EXPECT_EQ(fake.asked->at("/cues/missing.wav"), 1);
}

TEST(SampleSchedule, KeepsTheTailOfASampleThatStartsNearTheEnd)
{
    FakeSamples fake{{{"/cues/one.wav", std::make_shared<const std::vector<float>>(10, 0.5f)}}};
    const auto out = renderSampleSchedule({{2.99999, "/cues/one.wav"}}, 1, fake.source());
    ASSERT_TRUE(out);
    // The last frame holds 0.5 only if the sample sounds right up to the buffer's end. It would be
    // 0 if an entry this late were dropped because its ten samples do not fit.
    EXPECT_EQ(out->samples.back(), 0.5f);
}

TEST(SampleSchedule, RefusesAnEmptyScheduleOrAnUnusableDuration)
{
    FakeSamples fake{{{"/cues/one.wav", std::make_shared<const std::vector<float>>(10, 0.5f)}}};
    EXPECT_FALSE(renderSampleSchedule({}, 1, fake.source()));
    for (double duration : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e6})
        EXPECT_FALSE(renderSampleSchedule({{0, "/cues/one.wav"}}, duration, fake.source())) << duration;
}

// --- Temporary files ---------------------------------------------------------------------------

TEST(TemporaryRender, HoldsTheWholeBufferAndGoesWithItsLastOwner)
{
    MonoBuffer buffer;
    buffer.samples = {0.0f, 0.5f, -0.25f, 1.0f};
    auto file = writeTemporaryRender(buffer, "click");
    ASSERT_TRUE(file);
    // Kept as a copy because the path is still checked after the last owner has gone.
    const fs::path path = file->path();
    EXPECT_EQ(path.parent_path(), fs::temp_directory_path());
    EXPECT_TRUE(std::regex_match(path.filename().string(),
                                 std::regex("ks12-click-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.caf")))
        << path;
    selvy::AudioFile audio = selvy::AudioFile::open(path);
    EXPECT_EQ(audio.channels(), 1);
    EXPECT_EQ(audio.sampleRate(), 44100);
    // Room for more than was written, so that a result of 4 shows the file ends there.
    std::vector<float> read(8);
    EXPECT_EQ(audio.read(read.data(), 8), 4);
    read.resize(4);
    EXPECT_EQ(read, buffer.samples);
    // Ownership is shared: the file must survive the first reset and be deleted by the second.
    auto secondOwner = file;
    file.reset();
    EXPECT_TRUE(fs::exists(path));
    secondOwner.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_NE(writeTemporaryRender(buffer, "guide")->path(), path);
}

TEST(TemporaryRender, TakesOnlyPlainWordsAsTags)
{
    const MonoBuffer buffer{{0.5f}};
    // The tag becomes part of the file name, so separators and dots that could lead out of the
    // temporary folder are refused, as are capitals, spaces and an empty tag. The buffer is valid,
    // which leaves the tag as the only cause.
    for (const char* tag : {"", "../click", "Click", "click guide", "a/b"}) EXPECT_FALSE(writeTemporaryRender(buffer, tag)) << tag;
}

}  // namespace
}  // namespace kestrova::preview
