// The lyric timing sheet's widgets over its real controller and player: a fake sound device, a
// hand clock, and background work run on a worker thread so the window's thread can be watched
// for file calls. The song is a manual song of two stems at 120 bpm whose mix lasts ten seconds,
// turning to 6/8 at beat 8 and to 60 bpm at beat 16; its lane has a Verse and a Chorus of twenty
// lines each, more than the list shows at once.
#include "lyrics/views/LyricsTimingSheet.h"
#include "ui/ShellTest.h"

#include "ui/GuiThreadFileCallsCheck.h"
#include "fixtures/AudioFixtures.h"
#include "lyrics/LyricsTimingController.h"
#include "preview/output/SinkOutput.h"
#include "support/FakeAudioOutput.h"
#include "support/StoredTimeValues.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMediaDevices>
#include <QToolButton>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Beats = std::vector<std::optional<double>>;

// Counts by file name in the machine's shared temp directory, where another run may have left
// files too, so a caller compares a count taken before with one taken after and does not expect
// zero. If the directory can't be opened, the error code takes the failure and the count is 0.
size_t clickFilesInTemp()
{
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error))
        if (entry.path().filename().string().starts_with("ks12-click-")) ++count;
    return count;
}

// SetUp only describes the song. A test first changes what it needs (lane, stems, output, mix,
// realClock) and then calls open(), which builds the controller and sheet from those fields.
// Background work from the player and the controller lands in one queue, and nothing in it runs
// until settle() drains it, so a test decides when loading and rendering happen. With the hand
// clock, time moves only through play() and playFor(). The services' callbacks capture the
// fixture, so the sheet must be deleted before the fixture goes.
class LyricsTimingSheetFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter gives each test in this process a folder of its own, so one test's stems or
        // mix can't be found by the next.
        static int songs = 0;
        dir = fs::temp_directory_path() / ("timing-sheet-ui-" + std::to_string(++songs));
        stems = dir / "Evening";
        selvy::fixtures::writeAudio(stems / "Bass.wav", selvy::fixtures::tone(0.1, 110));
        selvy::fixtures::writeAudio(stems / "Keys.wav", selvy::fixtures::tone(0.1, 330));
        job.isManual = true;
        job.sourceFolder = stems;
        job.meta.bpm = 120;
        job.meta.timeSig = "4:4";
        // At 120 bpm a beat lasts half a second, so up to beat 16, at 8 s, a time in seconds is
        // half its beat. The tests below play within that stretch, which keeps their sums simple.
        job.tempoPoints = {TempoPoint{.beat = storedBeat(0), .bpm = 120}, TempoPoint{.beat = storedBeat(16), .bpm = 60}};
        job.meterChanges = {MeterChange{.beat = storedBeat(8), .num = 6, .den = 8}};
        job.sectionNames = {"Verse", "Chorus"};
        job.sectionBeats = {0, 8};
        std::string body = "{Verse}\n";
        for (int i = 0; i < 20; ++i) body += "verse line " + std::to_string(i) + "\n";
        body += "{Chorus}\n";
        for (int i = 0; i < 20; ++i) body += "chorus line " + std::to_string(i) + "\n";
        lane.name = "Lyrics +LYRICS";
        lane.body = body;
    }

    void TearDown() override
    {
        // The sheet has no parent and QPointer does not own it, so it is deleted by hand, before
        // its folder is removed. If a test has already deleted it, the pointer reads null and the
        // delete does nothing.
        delete sheet.data();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    /// Runs each task on a thread of its own, as the app's pool would, one at a time.
    void runOffThread(std::function<void()> task)
    {
        std::thread worker(std::move(task));
        // Joining here means the task never runs alongside the window's thread, so the queue needs
        // no lock even when a task adds to it. A task that blocked until the window's thread
        // answered would hang here.
        worker.join();
    }

    LyricsTimingSheet* open(std::unique_ptr<preview::AudioOutput> device = nullptr)
    {
        // The lane is copied into the job here and not in SetUp, so the marks a test puts in
        // lane.lineBeats beforehand reach the controller. Changing the lane after open() has no
        // effect on the sheet.
        job.textTracks = {lane};
        preview::PlayerServices player;
        player.mixLocation = [this](const preview::PlayerServices::Stems&) -> std::optional<fs::path> { return dir / "mix.wav"; };
        // The mix is written when this is called, from whatever the mix field holds at that
        // moment, so a test with its own mix must set it before open().
        player.renderedMix = [this](const preview::PlayerServices::Stems&) -> std::optional<fs::path> {
            selvy::fixtures::writeAudio(dir / "mix.wav", mix);
            return dir / "mix.wav";
        };
        player.peaks = [](const fs::path&, int bins, double) { return std::vector<float>(static_cast<size_t>(bins), 0.5f); };
        player.runInBackground = [this](std::function<void()> task) { queue.push_back(std::move(task)); };
        if (!realClock) {
            // With the hand clock the player's own timer is off too, so its position is brought up
            // to date by the explicit tick() calls. With realClock set, both stay as the player
            // has them, and play() and playFor() would move a clock nobody reads.
            player.clock = [this] { return clockNow; };
            player.ownTimer = false;
        }

        LyricsTimingServices services;
        services.runInBackground = [this](std::function<void()> task) { queue.push_back(std::move(task)); };
        services.padSetup = [this] {
            return preview::ClickLane::PadSetup{.samples = {{36, dir / "accent.wav"}}, .pitches = {{36, 0}}, .muted = {}};
        };
        // Every path gives the same short block of constant samples, so accent.wav is a name only
        // and need not exist on disk.
        services.samples = [](const fs::path&) { return std::make_shared<const std::vector<float>>(441, 0.5f); };
        services.skipWords = {"click", "guide"};
        // Stores a copy of each lane the controller hands over, in order: the size shows whether a
        // write happened and back() what was written last.
        services.writeLane = [this](int, const SongText& written) { writes.push_back(written); };
        services.defaults = &defaults;
        // The fake device shares its state with the output field, so a test can still change
        // latency or startFails after the controller has taken ownership of the device.
        auto controller = std::make_unique<LyricsTimingController>(job, 0, device ? std::move(device) : std::make_unique<testing::FakeAudioOutput>(output), std::move(player),
                                                                   std::move(services));
        sheet = new LyricsTimingSheet(std::move(controller), defaults);
        sheet->show();
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        // Runs the queued loading to its end, so what open() returns is a sheet whose first load
        // has finished, or has reported its problems.
        settle();
        return sheet;
    }

    void settle()
    {
        // Processing events may queue work, and finished work may post events that queue more, so
        // the two alternate until a round finds the queue empty. The limit of 100 rounds stops a
        // chain that keeps renewing itself through events from holding the test for good.
        for (int round = 0; round < 100; ++round) {
            QCoreApplication::processEvents();
            if (queue.empty()) break;
            while (!queue.empty()) {
                auto task = std::move(queue.front());
                // The task leaves the queue before it runs, so anything it adds goes to the end
                // and is picked up by this same inner loop.
                queue.pop_front();
                runOffThread(std::move(task));
            }
        }
        QCoreApplication::processEvents();
    }

    LyricsTimingController& controller() { return sheet->controller(); }

    // Playback begins startAhead after the call, so the hand clock is moved over that delay before
    // the first tick. On return the playhead stands at `from`, not short of it.
    void play(double from)
    {
        controller().player().play(from);
        clockNow += preview::StemMixPlayer::startAhead;
        controller().player().tick();
    }

    /// Moves the hand clock on in ticks of a sixtieth of a second.
    void playFor(double seconds)
    {
        // Rounding gives a whole number of ticks: 2.1 s is 126 ticks. No events are processed in
        // between, so whatever a test sees change during this call was done directly from a tick.
        for (int tick = 0; tick < std::lround(seconds * 60); ++tick) {
            clockNow += 1.0 / 60;
            controller().player().tick();
        }
    }

    void pressReturn() { QTest::keyClick(sheet->list(), Qt::Key_Return); }

    /// How far row `row` sits from the middle of the list, in pixels.
    int offCentre(int row) const
    {
        QListView* list = sheet->list();
        // visualRect answers in the viewport's coordinates, so the row is measured against the
        // viewport's height and not the whole widget's.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return std::abs(rect.center().y() - list->viewport()->height() / 2);
    }

    QPoint markCellCentre(int row) const
    {
        QListView* list = sheet->list();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // Measured up from the row's bottom edge, because the first row of a section also holds
        // the section's header above its line. A point taken from the top or the middle could land
        // on the header.
        return {rect.left() + LyricsTimingSheet::markCellLeft + LyricsTimingSheet::markCellWidth / 2, rect.bottom() - 12};
    }

    // The event is delivered before this returns, so its effect can be checked on the next line.
    // `buttons` is what is held down after the event: the left button for a press or a move, none
    // for a release.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QWidget* viewport = sheet->list()->viewport();
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }

    fs::path dir;
    fs::path stems;
    ConvertJob job;
    SongText lane;
    selvy::InMemoryDefaults defaults;
    // Held by the fixture as well as by the fake device, so it can be set before the device exists
    // and outlives the sheet.
    std::shared_ptr<testing::FakeAudioOutput::State> output = std::make_shared<testing::FakeAudioOutput::State>();
    std::deque<std::function<void()>> queue;
    // In seconds. The tests depend on how far it moves, not on where it starts.
    double clockNow = 1000;
    std::vector<SongText> writes;
    QPointer<LyricsTimingSheet> sheet;
    selvy::fixtures::Signal mix = selvy::fixtures::tone(10, 220, 44100, 2);
    bool realClock = false;
};

