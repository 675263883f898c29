// The Song Editor's Sections tab built as the editor builds it, over the real model: it loads a
// stem folder, its buttons add cues, sections, meters and clips at the playhead, a drop on a
// taken spot is refused with the alert and leaves the song as it was, every edit lands in the
// model's job, and the load makes no file call on the window's thread.
#include "ui/GuiThreadFileCallsCheck.h"
#include "SectionsTabFixture.h"
#include "sections/views/SectionsLaneRows.h"
#include "cliplibrary/views/CCEnvelopeEditor.h"
#include "sections/views/SectionsTab.h"
#include "sections/views/SectionsOscSheet.h"
#include "sections/views/SectionsTabTools.h"
#include "sections/views/SectionsMeterRow.h"
#include "common/views/SwatchPicker.h"
#include "sections/views/SectionsSectionRows.h"
#include "editor/views/SongEditorTabs.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/SampleDownload.h"
#include "songlibrary/LibraryJobData.h"
#include "model/ModelHarness.h"
#include "importer/MultiTracksImporter.h"
#include "songbuild/DownloadBuild.h"
#include "preview/StemMixPlayer.h"

#include "SelvyUI/QtText.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ViewChecks.h"
#include "cuenames/CueLanguages.h"
#include "support/StoredTimeValues.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace kestrova {

namespace sectionstabui {

namespace fs = std::filesystem;
using testing::waitUntil;

// A typical test here builds a ConvertJob, hands it to open, waits with waitUntil for the
// background work it depends on, then acts through the tab, its named child widgets or its player.
// Results are mostly read back through job(), which looks the song up in the model, so an edit
// that stayed in the widgets would not pass. The song being read and its audio being ready are
// separate events, and some tests look at the tab before either one. The helpers write their audio
// files on the calling thread, so a test that watches file calls builds its song first and starts
// the watch afterwards.
class SectionsTabFlow : public testing::SectionsTabFixture {
protected:
    SectionsTabFlow() : SectionsTabFixture("sections-tab") {}

    /// Starts the watch on file calls made on the window's thread, over the test's home and the
    /// core's resources; false when this build cannot watch them.
    bool watchFileCalls()
    {
        // The variable is optional: getenv gives null when it is unset, and then only the test's
        // home is watched.
        const char* resources = std::getenv("SELVYCORE_RESOURCES");
        watchedRoots = {harness.root().string()};
        if (resources) watchedRoots.emplace_back(fs::absolute(resources).string());
        // The array holds pointers into the strings of watchedRoots, so it is filled only after
        // the last root was added. A later emplace_back could move the strings and leave the
        // pointers dangling.
        std::vector<const char*> names;
        for (const std::string& root : watchedRoots) names.push_back(root.c_str());
        return testing::GuiThreadFileCalls::start(names.data(), static_cast<int>(names.size()));
    }
    // A member, not a local of watchFileCalls, so that the character data passed to the watch
    // stays alive for the rest of the test. Calling watchFileCalls again replaces the strings.
    std::vector<std::string> watchedRoots;

    /// A stem-folder song at 120 BPM in 4/4 with two short stems.
    ConvertJob stemSong()
    {
        // The stems last 8 seconds; at 120 BPM, two beats a second, that is 16 beats or four bars
        // of 4/4. The tests convert playhead seconds to beats by the same factor: 2.0 s is beat 4
        // and 5.0 s is beat 10.
        ConvertJob song;
        song.isManual = true;
        song.sourceFolder = harness.root() / "Stems";
        fs::create_directories(song.sourceFolder);
        for (const char* stem : {"Drums", "Bass"})
            selvy::fixtures::writeAudio(song.sourceFolder / (std::string(stem) + ".wav"), selvy::fixtures::tone(8, 220, 44100, 1));
        song.stems = {"Drums", "Bass"};
        song.meta = Meta{"My Song", "Test Band", "Am", 120, "4:4"};
        return song;
    }

    /// The sample song's download, read as the source scan reads it, with one spoken cue its
    /// guide recording says at beat 4.
    ConvertJob sampleDownload()
    {
        const selvy::fixtures::Download download =
            selvy::fixtures::writeDownload(harness.root() / "Downloads", selvy::fixtures::sampleSongSpec(12));
        // The download goes through the model's own source scan so that the job has the fields a
        // scanned one has. The tests then work on a copy of that job; open replaces the model's
        // list with the song it is given.
        model().sources().addMultiTracksDownload(download.folder, download.set);
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns a ConvertJob. The next line relies on the list having an entry.
        EXPECT_EQ(model().jobs().list().size(), 1u);
        ConvertJob song = model().jobs().list().front();
        GuideCue spoken;
        // The times fit the beat: at the set's opening 72 BPM a beat lasts 0.833 s, so beat 4
        // falls at 3.33 s, just inside the cue's 3.3 to 4.1 s.
        spoken.start = storedSeconds(3.3);
        spoken.end = storedSeconds(4.1);
        spoken.beat = storedBeat(4);
        spoken.label = "VERSE";
        spoken.source = "speech";
        spoken.score = 0.5f;
        song.guideCues = {spoken};
        // The cues are marked as already loaded, the state a finished detection leaves too, so a
        // test starts from exactly this one cue.
        song.guideCuesLoaded = true;
        return song;
    }

    /// The bar each section row of the section list shows, in row order.
    static QStringList sectionBars(SectionsTab& tab)
    {
        // Counts row names upwards from sectionRow0 and stops at the first index without a shown
        // row, so the length of the result is the number of rows shown. A missing list gives an
        // empty result, which fails the callers' comparisons.
        QStringList bars;
        auto* list = tab.findChild<SectionsSectionRows*>("sectionsSectionList");
        if (!list) return bars;
        for (int i = 0;; ++i) {
            QWidget* shown = nullptr;
            // Several widgets can carry the same row name, for instance a replaced row that is
            // hidden but not yet deleted, so hidden ones are passed over. isHidden asks about the
            // row itself, where isVisible would also depend on its parents being shown.
            for (QWidget* row : list->findChildren<QWidget*>(QString("sectionRow%1").arg(i)))
                if (!row->isHidden()) shown = row;
            if (!shown) return bars;
            // Only labels directly in the row count, and the first of them holds the bar. A row
            // without one adds an empty string, so the other rows keep their index and the
            // comparison shows which row is wrong.
            const QList<QLabel*> labels = shown->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            bars << (labels.isEmpty() ? QString() : labels.front()->text());
        }
    }

    /// The texts of a menu's actions, submenus by their titles.
    static QStringList actionTexts(const QMenu& menu)
    {
        QStringList texts;
        // Separators are left out so that front() and back() of the result are the first and last
        // items a user can choose.
        for (const QAction* action : menu.actions())
            if (!action->isSeparator()) texts << action->text();
        return texts;
    }

