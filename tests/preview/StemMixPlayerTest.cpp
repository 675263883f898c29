/*
 * Drives the stem mix player without a sound device or real waiting, and compares where the mix,
 * click and guide are placed on the mixer's frame clock. In the fixture tests a load or click
 * change puts work in a queue, settle runs it and delivers the results, and play then gives the
 * voices a shared start frame. Time passes when a test adds to the clock and calls tick. Other
 * tests put real mix and peak caches behind the player, run background work at once, and check
 * what is found on disk again.
 */
#include "preview/MixCache.h"
#include "preview/MixFile.h"
#include "preview/StemMixPlayer.h"

#include "SelvyUI/WaveformPeaks.h"

#include "fixtures/AudioFixtures.h"
#include "support/FakeAudioOutput.h"
#include "support/ParamNames.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <unistd.h>

namespace {

using namespace kestrova::preview;
namespace fs = std::filesystem;
using Placement = PreviewMixer::Placement;

constexpr double kRate = 44100;
constexpr double kPlayerNaN = std::numeric_limits<double>::quiet_NaN();
// Frames from the mixer's clock to the shared start, cut toward zero. Start frames are compared
// for exact equality, so this must round the way the player does.
const int64_t kAhead = static_cast<int64_t>(std::trunc(StemMixPlayer::startAhead * kRate));

int64_t frames(double seconds) { return static_cast<int64_t>(std::trunc(seconds * kRate)); }

using FakeOutput = kestrova::testing::FakeAudioOutput;

// A player over a fake device, a hand-set clock and a work queue the test runs when it wants,
// with a 10-second mix, a 12-second click and a 12-second guide on disk.
class PlayerHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("kestrova-player-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        selvy::fixtures::writeAudio(m_folder / "mix-10s.wav", selvy::fixtures::tone(10, 220, kRate, 2));
        selvy::fixtures::writeAudio(m_folder / "click.wav", selvy::fixtures::tone(12, 1000, kRate, 1));
        selvy::fixtures::writeAudio(m_folder / "guide.wav", selvy::fixtures::tone(12, 300, kRate, 1));
        m_player = makePlayer();
    }
    void TearDown() override
    {
        m_player.reset();
        std::error_code error;
        fs::remove_all(m_folder, error);
    }

    std::unique_ptr<StemMixPlayer> makePlayer()
    {
        PlayerServices services;
        // Stems "A" and "B" have their mixes rendered on request; the cache holds what was rendered.
        services.mixLocation = [this](const PlayerServices::Stems& stems) -> std::optional<fs::path> {
            // Names a path whether or not a file is there. It uses the first stem's name, so the
            // list must not be empty; "song" gives cache-song.wav, the name loadAll copies to.
            return m_folder / ("cache-" + stems.front().filename().string() + ".wav");
        };
        services.renderedMix = [this](const PlayerServices::Stems& stems) -> std::optional<fs::path> {
            ++renders;
            const fs::path out = m_folder / ("cache-" + stems.front().filename().string() + ".wav");
            if (stems.front().filename() == "broken") return std::nullopt;
            // B is shorter than the others, so a test can tell from the duration which song's mix
            // was loaded.
            const double seconds = stems.front().filename() == "B" ? 3 : 10;
            selvy::fixtures::writeAudio(out, selvy::fixtures::tone(seconds, 220, kRate, 2));
            return out;
        };
        services.peaks = [](const fs::path&, int bins, double) { return std::vector<float>(static_cast<std::size_t>(bins), 0.5f); };
        services.runInBackground = [this](std::function<void()> task) { queue.push_back(std::move(task)); };
        services.clock = [this] { return clockNow; };
        services.ownTimer = false;
        // The fake shares its state with the fixture, so tests can still set failures and count
        // starts after the player owns the device.
        return std::make_unique<StemMixPlayer>(std::make_unique<FakeOutput>(output), std::move(services));
    }

