// The previewer that auditions recordings: which frames a play sounds, that only that stretch is
// decoded and brought to the mixer's rate, and that a newer play or a stop wins over a stretch
// still decoding.
#include "preview/AudioPreviewer.h"

#include "fixtures/AudioFixtures.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <limits>

#include <unistd.h>

namespace {

using namespace kestrova::preview;
namespace fs = std::filesystem;

// A stretch is a first frame and a frame count, both cut to whole frames, with the count limited
// to what the file has left. Nine seconds in at 44100 is frame 396900, so of the 264600 frames
// that six seconds ask for, only 441000 - 396900 = 44100 remain.
TEST(AudioPreviewerStretch, FramesFollowTheStartDurationAndEndOfTheFile)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The shortest stretch is 0.02 s, which is 882 frames at 44100 and 960 at 48000; zero,
    // negative and NaN durations all get it. A NaN start counts as 0. Infinity differs by place:
    // as a duration it runs to the end, as a start it lies past it.
    const struct {
        const char* label;
        double start;
        double duration;
        double rate;
        // Zero means the length is unknown, so the count is not limited.
        int64_t fileFrames;
        std::optional<AudioPreviewer::Stretch> stretch;
    } cases[] = {
        {"six seconds from the start", 0, 6, 44100, 441000, AudioPreviewer::Stretch{0, 264600}},
        {"a negative start plays from the beginning", -3, 1, 44100, 441000, AudioPreviewer::Stretch{0, 44100}},
        {"a start that is no number", nan, 1, 44100, 441000, AudioPreviewer::Stretch{0, 44100}},
        {"no duration plays the shortest stretch", 1, 0, 44100, 441000, AudioPreviewer::Stretch{44100, 882}},
        {"a negative duration too", 1, -5, 44100, 441000, AudioPreviewer::Stretch{44100, 882}},
        {"a duration that is no number too", 1, nan, 48000, 480000, AudioPreviewer::Stretch{48000, 960}},
        {"a fraction of a frame is dropped", 0.00001, 0.1, 44100, 441000, AudioPreviewer::Stretch{0, 4410}},
        {"past the rest plays to the end", 9, 6, 44100, 441000, AudioPreviewer::Stretch{396900, 44100}},
        {"an endless duration plays to the end", 9, inf, 44100, 441000, AudioPreviewer::Stretch{396900, 44100}},
        {"a start at the end plays nothing", 10, 1, 44100, 441000, std::nullopt},
        {"a start past the end plays nothing", 11, 1, 44100, 441000, std::nullopt},
        {"an endless start plays nothing", inf, 1, 44100, 441000, std::nullopt},
        {"no rate plays nothing", 0, 1, 0, 441000, std::nullopt},
        {"an unknown length plays what is asked", 2, 1, 44100, 0, AudioPreviewer::Stretch{88200, 44100}},
    };
    for (const auto& c : cases) EXPECT_EQ(AudioPreviewer::stretch(c.start, c.duration, c.rate, c.fileFrames), c.stretch) << c.label;
}

// A sound device that plays nothing and remembers whether it runs.
struct QuietOutput : AudioOutput {
    // The assignment is also the return value: the device is marked as running and reports a
    // successful start.
    bool start(PreviewMixer&) override { return running = true; }
    void pause() override { running = false; }
    bool isRunning() const override { return running; }
    double latency() const override { return 0; }
    bool running = false;
};

// Gives the previewer a task runner that only queues, so a play stays undecoded until the test
// calls runQueued. That makes the moment between asking and decoding something a test can act in,
// without threads or waiting.
class PreviewerHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        m_folder = fs::temp_directory_path() / ("kestrova-previewer-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        auto output = std::make_unique<QuietOutput>();
        // Taken before the move below, which leaves output null.
        device = output.get();
        previewer = std::make_unique<AudioPreviewer>(std::move(output), [this](std::function<void()> task) { queue.push_back(std::move(task)); });
    }
    void TearDown() override
    {
        // The previewer goes first, while the queue its runner pushes to and the folder its files
        // are in still exist. Left to the destructor, the queue would go before it, as members are
        // destroyed in reverse order. From here on, device dangles.
        previewer.reset();
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    /// One second whose every sample holds its own time in seconds, so a stretch shows where it began.
    fs::path ramp(const std::string& name, double rate, int channels)
    {
        // All channels of a frame hold the same value: at 44100, frame 22050 holds 0.5.
        selvy::fixtures::Signal signal{rate, channels, {}};
        for (int64_t f = 0; f < static_cast<int64_t>(rate); ++f)
            for (int c = 0; c < channels; ++c) signal.samples.push_back(static_cast<float>(static_cast<double>(f) / rate));
        const fs::path file = m_folder / name;
        selvy::fixtures::writeAudio(file, signal);
        return file;
    }
    fs::path missing() const { return m_folder / "missing.wav"; }
    void runQueued()
    {
        while (!queue.empty()) {
            // The task is moved out and popped before it runs, so one that queues more work finds
            // the queue in order, and the loop picks that work up too.
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
        }
        // Delivers what the tasks posted to Qt's event loop, so that the checks after this call
        // see the outcome.
        QCoreApplication::processEvents();
    }

    // Not owned: it points into the previewer's output and is valid only as long as the previewer.
    QuietOutput* device = nullptr;
    std::unique_ptr<AudioPreviewer> previewer;
    std::deque<std::function<void()>> queue;

private:
    fs::path m_folder;
};

