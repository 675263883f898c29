// The Song Library screen over its model and a generated library, driven as a user does: the
// last scan's list before the fresh scan ends; the banner, badges and reading texts; selecting a
// song reads it once and fills its page; folder changes while a batch works or while the cards
// are read; "Edit" on a locked song raises the upgrade alert and on another adds one job however
// often it is pressed; and two thousand songs list, search and open while the window's thread
// touches no file (how long its loop stood still is the benchmarks' figure).
#include "ui/AccessibleActions.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/LoopWatch.h"
#include "songlibrary/views/LibraryDetailPage.h"
#include "songlibrary/views/LibrarySongList.h"
#include "songlibrary/views/SongLibraryView.h"
#include "SelvyUI/TagFilterMenuButton.h"
#include "SelvyUI/Theme.h"
#include "converter/EditsService.h"
#include "converter/JobListService.h"
#include "songlibrary/LibraryIndex.h"
#include "model/ModelHarness.h"
#include "model/ModelTestSupport.h"
#include "packs/HostEnvironment.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

namespace kestrova {

namespace {

namespace fs = std::filesystem;
using selvy::songcard::SongCard;
using testing::waitUntil;

/// How a generated song's card differs from a current, unlocked one; no card at all when
/// `withCard` is false.
struct SongSpec {
    // Names both the song folder and the .als in it, so two specs with one title write to the same
    // song.
    std::string title;
    // With the default the card is current; the tests pass 16 for a card of an older version.
    int64_t version = SongCard::currentVersion;
    // The tests pass 11 for a song that counts as locked; the default 12 is open to editing.
    int64_t liveMajor = 12;
    // Click sample names by pad key, compared with the selected samples the model is given in
    // open().
    std::map<std::string, std::string> clickPads{};
    bool withCard = true;
};

/// Work the test lets through when it chooses: a scan of a root, or every look-up of the User
/// Library (which the pass over the cards makes first).
class Gate {
public:
    // Stops later calls of pass(). A caller that is already through is not held back.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    // Lets waiting callers through; each notices at its next look, about 5 ms later at most.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_closed = false;
    }
    // Blocks the calling thread until the gate is open. The lock is dropped before each sleep, or
    // open() could not get in to change the flag. It has to run on a worker: called on the test's
    // thread with the gate closed, it would block the thread that is to open it.
    void pass() const
    {
        while (true) {
            {
                std::lock_guard lock(m_mutex);
                if (!m_closed) return;
            }
            QThread::msleep(5);
        }
    }

private:
    // Mutable so that pass(), which is const, can lock it.
    mutable std::mutex m_mutex;
    bool m_closed = false;
};

// Builds songs on disk, opens the real view over a real model on them, and counts what the model
// reports. A test adds its songs first, calls open(), then waits on listed() or settled() before
// it looks at the screen, since scanning and card reading end later than open() returns.
class SongLibraryScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.start();
        // Needs the started harness, whose User Library and settings it takes. The cards in
        // addSong() are written with it.
        environment = selvy::environmentFor(harness.userLibrary(), &harness.settings());
        fs::create_directories(root());
    }
    void TearDown() override
    {
        // Both gates open before anything is destroyed, so that a worker still waiting in pass()
        // can finish even when a test stopped halfway with a gate closed.
        scanGate.open();
        passGate.open();
        // The view goes before the library it holds by reference, and the library before the
        // harness whose services it points to.
        view.reset();
        library.reset();
        harness.stop();
    }

    ConverterModel& model() { return harness.model(); }
    fs::path root() const { return harness.root() / "Library"; }

    /// A song folder with a set (never parsed while its card is current) and its card.
    fs::path addSong(const SongSpec& spec)
    {
        // Folder in the form "Alpha - Band | C | 120 BPM | 4:4", the fields parted by " | ".
        const fs::path folder = root() / (spec.title + " - Band | C | 120 BPM | 4:4");
        fs::create_directories(folder);
        const fs::path set = folder / (spec.title + " - Band.als");
        // Plain text in place of a set: the tests depend on the card for sections, cues and pads.
        // A second call with the same title overwrites this file and writes the card anew, which
        // is how tests change a song later.
        std::ofstream(set) << "not a set";
        if (!spec.withCard) return set;
        SongCard card;
        card.version = spec.version;
        card.liveMajor = spec.liveMajor;
        card.guide = "drumRack";
        card.click = "drumRack";
        // Positions are in beats: at 4:4 beat 16 is the start of bar 5 and beat 48 the start of
        // bar 13. Each cue below lies one beat before its section, 15 before 16 and 47 before 48.
        card.sections = {{0, "Intro"}, {16, "Verse"}, {48, "Chorus"}};
        card.cues = {{15, "VERSE"}, {47, "CHORUS"}};
        card.clickPads = spec.clickPads;
        card.updated = "2026-01-01T00:00:00Z";
        const auto bytes = selvy::songcard::encodeSongCard(card);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // method has to return the path. An encoding that fails gives no bytes, and the write is
        // then not tried.
        EXPECT_TRUE(bytes && selvy::songcard::writeSongCard(*bytes, set, environment));
        return set;
    }

    // What a test may vary when it opens the screen.
    struct Options {
        // Sample names by pad key that count as the user's selection; a card's click pads are
        // checked against them.
        std::map<std::string, std::string> selectedSamples{};
        // Whether the model watches the folders for changes. Off by default, so that a test's own
        // file writes start nothing unless the test is about that.
        bool watch = false;
    };

    /// The screen over a library model of the generated folder, shown.
    void open(Options options)
    {
        // The services are the harness's own, except that the folder scan and the User Library
        // look-up pass a gate first and the selected samples come from the options.
        SongLibraryModel::Services services;
        services.defaults = &harness.settings();
        services.settings = &model().settings();
        services.jobs = &model().jobs();
        services.edits = &model().edits();
        services.songChoices = &model().songChoices();
        services.soundLibrary = &model().soundLibrary();
        services.templatePads = &model().templatePads();
        services.environment = [this] { return model().workerEnvironment(); };
        // The path is copied when the screen opens, so the worker asks the harness nothing; it
        // touches just the gate, which outlives the library.
        services.findUserLibrary = [this, userLibrary = harness.userLibrary()] {
            passGate.pass();
            return userLibrary;
        };
        services.scanFolder = [this](const fs::path& folder, const fs::path& userLibrary) {
            scanGate.pass();
            return selvy::LibraryScanner::scanFinishedSongs(folder, userLibrary);
        };
        // Two steps: the outer call hands out a reader, and the reader, run later, returns the
        // names. Each holds its own copy of the map, so neither depends on the options still
        // existing.
        services.clickSamplesReader = [samples = options.selectedSamples] { return [samples] { return samples; }; };
        services.watch = options.watch;
        library = std::make_unique<SongLibraryModel>(std::move(services));
        library->setLibraryRootPath(root().string());
        // Counts starts of passes over the cards: the signal also comes with false at the end,
        // which adds nothing.
        QObject::connect(&library->pass(), &LibraryCardPass::refreshingChanged, [this](bool on) { passes += on ? 1 : 0; });
        QObject::connect(&library->selection(), &LibrarySelection::inspectionChanged, [this] { ++inspectionsRead; });
        SongLibraryView::Actions actions;
        actions.openSongEditor = [this](const selvy::Uuid& id) { editorOpened.push_back(id); };
        actions.chooseSet = [this] { return QString::fromStdString(chosenSet.string()); };
        actions.goToConvert = [this] { ++convertShown; };
        view = std::make_unique<SongLibraryView>(*library, std::move(actions));
        // A fixed size gives the list room to lay out its rows, which click() needs to find a
        // row's place.
        view->resize(1000, 700);
        view->show();
    }
    void open() { open(Options{}); }

    // True when no scan runs, no pass runs and none is waiting to follow. Leaving out the last
    // would let a test go on in the gap between two passes.
    bool settled() const { return !library->scanning() && !library->pass().refreshing() && !library->pass().refreshPending(); }
    // True once that many songs are known, work has ended and the last song's card facts are held.
    // The count must be at least 1, since with 0 the check would go on to back() of an empty list;
    // tests of an empty library wait on settled().
    bool listed(size_t count) const
    {
        return library->songs().size() == count && settled() && library->pass().facts(library->songs().back().als) != nullptr;
    }

    /// Chooses the song's row as a click does.
    void click(const fs::path& set)
    {
        const int row = view->rows()->rowOf(set);
        // rowOf() gives -1 for a song the list hides. The assertion leaves this helper alone, not
        // the test that called it.
        ASSERT_GE(row, 0);
        // The rectangle is in viewport coordinates, so the row has to be scrolled into view for
        // the click to land on it. The large test narrows the list to one row first.
        const QRect rect = view->list()->visualRect(view->rows()->index(row));
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Takes the rows afresh from the library model, not from the view, so a search typed in the
    // list does not matter. An unknown set gives an empty list.
    std::vector<std::string> badgeTexts(const fs::path& set) const
    {
        std::vector<std::string> texts;
        for (const LibraryRow& row : libraryRows(*library))
            if (row.set == set)
                for (const auto& badge : row.badges) texts.push_back(badge.text);
        return texts;
    }

    /// Changes a file in the song's folder, as another program would.
    static void touchFolder(const fs::path& set, const std::string& text) { std::ofstream(set.parent_path() / "notes.txt") << text; }

    // Declared first and so destroyed last, after the members that use its services.
    testing::ModelHarness harness{"song-library-screen"};
    selvy::Environment environment;
    Gate scanGate;
    Gate passGate;
    std::unique_ptr<SongLibraryModel> library;
    std::unique_ptr<SongLibraryView> view;
    // Ids passed to the Song Editor, in order, one entry for each request, repeats included.
    std::vector<selvy::Uuid> editorOpened;
    // What the file chooser "returns"; a test sets it before it presses the load button.
    fs::path chosenSet;
    int convertShown = 0;
    // Passes over the cards started since open() connected the counter. Tests compare it with a
    // value taken earlier, as opening the screen starts passes of its own.
    int passes = 0;
    int inspectionsRead = 0;
};