    // Runs queued work and delivers its results until nothing is left.
    void settle()
    {
        // Delivered events may queue more work and finished work may post events, so the two take
        // turns; the limit ends an exchange that never runs dry.
        for (int round = 0; round < 100; ++round) {
            QCoreApplication::processEvents();
            if (queue.empty()) break;
            while (!queue.empty()) {
                auto task = std::move(queue.front());
                queue.pop_front();
                task();
            }
        }
        QCoreApplication::processEvents();
    }

    // Loads the 10-second mix from the cache and the click and guide recordings.
    void loadAll()
    {
        // The copy sits where mixLocation points for "song", so the load finds a mix and the
        // render count stays 0.
        fs::copy_file(m_folder / "mix-10s.wav", m_folder / "cache-song.wav", fs::copy_options::overwrite_existing);
        m_player->load({m_folder / "song"});
        m_player->voices().setClick(m_folder / "click.wav", 0);
        m_player->voices().setGuide(m_folder / "guide.wav");
        settle();
        // A failed ASSERT here returns from loadAll alone; the test that called it goes on to its
        // next line.
        ASSERT_TRUE(m_player->hasMix());
        ASSERT_TRUE(m_player->voices().hasClick());
        ASSERT_TRUE(m_player->voices().hasGuide());
    }

    Placement placed(Voice voice) const { return m_player->mixer().placement(voice); }

    fs::path m_folder;
    std::shared_ptr<FakeOutput::State> output = std::make_shared<FakeOutput::State>();
    std::deque<std::function<void()>> queue;
    double clockNow = 1000;
    int renders = 0;
    // Declared last and so destroyed first, while the queue, clock and output that its services
    // reach are still alive.
    std::unique_ptr<StemMixPlayer> m_player;
};

// One start and where it must put each voice. The click and guide recordings begin at the lead-in,
// so they are read from start + lead, plus the click's offset. The mix is read from song time plus
// audio offset, and waits when the start is before song time 0. For lead 4, audio offset 1.5,
// click offset 0.25 and start -2: click 2.25, guide 2, mix 1.5 after a 2 s delay.
struct PlayCase {
    std::string label;
    double lead = 0;
    double audioOffset = 0;
    double clickOffset = 0;
    std::optional<double> from;
    double start = 0;                    ///< the song time the playback starts at
    std::optional<double> mixFrom;       ///< seconds into the mix file; none: the mix is silent
    double mixDelay = 0;                 ///< seconds after click and guide that the mix starts
    std::optional<double> clickFrom;     ///< seconds into the click recording
    std::optional<double> guideFrom;     ///< seconds into the guide recording
};
void PrintTo(const PlayCase& value, std::ostream* out) { *out << value.label; }

class PlayerStarts : public PlayerHarness, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayerStarts, PlacesEveryVoiceOnOneStartFrame)
{
    const PlayCase& c = GetParam();
    loadAll();
    m_player->setLeadSeconds(c.lead);
    m_player->setAudioOffset(c.audioOffset);
    // Sets the same recording again with this case's offset. The decode is queued, so settle must
    // run before play or the click would not be placed yet when it is checked.
    m_player->voices().setClick(m_folder / "click.wav", c.clickOffset);
    settle();
    const int64_t clock = m_player->mixer().clock();
    m_player->play(c.from);

    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_DOUBLE_EQ(m_player->position(), c.start);
    EXPECT_DOUBLE_EQ(m_player->anchorOffset(), c.start);
    EXPECT_EQ(m_player->startHostSeconds(), clockNow + StemMixPlayer::startAhead);
    const int64_t shared = clock + kAhead;
    EXPECT_EQ(m_player->startFrame(), shared);
    const auto expected = [&](std::optional<double> from, double delay) {
        // A voice with no read point must equal an empty Placement. A delay of 2 s at 44100 Hz
        // puts the mix 88200 frames after the shared start.
        return from ? Placement{true, frames(*from), shared + std::llround(delay * kRate)} : Placement{};
    };
    EXPECT_EQ(placed(Voice::mix), expected(c.mixFrom, c.mixDelay));
    EXPECT_EQ(placed(Voice::click), expected(c.clickFrom, 0));
    EXPECT_EQ(placed(Voice::guide), expected(c.guideFrom, 0));
}

