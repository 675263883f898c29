// The lyric timing sheet's controller over a real player: a fake sound device, a hand clock and
// work queues the test runs when it wants. The song is a stem folder at 120 bpm whose mix lasts
// ten seconds; its Verse starts at 0 and its Chorus at beat 8.
#include "lyrics/LyricsTimingController.h"
#include "lyrics/LyricsTimingLanes.h"

#include "fixtures/AudioFixtures.h"
#include "support/FakeAudioOutput.h"
#include "support/PackTestFiles.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <deque>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
namespace ClickLane = preview::ClickLane;
using Beats = std::vector<std::optional<double>>;

/// Rendered click files in the temporary folder.
size_t clickFilesInTemp()
{
    // If the folder cannot be opened, the error overload yields an empty range and the count is 0
    // instead of an exception.
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("ks12-click-")) ++count;
    }
    return count;
}

// Holds everything the sheet would otherwise get from the machine. Player and sheet push
// background work onto one queue and the player reads clockNow, so nothing moves until a test runs
// the queue or advances the clock. What the sheet writes or signals is collected in written and
// playingLines.
class TimingSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scratch home's temporary folder; the rendered clicks land beside it.
        static int sheets = 0;
        // The counter gives each test in this process its own folder, so one test's stems and mix
        // are not found by the next.
        dir = fs::temp_directory_path() / ("timing-sheet-" + std::to_string(++sheets));
        stems = dir / "Evening";
        selvy::test::writeTone(stems / "Bass.wav");
        job.isManual = true;
        job.sourceFolder = stems;
        job.meta.bpm = 120;
        job.meta.timeSig = "4:4";
        job.sectionNames = {"Verse", "Chorus"};
        // At 120 bpm a beat lasts half a second, so the Chorus at beat 8 starts at 4 seconds. The
        // beat values in the tests below follow from this: beat = seconds × 2.
        job.sectionBeats = {0, 8};
        SongText numbers;
        numbers.name = "Numbers +LYRICS";
        numbers.body = "{Verse}\n1\n2";
        // Two marks against the three lyric lines of the other lane, which lets the copy test show
        // what happens to the line without a partner.
        numbers.lineBeats = {1, 3};
        SongText lyrics;
        lyrics.name = "Lyrics +LYRICS";
        lyrics.body = "{Verse}\na\nb\n{Chorus}\nc";
        job.textTracks = {numbers, lyrics};
    }

    // Index 1 is the "Lyrics +LYRICS" lane. The sheet is returned unloaded, so a test can look at
    // it before load().
    std::unique_ptr<LyricsTimingController> makeSheet(int trackIndex = 1)
    {
        preview::PlayerServices player;
        player.mixLocation = [this](const preview::PlayerServices::Stems&) -> std::optional<fs::path> { return dir / "mix.wav"; };
        // The mix file comes into being only when this runs. Its ten seconds are the playable
        // length the load test expects.
        player.renderedMix = [this](const preview::PlayerServices::Stems&) -> std::optional<fs::path> {
            selvy::fixtures::writeAudio(dir / "mix.wav", selvy::fixtures::tone(10, 220, 44100, 2));
            return dir / "mix.wav";
        };
        player.peaks = [](const fs::path&, int bins, double) { return std::vector<float>(static_cast<size_t>(bins), 0.5f); };
        player.runInBackground = [this](std::function<void()> task) { queue.push_back(std::move(task)); };
        player.clock = [this] { return clockNow; };
        // With the player's own timer off, the position and the playing row are updated when a
        // test calls tick().
        player.ownTimer = false;

        LyricsTimingServices services;
        services.runInBackground = [this](std::function<void()> task) { queue.push_back(std::move(task)); };
        services.padSetup = [this] {
            ++padLookups;
            return ClickLane::PadSetup{.samples = {{36, dir / "accent.wav"}}, .pitches = {{36, 0}}, .muted = {}};
        };
        // Returns the same short buffer for any path, so accent.wav never has to exist on disk.
        services.samples = [](const fs::path&) { return std::make_shared<const std::vector<float>>(441, 0.5f); };
        // A stem whose file name holds one of these words is left out of the mix; the test with
        // only Click.wav depends on it.
        services.skipWords = {"click", "guide"};
        services.writeLane = [this](int index, const SongText& lane) { written.emplace_back(index, lane); };
        services.defaults = &defaults;
        auto sheet = std::make_unique<LyricsTimingController>(job, trackIndex, std::make_unique<testing::FakeAudioOutput>(output),
                                                              std::move(player), std::move(services));
        QObject::connect(sheet.get(), &LyricsTimingController::playingLineChanged, [this](int row) { playingLines.push_back(row); });
        return sheet;
    }

    /// Runs queued work and delivers its results until nothing is left.
    void settle()
    {
        // Delivering a result may queue more work and a task may post more events, so the two
        // alternate. The limit of 100 rounds ends the loop even if work keeps queuing itself.
        for (int round = 0; round < 100; ++round) {
            QCoreApplication::processEvents();
            if (queue.empty()) break;
            while (!queue.empty()) {
                // The task is moved out and popped before it runs, because it may push onto the
                // same queue.
                auto task = std::move(queue.front());
                queue.pop_front();
                task();
            }
        }
        QCoreApplication::processEvents();
    }

    /// Plays from `from` and moves the hand clock so that `seconds` of playback have passed.
    void playFor(LyricsTimingController& sheet, double from, double seconds)
    {
        sheet.player().play(from);
        // Sound starts startAhead seconds after play(), so that lead is added to the clock;
        // without it the position would fall short of `seconds`.
        clockNow += preview::StemMixPlayer::startAhead + seconds;
        sheet.player().tick();
    }

    void advance(LyricsTimingController& sheet, double seconds)
    {
        // Playback is already running here, so no start lead is added as in playFor.
        clockNow += seconds;
        sheet.player().tick();
    }

    /// Loads the sheet and delivers the mix, but holds the background click render in the queue.
    void loadHoldingTheClickRender(LyricsTimingController& sheet)
    {
        sheet.load();
        // Runs one task per round and stops as soon as a render has been counted, which leaves
        // that render's task waiting in the queue. Draining the queue, as settle() does, would
        // finish it.
        for (int round = 0; round < 20 && sheet.click().renders() == 0; ++round) {
            QCoreApplication::processEvents();
            if (!queue.empty()) {
                auto task = std::move(queue.front());
                queue.pop_front();
                task();
            }
        }
    }

    std::unique_ptr<LyricsTimingController> loadedSheet(int trackIndex = 1)
    {
        auto sheet = makeSheet(trackIndex);
        sheet->load();
        settle();
        return sheet;
    }

    void TearDown() override
    {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
    fs::path stems;
    ConvertJob job;
    selvy::InMemoryDefaults defaults;
    // Shared with the fake device, which the sheet owns, so a test can still set the latency and
    // read the number of starts.
    std::shared_ptr<testing::FakeAudioOutput::State> output = std::make_shared<testing::FakeAudioOutput::State>();
    std::deque<std::function<void()>> queue;
    // In seconds. Tests only add to it, and differences matter, not the starting value.
    double clockNow = 1000;
    int padLookups = 0;
    std::vector<std::pair<int, SongText>> written;
    std::vector<int> playingLines;
};