TEST_F(SongLibraryScreen, TheLastScansListShowsBeforeTheFreshScanEnds)
{
    const fs::path first = addSong({"Alpha"});
    LibraryIndex index;
    index.root = root().string();
    // The saved list knows Alpha alone. Beta is written to disk after the save, so it can reach
    // the screen by a fresh scan and no other way.
    index.songs = {{first.parent_path().string(), first.string()}};
    ASSERT_TRUE(index.save());
    const fs::path second = addSong({"Beta"});

    // Closed before open(), or the fresh scan could end first and the list would show two songs at
    // once.
    scanGate.close();
    open();
    ASSERT_TRUE(waitUntil([&] { return view->rows()->rowCount() == 1; }));
    // Shows that the one row came from the saved list: the scan is still held at the gate.
    EXPECT_TRUE(library->scanning());
    EXPECT_EQ(view->countLabel()->text(), "1 song");
    EXPECT_EQ(view->rows()->rowOf(first), 0);

    scanGate.open();
    ASSERT_TRUE(waitUntil([&] { return view->rows()->rowCount() == 2 && !library->scanning(); }));
    EXPECT_EQ(view->countLabel()->text(), "2 songs");
    EXPECT_GE(view->rows()->rowOf(second), 0);
}

TEST_F(SongLibraryScreen, TheListShowsTheBannerCountBadgesAndReadingTexts)
{
    const fs::path old = addSong({"Old Card", 16});
    const fs::path locked = addSong({"Locked", SongCard::currentVersion, 11});
    for (const char* title : {"A", "B", "C"}) addSong({title, SongCard::currentVersion, 12, {}, false});
    // A folder with a "MultiTracks" folder inside is what the banner counts as one download. It is
    // no song, so the list still counts five: two with cards and three without.
    fs::create_directories(root() / "A Download" / "MultiTracks");
    std::vector<std::string> progress;
    open();
    // Connected after open(), so handlers the view made while it was built run before this one and
    // the row's text is up to date when read. The signal without a value is passed over, which
    // keeps the last real text at the back.
    QObject::connect(&library->pass(), &LibraryCardPass::checkingProgressChanged, [&](const auto& shown) {
        if (shown) progress.push_back(view->progressRow()->text()->text().toStdString());
    });
    ASSERT_TRUE(waitUntil([&] { return listed(5); }));
    EXPECT_TRUE(view->banner()->isVisible());
    EXPECT_EQ(view->banner()->text()->text(), "1 MultiTracks download here isn't converted yet.");
    EXPECT_EQ(view->countLabel()->text(), "5 songs");
    // Version 16 shows as a badge but brings no "Live" badge, as the card's Live version is 12.
    // The locked song below has "Live 11" ahead of its card badge.
    EXPECT_EQ(badgeTexts(old), (std::vector<std::string>{"GUIDE RACK", "CLICK RACK", "CARD V16"}));
    EXPECT_EQ(badgeTexts(locked),
              (std::vector<std::string>{"GUIDE RACK", "CLICK RACK", "Live 11", "CARD V" + std::to_string(SongCard::currentVersion)}));
    // The three songs without a card are read one after another, counted among them.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "Reading 3 of 3");
    EXPECT_FALSE(view->progressRow()->isVisible());
    EXPECT_EQ(view->rows()->rowCount(), 5);
    // Typed in lower case, the search still finds "Locked".
    view->searchField()->setText("locked");
    EXPECT_EQ(view->rows()->rowCount(), 1);
}