    /// Waits for the alert and closes it; its title and text.
    std::pair<QString, QString> closeAlert(SectionsTab& tab)
    {
        // When no alert comes before the wait runs out, both strings are empty, so the caller's
        // check of the title fails instead of a null pointer being used.
        if (!waitUntil([&] { return tab.overlapAlert() != nullptr; })) return {};
        QMessageBox* alert = tab.overlapAlert();
        // Title and text are copied before the close, because the alert may not outlive it.
        const std::pair<QString, QString> said{alert->windowTitle(), alert->text()};
        alert->close();
        QCoreApplication::processEvents();
        return said;
    }
};

TEST_F(SectionsTabFlow, LoadsAStemFolderAndAddsAtThePlayhead)
{
    SectionsTab& tab = open(stemSong());
    // Reading the song and preparing its audio finish independently. The controller is needed for
    // the edits and the player's length for the playhead, so both are awaited before anything is
    // placed.
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    ASSERT_TRUE(waitUntil([&] { return tab.player().fileDuration() > 0; }));

    tab.player().setPosition(2.0);  // beat 4
    tab.addCueAtPlayhead("HITS");
    ASSERT_EQ(job().perfCues.size(), 1u);
    EXPECT_EQ(job().perfCues.front().label, "HITS");
    EXPECT_DOUBLE_EQ(job().perfCues.front().beat.beats(), 4);

    // The section goes on beat 4, where the HITS cue already stands: a cue and a section do not
    // take each other's spot. As the song had no sections, the new one is named VERSE.
    tab.addSectionAtPlayhead();
    EXPECT_EQ(job().sectionNames, (std::vector<std::string>{"VERSE"}));
    EXPECT_DOUBLE_EQ(job().sectionBeats.front(), 4);

    tab.player().setPosition(3.1);  // beat 6.2: the nearest bar line is beat 8
    // Beat 6.2 lies 2.2 beats after the bar line at 4 and 1.8 before the one at 8, so the change
    // goes forward to 8 and not back.
    tab.addMeterAtPlayhead(6, 8);
    ASSERT_EQ(job().meterChanges.size(), 1u);
    EXPECT_DOUBLE_EQ(job().meterChanges.front().beat.beats(), 8);
    EXPECT_EQ(job().meterChanges.front().num, 6);

    // The change's chip re-meters it in place and deletes it.
    auto* row = tab.findChild<SectionsMeterRow*>("sectionsMeterRow");
    ASSERT_NE(row, nullptr);
    // Beat 8 comes after two full bars of 4/4, which makes it the first beat of bar 3, hence 3.1.
    EXPECT_TRUE(row->texts().contains("3.1 · 6/8")) << row->texts().join(" | ").toStdString();
    QToolButton* chip = row->meterChangeButton(0);
    ASSERT_NE(chip, nullptr);
    // Triggers the menu's action with exactly this text. When none matches, nothing happens here
    // and the check of the job after the call fails.
    const auto choose = [](QToolButton* button, const QString& text) {
        for (QAction* action : button->menu()->actions())
            if (action->text() == text) action->trigger();
    };
    choose(chip, "7/8");
    ASSERT_EQ(job().meterChanges.size(), 1u);
    EXPECT_EQ(job().meterChanges.front().num, 7);
    EXPECT_EQ(job().meterChanges.front().den, 8);
    EXPECT_DOUBLE_EQ(job().meterChanges.front().beat.beats(), 8);
    // The button is asked for again instead of reusing chip, since the change to 7/8 may have
    // rebuilt the row and its chips.
    choose(row->meterChangeButton(0), "Delete");
    EXPECT_TRUE(job().meterChanges.empty());
}

TEST_F(SectionsTabFlow, LoadsADownloadWithItsGuideRecordingAndTheSetsTiming)
{
    SectionsTab& tab = open(sampleDownload());
    sections::SectionsController& controller = tab.controller();
    ASSERT_TRUE(waitUntil([&] { return controller.songRead(); }));
    ASSERT_TRUE(controller.recording().stem().has_value()) << "the download's guide stem is its own recording";
    EXPECT_EQ(controller.recording().stem()->filename(), "Guide.wav");
    // Peaks of the guide recording and the length of the mix come from separate work, so the wait
    // covers both.
    ASSERT_TRUE(waitUntil([&] { return !controller.recording().contents().peaks.empty() && tab.player().fileDuration() > 0; }));

    // The set's timing: 72 BPM with a change, read only, and no meter to add.
    auto* row = tab.findChild<SectionsMeterRow*>("sectionsMeterRow");
    ASSERT_NE(row, nullptr);
    const QStringList texts = row->texts();
    EXPECT_TRUE(texts.contains("72 BPM")) << texts.join(" | ").toStdString();
    EXPECT_EQ(row->findChild<QToolButton*>("sectionsAddMeter"), nullptr);
    EXPECT_EQ(tab.timeline().strip().caption(), "ORIGINAL GUIDE · tap to hear") << "a song to convert shows no counts";

    // The spoken cue's menu hears the recording, renames and deletes.
    ASSERT_EQ(controller.laneCues().size(), 1u);
    // Taken by value: the cue is still used after the menu was made, and the delete further down
    // changes the controller's list.
    const sections::LaneCue cue = controller.laneCues().front();
    // The menu is handed over to the caller, who has to delete it. An id that matches no cue gives
    // null, as checked below.
    std::unique_ptr<QMenu> menu(tab.makeCueMenu(cue.id));
    ASSERT_TRUE(menu);
    const QStringList items = actionTexts(*menu);
    EXPECT_EQ(items.front(), "Hear original guide");
    EXPECT_TRUE(items.contains("Change to"));
    EXPECT_EQ(items.back(), "Delete cue");
    tab.hearOriginalGuide(cue);
    EXPECT_EQ(tab.makeCueMenu("no such cue"), nullptr);
    for (QAction* action : menu->actions())
        if (action->text() == "Delete cue") action->trigger();
    EXPECT_TRUE(job().guideCues.empty()) << "the delete lands in the model's job";

    // Scrolling by hand turns Follow off; pressing it brings it back.
    tab.setZoom(40);
    ASSERT_TRUE(tab.following());
    // triggerAction moves the bar the way a user's page step does and sends actionTriggered, which
    // plain setValue does not. That difference matters: another test here moves the bar with
    // setValue and expects Follow to stay on. The zoom of 40 makes the timeline wider than its
    // view, so there is a page to scroll.
    tab.findChild<QScrollArea*>("sectionsScroll")->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_FALSE(tab.following());
    tab.findChild<QToolButton*>("sectionsFollow")->click();
    EXPECT_TRUE(tab.following());
    tab.findChild<QToolButton*>("sectionsFollow")->click();
    EXPECT_TRUE(tab.following()) << "pressing Follow never turns it off";
}

TEST_F(SectionsTabFlow, TheSectionListAndTheLanesFollowTheSongsTimingAndLengthAsTheyArrive)
{
    // The download turns 6/8 at beat 8; its sections stand at beats 0, 8, 16 and 20, and its
    // guide's cue at beat 4. Its timing is read, and its mix made, after the tab first shows;
    // without a Loop Guide lane to seed, nothing edits the song meanwhile.
    ConvertJob song = sampleDownload();
    song.loopGuideOn = false;
    SectionsTab& tab = open(std::move(song));
    // Three things arrive separately: the song's timing, the length of the mix and the waveform's
    // peaks. The picture compared below is final only after all of them.
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.player().fileDuration() > 0 && !tab.player().visiblePeaks().empty(); }, 20000));
    // Runs the event loop a little longer, so that layout and paint events queued by the last
    // arrival are carried out before the window is read.
    QTest::qWait(50);
    // The first two bars are 4/4, so beat 8 is 3.1. From there a 6/8 bar is three quarter beats
    // long: beat 16 is 8 beats on, two bars and 2 beats, and 2 beats are four eighths, giving 5.5.
    // Beat 20 is 12 beats on, exactly four bars, giving 7.1.
    EXPECT_EQ(sectionBars(tab), (QStringList{"1.1", "3.1", "5.5", "7.1"})) << "the rows follow the set's meters without an edit";

    // What the window shows of the timeline is what a whole new paint draws: the lanes were
    // laid out again once the song's length came, and no cue stays at the right edge.
    SectionsTimelineView& view = tab.timeline();
    const QRect visible = view.visibleRegion().boundingRect();
    ASSERT_FALSE(visible.isEmpty());
    QWidget* window = view.window();
    // Reads the pixels the window has on the screen, without asking for a new paint, and cuts out
    // the visible part of the timeline. A region that was never repainted after the layout changed
    // would still show its old content here.
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage().copy(QRect(view.mapTo(window, visible.topLeft()), visible.size()));
    // grab paints the same area afresh. Both images need one format, because QImage's comparison
    // treats images of different formats as unequal.
    const QImage painted = view.grab(visible).toImage().convertToFormat(shown.format());
    EXPECT_EQ(shown, painted);
}

TEST_F(SectionsTabFlow, ALibrarySongShowsItsSetsBarsAndTimingFromItsFirstFrame)
{
    // The sample song built, then read back as the Song Library opens it for editing.
    const selvy::fixtures::Download download =
        selvy::fixtures::writeDownload(harness.root() / "Downloads", selvy::fixtures::sampleSongSpec(20));
    selvy::songbuild::DownloadBuild build;
    build.downloadSet = download.set;
    build.settings.templateSet = selvy::MultiTracksImporter::tracksTemplateURL();
    build.settings.libraryFolder = harness.root() / "Library";
    // The build settings write the time signature as 4/4, while the Meta of a ConvertJob, set a
    // few lines below, writes it as 4:4.
    build.settings.meta = {.title = "Morning Light", .artist = "Harbor Choir", .key = "G", .bpm = 72, .timeSig = "4/4"};
    build.guideCues = {{"VERSE 1", 8, std::nullopt}, {"CHORUS", 16, std::nullopt}};
    selvy::songbuild::BuildServices services;
    services.userLibrary = model().buildEnvironment().userLibrary;
    // The build returns the path of the set it wrote; the folder around it is the song's folder,
    // which is why forLibrarySong gets both the parent path and the set.
    const fs::path set = selvy::songbuild::buildFromMultiTracks(build, services);
    ConvertJob song = ConvertJob::forLibrarySong(set.parent_path(), set);
    song.meta = Meta{"Morning Light", "Harbor Choir", "G", 72, "4:4"};
    fillLibraryJob(song, LibraryJobData::read(set, {}, "", model().buildEnvironment()), {});
    ASSERT_FALSE(song.meterChanges.empty()) << "the job carries the set's meters";

    SectionsTab& tab = open(song);
    ASSERT_FALSE(tab.controller().songRead()) << "this is the frame before the song is read again";
    const QStringList bars = sectionBars(tab);
    // These bars can only come from the meters the job already carries. Counted in 4/4 throughout,
    // beat 16 would show as 5.1 and beat 20 as 6.1.
    EXPECT_EQ(bars, (QStringList{"1.1", "3.1", "5.5", "7.1"}));
    auto* meters = tab.findChild<SectionsMeterRow*>("sectionsMeterRow");
    ASSERT_NE(meters, nullptr);
    const QStringList timing = meters->texts();
    EXPECT_TRUE(timing.contains("3.1 · 6/8")) << timing.join(" | ").toStdString();

    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.player().fileDuration() > 0; }, 20000));
    EXPECT_EQ(sectionBars(tab), bars) << "reading the song again changes nothing shown";
    EXPECT_EQ(meters->texts(), timing);
}

