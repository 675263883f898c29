// The Sections tab's click import panel, crop sheet, section list, Warp row and meter chips,
// built as the Song Editor builds the tab over the real model: a click recording with a
// count-off imported with bar 1 on its third hit in both tempo modes, a cue cropped from a
// generated guide into the family's own recordings, refusals that leave the song as it was, the
// name field that commits to the section it was opened for after a re-sort, and no file work on
// the window's thread.
#include "ui/AccessibleActions.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "SectionsTabFixture.h"
#include "SelvyUI/ClickStartPicker.h"
#include "SelvyUI/CuePrompts.h"
#include "SelvyUI/PaintRecorder.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ViewChecks.h"
#include "sections/views/SectionsClickImportPanel.h"
#include "sections/views/SectionsCropSheet.h"
#include "sections/views/SectionsSectionRows.h"
#include "sections/views/SectionsTab.h"
#include "sections/views/SectionsTabTools.h"
#include "common/views/ViewParts.h"
#include "editor/views/SongEditorTabs.h"
#include "fixtures/AudioFixtures.h"
#include "model/ModelHarness.h"
#include "sections/SectionsTempoChips.h"
#include "packs/FamilyRecordings.h"
#include "preview/SampleCache.h"
#include "preview/StemMixPlayer.h"
#include "support/ParamNames.h"
#include "support/StoredTimeValues.h"
#include "foundation/Text.h"

#include <QVBoxLayout>
#include <QApplication>
#include <QTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace kestrova {

namespace sectionstoolsui {

namespace fs = std::filesystem;
namespace fx = selvy::fixtures;
using testing::waitUntil;

// Builds a song on disk, opens it in the tab and drives the panels through their own buttons and
// signals, then reads the result back from the song through job(). stemSong() must run first in a
// test, because it writes the recordings and sets the paths that the import helper uses. A test
// changes the returned song before handing it to open(). Results that come from file reads are
// waited for with waitUntil, while edits made by a click are read straight after it or after one
// pass of the event loop.
class SectionsToolsFlow : public testing::SectionsTabFixture {
protected:
    SectionsToolsFlow() : SectionsTabFixture("sections-tools") {}

    /// A stem-folder song at 100 BPM in 4/4 with two short stems, a click recording (hits every
    /// half second from 0 s: two of count-off, then the song) and a guide with two spoken parts.
    ConvertJob stemSong()
    {
        // At 100 BPM a beat lasts 0.6 s, which is where the times and beats in the tests come
        // from: 6.0 s is beat 10.
        ConvertJob song;
        song.isManual = true;
        song.sourceFolder = harness.root() / "Stems";
        fs::create_directories(song.sourceFolder);
        for (const char* stem : {"Drums", "Bass"}) fx::writeAudio(song.sourceFolder / (std::string(stem) + ".wav"), fx::tone(8, 220, 44100, 1));
        song.stems = {"Drums", "Bass"};
        song.meta = Meta{"My Song", "Test Band", "Am", 100, "4:4"};
        click = harness.root() / "Recordings" / "Click.wav";
        fs::create_directories(click.parent_path());
        // Six seconds at 120 BPM give twelve hits, at 0, 0.5, 1.0 and so on up to 5.5 s. The
        // click's tempo differs from the song's 100 BPM on purpose, so an import that changes
        // nothing cannot pass.
        fx::writeAudio(click, fx::clicks(6, selvy::TempoMap::constant(120)));
        guide = harness.root() / "Recordings" / "Guide.wav";
        // The bursts at 10.3 s and 20.0 s stand for the two spoken parts. They lie far enough
        // apart that a crop window of 8 s around the first cue, ending at 19.8 s, leaves the
        // second one out.
        fx::writeAudio(guide, fx::bursts(30, {10.3, 20.0}));
        song.guideImportURL = guide;
        // Recordings cropped in the tests are filed under this family, which the tests then look
        // up by the same name in the harness's user library.
        song.guideVoice = "Test Voice";
        song.guideCuesLoaded = true;  // nothing to detect on opening
        return song;
    }

    SectionsTab& open(ConvertJob song)
    {
        // The wide tab leaves room for the toolbar rows; a test of narrow layouts resizes it
        // afterwards.
        SectionsTab& tab = SectionsTabFixture::open(std::move(song), QSize(1400, 700));
        // The song is read after the tab is built, so a test that went on at once could see an
        // empty controller. EXPECT is used because a function that returns a value cannot use
        // ASSERT.
        EXPECT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
        return tab;
    }

    /// Opens the import on the click, waits for its hits and puts bar 1 on hit 3.
    SectionsClickImportPanel* importWithBarOneOnHitThree(SectionsTab& tab)
    {
        // The panel is handed back even when no picker came up, since the failed EXPECT has
        // already marked the test; a caller that needs the picker checks for it itself.
        SectionsClickImportPanel* panel = openClickImport(tab);
        EXPECT_NE(panel, nullptr);
        if (!panel) return nullptr;
        tab.tools()->clickImport->chooseFile(click);
        // The picker exists only after the recording has been analysed, which happens in the
        // background after chooseFile.
        EXPECT_TRUE(waitUntil([&] { return panel->picker() != nullptr; }));
        auto* picker = qobject_cast<selvy::ui::ClickStartPicker*>(panel->picker());
        if (!picker) return panel;
        // Sends the picker's own signal in place of a mouse press on the waveform. The index
        // counts from 0, so 2 is the third hit, at 2 x 0.5 = 1.0 s.
        emit picker->startChanged(2, 0.0);
        return panel;
    }

    /// The guide's first spoken part, heard as VERSE at beat 16.
    static GuideCue heardVerse()
    {
        GuideCue cue;
        cue.label = "VERSE";
        // The cue's two seconds enclose the burst at 10.3 s with silence on both sides, which
        // gives Trim something to cut away.
        cue.start = storedSeconds(9.8);
        cue.end = storedSeconds(11.8);
        cue.beat = storedBeat(16);
        cue.source = "audio";
        return cue;
    }

    /// Answers the cue name prompt the next action opens by typing `name` into it.
    static void answerCuePrompt(const QString& name)
    {
        // The prompt is modal, so the action that opens it does not return until it closes. The
        // answer therefore has to be set up before the action is triggered, and the timer fires
        // inside the prompt's own event loop.
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, name, tries = 0]() mutable {
            auto* prompt = qobject_cast<selvy::ui::CueTextPrompt*>(QApplication::activeModalWidget());
            // Gives up on the 200th tick without a prompt, after about 2 s, so a prompt that fails
            // to open ends in a failed check of the test and not in a timer that runs on.
            if (!prompt && ++tries < 200) return;
            // The timer stops before anything is typed, so no later tick can find the same prompt
            // and answer it twice.
            timer->stop();
            timer->deleteLater();
            if (!prompt) return;
            // Whatever name the prompt suggests is cleared first; otherwise the typed name would
            // be added to it.
            prompt->lineEdit()->clear();
            QTest::keyClicks(prompt->lineEdit(), name);
            prompt->accept();
        });
        timer->start();
    }

    /// Presses "Use crop" on the crop sheet the tab shows, once it has loaded.
    static void useShownCrop(SectionsTab& tab)
    {
        // The tab opens this sheet itself after the name prompt, so there is no pointer to it and
        // it has to be looked for. Sheets that are not visible are passed over, as a closed one
        // may still be a child of the tab.
        SectionsCropSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (SectionsCropSheet* shown : tab.findChildren<SectionsCropSheet*>())
                if (shown->isVisible()) sheet = shown;
            return sheet && sheet->loaded();
        }));
        if (sheet) sheet->findChild<QPushButton*>("cropUse")->click();
    }

    static QAction* item(const QMenu& menu, const QString& text)
    {
        // Compares the whole text, including the ellipsis, and looks at the menu's own entries,
        // not inside submenus.
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return nullptr;
    }

    std::vector<std::string> guideLabels()
    {
        // Keeps the order in which the song stores its cues, so a test can check the order along
        // with the names.
        std::vector<std::string> labels;
        for (const GuideCue& cue : job().guideCues) labels.push_back(cue.label);
        return labels;
    }

    // Both paths are empty until stemSong() has written the recordings.
    fs::path click;
    fs::path guide;
};