// A start is held between minus the lead and 0.01 s before the song's end, so 100 becomes 9.99. An
// audio offset of 9.995 leaves 0.005 s of song, less than that margin, and the start falls back to
// 0. With a click offset of 20, a start at 1 asks for second 21 of a 12 s click, which is silence;
// an offset of -3 asks for second -2, which becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerStarts,
    ::testing::Values(
        PlayCase{"from the position when no time is given", 0, 0, 0, std::nullopt, 0, 0, 0, 0, 0},
        PlayCase{"a lead-in of 2 s: the mix waits for song time 0", 4, 0, 0, -2, -2, 0, 2, 2, 2},
        PlayCase{"a lead-in with audio and click offsets", 4, 1.5, 0.25, -2, -2, 1.5, 2, 2.25, 2},
        PlayCase{"a start before the lead-in starts at the lead-in", 4, 0, 0, -10, -4, 0, 4, 0, 0},
        PlayCase{"a time that is not a number starts at the lead-in", 3, 0, 0, kPlayerNaN, -3, 0, 3, 0, 0},
        PlayCase{"the audio offset maps song time onto the mix", 0, 1.5, 0, 5, 5, 6.5, 0, 5, 5},
        PlayCase{"beyond the end starts just before it", 0, 0, 0, 100, 10 - 0.01, 10 - 0.01, 0, 10 - 0.01, 10 - 0.01},
        PlayCase{"a song shorter than the end margin starts at 0", 0, 9.995, 0, 3, 0, 9.995, 0, 0, 0},
        PlayCase{"a mix that ends before song time 0 stays silent", 0, 12, 0, 3, 0, std::nullopt, 0, 0, 0},
        PlayCase{"a click offset past the click's end leaves it silent", 0, 0, 20, 1, 1, 1, 0, std::nullopt, 1},
        PlayCase{"a negative click offset reads the click from its start", 0, 0, -3, 1, 1, 1, 0, 0, 1}),
    selvy::test::LabelName{});

TEST_F(PlayerHarness, PlayWithoutAMixDoesNothing)
{
    m_player->play(0);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_FALSE(m_player->startHostSeconds());
    EXPECT_EQ(output->starts, 0);
}

// The device's reason goes into the message in brackets, and the brackets go too when there is
// none. The outcome depends on what came before: a failed first play leaves the player paused,
// while a failed restart keeps it marked as playing with no start time and no placed mix.
TEST_F(PlayerHarness, ADeviceThatFailsToStartPlaysNothing)
{
    loadAll();
    output->startFails = true;
    output->problem = "no sound output device is available";
    m_player->play(2);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_FALSE(m_player->startHostSeconds());
    EXPECT_FALSE(placed(Voice::mix).placed);
    EXPECT_EQ(m_player->playbackError(), "Playback failed: no sound device answered (no sound output device is available). Check that a "
                                         "sound output is connected and not in use, then press Play again.")
        << "the failure says why and what to do";
    output->problem.clear();
    m_player->play(2);
    EXPECT_EQ(m_player->playbackError(),
              "Playback failed: no sound device answered. Check that a sound output is connected and not in use, then press Play again.");
    // A playback that was running stays marked as playing, with its voices stopped.
    output->startFails = false;
    m_player->play(2);
    ASSERT_TRUE(m_player->isPlaying());
    EXPECT_FALSE(m_player->playbackError()) << "a playback that starts clears the failure";
    output->startFails = true;
    m_player->play(4);
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_FALSE(m_player->startHostSeconds());
    EXPECT_FALSE(placed(Voice::mix).placed);
}


