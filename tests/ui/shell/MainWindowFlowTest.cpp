// The main window over the real model, driven as a user does: folders added (dropped), cards
// with their target names and the "Already converted" group, the unzip question, a Convert of
// several songs while the event loop keeps turning, clear with undo, and the window sizes.
#include "shell/views/AppShell.h"
#include "arrangement/views/SongArrangeSheet.h"
#include "songlibrary/views/SongLibraryView.h"
#include "converter/views/JobCard.h"
#include "shell/views/MainWindow.h"
#include "editor/views/SongEditorWindow.h"
#include "songlibrary/views/LibraryDetailPage.h"
#include "songlibrary/views/LibrarySongList.h"
#include "settings/views/SettingsWindow.h"
#include "common/views/ViewParts.h"
#include "converter/views/WindowText.h"
#include "shell/views/AppMain.h"
#include "ui/FolderPanelAnswer.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/LoopWatch.h"
#include "ui/TypeKeyByKey.h"
#include "SelvyUI/AbleSetTransferSection.h"
#include "SelvyUI/Motion.h"
#include "SelvyUI/ToggleSwitch.h"
#include "convert/SongBuild.h"
#include "importer/MultiTracksImporter.h"
#include "library/AddOns.h"
#include "fixtures/ArchiveFixture.h"
#include "fixtures/DownloadFixture.h"
#include "library/LibraryConverter.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "model/ModelHarness.h"
#include "songcard/SongCardFile.h"
#include "support/PackTestFiles.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>

namespace kestrova {

namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

/// A short download named "<title> - Test Band - <key> - 72 BPM".
selvy::fixtures::Download writeSong(const fs::path& parent, const std::string& title, const std::string& key = "Am")
{
    // The folder name holds title, artist, key and tempo, and the tests find songs by the title in
    // it. writeSong(downloads, "Morning", "G") writes "Morning - Test Band - G - 72 BPM", which
    // the model lists with the title "Morning". A change to this pattern changes what each test
    // here reads back.
    selvy::fixtures::DownloadSpec spec;
    spec.folderName = title + " - Test Band - " + key + " - 72 BPM";
    spec.stems = {{"Click.wav", selvy::fixtures::FixtureStem::Sound::clicks, 0},
                  {"Guide.wav", selvy::fixtures::FixtureStem::Sound::silence, 0},
                  {"Drums.wav", selvy::fixtures::FixtureStem::Sound::tone, 110},
                  {"Bass.wav", selvy::fixtures::FixtureStem::Sound::tone, 55}};
    spec.seconds = 2;
    return selvy::fixtures::writeDownload(parent, spec);
}

/// Marks the download as built before: a song card beside it records its audio.
void markConverted(const selvy::fixtures::Download& download)
{
    // The card lies one folder below the download, in "Old". The signature is taken from the
    // folder as it stands now, so call this only once the stems are written and leave them alone
    // afterwards: a card recording another signature does not mark the song as converted.
    const fs::path card = download.folder / "Old" / "Song.selvycore.json";
    fs::create_directories(card.parent_path());
    std::ofstream(card) << R"({"version":12,"sourceSig":")" + selvy::songcard::sourceSignature(download.folder) + R"("})";
}

// Returns the first button with exactly this text, or null. Callers click the result without
// looking at it, so the text has to fit the number of songs: "Clear 1 Song" for one, "Clear 3
// Songs" for three.
QAbstractButton* buttonTitled(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) return button;
    return nullptr;
}

// Keeps the order the box reports, which depends on the platform where button roles are involved.
// Sort the result when only the set of buttons matters.
QStringList buttonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons()) texts << button->text();
    return texts;
}

using testing::LoopWatch;

// Each test gets its own harness folder, model, shell and visible window. A test may call stop()
// and then start() to play a restart of the app: the files below the harness root and the fields
// of this fixture outlive it, while the model, the shell and the window are made anew. Pointers
// and references taken from those three before stop() must not be used after it.
class MainWindowFlow : public ::testing::Test {
protected:
    // The downloads folder has to exist before a test writes into it or adds it. The save queue is
    // switched on before start(), so the model runs with it from its beginning.
    void SetUp() override
    {
        fs::create_directories(downloads);
        // The settings are written on a queue, as the app writes them.
        harness.queueSaves(true);
        start();
    }
    void TearDown() override { stop(); }

    // Builds from the inside out: the harness makes the model, the shell is built over the model
    // and the window over the shell. The services are handed over here, so a test that wants other
    // services changes the field and then starts again.
    void start()
    {
        harness.start(services);
        // Set on each start, so songs are built into this test's own library folder below the
        // harness root.
        model().settings().setDestination(library);
        shell = std::make_unique<AppShell>(model(), harness.settings(), harness.root() / "support");
        window = std::make_unique<MainWindow>(*shell, shell->mainWindowServices());
        // The unique_ptr owns the window. Were it deleted on close, a test that closes it would
        // leave window.reset() to delete it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
    }
    // Takes things down in the reverse order of start(): the window uses the shell, and the shell
    // uses the model the harness holds. Each test that calls this itself starts again afterwards,
    // so TearDown finds a running app.
    void stop()
    {
        window.reset();
        shell.reset();
        harness.stop();
    }

    ConverterModel& model() { return harness.model(); }
    ContentView& view() { return *window->content(); }

    // True once no scan runs and each listed song has been read. An empty list counts as loaded,
    // so a wait for songs that arrive later, from a drop or an unzip, also has to check the number
    // of songs.
    bool allLoaded()
    {
        if (model().sources().scanningInput()) return false;
        return std::all_of(model().jobs().list().begin(), model().jobs().list().end(), [](const ConvertJob& job) { return job.loaded; });
    }
    // This works without a song count because addSourceFolder() has the scan marked as running by
    // the time it returns, so allLoaded() cannot be true too early. A timeout ends only this
    // helper, not the calling test, which is why callers that depend on the songs check the list
    // or the cards afterwards.
    void addAndWait(const fs::path& folder)
    {
        model().sources().addSourceFolder(folder);
        ASSERT_TRUE(waitUntil([&] { return allLoaded(); }));
    }
    /// Builds a song from a download into the library and opens it as the musician goes: Song
    /// Library, the song, Edit. The editor once the song's data are read; null when it never is.
    SongEditor* editBuiltSong(const std::string& title, fs::path* builtSet = nullptr)
    {
        const auto download = writeSong(downloads, title);
        // The build runs right here on the test's thread, so the set is on disk before the Song
        // Library is shown. The title is passed explicitly and the library folder is the
        // fixture's, not the download's parent.
        const fs::path set =
            selvy::convert::buildSong({.source = download.set, .libraryFolder = library, .title = title}, model().buildEnvironment()).set;
        if (builtSet) *builtSet = set;
        view().setShowLibrary(true);
        SongLibraryView* songs = view().libraryView();
        // The library fills its list while the event loop turns. rowOf() is negative until the set
        // is listed, and asking for the row's place before then would give no usable rectangle.
        if (!waitUntil([&] { return songs->rows()->rowOf(set) >= 0; })) return nullptr;
        // visualRect() answers in the coordinates of the list's viewport, so the click is sent to
        // the viewport and not to the list itself.
        const QRect row = songs->list()->visualRect(songs->rows()->index(songs->rows()->rowOf(set)));
        QTest::mouseClick(songs->list()->viewport(), Qt::LeftButton, {}, row.center());
        // A click on a disabled button does nothing, so this waits until the detail page shows
        // this very set and has Edit enabled.
        if (!waitUntil([&] { return songs->detail()->shownSet() == set && songs->detail()->editButton()->isEnabled(); })) return nullptr;
        songs->detail()->editButton()->click();
        SongEditor* editor = nullptr;
        // The editor window appears first and its song is read afterwards. Each poll looks up
        // window, editor and job afresh, since any of them may still be missing. The flags then
        // tell a library song whose reading has ended from one that is only listed.
        const bool read = waitUntil([&] {
            auto* editors = qobject_cast<SongEditorWindow*>(shell->window("songEditor"));
            editor = editors ? editors->editor() : nullptr;
            const ConvertJob* job = editor ? model().jobs().job(editor->jobID()) : nullptr;
            return job && job->loadedFromLibrary && job->loaded && !job->libraryLoading;
        });
        // After a timeout the editor may exist with its song half read, so null is returned
        // instead and the caller's ASSERT stops the test.
        return read ? editor : nullptr;
    }
    // Reads the full text, not the drawn one, so a narrow card that shortens its line with an
    // ellipsis compares the same as a wide one. The card must have a status line.
    std::string statusLineOf(JobCard* card) { return card->findChild<ViewParts::ElidedLabel*>("statusLine")->fullText().toStdString(); }
    // Tells whether the widget would be visible inside the window, whether or not the window
    // itself is on screen. Null counts as not shown, so EXPECT_FALSE(shown(...)) accepts both a
    // hidden widget and one that was not made.
    bool shown(QWidget* widget) { return widget && widget->isVisibleTo(window.get()); }
    template <class T>
    T* header(const char* name) { return window->findChild<T*>(name); }
    /// Starts noting the window thread's file calls below the folders, once the window's own first
    /// layout and paint are done; false when calls can't be watched.
    bool startWatch(const std::vector<fs::path>& folders)
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(50);
        watched.clear();
        for (const fs::path& folder : folders) watched.push_back(folder.string());
        // The pointers are taken in a second loop, once all the strings are stored. Taken while
        // the vector still grew, they could point into strings that had since moved. For the same
        // reason nothing may be added to the list of watched folders until the watch has ended.
        std::vector<const char*> roots;
        for (const std::string& folder : watched) roots.push_back(folder.c_str());
        return testing::GuiThreadFileCalls::start(roots.data(), static_cast<int>(roots.size()));
    }
    /// Lets the file queue finish with the loop still turning and watched, then stops both: the
    /// window's thread made no file call (and the watch records how long the loop stood still).
    void expectNoFileCalls(LoopWatch& loop)
    {
        // The flag is set on a worker thread and read on the window's thread, hence the atomic.
        // The task goes in behind the work already queued, so once it has run the earlier work has
        // at least had its turn, and the watch covers what that work sends back to the window.
        std::atomic<bool> queueDone = false;
        model().fileWork().start([&queueDone] { queueDone = true; });
        EXPECT_TRUE(waitUntil([&] { return queueDone.load(); }));
        loop.stop();
        testing::expectNoGuiThreadFileCalls();
    }

    // Declared first because the two folder paths below are initialised from its root, and members
    // are initialised in declaration order. It is also destroyed last, after everything that uses
    // its model.
    testing::ModelHarness harness{"ui"};
    // Kept for the whole test, so what a test changes here holds for each later start().
    ConverterServices services;
    /// The folders the file-call watch looks below; kept while it runs.
    std::vector<std::string> watched;
    fs::path downloads = harness.root() / "Downloads";
    fs::path library = harness.root() / "Library";
    // Declared before the window, so that even without stop() the window would be destroyed first.
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<MainWindow> window;
};