TEST_F(TimingSheet, LoadsTheStemsAndRowsOffTheSheetsThreadAndRendersTheClickOnceTheMixIsReady)
{
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->lanes().title(), "Time Lyrics \u2014 Lyrics +LYRICS");
    sheet->load();
    // load() has only queued its work at this point; settle() runs it and delivers the results.
    EXPECT_FALSE(sheet->loaded()) << "nothing is read on the sheet's thread";
    EXPECT_EQ(padLookups, 0);
    settle();
    ASSERT_TRUE(sheet->loaded());
    // The rows are a, b and c; the two banners get none.
    EXPECT_EQ(sheet->timing().rows().size(), 3u);
    EXPECT_EQ(sheet->timing().current(), 0);
    EXPECT_TRUE(sheet->problems().empty());
    EXPECT_DOUBLE_EQ(sheet->playableLength(), 10);
    EXPECT_TRUE(sheet->click().isEnabled());
    EXPECT_EQ(padLookups, 1);
    EXPECT_EQ(sheet->click().renders(), 1) << "the click is rendered in the background once the mix is ready";
    EXPECT_FALSE(sheet->player().voices().hasClick()) << "the click stays off until switched on";
    EXPECT_EQ(clickFilesInTemp(), 1u);
    sheet->load();
    settle();
    EXPECT_EQ(padLookups, 1) << "the load runs once";
}