// Applies the same click twice, first at a steady tempo and then following the click, to show that
// the second mode clears what the first one wrote and that the player's offset follows the song at
// each step.
TEST_F(SectionsToolsFlow, AClickWithACountOffAppliesFromBarOneInBothModes)
{
    SectionsTab& tab = open(stemSong());

    SectionsClickImportPanel* panel = importWithBarOneOnHitThree(tab);
    ASSERT_NE(panel, nullptr);
    // Twelve hits in 6 s at 120 BPM: the count-off still counts here, as moving bar 1 drops no hit
    // from the analysis.
    EXPECT_EQ(tab.tools()->clickImport->import().hitCount, 12u);
    panel->findChild<QRadioButton*>("clickImportNormalize")->click();
    // Listening first: its stop puts the player back as it was before the import.
    ASSERT_TRUE(waitUntil([&] { return tab.player().fileDuration() > 0; }, 10000));
    tab.tools()->clickImport->toggleListen();
    EXPECT_TRUE(tab.tools()->clickImport->preview().active());
    panel->findChild<QPushButton*>("clickImportApply")->click();
    QCoreApplication::processEvents();
    {
        // The block keeps this reference apart from the one of the same name taken after the
        // second import.
        const ConvertJob& song = job();
        EXPECT_EQ(song.clickImportURL, click);
        ASSERT_TRUE(song.audioStartSec.has_value());
        // The third hit lies at 1.0 s; the 0.01 s leaves room for the detector's own rounding.
        EXPECT_NEAR(*song.audioStartSec, 1.0, 0.01);
        EXPECT_DOUBLE_EQ(tab.player().audioOffset(), *song.audioStartSec) << "the stems play from the new bar 1 at once";
        // Twelve hits less the two of the count-off leave ten markers.
        EXPECT_EQ(song.warpMarkers.size(), 10u);  // the hits from bar 1 on
        // The song's 100 BPM gives way to the click's 120. A steady tempo needs no tempo points,
        // since the warp markers carry the timing.
        EXPECT_DOUBLE_EQ(song.meta.bpm, 120);
        EXPECT_TRUE(song.tempoPoints.empty());
    }
    // The Warp row shows now that the song has warp markers.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tab.findChild<QWidget*>("sectionsWarpRow")->isVisible());

    // Reopened on its own click, the panel shows the bar 1 that was applied.
    panel = openClickImport(tab);
    // No file is chosen this time: the panel takes the recording from the song's clickImportURL
    // and analyses it again, so its hits have to be waited for before the start index means
    // anything.
    ASSERT_TRUE(waitUntil([&] { return tab.tools()->clickImport->hasHits(); }));
    EXPECT_EQ(tab.tools()->clickImport->import().startIndex, 2u);
    panel->findChild<QRadioButton*>("clickImportFollow")->click();
    panel->findChild<QPushButton*>("clickImportApply")->click();
    QCoreApplication::processEvents();
    const ConvertJob& song = job();
    // Following the click writes tempo points in place of warp markers. Markers left over from the
    // first import would bend the audio a second time.
    EXPECT_TRUE(song.warpMarkers.empty());
    ASSERT_FALSE(song.tempoPoints.empty());
    EXPECT_NEAR(song.tempoPoints.front().bpm, 120, 0.5);
    EXPECT_NEAR(song.meta.bpm, 120, 0.5);
    EXPECT_NEAR(*song.audioStartSec, 1.0, 0.01);
    EXPECT_DOUBLE_EQ(tab.player().audioOffset(), *song.audioStartSec);

    // Removing the click tempo map takes the audio start away: the stems play from 0 again.
    tab.controller().edit([](ConvertJob& edited) { sections::removeClickTempoMap(edited); });
    EXPECT_FALSE(job().audioStartSec.has_value());
    EXPECT_DOUBLE_EQ(tab.player().audioOffset(), 0);
}

// A screen reader toggles a radio button without a mouse click. The checks read the import's own
// state, because a button could look checked while its choice did not reach the import.
TEST_F(SectionsToolsFlow, TheImportsChoicesTakeAScreenReadersToggle)
{
    SectionsTab& tab = open(stemSong());
    SectionsClickImportPanel* panel = importWithBarOneOnHitThree(tab);
    ASSERT_NE(panel, nullptr);
    // Taken once and read after each toggle, so the checks show one import changing, not a fresh
    // one for each choice.
    const sections::ClickImportRun& run = *tab.tools()->clickImport;
    testing::toggleAccessibly(panel->findChild<QRadioButton*>("clickImportNormalize"));
    EXPECT_EQ(run.import().mode, sections::ClickTempoMode::normalize);
    testing::toggleAccessibly(panel->findChild<QRadioButton*>("clickImportOriginal"));
    EXPECT_TRUE(run.hearOriginal());
    testing::toggleAccessibly(panel->findChild<QRadioButton*>("clickImportEighth"));
    EXPECT_EQ(run.import().subdivision, sections::ClickSubdivision::eighth);
    // The two subdivisions exclude each other, so choosing the eighth must also take the mark off
    // the quarter.
    EXPECT_TRUE(panel->findChild<QRadioButton*>("clickImportEighth")->isChecked());
    EXPECT_FALSE(panel->findChild<QRadioButton*>("clickImportQuarter")->isChecked());
}