// Follows one drop of three songs, one of them built before, from the empty window to the cards,
// then opens the collapsed group, drops things that are no folder and removes a song.
TEST_F(MainWindowFlow, ADroppedFolderBecomesCardsWithTargetNamesAndAnAlreadyConvertedGroup)
{
    EXPECT_TRUE(shown(window->findChild<QWidget*>("emptyState")));
    EXPECT_FALSE(shown(header<QPushButton>("clear")));
    EXPECT_FALSE(shown(header<QToolButton>("rescan")));
    writeSong(downloads, "Morning", "G");
    writeSong(downloads, "Harbor", "Dm");
    markConverted(writeSong(downloads, "Evening", "F"));

    EXPECT_TRUE(view().dropURLs({QUrl::fromLocalFile(QString::fromStdString(downloads.string()))}));
    // The count is needed as well: before the scan has listed anything, the empty list would
    // already pass as loaded.
    ASSERT_TRUE(waitUntil([&] { return allLoaded() && model().jobs().list().size() == 3; }));

    // The cards of the collapsed group are in this list too, behind the songs still to convert.
    // That is why indexes 0 and 1 are taken as ready and index 2 as the converted one.
    const std::vector<JobCard*> cards = view().cards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_FALSE(shown(window->findChild<QWidget*>("emptyState")));
    for (size_t i = 0; i < 2; ++i) {
        // The expected line is made from each card's own job, so the test does not depend on
        // whether "Morning" or "Harbor" comes first.
        const ConvertJob& job = *model().jobs().job(cards[i]->jobID());
        EXPECT_FALSE(job.alreadyConverted);
        EXPECT_EQ(statusLineOf(cards[i]), "\u2192 " + selvy::LibraryConverter::folderName(job.meta));
        EXPECT_TRUE(shown(cards[i]));
        EXPECT_TRUE(shown(cards[i]->findChild<QPushButton*>("convertButton")));
        EXPECT_TRUE(shown(cards[i]->findChild<QToolButton*>("removeJob")));
    }
    const ConvertJob& converted = *model().jobs().job(cards[2]->jobID());
    EXPECT_TRUE(converted.alreadyConverted);
    EXPECT_EQ(converted.meta.title, "Evening");
    auto* group = window->findChild<QToolButton*>("alreadyConvertedToggle");
    ASSERT_TRUE(shown(group));
    EXPECT_EQ(group->text(), "Already converted (1), skipped");
    EXPECT_FALSE(shown(cards[2])) << "the group starts collapsed";
    group->click();
    EXPECT_TRUE(shown(cards[2]));
    EXPECT_TRUE(shown(cards[2]->findChild<QToolButton*>("doneCheck")));
    // Opening the group only asks for a new layout. The events have to run before places and
    // widths are compared.
    QCoreApplication::processEvents();
    // Both places are mapped to the window, because cards in the group and cards outside it may
    // have different parents, and their own x values would then not be comparable.
    EXPECT_EQ(cards[2]->mapTo(window.get(), QPoint()).x(), cards[0]->mapTo(window.get(), QPoint()).x()) << "the group's cards line up with the others";
    EXPECT_EQ(cards[2]->width(), cards[0]->width());
    EXPECT_TRUE(shown(header<QPushButton>("clear")));
    EXPECT_TRUE(shown(header<QToolButton>("rescan")));

    // A dropped file that is no folder adds nothing, but the drop counts as handled.
    std::ofstream(harness.root() / "note.txt") << "x";
    EXPECT_TRUE(view().dropURLs({QUrl::fromLocalFile(QString::fromStdString((harness.root() / "note.txt").string()))}));
    // A drop that carries no URL at all is reported as not handled, unlike the text file above.
    EXPECT_FALSE(view().dropURLs({}));
    QCoreApplication::processEvents();
    EXPECT_EQ(model().jobs().list().size(), 3u);

    // Removing a ready song takes its card away.
    cards[0]->findChild<QToolButton*>("removeJob")->click();
    // No events are processed between the click and this check: the card has to be gone from the
    // list as soon as the click returns.
    ASSERT_EQ(view().cards().size(), 2u);
}

TEST_F(MainWindowFlow, ADownloadWhoseCardRecordsNoSignatureJoinsTheAlreadyConvertedGroup)
{
    // Cards of earlier versions record no signature: beside the set, or two folders down in the
    // download, such a card marks the song built whatever its stems. A card of other audio does not.
    const auto beside = writeSong(downloads, "Morning", "G");
    // The card takes the set's own name with another ending, in the same folder as the set.
    std::ofstream(fs::path(beside.set).replace_extension(".selvycore.json")) << R"({"version":12,"sourceSig":""})";
    const auto below = writeSong(downloads, "Evening", "F");
    fs::create_directories(below.folder / "Old" / "Older");
    // This card has the other file ending and lacks the signature field altogether, where the one
    // beside the set has the field without a value. Both have to count.
    std::ofstream(below.folder / "Old" / "Older" / "Evening.kestrova.json") << R"({"version":9})";
    const auto other = writeSong(downloads, "Harbor", "Dm");
    fs::create_directories(other.folder / "Old");
    std::ofstream(other.folder / "Old" / "Harbor.selvycore.json") << R"({"version":12,"sourceSig":"123abc"})";

    EXPECT_TRUE(view().dropURLs({QUrl::fromLocalFile(QString::fromStdString(downloads.string()))}));
    ASSERT_TRUE(waitUntil([&] { return allLoaded() && model().jobs().list().size() == 3; }));
    // Keyed by title, so the comparison does not depend on the order in which the scan lists the
    // songs. Two songs of the same title would fall together here.
    std::map<std::string, bool> converted;
    for (const ConvertJob& job : model().jobs().list()) converted[job.meta.title] = job.alreadyConverted;
    EXPECT_EQ(converted, (std::map<std::string, bool>{{"Evening", true}, {"Harbor", false}, {"Morning", true}}));
    auto* group = window->findChild<QToolButton*>("alreadyConvertedToggle");
    ASSERT_TRUE(shown(group));
    EXPECT_EQ(group->text(), "Already converted (2), skipped");
}