TEST_F(SectionsTabFlow, APlayheadMoveRepaintsTwoStripsThatMatchAWholeNewPaint)
{
    ConvertJob song = stemSong();
    song.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(4), "HITS"}, ManualCue{selvy::Uuid::random(), storedBeat(6), "BREAK"}};
    SectionsTab& tab = open(std::move(song));
    ASSERT_TRUE(waitUntil([&] { return tab.player().fileDuration() > 0 && !tab.player().visiblePeaks().empty(); }));
    SectionsTimelineView& view = tab.timeline();
    // 1.0 s is beat 2 at 120 BPM. The events are processed before the grab so that the first frame
    // shows the line already there.
    tab.player().setPosition(1.0);
    QCoreApplication::processEvents();
    QImage frame = view.grab().toImage();
    // The count of tiles drawn so far is the baseline. It must be above zero, or the later check
    // that no tile was drawn would also hold for a waveform that was never drawn.
    const std::size_t drawn = view.waveform().tilesDrawn();
    ASSERT_GT(drawn, 0u);

    // The line moves from beat 2 to beat 6, over the BREAK cue: only the strips under the old
    // and the new line are painted, as the window would, onto the frame before.
    const double from = view.xOfBeat(2);
    tab.player().setPosition(3.0);
    QCoreApplication::processEvents();
    const double to = view.xOfBeat(6);
    for (const double x : {from, to}) {
        // Five pixels wide, from two left of the line's whole pixel to two right of it: for x =
        // 100.7 the strip covers columns 98 to 102.
        const QRect strip(static_cast<int>(x) - 2, 0, 5, view.height());
        // render places the top left of the region at the offset given, so passing the strip's own
        // corner paints it over the same place in the earlier frame. Everything outside the two
        // strips remains as the first grab left it.
        view.render(&frame, strip.topLeft(), QRegion(strip), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    EXPECT_EQ(view.waveform().tilesDrawn(), drawn) << "a playhead move copies the waveform, never draws it";
    const QImage whole = view.grab().toImage();
    EXPECT_EQ(frame, whole) << "the old line is gone and the new one drawn, over the same waveform and cues";
    EXPECT_EQ(whole.pixelColor(static_cast<int>(to), 80), selvy::ui::Theme::orange()) << "the playhead is an orange line";

    // A section added there changes the waveform panel, which is drawn again.
    tab.addSectionAtPlayhead();
    QCoreApplication::processEvents();
    const QImage withSection = view.grab().toImage();
    EXPECT_GT(view.waveform().tilesDrawn(), drawn);
    // Compared three pixels to the right of the playhead, because on the line itself both images
    // show the same orange.
    EXPECT_NE(withSection.pixelColor(static_cast<int>(to) + 3, 80), whole.pixelColor(static_cast<int>(to) + 3, 80));
}

TEST_F(SectionsTabFlow, AStemsFolderThatCannotBeListedIsNamedAndTheSongStaysAsItWas)
{
    ConvertJob song = stemSong();
    song.isManual = false;
    song.alsURL = harness.root() / "Set" / "My Song.als";
    const fs::path notAFolder = harness.root() / "Stems.wav";
    selvy::fixtures::writeAudio(notAFolder, selvy::fixtures::tone(1, 220, 44100, 1));
    // The override names an ordinary audio file, so listing it as a folder fails, and the message
    // is expected to contain its name.
    song.stemsDirOverride = notAFolder;
    SectionsTab& tab = open(song);
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    // Taken after the song was read, so that only a change made by the failed listing would show
    // up in the comparison at the end.
    const std::string before = job().draftBytes();
    auto* status = tab.findChild<QLabel*>("sectionsProblems");
    ASSERT_NE(status, nullptr);
    // The message is waited for on its own, as it may appear later than the song.
    EXPECT_TRUE(waitUntil([&] { return status->text().contains("Stems.wav"); })) << status->text().toStdString();
    EXPECT_EQ(job().draftBytes(), before);
}

TEST_F(SectionsTabFlow, TheZoomButtonsStepByTwoAndStopAtTheEnds)
{
    SectionsTab& tab = open(stemSong());
    // The toolbar waits for the song's audio.
    ASSERT_TRUE(waitUntil([&] { return tab.player().fileDuration() > 0; }, 10000));
    QCoreApplication::processEvents();
    auto* out = tab.findChild<QToolButton*>("sectionsZoomOut");
    auto* in = tab.findChild<QToolButton*>("sectionsZoomIn");
    auto* zoom = tab.findChild<QSlider*>("sectionsZoom");
    ASSERT_TRUE(out && in && zoom);
    struct Step {
        int from;
        QToolButton* press;
        int to;
    };
    // Each press moves the zoom by 2 within 1 to 80. From 79 a step in would give 81 and stops at
    // 80, and from 1 a step out stays at 1. The zoom is set anew for each row, so no row depends
    // on the one before.
    for (const Step& step : {Step{1, in, 3}, Step{2, out, 1}, Step{1, out, 1}, Step{79, in, 80}, Step{80, in, 80}, Step{80, out, 78}}) {
        tab.setZoom(step.from);
        step.press->click();
        EXPECT_EQ(zoom->value(), step.to) << step.from << (step.press == in ? " zoomed in" : " zoomed out");
    }
}

TEST_F(SectionsTabFlow, ADropOnATakenSpotIsRefusedAndTheSongStaysAsItWas)
{
    ConvertJob song = stemSong();
    song.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(8), "HITS"}, ManualCue{selvy::Uuid::random(), storedBeat(16), "BREAK"}};
    SectionsTab& tab = open(song);
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    const std::string before = job().draftBytes();

    const std::vector<SectionsTimelineView::Lane>& lanes = tab.timeline().lanes();
    ASSERT_FALSE(lanes.empty());
    // The drops below address the lane by its index, so lane 0 has to be the guide lane, where the
    // song's cues lie.
    ASSERT_EQ(lanes.front().kind, SectionsTimelineView::Lane::Kind::guide);
    // A drop names its cue by the id the controller gives it in the lane, so that id is looked up
    // through the label.
    std::string breakKey;
    for (const sections::LaneCue& cue : tab.controller().laneCues())
        if (cue.label == "BREAK") breakKey = cue.id;
    // Beat 8.25 is a quarter beat away from HITS at beat 8 and still counts as the same spot.
    EXPECT_EQ(tab.timeline().dropCue(0, breakKey, 8.25), sections::Placement::taken);
    const auto [title, text] = closeAlert(tab);
    EXPECT_EQ(title, "That spot is taken");
    EXPECT_EQ(text, "Another cue is already on that beat. Move it somewhere else.");
    EXPECT_EQ(job().draftBytes(), before);

    // A cue added on a taken spot is refused the same way.
    tab.player().setPosition(4.0);
    tab.addCueAtPlayhead("HITS");
    EXPECT_EQ(closeAlert(tab).first, "That spot is taken");
    EXPECT_EQ(job().draftBytes(), before);

    EXPECT_EQ(tab.timeline().dropCue(0, breakKey, 12), sections::Placement::placed);
    // The moved cue keeps its place in the job's list: BREAK is still at index 1, now on beat 12
    // instead of 16. The accepted drop also shows that the refusals before it left the cue
    // movable.
    EXPECT_DOUBLE_EQ(job().perfCues[1].beat.beats(), 12);
}