// Covers two ways an import can fail: a tempo that Apply refuses, with the panel left open so it
// can be corrected, and a file that cannot be read, where Apply is off from the start.
TEST_F(SectionsToolsFlow, ASteadyTempoOutsideTheRangeOrAnUnreadableClickLeavesTheSongAsItWas)
{
    SectionsTab& tab = open(stemSong());
    // Taken before the panel opens, so the comparison also catches anything written by opening it,
    // choosing a file or moving bar 1. The draft's bytes cover the song as it is saved, not just
    // the fields an import touches.
    const std::string before = job().draftBytes();
    SectionsClickImportPanel* panel = importWithBarOneOnHitThree(tab);
    ASSERT_NE(panel, nullptr);
    panel->findChild<QRadioButton*>("clickImportNormalize")->click();
    tab.tools()->clickImport->setNormalizeBPM(500);
    panel->findChild<QPushButton*>("clickImportApply")->click();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->refusal().isEmpty());
    EXPECT_EQ(job().draftBytes(), before);

    const fs::path broken = harness.root() / "Recordings" / "Broken.wav";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // analysis opens the file.
    std::ofstream(broken) << "not audio";
    tab.tools()->clickImport->chooseFile(broken);
    // Waits for the analysis to end and not for hits, since this file has none to wait for.
    ASSERT_TRUE(waitUntil([&] { return !tab.tools()->clickImport->analyzing(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->findChild<QLabel*>("clickImportStatus")->text().contains("Broken.wav"));
    EXPECT_FALSE(panel->findChild<QPushButton*>("clickImportApply")->isEnabled());
    panel->findChild<QPushButton*>("clickImportCancel")->click();
    EXPECT_EQ(job().draftBytes(), before);
}

// Moves bar 1 to the end and back, which shows that the refusal follows the current choice and
// does not stick once it has been shown.
TEST_F(SectionsToolsFlow, BarOneOnTheLastHitTurnsApplyOffAndSaysWhy)
{
    SectionsTab& tab = open(stemSong());
    SectionsClickImportPanel* panel = importWithBarOneOnHitThree(tab);
    ASSERT_NE(panel, nullptr);
    auto* picker = qobject_cast<selvy::ui::ClickStartPicker*>(panel->picker());
    ASSERT_NE(picker, nullptr);
    auto* apply = panel->findChild<QPushButton*>("clickImportApply");
    ASSERT_NE(apply, nullptr);
    // Checked before the move as well, so that Apply being off afterwards can be put down to the
    // last hit.
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(panel->refusal().isEmpty());

    // One hit left from bar 1 on: no tempo can be read, so Apply is off and the line says why.
    const std::size_t last = tab.tools()->clickImport->import().onsets.size() - 1;
    emit picker->startChanged(static_cast<int>(last), 0.0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(panel->refusal().contains("Click.wav")) << panel->refusal().toStdString();
    EXPECT_TRUE(panel->refusal().contains("earlier hit")) << panel->refusal().toStdString();

    // Back on an earlier hit, Apply is on and the line goes.
    picker = qobject_cast<selvy::ui::ClickStartPicker*>(panel->picker());
    ASSERT_NE(picker, nullptr);
    emit picker->startChanged(2, 0.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(panel->refusal().isEmpty());
}

// Follows one crop from end to end: the window loaded around the cue, the trim to its sound, the
// cue's new times in the song and the file stored for the family.
TEST_F(SectionsToolsFlow, UseCropMovesTheCueAndStoresTheFamilysOwnRecording)
{
    ConvertJob song = stemSong();
    const GuideCue cue = heardVerse();
    song.guideCues = {cue};
    SectionsTab& tab = open(std::move(song));
    // The guide recording must be known before the sheet opens, as the sheet reads its sound from
    // there.
    ASSERT_TRUE(tab.controller().recording().stem().has_value());

    SectionsCropSheet* sheet = openCropSheet(tab, cue.id);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Crop \u201cVERSE\u201d");
    ASSERT_TRUE(waitUntil([&] { return sheet->loaded(); }));
    // The cue runs from 9.8 to 11.8 s, so the window starts at 9.8 - 8 = 1.8 s and ends at 11.8 +
    // 8 = 19.8 s, both inside the 30 s guide.
    EXPECT_DOUBLE_EQ(sheet->sheet().bufStart, 1.8);  // 8 s either side of the cue
    EXPECT_DOUBLE_EQ(sheet->sheet().bufEnd, 19.8);
    EXPECT_FALSE(sheet->sheet().peaks.empty());
    // Its buttons keep the style's spacing apart, and nothing lies over another.
    for (const selvy::ui::ViewChecks::Fault& fault : selvy::ui::ViewChecks::overlaps(sheet))
        ADD_FAILURE() << fault.check << ": " << fault.where << ": " << fault.detail;
    sheet->findChild<QPushButton*>("cropTrim")->click();
    // Both values are copied before Use crop is pressed, because the sheet closes on it and the
    // song is compared with them later.
    const double trimmedStart = sheet->sheet().trimStart;
    const double trimmedEnd = sheet->sheet().trimEnd;
    EXPECT_NEAR(trimmedStart, 10.3, 0.1);  // the burst's 0.2 s
    EXPECT_NEAR(trimmedEnd, 10.5, 0.1);
    sheet->findChild<QPushButton*>("cropUse")->click();

    // The source turns from "audio" to "user" when the crop has been taken over. It is waited for
    // because the recording is written away from the window's thread.
    ASSERT_TRUE(waitUntil([&] { return job().guideCues.front().source == "user"; }));
    // Compared exactly: the song must hold the very times the sheet showed, with no rounding in
    // between.
    EXPECT_DOUBLE_EQ(job().guideCues.front().start.value(), trimmedStart);
    EXPECT_DOUBLE_EQ(job().guideCues.front().end.value(), trimmedEnd);
    const std::vector<selvy::GuidePack::NamedFile> stored =
        selvy::GuidePack::importedSamples("Test Voice", harness.userLibrary());
    // One file, named after the cue's label, shows that the crop went to the family's own
    // recordings and was not stored twice.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().name, "VERSE");
}

// The new cue lies before both existing ones, so a cue simply added at the end of the list would
// come out in the wrong place.
TEST_F(SectionsToolsFlow, MakeNewCueInTheGuideLanesMenuAddsTheNamedCueInItsPlaceByBeat)
{
    ConvertJob song = stemSong();
    GuideCue chorus = heardVerse();
    chorus.label = "CHORUS";
    chorus.beat = storedBeat(40);
    song.guideCues = {heardVerse(), chorus};
    SectionsTab& tab = open(std::move(song));
    // The playhead is moved only once the player has loaded its files and knows how long they are.
    ASSERT_TRUE(waitUntil([&] { return tab.player().fileDuration() > 0; }));
    // The lane's menu is the way in; the options row offers no second one of its own.
    for (const QPushButton* button : tab.findChildren<QPushButton*>())
        EXPECT_FALSE(button->text().startsWith("Make New Cue")) << button->objectName().toStdString();

    tab.player().setPosition(6.0);  // beat 10 at 100 BPM: before both cues
    // The caller owns the menu, so the pointer deletes it at the end of the test.
    std::unique_ptr<QMenu> menu(tab.makeLaneMenu());
    QAction* makeCue = item(*menu, "Make New Cue…");
    ASSERT_NE(makeCue, nullptr);
    // Set up before the trigger, which blocks while the name prompt is open. The crop sheet
    // follows the prompt and is dealt with after the trigger returns.
    answerCuePrompt("BRIDGE");
    makeCue->trigger();
    useShownCrop(tab);
    ASSERT_TRUE(waitUntil([&] { return job().guideCues.size() == 3; }));
    EXPECT_EQ(guideLabels(), (std::vector<std::string>{"BRIDGE", "VERSE", "CHORUS"}));
    // 6.0 s at 0.6 s a beat is beat 10. The place comes from the playhead, not from where the crop
    // was cut.
    EXPECT_DOUBLE_EQ(job().guideCues.front().beat.beats(), 10);
    EXPECT_EQ(job().guideCues.front().source, "user");
}

// Starting from a cue that was heard in the guide, Make New Cue changes that cue: it keeps its id
// and gets the typed name, and no second cue appears beside it.
TEST_F(SectionsToolsFlow, MakeNewCueOnADetectedCueGivesItTheNameTyped)
{
    // A song to convert, whose lane shows the cues heard in its own guide.
    ConvertJob song = stemSong();
    // With the imported guide taken away, the recording has to be found as Guide.wav in the stem
    // folder, which is written just below.
    song.isManual = false;
    song.stemsDirOverride = song.sourceFolder;
    song.guideImportURL.reset();
    fx::writeAudio(song.sourceFolder / "Guide.wav", fx::bursts(30, {10.3, 20.0}));
    GuideCue spoken = heardVerse();
    spoken.source = "speech";
    song.guideCues = {spoken};
    SectionsTab& tab = open(std::move(song));
    ASSERT_TRUE(tab.controller().recording().stem().has_value());
    ASSERT_EQ(tab.controller().laneCues().size(), 1u);
    // The menu is asked for by the lane's id of the cue, as a right click on the lane does, and
    // not by the id known from the song.
    std::unique_ptr<QMenu> menu(tab.makeCueMenu(tab.controller().laneCues().front().id));
    ASSERT_NE(menu, nullptr);
    QAction* makeCue = item(*menu, "Make New Cue…");
    ASSERT_NE(makeCue, nullptr);
    answerCuePrompt("CHORUS");
    makeCue->trigger();
    useShownCrop(tab);
    ASSERT_TRUE(waitUntil([&] { return job().guideCues.front().source == "user"; }));
    EXPECT_EQ(guideLabels(), (std::vector<std::string>{"CHORUS"})) << "the lane and the song speak the new name";
    // The same id with a new name shows that the cue was changed in place, so whatever refers to
    // it still finds it.
    EXPECT_EQ(job().guideCues.front().id, spoken.id);
    const std::vector<selvy::GuidePack::NamedFile> stored = selvy::GuidePack::importedSamples("Test Voice", harness.userLibrary());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().name, "CHORUS") << "the family's recording is named the same";
}

// Crops the same cue twice. The first time the family gains a recording, the second time the file
// behind an unchanged path has new contents, which a cache that goes by path cannot notice by
// itself.
TEST_F(SectionsToolsFlow, AFiledCropIsHeardInTheGuidePreviewAtOnce)
{
    ConvertJob song = stemSong();
    const GuideCue cue = heardVerse();
    song.guideCues = {cue};
    SectionsTab& tab = open(std::move(song));
    ASSERT_NE(tab.tools(), nullptr);
    ASSERT_NE(tab.tools()->samples, nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(tab.controller().guideSamples().count("VERSE"), 0u) << "the family has no recording of it yet";

    // Shared by both crops. A missing sheet ends the helper early with a failure recorded, so the
    // lines below do not use a null pointer.
    const auto useCrop = [&] {
        SectionsCropSheet* sheet = openCropSheet(tab, cue.id);
        EXPECT_NE(sheet, nullptr);
        if (!sheet) return;
        EXPECT_TRUE(waitUntil([&] { return sheet->loaded(); }));
        sheet->findChild<QPushButton*>("cropTrim")->click();
        sheet->findChild<QPushButton*>("cropUse")->click();
    };
    useCrop();
    // The family's samples are read again: the guide preview speaks the new recording.
    ASSERT_TRUE(waitUntil([&] { return tab.controller().guideSamples().count("VERSE") == 1; }));
    // Copied out of the map, because the second crop has the samples read again and the map may be
    // filled anew.
    const fs::path recording = tab.controller().guideSamples().at("VERSE");
    EXPECT_EQ(recording.parent_path().filename(), "_Imported");

    // Cropped again, the new recording replaces the file of that name: the preview decodes it
    // afresh instead of playing what it decoded before.
    tab.tools()->samples->store(recording, std::vector<float>(100, 0.5f));
    useCrop();
    EXPECT_TRUE(waitUntil([&] { return tab.tools()->samples->lookup(recording) == nullptr; }));
}

// The cue from 40 to 42 s lies wholly after the end of the 30 s guide, and so does its window,
// which would start at 32 s. The sheet still loads; the problem is told when the crop is used.
TEST_F(SectionsToolsFlow, ACropPastTheEndOfTheRecordingSaysSoAndLeavesTheCue)
{
    ConvertJob song = stemSong();
    GuideCue cue;
    cue.label = "BRIDGE";
    cue.start = storedSeconds(40);
    cue.end = storedSeconds(42);
    song.guideCues = {cue};
    SectionsTab& tab = open(std::move(song));
    const std::string before = job().draftBytes();
    SectionsCropSheet* sheet = openCropSheet(tab, cue.id);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->loaded(); }));
    sheet->findChild<QPushButton*>("cropUse")->click();
    // The message does not block the test: it is found as a child of the tab while the event loop
    // runs.
    ASSERT_TRUE(waitUntil([&] { return tab.findChild<QMessageBox*>("sectionsCropProblem") != nullptr; }));
    EXPECT_TRUE(tab.findChild<QMessageBox*>("sectionsCropProblem")->text().contains("Guide.wav"));
    EXPECT_EQ(job().draftBytes(), before);
}

// The field is opened for the first section, which then becomes the second. A commit that went by
// row number would rename CHORUS.
TEST_F(SectionsToolsFlow, TheNameFieldCommitsToTheSectionItWasOpenedForAfterAReSort)
{
    ConvertJob song = stemSong();
    song.sectionNames = {"VERSE", "CHORUS"};
    // The sections lie half a beat apart, so a small move of CHORUS is enough to change their
    // order.
    song.sectionBeats = {16, 16.5};
    SectionsTab& tab = open(std::move(song));
    auto* rows = tab.findChild<SectionsSectionRows*>("sectionsSectionList");
    ASSERT_NE(rows, nullptr);
    QMenu* menu = rows->nameMenu(0, rows);
    const QList<QAction*> actions = menu->actions();
    const auto custom = std::find_if(actions.begin(), actions.end(), [](QAction* action) { return action->text() == "Custom…"; });
    ASSERT_NE(custom, actions.end());
    (*custom)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(job().sectionNames.front(), "Custom");

    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The list may hold an older row of the same name next to the new one after it is rebuilt,
        // so the visible one is taken.
        for (QWidget* row : rows->findChildren<QWidget*>("sectionRow0"))
            if (row->isVisible()) field = row->findChild<QLineEdit*>("sectionNameField");
        return field && field->isVisible() && field->text() == "Custom";
    }));
    field->setFocus();
    // The spaces and small letters are there to show that the commit trims and upper-cases the
    // name: "  solo " becomes "SOLO".
    field->setText("  solo ");
    // While the name is typed, CHORUS moves before it and the list re-sorts.
    tab.controller().edit([](ConvertJob& edited) {
        // CHORUS moves from beat 16.5 to 15.5, before the section at 16. Beats and names are then
        // swapped together, because the two lists belong to each other by index.
        edited.sectionBeats[1] = 15.5;
        std::swap(edited.sectionBeats[0], edited.sectionBeats[1]);
        std::swap(edited.sectionNames[0], edited.sectionNames[1]);
    });
    ASSERT_EQ(job().sectionNames, (std::vector<std::string>{"CHORUS", "Custom"}));
    // Sent by hand through the field that was open before the re-sort, as leaving that field would
    // do.
    emit field->editingFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(job().sectionNames, (std::vector<std::string>{"CHORUS", "SOLO"}));
}