// One run of the unzip question: the number of zips waiting, and the name under which GoogleTest
// lists the run. Names must be unique and made of letters, digits or underscores, since they
// become part of the test's name.
struct ZipAlertCase {
    std::string name;
    size_t zips;
};
// GoogleTest finds this by the argument's namespace and prints the name in messages, where it
// would otherwise print the bytes of the struct. It has to stay in the same namespace as the
// struct.
void PrintTo(const ZipAlertCase& c, std::ostream* out) { *out << c.name; }

class UnzipAlert : public MainWindowFlow, public ::testing::WithParamInterface<ZipAlertCase> {};

TEST_P(UnzipAlert, ShowsTheCountedTitleAndThreeAnswersAndNotNowLeavesTheZips)
{
    const size_t count = GetParam().zips;
    const fs::path staging = harness.root() / "Staging";
    for (size_t i = 1; i <= count; ++i) {
        // The songs are written to a staging folder outside the downloads, so the scan meets only
        // the zips and no unpacked song beside them.
        const auto song = writeSong(staging, "Song " + std::to_string(i));
        selvy::fixtures::zipFolder(downloads / ("Song " + std::to_string(i) + ".zip"), song.folder);
    }
    model().sources().addSourceFolder(downloads);
    ASSERT_TRUE(waitUntil([&] { return view().zipAlert() != nullptr; }));
    QMessageBox* alert = view().zipAlert();
    EXPECT_EQ(alert->text().toStdString(), WindowText::zipTitle(count));
    // The title is compared a second time with the words spelled out here, so a mistake in
    // WindowText, which the check before relies on, still shows.
    EXPECT_EQ(alert->text(), QString::fromStdString(std::to_string(count) + (count == 1 ? " MultiTracks download is still zipped"
                                                                                        : " MultiTracks downloads are still zipped")));
    EXPECT_EQ(buttonTexts(alert), (QStringList{"Unzip", count == 1 ? "Unzip and Move Zip to Trash" : "Unzip and Move Zips to Trash", "Not Now"}));
    // The list of zips is the first paragraph of the text, one zip to a line; what follows the
    // blank line is not looked at.
    const QStringList lines = alert->informativeText().split("\n\n").front().split('\n');
    // Up to four zips are named one by one. Above that the first four are named and a fifth line
    // counts the rest: six zips give four names and "and 2 more", five lines in all.
    EXPECT_EQ(lines.size(), static_cast<qsizetype>(count > 4 ? 5 : count));
    EXPECT_EQ(lines.front(), "\u2022 Song 1");
    if (count > 4) {
        EXPECT_EQ(lines.back(), QString("and %1 more").arg(count - 4));
    }

    buttonTitled(alert, "Not Now")->click();
    // The answer reaches the model first. The events processed next let the view drop its alert,
    // after which zipAlert() is null again.
    ASSERT_TRUE(waitUntil([&] { return !model().sources().zipPrompt().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view().zipAlert());
    EXPECT_TRUE(model().jobs().list().empty());
    for (size_t i = 1; i <= count; ++i) {
        EXPECT_TRUE(fs::exists(downloads / ("Song " + std::to_string(i) + ".zip")));
        // Each zip would unpack to a folder of its own name, so the absence of that folder shows
        // that nothing was unpacked.
        EXPECT_FALSE(fs::exists(downloads / ("Song " + std::to_string(i))));
    }
}

std::string zipCaseName(const ::testing::TestParamInfo<ZipAlertCase>& info) { return info.param.name; }

// One zip tests the singular wording, four the longest list without a counting line, and six the
// shortened list.
INSTANTIATE_TEST_SUITE_P(Counts, UnzipAlert, ::testing::Values(ZipAlertCase{"One", 1}, ZipAlertCase{"Four", 4}, ZipAlertCase{"Six", 6}),
                         zipCaseName);

TEST_F(MainWindowFlow, UnzipAnswerUnpacksKeepsTheZipAndListsTheSong)
{
    const auto song = writeSong(harness.root() / "Staging", "Packed");
    selvy::fixtures::zipFolder(downloads / "Packed.zip", song.folder);
    model().sources().addSourceFolder(downloads);
    ASSERT_TRUE(waitUntil([&] { return view().zipAlert() != nullptr; }));
    buttonTitled(view().zipAlert(), "Unzip")->click();
    // The list is empty until the unzipped song arrives, and an empty list passes as loaded, so it
    // also has to be non-empty.
    ASSERT_TRUE(waitUntil([&] { return !model().jobs().list().empty() && allLoaded(); }));
    EXPECT_TRUE(fs::exists(downloads / "Packed.zip"));
    EXPECT_TRUE(fs::is_directory(downloads / "Packed"));
    EXPECT_EQ(view().cards().size(), 1u);
}

TEST_F(MainWindowFlow, ConvertRunsOffTheMainThreadWhileEachCardShowsItsOutcome)
{
    for (const char* title : {"First", "Second", "Third"}) writeSong(downloads, title);
    writeSong(downloads, "Untitled");
    addAndWait(downloads);
    ASSERT_EQ(model().jobs().list().size(), 4u);
    // The song is remembered by its id, because its title is about to be blanked and could no
    // longer be used to find it.
    const selvy::Uuid untitled = std::find_if(model().jobs().list().begin(), model().jobs().list().end(),
                                              [](const ConvertJob& job) { return job.meta.title == "Untitled"; })->id;
    // A title of only a space and a tab has to be refused like no title at all. It is set in the
    // model, since a folder could not carry it in the naming pattern used here.
    model().jobs().updateJob(untitled, [](ConvertJob& job) { job.meta.title = " \t"; });

    LoopWatch loop;
    model().convertRun().convert();
    bool sawWorking = false;
    // The condition does two jobs: it waits for the end of the run and, at each poll, notes
    // whether a card shows its progress. That can only be seen while songs build, so it cannot be
    // checked after the wait.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (JobCard* card : view().cards())
                if (shown(card->findChild<QWidget*>("working"))) sawWorking = true;
            return !model().convertRun().converting();
        },
        180000));
    loop.stop();
    EXPECT_TRUE(sawWorking) << "a card shows its progress while its song builds";
    // The watch ticks only while the event loop turns. Building on the window's thread would hold
    // the loop up and leave few ticks.
    EXPECT_GT(loop.ticks(), 10) << "the window's loop kept turning while the songs built";

    for (JobCard* card : view().cards()) {
        const ConvertJob& job = *model().jobs().job(card->jobID());
        // The song without a title fails by itself and the other three still build. Its card
        // offers Convert again but no remove button.
        if (card->jobID() == untitled) {
            EXPECT_EQ(job.status, ConvertJob::Status::failed);
            EXPECT_EQ(statusLineOf(card), "Needs a title: its folder and session are named from it.");
            EXPECT_TRUE(shown(card->findChild<QPushButton*>("convertButton")));
            EXPECT_FALSE(shown(card->findChild<QToolButton*>("removeJob")));
            continue;
        }
        EXPECT_EQ(job.status, ConvertJob::Status::done) << job.detail;
        EXPECT_EQ(statusLineOf(card), "\u2713 " + selvy::LibraryConverter::folderName(job.meta));
        EXPECT_TRUE(shown(card->findChild<QToolButton*>("doneCheck")));
        EXPECT_FALSE(shown(card->findChild<QPushButton*>("convertButton")));
        EXPECT_FALSE(shown(card->findChild<QLabel*>("editedBadge")));
    }
    EXPECT_EQ(model().jobs().status(), "Finished: 3 done, 1 failed.");
    EXPECT_EQ(window->findChild<ViewParts::ElidedLabel*>("status")->fullText(), "Finished: 3 done, 1 failed.");

    // The green check takes a built song back to ready: target name, remove and Convert return.
    JobCard* done = view().cards().front();
    // The front card has to be one of the built songs, not the failed one. No events are processed
    // after the click, so the status and the buttons have to change within it.
    done->findChild<QToolButton*>("doneCheck")->click();
    EXPECT_EQ(model().jobs().job(done->jobID())->status, ConvertJob::Status::ready);
    EXPECT_EQ(statusLineOf(done), "\u2192 " + selvy::LibraryConverter::folderName(model().jobs().job(done->jobID())->meta));
    EXPECT_TRUE(shown(done->findChild<QToolButton*>("removeJob")));
    EXPECT_TRUE(shown(done->findChild<QPushButton*>("convertButton")));
}