TEST_F(SongLibraryScreen, SelectingASongReadsItOnceWithBarLabelsAndTheClickCheck)
{
    // Q and E differ from the selection ("Click" against "Beep"), while S differs in case alone
    // ("Same" against "same") and counts as a match, hence "2 pads differ".
    const fs::path set = addSong({"Pads", SongCard::currentVersion, 12, {{"Q", "Click"}, {"E", "Click"}, {"S", "Same"}}});
    open({{{"Q", "Beep"}, {"E", "Beep"}, {"S", "same"}}});
    ASSERT_TRUE(waitUntil([&] { return listed(1); }));
    EXPECT_FALSE(view->detail()->shownSet()) << "nothing selected yet";
    click(set);
    ASSERT_TRUE(waitUntil([&] { return library->selection().inspection(set) && !view->detail()->isReading(); }));
    EXPECT_EQ(view->detail()->shownSet(), set);
    EXPECT_EQ(view->detail()->clickStatus()->text(), "2 pads differ");
    QTreeWidget* sections = view->detail()->sectionList();
    ASSERT_EQ(sections->topLevelItemCount(), 3);
    // Beat 16 is four full bars of four beats, so the section starts at bar 5, beat 1.
    EXPECT_EQ(sections->topLevelItem(1)->text(0), "5.1");
    EXPECT_EQ(sections->topLevelItem(1)->text(1), "Verse");
    EXPECT_EQ(view->detail()->cueList()->topLevelItemCount(), 2);
    EXPECT_EQ(view->detail()->map()->content().sections.size(), 3u);
    EXPECT_TRUE(view->detail()->editButton()->isEnabled());

    // Choosing the song again reads nothing more: its inspection is held.
    click(set);
    view->selectSong(set);
    // Gives an unwanted second read time to arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(inspectionsRead, 1);
    // The current card was enough: no set was parsed for the page.
    EXPECT_EQ(library->setsParsed(), 0);
}