TEST_F(LyricsTimingSheetFlow, ReturnMarksTheCurrentRowWhilePlayingAtTheTimeHeard)
{
    std::string watched = dir.string();
    const char* roots[] = {watched.c_str()};
    // Watching starts before open(), so the load is covered as well as the marking. Where the
    // watch can't be started, the check at the end is left out and the rest of the test still
    // counts.
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);
    open();
    ASSERT_TRUE(controller().loaded());
    EXPECT_TRUE(controller().problems().empty());
    auto* mark = sheet->findChild<QPushButton*>("markAndNext");
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isEnabled());

    play(0);
    playFor(2.1);  // beat 4.2
    pressReturn();
    // No tick passes between the two presses, so the latency alone moves the second mark. Marks
    // land on quarter beats: 4.2 goes to 4.25, while 4.1 is nearer to 4 than to 4.25. The second
    // line thus ends up earlier than the first, and both marks are kept as they are.
    output->latency = 0.05;  // heard at 2.05 s: beat 4.1
    pressReturn();
    EXPECT_EQ(controller().timing().marks()[0], std::optional<double>(4.25));
    EXPECT_EQ(controller().timing().marks()[1], std::optional<double>(4));
    EXPECT_EQ(controller().timing().current(), 2);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().lineBeats[1], std::optional<double>(4));
    if (watching) testing::expectNoGuiThreadFileCalls();
}