// Runs the whole way from drop to undo under one file-call watch. Everything the test writes
// itself is written before the watch starts, because the test runs on the window's thread and its
// own calls would be noted too.
TEST_F(MainWindowFlow, ScanUnzipConvertClearAndUndoReadNoFileOnTheWindowsThread)
{
    // Songs in every state: two ready, one built before, one with edits waiting in a draft, and
    // two still zipped.
    writeSong(downloads, "Morning", "G");
    writeSong(downloads, "Harbor", "Dm");
    markConverted(writeSong(downloads, "Evening", "F"));
    const auto drafted = writeSong(downloads, "Drafted", "C");
    {
        // The draft is written with the model's own draftBytes(), so the scan reads the format the
        // app writes. Its title, "Drafted Edit", differs from the folder's "Drafted": finding a
        // song of that title later can only come from the draft.
        ConvertJob draft;
        draft.sourceFolder = drafted.folder;
        draft.alsURL = drafted.set;
        draft.meta = Meta{"Drafted Edit", "Test Band", "C", 72, "4:4"};
        draft.loaded = true;
        std::ofstream(drafted.folder / ".kestrova-draft.json") << draft.draftBytes();
    }
    for (const char* title : {"Packed One", "Packed Two"}) {
        const auto song = writeSong(harness.root() / "Staging", title);
        selvy::fixtures::zipFolder(downloads / (std::string(title) + ".zip"), song.folder);
    }

    // The song files, the song library, the User Library, the drafts, the settings file and the
    // installed track template.
    if (!startWatch({downloads, library, harness.userLibrary(), DraftService::draftStoreURL(downloads).parent_path(),
                     harness.defaultsFile().parent_path(), selvy::MultiTracksImporter::tracksTemplateURL().parent_path()}))
        GTEST_SKIP() << "file calls can't be watched under the sanitizers";
    // The marks set below name the stages of the run for this watch. A new stage should get its
    // own mark, so a standstill can be told apart from the one before.
    LoopWatch loop;

    EXPECT_TRUE(view().dropURLs({QUrl::fromLocalFile(QString::fromStdString(downloads.string()))}));
    loop.mark("dropped");
    ASSERT_TRUE(waitUntil([&] { return !model().jobs().list().empty(); }));
    loop.mark("cards");
    ASSERT_TRUE(waitUntil([&] { return view().zipAlert() != nullptr; }));
    loop.mark("alert");
    // The four unzipped songs are listed and read while the question is still open: the scan does
    // not wait for the answer.
    ASSERT_TRUE(waitUntil([&] { return allLoaded() && model().jobs().list().size() == 4; }));
    loop.mark("listed");
    buttonTitled(view().zipAlert(), "Unzip")->click();
    loop.mark("unzip");
    // Four songs from folders plus the two just unpacked make six.
    ASSERT_TRUE(waitUntil([&] { return allLoaded() && model().jobs().list().size() == 6; }));
    loop.mark("unzipped");
    EXPECT_EQ(std::count_if(model().jobs().list().begin(), model().jobs().list().end(), [](const ConvertJob& job) { return job.alreadyConverted; }), 1);
    const auto resumed = std::find_if(model().jobs().list().begin(), model().jobs().list().end(),
                                      [](const ConvertJob& job) { return job.meta.title == "Drafted Edit"; });
    ASSERT_NE(resumed, model().jobs().list().end()) << "the draft was read and resumed";
    EXPECT_TRUE(model().jobs().editedJobIDs().count(resumed->id));

    model().convertRun().convert();
    // Building takes far longer than the other waits, hence the longer limit.
    ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting(); }, 180000));
    loop.mark("converted");
    // The song built before counts among the done ones.
    EXPECT_EQ(model().jobs().status(), "\u2705 Converted 6 songs.");

    // Clear and Undo are done while the watch still runs, so they too are held to making no file
    // call on the window's thread.
    view().confirmClear();
    buttonTitled(view().clearConfirmation(), "Clear 6 Songs")->click();
    QCoreApplication::processEvents();
    header<QPushButton>("undoClear")->click();
    EXPECT_EQ(model().jobs().list().size(), 6u);
    // The file queue finishes what the run left (the built songs' drafts, the folder list).
    expectNoFileCalls(loop);
    // Asked only after the watch has ended: this check is itself a file call on the window's
    // thread, below a watched folder.
    EXPECT_FALSE(fs::exists(drafted.folder / ".kestrova-draft.json")) << "the built song's draft is gone";
}