TEST_F(SongLibraryScreen, AWriteBackEndedInTheSongEditorAndShowingTheLibraryAgainReadTheSelectedSongAgain)
{
    const fs::path set = addSong({"Pads", SongCard::currentVersion, 12, {{"Q", "Click"}}});
    open({{{"Q", "Beep"}}});
    ASSERT_TRUE(waitUntil([&] { return listed(1); }));
    click(set);
    ASSERT_TRUE(waitUntil([&] { return library->selection().inspection(set) && !view->detail()->isReading(); }));
    EXPECT_EQ(view->detail()->clickStatus()->text(), "1 pad differ");

    // The song is open in the Song Editor; its Apply writes the edits back, and the card with them.
    ConvertJob job = ConvertJob::forLibrarySong(set.parent_path(), set);
    job.loaded = true;
    const selvy::Uuid id = job.id;
    model().jobs().append(job);
    // Stands in for the card that an Apply would write: Q now has "Beep", the selected sample, so
    // a page that reads again shows "Matches selection" and one that doesn't keeps the old text.
    addSong({"Pads", SongCard::currentVersion, 12, {{"Q", "Beep"}}});
    model().edits().applyEditsToBuiltSong(id, {});
    ASSERT_TRUE(waitUntil([&] { return model().edits().applyingJobIDs().empty(); }));
    EXPECT_TRUE(waitUntil([&] { return view->detail()->clickStatus()->text() == "Matches selection"; }))
        << view->detail()->clickStatus()->text().toStdString();

    // Away from the library, the song changes again; shown again, the page reads it again.
    view->hide();
    // Folder watching is off here and the view is hidden, so it is the showing that has to make
    // the page read again.
    addSong({"Pads", SongCard::currentVersion, 12, {{"Q", "Click"}}});
    view->show();
    EXPECT_TRUE(waitUntil([&] { return view->detail()->clickStatus()->text() == "1 pad differ"; }))
        << view->detail()->clickStatus()->text().toStdString();
}