TEST_F(SectionsTabFlow, ClipsAtThePlayheadOpenTheirSheets)
{
    SectionsTab& tab = open(stemSong());
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    const selvy::Uuid lane = selvy::Uuid::random();
    // The lane is added through the controller's edit after the tab is open, so the tab has to
    // take up a lane it did not start with.
    tab.controller().edit([&](ConvertJob& song) { song.customLanes = {CustomLaneModel{lane, "LIGHTS", {}}}; });
    tab.player().setPosition(1.0);
    tab.laneRows().addToLane(lane, sections::LaneAddItem::osc);
    auto* osc = tab.findChild<SectionsOscSheet*>("sectionsOscSheet");
    ASSERT_NE(osc, nullptr);
    osc->findChild<QLineEdit*>("oscField")->setText("/global/play");
    osc->findChild<QPushButton*>("oscSet")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(job().customLanes.size(), 1u);
    ASSERT_EQ(job().customLanes.front().spots.size(), 1u);
    EXPECT_EQ(job().customLanes.front().spots.front().name, "/global/play");
    EXPECT_DOUBLE_EQ(job().customLanes.front().spots.front().beat.beats(), 2);

    // A cancelled sheet leaves its new clip, blank, on the lane.
    tab.player().setPosition(3.0);
    tab.laneRows().addToLane(lane, sections::LaneAddItem::osc);
    osc = nullptr;
    // The first sheet may still be a child of the tab after it was closed, so the one that is
    // visible is picked instead of the first found by name.
    for (auto* sheet : tab.findChildren<SectionsOscSheet*>("sectionsOscSheet"))
        if (sheet->isVisible()) osc = sheet;
    ASSERT_NE(osc, nullptr);
    osc->findChild<QPushButton*>("oscCancel")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(job().customLanes.front().spots.size(), 2u);
    EXPECT_EQ(job().customLanes.front().spots.back().name, "");

    tab.player().setPosition(5.0);
    tab.laneRows().addToLane(lane, sections::LaneAddItem::cc);
    CCEnvelopeEditor* cc = nullptr;
    for (auto* sheet : tab.findChildren<CCEnvelopeEditor*>("ccEnvelopeEditor"))
        if (sheet->isVisible()) cc = sheet;
    ASSERT_NE(cc, nullptr);
    // Saved without touching anything, so the checks after it describe a new CC clip as it starts
    // out: number 1 and a length of 4 beats.
    cc->findChild<QPushButton*>("save")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(job().customLanes.front().spots.size(), 3u);
    const CustomSpot& clip = job().customLanes.front().spots.back();
    ASSERT_TRUE(clip.midi && clip.midi->ccLanes);
    EXPECT_EQ(clip.midi->number, 1);
    EXPECT_DOUBLE_EQ(clip.midi->lengthBeats, 4);
}

TEST_F(SectionsTabFlow, LoadingMakesNoFileCallOnTheWindowsThread)
{
    // The song is made before the watch starts, because stemSong creates folders and writes audio
    // on this very thread.
    ConvertJob song = stemSong();
    if (!watchFileCalls())
        GTEST_SKIP() << "file calls cannot be watched in this build";
    SectionsTab& tab = open(song);
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    tab.controller().chooseGuideVoice("Other");
    tab.player().setPosition(2.0);
    tab.addCueAtPlayhead("HITS");
    // Gives work queued by the voice change and the new cue time to run, so that a file call it
    // makes on this thread is caught by the check that follows.
    QTest::qWait(50);
    testing::expectNoGuiThreadFileCalls();
}

TEST_F(SectionsTabFlow, SwitchingClickAndGuideMakesNoFileCallOnTheWindowsThread)
{
    ConvertJob song = stemSong();
    song.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(8), "VERSE"}};
    SectionsTab& tab = open(song);
    sections::SectionsPreviews& previews = tab.controller().previews();
    // The first previews are rendered; switching the tracks on then reuses or renders them.
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && previews.clickRenders() > 0 && !previews.rendering(); }));
    auto* click = tab.findChild<QCheckBox*>("sectionsClick");
    auto* guide = tab.findChild<QCheckBox*>("sectionsGuide");
    ASSERT_TRUE(click && guide);
    if (!watchFileCalls())
        GTEST_SKIP() << "file calls cannot be watched in this build";
    click->click();
    guide->click();
    EXPECT_TRUE(previews.clickOn() && previews.guideOn());
    ASSERT_TRUE(waitUntil([&] { return !previews.rendering(); }));
    // The click box is pressed twice and ends on, the guide box once and ends off. That is the
    // state checked at the end.
    click->click();
    click->click();
    guide->click();
    // A render may start a moment after the press. Without this pause the wait below could succeed
    // at once, before there is anything to wait for.
    QTest::qWait(100);
    ASSERT_TRUE(waitUntil([&] { return !previews.rendering(); }));
    testing::expectNoGuiThreadFileCalls();
    EXPECT_TRUE(previews.clickOn());
    EXPECT_FALSE(previews.guideOn());
}

TEST_F(SectionsTabFlow, AClickSoundChangedInSettingsIsRenderedAgainWhileTheTabIsOpen)
{
    // The tab opens before the template's click pads are read: it takes them when they are.
    ASSERT_FALSE(model().templatePads().clickPadsCache().has_value());
    SectionsTab& tab = open(stemSong());
    sections::SectionsPreviews& previews = tab.controller().previews();
    ASSERT_TRUE(waitUntil([&] { return model().templatePads().clickPadsCache().has_value(); }));
    const std::vector<std::string> pads = *model().templatePads().clickPadsCache();
    ASSERT_FALSE(pads.empty()) << "the track template has click pads";
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && previews.clickRenders() > 0 && !previews.rendering(); }));
    auto* click = tab.findChild<QCheckBox*>("sectionsClick");
    ASSERT_TRUE(click);
    click->click();
    ASSERT_TRUE(waitUntil([&] { return !previews.rendering(); }));
    const int before = previews.clickRenders();

    // The same sounds again: the click is looked up anew and its render reused.
    model().clickSounds().setClickPitches(model().clickSounds().clickPitches());
    // The expected outcome is that nothing is rendered, which cannot be waited for directly. The
    // fixed pause leaves time for an unwanted render to start before the count is compared.
    QTest::qWait(200);
    ASSERT_TRUE(waitUntil([&] { return !previews.rendering(); }));
    EXPECT_EQ(previews.clickRenders(), before);

    std::map<std::string, int64_t> pitches = model().clickSounds().clickPitches();
    // A pad without an entry gets one starting at 0, so the pitch of the first pad rises by 3
    // whether or not it had been set before.
    pitches[pads.front()] += 3;
    model().clickSounds().setClickPitches(pitches);
    EXPECT_TRUE(waitUntil([&] { return previews.clickRenders() > before && !previews.rendering(); }))
        << "a pitch changed in Settings renders the click again";
}

TEST_F(SectionsTabFlow, ADownloadsLoadAndItsGuideRecordingMakeNoFileCallOnTheWindowsThread)
{
    // Made before the watch, since writing the download and scanning it are file work done by the
    // test itself.
    ConvertJob song = sampleDownload();
    if (!watchFileCalls())
        GTEST_SKIP() << "file calls cannot be watched in this build";
    SectionsTab& tab = open(song);
    sections::SectionsController& controller = tab.controller();
    ASSERT_TRUE(waitUntil([&] { return controller.songRead() && !controller.recording().contents().peaks.empty(); }));
    std::unique_ptr<QMenu> menu(tab.makeCueMenu(controller.laneCues().front().id));
    ASSERT_TRUE(menu);
    tab.hearOriginalGuide(controller.laneCues().front());
    tab.hearGuideAt(4);
    QTest::qWait(50);
    testing::expectNoGuiThreadFileCalls();
}

TEST_F(SectionsTabFlow, AVoiceChosenInSettingsDetectsADownloadsCuesAgainAskingFirstForACueTheUserPlaced)
{
    ConvertJob song = sampleDownload();
    ASSERT_TRUE(song.guideVoice.empty()) << "the download follows Settings";
    GuideCue placed;
    placed.label = "HITS";
    placed.beat = storedBeat(12);
    // The source marks the cue as the user's own. It is this cue, not the spoken one, that makes a
    // voice change ask before it detects again.
    placed.source = "user";
    song.guideCues.push_back(placed);
    SectionsTab& tab = open(song);
    sections::SectionsController& controller = tab.controller();
    ASSERT_TRUE(waitUntil([&] { return controller.songRead(); }));
    ASSERT_NE(tab.tools(), nullptr);
    const sections::GuideDetectionRun& detection = *tab.tools()->detection;
    // The song's own files: Settings stores the voice itself, the tab must not touch the song.
    const std::string songFolder = (harness.root() / "Downloads").string();
    const char* roots[] = {songFolder.c_str()};
    // A narrower watch than watchFileCalls sets up. When the build cannot watch, the test still
    // runs in full and only leaves out the final check, where the loading tests above skip
    // altogether.
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);
    const auto askBoxes = [&] {
        // A box that was closed may still be waiting for its deferred deletion. Those deletions
        // are carried out first and hidden boxes are passed over, so the list holds only questions
        // that are open now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QMessageBox*> open;
        for (QMessageBox* box : tab.findChildren<QMessageBox*>("sectionsRematchAsk"))
            if (box->isVisible()) open << box;
        return open;
    };

    // Cancelled: the song speaks in the new voice at once and keeps every cue.
    model().soundLibrary().setGuideVoice("Anna");
    QList<QMessageBox*> asked = askBoxes();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front()->windowTitle(), "Re-match every cue?");
    EXPECT_EQ(asked.front()->text(), "Cues you placed, moved or switched off are replaced by what the guide track says.");
    EXPECT_EQ(controller.laneFamily(), "Anna");
    EXPECT_FALSE(detection.detecting()) << "nothing is thrown away before the answer";
    // A second change while the question is open: the voice is taken over at once, but no second
    // box appears. The box from the first change stays valid and is the one cancelled below.
    model().soundLibrary().setGuideVoice("Bea");
    EXPECT_EQ(askBoxes().size(), 1) << "one question while it is open";
    EXPECT_EQ(controller.laneFamily(), "Bea");
    asked.front()->button(QMessageBox::Cancel)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(askBoxes().isEmpty());
    EXPECT_FALSE(detection.detecting());
    // The spoken cue and the placed one are both still there, the placed one last.
    ASSERT_EQ(job().guideCues.size(), 2u);
    EXPECT_EQ(job().guideCues.back().source, "user");

    // Agreed: the cues are detected again from the guide stem, the placed one gone.
    model().soundLibrary().setGuideVoice("Cleo");
    asked = askBoxes();
    ASSERT_EQ(asked.size(), 1);
    asked.front()->findChild<QPushButton*>("sectionsRematchConfirm")->click();
    // Detection has already started when the click returns, so it can be checked without waiting.
    // Its result comes later.
    EXPECT_TRUE(detection.detecting());
    ASSERT_TRUE(waitUntil([&] { return !detection.detecting(); }));
    EXPECT_EQ(detection.problem(), std::nullopt);
    EXPECT_TRUE(job().guideCuesLoaded);
    EXPECT_TRUE(std::none_of(job().guideCues.begin(), job().guideCues.end(), [](const GuideCue& cue) { return cue.source == "user"; }));

    // Nothing of the user's to lose: the next voice detects again without a question.
    model().soundLibrary().setGuideVoice("Dana");
    // The detection just finished left no cue with the source user, so this time there is nothing
    // to ask about and it starts right away.
    EXPECT_TRUE(askBoxes().isEmpty());
    EXPECT_TRUE(detection.detecting());
    ASSERT_TRUE(waitUntil([&] { return !detection.detecting(); }));
    EXPECT_EQ(controller.laneFamily(), "Dana");
    EXPECT_TRUE(job().guideCuesLoaded);
    if (watching) testing::expectNoGuiThreadFileCalls();
}