TEST_F(PreviewerHarness, OnlyTheAskedStretchIsDecodedAtTheMixersRate)
{
    // Half a second in, the ramp holds 0.5, so the first sample proves that decoding began there
    // and not at the start of the file.
    const auto mono = AudioPreviewer::decodeStretch(ramp("mono.wav", 44100, 1), 0.5, 0.1);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->channels, 1);
    EXPECT_EQ(mono->frames(), 4410);
    EXPECT_NEAR(mono->samples.front(), 0.5, 1e-3);

    const auto wide = AudioPreviewer::decodeStretch(ramp("wide.wav", 48000, 3), 0.25, 0.5);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->rate, PreviewMixer::rate);
    EXPECT_EQ(wide->channels, 2) << "the first two channels";
    // Half a second is 24000 frames at 48000 and 22050 at 44100; the 64 frames of leeway are for
    // the rate conversion.
    EXPECT_NEAR(static_cast<double>(wide->frames()), 22050, 64);
    // Samples are interleaved, so this is the left one of frame 2205, 0.05 s into the stretch:
    // 0.25 + 0.05 = 0.3.
    EXPECT_NEAR(wide->samples[2 * 2205], 0.3, 1e-2) << "a tenth of a second in";

    EXPECT_FALSE(AudioPreviewer::decodeStretch(missing(), 0, 1));
    // The file lasts exactly one second, so a start at 1 is already its end.
    EXPECT_FALSE(AudioPreviewer::decodeStretch(ramp("short.wav", 44100, 1), 1, 1)) << "nothing left after the start";
}

TEST_F(PreviewerHarness, ANewerPlayReplacesOneStillDecodingAndAStopSilencesIt)
{
    const fs::path first = ramp("first.wav", 44100, 1);
    const fs::path second = ramp("second.wav", 44100, 1);
    int starts = 0;
    QObject::connect(previewer.get(), &AudioPreviewer::started, [&] { ++starts; });

    previewer->play(first, 0, 6);
    // Asked for while the first is still queued. Both tasks then run, but the outdated result must
    // be dropped, which is why started is counted once.
    previewer->play(second, 0.5, 6);
    runQueued();
    ASSERT_TRUE(previewer->playing());
    EXPECT_EQ(starts, 1);
    EXPECT_NEAR(previewer->playing()->samples.front(), 0.5, 1e-3) << "the second play's stretch";
    // The previewer sounds through the mixer's guide voice, so that voice's schedule tells whether
    // something is set to play.
    EXPECT_TRUE(previewer->mixer().isScheduled(Voice::guide));

    // A missing file stops what plays and plays nothing; a good file plays again after it.
    previewer->play(missing(), 0, 6);
    // Checked before runQueued: the old sound ends as soon as a new play is asked for, not when
    // its decoding fails.
    EXPECT_FALSE(previewer->mixer().isScheduled(Voice::guide));
    runQueued();
    EXPECT_FALSE(previewer->playing());
    previewer->play(first, 0, 6);
    previewer->stop();
    runQueued();
    EXPECT_FALSE(previewer->playing()) << "a stop wins over a stretch still decoding";
    previewer->play(first, 0, 6);
    runQueued();
    EXPECT_TRUE(previewer->playing());
    EXPECT_TRUE(device->running);
    previewer->stop();
    // A second stop, with nothing left to silence, must do no harm.
    previewer->stop();
    EXPECT_FALSE(previewer->mixer().isScheduled(Voice::guide));
}

}  // namespace