/// The row of section `index` shown now; null while none shows.
QWidget* shownSectionRow(SectionsSectionRows& rows, int index)
{
    // The last visible match wins, which matters when rows were rebuilt and old ones are still
    // waiting to be deleted.
    QWidget* shown = nullptr;
    for (QWidget* row : rows.findChildren<QWidget*>(QString("sectionRow%1").arg(index)))
        if (row->isVisible()) shown = row;
    return shown;
}

/// Chooses "Custom…" in the menu of the shown row's button a screen reader calls "Name of
/// section <index + 1>: …", as a click does.
void chooseCustom(SectionsSectionRows& rows, int index)
{
    // A failed ASSERT in here leaves this helper but not the test that called it, so callers check
    // the song's names afterwards.
    QWidget* row = shownSectionRow(rows, index);
    ASSERT_NE(row, nullptr);
    QToolButton* button = nullptr;
    // The colon and space after the number keep section 1 from matching section 10. Going by the
    // spoken name also checks that the button has one.
    for (QToolButton* candidate : row->findChildren<QToolButton*>())
        if (candidate->accessibleName().startsWith(QString("Name of section %1: ").arg(index + 1))) button = candidate;
    ASSERT_TRUE(button && button->menu());
    const QList<QAction*> actions = button->menu()->actions();
    const auto custom = std::find_if(actions.begin(), actions.end(), [](QAction* action) { return action->text() == "Custom…"; });
    ASSERT_NE(custom, actions.end());
    (*custom)->trigger();
    QCoreApplication::processEvents();
}