TEST_F(SectionsTabFlow, ALibrarySongsCueLabelsFollowTheFamilyMenuAndSettingsWithNoFileCallOnTheWindowsThread)
{
    const fs::path pack = harness.root() / "Pack";
    // Three families that each spell the same cue in their own way: CHORUS, CORO and Cleo -
    // CHORUS. The spelling is the file's name without its extension, and the family is the path
    // above MAIN.
    for (const char* file : {"Anna/MAIN/CHORUS.wav", "Stock/Spanish Female/MAIN/CORO.wav", "Cleo/MAIN/Cleo - CHORUS.wav"})
        selvy::fixtures::writeAudio(pack / file, selvy::fixtures::tone(0.1, 440, 8000));
    model().soundLibrary().setGuidePackURL(pack);
    model().soundLibrary().setGuideVoice("Anna");
    ConvertJob song = sampleDownload();
    song.loadedFromLibrary = true;
    song.guideVoice = "Anna";
    song.guideCues.front().label = "CHORUS";
    song.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(8), "CHORUS"}};
    SectionsTab& tab = open(song);
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    // Waits until the label has changed in both places, the guide cues and the cues the user
    // placed, since a family change has to respell them together.
    const auto spelled = [&](const std::string& label) {
        return waitUntil([&] { return job().guideCues.front().label == label && job().perfCues.front().label == label; });
    };
    // The pack and the song's own files; Settings stores the voice itself.
    const std::string packFolder = pack.string(), songFolder = (harness.root() / "Downloads").string();
    // The pack is watched as well, because the spellings come from the names of its files and
    // looking those up on the window's thread would count.
    const char* roots[] = {packFolder.c_str(), songFolder.c_str()};
    const bool watching = testing::GuiThreadFileCalls::start(roots, 2);

    chooseGuideFamily(tab, "Stock/Spanish Female");
    EXPECT_EQ(tab.findChild<QMessageBox*>("sectionsRematchAsk"), nullptr) << "a library song keeps its cues: nothing to ask";
    EXPECT_TRUE(spelled("CORO")) << job().guideCues.front().label;
    EXPECT_EQ(job().guideVoice, "Stock/Spanish Female");
    EXPECT_DOUBLE_EQ(job().guideCues.front().beat.beats(), 4);
    EXPECT_FALSE(tab.tools()->detection->detecting());

    // Back to Settings' voice, then another voice chosen there.
    chooseGuideFamily(tab, "");
    EXPECT_TRUE(spelled("CHORUS")) << job().guideCues.front().label;
    model().soundLibrary().setGuideVoice("Cleo");
    EXPECT_TRUE(spelled("Cleo - CHORUS")) << job().guideCues.front().label;
    EXPECT_EQ(tab.controller().laneFamily(), "Cleo");
    ASSERT_EQ(job().guideCues.size(), 1u);
    if (watching) testing::expectNoGuiThreadFileCalls();
}

// Holds the steps shared by songs whose cues must survive a voice change in Settings. The two
// tests differ only in how they prepare the song and in which family it speaks afterwards.
class SectionsTabVoiceFlow : public SectionsTabFlow {
protected:
    /// Opens the download as `adjust` leaves it, changes the voice in Settings and checks that
    /// its cues stay as they were, with no question; answers the family the song speaks in then.
    std::string changeVoiceKeepingCues(const std::function<void(ConvertJob&)>& adjust)
    {
        ConvertJob song = sampleDownload();
        adjust(song);
        const std::size_t cues = song.guideCues.size();
        SectionsTab& tab = open(song);
        EXPECT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
        model().soundLibrary().setGuideVoice("Eve");
        // Lets queued events run first, so that a question or a detection that starts late would
        // be there for the checks below.
        QCoreApplication::processEvents();
        EXPECT_EQ(tab.findChild<QMessageBox*>("sectionsRematchAsk"), nullptr);
        EXPECT_FALSE(tab.tools()->detection->detecting());
        EXPECT_EQ(job().guideCues.size(), cues);
        return tab.controller().laneFamily();
    }
};

TEST_F(SectionsTabVoiceFlow, ASongWithItsOwnFamilyKeepsItAndItsCues)
{
    // The song names a family of its own, so the voice Eve set in Settings does not replace it.
    EXPECT_EQ(changeVoiceKeepingCues([](ConvertJob& song) { song.guideVoice = "Mine"; }), "Mine");
}

TEST_F(SectionsTabVoiceFlow, ALibrarySongSpeaksInTheNewVoiceAndKeepsItsCues)
{
    EXPECT_EQ(changeVoiceKeepingCues([](ConvertJob& song) { song.loadedFromLibrary = true; }), "Eve");
}

TEST_F(SectionsTabFlow, AStemFolderSongImportsTheGuideFoundBesideItAndOpensTheClickImportOnTheClickFoundThere)
{
    ConvertJob song = stemSong();
    const fs::path guide = song.sourceFolder / "Guide Vox.wav";
    selvy::fixtures::writeAudio(guide, selvy::fixtures::bursts(8, {2.0, 5.0}));
    const fs::path click = song.sourceFolder / "Click.wav";
    selvy::fixtures::writeAudio(click, selvy::fixtures::clicks(6, selvy::TempoMap::constant(120)));
    // The song comes with a count-in section at beat 0. After loading, only VERSE may be left in
    // the list, as checked below.
    song.sectionNames = {"COUNT-IN", "VERSE"};
    song.sectionBeats = {0, 8};
    SectionsTab& tab = open(song);
    sections::SectionsController& controller = tab.controller();
    ASSERT_TRUE(waitUntil([&] { return controller.songRead(); }));
    ASSERT_NE(tab.tools(), nullptr);
    const sections::GuideDetectionRun& detection = *tab.tools()->detection;
    EXPECT_EQ(controller.foundGuide(), guide);
    EXPECT_EQ(controller.foundClick(), click);
    EXPECT_EQ(job().sectionNames, (std::vector<std::string>{"VERSE"})) << "its count-in comes from the Count-in switch";
    EXPECT_FALSE(detection.detecting()) << "no cue detection on opening a stem-folder song";
    EXPECT_FALSE(job().guideCuesLoaded);
    EXPECT_FALSE(controller.recording().stem().has_value()) << "no strip before a guide is imported";
    // Without a strip, the first lane starts one row spacing under the waveform. After the import
    // it moves down by the strip's height and a second spacing.
    EXPECT_EQ(tab.timeline().laneTop(0), SectionsTimelineView::waveHeight + SectionsTimelineView::rowSpacing);

    auto* importGuide = tab.findChild<QPushButton*>("sectionsImportGuide");
    auto* importClick = tab.findChild<QPushButton*>("sectionsImportClick");
    ASSERT_TRUE(importGuide && importClick);
    EXPECT_TRUE(importGuide->isVisible() && importClick->isVisible());
    // Replaces the file chooser with one that fails the test when it is called, so no dialog can
    // open and wait for an answer.
    tab.tools()->chooseAudio = [](QWidget*) -> std::optional<fs::path> {
        ADD_FAILURE() << "the guide found beside the song is taken without an open panel";
        return std::nullopt;
    };
    const bool watching = watchFileCalls();
    importGuide->click();
    // The address, the recording and the start of the detection are in place as soon as the click
    // returns; only the peaks and the cues need a wait.
    EXPECT_EQ(job().guideImportURL, guide);
    EXPECT_EQ(controller.recording().stem(), guide);
    EXPECT_TRUE(detection.detecting()) << "its cues are looked for in the recording";
    ASSERT_TRUE(waitUntil([&] { return !controller.recording().contents().peaks.empty(); }, 10000));
    EXPECT_EQ(tab.timeline().laneTop(0), SectionsTimelineView::waveHeight + SectionsTimelineView::stripHeight + 2 * SectionsTimelineView::rowSpacing)
        << "the recording's strip shows under the waveform";
    ASSERT_TRUE(waitUntil([&] { return !detection.detecting(); }, 30000));

    // The click found beside the song is read as the import opens.
    importClick->click();
    EXPECT_EQ(tab.tools()->clickImport->import().source, click);
    EXPECT_TRUE(tab.tools()->clickImport->analyzing());
    ASSERT_TRUE(waitUntil([&] { return tab.tools()->clickImport->hasHits(); }, 10000));
    if (watching) testing::expectNoGuiThreadFileCalls();
    // Closes dialogs that are still open, such as the click import, before the fixture takes the
    // window down.
    for (auto* panel : tab.findChildren<QDialog*>())
        if (panel->isVisible()) panel->reject();
}

