#include "audio/StemProbe.h"

#include "fixtures/AudioFixtures.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// A silent mono (or stereo) signal with single loud samples at the given frames, on `channel`.
fixtures::Signal spikes(size_t frames, const std::vector<size_t>& at, double rate = 44100, int channels = 1, int channel = 0)
{
    fixtures::Signal signal = fixtures::silence(static_cast<double>(frames) / rate, rate, channels);
    signal.samples.resize(frames * static_cast<size_t>(channels));
    for (size_t frame : at) signal.samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)] = 0.9f;
    return signal;
}

}  // namespace

TEST(StemProbe, InfoReadsDurationAndRateOfEveryStemFormat)
{
    struct Case {
        const char* name;
        double rate;
        double tolerance;
    };
    const Case cases[] = {{"a.wav", 44100, 0}, {"b.aiff", 48000, 0}, {"c.flac", 96000, 0}, {"d.mp3", 44100, 0.001}, {"e.m4a", 48000, 0.001}};
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::writeAudio(dir / c.name, fixtures::tone(2.0, 220, c.rate, 2));
        const auto info = StemProbe::info(dir / c.name);
        ASSERT_TRUE(info);
        EXPECT_NEAR(info->duration, 2.0, c.tolerance + 1e-9);
        EXPECT_EQ(info->sampleRate, c.rate);
        const auto decoded = StemProbe::infoSync(dir / c.name);
        ASSERT_TRUE(decoded);
        EXPECT_NEAR(*decoded, 2.0, c.tolerance + 1e-9);
    }
}

TEST(StemProbe, FilesThatCannotBeMeasuredGiveNothing)
{
    test::TempDir dir;
    test::writeBytes(dir / "readme.wav", "RIFF but not really");
    fixtures::writeAudio(dir / "empty.wav", fixtures::silence(0));
    for (const char* name : {"readme.wav", "missing.m4a", "empty.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(StemProbe::info(dir / name));
        EXPECT_FALSE(StemProbe::infoSync(dir / name));
        EXPECT_FALSE(StemProbe::peaks(dir / name, 0.12f, 0.05));
    }
}

TEST(StemProbe, InfoSyncDividesFramesByRate)
{
    test::TempDir dir;
    fixtures::writeAudio(dir / "ten.wav", fixtures::silence(10, 48000));
    EXPECT_EQ(StemProbe::infoSync(dir / "ten.wav"), 10.0);
}

TEST(StemProbe, PeaksFindTheLastClickOfAClickStem)
{
    test::TempDir dir;
    const TempoMap tempo = TempoMap::constant(120);
    fixtures::writeAudio(dir / "click.wav", fixtures::clicks(3.2, tempo));
    // Clicks every half second from 0: the last one starts at 3.0 s, inside the window of
    // 2,205 frames that begins at frame 132,300.
    const auto last = StemProbe::peaks(dir / "click.wav", 0.12f, 0.05);
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(*last, 132300.0 / 44100);
    EXPECT_EQ(StemProbe::peaksAsync(InlineExecutor(), dir / "click.wav", 0.12f, 0.05).get(), last);
    EXPECT_EQ(StemProbe::peaksAsync(ThreadExecutor(), dir / "click.wav", 0.12f, 0.05).get(), last);
}

TEST(StemProbe, PeaksNeverCompareAgainstSilence)
{
    test::TempDir dir;
    fixtures::writeAudio(dir / "silent.wav", fixtures::silence(1));
    fixtures::writeAudio(dir / "right.wav", spikes(44100, {22050}, 44100, 2, 1));
    fixtures::writeAudio(dir / "one.wav", spikes(44100, {22050}));
    EXPECT_FALSE(StemProbe::peaks(dir / "silent.wav", 0.12f, 0.05));
    EXPECT_FALSE(StemProbe::peaks(dir / "right.wav", 0.12f, 0.05)) << "only the first channel counts";
    EXPECT_FALSE(StemProbe::peaks(dir / "one.wav", 1.0f, 0.05)) << "no window is louder than the loudest";
    EXPECT_FALSE(StemProbe::peaks(dir / "one.wav", 0.12f, std::nan(""))) << "a window that is no length";
    EXPECT_TRUE(StemProbe::peaks(dir / "one.wav", 0.99f, 0.05));
}

TEST(StemProbe, PeakWindowsNeverSpanTheReadersChunks)
{
    // 262,144 frames per chunk at 2,205 frames per window: 118 whole windows, then one of
    // 1,954 frames starting at 260,190; the next chunk's first window starts at 262,144.
    struct Case {
        size_t spike;
        double window;
        double expectedStart;
    };
    const Case cases[] = {
        {262143, 0.05, 260190},
        {262144, 0.05, 262144},
        {262150, 10.0, 262144},  // a window longer than a chunk measures as the chunk
        {1000, 0.00001, 1000},   // shorter than a frame: windows of one frame
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spike);
        const auto file = dir / ("spike" + std::to_string(c.spike) + ".wav");
        fixtures::writeAudio(file, spikes(300000, {10, c.spike}));
        EXPECT_EQ(StemProbe::peaks(file, 0.12f, c.window), c.expectedStart / 44100);
    }
}

TEST(StemProbe, PeaksOfADamagedFileAnswerFromWhatWasRead)
{
    test::TempDir dir;
    const auto file = dir / "cut.wav";
    fixtures::writeAudio(file, spikes(4 * 44100, {44100, 3 * 44100}));
    // Keep the header (which still promises four seconds) and two seconds of samples.
    fs::resize_file(file, 44 + 2 * 44100 * 2);
    EXPECT_EQ(StemProbe::peaks(file, 0.12f, 0.05), 44100.0 / 44100);
}

}  // namespace selvy