TEST_F(MainWindowFlow, SettingsTheirSavesAndAnApplyOfEditsReadNoFileOnTheWindowsThread)
{
    // A start that leaves the template's section colours unread: the first look at a song's
    // edits must not read them on the window's thread, the apply reads them on its worker.
    services.readSectionColorsAtStart = false;
    // The window started by SetUp has the old services, so the app is started again for the
    // changed one to take effect.
    stop();
    start();
    const fs::path ableSetModel = harness.root() / "AbleSet Model";
    // Two canvases, one settings file and one file ending in .bak. The section is expected to
    // count the two canvases as "all 2" and to offer only Project.json, so the backup has to be
    // passed over.
    for (const char* file : {"Canvases/Main.json", "Canvases/Band.json", "Settings/Project.json", "Settings/old.json.bak"}) {
        fs::create_directories((ableSetModel / "AbleSet" / file).parent_path());
        std::ofstream(ableSetModel / "AbleSet" / file) << "{}";
    }
    model().settings().setAbleSetTemplate(ableSetModel);
    // A song built into the library, listed as the Song Library lists it.
    const auto download = writeSong(downloads, "Lantern", "E");
    const fs::path set = selvy::convert::buildSong({.source = download.set, .libraryFolder = library, .title = "Lantern"},
                                                   model().buildEnvironment())
                             .set;
    // The job is filled by hand and marked as loaded, so the editor's reading of the set is not
    // part of this test. The set itself is a real one, because the apply writes into it.
    ConvertJob song = ConvertJob::forLibrarySong(set.parent_path(), set);
    // The three section lists run in parallel: index 1 is "Verse", at beat 8, in #22A5EB. Keep
    // them the same length when adding a section.
    song.sectionNames = {"Intro", "Verse"};
    song.sectionBeats = {0, 8};
    song.sectionColors = {"", "#22A5EB"};
    song.loaded = true;
    model().jobs().setJobs({song});
    if (!startWatch({downloads, library, harness.userLibrary(), harness.defaultsFile().parent_path(), ableSetModel,
                     selvy::MultiTracksImporter::tracksTemplateURL().parent_path()}))
        GTEST_SKIP() << "file calls can't be watched under the sanitizers";
    LoopWatch loop;

    // Settings opens with the AbleSet folder's lists, filled once the file queue has read them.
    auto* settings = qobject_cast<SettingsWindow*>(shell->openWindow("settings"));
    ASSERT_TRUE(settings);
    selvy::ui::AbleSetTransferSection* ableSet = settings->ableSetSection();
    // Opening the window only asks for the lists. Until the queue has answered, the summary and
    // the settings are not yet those of the folder.
    ASSERT_TRUE(waitUntil([&] { return !ableSet->listingPending(); }));
    loop.mark("settings");
    EXPECT_EQ(ableSet->findChild<QLabel*>("canvasSummary")->text(), "all 2");
    EXPECT_EQ(ableSet->availableSettings(), std::vector<std::string>{"Project.json"});
    // Refreshes one after another: the last one's answer is what shows.
    // (The test adds a canvas off the window's thread too: the watch notes the test's own calls.)
    model().fileWork().start([late = ableSetModel / "AbleSet" / "Canvases" / "Late.json"] { std::ofstream(late) << "{}"; });
    // The new canvas is queued before both refreshes, so the last reading finds it: 2 canvases
    // plus "Late.json" give "all 3". An answer from an earlier reading must not end up as the one
    // shown.
    ableSet->refresh();
    ableSet->refresh();
    ASSERT_TRUE(waitUntil([&] { return !ableSet->listingPending(); }));
    EXPECT_EQ(ableSet->findChild<QLabel*>("canvasSummary")->text(), "all 3");
    loop.mark("refreshed");

    // Every kind of setting changed as a user does.
    ableSet->findChild<QCheckBox*>("spokenCues")->click();
    settings->findChild<selvy::ui::ToggleSwitch*>("ableSetAddOn")->click();
    auto* words = settings->findChild<QLineEdit*>("skipWordsText");
    words->setText("count in, click");
    // Return ends the editing of the field as a user would; setText() alone does not send
    // editingFinished.
    QTest::keyClick(words, Qt::Key_Return);
    settings->findChild<QCheckBox*>("BPM")->click();
    model().settings().setClickOutput(Output::extStereo(1));
    model().settings().controlTracks().setTrkLyrics(true);
    model().osc().setOscCommand("/live/play");
    model().soundLibrary().setGuideVoice(model().soundLibrary().guideVoice());
    loop.mark("changed");

    // The song's edits, seen and applied.
    EXPECT_FALSE(model().edits().hasUnappliedEdits(set)) << "no claim while the template's colours are unread";
    EXPECT_FALSE(model().edits().templateColorHex("Verse")) << "nothing read on the window's thread";
    model().jobs().updateJob(song.id, [](ConvertJob& job) { job.sectionNames[1] = "Chorus"; });
    // Empty until the apply answers, which keeps "no answer yet" apart from both a report and a
    // failure. The callback writes to this local, so the wait below has to see the answer before
    // the test goes on.
    std::optional<std::variant<ApplyReport, ApplyFailure>> outcome;
    model().edits().applyEditsToBuiltSong(song.id, [&](const std::variant<ApplyReport, ApplyFailure>& result) { outcome = result; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    loop.mark("applied");
    // GoogleTest evaluates the message only when the check fails, and then the variant holds the
    // failure. Read at any other time, std::get would throw.
    ASSERT_TRUE(std::holds_alternative<ApplyReport>(*outcome)) << std::get<ApplyFailure>(*outcome).message;
    EXPECT_TRUE(std::get<ApplyReport>(*outcome).setWritten);
    EXPECT_TRUE(model().edits().sectionColorsKnown()) << "the apply read the colours on its worker";
    EXPECT_FALSE(model().edits().hasUnappliedEdits(set)) << "the baselines are what the apply wrote";

    // The file queue finishes the sound-library writes.
    expectNoFileCalls(loop);

    // Nothing changed is lost: a new start reads every change back.
    settings->close();
    // The app is stopped before the settings are opened again, so the checks see what reached the
    // file and not what the old model still held in memory. The first three are made with no model
    // running; the last two need the new start.
    stop();
    harness.reopenDefaults();
    EXPECT_FALSE(selvy::AddOns::ableSetEnabled(harness.defaults()));
    EXPECT_EQ(harness.defaults().integer(SettingsKey::clickOut), Output::extStereo(1).code());
    EXPECT_EQ(harness.defaults().string(SettingsKey::osc), "/live/play");
    start();
    EXPECT_FALSE(model().soundLibrary().ableSetTransfer().cues) << "the sound-library file has the spoken cues off";
    EXPECT_TRUE(model().settings().controlTracks().trkLyrics());
}

TEST_F(MainWindowFlow, AScanOfAListSinceClearedIsDroppedWhenItComesBack)
{
    writeSong(downloads, "Kept");
    addAndWait(downloads);
    const fs::path more = harness.root() / "More";
    writeSong(more, "Late");
    // The file queue is held until the clear, so the second scan comes back after it.
    QSemaphore hold;
    // The task holds a reference to the local semaphore and blocks the queue. It has to be
    // released before the test ends, or the wait for the queue would never return.
    model().fileWork().start([&hold] { hold.acquire(); });
    model().sources().addSourceFolder(more);
    // Shows that the second scan is really under way when the list is cleared; otherwise the test
    // would pass without testing anything.
    EXPECT_TRUE(model().sources().scanningInput());
    model().jobs().clearJobs();
    hold.release();
    ASSERT_TRUE(waitUntil([&] { return !model().sources().scanningInput(); }));
    // The end of scanningInput() alone does not prove that no result is still on its way. Waiting
    // for the queue and then running the events delivers anything late before the list is checked.
    model().fileWork().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(model().jobs().list().empty()) << "the cleared list stays empty";
    // Only "Kept" was listed at the clear, so the line counts one song, and Undo brings back one.
    // "Late" is in neither count.
    EXPECT_EQ(model().jobs().status(), "Cleared 1 song from the list (your files are untouched). Undo to bring them back.");
    model().jobs().undoClearJobs();
    EXPECT_EQ(model().jobs().list().size(), 1u);
}

TEST_F(MainWindowFlow, ACardsTempoTypedByAScreenReaderKeepsItsDecimalPointOnTheWay)
{
    // The decimal sign a number field accepts and shows depends on the default locale, so it is
    // fixed here. The setting holds for the whole process and is not put back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    writeSong(downloads, "Harbor");
    addAndWait(downloads);
    ASSERT_EQ(view().cards().size(), 1u);
    const selvy::Uuid id = view().cards().front()->jobID();
    // Each key changes the list and the window makes its cards again: look the field up anew.
    const auto bpm = [&] { return view().cards().front()->findChild<QLineEdit*>("fieldBPM"); };
    // On its way the text is "92.", which as a number is just 92. A card made again from the
    // number alone would lose the point, and the next key would turn 92 into 925.
    testing::typeOver(bpm(), "92.5", testing::KeyArrival::screenReader);
    EXPECT_EQ(bpm()->text().toStdString(), "92.5");
    EXPECT_DOUBLE_EQ(model().jobs().job(id)->meta.bpm, 92.5);
}

TEST_F(MainWindowFlow, ACardsTempoLiveDoesNotPlayIsNamedOnTheCardAndTheSongIsNeverBuiltAtAnother)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    writeSong(downloads, "Harbor");
    addAndWait(downloads);
    ASSERT_EQ(view().cards().size(), 1u);
    const selvy::Uuid id = view().cards().front()->jobID();
    const auto bpm = [&] { return view().cards().front()->findChild<QLineEdit*>("fieldBPM"); };
    // Builds the full sentence with the tempo written as it was typed, so "19.5" has to appear as
    // 19.5 and not rounded. The card and the failed run are both compared with it.
    const auto refused = [](const std::string& tempo) {
        return "The song \"Harbor\" cannot be built: the tempo " + tempo +
               " BPM lies outside the 20 to 999 BPM that Live plays. Give it a tempo from 20 to 999 BPM.";
    };
    // Every tempo Live does not play is named alike, 0 and below as 19.5 and 1000.
    for (const char* typed : {"0", "-5", "19.5", "1000"}) {
        // Names the typed tempo in any failure inside this round, since the checks themselves are
        // the same for all four.
        SCOPED_TRACE(typed);
        testing::typeOver(bpm(), typed, testing::KeyArrival::keyboard);
        QTest::keyClick(bpm(), Qt::Key_Return);
        EXPECT_EQ(bpm()->text().toStdString(), typed) << "shown as typed";
        EXPECT_EQ(statusLineOf(view().cards().front()), refused(typed));
    }
    // Text that is no tempo leaves the song's tempo in the field once the field is left.
    testing::typeOver(bpm(), "abc", testing::KeyArrival::keyboard);
    QTest::keyClick(bpm(), Qt::Key_Return);
    // The loop ended with 1000, so that is the song's tempo when "abc" is typed. A tempo Live does
    // not play is still kept as the song's own; only text that is no number is turned away.
    EXPECT_EQ(bpm()->text().toStdString(), "1000");
    EXPECT_DOUBLE_EQ(model().jobs().job(id)->meta.bpm, 1000);

    // A Convert run builds nothing at another tempo: the song fails with the same sentence.
    testing::typeOver(bpm(), "0", testing::KeyArrival::keyboard);
    model().convertRun().convert();
    ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting(); }, 60000));
    const ConvertJob& job = *model().jobs().job(id);
    EXPECT_EQ(job.status, ConvertJob::Status::failed);
    // The sentence is searched for and not compared whole, so the detail may say more around it.
    EXPECT_NE(job.detail.find(refused("0")), std::string::npos) << job.detail;
    EXPECT_FALSE(job.builtSet);

    // Mended on the card, the card names the folder the song will be built in again.
    testing::typeOver(bpm(), "96", testing::KeyArrival::keyboard);
    // The failed run left its status and message on the song. They are cleared here by hand, so
    // that the line checked next depends on the tempo alone.
    model().jobs().updateJob(id, [](ConvertJob& ready) {
        ready.status = ConvertJob::Status::ready;
        ready.detail.clear();
    });
    EXPECT_EQ(statusLineOf(view().cards().front()), "\u2192 " + selvy::LibraryConverter::folderName(model().jobs().job(id)->meta));
}