TEST_F(LyricsTimingSheetFlow, ReturnDoesNothingWithoutAudio)
{
    // Removed before open(), so the load itself meets the missing folder. It still has to finish:
    // loaded() is true with a problem listed, and the forty lines are there without marks.
    fs::remove_all(stems);
    open();
    ASSERT_TRUE(controller().loaded());
    EXPECT_FALSE(controller().problems().empty()) << "the sheet names the missing folder";
    EXPECT_FALSE(sheet->findChild<QPushButton*>("markAndNext")->isEnabled());
    pressReturn();
    EXPECT_EQ(controller().timing().marks(), Beats(40));
    EXPECT_TRUE(writes.empty());
}

TEST_F(LyricsTimingSheetFlow, ASoundDeviceThatWillNotPlaySaysSoAndMarksNothing)
{
    output->startFails = true;
    output->problem = "no sound output device is available";
    open();
    ASSERT_TRUE(controller().loaded());
    auto* mark = sheet->findChild<QPushButton*>("markAndNext");
    auto* problems = sheet->findChild<QLabel*>("problems");
    ASSERT_TRUE(mark && problems);
    EXPECT_TRUE(mark->isEnabled()) << "before Play nothing is known of the device";

    sheet->findChild<QToolButton*>("play")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller().player().isPlaying());
    EXPECT_TRUE(problems->isVisible());
    EXPECT_EQ(problems->text(), "Playback failed: no sound device answered (no sound output device is available). Check that a sound "
                                "output is connected and not in use, then press Play again.");
    EXPECT_FALSE(mark->isEnabled());
    EXPECT_FALSE(sheet->findChild<QPushButton*>("blank")->isEnabled());
    const std::vector<std::optional<double>> before = controller().timing().marks();
    for (int press = 0; press < 3; ++press) pressReturn();
    // These calls go round the disabled buttons and the key handling, which shows that the
    // controller itself refuses to mark, not just the widgets.
    controller().markAndNext();
    controller().insertBlank();
    EXPECT_EQ(controller().timing().marks(), before) << "no line is stamped at a time nobody heard";
    EXPECT_EQ(controller().timing().current(), 0);
    EXPECT_TRUE(writes.empty());

    // The device comes back: Play starts, the message goes and marking works again.
    output->startFails = false;
    sheet->findChild<QToolButton*>("play")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller().player().isPlaying());
    EXPECT_FALSE(problems->isVisible());
    EXPECT_TRUE(mark->isEnabled());
    pressReturn();
    EXPECT_EQ(controller().timing().current(), 1);
}