/// The name field of the shown row of section `index` once it has the focus; null until then.
QLineEdit* focusedNameField(SectionsSectionRows& rows, int index)
{
    QLineEdit* field = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        QWidget* row = shownSectionRow(rows, index);
        // Looked up afresh on each try, because the row can be rebuilt between two tries and an
        // earlier pointer would then be out of date.
        field = row ? row->findChild<QLineEdit*>("sectionNameField") : nullptr;
        return field && field->hasFocus();
    }));
    // Checked again after the wait, so a wait that ran out gives null and not a field without the
    // focus.
    return field && field->hasFocus() ? field : nullptr;
}

// Walks one section through its naming: from a saved name to "Custom", through an abandoned edit,
// to a typed name and back to "Custom". Names and colours of the sections on either side are
// compared as well, since an edit by the wrong index would show there.
TEST_F(SectionsToolsFlow, CustomOnASectionOfTheMusiciansOwnNameStartsFromCustomInTheNextCustomColor)
{
    // BIG ENDING was saved to My Sections with a colour of its own, so its row shows no name
    // field; VERSE and CHORUS have colours of their own as well, whatever the template gives.
    model().settings().saveToMySections("BIG ENDING", "aabbcc");
    model().settings().saveToMySections("VERSE", "112233");
    model().settings().saveToMySections("CHORUS", "445566");
    ConvertJob song = stemSong();
    song.sectionNames = {"VERSE", "BIG ENDING", "CHORUS"};
    song.sectionBeats = {0, 16, 32};
    song.sectionColors = {"", "aabbcc", ""};
    SectionsTab& tab = open(std::move(song));
    // A field reports the focus only while its window is active, and the checks below depend on
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.window()));
    auto* rows = tab.findChild<SectionsSectionRows*>("sectionsSectionList");
    ASSERT_NE(rows, nullptr);
    // Also false when the row is not shown at all, which is why the rows are waited for before
    // three false answers are taken as proof.
    const auto showsNameField = [&](int index) {
        QWidget* row = shownSectionRow(*rows, index);
        return row && row->findChild<QLineEdit*>("sectionNameField") != nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return shownSectionRow(*rows, 2) != nullptr; }));
    EXPECT_FALSE(showsNameField(0) || showsNameField(1) || showsNameField(2));
    // The only custom name then is this one: it takes the cycle's colour for one custom section.
    const std::string customColor = sections::customSectionColor(1);
    // Were the two colours equal, the check that the section changes its colour could not fail.
    ASSERT_NE(customColor, "aabbcc");

    chooseCustom(*rows, 1);
    EXPECT_EQ(job().sectionNames, (std::vector<std::string>{"VERSE", "Custom", "CHORUS"}));
    EXPECT_EQ(job().sectionColors, (std::vector<std::string>{"", customColor, ""}));
    QLineEdit* field = focusedNameField(*rows, 1);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Custom");
    EXPECT_EQ(field->selectedText(), "Custom") << "the name is typed over at once";

    // Typed over, then Escape: the typing never reaches the song, also once the field is left
    // (which commits the name it shows, upper-cased as every name typed).
    QTest::keyClicks(field, "HALF TYPED");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "Custom");
    field->clearFocus();
    QCoreApplication::processEvents();
    // Compared in capitals, because leaving the field may commit "Custom" as "CUSTOM"; either is
    // right, while "HALF TYPED" is not.
    EXPECT_EQ(selvy::Text::upper(job().sectionNames.at(1)), "CUSTOM");

    // A name of the musician's own is typed in the row's own field, and Custom… on it starts
    // from "Custom" again.
    field = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QWidget* row = shownSectionRow(*rows, 1);
        field = row ? row->findChild<QLineEdit*>("sectionNameField") : nullptr;
        return field != nullptr;
    }));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "big ending 2");
    // Return commits the name, which the song stores in capitals.
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(job().sectionNames, (std::vector<std::string>{"VERSE", "BIG ENDING 2", "CHORUS"}));
    // The section is again the one custom name in the song, so it gets the same colour of the
    // cycle as before.
    chooseCustom(*rows, 1);
    EXPECT_EQ(job().sectionNames, (std::vector<std::string>{"VERSE", "Custom", "CHORUS"}));
    EXPECT_EQ(job().sectionColors, (std::vector<std::string>{"", customColor, ""}));
    ASSERT_NE(focusedNameField(*rows, 1), nullptr);

    // A standard name starts from "Custom" too.
    chooseCustom(*rows, 2);
    EXPECT_EQ(job().sectionNames, (std::vector<std::string>{"VERSE", "Custom", "Custom"}));
}

// "MY PART" is neither a standard name nor saved, so its row shows the field without Custom… being
// chosen first. The name is in capitals already, so the upper-casing on leaving the field cannot
// change it and the song can be compared exactly.
TEST_F(SectionsToolsFlow, EscapeInACustomNameFieldPutsBackTheNameItHeld)
{
    ConvertJob song = stemSong();
    song.sectionNames = {"VERSE", "MY PART"};
    song.sectionBeats = {0, 16};
    SectionsTab& tab = open(std::move(song));
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.window()));
    auto* rows = tab.findChild<SectionsSectionRows*>("sectionsSectionList");
    ASSERT_NE(rows, nullptr);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QWidget* row = shownSectionRow(*rows, 1);
        field = row ? row->findChild<QLineEdit*>("sectionNameField") : nullptr;
        return field != nullptr;
    }));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "HALF TYPED");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "MY PART");
    // Leaving the field commits what it shows, so an Escape that cleared only the looks of the
    // edit would be caught here.
    field->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(job().sectionNames, (std::vector<std::string>{"VERSE", "MY PART"}));
}

// Ties the icons on the rows to the words in the cue menu: the menu tells the user to look for a
// megaphone, so the button has to draw one.
TEST_F(SectionsToolsFlow, ASectionRowsAnnounceButtonIsTheMegaphoneTheCueMenuPointsTo)
{
    ConvertJob song = stemSong();
    song.sectionNames = {"VERSE", "Custom"};
    song.sectionBeats = {4, 8};
    // One section is announced and one silenced, so both forms of the megaphone are on screen at
    // once.
    song.sectionCueOn = {true, false};
    SectionsTab& tab = open(std::move(song));
    auto* rows = tab.findChild<SectionsSectionRows*>("sectionsSectionList");
    ASSERT_NE(rows, nullptr);
    const auto shownRow = [&](int index) {
        QWidget* shown = nullptr;
        for (QWidget* row : rows->findChildren<QWidget*>(QString("sectionRow%1").arg(index)))
            if (row->isVisible()) shown = row;
        return shown;
    };
    ASSERT_TRUE(waitUntil([&] { return shownRow(0) && shownRow(1); }));
    // Draws the expected symbol in the expected ink at 14 pixels and compares it with the button's
    // icon pixel by pixel. The symbol is first checked to be one that is drawn, as two empty
    // pictures would match too.
    const auto looksLike = [](const QToolButton* button, const char* symbol, const QColor& ink) {
        EXPECT_TRUE(selvy::ui::Symbols::drawn(symbol)) << symbol;
        return button && button->icon().pixmap(QSize(14, 14)).toImage() == selvy::ui::Symbols::pixmap(symbol, ink, 14).toImage();
    };
    // The inks are worked out from the list's own palette, so the comparison holds in light and
    // dark appearance alike.
    const QPalette& palette = rows->palette();
    EXPECT_TRUE(looksLike(shownRow(0)->findChild<QToolButton*>("sectionAnnounce"), "megaphone.fill",
                          selvy::ui::Theme::readable(selvy::ui::Theme::accent(), palette)))
        << "an announced section";
    EXPECT_TRUE(looksLike(shownRow(1)->findChild<QToolButton*>("sectionAnnounce"), "megaphone", selvy::ui::Theme::secondary(palette)))
        << "a silenced section";
    EXPECT_TRUE(looksLike(shownRow(1)->findChild<QToolButton*>("sectionSave"), "star", selvy::ui::Theme::readable(selvy::ui::Theme::yellow(), palette)))
        << "a custom name not saved yet";

    // The guide lane's callout of the announced section says where to switch it back on.
    const std::vector<sections::LaneCue> cues = tab.controller().laneCues();
    const auto callout = std::find_if(cues.begin(), cues.end(), [](const sections::LaneCue& cue) { return cue.sectionIndex == 0u; });
    ASSERT_NE(callout, cues.end());
    std::unique_ptr<QMenu> menu(tab.makeCueMenu(callout->id));
    ASSERT_NE(menu, nullptr);
    // The hint is the last entry of the callout's menu.
    EXPECT_EQ(menu->actions().back()->text(), QString::fromUtf8("Re-enable from the section's \U0001F4E3 toggle below"));
}

