// The voice report of a conversion to the Cues plug-in as its sheet shows it: an unmatched
// cue matched from its menu turns green with the recording as the menu's title, the recording
// lands in every converted song, shared recordings are badged and marked in use, and "Add WAV…"
// adds a recording the menus then offer. The file work stays off the window's thread.
#include "batch/views/CuesReportViews.h"
#include "songlibrary/views/LibraryBatchViews.h"
#include "model/ModelTestSupport.h"

#include "packs/FamilyAliases.h"
#include "packs/GuidePack.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/LoopWatch.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::readFileBytes;
using testing::waitUntil;
using testing::writeFileBytes;

// Returns the texts in the menu's own order, so an index seen here is the index a test may
// trigger. A null button or one without a menu gives an empty list, which fails a comparison
// instead of crashing.
QStringList entries(QToolButton* menuButton)
{
    QStringList out;
    if (menuButton && menuButton->menu())
        for (QAction* action : menuButton->menu()->actions()) out << action->text();
    return out;
}

// Each test starts with its own scratch folders and a finished run of two songs. A test may alter
// outcome first, but must call open() before it touches report.
class CuesReportFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path comes from the same GuidePack call the import test uses later, so the takes lie
        // where a pack in this user library is expected.
        pack = selvy::GuidePack::guideSamplesFolderURL(userLibrary.path());
        writeFileBytes(pack / "Anna" / "MAIN" / "Chorus.wav", "chorus take");
        writeFileBytes(pack / "Anna" / "MAIN" / "Bridge.wav", "bridge take");
        // The one take that is not a WAV: matching it shows that a copy keeps its recording's
        // extension.
        writeFileBytes(pack / "Anna" / "MAIN" / "Intro.aif", "intro take");
        outcome.kind = BatchKind::toCues;
        for (const char* name : {"Alpha", "Beta"}) {
            const fs::path folder = songs.path() / (std::string(name) + " | | 120 BPM | 4:4");
            fs::create_directories(folder);
            BatchSongResult done;
            done.song = {folder, folder / (std::string(name) + ".als"), name};
            // Both songs carry the same cues, and the report counts cues, not songs: one matched
            // and two unmatched, rather than two and four.
            done.cues.recordingByCue = {{"CHORUS", "Chorus"}};
            done.cues.recordings = {"Chorus"};
            done.cues.missingCues = {"TAG", "VAMP"};
            outcome.results.push_back(done);
        }
    }
    void TearDown() override
    {
        // The sheet goes first, then the pool is drained, so running jobs end while the scratch
        // folders and the fixture still exist.
        sheet.reset();
        workers.waitForDone();
    }

    void open(bool withPack = true)
    {
        CuesReportSession::Services services;
        services.workers = &workers;
        // The path is copied into the callback, while the guide pack callback below reads the
        // fixture's pack whenever it is called.
        services.userLibrary = [library = userLibrary.path()] { return library; };
        services.guidePack = [this, withPack] { return withPack ? std::optional<fs::path>(pack) : std::nullopt; };
        services.refreshVoices = [this](const std::string& family) { refreshed.push_back(family); };
        sheet = std::make_unique<BatchResultsSheet>(outcome, librarytexts::cuesReport(outcome, "Anna", false), nullptr, services);
        report = sheet->voiceReport();
        ASSERT_TRUE(report);
        // Without a chooser of the test's own, "Add WAV…" would open the platform's dialog.
        sheet->show();
        ASSERT_TRUE(settle());
    }
    // On a timeout the && stops at false. Otherwise pending events are delivered, so queued widget
    // updates are in place before a test looks, and the comma expression yields true.
    bool settle() { return waitUntil([&] { return !report->session().working(); }) && (QCoreApplication::processEvents(), true); }
    fs::path custom(size_t song, const std::string& file) const
    {
        return outcome.results.at(song).song.folder / "AbleSet" / "Cues" / "Custom" / file;
    }

    testing::ScratchFolder userLibrary{"report-flow-library"};
    testing::ScratchFolder songs{"report-flow-songs"};
    fs::path pack;
    BatchOutcome outcome;
    // A pool of the fixture's own, so waiting for it in TearDown covers just this test's jobs.
    QThreadPool workers;
    std::unique_ptr<BatchResultsSheet> sheet;
    // Points into the current sheet: after sheet.reset() it must not be used until open() has set
    // it again.
    CuesReportView* report = nullptr;
    // Gets one entry per refresh, so comparing it with a one-entry list also proves there was a
    // single call.
    std::vector<std::string> refreshed;
};