TEST_F(TimingSheet, ReturnMarksTheCurrentRowAtTheTimeHeardLessTheDevicesLatency)
{
    auto sheet = loadedSheet();
    // Marks snap to quarter beats: 4.2 becomes 4.25. With the latency set, (2.1 − 0.05) × 2 = 4.1
    // becomes 4. The second mark may thus lie before the first, and the sheet keeps both as
    // tapped.
    playFor(*sheet, 0, 2.1);  // beat 4.2
    sheet->markAndNext();
    output->latency = 0.05;  // heard at 2.05 s: beat 4.1
    sheet->markAndNext();
    EXPECT_EQ(sheet->timing().marks(), (Beats{4.25, 4, std::nullopt}));
    EXPECT_EQ(sheet->timing().current(), 2);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back().first, 1);
    EXPECT_EQ(written.back().second.lineBeats, (Beats{4.25, 4, std::nullopt}));
}

TEST_F(TimingSheet, TheTapOffsetIsKeptForTheNextSheet)
{
    auto sheet = loadedSheet();
    sheet->setTapOffsetMs(250);
    EXPECT_EQ(defaults.integer(tapOffsetKey), std::optional<int64_t>(250));
    // The first sheet is gone before the next is made, so the offset can only come from the stored
    // defaults.
    sheet.reset();
    auto next = loadedSheet();
    EXPECT_EQ(next->tapOffsetMs(), 250);
    playFor(*next, 0, 2);
    next->markAndNext();
    // The offset is taken off the time heard: 2 − 0.25 = 1.75 seconds, which is beat 3.5.
    EXPECT_EQ(next->timing().mark(0), std::optional<double>(3.5));
}

TEST_F(TimingSheet, TheClickRendersOncePerSignatureAndSwitchesAtOnce)
{
    auto sheet = loadedSheet();
    ASSERT_EQ(sheet->click().renders(), 1);
    sheet->click().setOn(true);
    // Loading has already rendered this click, so switching on needs no new render and renders()
    // stays at 1 through the later switches.
    EXPECT_FALSE(sheet->click().isRendering()) << "the background render is reused";
    settle();
    EXPECT_TRUE(sheet->player().voices().hasClick());
    sheet->click().setOn(false);
    settle();
    EXPECT_FALSE(sheet->player().voices().hasClick());
    sheet->click().setOn(true);
    settle();
    EXPECT_EQ(sheet->click().renders(), 1);
    EXPECT_TRUE(sheet->player().voices().hasClick());

    // Off while playing restarts the playback where it is, without the click.
    playFor(*sheet, 0, 3);
    const int starts = output->starts;
    const double position = sheet->player().position();
    sheet->click().setOn(false);
    EXPECT_TRUE(sheet->player().isPlaying());
    EXPECT_EQ(output->starts, starts + 1);
    // The hand clock has not moved since the position was read, so an exact match shows that the
    // restart neither skips nor repeats sound.
    EXPECT_DOUBLE_EQ(sheet->player().position(), position);
    EXPECT_EQ(clickFilesInTemp(), 1u);
}

TEST_F(TimingSheet, SwitchingTheClickOnWhileTheBackgroundRenderRunsRendersAgain)
{
    auto sheet = makeSheet();
    loadHoldingTheClickRender(*sheet);
    ASSERT_EQ(sheet->click().renders(), 1);
    // The background render is still queued, so there is no finished file to reuse and a second
    // render starts. When settle() runs both, only one file may remain.
    sheet->click().setOn(true);
    EXPECT_TRUE(sheet->click().isRendering());
    EXPECT_EQ(sheet->click().renders(), 2);
    settle();
    EXPECT_FALSE(sheet->click().isRendering());
    EXPECT_TRUE(sheet->player().voices().hasClick());
    EXPECT_EQ(clickFilesInTemp(), 1u) << "the replaced render is removed";
}