// Checks the two menus that write to the song from these rows: the warp mode for every stem of the
// song, and the meter of one change.
TEST_F(SectionsToolsFlow, SetAllWarpModesAndAMeterChipWriteOnce)
{
    ConvertJob song = stemSong();
    // Two markers half a second and one beat apart make the Warp row show.
    song.warpMarkers = {WarpPoint{selvy::Uuid::random(), storedSeconds(1.0), storedBeat(0)}, WarpPoint{selvy::Uuid::random(), storedSeconds(1.5), storedBeat(1)}};
    // "Other" is not among the song's stems, so setting all modes must leave its entry as it is.
    song.warpModes = {{"Other", 6}};
    song.meterChanges = {MeterChange{selvy::Uuid::random(), storedBeat(16), 4, 4}};
    SectionsTab& tab = open(std::move(song));

    auto* all = tab.findChild<QToolButton*>("warpSetAll");
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->isVisible());
    for (QAction* action : all->menu()->actions())
        if (action->text() == "Tones") action->trigger();
    // The two stems had no entry before and gain one each, while the 6 of "Other" stays.
    EXPECT_EQ(job().warpModes, (std::map<std::string, int64_t>{{"Bass", 1}, {"Drums", 1}, {"Other", 6}}));

    // The change shows once, as its chip in the time signature and tempo row. The reads the
    // opening started (the guide recording, the mix, the first previews) may still land.
    QList<QToolButton*> chips;
    // Gathers all visible buttons with 4/4 in their text wherever they sit in the tab, so a second
    // showing of the same change would be counted as well.
    const auto shownChips = [&] {
        chips = tab.findChildren<QToolButton*>();
        chips.removeIf([](const QToolButton* button) { return !button->isVisible() || !button->text().contains("4/4"); });
        return !chips.isEmpty();
    };
    ASSERT_TRUE(waitUntil(shownChips));
    ASSERT_EQ(chips.size(), 1);
    // Becomes null by itself if the chip is deleted, which is how the next checks tell a kept chip
    // from one that was rebuilt.
    const QPointer<QToolButton> chip = chips.front();
    // A read that lands later and changes nothing in the row keeps its chips (and a menu open on one).
    ASSERT_TRUE(waitUntil([&] { return tab.controller().recording().contents().duration > 0; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(chip && chip->isVisible());
    EXPECT_EQ(chip->objectName(), "sectionsMeterChange");
    // Beat 16 counts from 0. In 4/4 that is four whole bars, so the change falls on bar 5, beat 1.
    EXPECT_EQ(chip->text(), "5.1 · 4/4");
    // Counts the edits that reach the song. Both numbers of the meter have to land in one, or the
    // song would hold a half-changed meter such as 6/4 in between.
    int writes = 0;
    QObject::connect(&tab.controller().binding(), &sections::SectionsJobBinding::edited, [&] { ++writes; });
    for (QAction* action : chip->menu()->actions())
        if (action->text() == "6/8") action->trigger();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(job().meterChanges.front().num, 6);
    EXPECT_EQ(job().meterChanges.front().den, 8);
}

// Twenty-four long names cannot fit on one line at 900 pixels, so the row has to wrap, and no chip
// may be cut off by the row or by the tab.
TEST_F(SectionsToolsFlow, TheWarpRowWrapsTheChipsOfManyStemsInsideANarrowTab)
{
    ConvertJob song = stemSong();
    song.warpMarkers = {WarpPoint{selvy::Uuid::random(), storedSeconds(1.0), storedBeat(0)}, WarpPoint{selvy::Uuid::random(), storedSeconds(1.5), storedBeat(1)}};
    song.stems.clear();
    for (int i = 1; i <= 24; ++i) song.stems.push_back("Backing Vocals " + std::to_string(i));
    SectionsTab& tab = open(std::move(song));
    // The holder is narrowed along with the tab, so that it does not stretch the tab back to its
    // opening width.
    host->resize(900, 700);
    tab.resize(900, 700);
    QCoreApplication::processEvents();

    auto* row = tab.findChild<QWidget*>("sectionsWarpRow");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isVisible());
    const QList<QToolButton*> chips = row->findChildren<QToolButton*>("warpChip");
    ASSERT_EQ(chips.size(), 24);
    // The part of the row that can be seen, in the row's own coordinates. For a row at (10, 60) in
    // the tab, the tab's rectangle is moved by (-10, -60) before the two are cut. The row's own
    // rectangle alone would not do, since the row could be wider than the tab.
    const QRect inside = row->rect().intersected(tab.rect().translated(-row->mapTo(&tab, QPoint(0, 0))));
    for (QToolButton* chip : chips) {
        EXPECT_TRUE(chip->isVisible()) << chip->text().toStdString();
        // Mapped to the row and not read from the chip's position, which counts from its direct
        // parent.
        const QRect at(chip->mapTo(row, QPoint(0, 0)), chip->size());
        EXPECT_TRUE(inside.contains(at)) << chip->text().toStdString() << " is cut off";
    }
}

TEST_F(SectionsToolsFlow, EveryRuleBetweenTheToolbarGroupsIsTheOneQuietDivider)
{
    ConvertJob song = stemSong();
    song.warpMarkers = {WarpPoint{selvy::Uuid::random(), storedSeconds(1.0), storedBeat(0)}, WarpPoint{selvy::Uuid::random(), storedSeconds(1.5), storedBeat(1)}};
    SectionsTab& tab = open(std::move(song));
    QCoreApplication::processEvents();
    auto* warp = tab.findChild<QWidget*>("sectionsWarpRow");
    ASSERT_NE(warp, nullptr);
    ASSERT_TRUE(warp->isVisible());
    // A divider is built just to read its colour and is deleted at the end of the statement; the
    // colour is a copy.
    const QColor quiet = std::unique_ptr<QFrame>(ViewParts::verticalDivider(14))->palette().color(QPalette::WindowText);
    int warpRules = 0;
    for (QFrame* rule : tab.findChildren<QFrame*>()) {
        // Frames of other shapes, labels among them, are frames too and are left out.
        if (rule->frameShape() != QFrame::VLine) continue;
        warpRules += warp->isAncestorOf(rule) ? 1 : 0;
        EXPECT_EQ(rule->palette().color(QPalette::WindowText), quiet) << "a rule in " << rule->parentWidget()->objectName().toStdString();
    }
    // Also shows that the loop met a rule at all; with none found, the colour checks would pass
    // without checking anything.
    EXPECT_EQ(warpRules, 1) << "the warp row parts its button from its chips";
}

// A cue placed by the user is lost when the guide is matched anew, so choosing another family must
// change nothing until the question is answered.
TEST_F(SectionsToolsFlow, AFamilyChangeAsksFirstWhenItWouldDropACueTheUserPlaced)
{
    ConvertJob song = stemSong();
    GuideCue placed;
    placed.label = "HITS";
    placed.beat = storedBeat(12);
    placed.source = "user";
    song.guideCues = {placed};
    fx::writeAudio(song.sourceFolder / "Guide.wav", fx::bursts(8, {2.0}));
    SectionsTab& tab = open(std::move(song));

    chooseGuideFamily(tab, "Other Voice");
    auto* ask = tab.findChild<QMessageBox*>("sectionsRematchAsk");
    ASSERT_NE(ask, nullptr);
    // The question is open at this point and the song still has its old family.
    EXPECT_EQ(job().guideVoice, "Test Voice");
    ask->findChild<QPushButton*>("sectionsRematchConfirm")->click();
    EXPECT_EQ(job().guideVoice, "Other Voice");
    // The family changes at once on the confirming click, but the new detection runs on after it.
    ASSERT_TRUE(waitUntil([&] { return !tab.tools()->detection->detecting(); }));
    EXPECT_TRUE(job().guideCuesLoaded);
    EXPECT_TRUE(std::none_of(job().guideCues.begin(), job().guideCues.end(), [](const GuideCue& cue) { return cue.source == "user"; }));
}

// Takes the song from its own family to the app's and back through the menus, and compares the
// menu of the transport row with that of the guide lane, which offers more.
TEST_F(SectionsToolsFlow, TheTransportRowChoosesTheFamilyAndAddsWhatItCanSpeak)
{
    SectionsTab& tab = open(stemSong());
    // Both lists are put in by the test, so the menu does not depend on the families installed on
    // the machine.
    tab.tools()->guideFamilies = [] { return std::vector<std::string>{"Stock/English", "Test Voice"}; };
    tab.tools()->appGuideVoice = [] { return std::string("Stock/English"); };
    auto* family = tab.findChild<QToolButton*>("sectionsFamily");
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->text(), "Test Voice");
    EXPECT_EQ(tab.findChild<QPushButton*>("sectionsRematch")->text(), "Rescan guide");
    EXPECT_EQ(tab.findChild<QPushButton*>("sectionsAddCue")->text(), "Add cue at playhead");
    EXPECT_EQ(tab.findChild<QPushButton*>("sectionsAddSection")->text(), "Add section here");

    QMenu menu;
    tab.fillFamilyMenu(menu);
    const QList<QAction*> items = menu.actions();
    // Checked before the entries are read by index: the default, a line, the Stock folder and the
    // song's own family.
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QString::fromUtf8("Default (Stock \u25B8 English)")) << "named as the button names it";
    EXPECT_TRUE(items[0]->icon().isNull()) << "the song speaks in its own family";
    EXPECT_TRUE(items[1]->isSeparator());
    ASSERT_NE(items[2]->menu(), nullptr) << "families nest by folder";
    EXPECT_EQ(items[2]->text(), "Stock");
    EXPECT_EQ(items[3]->text(), "Test Voice");
    EXPECT_FALSE(items[3]->icon().isNull()) << "the song's family is marked";

    // Back to the app's family: the song follows Settings and the button says which family that is.
    items[0]->trigger();
    EXPECT_EQ(job().guideVoice, "");
    EXPECT_EQ(family->text(), QString::fromUtf8("Stock \u25B8 English"));
    // Choosing a family starts a detection, and the song is left alone until it has ended.
    ASSERT_TRUE(waitUntil([&] { return !tab.tools()->detection->detecting(); }));

    // A family that speaks nothing offers the count-ins, and says it has no performance cues.
    QMenu cues;
    tab.fillAddCueMenu(cues);
    QStringList texts;
    // Headings are entries of the menu as well, so they appear in this list and count in the index
    // used below.
    for (const QAction* action : cues.actions()) texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Count-in", "COUNTIN 4/4", "COUNTIN 6/8", "Performance", "No performance cues in this family"}));
    EXPECT_FALSE(cues.actions().back()->isEnabled());
    // Index 2 is COUNTIN 6/8, after the heading and COUNTIN 4/4.
    cues.actions()[2]->trigger();
    ASSERT_EQ(job().perfCues.size(), 1u);
    EXPECT_EQ(job().perfCues.front().label, "COUNTIN 6/8");

    // The guide lane's own menu offers every count word and the section names, spoken or not.
    std::unique_ptr<QMenu> lane(tab.makeLaneMenu());
    QStringList laneTexts;
    for (const QAction* action : lane->actions()) laneTexts << action->text();
    const qsizetype countIn = laneTexts.indexOf("Count-in"), performance = laneTexts.indexOf("Performance"),
                    sections = laneTexts.indexOf("Sections");
    // A heading that is missing has the index -1, so this one check covers both that all three are
    // there and that they come in this order.
    ASSERT_TRUE(countIn >= 0 && countIn < performance && performance < sections) << laneTexts.join(" | ").toStdString();
    // Ten entries follow the heading: the two count-ins and the eight count words.
    EXPECT_EQ(laneTexts.mid(countIn + 1, 10), (QStringList{"COUNTIN 4/4", "COUNTIN 6/8", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX",
                                                           "SEVEN", "EIGHT"}));
    // The two headings stand directly one after the other, which leaves no room for a performance
    // cue between them.
    EXPECT_EQ(sections - performance, 1) << "the family speaks no performance cue";
    EXPECT_TRUE(laneTexts.contains("VERSE"));
}

