/*
 * Tests the two-bar click preview without a sound card or worker threads. The fixture writes small
 * pad files, gives the audition a silent device and a loader that counts decodes, and collects
 * background work in a queue. playBars drops the current clip and queues a render; settle then
 * runs the queue and the event loop, after which the clip, the device and the mixer's placement
 * can be read.
 */
#include "preview/ClickAudition.h"
#include "preview/SampleCache.h"

#include "fixtures/AudioFixtures.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

namespace {

using namespace kestrova::preview;
namespace fs = std::filesystem;

// A sound device that plays nothing and remembers whether it runs.
struct SilentOutput : AudioOutput {
    bool start(PreviewMixer&) override { return running = true; }
    void pause() override { running = false; }
    bool isRunning() const override { return running; }
    double latency() const override { return 0; }
    bool running = false;
};

// Pads with short bursts peaking on their first frame: accent 0.8, quarter 0.4, sixteenth 0.2.
class AuditionHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("kestrova-audition-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        for (const auto& [note, peak] : std::map<int, float>{{36, 0.8f}, {37, 0.4f}, {39, 0.2f}}) {
            selvy::fixtures::Signal burst{44100, 1, std::vector<float>(200, 0.0f)};
            // A straight ramp over 100 frames, then 100 frames of silence. The accent starts at
            // 0.8 and is down to 0.4 by frame 50, so the level tells the pads apart only on a
            // burst's first frame.
            for (std::size_t i = 0; i < 100; ++i) burst.samples[i] = peak * static_cast<float>(1.0 - static_cast<double>(i) / 100);
            const fs::path file = m_folder / ("pad-" + std::to_string(note) + ".wav");
            selvy::fixtures::writeAudio(file, burst);
            pads[note] = file;
        }
        auto output = std::make_unique<SilentOutput>();
        // Taken before ownership moves into the audition; the pointer dangles once the audition is
        // reset.
        device = output.get();
        audition = std::make_unique<ClickAudition>(
            std::move(output),
            [this](const fs::path& file) {
                ++decodes[file.filename().string()];
                return cache.samples(file, 44100);
            },
            [this](std::function<void()> task) { queue.push_back(std::move(task)); });
    }
    void TearDown() override
    {
        // The audition goes first, while the queue, cache and files its callbacks use still exist.
        audition.reset();
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    void settle()
    {
        while (!queue.empty()) {
            // Taken out of the queue before it runs, because a task may push another one, which
            // this loop then picks up too.
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
        }
        QCoreApplication::processEvents();
    }
    float at(double seconds) const
    {
        // The clip holds one value per frame, so the frame number is the index: 0.75 s is 33075. A
        // clip must be playing when this is called.
        return audition->playing()->samples.at(static_cast<std::size_t>(std::trunc(seconds * 44100)));
    }

    fs::path m_folder;
    PadSamples pads;
    SampleCache cache;
    std::map<std::string, int> decodes;
    std::deque<std::function<void()>> queue;
    SilentOutput* device = nullptr;
    std::unique_ptr<ClickAudition> audition;
};

TEST(ClickAuditionBars, AnOddTempoKeepsItsBeatLengthToTheLastBit)
{
    // Seven eighths are 3.5 beats, so the second bar starts at about 2.158 s.
    const double perBeat = 60.0 / 97.3;
    EXPECT_EQ(ClickAudition::twoBars(97.3, 7, 8), (std::vector<ClickBar>{{0, 7, 8, perBeat}, {7 * 4.0 / 8 * perBeat, 7, 8, perBeat}}));
}

TEST_F(AuditionHarness, SixEightPlaysTwoBarsOfThreeBeats)
{
    EXPECT_EQ(ClickAudition::twoBars(120, 6, 8), (std::vector<ClickBar>{{0, 6, 8, 0.5}, {1.5, 6, 8, 0.5}}));
    audition->playBars(120, 6, 8, pads, {}, {"SIXTEENTH"});
    EXPECT_FALSE(audition->playing());  // still rendering
    settle();
    ASSERT_TRUE(audition->playing());
    EXPECT_TRUE(device->running);
    // Three seconds of click and the render's tail.
    EXPECT_EQ(audition->playing()->frames(), static_cast<int64_t>(std::trunc(3.6 * 44100)));
    // The accent on each bar's first beat, the quarter pad on beat 1.5 (0.75 s); the eighth
    // positions have no sample and stay silent.
    for (const double bar : {0.0, 1.5}) {
        SCOPED_TRACE(bar);
        // Above 0.5 can only be the accent (0.8). Between 0.2 and 0.5 is the quarter pad (0.4) and
        // not the muted sixteenth (0.2).
        EXPECT_GT(at(bar), 0.5f);
        EXPECT_GT(at(bar + 0.75), 0.2f);
        EXPECT_LT(at(bar + 0.75), 0.5f);
        EXPECT_EQ(at(bar + 0.25), 0.0f);
    }
    EXPECT_EQ(audition->mixer().placement(Voice::click), (PreviewMixer::Placement{true, 0, 0}));
}

TEST_F(AuditionHarness, AMutedPadIsNeverDecoded)
{
    EXPECT_EQ(ClickAudition::padsPlayed(4, 4, pads, {"SIXTEENTH"}), (PadSamples{{36, pads[36]}, {37, pads[37]}}));
    audition->playBars(100, 4, 4, pads, {}, {"SIXTEENTH"});
    settle();
    ASSERT_TRUE(audition->playing());
    EXPECT_EQ(decodes.count("pad-39.wav"), 0U);
    EXPECT_EQ(decodes.count("pad-36.wav"), 1U);
}

TEST_F(AuditionHarness, ASecondAuditionStartsAfreshAndTempoZeroOnlyStops)
{
    audition->playBars(120, 4, 4, pads, {}, {});
    settle();
    std::vector<float> block(2 * 5000);
    audition->mixer().render(block.data(), 5000);
    // Holding the first clip keeps its address in use, so the inequality below proves a new clip
    // and not a reused pointer.
    const std::shared_ptr<const AudioClip> first = audition->playing();
    audition->playBars(90, 3, 4, pads, {}, {});
    EXPECT_FALSE(audition->playing());
    EXPECT_FALSE(audition->mixer().placement(Voice::click).placed);
    settle();
    ASSERT_TRUE(audition->playing());
    EXPECT_NE(audition->playing(), first);
    EXPECT_EQ(audition->mixer().placement(Voice::click), (PreviewMixer::Placement{true, 0, 5000}));

    // A render overtaken by a newer request never sounds.
    audition->playBars(120, 4, 4, pads, {}, {});
    // The previous call's render is still queued when tempo 0 stops the audition; settle runs it
    // late and its result must be dropped.
    audition->playBars(0, 4, 4, pads, {}, {});
    settle();
    EXPECT_FALSE(audition->playing());
    EXPECT_FALSE(device->running);
    EXPECT_FALSE(audition->mixer().placement(Voice::click).placed);
    // The first element names the tuple type that the others are built as. NaN needs its own case
    // because a check such as bpm <= 0 is false for it.
    for (const auto& [bpm, num, den] : {std::tuple{-1.0, 4, 4}, {120.0, 0, 4}, {120.0, 4, 0}, {std::nan(""), 4, 4}}) {
        audition->playBars(bpm, num, den, pads, {}, {});
        EXPECT_TRUE(queue.empty()) << bpm << " " << num << "/" << den;
    }
}

}  // namespace