// Unlike a start that fails, a stop by the device itself ends the playback. No tick or event pass
// comes between refuse and the checks, so the player must react inside that call.
TEST_F(PlayerHarness, ADeviceThatRefusesAfterStartingEndsThePlaybackAndSaysSo)
{
    // A sound server takes the stream, then refuses it: the device stops by itself.
    loadAll();
    m_player->play(2);
    ASSERT_TRUE(m_player->isPlaying());
    output->problem = "the sound device \u201CNull Output\u201D stopped playing";
    output->refuse();
    EXPECT_FALSE(m_player->isPlaying()) << "the button no longer shows a playback that plays nothing";
    EXPECT_EQ(m_player->playbackError(), "Playback failed: no sound device answered (the sound device \u201CNull Output\u201D stopped playing). "
                                         "Check that a sound output is connected and not in use, then press Play again.");
    EXPECT_FALSE(placed(Voice::mix).placed) << "its voices are stopped";
    // Once the device answers again, Play plays and the failure goes.
    m_player->play(2);
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_FALSE(m_player->playbackError());
}
// The expected times follow from startAhead. The clock has moved 1.08 s when the position is 3,
// one second past the start, so the start lies 0.08 s ahead and the first step of 0.05 s falls
// short of it. The audio offset leaves 8.5 s of song, and the playhead rests exactly there, not at
// the 0.01 s margin used for starts.
TEST_F(PlayerHarness, TheClockMovesThePlayheadAndTheEndPausesOnIt)
{
    loadAll();
    m_player->setAudioOffset(1.5);
    m_player->play(2);
    clockNow += 0.05;  // before the shared start: the playhead waits at the start
    m_player->tick();
    EXPECT_DOUBLE_EQ(m_player->position(), 2);
    clockNow += 1.03;
    m_player->tick();
    EXPECT_NEAR(m_player->position(), 3, 1e-9);
    EXPECT_TRUE(m_player->isPlaying());
    clockNow += 100;
    m_player->tick();
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_DOUBLE_EQ(m_player->position(), 10 - 1.5);
    EXPECT_FALSE(placed(Voice::mix).placed);
    EXPECT_FALSE(output->running);
}

// A paused seek is held between minus the lead and the full end, so 50 gives 10 here, while play
// would start at 9.99. NaN goes to the lead-in, as it does for play.
TEST_F(PlayerHarness, SeekMovesOnlyThePlayheadWhilePaused)
{
    loadAll();
    m_player->setLeadSeconds(2);
    const int starts = output->starts;
    m_player->seek(4);
    EXPECT_DOUBLE_EQ(m_player->position(), 4);
    EXPECT_EQ(output->starts, starts);
    m_player->seek(-9);
    EXPECT_DOUBLE_EQ(m_player->position(), -2);
    m_player->seek(50);
    EXPECT_DOUBLE_EQ(m_player->position(), 10);
    m_player->seek(kPlayerNaN);
    EXPECT_DOUBLE_EQ(m_player->position(), -2);
}

TEST_F(PlayerHarness, SeekWhilePlayingRestartsAllThreeVoices)
{
    loadAll();
    m_player->play(1);
    // Renders 1000 stereo frames, two floats each, to move the mixer's clock on from 0; the
    // restart must count its shared frame from 1000.
    m_player->mixer().render(std::vector<float>(2 * 1000).data(), 1000);
    m_player->seek(6);
    const int64_t shared = 1000 + kAhead;
    EXPECT_EQ(placed(Voice::mix), (Placement{true, frames(6), shared}));
    EXPECT_EQ(placed(Voice::click), (Placement{true, frames(6), shared}));
    EXPECT_EQ(placed(Voice::guide), (Placement{true, frames(6), shared}));
    EXPECT_DOUBLE_EQ(m_player->position(), 6);
}

// The position stays at 3 because the clock isn't moved, so just the mix's read point follows the
// offset: 3.5 s, then 4 s, while the click stays at 3 s.
TEST_F(PlayerHarness, AnAudioOffsetChangeRestartsOnlyAPlayback)
{
    loadAll();
    m_player->setPosition(3);
    m_player->setAudioOffset(0.5);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_FALSE(placed(Voice::mix).placed);
    m_player->play();
    EXPECT_EQ(placed(Voice::mix).fromFrame, frames(3.5));
    m_player->setAudioOffset(kPlayerNaN);  // ignored
    EXPECT_DOUBLE_EQ(m_player->audioOffset(), 0.5);
    m_player->setAudioOffset(1);
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(placed(Voice::mix).fromFrame, frames(4));
    EXPECT_EQ(placed(Voice::click).fromFrame, frames(3));
}