TEST_F(MainWindowFlow, ACardTurnsDoneAndBackWithTheEnterMotionUnlessMotionIsReduced)
{
    writeSong(downloads, "Moving");
    addAndWait(downloads);
    ASSERT_EQ(view().cards().size(), 1u);
    // The card and its animation are looked up once and used through all the changes of status.
    // After the second folder is scanned the cards are read from the view again.
    JobCard* card = view().cards().front();
    const selvy::Uuid id = card->jobID();
    EXPECT_EQ(card->doneAmount(), 0.0) << "a card appears in its state";
    QVariantAnimation* motion = card->doneAnimation();
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);

    const selvy::ui::Motion::Animation& enter = selvy::ui::Motion::enter();
    // A curve of the same kind works out the expected values, so the test follows a change to the
    // motion's curve or length.
    const QEasingCurve curve(enter.curve);
    // The animation's own clock is driven here: paused, then set to points of its run.
    const auto at = [&](int milliseconds) {
        motion->setCurrentTime(milliseconds);
        return card->doneAmount();
    };
    model().jobs().setJobStatus(id, ConvertJob::Status::done, "Built");
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running) << "turning done moves";
    motion->pause();
    EXPECT_EQ(motion->duration(), enter.milliseconds);
    EXPECT_EQ(motion->easingCurve().type(), enter.curve);
    EXPECT_DOUBLE_EQ(at(0), 0.0);
    // The time is a whole number of milliseconds, so with this narrow tolerance the length has to
    // divide evenly: a quarter of 200 is 50, exactly 0.25 of the run, while a quarter of 250 is
    // cut to 62, or 0.248.
    EXPECT_NEAR(at(enter.milliseconds / 2), curve.valueForProgress(0.5), 1e-9);
    EXPECT_DOUBLE_EQ(at(enter.milliseconds), 1.0);
    motion->stop();

    // Back to ready: the same motion runs from green to neutral.
    card->markReady();
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    motion->pause();
    // The way back runs from 1 to 0, so after a quarter of the time the amount is one minus the
    // curve's value at 0.25.
    EXPECT_NEAR(at(enter.milliseconds / 4), 1.0 - curve.valueForProgress(0.25), 1e-9);
    EXPECT_DOUBLE_EQ(at(enter.milliseconds), 0.0);
    motion->stop();

    // With reduce motion the card changes colour at once, also for cards made later.
    view().setReduceMotion(true);
    // The card is ready and at 0 again at this point, so the same change of status that moved
    // before now has to jump straight to 1.
    model().jobs().setJobStatus(id, ConvertJob::Status::done, "Built");
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(card->doneAmount(), 1.0);
    writeSong(downloads, "Later");
    addAndWait(downloads);
    for (JobCard* each : view().cards()) EXPECT_TRUE(each->reduceMotion());
}

TEST_F(MainWindowFlow, ClearSaysExactlyWhatHappenedAndUndoBringsTheSongsBackWithoutDuplicates)
{
    for (const char* title : {"First", "Second", "Third"}) writeSong(downloads, title);
    addAndWait(downloads);
    ASSERT_EQ(model().jobs().list().size(), 3u);

    view().confirmClear();
    QMessageBox* box = view().clearConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Remove all 3 songs from the list?");
    EXPECT_EQ(box->informativeText(), "This only empties the list: it never deletes your files. You can Undo right after.");
    QStringList texts = buttonTexts(box);
    texts.sort();  // the platform decides where the cancel button sits
    EXPECT_EQ(texts, (QStringList{"Cancel", "Clear 3 Songs"}));
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), "Clear 3 Songs") << "Return confirms: Undo brings the list back";
    buttonTitled(box, "Cancel")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(model().jobs().list().size(), 3u);

    // Each question is a box of its own. It is fetched again from the view, as the pointer to the
    // cancelled one is no longer to be used.
    view().confirmClear();
    buttonTitled(view().clearConfirmation(), "Clear 3 Songs")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(model().jobs().list().empty());
    EXPECT_EQ(model().jobs().status(), "Cleared 3 songs from the list (your files are untouched). Undo to bring them back.");
    EXPECT_TRUE(shown(window->findChild<QWidget*>("emptyState")));
    EXPECT_FALSE(shown(header<QPushButton>("clear")));
    EXPECT_TRUE(shown(header<QPushButton>("undoClear")));
    EXPECT_TRUE(fs::exists(downloads / "First - Test Band - Am - 72 BPM")) << "files are untouched";

    // The same folder dropped again adds its songs; Undo then adds only the ones not listed.
    addAndWait(downloads);
    // Clearing also lets the folder be scanned anew: adding it again lists all three songs, where
    // the cleared list had them before.
    ASSERT_EQ(model().jobs().list().size(), 3u);
    header<QPushButton>("undoClear")->click();
    std::vector<fs::path> sets;
    for (const ConvertJob& job : model().jobs().list()) sets.push_back(job.alsURL);
    // std::unique only finds equal neighbours, so the paths are sorted first. It returns the end
    // when nothing was removed, which means that no set is listed twice. All three cleared songs
    // are listed already, so Undo leaves 3 and not 6.
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ(std::unique(sets.begin(), sets.end()), sets.end()) << "no song twice";
    EXPECT_EQ(model().jobs().list().size(), 3u);
    EXPECT_EQ(model().jobs().status(), "Restored 3 songs.");
    EXPECT_FALSE(shown(header<QPushButton>("undoClear")));
    // The folder was added twice but is remembered once, so a later start would scan it only once.
    EXPECT_EQ(model().sourceFolders().scannedFolders().size(), 1u);
}

TEST_F(MainWindowFlow, OneSongClearsAndRestoresInTheSingular)
{
    writeSong(downloads, "Only");
    addAndWait(downloads);
    view().confirmClear();
    EXPECT_EQ(view().clearConfirmation()->text(), "Remove all 1 song from the list?");
    buttonTitled(view().clearConfirmation(), "Clear 1 Song")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(model().jobs().status(), "Cleared 1 song from the list (your files are untouched). Undo to bring them back.");
    header<QPushButton>("undoClear")->click();
    EXPECT_EQ(model().jobs().status(), "Restored 1 song.");
    EXPECT_EQ(view().cards().size(), 1u);
}