TEST_F(TimingSheet, NoRenderedClickIsLeftOnceTheSheetHasGone)
{
    auto sheet = loadedSheet();
    sheet->click().setOn(true);
    settle();
    ASSERT_EQ(clickFilesInTemp(), 1u);
    sheet.reset();
    EXPECT_EQ(clickFilesInTemp(), 0u);

    // A render still running when the sheet goes is dropped with its file.
    auto closing = makeSheet();
    loadHoldingTheClickRender(*closing);
    ASSERT_EQ(closing->click().renders(), 1);
    // The queued task outlives the sheet and runs in settle(), so it must cope with its owner
    // being gone and leave no file behind.
    closing.reset();
    settle();
    EXPECT_EQ(clickFilesInTemp(), 0u);
}

TEST_F(TimingSheet, ThePlayingRowFollowsThePlayheadOncePerLineAndClearsWhenPlaybackStops)
{
    job.textTracks[1].lineBeats = {2, 6, 9};
    auto sheet = loadedSheet();
    playFor(*sheet, 0, 0.5);  // beat 1: before every mark
    EXPECT_TRUE(playingLines.empty());
    // The clock adds up: 0.5 + 0.6 = 1.1 seconds is beat 2.2, then 1.3 is 2.6 and 3.2 is 6.4.
    // Marks at 2 and 6 are passed, 9 is not, so just rows 0 and 1 are signalled, and row 0 once
    // despite two ticks within it.
    advance(*sheet, 0.6);  // beat 2.2
    advance(*sheet, 0.2);  // beat 2.6: the same line
    advance(*sheet, 1.9);  // beat 6.4
    EXPECT_EQ(playingLines, (std::vector<int>{0, 1}));
    EXPECT_EQ(sheet->playingLine(), 1);
    sheet->done();
    EXPECT_FALSE(sheet->player().isPlaying());
    EXPECT_EQ(playingLines, (std::vector<int>{0, 1, -1}));
    // Selecting a row moves the stopped player to its mark: beat 9 is 4.5 seconds.
    sheet->selectRow(2);
    EXPECT_EQ(sheet->playingLine(), -1) << "seeking while stopped plays no row";
    EXPECT_DOUBLE_EQ(sheet->player().position(), 4.5);
}

TEST_F(TimingSheet, RetimeFromARowPlaysFourBeatsBeforeItAndTheReadoutShowsWhereItIs)
{
    job.textTracks[1].lineBeats = {2, 10, std::nullopt};
    auto sheet = loadedSheet();
    // The row's mark is beat 10, so playback starts at beat 6, which is 3 seconds.
    sheet->retimeFromHere(1);
    EXPECT_TRUE(sheet->player().isPlaying());
    EXPECT_DOUBLE_EQ(sheet->player().position(), 3);
    EXPECT_EQ(sheet->timing().current(), 1);
    // Bars and beats are shown from one: beat 6 in 4/4 is one full bar plus two beats, hence bar
    // 2, beat 3.
    EXPECT_EQ(sheet->readout(), "0:03 \u00b7 bar 2.3");
}

TEST_F(TimingSheet, CopiesAnotherLanesTimingAndClearsAllOnlyAfterAsking)
{
    auto sheet = loadedSheet();
    EXPECT_EQ(sheet->lanes().copySources(), std::vector<int>{0});
    EXPECT_EQ(sheet->lanes().laneTitle(0), "Numbers +LYRICS");
    EXPECT_FALSE(sheet->canClearAll());
    // The source has two marks and this lane three rows, so the third row stays unset.
    sheet->copyTimingFromLane(0);
    EXPECT_EQ(written.back().second.lineBeats, (Beats{1, 3, std::nullopt}));
    // Asking changes nothing by itself; the marks go when clearAll() is called.
    ASSERT_TRUE(sheet->clearAllQuestion());
    sheet->clearAll();
    EXPECT_EQ(written.back().second.lineBeats, (Beats{std::nullopt, std::nullopt, std::nullopt}));
    sheet->copyTimingFromLane(7);
    EXPECT_EQ(written.back().second.lineBeats, (Beats{std::nullopt, std::nullopt, std::nullopt})) << "a lane that is gone copies nothing";
}