TEST_F(LyricsTimingSheetFlow, TheListCentresTheCurrentRowAndFollowsThePlayheadOncePerLine)
{
    // Every row marked half a beat apart: row 16 plays at beat 8, four seconds in.
    lane.lineBeats.clear();
    for (int row = 0; row < 40; ++row) lane.lineBeats.push_back(row * 0.5);
    open();
    ASSERT_EQ(controller().timing().rows().size(), 40u);
    controller().selectRow(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller().timing().current(), 20);
    EXPECT_LT(offCentre(20), 20) << "the current row stands in the middle";

    play(4.0);  // beat 8: row 16, found on the first tick
    EXPECT_EQ(controller().playingLine(), 16);
    // Taken after play() has already found row 16, so that jump is not counted. The second that
    // follows passes rows 17 to 20, at beats 8.5, 9, 9.5 and 10: four scrolls over sixty ticks.
    const int before = sheet->followScrolls();
    playFor(1.0);  // to beat 10: rows 17 to 20
    EXPECT_EQ(controller().playingLine(), 20);
    EXPECT_EQ(sheet->followScrolls() - before, 4) << "one scroll per line change, not per tick";
    EXPECT_LT(offCentre(20), 20);

    controller().togglePlay();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller().playingLine(), -1) << "pausing drops the playing highlight";
    EXPECT_EQ(sheet->followScrolls() - before, 4);
}