TEST_F(SongLibraryScreen, TheOptionsCountInEntryExplainsItselfWhereThePointerRests)
{
    addSong({"Alpha"});
    open();
    ASSERT_TRUE(waitUntil([&] { return listed(1); }));
    QMenu* options = view->optionsMenu();
    // popup() returns at once, whereas exec() would hold the test until the menu closed.
    options->popup(view->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(waitUntil([&] { return options->isVisible(); }));
    QAction* entry = view->optionsEntry("Disable section cues for AbleSet Cues plugin");
    ASSERT_NE(entry, nullptr);
    const QPoint at = options->actionGeometry(entry).center();
    // The event carries the point twice, in the menu's coordinates and in the screen's. Sent
    // directly, it needs no real pointer and no waiting time.
    QHelpEvent rest(QEvent::ToolTip, at, options->mapToGlobal(at));
    QCoreApplication::sendEvent(options, &rest);
    EXPECT_EQ(QToolTip::text().toStdString(),
              "Match the AbleSet Cues plugin's \"Count-In Sections During Playback\" setting: on, the plugin announces sections and +GUIDE "
              "keeps only the count-in and performance cues.");
    options->close();
}

TEST_F(SongLibraryScreen, AFilterCountsTheSongsItShowsAndTheSongItHidesLeavesThePage)
{
    // The titles are chosen so that each filter leaves one of three: "alpha" finds Alpha alone and
    // "#live" is in Beta's title alone.
    const fs::path alpha = addSong({"Alpha"});
    const fs::path beta = addSong({"Beta #live"});
    addSong({"Gamma"});
    open();
    ASSERT_TRUE(waitUntil([&] { return listed(3); }));

    // A search and a tag narrow the list alike; each, cleared, lets the hidden song back.
    struct Filter {
        const char* name;
        std::function<void()> apply;
        std::function<void()> clear;
    };
    // Rebuilds the menu first so that its actions match the present tags, then triggers the one
    // with this text. If none has it, nothing happens and the count checked afterwards fails.
    const auto chooseTag = [this](const QString& text) {
        view->tagMenu()->rebuildMenu();
        for (QAction* action : view->tagMenu()->tagMenu()->actions())
            if (action->text() == text) action->trigger();
    };
    const Filter filters[] = {{"a search", [this] { view->searchField()->setText("alpha"); }, [this] { view->searchField()->clear(); }},
                              {"a tag", [&] { chooseTag("#live"); }, [&] { chooseTag("Clear tags"); }}};
    for (const Filter& filter : filters) {
        // The song selected is one the filter will hide: Beta for the search, Alpha for the tag.
        const fs::path hidden = std::string(filter.name) == "a tag" ? alpha : beta;
        click(hidden);
        ASSERT_TRUE(waitUntil([&] { return view->detail()->shownSet() == hidden; })) << filter.name;
        filter.apply();
        EXPECT_EQ(view->countLabel()->text(), "1 of 3 songs") << filter.name;
        EXPECT_EQ(view->rows()->rowOf(hidden), -1) << filter.name;
        EXPECT_FALSE(view->detail()->shownSet()) << filter.name << ": the page leaves the song the list hides";
        EXPECT_EQ(view->detail()->promptText()->text(), "Select a song to see its sections and guide cues.") << filter.name;
        // Hiding clears the page but not the selection in the model, which is what lets the page
        // return once the filter is cleared.
        EXPECT_EQ(library->selection().selectedSet(), hidden) << filter.name << ": still the chosen song";

        filter.clear();
        EXPECT_EQ(view->countLabel()->text(), "3 songs") << filter.name;
        EXPECT_EQ(view->detail()->shownSet(), hidden) << filter.name << ": back once the list shows it";
        EXPECT_TRUE(view->list()->selectionModel()->isSelected(view->rows()->index(view->rows()->rowOf(hidden)))) << filter.name;
    }
}

TEST_F(SongLibraryScreen, AnEmptyLibrarysPaneShowsTheSamePromptAsNoSelection)
{
    open();
    // Not listed(0), which would ask for the last song of an empty list.
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(view->countLabel()->text(), "0 songs");
    LibraryDetailPage* page = view->detail();
    // What the pane shows to a screen reader: its texts and buttons.
    const auto shownTexts = [page] {
        QStringList texts;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page) && !label->text().isEmpty()) texts << label->text();
        return texts;
    };
    const auto shownButtons = [page] {
        QStringList names;
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(page)) names << button->accessibleName();
        return names;
    };
    EXPECT_EQ(shownTexts(), QStringList{"Select a song to see its sections and guide cues."}) << shownTexts().join(" | ").toStdString();
    EXPECT_TRUE(shownButtons().isEmpty()) << shownButtons().join(" | ").toStdString();

    // A listed song changes nothing until one is chosen.
    addSong({"Alpha"});
    // Watching is off, so the new song is found by asking for a scan.
    library->rescan();
    ASSERT_TRUE(waitUntil([&] { return listed(1); }));
    EXPECT_EQ(shownTexts(), QStringList{"Select a song to see its sections and guide cues."});
    EXPECT_TRUE(shownButtons().isEmpty());
    EXPECT_EQ(convertShown, 0);
}

