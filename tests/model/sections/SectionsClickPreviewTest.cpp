// "Listen with the band" in the click import, with a fake player and renderer: the click file
// plays at once from bar 1, the user's click is rendered first, a stop while it renders drops the
// render, a newer start supersedes an older render, and the player is given back on a restore.
#include "sections/SectionsClickPreview.h"

#include "foundation/HandedOver.h"
#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::sections {
namespace {

namespace fs = std::filesystem;

// Keeps what it is told in public fields for the tests to read back, and plays nothing. The pause,
// the guide's clearing, the play and the restore are added to `calls`, so their order and number
// can be checked; a new lead, offset or click leaves no entry there and shows only as the last
// value set.
class FakePreviewPlayer : public ClickPreviewPlayer {
public:
    double fileDuration() const override { return duration; }
    void pause() override { calls.push_back("pause"); }
    void setLeadSeconds(double seconds) override { lead = seconds; }
    void setAudioOffset(double seconds) override { offset = seconds; }
    double audioOffset() const override { return offset; }
    void clearGuide() override { calls.push_back("clearGuide"); }
    void setClickFile(const std::optional<fs::path>& file, double at) override
    {
        click = file;
        clickOffset = at;
        // A click file takes the place of a render, so a non-null `render` means that a rendered
        // click was the last one set.
        render.reset();
    }
    void setClickRender(std::shared_ptr<const preview::TemporaryRenderFile> file, double at) override
    {
        render = std::move(file);
        // The path is read through the member because `file` is empty after the move above. The
        // render passed in must not be null.
        click = render->path();
        clickOffset = at;
    }
    void playFromSongStart() override { calls.push_back("play"); }
    void restoreTimeline() override { calls.push_back("restore"); }

    double duration = 60;
    // Not the 0 the tests expect, so a lead that was never set would show. `clickOffset` starts at
    // -1 for the same reason.
    double lead = 2;
    double offset = 0;
    std::optional<fs::path> click;
    double clickOffset = -1;
    std::shared_ptr<const preview::TemporaryRenderFile> render;
    std::vector<std::string> calls;
};

// Renders hold until released, so a test can act while one is under way.
class GatedRenderer {
public:
    // The function returned captures this object and blocks the thread that calls it until the
    // gate lets it through, so the gate must outlive every render and must never be waited for on
    // the test's own thread.
    ClickPreviewRenderer renderer()
    {
        return [this](const preview::ClickLane::Params& params) -> std::shared_ptr<const preview::TemporaryRenderFile> {
            std::unique_lock lock(m_mutex);
            // Renders are numbered from 1 in the order they start, and the number decides which
            // release lets them go.
            const int number = ++m_started;
            m_lastParams = params;
            m_changed.notify_all();
            // Waiting gives up the lock, so the test can still read the counters and release. With
            // `m_released` at 1, render 1 passes and render 2 stays held until the count reaches
            // 2.
            m_changed.wait(lock, [&] { return m_released >= number; });
            ++m_finished;
            // A path that is never created: the file's removal on release finds nothing.
            return std::make_shared<preview::TemporaryRenderFile>(fs::temp_directory_path() /
                                                                  ("no-such-click-render-" + std::to_string(number) + ".caf"));
        };
    }
    void releaseAll()
    {
        std::lock_guard lock(m_mutex);
        // Far above the number of renders a test starts, so those held now and those started later
        // all pass without waiting.
        m_released = 1 << 20;
        m_changed.notify_all();
    }
    // Raises the count by one, which frees the lowest-numbered render still held. A release made
    // before its render starts is not lost: the render finds the count high enough and does not
    // wait.
    void releaseOne()
    {
        std::lock_guard lock(m_mutex);
        ++m_released;
        m_changed.notify_all();
    }
    int started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    int finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    // Returned as a copy made under the lock, since a render on another thread may be replacing
    // the parameters.
    preview::ClickLane::Params lastParams() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastParams;
    }
    ~GatedRenderer() { releaseAll(); }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started = 0;
    int m_released = 0;
    int m_finished = 0;
    preview::ClickLane::Params m_lastParams;
};

// Twenty clicks half a second apart, from 0.5 s to 10 s. Bar 1 is on index 2, so it lies at 0.5 +
// 2 * 0.5 = 1.5 s, the offset the tests below expect.
ClickImport previewImport()
{
    ClickImport import;
    import.source = fs::path("/songs/Song/Click.wav");
    for (int i = 0; i < 20; ++i) import.onsets.push_back(0.5 + i * 0.5);
    import.hitCount = import.onsets.size();
    import.tempoPoints = {{0, 120}};
    import.averageBPM = 120;
    import.startIndex = 2;
    return import;
}