// The picker arrives after the panel has been laid out, so the panel has to grow for it or the
// rows would be pushed over one another.
TEST_F(SectionsToolsFlow, TheClickImportGrowsForItsBarOnePickerSoNothingLiesOverItsWaveform)
{
    SectionsTab& tab = open(stemSong());
    SectionsClickImportPanel* panel = importWithBarOneOnHitThree(tab);
    ASSERT_NE(panel, nullptr);
    auto* picker = qobject_cast<selvy::ui::ClickStartPicker*>(panel->picker());
    ASSERT_NE(picker, nullptr);
    // The picker counts as ready once its waveform is loaded; its final size is judged after that.
    ASSERT_TRUE(waitUntil([&] { return picker->isLoaded(); }, 10000));
    QCoreApplication::processEvents();
    // The height is asked for at the panel's present width, because a text that wraps needs more
    // height in a narrow panel.
    EXPECT_GE(panel->height(), panel->layout()->totalMinimumHeightForWidth(panel->width())) << "the panel is as tall as its rows need";
    EXPECT_GE(picker->height(), picker->minimumSizeHint().height());
    const std::vector<selvy::ui::ViewChecks::Fault> faults = selvy::ui::ViewChecks::overlaps(panel);
    for (const auto& fault : faults) ADD_FAILURE() << fault.check << " " << fault.where << " " << fault.detail;
}