TEST_F(SongLibraryScreen, TheApplyChangesButtonIsOrange)
{
    open();
    // The button exists with no song listed, so there is nothing to wait for.
    const QPushButton* apply = view->detail()->applyButton();
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->text(), "Apply changes");
    EXPECT_EQ(apply->toolTip(), "Write this song's edits back into its .als (backs up first)");
    EXPECT_EQ(apply->palette().color(QPalette::ButtonText), selvy::ui::Theme::orange());
}

TEST_F(SongLibraryScreen, ARowSelectedThroughTheAccessibilityInterfaceOpensItsSong)
{
    const fs::path alpha = addSong({"Alpha"});
    const fs::path beta = addSong({"Beta"});
    open();
    ASSERT_TRUE(waitUntil([&] { return listed(2); }));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->list());
    ASSERT_TRUE(list && list->tableInterface());
    // As a screen reader selects: the table's own call, then a cell's toggle action. Neither
    // moves the current row.
    ASSERT_TRUE(list->tableInterface()->selectRow(view->rows()->rowOf(beta)));
    // Waits for the reading to end as well, so that the first selection is complete before the
    // second is made.
    ASSERT_TRUE(waitUntil([&] { return view->detail()->shownSet() == beta && !view->detail()->isReading(); }));
    EXPECT_EQ(library->selection().selectedSet(), beta);

    QAccessibleInterface* cell = list->tableInterface()->cellAt(view->rows()->rowOf(alpha), 0);
    ASSERT_TRUE(cell && cell->actionInterface());
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(waitUntil([&] { return view->detail()->shownSet() == alpha; }));
    EXPECT_EQ(library->selection().selectedSet(), alpha);
    EXPECT_EQ(view->list()->currentIndex().row(), view->rows()->rowOf(alpha)) << "the keyboard goes on from the chosen row";
}

TEST_F(SongLibraryScreen, TheDetailPagesOpenOnAScreenReadersToggle)
{
    const fs::path set = addSong({"Alpha"});
    open();
    ASSERT_TRUE(waitUntil([&] { return listed(1); }));
    click(set);
    ASSERT_TRUE(waitUntil([&] { return !view->detail()->isReading() && view->detail()->shownSet() == set; }));
    auto* returns = view->detail()->findChild<QPushButton*>("libraryPageReturns");
    ASSERT_TRUE(returns);
    testing::toggleAccessibly(returns);
    // Page 1 is the Returns page; the Sections button must let go as the other is checked.
    EXPECT_EQ(view->detail()->page(), 1);
    EXPECT_TRUE(returns->isChecked());
    EXPECT_FALSE(view->detail()->findChild<QPushButton*>("libraryPageSections")->isChecked());
}