// The audible time is the position less the output latency, but not below the start. After 0.1 s
// the playhead is at 2.02 and a latency of 0.3 s would give 1.72, so 2 is reported; after 1.1 s it
// is at 3.02, which gives 2.72. Once paused, no latency is taken off.
TEST_F(PlayerHarness, AudibleTimeNeverPrecedesTheStart)
{
    loadAll();
    output->latency = 0.3;
    m_player->play(2);
    clockNow += 0.1;
    m_player->tick();
    EXPECT_DOUBLE_EQ(m_player->audibleTime(), 2);
    clockNow += 1;
    m_player->tick();
    EXPECT_NEAR(m_player->audibleTime(), m_player->position() - 0.3, 1e-9);
    m_player->pause();
    EXPECT_DOUBLE_EQ(m_player->audibleTime(), m_player->position());
}

TEST_F(PlayerHarness, ANewClickWaitsForTheNextPlayUnlessThatPlayCameFirst)
{
    loadAll();
    m_player->play(1);
    m_player->voices().setClick(m_folder / "missing.wav", 0);
    settle();
    // The old click keeps playing; the unreadable new one clears the click for later plays.
    EXPECT_TRUE(placed(Voice::click).placed);
    EXPECT_FALSE(m_player->voices().hasClick());
    m_player->play(1);
    EXPECT_FALSE(placed(Voice::click).placed);

    // A click still decoding when the play starts joins it on the play's start frame.
    m_player->voices().setClick(m_folder / "click.wav", 0.5);
    // Comes before settle on purpose, so the new click's decode is still queued when the voices
    // are placed. The click then enters at 2 + 0.5 = 2.5 s, on the frame the others already have.
    m_player->play(2);
    EXPECT_FALSE(placed(Voice::click).placed);
    settle();
    EXPECT_EQ(placed(Voice::click), (Placement{true, frames(2.5), m_player->startFrame()}));
}

TEST_F(PlayerHarness, ALateMixForAnEarlierSongIsDropped)
{
    m_player->load({m_folder / "A"});
    // Taken out of the queue by hand so that settle can finish B while A's render is still
    // pending.
    auto renderA = std::move(queue.front());
    queue.pop_front();
    m_player->load({m_folder / "B"});
    settle();
    ASSERT_TRUE(m_player->hasMix());
    EXPECT_NEAR(m_player->fileDuration(), 3, 0.001);
    EXPECT_FALSE(m_player->preparingPreview());
    renderA();  // the first song's render ends after the second song is shown
    settle();
    EXPECT_NEAR(m_player->fileDuration(), 3, 0.001);
    EXPECT_EQ(m_player->mixURL(), m_folder / "cache-B.wav");
    EXPECT_EQ(m_player->urls(), std::vector<fs::path>{m_folder / "B"});
}

TEST_F(PlayerHarness, LoadingPreparesOnlyWhenNothingIsCached)
{
    m_player->load({m_folder / "A"});
    settle();
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(m_player->preparingPreview());
    EXPECT_TRUE(m_player->hasMix());
    EXPECT_EQ(m_player->filePeaks().size(), 1800U);

    bool sawPreparing = false;
    // Collects over the change signals, because the preparing state may come and go within settle
    // and be gone by the checks after it.
    QObject::connect(m_player.get(), &StemMixPlayer::changed, [&] { sawPreparing = sawPreparing || m_player->preparingPreview(); });
    m_player->load({m_folder / "A"});
    settle();
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(sawPreparing);

    // An empty cached mix is removed and made again.
    { std::ofstream(m_folder / "cache-A.wav", std::ios::trunc); }
    m_player->load({m_folder / "A"});
    settle();
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(sawPreparing);
    EXPECT_TRUE(m_player->hasMix());
}