TEST_F(SectionsTabFlow, AnImportedGuideIsHeardAsABuildHearsItForThePerformanceCuesOfTheFamily)
{
    // The family's "CONTINUE TO BUILD" and "BRIDGE" both end with the sound of its "BUILD".
    // The guide says CONTINUE TO BUILD at 10 s (BUILD's sound 0.8 s into it) and the bridge
    // word at 15 s. Every match is a cue unless a stronger one starts within 0.6 s, and the
    // section word is not listened for: BUILD is heard in both, after CONTINUE TO BUILD.
    const auto said = [](std::vector<std::pair<double, double>> tones) {
        // An empty tone supplies a signal with the right format; its samples are cleared and the
        // parts are then joined one after another. Each pair is a length in seconds and a
        // frequency.
        selvy::fixtures::Signal joined = selvy::fixtures::tone(0, 440, 44100);
        joined.samples.clear();
        for (const auto& [seconds, frequency] : tones) {
            const selvy::fixtures::Signal part = selvy::fixtures::tone(seconds, frequency, 44100);
            joined.samples.insert(joined.samples.end(), part.samples.begin(), part.samples.end());
        }
        return joined;
    };
    const selvy::fixtures::Signal build = said({{0.4, 440}});
    // The last 0.4 s are the same 440 Hz tone as BUILD, so BUILD's sound begins 0.8 s after the
    // start of this cue.
    const selvy::fixtures::Signal continueToBuild = said({{0.8, 900}, {0.4, 440}});
    const selvy::fixtures::Signal bridge = said({{0.5, 1300}, {0.4, 440}});
    const fs::path pack = harness.root() / "Pack";
    selvy::fixtures::writeAudio(pack / "Tess/MAIN/Tess - BUILD.wav", build);
    selvy::fixtures::writeAudio(pack / "Tess/MAIN/Tess - CONTINUE TO BUILD.wav", continueToBuild);
    selvy::fixtures::writeAudio(pack / "Tess/MAIN/Tess - BRIDGE.wav", bridge);
    model().soundLibrary().setGuidePackURL(pack);
    model().soundLibrary().setGuideVoice("Tess");

    ConvertJob song = stemSong();
    selvy::fixtures::Signal guide = selvy::fixtures::silence(20, 44100);
    for (const auto& [at, words] : {std::pair{10.0, &continueToBuild}, std::pair{15.0, &bridge}})
        std::copy(words->samples.begin(), words->samples.end(), guide.samples.begin() + static_cast<std::ptrdiff_t>(at * 44100));
    selvy::fixtures::writeAudio(song.sourceFolder / "Guide Vox.wav", guide);
    song.sectionNames = {"VERSE"};
    song.sectionBeats = {8};
    SectionsTab& tab = open(song);
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    ASSERT_NE(tab.tools(), nullptr);
    tab.tools()->chooseAudio = [](QWidget*) -> std::optional<fs::path> { return std::nullopt; };
    auto* importGuide = tab.findChild<QPushButton*>("sectionsImportGuide");
    ASSERT_NE(importGuide, nullptr);
    // Pressed with the space bar, so the import is also shown to work from the keyboard.
    QTest::keyClick(importGuide, Qt::Key_Space);
    const sections::GuideDetectionRun& detection = *tab.tools()->detection;
    ASSERT_TRUE(waitUntil([&] { return job().guideCuesLoaded && !detection.detecting(); }, 30000));
    EXPECT_EQ(detection.problem(), std::nullopt);

    std::vector<std::pair<std::string, double>> heard;
    // Only cues heard in the recording are compared, by their source; cues from elsewhere in the
    // list do not disturb the count.
    for (const GuideCue& cue : job().guideCues)
        if (cue.source == "audio") heard.emplace_back(cue.label, cue.beat.beats());
    ASSERT_EQ(heard.size(), 3u) << ::testing::PrintToString(heard);
    EXPECT_EQ(heard[0].first, "CONTINUE TO BUILD");
    // 10 s is beat 20 at 120 BPM. BUILD's sound follows at 10.8 s, beat 21.6, and being 0.8 s
    // later it lies outside the 0.6 s in which the stronger match would displace it.
    EXPECT_NEAR(heard[0].second, 20, 0.5);
    EXPECT_EQ(heard[1].first, "BUILD");
    EXPECT_NEAR(heard[1].second, 21.6, 0.5);
    EXPECT_EQ(heard[2].first, "BUILD");
    EXPECT_NEAR(heard[2].second, 30, 0.5);
}

TEST_F(SectionsTabFlow, ImportGuideAsksForAFileWhenNoneIsBesideTheSongAndAChoiceLeftOpenChangesNothing)
{
    SectionsTab& tab = open(stemSong());
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    ASSERT_FALSE(tab.controller().foundGuide().has_value());
    const std::string before = job().draftBytes();
    int asked = 0;
    std::optional<fs::path> answer;
    // Answer is captured by reference, so the same chooser returns nothing the first time, as a
    // cancelled panel does, and the file once it has been assigned below.
    tab.tools()->chooseAudio = [&](QWidget*) {
        ++asked;
        return answer;
    };
    importGuide(tab);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(job().draftBytes(), before);
    EXPECT_FALSE(tab.tools()->detection->detecting());

    answer = harness.root() / "Recordings" / "Take.wav";
    selvy::fixtures::writeAudio(*answer, selvy::fixtures::bursts(6, {2.0}));
    importGuide(tab);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(job().guideImportURL, answer);
    // Waits for detection and peaks so that the import's background work is over before the test
    // ends.
    ASSERT_TRUE(waitUntil([&] { return !tab.tools()->detection->detecting() && !tab.controller().recording().contents().peaks.empty(); }, 30000));
}

TEST_F(SectionsTabFlow, TheImportButtonsAndTheCountInRowShowForAStemFolderSongOnly)
{
    SectionsTab& download = open(sampleDownload());
    ASSERT_TRUE(waitUntil([&] { return download.controller().songRead(); }, 10000));
    // The controls have to exist and be hidden: findChild's result is used directly, so a control
    // that was left out altogether would crash here instead of passing.
    for (const char* hidden : {"sectionsImportGuide", "sectionsImportClick", "sectionsCountIn", "sectionsCountInBars", "sectionsBeforeSong"})
        EXPECT_FALSE(download.findChild<QWidget*>(hidden)->isVisible()) << hidden;
}

TEST_F(SectionsTabFlow, TheCountInBarsAndPlacementShowWhileTheCountInIsOnAndKeepTheirValues)
{
    ConvertJob song = stemSong();
    song.countInBars = 4;
    song.countInBeforeSong = false;
    SectionsTab& tab = open(song);
    auto* countIn = tab.findChild<QCheckBox*>("sectionsCountIn");
    auto* bars = tab.findChild<QComboBox*>("sectionsCountInBars");
    auto* before = tab.findChild<QCheckBox*>("sectionsBeforeSong");
    ASSERT_TRUE(countIn && bars && before);
    EXPECT_EQ(countIn->toolTip(), "Add a count-in: 1 bar counts the last bar in, 2 bars adds ONE, TWO before it, 4 bars adds two bars of click before that");
    EXPECT_EQ(before->toolTip(), "Prepend the count-in bars before the song (off = count over the song's first bars)");
    EXPECT_TRUE(countIn->isVisible());
    // The bars and the placement are hidden while the count-in is off, although the song already
    // stores values for them. The box shows 4 bars, not a default, once it is turned on.
    EXPECT_FALSE(bars->isVisible());
    EXPECT_FALSE(before->isVisible());

    countIn->click();
    EXPECT_TRUE(job().countInOn);
    EXPECT_TRUE(bars->isVisible());
    EXPECT_TRUE(before->isVisible());
    EXPECT_EQ(bars->currentText(), "4 bars") << "the song's stored values";
    EXPECT_FALSE(before->isChecked());
    QStringList choices;
    for (int i = 0; i < bars->count(); ++i) choices << bars->itemText(i);
    EXPECT_EQ(choices, (QStringList{"1 bar", "2 bars", "4 bars"}));

    countIn->click();
    EXPECT_FALSE(bars->isVisible());
    EXPECT_FALSE(before->isVisible());
    EXPECT_EQ(job().countInBars, 4) << "hidden, not changed";
    EXPECT_FALSE(job().countInBeforeSong);
}