TEST_F(LyricsTimingSheetFlow, AMarkCellDragged24PointsGainsABeatAndIsWrittenOnlyOnRelease)
{
    lane.lineBeats = {4, 6};
    open();
    // Compared with the count after loading, so the test holds whether or not opening the sheet
    // writes anything.
    const size_t writesBefore = writes.size();
    const QPoint start = markCellCentre(1);
    mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(QEvent::MouseMove, start + QPoint(2, 0), Qt::LeftButton);
    EXPECT_EQ(controller().timing().mark(1), std::optional<double>(6)) << "under the drag slop nothing moves";
    mouse(QEvent::MouseMove, start + QPoint(12, 0), Qt::LeftButton);
    // Twenty-four pixels from the press are one full beat, taking the mark from 6 to 7; the
    // distance spent inside the slop is not taken off.
    mouse(QEvent::MouseMove, start + QPoint(24, 0), Qt::LeftButton);
    EXPECT_EQ(controller().timing().mark(1), std::optional<double>(7));
    EXPECT_EQ(writes.size(), writesBefore) << "nothing is written while dragging";
    mouse(QEvent::MouseButtonRelease, start + QPoint(24, 0), Qt::NoButton);
    ASSERT_EQ(writes.size(), writesBefore + 1);
    EXPECT_EQ(writes.back().lineBeats[1], std::optional<double>(7));
    EXPECT_FALSE(controller().player().isPlaying());

    // A click without a drag moves the playhead to the mark.
    mouse(QEvent::MouseButtonPress, markCellCentre(0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, markCellCentre(0), Qt::NoButton);
    // Row 0 is marked at beat 4, which at 120 bpm is 2 seconds in. Moving the playhead changes no
    // mark, so nothing more is written.
    EXPECT_DOUBLE_EQ(controller().player().position(), 2.0);
    EXPECT_EQ(writes.size(), writesBefore + 1);
}

TEST_F(LyricsTimingSheetFlow, TheMarkCellThePickupBadgeAndTheCopyMenuEachCarryTheirOwnHelp)
{
    // The verse's first line holds a mark, so the chorus header offers its timing; the chorus's
    // first line lands a beat before the chorus does.
    lane.lineBeats.assign(21, std::nullopt);
    lane.lineBeats[0] = 0;
    lane.lineBeats[20] = 7;
    open();
    QListView* list = sheet->list();
    const QModelIndex chorus = list->model()->index(20, 0);
    list->scrollTo(chorus, QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    // Probes the row every two pixels in both directions and collects the different texts found.
    // Comparing the whole set catches a help that is missing as well as one that should not be
    // there.
    const auto helpsOf = [&](int row) {
        std::set<std::string> helps;
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        for (int y = rect.top(); y <= rect.bottom(); y += 2)
            for (int x = rect.left(); x <= std::min(rect.right(), 400); x += 2)
                if (const QString help = sheet->helpAt({x, y}); !help.isEmpty()) helps.insert(help.toStdString());
        return helps;
    };
    const std::string mark = "Drag to nudge. Click to move the playhead here.";
    EXPECT_EQ(helpsOf(20), (std::set<std::string>{"Copy another matching section's timing onto this one", mark,
                                                   "Pickup, starts before its section, so its clip gets AbleSet's [>] marker"}));
    EXPECT_EQ(helpsOf(21), std::set<std::string>{mark}) << "a line that is no pickup under no header has only its mark cell's";

    // As the pointer rests: the help shows at the cell and nowhere on the line's text.
    QWidget* viewport = list->viewport();
    const QPoint cell = markCellCentre(21);
    QHelpEvent onCell(QEvent::ToolTip, cell, viewport->mapToGlobal(cell));
    QCoreApplication::sendEvent(viewport, &onCell);
    EXPECT_EQ(QToolTip::text().toStdString(), mark);
    const QPoint onText = cell + QPoint(200, 0);
    QHelpEvent offCell(QEvent::ToolTip, onText, viewport->mapToGlobal(onText));
    QCoreApplication::sendEvent(viewport, &offCell);
    // Qt hides a tooltip after a short delay, not at once, so the empty text is waited for.
    EXPECT_TRUE(testing::waitUntil([] { return QToolTip::text().isEmpty(); }));
}

TEST_F(LyricsTimingSheetFlow, ClickRendersOncePerSignatureAndDonePausesLeavingNoClickBehind)
{
    const size_t clicksBefore = clickFilesInTemp();
    open();
    auto* click = sheet->findChild<QCheckBox*>("click");
    ASSERT_TRUE(click);
    ASSERT_TRUE(click->isEnabled());
    // The box has not been ticked yet: the render was queued by loading and run by the settle() in
    // open(). Ticking it afterwards only puts the finished file to use.
    EXPECT_EQ(controller().click().renders(), 1) << "rendered in the background once the mix is ready";
    click->click();
    settle();
    EXPECT_TRUE(controller().player().voices().hasClick());
    click->click();
    click->click();
    settle();
    EXPECT_EQ(controller().click().renders(), 1) << "off and on again reuses the rendered file";
    EXPECT_TRUE(controller().player().voices().hasClick());

    play(1.0);
    playFor(0.5);
    const double position = controller().player().position();
    click->click();
    EXPECT_FALSE(controller().player().voices().hasClick());
    EXPECT_TRUE(controller().player().isPlaying()) << "switching off while playing restarts at once";
    // The hand clock stands still across the switch, so the restart must resume at the same
    // position, about 1.5 s, and the tolerance covers rounding alone.
    EXPECT_NEAR(controller().player().position(), position, 1e-9);

    sheet->findChild<QPushButton*>("done")->click();
    EXPECT_FALSE(controller().player().isPlaying());
    EXPECT_FALSE(sheet->isVisible());
    delete sheet.data();
    // Work still queued when the sheet was deleted runs now, so a late render that left its file
    // behind would show in the count.
    settle();
    EXPECT_EQ(clickFilesInTemp(), clicksBefore) << "no rendered click is left once the sheet is gone";
}

// On a real device (a null sink where the machine has no sound card): the click's first hit and
// the mix's beat 0 leave the sink on the same frame.
class LyricsTimingOnASink : public LyricsTimingSheetFlow {};

TEST_F(LyricsTimingOnASink, TheClicksFirstHitSoundsWithTheMixsBeatZero)
{
    const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
    if (devices.isEmpty()) GTEST_SKIP() << "This machine offers Qt Multimedia no audio output device (not even a null sink).";
    // The mix: silence but for one sample on the left at beat 0; the click sounds on both sides.
    mix = selvy::fixtures::silence(2, 44100, 2);
    mix.samples[0] = 0.25f;
    realClock = true;
    std::mutex lock;
    int64_t firstFrame = -1;
    int64_t mixFrame = -1;
    int64_t clickFrame = -1;
    auto sink = std::make_unique<preview::SinkOutput>(devices.front());
    // Set while the test still holds the sink, as open() takes it over. The tap may be called from
    // another thread than the test's, so the frame numbers are read and written under the lock
    // while playback runs.
    sink->setTap([&](int64_t first, const float* samples, int64_t frames) {
        const std::lock_guard guard(lock);
        if (firstFrame < 0) firstFrame = first;
        for (int64_t i = 0; i < frames; ++i) {
            // Samples are interleaved, left then right. The click adds the same to both sides, so
            // a difference between them can only come from the mix's one left sample, even when
            // both sound in the same frame. The mix is silent on the right, so anything there is
            // the click.
            if (mixFrame < 0 && samples[2 * i] != samples[2 * i + 1]) mixFrame = first + i;
            if (clickFrame < 0 && samples[2 * i + 1] != 0) clickFrame = first + i;
        }
    });
    open(std::move(sink));
    ASSERT_TRUE(controller().loaded());
    auto* click = sheet->findChild<QCheckBox*>("click");
    ASSERT_TRUE(click->isEnabled());
    click->click();
    settle();
    ASSERT_TRUE(controller().player().voices().hasClick());
    sheet->findChild<QToolButton*>("play")->click();
    if (!controller().player().isPlaying()) GTEST_SKIP() << "The audio output device would not start.";
    QElapsedTimer elapsed;
    elapsed.start();
    const auto heardBoth = [&] {
        const std::lock_guard guard(lock);
        return mixFrame >= 0 && clickFrame >= 0;
    };
    // Two minutes only guard against a sink that never pulls: a busy machine plays late.
    while (!heardBoth() && elapsed.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    sheet->findChild<QPushButton*>("done")->click();
    ASSERT_TRUE(heardBoth()) << "the sink pulled too little in two minutes";
    EXPECT_EQ(clickFrame, mixFrame) << "the click's first hit and the mix's beat 0";
    // Agreeing with each other is not enough, since both could be late by the same amount: beat 0
    // must also leave on the frame the player names as its start.
    EXPECT_EQ(mixFrame, controller().player().startFrame());
}

// Opens the sheet through the app's shell and model, with none of the fixture's queue, hand clock
// or fake services above, so loading is waited for and not drained by hand.
class LyricsTimingFromTheShell : public testing::ShellTest {
protected:
    LyricsTimingFromTheShell() : ShellTest("timingshell") {}
};

TEST_F(LyricsTimingFromTheShell, AFirstSheetOpenedBeforeTheClickPadsAreReadPlaysThem)
{
    ConverterModel& model = harness.model();
    // If the pads had already been read, the check at the end would pass without the sheet having
    // loaded them.
    ASSERT_FALSE(model.templatePads().clickPadsCache());
    ConvertJob song;
    song.isManual = true;
    song.sourceFolder = harness.root() / "Stems";
    std::filesystem::create_directories(song.sourceFolder);
    SongText lane;
    lane.name = "Lyrics +LYRICS";
    lane.body = "{Verse}\nfirst line";
    song.textTracks = {lane};
    model.jobs().append(song);
    // The cast gives null when the shell opened nothing or another kind of widget, and the next
    // line stops the test there.
    auto* sheet = qobject_cast<LyricsTimingSheet*>(shell->timeLyrics(song.id, 0));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(testing::waitUntil([&] { return sheet->controller().loaded(); }));
    // The sheet's own load read the template's pads: its click has them, not an empty rack.
    EXPECT_FALSE(sheet->controller().click().params().pitches.empty());
    sheet->close();
}

}  // namespace
}  // namespace kestrova