TEST_F(PlayerHarness, ALoadResetsThePlayer)
{
    loadAll();
    m_player->play(3);
    m_player->load({});
    settle();
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_FALSE(m_player->hasMix());
    EXPECT_EQ(m_player->fileDuration(), 0);
    EXPECT_EQ(m_player->position(), 0);
    EXPECT_TRUE(m_player->filePeaks().empty());
    EXPECT_FALSE(m_player->mixURL());
    EXPECT_EQ(renders, 0);
    // The click and guide recordings stay with the player.
    EXPECT_TRUE(m_player->voices().hasClick());

    m_player->load({m_folder / "broken"});
    settle();
    EXPECT_FALSE(m_player->preparingPreview());
    EXPECT_FALSE(m_player->hasMix());
}

// The peaks cover the whole file, so the cut is in proportion: 3000 bins over 100 s are 30 a
// second, and an offset of 2.5 s drops 75. An offset past the end drops them all, and a duration
// of 0, which gives no bins per second, drops none.
TEST(StemMixPlayerPeaks, TheBinsBeforeSongTimeZeroAreLeftOut)
{
    const std::vector<float> peaks(3000, 1.0f);
    EXPECT_EQ(MixFile::peaksFromSongStart(peaks, 2.5, 100).size(), 3000U - 75U);
    EXPECT_EQ(MixFile::peaksFromSongStart(peaks, 0, 100).size(), 3000U);
    EXPECT_EQ(MixFile::peaksFromSongStart(peaks, 200, 100).size(), 0U);
    EXPECT_EQ(MixFile::peaksFromSongStart(peaks, 2.5, 0).size(), 3000U);
}

// The count is 14 times the seconds, held between 1800 and 6000: 10 s gives 140 and is raised, 200
// s gives 2800, 600 s gives 8400 and is cut. Infinity takes the lower bound rather than the upper,
// as do 0 and NaN.
TEST(StemMixPlayerPeaks, FourteenBinsASecondWithinBounds)
{
    EXPECT_EQ(MixFile::peakBinCount(10), 1800);
    EXPECT_EQ(MixFile::peakBinCount(200), 2800);
    EXPECT_EQ(MixFile::peakBinCount(600), 6000);
    EXPECT_EQ(MixFile::peakBinCount(0), 1800);
    EXPECT_EQ(MixFile::peakBinCount(std::numeric_limits<double>::infinity()), 1800);
    EXPECT_EQ(MixFile::peakBinCount(kPlayerNaN), 1800);
}

}  // namespace