// The audio start of 0.75 s differs from the import's bar 1 at 1.5 s, so a restored offset can be
// told from the preview's.
ClickPreviewSong manualSong()
{
    ClickPreviewSong song;
    song.isManual = true;
    song.audioStartSec = 0.75;
    return song;
}

class ClickPreview : public ::testing::Test {
protected:
    // This body runs before the members are destroyed. The pool's destructor waits for its
    // threads, and a render still blocked at the gate would keep it waiting for ever.
    ~ClickPreview() override { gate.releaseAll(); }
    /// Lets every render started end and what it posted arrive.
    void settle()
    {
        // The workers end first, then the events they posted are delivered on this thread; the
        // other way round a result could be left undelivered. The gate must have been opened for
        // the renders under way, or this never returns.
        selvy::waitForDoneHandedOver(pool);
        QCoreApplication::processEvents();
    }
    FakePreviewPlayer player;
    GatedRenderer gate;
    // Last, so it is joined first: a render still held at the gate is let go above.
    QThreadPool pool;
};

TEST_F(ClickPreview, TheClickFilePlaysAtOnceFromBarOne)
{
    ClickPreviewRun run(player, gate.renderer(), pool);
    run.start(previewImport(), manualSong(), true);
    // Checked with no wait or event processing in between: a click file needs no render, so the
    // run is playing when `start` returns.
    EXPECT_EQ(run.state(), ClickPreviewRun::State::playing);
    EXPECT_DOUBLE_EQ(player.offset, 1.5);
    EXPECT_DOUBLE_EQ(player.lead, 0);
    EXPECT_EQ(player.click, fs::path("/songs/Song/Click.wav"));
    EXPECT_DOUBLE_EQ(player.clickOffset, 1.5);
    EXPECT_EQ(player.calls.back(), "play");
    EXPECT_EQ(gate.started(), 0);
}

// Bar 1 sits on the first click at 0.5 s and is nudged by -1, which leads to no click of the
// import. The expected offset is 0, not a negative time, for the song and the click alike.
TEST_F(ClickPreview, BarOneNudgedBeforeTheStartPlaysUnshifted)
{
    ClickPreviewRun run(player, gate.renderer(), pool);
    ClickImport import = previewImport();
    import.startIndex = 0;
    import.nudge = -1;
    run.start(import, manualSong(), true);
    EXPECT_DOUBLE_EQ(player.offset, 0);
    EXPECT_DOUBLE_EQ(player.clickOffset, 0);
}

TEST_F(ClickPreview, TheUsersClickIsRenderedThenPlayed)
{
    ClickPreviewRun run(player, gate.renderer(), pool);
    run.start(previewImport(), manualSong(), false);
    EXPECT_EQ(run.state(), ClickPreviewRun::State::preparing);
    // The render begins on a pool thread, so its start has to be waited for before its parameters
    // are read.
    ASSERT_TRUE(testing::waitUntil([&] { return gate.started() == 1; }));
    // The band after bar 1: 60 s of mix from 1.5 s.
    EXPECT_DOUBLE_EQ(gate.lastParams().dur, 58.5);
    EXPECT_FALSE(gate.lastParams().bars.empty());
    gate.releaseOne();
    ASSERT_TRUE(testing::waitUntil([&] { return run.state() == ClickPreviewRun::State::playing; }));
    ASSERT_TRUE(player.render);
    // The render begins at bar 1 itself, so it needs no shift, whereas the click file has to be
    // entered at 1.5 s.
    EXPECT_DOUBLE_EQ(player.clickOffset, 0);
    EXPECT_EQ(player.calls.back(), "play");
}

TEST_F(ClickPreview, AStopWhilePreparingDropsTheRender)
{
    ClickPreviewRun run(player, gate.renderer(), pool);
    run.start(previewImport(), manualSong(), false);
    // Without this wait the stop could come before the task began, and the test would not cover a
    // render under way.
    ASSERT_TRUE(testing::waitUntil([&] { return gate.started() == 1; }));
    run.stop(true);
    EXPECT_EQ(run.state(), ClickPreviewRun::State::stopped);
    gate.releaseOne();
    // The finished render must have had its chance to arrive: only then does a missing play show
    // that it was dropped and not merely late.
    settle();
    EXPECT_FALSE(player.render);
    EXPECT_EQ(run.state(), ClickPreviewRun::State::stopped);
    EXPECT_EQ(std::count(player.calls.begin(), player.calls.end(), "play"), 0);
}