TEST_F(TimingSheet, AMissingStemsFolderIsNamedAndTheMarksStayEditable)
{
    job.sourceFolder = dir / "Gone";
    job.textTracks[1].lineBeats = {2, 6, 9};
    auto sheet = loadedSheet();
    EXPECT_EQ(sheet->problems(), std::vector<std::string>{"The stems folder \u201c" + (dir / "Gone").string() + "\u201d is missing."});
    EXPECT_FALSE(sheet->click().isEnabled());
    // Marking by ear needs something to play, so it is off without a mix, while nudging works on
    // the stored beats alone.
    EXPECT_FALSE(sheet->canMark());
    EXPECT_EQ(sheet->click().renders(), 0);
    // The arguments are the row, the beat where the nudge began and the distance moved; here 24
    // takes the mark from 6 to 7.
    sheet->nudgeChanged(1, 6.0, 24);
    sheet->nudgeEnded(1);
    EXPECT_EQ(written.back().second.lineBeats, (Beats{2, 7, 9}));
}

TEST_F(TimingSheet, AStemsFolderWithoutAudioIsNamed)
{
    fs::remove(stems / "Bass.wav");
    // The folder exists and holds audio, but the skip word "click" rules out its only file, so the
    // message differs from the one for a missing folder.
    selvy::test::writeTone(stems / "Click.wav");
    auto sheet = loadedSheet();
    EXPECT_EQ(sheet->problems(), std::vector<std::string>{"The stems folder \u201c" + stems.string() + "\u201d holds no audio to play."});
    EXPECT_DOUBLE_EQ(sheet->playableLength(), 0);
}

// The lanes the sheet works on, without a sheet: a timed index the song no longer has included.

SongText timingLane(std::string name, Beats lineBeats = {})
{
    // The body has two lyric lines, to match the two entries in the beats the tests pass.
    SongText lane;
    lane.name = std::move(name);
    lane.body = "a\nb";
    lane.lineBeats = std::move(lineBeats);
    return lane;
}

TEST(LyricsTimingLanes, NameTheTimedLaneAndTheLanesToCopyFrom)
{
    // Lane 1 can be copied from because it has at least one mark, even with the second unset; lane
    // 2 has none.
    const LyricsTimingLanes lanes({timingLane("Lyrics +LYRICS"), timingLane("", {1, std::nullopt}), timingLane("Untimed")}, 0);
    EXPECT_EQ(lanes.title(), "Time Lyrics \u2014 Lyrics +LYRICS");
    EXPECT_EQ(lanes.copySources(), std::vector<int>{1});
    EXPECT_EQ(lanes.laneTitle(1), "Untitled");
    EXPECT_EQ(lanes.laneTitle(3), "Untitled");
    EXPECT_EQ(lanes.laneTitle(-1), "Untitled");
    EXPECT_FALSE(lanes.lane(3));
    // The sheet's title drops the dash and the name when the name is empty, instead of showing
    // "Untitled".
    EXPECT_EQ(LyricsTimingLanes({timingLane("")}, 0).title(), "Time Lyrics");
}

TEST(LyricsTimingLanes, KeepTheTimedLaneAsWrittenAndNothingForALaneThatIsGone)
{
    LyricsTimingLanes lanes({timingLane("Lyrics"), timingLane("Numbers")}, 1);
    SongText timed = timingLane("Numbers", {2, 4});
    // Storing replaces the lane at the timed index alone; the copy kept here then equals what was
    // written, and lane 0 is untouched.
    EXPECT_TRUE(lanes.storeTimed(timed));
    EXPECT_EQ(lanes.lane(1), timed);
    EXPECT_EQ(lanes.lane(0)->name, "Lyrics");

    // The timed index 4 lies past the single lane. The object can still be built and asked for its
    // title, but storing reports false, so the caller learns that there was no lane to keep the
    // timing in.
    LyricsTimingLanes gone({timingLane("Lyrics")}, 4);
    EXPECT_FALSE(gone.storeTimed(timed));
    EXPECT_EQ(gone.title(), "Time Lyrics");
    EXPECT_EQ(gone.copySources(), std::vector<int>{});
}

}  // namespace
}  // namespace kestrova