TEST_F(SectionsTabFlow, TheTabReadsTopDownFromItsHelpThroughTheTimelineToTheSectionList)
{
    ConvertJob song = stemSong();
    song.sectionNames = {"VERSE"};
    song.sectionBeats = {0};
    SectionsTab& tab = open(song, QSize(1120, 720));
    QCoreApplication::processEvents();
    auto* help = tab.findChild<QLabel*>("sectionsHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), "Play the stems together and lay out the song. The playhead snaps to the Spacing grid (1/8 by default). Sections match "
                            "your Ableton template's colors; cues become guide callouts.");
    // Positions are mapped to the tab, because the widgets sit in different parents and their own
    // y values could not be compared.
    const auto top = [&](const char* name) {
        QWidget* widget = tab.findChild<QWidget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget ? widget->mapTo(&tab, QPoint(0, 0)).y() : -1;
    };
    const std::vector<const char*> order{"sectionsHelp", "sectionsPlay", "sectionsCountIn", "sectionsMeterRow",
                                         "sectionsZoom", "sectionsScroll", "sectionsListDivider", "sectionsSectionList"};
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(top(order[i - 1]), top(order[i])) << order[i - 1] << " above " << order[i];
    // Play and add at the playhead on one row; what to hear and how to see on the toolbar's. A
    // row's controls differ in height with the machine's fonts and style, so they are held to
    // the row by their vertical centres, not by their tops.
    const auto middle = [&](const char* name) {
        QWidget* widget = tab.findChild<QWidget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        // A missing widget gets a position far outside the tab, so it cannot pass as lying near
        // another one by chance.
        return widget ? widget->mapTo(&tab, QPoint(0, widget->height() / 2)).y() : -1000;
    };
    constexpr int sameRow = 3;
    EXPECT_NEAR(middle("sectionsAddSection"), middle("sectionsPlay"), sameRow);
    EXPECT_NEAR(middle("sectionsClick"), middle("sectionsZoom"), sameRow);
    EXPECT_NEAR(middle("sectionsFollow"), middle("sectionsZoom"), sameRow);
}

TEST_F(SectionsTabFlow, EveryMenuButtonOpensForAScreenReaderAndEachRowsButtonsNameTheirSectionOrLane)
{
    ConvertJob song = stemSong();
    // Two sections of one name, a section of the musician's own naming (whatever the family's
    // spelling, once read, makes of the others), and a custom lane without a name beside a named
    // one: the rows must still read apart.
    song.sectionNames = {"VERSE", "VERSE", "WALKOUT JAM", "CHORUS"};
    song.sectionBeats = {0, 16, 24, 32};
    song.customLanes = {CustomLaneModel{selvy::Uuid::random(), "Lights", {}}, CustomLaneModel{selvy::Uuid::random(), "", {}}};
    song.meterChanges = {MeterChange{selvy::Uuid::random(), storedBeat(16), 6, 8}};
    // Two markers, 0 s at beat 0 and 4 s at beat 8, which is an even 120 BPM. They are there so
    // that the warp row shows and its buttons are checked too.
    song.warpMarkers = {WarpPoint{selvy::Uuid::random(), storedSeconds(0), storedBeat(0)}, WarpPoint{selvy::Uuid::random(), storedSeconds(4), storedBeat(8)}};
    SectionsTab& tab = open(song, QSize(1120, 900));
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(tab.findChild<QWidget*>("sectionsWarpRow")->isVisible());

    for (const selvy::ui::ViewChecks::Fault& fault : selvy::ui::ViewChecks::menus(&tab))
        ADD_FAILURE() << fault.check << ": " << fault.where << ": " << fault.detail;

    QStringList names;
    for (QToolButton* button : tab.findChildren<QToolButton*>())
        if (button->isVisible()) names << button->accessibleName();
    // Sections of the same name are told apart by their number, counted from 1. The lane without a
    // name is called custom lane 2 after its place among the custom lanes.
    for (const char* name : {"Move section 1 (VERSE) a beat earlier", "Move section 2 (VERSE) a beat earlier", "Move section 4 (CHORUS) a beat later",
                             "Save section 3 (WALKOUT JAM) to My Sections", "Add cue to the guide lane", "Select the Lights lane",
                             "Add cue to the Lights lane", "Delete the Lights lane", "Select custom lane 2", "Add cue to custom lane 2",
                             "Delete custom lane 2"})
        EXPECT_TRUE(names.contains(name)) << name << " among " << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Guide announces section 2 (VERSE)") || names.contains("Guide won't announce section 2 (VERSE)"));
}

TEST_F(SectionsTabFlow, RescanGuideWaitsForAStemsFolderThatIsThereAndTheCurrentFamilyDetectsAgain)
{
    // A download whose set lies where no MultiTracks folder is: nothing to read again.
    const ConvertJob download = sampleDownload();
    ConvertJob lost = download;
    // The folder is created but the set is not put into it, so the path leads to a place with no
    // stems to read.
    lost.alsURL = harness.root() / "Elsewhere" / lost.alsURL.filename();
    fs::create_directories(lost.alsURL.parent_path());
    SectionsTab& orphan = open(lost);
    auto* rescan = orphan.findChild<QPushButton*>("sectionsRematch");
    ASSERT_NE(rescan, nullptr);
    EXPECT_FALSE(rescan->isEnabled()) << "not before the song is read";
    ASSERT_TRUE(waitUntil([&] { return orphan.controller().songRead(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(rescan->isEnabled());
    // Destroys the first tab, so orphan and rescan must not be used from here on; rescan is looked
    // up again in the new tab.
    host.reset();

    SectionsTab& tab = open(download);
    rescan = tab.findChild<QPushButton*>("sectionsRematch");
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && rescan->isEnabled(); }, 10000));
    const sections::GuideDetectionRun& detection = *tab.tools()->detection;
    ASSERT_FALSE(detection.detecting());
    ASSERT_TRUE(job().guideVoice.empty()) << "the download follows Settings";

    // "Default" chosen while the song follows Settings already runs the family change: its
    // cues are detected again, as "Rescan guide" would.
    auto* family = tab.findChild<QToolButton*>("sectionsFamily");
    ASSERT_TRUE(family && family->menu());
    // Sends the signal the menu gives before it opens, so that items filled in at that moment are
    // there without a popup that would wait for input.
    emit family->menu()->aboutToShow();
    QAction* followSettings = family->menu()->actions().front();
    EXPECT_TRUE(followSettings->text().startsWith("Default ("));
    followSettings->trigger();
    EXPECT_TRUE(detection.detecting());
    EXPECT_TRUE(job().guideCues.empty()) << "the old cues go before the new ones come";
    EXPECT_FALSE(rescan->isEnabled()) << "not while detecting";
    ASSERT_TRUE(waitUntil([&] { return !detection.detecting(); }, 30000));
    EXPECT_TRUE(job().guideCuesLoaded);
    EXPECT_TRUE(rescan->isEnabled());
}

TEST_F(SectionsTabFlow, AScrubWhilePausedMovesThePlayheadAndLeavesTheSongPaused)
{
    SectionsTab& tab = open(stemSong());
    ASSERT_TRUE(waitUntil([&] { return tab.player().fileDuration() > 0; }, 10000));
    SectionsTimelineView& view = tab.timeline();
    const int from = static_cast<int>(view.xOfBeat(4));
    const int to = static_cast<int>(view.xOfBeat(10));

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(from, 80));
    // 0.2 s is 0.4 of a beat at this tempo, room for the pixel being cut to a whole number and for
    // the playhead snapping to the grid.
    EXPECT_NEAR(tab.player().position(), 2.0, 0.2) << "beat 4 at 120 BPM";
    QTest::mouseMove(&view, QPoint(to, 80));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(to, 80));
    EXPECT_FALSE(tab.player().isPlaying());
    EXPECT_FALSE(tab.controller().wasPlaying());
    EXPECT_NEAR(tab.player().position(), 5.0, 0.2);
}