TEST_F(ClickPreview, ANewerStartSupersedesAnOlderRender)
{
    ClickPreviewRun run(player, gate.renderer(), pool);
    run.start(previewImport(), manualSong(), false);
    ASSERT_TRUE(testing::waitUntil([&] { return gate.started() == 1; }));
    ClickImport moved = previewImport();
    // Index 4 lies at 0.5 + 4 * 0.5 = 2.5 s, so the final offset tells which of the two starts
    // won.
    moved.startIndex = 4;
    run.restartIfActive(moved, manualSong(), false);
    // The second render has to begin while the first is still held at the gate, so the pool needs
    // two threads at once here.
    ASSERT_TRUE(testing::waitUntil([&] { return gate.started() == 2; }));
    gate.releaseAll();
    ASSERT_TRUE(testing::waitUntil([&] { return run.state() == ClickPreviewRun::State::playing; }));
    // Both renders were let go together and may end in either order. The older one's result is
    // delivered too before the plays are counted.
    settle();
    EXPECT_EQ(std::count(player.calls.begin(), player.calls.end(), "play"), 1);
    EXPECT_DOUBLE_EQ(player.offset, 2.5);
}

TEST_F(ClickPreview, ASourceSwitchRestartsWithTheOtherSource)
{
    ClickPreviewRun run(player, gate.renderer(), pool);
    run.start(previewImport(), manualSong(), true);
    run.restartIfActive(previewImport(), manualSong(), false);
    // The file was already playing; the switch goes back to preparing because the other source has
    // to be rendered first.
    EXPECT_EQ(run.state(), ClickPreviewRun::State::preparing);
    gate.releaseAll();
    ASSERT_TRUE(testing::waitUntil([&] { return run.state() == ClickPreviewRun::State::playing; }));
    EXPECT_TRUE(player.render);
}

TEST_F(ClickPreview, RestoringGivesThePlayerBackToTheTimeline)
{
    for (const bool manual : {true, false}) {
        // Declared before the run, so it is still there when the run is destroyed at the end of
        // the round.
        FakePreviewPlayer restored;
        ClickPreviewRun run(restored, gate.renderer(), pool);
        ClickPreviewSong song = manualSong();
        song.isManual = manual;
        run.start(previewImport(), song, true);
        run.stop(true);
        // A manual song gets back its own audio start of 0.75 s; any other song goes back to 0,
        // although the same 0.75 is stored in it.
        EXPECT_DOUBLE_EQ(restored.offset, manual ? 0.75 : 0) << manual;
        EXPECT_EQ(restored.calls.back(), "restore");
        // A second stop (the panel closing after Cancel) does nothing.
        restored.calls.clear();
        run.stop(true);
        EXPECT_TRUE(restored.calls.empty());
    }
}

TEST_F(ClickPreview, RestartWhileStoppedDoesNothing)
{
    ClickPreviewRun run(player, gate.renderer(), pool);
    run.restartIfActive(previewImport(), manualSong(), true);
    EXPECT_EQ(run.state(), ClickPreviewRun::State::stopped);
    EXPECT_TRUE(player.calls.empty());
    ClickImport none = previewImport();
    // Without clicks there is no bar 1 to play from, so even a plain start leaves the run stopped.
    none.onsets.clear();
    run.start(none, manualSong(), true);
    EXPECT_EQ(run.state(), ClickPreviewRun::State::stopped);
}

TEST_F(ClickPreview, ARenderEndingAfterTheRunIsGoneTouchesNothing)
{
    {
        ClickPreviewRun run(player, gate.renderer(), pool);
        run.start(previewImport(), manualSong(), false);
        ASSERT_TRUE(testing::waitUntil([&] { return gate.started() == 1; }));
    }
    // Forgets what the start and the run's own end told the player, so that a call found later can
    // only come from the late render.
    player.calls.clear();
    gate.releaseAll();
    settle();
    EXPECT_TRUE(player.calls.empty());
}

TEST(ClickPreviewParams, ASteadyTempoOfZeroClicksAtOneBPM)
{
    ClickImport import = previewImport();
    import.mode = ClickTempoMode::normalize;
    import.normalizeBPM = 0;
    // The last argument is the length in seconds, which comes back as `dur`; it is not the tempo,
    // though the import's average happens to be 120 as well.
    const preview::ClickLane::Params params = clickPreviewParams(import, manualSong(), 120);
    ASSERT_FALSE(params.bars.empty());
    // One 4/4 bar at 1 BPM lasts four minutes: the whole two minutes are its first bar.
    EXPECT_EQ(params.bars.size(), 1u);
    EXPECT_DOUBLE_EQ(params.dur, 120);
}

}  // namespace
}  // namespace kestrova::sections