namespace {

TEST(StemMixPlayerCache, PlaysTheMixTheCacheRendersAndFindsItAgain)
{
    const fs::path folder = fs::temp_directory_path() / ("kestrova-player-cache-" + std::to_string(::getpid()));
    fs::create_directories(folder / "stems");
    selvy::fixtures::writeAudio(folder / "stems" / "Bass.wav", selvy::fixtures::tone(1, 110, 48000, 1));
    selvy::fixtures::writeAudio(folder / "stems" / "Keys.wav", selvy::fixtures::tone(0.5, 440, 44100, 2));
    int renders = 0;
    MixCache cache(folder / "support", statFileStamp, [&renders](const std::vector<fs::path>& stems, const fs::path& out) {
        ++renders;
        return renderStemMix(stems, out);
    });
    PlayerServices services = playerServices(cache);
    services.runInBackground = [](std::function<void()> task) { task(); };
    services.ownTimer = false;
    {
        // The inner scope ends the player before its folder is deleted; the cache, declared
        // outside, outlives it.
        StemMixPlayer player(std::make_unique<FakeOutput>(std::make_shared<FakeOutput::State>()), services);
        player.load({folder / "stems" / "Bass.wav", folder / "stems" / "Keys.wav"});
        QCoreApplication::processEvents();
        ASSERT_TRUE(player.hasMix());
        EXPECT_FALSE(player.preparingPreview());
        // The mix runs a second past the longest stem.
        EXPECT_NEAR(player.fileDuration(), 2, 0.01);
        EXPECT_EQ(player.mixURL(), cache.mixCacheURL({folder / "stems" / "Bass.wav", folder / "stems" / "Keys.wav"}));
        QCoreApplication::processEvents();
        EXPECT_EQ(player.filePeaks().size(), 1800U);
        // Loading the same stems again finds the mix on disk: nothing is rendered or prepared.
        bool prepared = false;
        QObject::connect(&player, &StemMixPlayer::changed, [&] { prepared = prepared || player.preparingPreview(); });
        // The order is reversed on purpose: the same stems must lead to the same cached mix in
        // whichever order they are listed.
        player.load({folder / "stems" / "Keys.wav", folder / "stems" / "Bass.wav"});
        QCoreApplication::processEvents();
        EXPECT_TRUE(player.hasMix());
        EXPECT_FALSE(prepared);
        EXPECT_EQ(renders, 1);
    }
    std::error_code error;
    fs::remove_all(folder, error);
}

// One recording's peaks through the app's peak cache, as the guide strip asks for them.
struct RecordingPeaksCase {
    const char* name;
    double seconds;  ///< 0: a file that does not open
    // Bins expected at 14 a second within 1800 to 6000: 600 s gives 6000, and an unreadable file
    // still gives 1800, none above zero.
    int bins;
};

void PrintTo(const RecordingPeaksCase& c, std::ostream* out) { *out << c.name; }

class RecordingPeaks : public ::testing::TestWithParam<RecordingPeaksCase> {};

TEST_P(RecordingPeaks, FourteenBinsASecondThroughTheCache)
{
    const RecordingPeaksCase& c = GetParam();
    const fs::path folder = fs::temp_directory_path() / ("kestrova-recording-peaks-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "Guide.wav";
    // 100 frames a second keep a ten-minute recording small.
    if (c.seconds > 0) selvy::fixtures::writeAudio(file, selvy::fixtures::tone(c.seconds, 10, 100, 1, 0.5f));
    else std::ofstream(file) << "not audio";
    selvy::ui::WaveformPeaks cache(folder / "support");
    const auto [peaks, seconds] = StemMixPlayer::waveformPeaks(cache, file);
    EXPECT_EQ(static_cast<int>(peaks.size()), c.bins);
    EXPECT_NEAR(seconds, c.seconds, 1e-9);
    const bool anySound = std::any_of(peaks.begin(), peaks.end(), [](float v) { return v > 0; });
    EXPECT_EQ(anySound, c.seconds > 0);
    // Kept in the app's folder, except for a file that does not open: that is tried again.
    const std::optional<fs::path> kept = cache.cacheFileURL({file}, c.bins, StemMixPlayer::waveformFolder);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->parent_path(), folder / "support" / "Kestrova12" / "Waveforms");
    EXPECT_EQ(fs::exists(*kept), c.seconds > 0);
    std::error_code error;
    fs::remove_all(folder, error);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingPeaks,
                         ::testing::Values(RecordingPeaksCase{"TenSeconds", 10, 1800}, RecordingPeaksCase{"TenMinutes", 600, 6000},
                                           RecordingPeaksCase{"Unreadable", 0, 1800}),
                         [](const ::testing::TestParamInfo<RecordingPeaksCase>& param) { return std::string(param.param.name); });

TEST(StemMixPlayerCache, TheMixPeaksOfASecondOpenComeFromDiskAndMarkTheFileAsUsed)
{
    const fs::path folder = fs::temp_directory_path() / ("kestrova-player-peaks-" + std::to_string(::getpid()));
    fs::create_directories(folder / "stems");
    selvy::fixtures::writeAudio(folder / "stems" / "Bass.wav", selvy::fixtures::tone(1, 110, 44100, 1));
    MixCache cache(folder / "support");
    // Plays the part of one opening of the song: a new player each time, with the peak cache
    // chosen by the caller. The deduced return type is a value, so the peaks are copied out before
    // the player ends.
    const auto open = [&](selvy::ui::WaveformPeaks& peaks) {
        // The caller owns the peak cache on its stack, so this shared_ptr gets a deleter that does
        // nothing; the cache must outlive the player, which ends with the lambda.
        auto shared = std::shared_ptr<selvy::ui::WaveformPeaks>(&peaks, [](selvy::ui::WaveformPeaks*) {});
        PlayerServices services = playerServices(cache, shared);
        services.runInBackground = [](std::function<void()> task) { task(); };
        services.ownTimer = false;
        StemMixPlayer player(std::make_unique<FakeOutput>(std::make_shared<FakeOutput::State>()), services);
        player.load({folder / "stems" / "Bass.wav"});
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return player.filePeaks();
    };
    selvy::ui::WaveformPeaks first(folder / "support");
    const std::vector<float> shown = open(first);
    ASSERT_EQ(shown.size(), 1800U);
    EXPECT_EQ(first.fileReads(), 1) << "the first open decodes the mix once for its peaks";
    // The peaks are filed under the path of the cached mix, not under the stem's.
    const fs::path kept = *first.cacheFileURL({*cache.mixCacheURL({folder / "stems" / "Bass.wav"})}, 1800, StemMixPlayer::waveformFolder);
    ASSERT_TRUE(fs::exists(kept));
    // Two days back puts the old time far from now, so even coarse file times show the update.
    fs::last_write_time(kept, fs::file_time_type::clock::now() - std::chrono::hours(48));
    const auto aged = fs::last_write_time(kept);
    // A later launch: a cache with nothing in memory finds the peaks on disk and decodes nothing.
    selvy::ui::WaveformPeaks second(folder / "support");
    EXPECT_EQ(open(second), shown);
    EXPECT_EQ(second.fileReads(), 0);
    EXPECT_GT(fs::last_write_time(kept), aged) << "a disk hit marks the peaks as just used for the cache budget";
    std::error_code error;
    fs::remove_all(folder, error);
}

}  // namespace