TEST_F(SectionsTabFlow, AScrubWhileTheSongPlaysPausesItAndPlaysOnFromWhereItIsLetGoOnASoundDevice)
{
    SectionsTab& tab = open(stemSong());
    ASSERT_TRUE(waitUntil([&] { return tab.player().fileDuration() > 0; }, 10000));
    SectionsTimelineView& view = tab.timeline();
    const int from = static_cast<int>(view.xOfBeat(4));
    const int to = static_cast<int>(view.xOfBeat(10));
    tab.player().play(0.0);
    // The pause and play-on without a device are the controller's tests'.
    if (!tab.player().isPlaying()) GTEST_SKIP() << "The audio output device would not start.";
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(from, 80));
    EXPECT_FALSE(tab.player().isPlaying()) << "the player's clock would pull the playhead away from the pointer";
    EXPECT_TRUE(tab.controller().wasPlaying());
    QTest::qWait(50);
    QTest::mouseMove(&view, QPoint(to, 80));
    const double held = tab.player().position();
    EXPECT_NEAR(held, 5.0, 0.2);
    QTest::qWait(50);
    // Compared exactly: any movement during the 50 ms would mean that the player's clock is still
    // driving the playhead.
    EXPECT_DOUBLE_EQ(tab.player().position(), held) << "paused while held";
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(to, 80));
    EXPECT_TRUE(tab.player().isPlaying()) << "it plays on from where it was let go";
    EXPECT_FALSE(tab.controller().wasPlaying());
    EXPECT_NEAR(tab.player().position(), held, 0.2);
    // Stops the sound, so the player is not still running while the fixture takes the tab down.
    tab.player().pause();
}

TEST_F(SectionsTabFlow, PressingFollowWhileItIsOnLeavesTheViewWhereItIs)
{
    SectionsTab& tab = open(stemSong());
    ASSERT_TRUE(waitUntil([&] { return tab.player().fileDuration() > 0; }, 10000));
    tab.setZoom(40);
    QScrollBar* bar = tab.findChild<QScrollArea*>("sectionsScroll")->horizontalScrollBar();
    auto* follow = tab.findChild<QToolButton*>("sectionsFollow");
    ASSERT_NE(follow, nullptr);
    // The bar must reach past 1000, or the value set next would be cut to its maximum and the
    // comparisons with 1000 would fail for the wrong reason.
    ASSERT_GT(bar->maximum(), 1000);
    // The view somewhere past the playhead at the song's start, Follow on.
    bar->setValue(1000);
    ASSERT_TRUE(tab.following());

    // Pressed with the pointer, or through the accessibility interface as a screen reader does.
    follow->click();
    EXPECT_TRUE(tab.following());
    EXPECT_EQ(bar->value(), 1000) << "nothing moves";
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(follow);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    for (const QString& action : button->actionInterface()->actionNames()) {
        button->actionInterface()->doAction(action);
        QTest::qWait(200);  // a press through the interface clicks once its short animation ends
        EXPECT_TRUE(tab.following()) << action.toStdString();
        EXPECT_EQ(bar->value(), 1000) << action.toStdString();
    }

    // Off by the user's own scrolling, a press brings the playhead back at once.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_FALSE(tab.following());
    follow->click();
    EXPECT_TRUE(tab.following());
    // Centring a playhead at the start would need a negative scroll value, so the bar stops at 0.
    EXPECT_EQ(bar->value(), 0) << "the playhead at the song's start, as near the middle as the view goes";
}

TEST_F(SectionsTabFlow, AZoomChangeCentresThePlayheadWhetherFollowingOrNot)
{
    SectionsTab& tab = open(stemSong());
    ASSERT_TRUE(waitUntil([&] { return tab.player().fileDuration() > 0; }, 10000));
    auto* scroll = tab.findChild<QScrollArea*>("sectionsScroll");
    ASSERT_NE(scroll, nullptr);
    tab.setFollowing(false);
    tab.player().setPosition(5.0);
    for (const int zoom : {20, 40}) {
        tab.setZoom(zoom);
        QCoreApplication::processEvents();
        const double x = tab.timeline().xOfBeat(10);
        // The scroll value plus half the viewport's width is the timeline position in the middle
        // of the view. 5.0 s is beat 10, so that is where its x must be, give or take rounding.
        EXPECT_NEAR(scroll->horizontalScrollBar()->value() + scroll->viewport()->width() / 2.0, x, 2.0) << "zoom " << zoom;
    }
    EXPECT_FALSE(tab.following()) << "zooming never turns Follow on";
}

TEST_F(SectionsTabFlow, ASectionNameTheFamilySpellsItsOwnWayTakesTheColourSavedForTheFamilysWord)
{
    const fs::path pack = harness.root() / "Pack";
    selvy::fixtures::writeAudio(pack / "Cleo/MAIN/Cleo - HITS.wav", selvy::fixtures::tone(0.1, 440, 8000));
    model().soundLibrary().setGuidePackURL(pack);
    model().soundLibrary().setGuideVoice("Cleo");
    // The colour is saved under the family's spelling while the song stores plain HITS, so the row
    // finds it only by way of the spelling awaited below.
    model().settings().saveToMySections("Cleo - HITS", "aabbcc");
    ConvertJob song = stemSong();
    song.sectionNames = {"HITS"};
    song.sectionBeats = {0};
    SectionsTab& tab = open(song);
    ASSERT_TRUE(waitUntil([&] { return tab.controller().familySpelling("HITS") == "Cleo - HITS"; }, 10000));
    QCoreApplication::processEvents();
    QWidget* row = tab.findChild<QWidget*>("sectionRow0");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLineEdit*>("sectionNameField"), nullptr) << "a name with the family word's colour is no custom name";
    auto* swatch = row->findChild<AbletonSwatchButton*>("sectionColor");
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->hex(), "aabbcc");
}

TEST_F(SectionsTabFlow, ThePlayButtonShowsPauseWhileTheSongPlays)
{
    SectionsTab& tab = open(stemSong());
    ASSERT_TRUE(waitUntil([&] { return tab.player().fileDuration() > 0; }, 10000));
    auto* play = tab.findChild<QToolButton*>("sectionsPlay");
    ASSERT_NE(play, nullptr);
    // The icon is compared as drawn pixels. The expected one is made with the button's own palette
    // and the same size, so only the symbol can differ.
    const auto shown = [&] { return play->icon().pixmap(QSize(22, 22)).toImage(); };
    const auto drawn = [&](const char* symbol) {
        return selvy::ui::Symbols::icon(symbol, selvy::ui::Theme::primary(play->palette()), 22).pixmap(QSize(22, 22)).toImage();
    };
    EXPECT_EQ(shown(), drawn("play.circle.fill"));
    play->click();
    if (!tab.player().isPlaying()) GTEST_SKIP() << "The audio output device would not start.";
    ASSERT_TRUE(waitUntil([&] { return play->accessibleName() == "Pause"; }));
    EXPECT_EQ(shown(), drawn("pause.circle.fill")) << "a press pauses: the button says so";
    play->click();
    ASSERT_TRUE(waitUntil([&] { return play->accessibleName() == "Play"; }));
    EXPECT_EQ(shown(), drawn("play.circle.fill"));
}

TEST_F(SectionsTabFlow, InAFamilyOfAnotherLanguageTheSectionListShowsTheFamilysWordsAndTheSongKeepsItsOwn)
{
    // Names with colours of their own: the list shows them by name, not as custom ones.
    model().settings().saveToMySections("CHORUS", "aabbcc");
    model().settings().saveToMySections("VERSE 2", "ccbbaa");
    ConvertJob song = stemSong();
    song.guideVoice = "Stock/Spanish Female";
    song.sectionNames = {"CHORUS", "VERSE 2", "MY PART"};
    song.sectionBeats = {0, 8, 16};
    SectionsTab& tab = open(song);
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    QCoreApplication::processEvents();
    const auto shownName = [&](int row) {
        QWidget* shown = nullptr;
        for (QWidget* candidate : tab.findChildren<QWidget*>(QString("sectionRow%1").arg(row)))
            if (!candidate->isHidden()) shown = candidate;
        // A row without this name button gives an empty string, which matches none of the names
        // compared below.
        auto* name = shown ? shown->findChild<QToolButton*>("sectionName") : nullptr;
        return name ? name->text() : QString();
    };
    EXPECT_EQ(shownName(0), selvy::ui::qs(selvy::GuidePack::localizedCueName("CHORUS", "es")));
    // Makes sure the translation really differs from the stored word; otherwise the check before
    // it would also pass with the list showing the song's own name.
    EXPECT_NE(shownName(0), "CHORUS");
    EXPECT_EQ(shownName(1), selvy::ui::qs(selvy::GuidePack::localizedCueName("VERSE 2", "es")));
    EXPECT_EQ(job().sectionNames, (std::vector<std::string>{"CHORUS", "VERSE 2", "MY PART"})) << "the song keeps its names";

    // Back to a family that speaks English: the names as stored.
    tab.controller().chooseGuideVoice("Anna");
    QCoreApplication::processEvents();
    EXPECT_EQ(shownName(0), "CHORUS");
}

}  // namespace sectionstabui

}  // namespace kestrova
