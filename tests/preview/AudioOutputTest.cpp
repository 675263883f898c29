#include "preview/output/SinkOutput.h"

#include "fixtures/AudioFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>

#include <unistd.h>

namespace {

using namespace kestrova::preview;
namespace fs = std::filesystem;

constexpr double kOutRate = 44100;

// What the output pulled from the mixer, frame by frame, from mixer frame `first` on.
struct Pulled {
    std::mutex lock;
    int64_t first = -1;
    std::vector<float> samples;  // interleaved stereo

    void add(int64_t frame, const float* interleaved, int64_t frames)
    {
        const std::lock_guard guard(lock);
        if (first < 0) first = frame;
        // Blocks follow each other; a gap would mean the mixer handed out frames nobody saw.
        EXPECT_EQ(frame, first + static_cast<int64_t>(samples.size() / 2));
        samples.insert(samples.end(), interleaved, interleaved + frames * 2);
    }
    // The mixer frames whose left or right sample is not silent.
    std::vector<int64_t> soundingFrames()
    {
        const std::lock_guard guard(lock);
        std::vector<int64_t> frames;
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
            if (samples[i] != 0 || samples[i + 1] != 0) frames.push_back(first + static_cast<int64_t>(i / 2));
        return frames;
    }
    std::pair<float, float> frameAt(int64_t frame)
    {
        const std::lock_guard guard(lock);
        const auto i = static_cast<std::size_t>((frame - first) * 2);
        return {samples.at(i), samples.at(i + 1)};
    }
};

// One impulse in each voice, placed so that all three fall on song time 1 s: the mix (left only,
// 0.25) at mix time `audioOffset` + 1, the click (0.125) at `lead` + 1 + `clickOffset`, the guide
// (0.0625) at `lead` + 1. Played from the start of the lead-in, they must sum on one frame.
class AlignedVoices : public ::testing::Test {
protected:
    static constexpr double lead = 0.5;
    static constexpr double audioOffset = 0.25;
    static constexpr double clickOffset = 0.1;

    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("kestrova-output-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        selvy::fixtures::Signal mix{kOutRate, 2, std::vector<float>(static_cast<std::size_t>(2 * kOutRate * 2), 0.0f)};
        mix.samples[static_cast<std::size_t>(std::lround((audioOffset + 1) * kOutRate)) * 2] = 0.25f;
        selvy::fixtures::writeAudio(m_folder / "cache-song.wav", mix);
        writeImpulse("click.wav", lead + 1 + clickOffset, 0.125f);
        writeImpulse("guide.wav", lead + 1, 0.0625f);
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    void writeImpulse(const std::string& name, double at, float value)
    {
        selvy::fixtures::Signal signal{kOutRate, 1, std::vector<float>(static_cast<std::size_t>(3 * kOutRate), 0.0f)};
        signal.samples[static_cast<std::size_t>(std::lround(at * kOutRate))] = value;
        selvy::fixtures::writeAudio(m_folder / name, signal);
    }

    std::unique_ptr<StemMixPlayer> makePlayer(std::unique_ptr<AudioOutput> output)
    {
        PlayerServices services;
        services.mixLocation = [this](const PlayerServices::Stems&) -> std::optional<fs::path> { return m_folder / "cache-song.wav"; };
        services.renderedMix = [](const PlayerServices::Stems&) -> std::optional<fs::path> { return std::nullopt; };
        services.runInBackground = [](std::function<void()> task) { task(); };
        // The test waits for the frames the device pulls; the playhead's own end of song (on the
        // steady clock) is covered by the state-machine tests.
        services.ownTimer = false;
        auto player = std::make_unique<StemMixPlayer>(std::move(output), std::move(services));
        player->load({m_folder / "song.wav"});
        player->voices().setClick(m_folder / "click.wav", clickOffset);
        player->voices().setGuide(m_folder / "guide.wav");
        player->setLeadSeconds(lead);
        player->setAudioOffset(audioOffset);
        QCoreApplication::processEvents();
        return player;
    }

    // The three impulses sum on the frame of song time 1 s and nowhere else.
    void expectAligned(Pulled& pulled, int64_t startFrame)
    {
        const int64_t expected = startFrame + std::llround((lead + 1) * kOutRate);
        EXPECT_EQ(pulled.soundingFrames(), std::vector<int64_t>{expected});
        const auto [left, right] = pulled.frameAt(expected);
        EXPECT_FLOAT_EQ(left, 0.25f + 0.125f + 0.0625f);
        EXPECT_FLOAT_EQ(right, 0.125f + 0.0625f);
    }

    fs::path m_folder;
};

// The device the mixer feeds, read as a sink reads it: blocks of uneven sizes.
struct DirectOutput : AudioOutput {
    explicit DirectOutput(Pulled& into) : pulled(into) {}
    bool start(PreviewMixer& mixer) override
    {
        device = std::make_unique<MixerDevice>(mixer, QAudioFormat::Float);
        device->setTap([this](int64_t first, const float* samples, int64_t frames) { pulled.add(first, samples, frames); });
        device->open(QIODevice::ReadOnly);
        return true;
    }
    void pause() override { device.reset(); }
    bool isRunning() const override { return device != nullptr; }
    double latency() const override { return 0; }
    Pulled& pulled;
    std::unique_ptr<MixerDevice> device;
};

TEST_F(AlignedVoices, ThePullDeviceSumsAllThreeOnOneSample)
{
    Pulled pulled;
    auto output = std::make_unique<DirectOutput>(pulled);
    DirectOutput* direct = output.get();
    const auto player = makePlayer(std::move(output));
    ASSERT_TRUE(player->hasMix() && player->voices().hasClick() && player->voices().hasGuide());
    player->play(-lead);
    ASSERT_TRUE(direct->device);

    std::mt19937 random(7);
    std::uniform_int_distribution<int> blockFrames(1, 3000);
    std::vector<char> bytes;
    int64_t read = 0;
    while (read < static_cast<int64_t>(2.5 * kOutRate)) {
        const int frames = blockFrames(random);
        bytes.resize(static_cast<std::size_t>(frames) * 8);
        const qint64 got = direct->device->read(bytes.data(), static_cast<qint64>(bytes.size()));
        ASSERT_EQ(got, static_cast<qint64>(bytes.size()));
        // What the sink receives is what the mixer rendered.
        const auto* floats = reinterpret_cast<const float*>(bytes.data());
        for (int i = 0; i < frames; ++i) {
            const auto [left, right] = pulled.frameAt(read + i);
            ASSERT_EQ(floats[2 * i], left);
            ASSERT_EQ(floats[2 * i + 1], right);
        }
        read += frames;
    }
    expectAligned(pulled, player->startFrame());
}

TEST_F(AlignedVoices, TheSinkPlaysTheMixWithClickAndGuideInStep)
{
    const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
    if (devices.isEmpty())
        GTEST_SKIP() << "This machine offers Qt Multimedia no audio output device (not even a null sink); "
                        "ThePullDeviceSumsAllThreeOnOneSample reads the same pull device directly.";
    Pulled pulled;
    auto output = std::make_unique<SinkOutput>(devices.front());
    SinkOutput* sink = output.get();
    output->setTap([&pulled](int64_t first, const float* samples, int64_t frames) { pulled.add(first, samples, frames); });
    const auto player = makePlayer(std::move(output));
    player->play(-lead);
    if (!player->isPlaying()) GTEST_SKIP() << "The audio output device " << devices.front().description().toStdString()
                                           << " would not start.";
    // The lead-in and the two seconds of song, played in real time; the device may take a moment
    // to open its stream, so the wait is for frames pulled, not for time passed (two minutes only
    // guard against a device that never pulls).
    const auto pulledFrames = [&pulled] {
        const std::lock_guard guard(pulled.lock);
        return static_cast<int64_t>(pulled.samples.size() / 2);
    };
    QElapsedTimer elapsed;
    elapsed.start();
    while (pulledFrames() < player->startFrame() + std::llround((lead + 2) * kOutRate) && elapsed.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::string state = sink->describe();
    player->pause();
    ASSERT_GE(pulledFrames(), player->startFrame() + std::llround((lead + 2) * kOutRate))
        << "the device " << devices.front().description().toStdString() << " pulled too little in two minutes ("
        << state << ")";
    expectAligned(pulled, player->startFrame());
}

}  // namespace