TEST_F(MainWindowFlow, ABuiltSongsSongTabShowsTheNameItWasBuiltWithAndSaysWhereToChangeIt)
{
    // Song Library, the song, Edit, as the musician goes.
    SongEditor* editor = editBuiltSong("Quiet Hymn");
    ASSERT_TRUE(editor);
    const selvy::Uuid id = editor->jobID();
    // A copy, taken before anything is typed. A reference into the job list would follow the very
    // changes the test looks for.
    const Meta built = model().jobs().job(id)->meta;
    ASSERT_EQ(built.title, "Quiet Hymn");

    // The tempo, meter and key typed key by key, and a title set by a screen reader: an apply
    // writes none of them, so none is taken and every field still shows the song's own.
    std::map<std::string, QString> shownBefore;
    // Each field's text is noted before its own typing, in the form the field shows it, so the
    // later comparison does not depend on how a tempo or key is written out.
    for (const auto& [name, typed] : {std::pair<const char*, const char*>{"bpm", "100"}, {"timeSig", "3:4"}, {"key", "E"}}) {
        auto* field = editor->findChild<QLineEdit*>(name);
        ASSERT_TRUE(field) << name;
        EXPECT_TRUE(field->isReadOnly()) << name;
        shownBefore[name] = field->text();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
    }
    auto* title = editor->findChild<QLineEdit*>("title");
    // The accessibility interface sets the text without key events. Being read-only stops typing
    // but not a text set this way, so the editor itself has to put the title back.
    QAccessible::queryAccessibleInterface(title)->setText(QAccessible::Value, "Loud Hymn");
    const ConvertJob& job = *model().jobs().job(id);
    EXPECT_EQ(job.meta.title, built.title);
    EXPECT_EQ(job.meta.artist, built.artist);
    EXPECT_EQ(job.meta.key, built.key);
    EXPECT_DOUBLE_EQ(job.meta.bpm, built.bpm);
    EXPECT_EQ(job.meta.timeSig, built.timeSig);
    EXPECT_EQ(title->text().toStdString(), built.title);
    for (const auto& [name, text] : shownBefore) EXPECT_EQ(editor->findChild<QLineEdit*>(QString::fromStdString(name))->text(), text) << name;
    auto* note = editor->findChild<QLabel*>("namingNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisibleTo(editor));
    EXPECT_EQ(note->text(), "A built song's title, artist, key, BPM and time are its name. Change them with Rename\u2026 in the song's menu "
                            "in the Song Library.");
    EXPECT_FALSE(editor->editorModel().header().showApply) << "nothing typed there is an edit to apply";
}

TEST_F(MainWindowFlow, ABuiltSongsSongTabShowsTheGuideItWasBuiltWithAndOffersNoChoiceOnlyABuildMakes)
{
    // The main screen's guide is AbleSet Cues, so a tab that showed the main screen's would
    // show the song a guide it was not built with.
    model().settings().controlTracks().setTrkGuide(true);
    model().settings().controlTracks().setAbleSetCues(true);
    fs::path set;
    SongEditor* editor = editBuiltSong("Quiet Hymn", &set);
    ASSERT_TRUE(editor);
    const selvy::Uuid id = editor->jobID();
    // A copy for comparing after all the attempts. The job in the list is looked up again at the
    // end.
    const ConvertJob before = *model().jobs().job(id);
    selvy::ALSDocument built = selvy::ALSDocument::load(set);
    // The guide is read from the set on disk, which is what the song was really built with, before
    // the job and the tab are compared with it. The path was filled in by editBuiltSong().
    ASSERT_EQ(selvy::liveset::guideLaneKind(built.root()), selvy::liveset::GuideLaneKind::drumRack) << "the build's own guide";
    ASSERT_EQ(before.builtGuideMode, std::optional<GuideMode>(GuideMode::rack));

    auto* rack = editor->findChild<QPushButton*>("guide:Drum Rack");
    auto* cues = editor->findChild<QPushButton*>("guide:AbleSet Cues");
    ASSERT_TRUE(rack && cues);
    EXPECT_TRUE(rack->isChecked());
    EXPECT_FALSE(cues->isChecked());
    // Neither a press nor the keyboard picks another, and a screen reader is offered no action.
    EXPECT_FALSE(cues->isEnabled());
    QTest::mouseClick(cues, Qt::LeftButton);
    cues->setFocus();
    QTest::keyClick(cues, Qt::Key_Space);
    // Opens the part of the tab that holds the pitch boxes before they are tried.
    editor->findChild<QToolButton*>("noShiftToggle")->click();
    const QList<QCheckBox*> pitches = editor->findChild<QWidget*>("noShift")->findChildren<QCheckBox*>();
    // Without this check an empty list would let the loop below pass with nothing tested.
    EXPECT_FALSE(pitches.isEmpty());
    for (QCheckBox* pitch : pitches) {
        EXPECT_FALSE(pitch->isEnabled()) << pitch->objectName().toStdString();
        QTest::mouseClick(pitch, Qt::LeftButton);
    }
    auto* choose = editor->findChild<QPushButton*>("chooseCopyFolder");
    ASSERT_TRUE(choose);
    EXPECT_FALSE(choose->isEnabled());
    choose->click();

    // Compares what the model holds, not just what the buttons show: a press that left the buttons
    // alone but changed the job would be caught here.
    const ConvertJob& job = *model().jobs().job(id);
    EXPECT_EQ(job.guideModeRaw, before.guideModeRaw);
    EXPECT_EQ(job.noShift, before.noShift);
    EXPECT_EQ(job.copyFolder, before.copyFolder);
    EXPECT_TRUE(rack->isChecked());
    EXPECT_FALSE(cues->isChecked());
    for (const char* note : {"noShiftNote", "copyFolderNote"}) {
        auto* label = editor->findChild<QLabel*>(note);
        ASSERT_TRUE(label) << note;
        EXPECT_TRUE(label->isVisibleTo(editor)) << note;
    }
    EXPECT_FALSE(editor->editorModel().header().showApply) << "nothing was taken that an apply would write";
}

TEST_F(MainWindowFlow, ASongOpenedFromTheLibraryIsNoSongToConvertAndAClearKeepsIt)
{
    // The Song Library's editor copy of a built song sits in the job list beside the songs to
    // convert; the Convert screen neither shows it nor clears it.
    ConvertJob opened = ConvertJob::forLibrarySong(library / "Built", library / "Built/Built.als");
    opened.meta.title = "Built";
    opened.loaded = true;  // the library's read of it has ended
    model().jobs().append(opened);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view().cards().empty());
    EXPECT_TRUE(shown(window->findChild<QWidget*>("emptyState"))) << "no song waits to be converted";
    EXPECT_FALSE(shown(header<QPushButton>("clear")));

    writeSong(downloads, "Only");
    addAndWait(downloads);
    // The list now holds two songs and the view one card. The question, its button and the status
    // line all count the one card, not the two jobs.
    ASSERT_EQ(model().jobs().list().size(), 2u);
    ASSERT_EQ(view().cards().size(), 1u);
    EXPECT_NE(view().cards().front()->jobID(), opened.id);
    view().confirmClear();
    EXPECT_EQ(view().clearConfirmation()->text(), "Remove all 1 song from the list?");
    buttonTitled(view().clearConfirmation(), "Clear 1 Song")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(model().jobs().status(), "Cleared 1 song from the list (your files are untouched). Undo to bring them back.");
    ASSERT_EQ(model().jobs().list().size(), 1u);
    EXPECT_EQ(model().jobs().list().front().id, opened.id) << "the library song keeps its edits";
    EXPECT_TRUE(shown(window->findChild<QWidget*>("emptyState")));
    header<QPushButton>("undoClear")->click();
    // Undo puts the cleared song back beside the library song that stayed, so the list has two
    // again and the view one card.
    EXPECT_EQ(model().jobs().list().size(), 2u);
    EXPECT_EQ(view().cards().size(), 1u);
}