TEST_F(SongLibraryScreen, AFolderChangeWhileABatchWorksStartsNoPass)
{
    const fs::path set = addSong({"Alpha"});
    open({{}, true});
    // Waits for the watches too: a change made before they are set would go unheard.
    ASSERT_TRUE(waitUntil([&] { return listed(1) && library->watchCount() > 0; }));
    const int before = passes;

    library->setWorking(true);
    // Taken before the file is touched, so that a higher count proves the change was heard.
    // Without that, an unchanged number of passes could just mean that no notice came.
    const int64_t heard = library->folderChangesHeard();
    touchFolder(set, "one");
    ASSERT_TRUE(waitUntil([&] { return library->folderChangesHeard() > heard; }));
    // Lets work queued by the change run before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(passes, before);

    library->setWorking(false);
    touchFolder(set, "two");
    EXPECT_TRUE(waitUntil([&] { return passes > before; }));
}

TEST_F(SongLibraryScreen, ThreeFolderChangesDuringAPassGiveExactlyOneMore)
{
    const fs::path set = addSong({"Alpha"});
    open({{}, true});
    ASSERT_TRUE(waitUntil([&] { return listed(1) && library->watchCount() > 0; }));
    const int before = passes;

    // The pass the first change starts waits at its start until the test lets it go.
    passGate.close();
    touchFolder(set, "start");
    ASSERT_TRUE(waitUntil([&] { return library->pass().refreshing(); }));
    // Each change comes once the one before was told, so each is told on its own.
    for (const char* text : {"one", "two", "three"}) {
        const int64_t heard = library->folderChangesHeard();
        touchFolder(set, text);
        ASSERT_TRUE(waitUntil([&] { return library->folderChangesHeard() > heard; }));
    }
    EXPECT_TRUE(library->pass().refreshPending());
    passGate.open();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // Time for a wrongly queued third pass to show itself.
    QTest::qWait(300);
    EXPECT_TRUE(settled());
    // One pass for "start" and one for "one", "two" and "three" together.
    EXPECT_EQ(passes - before, 2);
}

TEST_F(SongLibraryScreen, ThePlusButtonListsAPickedSongOrExplainsAForeignFolder)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    auto* load = view->findChild<QAbstractButton*>("libraryLoadSet");
    ASSERT_NE(load, nullptr);
    ASSERT_TRUE(load->isEnabled());

    // The test creates neither picked file, so the two picks differ in their paths alone: this
    // folder's name has no " | " fields, the later one's does.
    chosenSet = harness.root() / "Downloads" / "Some Download" / "Song.als";
    load->click();
    QMessageBox* alert = nullptr;
    // Looks the alert up on each try and keeps it once found, as it may come after the click has
    // returned.
    ASSERT_TRUE(waitUntil([&] { return (alert = view->findChild<QMessageBox*>("libraryForeignAlert")) != nullptr; }));
    EXPECT_EQ(alert->windowTitle(), "Not a Kestrova song");
    QAbstractButton* convert = nullptr;
    for (QAbstractButton* button : alert->buttons())
        if (button->text() == "Go to Convert") convert = button;
    ASSERT_NE(convert, nullptr);
    convert->click();
    EXPECT_EQ(convertShown, 1);

    chosenSet = harness.root() / "Elsewhere" / "Picked | Nora | G" / "Picked.als";
    load->click();
    ASSERT_TRUE(waitUntil([&] { return library->selection().selectedSet() == chosenSet; }));
    // A picked song joins the end of the list although it lies outside the library root.
    EXPECT_EQ(library->songs().back().als, chosenSet);
}