TEST_F(CuesReportFlow, MatchingAnUnmatchedCueShowsItMatchedAndCopiesItIntoEverySong)
{
    open();
    QStringList texts;
    for (QLabel* label : report->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Matched (1)")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Unmatched (2)")) << texts.join(" | ").toStdString();
    QToolButton* tag = report->menuButton("TAG");
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->isEnabled());
    EXPECT_EQ(tag->text(), "Match\u2026");
    EXPECT_EQ(tag->accessibleName(), "Recording for TAG");
    EXPECT_TRUE(tag->focusPolicy() & Qt::TabFocus);
    // The run's own recording is in use for every other cue, never for its own.
    EXPECT_EQ(entries(tag), (QStringList{"Bridge", "Chorus  \u00B7  in use", "Intro"}));
    EXPECT_EQ(entries(report->menuButton("CHORUS")), (QStringList{"Bridge", "Chorus", "Intro"}));
    EXPECT_EQ(report->menuButton("CHORUS")->text(), "Chorus");
    EXPECT_FALSE(report->addButton("CHORUS")) << "a matched row has no \u201CAdd WAV\u2026\u201D";

    const std::string watchedRoot = songs.path().parent_path().string();
    // The array holds a bare pointer into watchedRoot, so that string has to outlive the watch.
    const char* roots[] = {watchedRoot.c_str()};
    // Where the watch cannot start, only the file call check is left out; the rest of the test
    // still runs.
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);
    testing::LoopWatch loop;
    // Index 2 is "Intro", as the entries compared above show.
    tag->menu()->actions().at(2)->trigger();
    ASSERT_TRUE(settle());
    if (watching) testing::expectNoGuiThreadFileCalls();
    loop.stop();

    // The button is looked up again rather than read through tag, so the check holds even if the
    // row was rebuilt.
    EXPECT_EQ(report->menuButton("TAG")->text(), "Intro");
    EXPECT_TRUE(report->menuButton("TAG")) << "a cue matched here stays in the Unmatched list";
    // The copy is named for the cue and takes the recording's extension: Intro.aif becomes TAG.aif
    // in Alpha and in Beta.
    for (size_t song = 0; song < 2; ++song) EXPECT_EQ(readFileBytes(custom(song, "TAG.aif")), "intro take");
    // The choice is also stored as an alias of the voice family in the user library, apart from
    // the songs.
    EXPECT_EQ(selvy::GuidePack::aliases("Anna", userLibrary.path()).at("TAG"), "Intro");
    EXPECT_FALSE(report->problems()->isVisible());

    // A second cue on the same recording: both rows are badged and every menu marks it in use.
    report->menuButton("VAMP")->menu()->actions().at(2)->trigger();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(report->badge("TAG"));
    EXPECT_EQ(report->badge("TAG")->toolTip(), "Shares this recording with: VAMP");
    ASSERT_TRUE(report->badge("VAMP"));
    EXPECT_EQ(report->badge("VAMP")->toolTip(), "Shares this recording with: TAG");
    EXPECT_FALSE(report->badge("CHORUS"));
    // TAG and VAMP now see the mark in their own menus too, because the other one of the pair uses
    // Intro.
    for (const char* cue : {"TAG", "VAMP", "CHORUS"})
        EXPECT_TRUE(entries(report->menuButton(cue)).contains("Intro  \u00B7  in use")) << cue;
}