TEST_F(MainWindowFlow, TheOpenedControlTracksKeepEveryRowInPlaceAboveTheSongs)
{
    writeSong(downloads, "First");
    addAndWait(downloads);
    QCoreApplication::processEvents();
    model().settings().controlTracks().setControlTracksExpanded(true);
    model().settings().controlTracks().setDefaultGuideMode(GuideMode::cues);
    QCoreApplication::processEvents();
    // Places are collected in window coordinates, and each new one is compared with all those
    // before it, so every pair of the five controls is checked once.
    std::vector<QRect> places;
    for (const char* name : {"clickPicker", "guidePicker", "loopGuide", "jumpGuide", "lyrics"}) {
        QWidget* widget = window->findChild<QWidget*>(name);
        ASSERT_TRUE(shown(widget)) << name;
        const QRect place(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        for (const QRect& other : places) EXPECT_FALSE(place.intersects(other)) << name;
        places.push_back(place);
        // The lowest line of the control still has to lie above the first line of the song area.
        EXPECT_LT(place.bottom(), window->findChild<QWidget*>("songArea")->mapTo(window.get(), QPoint(0, 0)).y()) << name;
    }
}

TEST_F(MainWindowFlow, WindowsTakeTheirSizesAndOpenOnceEach)
{
    EXPECT_EQ(window->windowTitle(), "Kestrova 12");
    EXPECT_EQ(window->minimumSize(), QSize(620, 460));
    EXPECT_EQ(window->size(), QSize(820, 640));
    QWidget* about = shell->openWindow("about");
    ASSERT_TRUE(about);
    EXPECT_EQ(about->windowTitle(), "About Kestrova 12");
    EXPECT_EQ(about->size(), QSize(420, 470));
    EXPECT_EQ(about->minimumSize(), about->maximumSize()) << "the About window cannot be resized";
    EXPECT_EQ(shell->openWindow("about"), about) << "a second About is the same window";
    about->close();
    QWidget* reopened = shell->openWindow("about");
    // Closing leaves the deletion of the window to a later turn of the loop. Running the pending
    // deletions now shows whether the window opened in between is hit by one meant for the closed
    // window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(shell->window("about")) << "About closed and opened again in one turn of the event loop stays open";
    EXPECT_EQ(shell->window("about"), reopened);
    EXPECT_TRUE(shell->window("about")->isVisible());
    QWidget* osc = shell->openWindow("oscLibrary");
    EXPECT_EQ(osc->windowTitle(), "OSC Command Library");
    EXPECT_EQ(osc->minimumSize(), QSize(520, 460));
    EXPECT_EQ(shell->openWindow("songEditor")->size(), QSize(1120, 720));
    QWidget* settings = shell->openWindow("settings");
    EXPECT_EQ(settings->windowTitle(), "Settings");
    settings->findChild<QPushButton*>("openOSCLibrary")->click();
    EXPECT_EQ(shell->window("oscLibrary"), osc) << "the settings lead to the one OSC Command Library";
    // A name the shell does not know gives null, not an empty window.
    EXPECT_EQ(shell->openWindow("nothing"), nullptr);
}

TEST_F(MainWindowFlow, AtItsNarrowestTheHeaderWrapsItsCommandsInsteadOfCoveringTheBrand)
{
    writeSong(downloads, "First");
    addAndWait(downloads);
    view().confirmClear();
    buttonTitled(view().clearConfirmation(), "Clear 1 Song")->click();
    addAndWait(downloads);  // now both Undo Clear and Clear show, the fullest header
    // This is the window's minimum size, the narrowest a user can make it. The layout follows only
    // once the events have run.
    window->resize(620, 460);
    QCoreApplication::processEvents();
    QWidget* brand = window->findChild<QWidget*>("brandMark");
    const QRect brandPlace(brand->mapTo(window.get(), QPoint(0, 0)), brand->size());
    QWidget* name = window->findChild<QWidget*>("brandName");
    EXPECT_GE(name->width(), name->sizeHint().width()) << "the name is never cut";
    for (const char* command : {"librarySwitch", "createSong", "chooseFolder", "rescan", "undoClear", "clear", "settings"}) {
        QWidget* button = window->findChild<QWidget*>(command);
        ASSERT_TRUE(shown(button)) << command;
        // Mapped to the window, because the commands and the brand mark may sit in different parts
        // of the header once it has wrapped.
        const QRect place(button->mapTo(window.get(), QPoint(0, 0)), button->size());
        EXPECT_FALSE(place.intersects(brandPlace)) << command;
        EXPECT_LE(place.right(), window->width()) << command;
    }
}

TEST_F(MainWindowFlow, OutputAsksThroughTheLibraryFolderPanelAndACancelKeepsTheFolder)
{
    stop();
    useAppFolderPanel(services);
    start();
    auto* output = window->findChild<QPushButton*>("outputButton");
    ASSERT_TRUE(shown(output));
    {
        testing::FolderPanelAnswer cancel(std::nullopt);
        output->click();
        EXPECT_EQ(cancel.asked, 1);
        EXPECT_EQ(cancel.title.toStdString(), "Choose your song library folder (where converted songs are saved)");
        EXPECT_EQ(cancel.acceptLabel.toStdString(), "Choose");
        EXPECT_TRUE(cancel.foldersOnly);
    }
    EXPECT_EQ(model().settings().destination(), library) << "a cancelled panel changes nothing";

    const fs::path other = harness.root() / "Other Library";
    fs::create_directories(other);
    testing::FolderPanelAnswer choose(other);
    output->click();
    EXPECT_EQ(choose.asked, 1);
    // The destination has changed by the time the click returns; no events are waited for.
    EXPECT_EQ(model().settings().destination(), other);
}

TEST_F(MainWindowFlow, ALibrarySongsArrangementsOpenUnderItsListedNameWithItsJobsStemsFirst)
{
    const fs::path folder = library / "Alpha - Band | C | 120 BPM | 4:4";
    const fs::path set = folder / "Alpha - Band.als";
    fs::create_directories(folder);
    // The file cannot be read as a set, so the name in the sheet has to come from the folder. The
    // file's own name is the shorter "Alpha - Band".
    std::ofstream(set) << "not a set";
    // Stems in the library folder that must not show up, since the open job has a stems folder of
    // its own.
    selvy::test::writeTone(folder / "_MultiTracks" / "Keys.wav");
    // The song is open in the Song Editor on stems of its own choosing: those come first.
    const fs::path chosen = harness.root() / "Edited Stems";
    // Sorted as plain text, "Pad 10" would come before "Pad 2". The sheet is expected to order by
    // the number, so 2 comes first.
    selvy::test::writeTone(chosen / "Pad 10.wav");
    selvy::test::writeTone(chosen / "Pad 2.wav");
    ConvertJob job = ConvertJob::forLibrarySong(folder, set);
    job.stemsDirOverride = chosen;
    job.loaded = true;
    model().jobs().append(job);

    view().setShowLibrary(true);
    SongLibraryView* songs = view().libraryView();
    ASSERT_NE(songs, nullptr);
    ASSERT_TRUE(waitUntil([&] { return songs->library().song(set) != nullptr; }));
    // The caller owns the menu it is given. Its actions are triggered without showing it, as an
    // open menu would wait for the user.
    std::unique_ptr<QMenu> menu(songs->contextMenu(set));
    for (QAction* action : menu->actions())
        if (action->text() == QString::fromUtf8("Arrangements\u2026")) action->trigger();
    SongArrangeSheet* sheet = nullptr;
    // The sheet is a window of its own and is not handed back by the menu action, so it is looked
    // for among the visible top-level windows until it turns up.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<SongArrangeSheet*>(top); found && found->isVisible()) sheet = found;
        return sheet != nullptr;
    }));
    auto* title = sheet->findChild<QLabel*>("songTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "Alpha - Band | C | 120 BPM | 4:4");
    EXPECT_EQ(sheet->stems(), (std::vector<fs::path>{chosen / "Pad 2.wav", chosen / "Pad 10.wav"}));
    sheet->close();
    // Deleted here, while the model is still running, and not left over for the end of the test.
    delete sheet;
}

/// Turns away any file dialog that is not the app's folder panel, counting it, so a chooser of
/// its own fails the test instead of waiting for an answer that never comes.
class StrayFileDialogs {
public:
    // A modal dialog runs an event loop of its own inside the click that opened it, so the test
    // cannot act until it closes. The timer still fires in that loop, and that is how a dialog
    // gets answered.
    StrayFileDialogs()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(top);
                // Hidden dialogs and the app's own panel, known by its object name, are passed
                // over; the latter is answered by FolderPanelAnswer.
                if (!dialog || !dialog->isVisible() || dialog->objectName() == FolderPanel::objectName) continue;
                ++count;
                // Rejecting counts as a cancel, so the click returns and the test can reach its
                // check of the count.
                dialog->reject();
            }
        });
        m_timer.start();
    }
    int count = 0;

private:
    QTimer m_timer;
};

TEST_F(MainWindowFlow, ChooseFolderAndCreateNewSongAskThroughTheAppFolderPanel)
{
    stop();
    useAppFolderPanel(services);
    start();
    writeSong(downloads, "Morning");
    const fs::path stems = harness.root() / "Stems" / "Evening";
    selvy::test::writeTone(stems / "Bass.wav");
    selvy::test::writeTone(stems / "Keys.wav");
    // Stays alive for all three clicks below, so a stray chooser from any of them is counted and
    // seen at the end.
    StrayFileDialogs stray;
    {
        testing::FolderPanelAnswer cancel(std::nullopt);
        header<QPushButton>("chooseFolder")->click();
        EXPECT_EQ(cancel.asked, 1);
    }
    EXPECT_TRUE(model().sourceFolders().scannedFolders().empty()) << "a cancelled panel changes nothing";
    {
        testing::FolderPanelAnswer answer(downloads);
        header<QPushButton>("chooseFolder")->click();
        EXPECT_EQ(answer.asked, 1);
        EXPECT_EQ(answer.title.toStdString(), "Choose the folder that contains your MultiTracks downloads");
        EXPECT_EQ(answer.acceptLabel.toStdString(), "Choose");
        EXPECT_TRUE(answer.foldersOnly);
    }
    ASSERT_TRUE(waitUntil([&] { return allLoaded() && model().jobs().list().size() == 1; }));

    testing::FolderPanelAnswer answer(stems);
    header<QPushButton>("createSong")->click();
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(answer.title.toStdString(), "Choose a folder of stems (audio files) to build a song from");
    ASSERT_TRUE(waitUntil([&] { return model().jobs().list().size() == 2; }));
    // The song made from stems is added at the end of the list, with the chosen folder itself as
    // its source and not a folder found inside it.
    EXPECT_EQ(model().jobs().list().back().sourceFolder, stems);
    EXPECT_EQ(stray.count, 0) << "a chooser of the window's own";
}

TEST_F(MainWindowFlow, TheModelsRequestOpensTheSongEditorEveryTime)
{
    // No listed song has this id: the request alone has to open the window, whether or not there
    // is a song to show.
    const selvy::Uuid id = selvy::Uuid::random();
    // The second round asks for the same id again after the window was closed. The id being edited
    // has not changed, and the window still has to open.
    for (int round = 0; round < 2; ++round) {
        if (QWidget* editor = shell->window("songEditor")) editor->close();
        QCoreApplication::processEvents();
        model().jobs().setOpenEditorForJobID(id);
        // The request is used up within the call that makes it. A request left standing could not
        // be told apart from a new one for the same song.
        EXPECT_FALSE(model().jobs().openEditorForJobID().has_value());
        EXPECT_EQ(model().jobs().editingJobID(), id);
        ASSERT_TRUE(shell->window("songEditor"));
        EXPECT_TRUE(shell->window("songEditor")->isVisible());
    }
}

TEST_F(MainWindowFlow, TheSourceFoldersOfTheLastRunAreScannedOnceAtStart)
{
    writeSong(downloads, "Remembered");
    addAndWait(downloads);
    stop();
    start();
    // Nothing is added after the restart, so the song can only come from the source folder
    // remembered by the run before.
    ASSERT_TRUE(waitUntil([&] { return model().jobs().list().size() == 1 && allLoaded(); }));
    EXPECT_EQ(view().cards().size(), 1u);
    // A second view over the filled model does not scan again.
    ContentView second(*shell, shell->mainWindowServices());
    // Asks for the restore a second time, on a model that already has its songs. No scan may
    // start, and the count must stay at one.
    second.restoreSession();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().sources().scanningInput());
    EXPECT_EQ(model().jobs().list().size(), 1u);
}

}  // namespace

}  // namespace kestrova