TEST_F(SongLibraryScreen, EditIsOffForALockedSongOnThePageAndInTheRowsMenuAndOnAnotherAddsOneJob)
{
    const fs::path locked = addSong({"Locked", SongCard::currentVersion, 11});
    const fs::path open12 = addSong({"Open", SongCard::currentVersion, 12});
    open();
    ASSERT_TRUE(waitUntil([&] { return listed(2); }));
    // The caller owns the menu contextMenu() returns, so it is deleted here. A menu without "Edit"
    // is reported as a failure of its own, since the false returned would otherwise pass for a
    // disabled entry.
    const auto menuEdit = [&](const fs::path& set) {
        std::unique_ptr<QMenu> menu(view->contextMenu(set));
        for (QAction* action : menu->actions())
            if (action->text() == "Edit") return action->isEnabled();
        ADD_FAILURE() << "no Edit in the row's menu";
        return false;
    };
    click(locked);
    ASSERT_TRUE(waitUntil([&] { return !view->detail()->isReading() && view->detail()->shownSet() == locked; }));
    // A locked song cannot be opened here: its Edit is off, on the page and in the row's menu,
    // and the page's says why.
    EXPECT_FALSE(view->detail()->editButton()->isEnabled());
    EXPECT_EQ(view->detail()->editButton()->toolTip(), "Locked, saved in Live 11; re-save in Live 12 to edit");
    EXPECT_FALSE(menuEdit(locked));
    EXPECT_TRUE(menuEdit(open12));
    // A disabled button ignores the key, so no alert may come of it.
    QTest::keyClick(view->detail()->editButton(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->upgradeAlert(), nullptr);
    // Asked to open it all the same (the lock read after a menu was drawn), the library opens
    // nothing and its alert says why.
    library->editing().openInSongEditor(locked);
    ASSERT_TRUE(waitUntil([&] { return view->upgradeAlert() != nullptr; }));
    EXPECT_EQ(view->upgradeAlert()->windowTitle(), "Saved in an older Ableton version");
    EXPECT_TRUE(view->upgradeAlert()->text().contains("was saved in Ableton Live 11."));
    view->upgradeAlert()->reject();
    // Dismissing the alert must also clear the song it was raised for, not just close the window.
    EXPECT_TRUE(waitUntil([&] { return !library->editing().upgradeSong() && view->upgradeAlert() == nullptr; }));
    EXPECT_TRUE(editorOpened.empty());

    // Taken after the locked song's attempts, so the difference counts the jobs of the two presses
    // below.
    const size_t jobsBefore = model().jobs().list().size();
    click(open12);
    ASSERT_TRUE(waitUntil([&] { return view->detail()->shownSet() == open12 && view->detail()->editButton()->isEnabled(); }));
    view->detail()->editButton()->click();
    // Pressed again at once, with no events handled between by the test: both presses must reach
    // the editor with the same job id.
    view->detail()->editButton()->click();
    ASSERT_TRUE(waitUntil([&] { return editorOpened.size() >= 2; }));
    EXPECT_EQ(model().jobs().list().size(), jobsBefore + 1);
    EXPECT_EQ(editorOpened[0], editorOpened[1]);
}

TEST_F(SongLibraryScreen, TwoThousandSongsListSearchAndOpenWithNoFileWorkOnTheWindowsThread)
{
    std::vector<fs::path> sets;
    // Counting from 10000 gives every title five digits, so set 1199 is "Song 11199" and no title
    // is the beginning of another.
    for (int i = 0; i < 2000; ++i) sets.push_back(addSong({"Song " + std::to_string(10000 + i)}));
    // Kept in a variable of its own, because the array below holds a pointer into it.
    const std::string watched = root().string();
    const char* roots[] = {watched.c_str()};
    // Started after the songs are written, since that writing runs on this very thread and would
    // be counted. False means that the calls are not being watched, and the check at the end is
    // then left out.
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);
    testing::LoopWatch loop;
    open();
    loop.mark("open");
    ASSERT_TRUE(waitUntil([&] { return listed(2000); }));
    loop.mark("listed");
    // One setText() for each stage of typing, so the list is filtered eight times. "song 1" begins
    // all 2000 titles, "song 11" 1000, "song 111" 100, "song 1119" ten and "song 11199" one.
    for (const char* typed : {"s", "so", "son", "song 1", "song 11", "song 111", "song 1119", "song 11199"}) view->searchField()->setText(typed);
    EXPECT_EQ(view->rows()->rowCount(), 1);
    loop.mark("searched");
    // The search has left this song as the single row, so it is in view and can be clicked without
    // scrolling.
    click(sets[1199]);
    ASSERT_TRUE(waitUntil([&] { return library->selection().inspection(sets[1199]) && !view->detail()->isReading(); }));
    loop.mark("opened");
    view->searchField()->clear();
    EXPECT_EQ(view->rows()->rowCount(), 2000);
    loop.stop();
    if (watching) testing::expectNoGuiThreadFileCalls();
}

}  // namespace

}  // namespace kestrova
