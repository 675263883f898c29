// Reading a stretch of a recording: the read position moved to a frame (a jump where the format
// allows, else decoding up to it) and the first channel's peaks over a span, which is all the
// crop sheet and the bar-1 picker read of a long recording.
#include "audio/AudioFile.h"
#include "audio/SpanPeaks.h"

#include "fixtures/AudioFixtures.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace selvy {
namespace {

namespace fs = std::filesystem;

struct SkipFormat {
    std::string label;
    std::string extension;
};

void PrintTo(const SkipFormat& value, std::ostream* out) { *out << value.label; }

class AudioFileSkipTo : public ::testing::TestWithParam<SkipFormat> {};

TEST_P(AudioFileSkipTo, ReadsOnFromTheFrameOrSaysTheFileEndedBefore)
{
    // Two seconds: silence, then from 1 s a tone.
    test::TempDir dir;
    const fs::path file = dir / ("span." + GetParam().extension);
    fixtures::Signal signal = fixtures::silence(2, 16000);
    const fixtures::Signal tone = fixtures::tone(1, 440, 16000);
    std::copy(tone.samples.begin(), tone.samples.end(), signal.samples.begin() + 16000);
    fixtures::writeAudio(file, signal);

    AudioFile audio = AudioFile::open(file);
    ASSERT_TRUE(audio.skipTo(static_cast<int64_t>(audio.sampleRate() * 1.1)));
    std::vector<float> frames(static_cast<size_t>(800 * audio.channels()));
    ASSERT_EQ(audio.read(frames.data(), 800), 800);
    float loudest = 0;
    for (const float sample : frames) loudest = std::max(loudest, std::fabs(sample));
    EXPECT_GT(loudest, 0.3f) << "the tone after 1 s, not the silence before it";

    AudioFile again = AudioFile::open(file);
    EXPECT_FALSE(again.skipTo(static_cast<int64_t>(again.sampleRate() * 5)));
    EXPECT_EQ(again.read(frames.data(), 800), 0);
}

const SkipFormat kSkipFormats[] = {{"wav jumps", "wav"}, {"m4a decodes its way", "m4a"}};

INSTANTIATE_TEST_SUITE_P(Formats, AudioFileSkipTo, ::testing::ValuesIn(kSkipFormats), test::LabelName{});

TEST(SpanPeaks, ASpanRunningPastTheEndGivesWhatTheFileHolds)
{
    test::TempDir dir;
    const fs::path file = dir / "short.wav";
    fixtures::writeAudio(file, fixtures::tone(1, 440, 1000));
    // 0.5 s of the span lies in the file: 500 frames, fewer than twice the bins, one value each.
    EXPECT_EQ(audio::spanPeaks(file, 300, 0.5, 2.5).size(), 500u);
    EXPECT_TRUE(audio::spanPeaks(file, 300, 1.5, 2.5).empty());
    EXPECT_TRUE(audio::spanPeaks(file, 300, 2.0, 1.0).empty());
}

}  // namespace
}  // namespace selvy