namespace {

// The mix decoder doesn't resample: a 48 kHz file is refused, while a mono file is accepted and
// widened to two channels.
TEST_F(PlayerHarness, DecodesOnlyMixesItCanPlay)
{
    selvy::fixtures::writeAudio(m_folder / "mono.wav", selvy::fixtures::tone(0.5, 220, kRate, 1));
    const auto mono = MixFile::decodeMix(m_folder / "mono.wav");
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->channels, 2);
    EXPECT_EQ(mono->frames(), 22050);
    // Samples are interleaved, so 200 and 201 are the left and right values of frame 100.
    EXPECT_EQ(mono->samples[200], mono->samples[201]);  // one channel on both sides

    selvy::fixtures::writeAudio(m_folder / "48k.wav", selvy::fixtures::tone(0.5, 220, 48000, 2));
    EXPECT_FALSE(MixFile::decodeMix(m_folder / "48k.wav"));
    selvy::fixtures::writeAudio(m_folder / "empty.wav", selvy::fixtures::Signal{kRate, 2, {}});
    EXPECT_FALSE(MixFile::decodeMix(m_folder / "empty.wav"));
    std::ofstream(m_folder / "junk.wav") << "RIFF but nothing else";
    EXPECT_FALSE(MixFile::decodeMix(m_folder / "junk.wav"));
    EXPECT_FALSE(MixFile::decodeMix(m_folder / "missing.wav"));
}

// Refused lead and offset values leave 0 in place, and so does a finite negative lead. An infinite
// start time isn't refused but held to the end margin, 9.99 s, unlike NaN, which goes to the
// lead-in.
TEST_F(PlayerHarness, LeadAndOffsetsThatAreNotFiniteAreRefused)
{
    loadAll();
    m_player->setLeadSeconds(std::numeric_limits<double>::infinity());
    EXPECT_EQ(m_player->leadSeconds(), 0);
    m_player->setLeadSeconds(-2);
    EXPECT_EQ(m_player->leadSeconds(), 0);
    m_player->setAudioOffset(std::numeric_limits<double>::infinity());
    EXPECT_EQ(m_player->audioOffset(), 0);
    m_player->voices().setClick(m_folder / "click.wav", kPlayerNaN);
    EXPECT_EQ(m_player->voices().clickOffset(), 0);
    m_player->play(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(m_player->position(), 10 - 0.01);
}

}  // namespace