// Repeats the import and the crop while file calls on the window's thread are recorded. A call
// there would freeze the window on a slow disk.
TEST_F(SectionsToolsFlow, TheImportAndTheCropSheetMakeNoFileCallOnTheWindowsThread)
{
    ConvertJob song = stemSong();
    GuideCue cue;
    cue.label = "VERSE";
    cue.start = storedSeconds(9.8);
    cue.end = storedSeconds(11.8);
    song.guideCues = {cue};
    std::vector<std::string> roots{harness.root().string()};
    if (const char* resources = std::getenv("SELVYCORE_RESOURCES")) roots.emplace_back(fs::absolute(resources).string());
    std::vector<const char*> rootNames;
    // Filled only after the list of folders is complete, because adding to that list can move its
    // strings and leave earlier pointers dangling.
    for (const std::string& root : roots) rootNames.push_back(root.c_str());
    SectionsTab& tab = open(std::move(song));
    // Watching starts after the tab is open, so what opening does is outside this test. Where
    // calls cannot be recorded the test is skipped, since it would pass without having looked.
    if (!testing::GuiThreadFileCalls::start(rootNames.data(), static_cast<int>(rootNames.size())))
        GTEST_SKIP() << "file calls cannot be watched in this build";
    SectionsClickImportPanel* panel = importWithBarOneOnHitThree(tab);
    ASSERT_NE(panel, nullptr);
    panel->findChild<QRadioButton*>("clickImportNormalize")->click();
    panel->findChild<QPushButton*>("clickImportApply")->click();
    SectionsCropSheet* sheet = openCropSheet(tab, cue.id);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->loaded(); }));
    sheet->findChild<QPushButton*>("cropTrim")->click();
    sheet->findChild<QPushButton*>("cropUse")->click();
    // The watch is judged after the crop has finished, so that the step which takes over the
    // stored recording is covered too.
    ASSERT_TRUE(waitUntil([&] { return job().guideCues.front().source == "user"; }));
    testing::expectNoGuiThreadFileCalls();
}

/// A crop of a cue from `start` to `end` seconds in a window of three seconds of steady sound.
sections::CropSheet cropOfThreeSeconds(double start, double end)
{
    // The steady level of 0.4 over 200 peaks makes the waveform look the same all along, so
    // differences in the picture come from the crop and its handles.
    sections::CropSheet sheet;
    sheet.start = sheet.trimStart = start;
    sheet.end = sheet.trimEnd = end;
    sheet.bufEnd = sheet.windowEnd = 3;
    sheet.peaks.assign(200, 0.4f);
    return sheet;
}

/// The crop's waveform filling `window`, shown at a sheet's size and painted.
SectionsCropWaveform* showCropIn(QWidget& window, sections::CropSheet& sheet)
{
    // The layout hands the waveform to the window, which deletes it together with itself.
    auto* column = new QVBoxLayout(&window);
    auto* wave = new SectionsCropWaveform(sheet);
    column->addWidget(wave);
    window.resize(600, 240);
    window.show();
    // Lets the layout and the first painting take place, as the waveform's size and positions are
    // read right after.
    QCoreApplication::processEvents();
    return wave;
}

// Looks at the painted result in light and dark: text and marks have to stand out from their
// ground, and the part outside the crop must still show its waveform.
TEST(SectionsCropLook, TheHandlesArrowsReadAndWhatTheCropLeavesOutShowsInBothAppearances)
{
    for (const bool dark : {false, true}) {
        QWidget window;
        window.setObjectName("cropHolder");
        window.setPalette(selvy::ui::Theme::palette(dark));
        sections::CropSheet sheet = cropOfThreeSeconds(1, 2);
        SectionsCropWaveform* wave = showCropIn(window, sheet);
        namespace checks = selvy::ui::ViewChecks;
        std::vector<checks::Fault> faults = checks::paintedContrasts(&window);
        const std::vector<checks::Fault> marks = checks::paintedMarks(&window);
        faults.insert(faults.end(), marks.begin(), marks.end());
        std::string listed;
        for (const checks::Fault& fault : faults) listed += "\n  " + fault.where + ": " + fault.detail;
        EXPECT_TRUE(faults.empty()) << (dark ? "dark" : "light") << listed;
        // The part cut away before the crop is not one plain colour: a share of it stands out of
        // its most common colour, so what is left out shows.
        const QImage image = wave->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::map<QRgb, int> counts;
        // Stops 12 pixels before the start of the crop, so the handle and its chip are not counted
        // as part of what is left out.
        const int right = static_cast<int>(wave->xOf(sheet.trimStart)) - 12;
        for (int y = 10; y < image.height() - 10; ++y)
            for (int x = 8; x < right; ++x) ++counts[image.pixel(x, y)];
        // Without any pixels there would be no most common colour to read below.
        ASSERT_FALSE(counts.empty());
        const QRgb common = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
        int total = 0, apart = 0;
        for (const auto& [pixel, count] : counts) {
            total += count;
            if (selvy::ui::Theme::contrast(QColor(pixel), QColor(common)) >= 2.0) apart += count;
        }
        // At least one pixel in twenty, or 5 percent, must reach a contrast of 2 with the most
        // common colour. Of 30000 pixels that is 1500. Multiplying keeps the sum in whole numbers.
        EXPECT_GE(apart * 20, total) << (dark ? "dark" : "light") << ": " << apart << " of " << total << " pixels stand out";
    }
}

// One placing of the crop; the label names the case in the list of tests and in failures.
struct CropChipCase {
    std::string label;
    double trimStart, trimEnd;  ///< in a window from 0 to 3 s
};
// GoogleTest finds this by the type of its argument and prints the label in place of the raw bytes
// of the case.
void PrintTo(const CropChipCase& value, std::ostream* out) { *out << value.label; }

class SectionsCropChips : public ::testing::TestWithParam<CropChipCase> {};

// A chip centred on a handle at the very edge would stick out by half its 16 pixels, so the chips
// have to move inwards there. The drawing is recorded mark by mark, as a picture of the widget
// would not show what was cut off.
TEST_P(SectionsCropChips, EachHandlesChipAndArrowLieWholeInsideTheWaveform)
{
    const CropChipCase& input = GetParam();
    QWidget window;
    sections::CropSheet sheet = cropOfThreeSeconds(input.trimStart, input.trimEnd);
    SectionsCropWaveform* wave = showCropIn(window, sheet);
    // Given in the window's coordinates, the same as those of the recorded marks.
    const QRectF inside(wave->mapTo(&window, QPoint(0, 0)), QSizeF(wave->size()));
    int chips = 0;
    std::vector<QString> arrows;
    for (const selvy::ui::PaintRecorder::Mark& mark : selvy::ui::PaintRecorder::record(&window)) {
        if (mark.painter != wave) continue;
        // A chip is recognised by its looks: a filled shape of 16 by 16 pixels, give or take one.
        // A chip of another size would not be found, and the count of two below would fail.
        const bool chip = mark.kind == selvy::ui::PaintRecorder::Mark::Kind::shape && !mark.stroked && std::abs(mark.rect.width() - 16) < 1 &&
                          std::abs(mark.rect.height() - 16) < 1;
        const bool arrow = mark.kind == selvy::ui::PaintRecorder::Mark::Kind::text;
        if (!chip && !arrow) continue;
        chips += chip ? 1 : 0;
        if (arrow) arrows.push_back(mark.text);
        EXPECT_TRUE(inside.contains(mark.rect)) << (chip ? "a chip " : "an arrow ") << mark.text.toStdString() << " at " << mark.rect.left() << " in "
                                                << inside.left() << " to " << inside.right();
    }
    EXPECT_EQ(chips, 2);
    // In the order painted: the start's arrow points right and the end's left, both into the crop.
    EXPECT_EQ(arrows, (std::vector<QString>{"→", "←"}));
}

// Each edge is tried alone, then both together, then neither, so a handle that is moved inwards
// wrongly in one case cannot hide behind the others.
INSTANTIATE_TEST_SUITE_P(Table, SectionsCropChips,
                         ::testing::Values(CropChipCase{"the start at the window's start", 0, 2}, CropChipCase{"the end at the window's end", 1, 3},
                                           CropChipCase{"both at the edges", 0, 3}, CropChipCase{"both inside", 1, 2}),
                         selvy::test::LabelName{});

}  // namespace sectionstoolsui

}  // namespace kestrova