TEST_F(CuesReportFlow, TheCueListShowsAScrollBarOnlyWhenItsRowsOverflow)
{
    // ASSERT cannot be used in a lambda that returns a value, so callers assert the result.
    // Capturing by reference lets it find the second sheet's list as well.
    const auto list = [&] {
        auto* scroll = report->findChild<QScrollArea*>("cuesReportList");
        EXPECT_TRUE(scroll);
        QCoreApplication::processEvents();
        return scroll;
    };
    // Three cues fit the list at the sheet's size: no bar stands beside them.
    open();
    QScrollArea* few = list();
    ASSERT_TRUE(few);
    // A maximum of 0 means the rows are no taller than the viewport.
    EXPECT_EQ(few->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(few->verticalScrollBar()->isVisible());

    // Forty unmatched cues do not: the list scrolls and its bar shows.
    for (BatchSongResult& result : outcome.results) {
        result.cues.missingCues.clear();
        for (int i = 0; i < 40; ++i) result.cues.missingCues.push_back("CUE " + std::to_string(i));
    }
    // The open sheet was built from the earlier outcome, so it is dropped and open() builds
    // another from the changed lists.
    sheet.reset();
    open();
    QScrollArea* many = list();
    ASSERT_TRUE(many);
    EXPECT_GT(many->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(many->verticalScrollBar()->isVisible());
}

TEST_F(CuesReportFlow, AddWavAddsARecordingTheMenusOfferAndCancelChangesNothing)
{
    open();
    const fs::path take = songs.path() / "vamp take.wav";
    writeFileBytes(take, "own vamp");
    // Both strings are captured by reference: asked records the cue handed to the chooser, and
    // changing answer between clicks turns a cancelled choice into a picked file.
    QString asked;
    QString answer;
    // The sheet's chooser stands in for the platform's dialog.
    auto* view = new CuesReportView(report->session(), [&](QWidget*, const QString& cue) {
        asked = cue;
        return answer;
    });
    // This second view shares the report's session, so settle() also waits for work started from
    // here.
    view->show();
    QCoreApplication::processEvents();
    QPushButton* add = view->addButton("VAMP");
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(add->text(), "Add WAV\u2026");

    add->click();
    EXPECT_EQ(asked, "VAMP");
    EXPECT_FALSE(report->session().working()) << "a cancelled choice does nothing";
    EXPECT_TRUE(refreshed.empty());

    answer = QString::fromStdString(take.string());
    view->addButton("VAMP")->click();
    ASSERT_TRUE(settle());
    // The import is named for the cue, not for the source: "vamp take.wav" arrives as VAMP.wav in
    // the family's _Imported folder.
    EXPECT_EQ(readFileBytes(selvy::GuidePack::guideSamplesFolderURL(userLibrary.path()) / "Anna" / "_Imported" / "VAMP.wav"), "own vamp");
    EXPECT_EQ(refreshed, std::vector<std::string>{"Anna"});
    EXPECT_TRUE(entries(view->menuButton("TAG")).contains("VAMP"));
    EXPECT_EQ(view->menuButton("VAMP")->text(), "Match\u2026") << "adding is not choosing";
    // The view was given no parent, so the test deletes it, while the session it uses is still
    // alive.
    delete view;
}

TEST_F(CuesReportFlow, WithoutAGuidePackTheMenusAndAddWavAreOff)
{
    open(false);
    // One matched and one unmatched cue, so both kinds of row are covered.
    for (const char* cue : {"CHORUS", "TAG"}) EXPECT_FALSE(report->menuButton(cue)->isEnabled()) << cue;
    EXPECT_FALSE(report->addButton("TAG")->isEnabled());
}

}  // namespace
}  // namespace kestrova
