// Every window and sheet of the app, walked through Qt's accessibility tree as a screen reader
// sees it: every button, toggle, field, slider and menu item has a name, and every one that is
// not a menu item takes keyboard focus. The windows are opened as the app opens them, over the
// real model, with song cards in both groups so the cards' own controls are walked too.
#include "SelvyUI/AbleSetTransferSection.h"
#include "SelvyUI/ClickPadControls.h"
#include "SelvyUI/ClickStartPicker.h"
#include "SelvyUI/ViewChecks.h"
#include "SelvyUI/CueFamilyControls.h"
#include "SelvyUI/CueLibrarySheet.h"
#include "SelvyUI/CuePrompts.h"
#include "SelvyUI/GuideRackImportSheet.h"
#include "SelvyUI/FilePickerSheet.h"
#include "SelvyUI/SongColorButton.h"
#include "SelvyUI/TagFilterMenuButton.h"
#include "SelvyUI/ArrangementSheets.h"
#include "settings/views/PadMapSheet.h"
#include "tracks/views/ReturnDefaultsSheet.h"
#include "tracks/views/ReturnsEditor.h"
#include "tracks/views/SectionNotesSheet.h"
#include "shell/views/AppShell.h"
#include "arrangement/views/SongArrangeSheet.h"
#include "arrange/ArrangeFixture.h"
#include "arrangement/ArrangementSheetModel.h"
#include "support/FakeAudioOutput.h"
#include "cliplibrary/views/CCEnvelopeEditor.h"
#include "cliplibrary/views/CommandLibrarySheet.h"
#include "defaults/views/DefaultsListSheet.h"
#include "lyrics/views/LyricsTimingSheet.h"
#include "lyrics/views/LyricsTab.h"
#include "sections/views/SectionsClickImportPanel.h"
#include "sections/views/SectionsClipMenus.h"
#include "sections/views/SectionsLaneRows.h"
#include "sections/views/SectionsCropSheet.h"
#include "sections/views/SectionsTab.h"
#include "sections/views/SectionsTabTools.h"
#include "fixtures/AudioFixtures.h"
#include "SelvyUI/ChartLyricsSheet.h"
#include "defaults/PlacesService.h"
#include "lyrics/LyricsTimingController.h"

#include <QListView>
#include <QListWidget>
#include "songlibrary/views/LibraryBatchViews.h"
#include "songlibrary/views/CuePaletteEditor.h"
#include "songlibrary/views/SongRenameSheet.h"
#include "batch/views/CuesReportViews.h"
#include "cuelibrary/SoundLibraryService.h"
#include "shell/views/MainWindow.h"
#include "converter/views/JobCard.h"
#include "songlibrary/views/SongLibraryView.h"
#include "settings/views/SettingsWindow.h"
#include "editor/views/SongEditorTabs.h"
#include "fixtures/DownloadFixture.h"
#include "defaults/DefaultsList.h"
#include "model/ModelHarness.h"
#include "packs/GuidePack.h"
#include "songcard/SongCardFile.h"
#include "support/PackTestFiles.h"
#include "support/StoredTimeValues.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPushButton>
#include <QThreadPool>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>

namespace kestrova {

namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

/// The roles a user operates; labels, groups, panes and scroll bars need no name of their own.
bool isControl(QAccessible::Role role)
{
    // Built once, on the first call. A role left out of this set is passed over without a check,
    // so a new kind of control has to be added here before the tests can notice it.
    static const std::set<QAccessible::Role> controls{
        QAccessible::PushButton, QAccessible::CheckBox,     QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::SpinBox,   QAccessible::Slider,
        QAccessible::ButtonMenu, QAccessible::ButtonDropDown, QAccessible::ButtonDropGrid, QAccessible::MenuItem,
        QAccessible::PageTab,    QAccessible::Dial,         QAccessible::HotkeyField};
    return controls.contains(role);
}

/// "QToolButton 'revert:canvases' in AbleSetTransferSection 'ableSetTransfer'": enough to find it.
std::string describe(QObject* object)
{
    // An accessible node need not have a QObject behind it, as with an item drawn by its view, so
    // null is an ordinary input here.
    if (!object) return "(no object)";
    std::string text = std::string(object->metaObject()->className()) + " '" + object->objectName().toStdString() + "'";
    // Climbs to the nearest ancestor that has an object name and stops there. Ancestors without
    // one are skipped, and if none has one the text ends after the object's own name.
    for (QObject* parent = object->parent(); parent; parent = parent->parent())
        if (!parent->objectName().isEmpty()) {
            text += " in " + std::string(parent->metaObject()->className()) + " '" + parent->objectName().toStdString() + "'";
            break;
        }
    return text;
}

/// The controls without a name, and those a keyboard cannot reach, below `root`.
struct Findings {
    std::vector<std::string> unnamed;
    std::vector<std::string> unreachable;
    // A set, so controls sharing a name count once. Tests look up expected names here, and a name
    // found says nothing of how many controls carry it.
    std::set<std::string> names;  ///< of every control walked
};

// Goes depth first and adds to one Findings shared by the whole recursion. A node that is not a
// control is still descended into, since the controls sit inside panes and groups.
void walk(QAccessibleInterface* node, Findings& found, int depth = 0)
{
    // A null child ends its branch here, so the loop below can pass on whatever child() returns.
    // The depth limit stops a tree that leads back into itself from recursing without end.
    if (!node || !node->isValid() || depth > 64) return;
    const QAccessible::State state = node->state();
    // Drops the whole subtree and not just the node. Controls in a closed box or on a hidden page
    // therefore go unchecked unless the test opens them first.
    if (state.invisible) return;
    if (isControl(node->role())) {
        // Trimmed, so a name made only of spaces counts as no name.
        const QString name = node->text(QAccessible::Name).trimmed();
        if (name.isEmpty()) found.unnamed.push_back(describe(node->object()));
        found.names.insert(name.toStdString());
        // Null for a node whose object is not a widget, which is then checked for its name alone.
        auto* widget = qobject_cast<QWidget*>(node->object());
        // Menu items move with the menu's keys, not by focus of their own.
        const bool ownFocus = node->role() != QAccessible::MenuItem;
        // Qt::TabFocus is one bit of the policy. StrongFocus and WheelFocus include it, while
        // ClickFocus and NoFocus do not, so a control that takes focus only from the mouse is
        // reported.
        if (ownFocus && widget && !(widget->focusPolicy() & Qt::TabFocus)) found.unreachable.push_back(describe(widget));
    }
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), found, depth + 1);
}

/// Walks the widget and every menu it owns (menus are walked while closed, item by item).
Findings walkWindow(QWidget* window)
{
    Findings found;
    walk(QAccessible::queryAccessibleInterface(window), found);
    // findChildren searches all levels, so a submenu whose parent chain leads to the window is
    // covered as well. A menu with no parent in the window is not found and has to be given one or
    // opened on its own.
    for (QMenu* menu : window->findChildren<QMenu*>())
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            // The ampersand marks a mnemonic and is not read out: "&Delete" is recorded as
            // "Delete".
            const QString name = action->text().remove('&').trimmed();
            if (name.isEmpty()) found.unnamed.push_back("menu item in " + describe(menu));
            // Menu items join the same set as the controls, so a test looks up "Rename…" in a menu
            // just as it does a button.
            found.names.insert(name.toStdString());
        }
    return found;
}

std::string listed(const std::vector<std::string>& items)
{
    // An empty list gives an empty text; otherwise each item starts a new indented line, which
    // keeps a long failure message readable.
    std::string text;
    for (const std::string& item : items) text += "\n  " + item;
    return text;
}

/// A short download named "<title> - Test Band - Am - 72 BPM".
selvy::fixtures::Download writeNamedSong(const fs::path& parent, const std::string& title)
{
    selvy::fixtures::DownloadSpec spec;
    // The title, artist, key and tempo travel in the folder name, as in "Morning Light - Test Band
    // - Am - 72 BPM". The tests then find the song by the title read back from it.
    spec.folderName = title + " - Test Band - Am - 72 BPM";
    spec.stems = {{"Click.wav", selvy::fixtures::FixtureStem::Sound::clicks, 0},
                  {"Drums.wav", selvy::fixtures::FixtureStem::Sound::tone, 110}};
    spec.seconds = 1;
    return selvy::fixtures::writeDownload(parent, spec);
}

// Gives each test a shell over two loaded songs, one waiting to be built and one built before. A
// test opens a window or builds a sheet, brings it into the state worth checking, and hands it to
// expectAllNamedAndReachable, whose returned names it then searches.
class AccessibleControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path downloads = harness.root() / "Downloads";
        writeNamedSong(downloads, "Morning Light");
        const selvy::fixtures::Download built = writeNamedSong(downloads, "Evening Song");
        // A song card beside the download marks it as built before: it lands in the second group.
        const fs::path card = built.folder / "Old" / "Song.selvycore.json";
        fs::create_directories(card.parent_path());
        // The signature is taken from the very folder that is scanned below, which ties the card
        // to this download.
        std::ofstream(card) << R"({"version":12,"sourceSig":")" + selvy::songcard::sourceSignature(built.folder) + R"("})";

        // The downloads and the card are on disk before the model starts and before their folder
        // is added as a source, so the first scan finds them complete.
        harness.start();
        harness.model().settings().setDestination(harness.root() / "Library");
        shell = std::make_unique<AppShell>(harness.model(), harness.settings(), harness.root() / "support");
        harness.model().sources().addSourceFolder(downloads);
        // Scanning and loading go on in the background. Waiting for the scan to end, for two jobs
        // and for both to be loaded means that tests can take list().front() without checking for
        // an empty list.
        ASSERT_TRUE(waitUntil([&] {
            const auto& jobs = harness.model().jobs().list();
            return !harness.model().sources().scanningInput() && jobs.size() == 2 &&
                   std::all_of(jobs.begin(), jobs.end(), [](const ConvertJob& job) { return job.loaded; });
        }));
    }
    void TearDown() override
    {
        // The shell was built over the harness's model and settings, so it has to go before the
        // harness stops.
        shell.reset();
        harness.stop();
    }

    /// The song's Sections tab as the editor makes it, shown in `host` at `size` once the song is read.
    SectionsTab* openSectionsTab(QWidget& host, const selvy::Uuid& song, QSize size)
    {
        // Takes the tab from the editor's own list and not from a constructor call, so the test
        // walks the tab just as the editor would make it.
        const std::vector<SongEditorTab> tabs = songEditorTabs();
        const auto entry = std::find_if(tabs.begin(), tabs.end(), [](const SongEditorTab& listed) { return listed.title == "Sections"; });
        EXPECT_NE(entry, tabs.end());
        // gtest's ASSERT macros cannot be used in a function that returns a value, so the failure
        // is recorded by EXPECT and null is returned. Callers assert on the pointer.
        if (entry == tabs.end()) return nullptr;
        host.resize(size);
        // The tab becomes a child of the host and is deleted with it. The host must therefore live
        // as long as the test uses the tab.
        auto* tab = qobject_cast<SectionsTab*>(entry->make(SongEditorTabContext{harness.editorServices(), song, [] {}}, &host));
        if (!tab) return nullptr;
        host.show();
        // A timeout is recorded as a failure, yet the tab is still returned, so a caller's null
        // check does not cover this case.
        EXPECT_TRUE(waitUntil([&] { return tab->controller().songRead(); }));
        return tab;
    }

    /// The names of the controls walked.
    std::set<std::string> expectAllNamedAndReachable(QWidget* window, const std::string& what)
    {
        // A null window is reported under its label and gives an empty set, so callers may pass
        // the result of a failed cast or of a window that did not open.
        EXPECT_TRUE(window) << what;
        if (!window) return {};
        // Shown first because the walk skips what is invisible. The events run next let the layout
        // and any queued updates settle.
        window->show();
        QCoreApplication::processEvents();
        const Findings found = walkWindow(window);
        // Both lists are reported in one go, so a single run names all the controls to be put
        // right in this window.
        EXPECT_TRUE(found.unnamed.empty()) << what << ": controls without an accessible name:" << listed(found.unnamed);
        EXPECT_TRUE(found.unreachable.empty()) << what << ": controls the keyboard cannot reach:" << listed(found.unreachable);
        // One spelling for every name a screen reader reads out.
        for (const std::string& name : found.names)
            EXPECT_EQ(QString::fromStdString(name).indexOf("colour", 0, Qt::CaseInsensitive), -1) << what << ": " << name;
        return found.names;
    }

    // Declared before the shell, so that it is also destroyed after it should TearDown not have
    // run to its end.
    testing::ModelHarness harness{"accessible"};
    std::unique_ptr<AppShell> shell;
};

TEST_F(AccessibleControls, TheMainWindowWithCardsInBothGroups)
{
    MainWindow* window = shell->openMainWindow();
    // With this attribute off, closing the window does not delete it, and the delete at the end of
    // the test is the only one.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    const std::set<std::string> names = expectAllNamedAndReachable(window, "main window");
    // The walk reaches the header's icon buttons and each card's own controls, which carry
    // their song in their names.
    for (const char* name : {"Re-scan your folders for newly-downloaded songs", "Settings: cues, click, User Library, AbleSet, OSC",
                             "Remove Morning Light from the list", "Convert Morning Light", "Song Editor for Morning Light"})
        EXPECT_TRUE(names.contains(name)) << name;
    // Deleted while the shell and the model are still alive; TearDown takes those down afterwards.
    delete window;
}

TEST_F(AccessibleControls, TheSongLibraryScreen)
{
    MainWindow* window = shell->openMainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The library replaces the cards inside the same window, so the switch comes before the walk;
    // names on the hidden screen would be skipped.
    window->content()->setShowLibrary(true);
    const std::set<std::string> names = expectAllNamedAndReachable(window, "song library");
    for (const char* name : {"Library Options", "Re-scan the library folder", "Library folder…", "Guide kind: Cues"})
        EXPECT_TRUE(names.contains(name)) << name;
    delete window;
}

TEST_F(AccessibleControls, TheLibraryBatchQuestionsProgressAndResults)
{
    // Every question and message of the library's batches is the same dialog with its own words.
    for (const auto& [name, confirm] : {std::pair<const char*, const char*>{"libraryCuesConfirm", "Convert 2 Songs"},
                                        {"libraryResetConfirm", "Reset This Song"},
                                        {"libraryTrashConfirm", "Move to Trash"}}) {
        // Made without a parent, so nothing else deletes it; the loop does so at its end.
        QMessageBox* dialog = makeConfirmationDialog({name, "Title?", "Message", confirm, true, true}, nullptr);
        const std::set<std::string> names = expectAllNamedAndReachable(dialog, name);
        for (const char* control : {confirm, "Cancel"}) EXPECT_TRUE(names.contains(control)) << name << ": " << control;
        // Return confirms and Escape cancels, from the keyboard as with the pointer.
        ASSERT_TRUE(dialog->defaultButton() && dialog->escapeButton()) << name;
        // Asking the message box for its default and escape buttons shows which button each key
        // would press, without sending the key.
        EXPECT_EQ(dialog->defaultButton()->text(), confirm) << name;
        EXPECT_EQ(qobject_cast<QAbstractButton*>(dialog->escapeButton())->text(), "Cancel") << name;
        // So does a question whose confirming button waits for its count, with Cancel focused.
        dialog->defaultButton()->setEnabled(false);
        // Shown while the confirming button is disabled, so focus goes to Cancel. In a QDialog a
        // focused push button can take over as the default, which would make Return cancel once
        // the other button is enabled again.
        dialog->show();
        QCoreApplication::processEvents();
        dialog->defaultButton()->setEnabled(true);
        const QPushButton* pressed = selvy::ui::ViewChecks::returnButton(dialog);
        // A null button is compared as an empty text, so the check fails with a message instead of
        // a crash.
        EXPECT_EQ(pressed ? pressed->text() : QString(), QString(confirm)) << name;
        delete dialog;
    }
    QMessageBox* alert = makeAlertDialog({"libraryCardCheckAlert", "Card check", "Message"}, nullptr);
    EXPECT_TRUE(expectAllNamedAndReachable(alert, "alert").contains("OK"));
    delete alert;

    QWidget holder;
    holder.resize(600, 400);
    // Owned by the holder, which is a local, so it needs no delete.
    auto* overlay = new BatchProgressOverlay(&holder);
    overlay->setProgress(BatchProgress{0, 2, "Alpha", "Converting to AbleSet Cues"});
    // The holder is walked and not the overlay, so a control placed beside the overlay would be
    // seen too.
    expectAllNamedAndReachable(&holder, "progress overlay");
    EXPECT_TRUE(overlay->findChildren<QAbstractButton*>().isEmpty()) << "the overlay has no actions";

    BatchOutcome outcome;
    outcome.kind = BatchKind::toCues;
    // One song finished and one not reached, so the sheet has both kinds of result to show.
    outcome.results = {BatchSongResult{{"/l/A", "/l/A/A.als", "A"}, BatchSongResult::Status::done, {}, {}, {}, false}};
    outcome.notReached = {{"/l/B", "/l/B/B.als", "B"}};
    // No cues report is passed here. The sheet with one is walked in the voice report test further
    // down.
    BatchResultsSheet sheet(outcome, std::nullopt);
    const std::set<std::string> sheetNames = expectAllNamedAndReachable(&sheet, "results sheet");
    EXPECT_TRUE(sheetNames.contains("Done"));

    LibrarySong song;
    // The folder name carries the artist, title, key, tempo and time signature, the same five
    // parts the sheet is expected to offer as fields. No such folder is made on disk.
    song.folder = "/l/A - B | C | 90 BPM | 4:4";
    song.als = song.folder / "A - B.als";
    song.title = "A";
    SongRenameSheet rename(song, {});
    const std::set<std::string> renameNames = expectAllNamedAndReachable(&rename, "rename sheet");
    for (const char* control : {"Title", "Artist", "Key", "Tempo", "Time signature", "Rename", "Cancel"})
        EXPECT_TRUE(renameNames.contains(control)) << control;
}

TEST_F(AccessibleControls, TextAScreenReaderSetsOnACardReachesTheSongAndItsEditor)
{
    MainWindow* window = shell->openMainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    JobListService& jobs = harness.model().jobs();
    // Found by title, as the test does not rely on the order in which the scan listed the two
    // songs.
    const auto listed = std::find_if(jobs.list().begin(), jobs.list().end(), [](const ConvertJob& job) { return job.meta.title == "Morning Light"; });
    ASSERT_NE(listed, jobs.list().end());
    // Copied out of the job, so it stays good when later updates change the list.
    const selvy::Uuid id = listed->id;
    JobCard* card = window->content()->card(id);
    ASSERT_TRUE(card);
    QLineEdit* artist = card->findChild<QLineEdit*>("fieldArtist");
    QLineEdit* key = card->findChild<QLineEdit*>("fieldKey");
    ASSERT_TRUE(artist && key);

    // Set as a screen reader sets it: through the field's accessible value.
    QAccessible::queryAccessibleInterface(artist)->setText(QAccessible::Value, "Harbor Choir");
    // Checked before any events run, so text set through accessibility has to reach the model at
    // once, without waiting for the field to lose focus.
    EXPECT_EQ(jobs.job(id)->meta.artist, "Harbor Choir");
    // Another change of the song redraws the card, which keeps the text.
    jobs.updateJob(id, [](ConvertJob& job) { job.meta.timeSig = "6/8"; });
    // Lets the redraw caused by the time signature change happen. A card that refilled its fields
    // from older data would lose the artist here.
    QCoreApplication::processEvents();
    EXPECT_EQ(artist->text(), "Harbor Choir");

    // The song's editor opens with it, and its own fields take text the same way.
    const std::vector<SongEditorTab> tabs = songEditorTabs();
    // Tag 0 picks the tab that holds the song's own fields; the test of all the tabs uses the same
    // tag to decide where to look for "Title" and the rest.
    const auto songTab = std::find_if(tabs.begin(), tabs.end(), [](const SongEditorTab& tab) { return tab.tag == 0; });
    ASSERT_NE(songTab, tabs.end());
    QWidget host;
    // The returned widget is not kept: it is a child of the host, and its fields are found from
    // there by object name.
    songTab->make(SongEditorTabContext{harness.editorServices(), id, [] {}}, &host);
    QLineEdit* editorArtist = host.findChild<QLineEdit*>("artist");
    QLineEdit* editorKey = host.findChild<QLineEdit*>("key");
    ASSERT_TRUE(editorArtist && editorKey);
    EXPECT_EQ(editorArtist->text(), "Harbor Choir");
    QAccessibleInterface* keyField = QAccessible::queryAccessibleInterface(editorKey);
    ASSERT_TRUE(keyField && keyField->editableTextInterface());
    // Replaces the range from 0 to the length of the present text, so the old key goes completely
    // and "C#m" is not added to it.
    keyField->editableTextInterface()->replaceText(0, static_cast<int>(editorKey->text().size()), "C#m");
    EXPECT_EQ(jobs.job(id)->meta.key, "C#m");
    // The model has the new key already; the card's field is checked only after its queued redraw
    // has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(key->text(), "C#m") << "the card shows what the editor wrote";
    EXPECT_EQ(editorKey->text(), "C#m");
    delete window;
}

TEST_F(AccessibleControls, TheLibrarysOpenMenusAreWindowsOfTheApplicationWithTheirItems)
{
    MainWindow* window = shell->openMainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    window->content()->setShowLibrary(true);
    SongLibraryView* view = window->content()->libraryView();
    ASSERT_TRUE(view);
    // Looks for the menu among the direct children of the application's accessible node, which are
    // its top-level windows. No value means the menu is not such a window; an empty set means it
    // is one but has no items.
    const auto windowNamed = [](QMenu* menu) -> std::optional<std::set<std::string>> {
        QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
        for (int i = 0; app && i < app->childCount(); ++i) {
            QAccessibleInterface* child = app->child(i);
            // Compared by object and not by name, so another window with the same title cannot be
            // taken for the menu.
            if (!child || child->object() != menu) continue;
            std::set<std::string> items;
            for (int at = 0; at < child->childCount(); ++at)
                if (QAccessibleInterface* item = child->child(at); item && item->role() == QAccessible::MenuItem)
                    items.insert(item->text(QAccessible::Name).toStdString());
            return items;
        }
        return std::nullopt;
    };
    // popup returns at once, while exec would block the test until the menu closed. The items are
    // read only when the menu is visible.
    const auto open = [&](QMenu* menu) {
        menu->popup(view->mapToGlobal(QPoint(20, 20)));
        EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        return windowNamed(menu);
    };

    QMenu* options = view->optionsMenu();
    const auto optionItems = open(options);
    ASSERT_TRUE(optionItems) << "Library Options";
    for (const char* item : {"Cue Palette\u2026", "Learn every voice in this library\u2026", "Restore originals from backup\u2026"})
        EXPECT_TRUE(optionItems->contains(item)) << item;
    options->close();
    // The check that follows expects the menu to be gone from the window list, so it has to be
    // hidden first.
    ASSERT_TRUE(waitUntil([&] { return !options->isVisible(); }));
    EXPECT_FALSE(windowNamed(options)) << "closed, it is no window";

    // The caller owns this menu, hence the unique_ptr. The song's path is only a value here; no
    // such file is made in this test.
    std::unique_ptr<QMenu> song(view->contextMenu(harness.root() / "Library" / "Alpha - Band | C | 90 BPM | 4:4" / "Alpha - Band.als"));
    const auto songItems = open(song.get());
    ASSERT_TRUE(songItems) << "the song's context menu";
    for (const char* item : {"Edit", "Guide Family", "Delete Song\u2026"}) EXPECT_TRUE(songItems->contains(item)) << item;
    QMenu* family = nullptr;
    for (QAction* action : song->actions())
        if (action->text() == "Guide Family") family = action->menu();
    // If the item is missing, the loop above has already recorded it; this test only avoids
    // opening a null menu.
    if (family) {
        EXPECT_TRUE(open(family)) << "its Guide Family submenu";
        family->close();
    }
    song->close();
    // Deleted before the window whose view made it.
    song.reset();
    delete window;
}

TEST_F(AccessibleControls, TheWindowsTheAppOpensByName)
{
    for (const std::string id : {"settings", "about", "oscLibrary", "clipLibrary"}) {
        QWidget* window = shell->openWindow(id);
        if (auto* settings = qobject_cast<SettingsWindow*>(window)) {
            // The AbleSet section lists its folders in the background, and rows that arrive after
            // the walk would go unchecked.
            ASSERT_TRUE(waitUntil([&] { return !settings->ableSetSection()->listingPending(); }));
        }
        expectAllNamedAndReachable(window, id);
        // A window that did not open has been reported by the walk already, and the loop goes on
        // with the next id.
        if (window) window->close();
    }
}

TEST_F(AccessibleControls, TheDefaultsSheetsWithTheirRows)
{
    auto* rules = qobject_cast<DefaultsListSheet*>(shell->openWindow("trackNameDefaults"));
    ASSERT_TRUE(rules);
    // The controls of a row exist only when there is a row. With this one added, its number
    // appears in the name "Remove rule 1".
    rules->model().add();
    const std::set<std::string> ruleNames = expectAllNamedAndReachable(rules, "trackNameDefaults");
    for (const char* name : {"Add Rule", "Done", "Match (stem)", "Rename to", "Remove rule 1"}) EXPECT_TRUE(ruleNames.contains(name)) << name;
    auto* lanes = qobject_cast<DefaultsListSheet*>(shell->openWindow("customLaneDefaults"));
    ASSERT_TRUE(lanes);
    lanes->model().add();
    const std::set<std::string> laneNames = expectAllNamedAndReachable(lanes, "customLaneDefaults");
    for (const char* name : {"Add", "Done", "Lane name", "Delete lane default 1"}) EXPECT_TRUE(laneNames.contains(name)) << name;
}

TEST_F(AccessibleControls, TheClipLibraryWithClipsAndItsEnvelopeSheet)
{
    // One clip of each kind: the first has only an OSC address as its name, the second plays note
    // 60 and the third sends controller 74. Together they bring up both the "Note number" and the
    // "Controller number" fields.
    std::vector<CommandDef> clips(3);
    clips[0].name = "/loop/enable";
    clips[1].midi = MidiMsg{false, 60, 100, {}, 4, std::nullopt};
    // The empty list of lanes is present but holds nothing, which differs from the nullopt given
    // to the note above.
    clips[2].midi = MidiMsg{true, 74, 127, {}, 4, std::vector<CCLane>{}};
    harness.model().laneDefaults().setCommandLibrary(clips);
    auto* sheet = qobject_cast<CommandLibrarySheet*>(shell->openWindow("clipLibrary"));
    const std::set<std::string> names = expectAllNamedAndReachable(sheet, "clip library");
    for (const char* name : {"Add", "Done", "Draw\u2026 clip 3", "Note number", "Controller number"}) EXPECT_TRUE(names.contains(name)) << name;
    ASSERT_TRUE(sheet);
    // The id in the local vector still finds the clip, because the library was stored from these
    // same values. This is the clip named "clip 3" in the list, as those names count from 1.
    sheet->drawEnvelope(clips[2].id);
    ASSERT_TRUE(sheet->envelopeEditor());
    // A lane has to exist before its controls, such as "Delete this lane", can be walked.
    sheet->envelopeEditor()->addLane();
    const std::set<std::string> envelope = expectAllNamedAndReachable(sheet->envelopeEditor(), "envelope sheet");
    for (const char* name : {"Save", "Cancel", "Clip length", "Grid Bar", "Delete this lane", "Automate another CC controller in this clip"})
        EXPECT_TRUE(envelope.contains(name)) << name;
    sheet->envelopeEditor()->reject();
    sheet->close();
}

TEST_F(AccessibleControls, TheSongEditorOfASongWaitingToBeBuiltAndOfAReopenedOne)
{
    ConverterModel& model = harness.model();
    // SetUp leaves exactly one song without a card, and this finds it whatever its place in the
    // list. The result is a reference into that list, so it is good only until the list is
    // replaced below.
    const ConvertJob& waiting = *std::find_if(model.jobs().list().begin(), model.jobs().list().end(), [](const ConvertJob& job) { return !job.alreadyConverted; });
    model.jobs().setEditingJobID(waiting.id);
    QWidget* editor = shell->openWindow("songEditor");
    std::set<std::string> names = expectAllNamedAndReachable(editor, "song editor");
    for (const char* name : {"Close", "BUILD"}) EXPECT_TRUE(names.contains(name)) << name;
    if (editor) editor->close();

    // A built song reopened with an edit: "Apply changes" and "Done".
    ConvertJob reopened = waiting;
    reopened.id = selvy::Uuid::random();
    reopened.loadedFromLibrary = true;
    // One more than the hash of the song as it stands, so the two differ and the song counts as
    // edited since it was last applied.
    reopened.appliedHash = reopened.editHash(model.edits().defaultSectionColor()) + 1;
    std::vector<ConvertJob> jobs = model.jobs().list();
    jobs.push_back(reopened);
    // Replaces the whole list. The reopened song was copied out of the old one beforehand, so
    // nothing after this line reads through the earlier reference.
    model.jobs().setJobs(std::move(jobs));
    model.jobs().setEditingJobID(reopened.id);
    // close() may leave the deletion queued. Sending the deferred deletes now clears the old
    // editor away before another is opened under the same name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    editor = shell->openWindow("songEditor");
    names = expectAllNamedAndReachable(editor, "reopened song editor");
    for (const char* name : {"Apply changes", "Done"}) EXPECT_TRUE(names.contains(name)) << name;
    if (editor) editor->close();

    // With no song being edited the same window id shows a hint instead of an editor, and that
    // state is walked last.
    model.jobs().setEditingJobID(std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    expectAllNamedAndReachable(shell->openWindow("songEditor"), "song editor hint");
}

TEST_F(AccessibleControls, TheLyricTimingSheetOverALaneWithRows)
{
    ConverterModel& model = harness.model();
    const selvy::Uuid id = model.jobs().list().front().id;
    // Two lanes, since copying timing needs a second one to copy from. "Backing" has two sung
    // lines, "la" and "lo", and a beat for each, 0 and 8; the lane being timed has three lines and
    // no beats.
    model.jobs().updateJob(id, [](ConvertJob& job) {
        SongText timed;
        timed.name = "Backing +LYRICS";
        timed.body = "{Verse}\nla\n{Chorus}\nlo";
        timed.lineBeats = {0, 8};
        SongText lane;
        lane.name = "Lyrics +LYRICS";
        lane.body = "{Verse}\nfirst line\nsecond line\n{Chorus}\nthird line";
        job.textTracks = {lane, timed};
    });
    // Index 0 is the untimed lane, which was put first in textTracks.
    auto* sheet = qobject_cast<LyricsTimingSheet*>(shell->timeLyrics(id, 0));
    ASSERT_TRUE(sheet);
    // The lane is loaded in the background; the row list and the playback controls are walked once
    // that is done.
    EXPECT_TRUE(waitUntil([&] { return sheet->controller().loaded(); }));
    const std::set<std::string> names = expectAllNamedAndReachable(sheet, "lyric timing sheet");
    for (const char* name : {"Clear all", "Copy timing from", "Tap offset", "Click", "Done", "Play", "Back to start", "Position", "Blank",
                             "Mark and next"})
        EXPECT_TRUE(names.contains(name)) << name;
    // The rows are one list: Tab reaches it, arrows move the current row, the menu key opens a row's menu.
    EXPECT_EQ(sheet->list()->accessibleName(), "Lyric lines");
    EXPECT_TRUE(sheet->list()->focusPolicy() & Qt::TabFocus);
    sheet->close();
}

TEST_F(AccessibleControls, TheSheetsAndPopovers)
{
    selvy::ui::FilePickerSheet picker("Settings to copy", "settings file", {"OSC.json", "Project.json"}, {"OSC.json"}, {}, {});
    EXPECT_TRUE(expectAllNamedAndReachable(&picker, "file picker").contains("Done"));

    selvy::ui::ClickStartPicker::Reader reader;
    // These two functions take the place of reading audio, so the path given to the picker need
    // not exist. The length is a fixed 12 seconds and each bar of the waveform gets the height
    // 0.5.
    reader.duration = [](const fs::path&) { return 12.0; };
    reader.windowPeaks = [](const fs::path&, int bins, double, double) { return std::vector<float>(static_cast<size_t>(bins), 0.5f); };
    // Three hits half a second apart are passed in, so there are hits for "The hit before" to step
    // through.
    selvy::ui::ClickStartPicker clickStart("/recordings/click.wav", {0.52, 1.02, 1.52}, 0, 0, *QThreadPool::globalInstance(), reader);
    ASSERT_TRUE(waitUntil([&] { return clickStart.isLoaded(); }));
    EXPECT_TRUE(expectAllNamedAndReachable(&clickStart, "bar-1 picker").contains("The hit before"));

    QWidget holder;
    auto* color = new selvy::ui::SongColorButton(std::string("teal"), {}, &holder);
    auto* tags = new selvy::ui::TagFilterMenuButton(&holder);
    tags->setTags({"acoustic", "live"});
    // Fills the menu from the two tags now, as walkWindow reads closed menus and does not open
    // them.
    tags->rebuildMenu();
    expectAllNamedAndReachable(&holder, "song colour and tag filter");
    // The popover comes into being with the click, so it cannot be walked along with the button
    // above.
    color->click();
    ASSERT_TRUE(color->popover());
    expectAllNamedAndReachable(color->popover(), "song colour popover");
    color->popover()->close();
}

TEST_F(AccessibleControls, TheLyricsTabAndTheSheetsItOpens)
{
    ConverterModel& model = harness.model();
    const selvy::Uuid id = model.jobs().list().front().id;
    model.jobs().updateJob(id, [](ConvertJob& job) {
        // These match the {Verse} and {Chorus} headings in the lane's text, and they come back in
        // the names "Note of Verse" and "Lyrics of Chorus". The chord [G] in the text leads to
        // "Insert chord G" in the same way.
        job.sectionNames = {"Verse", "Chorus"};
        SongText lane;
        lane.name = "Chords +LYRICS";
        lane.body = "{Verse}\n[G]Morning\n{Chorus}\n[C]Shine";
        SongText other;
        other.name = "Lyrics +LYRICS";
        job.textTracks = {lane, other};
    });
    // A local without a parent. The sheets it opens are fetched through the tab itself and closed
    // one after the other before the next is opened.
    LyricsTab tab(SongEditorTabContext{harness.editorServices(), id, [] {}}, {});
    tab.resize(1200, 700);
    const std::set<std::string> names = expectAllNamedAndReachable(&tab, "lyrics tab");
    EXPECT_EQ(tab.trackList()->accessibleName(), "Lyric lanes");
    for (const char* name : {"Add lane", "Remove lane", "Import", "Default lanes", "Track name", "Strip chords (lyrics only)",
                             "Time lyrics…", "Copy from", "Note of Verse", "Lyrics of Chorus", "Insert chord G", "Zoom in", "Fit",
                             "From PDF or text file…", "Add my default tracks"})
        EXPECT_TRUE(names.contains(name)) << name;

    tab.editDefaults();
    expectAllNamedAndReachable(tab.defaultsSheet(), "lyric defaults");
    tab.defaultsSheet()->close();

    selvy::charts::ParsedChart chart;
    chart.format = selvy::charts::ChartFormat::standard;
    chart.body = "{Verse}\n[G]Morning";
    chart.bpm = 72;
    // The chart's format decides which sheet opens. A standard chart leads to the import sheet,
    // which is waited for, and the song map further down leads to the section notes.
    tab.presentParsedChart(chart, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return tab.chartSheet() != nullptr; }));
    expectAllNamedAndReachable(tab.chartSheet(), "chart import sheet");
    // The help popup is a window of its own, so it is opened from the header and walked
    // separately.
    tab.chartSheet()->header()->showHelp();
    expectAllNamedAndReachable(tab.chartSheet()->header()->helpPopup(), "chart format help");
    tab.chartSheet()->header()->helpPopup()->close();
    tab.chartSheet()->reject();

    selvy::charts::ParsedChart map;
    map.format = selvy::charts::ChartFormat::songMap;
    map.sectionCues = {{"Verse", "soft"}};
    tab.presentParsedChart(map, std::nullopt);
    // No wait is used here, so the notes sheet has to exist when presentParsedChart returns.
    ASSERT_TRUE(tab.notesSheet());
    expectAllNamedAndReachable(tab.notesSheet(), "section notes sheet");
    tab.notesSheet()->reject();

    selvy::ui::ChartLyricsSheetDialog::Input input;
    // The same chart again, this time in a dialog built by hand and not by the tab. Its tasks go
    // to the global thread pool, hence the wait for the lanes to be read.
    input.chart = chart;
    input.onSongInfo = [](std::optional<double>, std::optional<std::string>, std::optional<std::string>) {};
    selvy::ui::ChartLyricsSheetDialog loopSheet(input, [](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); });
    ASSERT_TRUE(waitUntil([&] { return !loopSheet.readingLanes(); }));
    expectAllNamedAndReachable(&loopSheet, "chart lyrics sheet");
}

TEST_F(AccessibleControls, TheArrangementSheetAndItsEditingSheets)
{
    const selvy::test::ArrangeSong& song = selvy::test::arrangeSong();
    selvy::test::TempDir dir;
    // The fixture song is shared, so the sheet works on a copy in a temporary folder that goes
    // away with the test.
    const fs::path set = song.copyTo(dir.path());
    auto model = std::make_unique<ArrangementSheetModel>(set, songCardStore(*song.environment), true, *QThreadPool::globalInstance());
    // The player is real but its output is a fake, so the test needs no sound device.
    auto player = std::make_unique<preview::StemMixPlayer>(
        std::make_unique<testing::FakeAudioOutput>(std::make_shared<testing::FakeAudioOutput::State>()),
        preview::PlayerServices{.runInBackground = [](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); }});
    // Model and player are moved into the sheet. From here on they are reached only through it, as
    // sheet.model().
    SongArrangeSheet sheet(std::move(model), std::move(player), "Arranged", {}, harness.settings());
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return sheet.model().loaded() && !sheet.model().busy(); }));
    // AbleSet on and a click loop in place, so the loop controls and the seams are walked too.
    sheet.model().draftModel().setViaAbleSet(true);
    // Opens the add sheet for position 1 and then puts a click loop there. The wait below ends
    // when that sheet has closed, so the main sheet is walked on its own.
    sheet.model().sheets().onAdd(1);
    sheet.model().sheets().addClickLoop();
    ASSERT_TRUE(waitUntil([&] { return sheet.openSheet() == nullptr; }));
    QCoreApplication::processEvents();
    const std::set<std::string> names = expectAllNamedAndReachable(&sheet, "arrangement sheet");
    EXPECT_TRUE(names.contains("Arrangement name"));
    EXPECT_TRUE(names.contains("Seam before section 2"));

    // One round for each editing sheet: ask for it, wait until it is there, walk it, dismiss it,
    // wait until it is gone. The last wait matters, as the next round would otherwise find the old
    // sheet still open and walk that one.
    const auto walkSheet = [&](std::function<void(ArrangementEditSheets&)> open, const std::string& what) {
        open(sheet.model().sheets());
        ASSERT_TRUE(waitUntil([&] { return sheet.openSheet() != nullptr; })) << what;
        expectAllNamedAndReachable(sheet.openSheet(), what);
        // The trim popover is not a QDialog and so cannot be rejected; it is dismissed through the
        // model.
        if (auto* dialog = qobject_cast<QDialog*>(sheet.openSheet())) dialog->reject();
        else sheet.model().sheets().cancelTrim();
        ASSERT_TRUE(waitUntil([&] { return sheet.openSheet() == nullptr; })) << what;
    };
    walkSheet([](ArrangementEditSheets& m) { m.onAdd(0); }, "add-section sheet");
    // Section 1 is the click loop added above, and the first entry of its menu opens the loop's
    // sheet. For the ordinary section 0, in the last call below, the first entry opens the trim
    // popover.
    walkSheet([](ArrangementEditSheets& m) { m.runMenuEntry(1, m.sectionMenu(1)[0]); }, "click-loop sheet");
    walkSheet([](ArrangementEditSheets& m) { m.onSeam(1); }, "seam sheet");
    walkSheet([](ArrangementEditSheets& m) { m.onLoopCustom(0); }, "loop-count sheet");
    walkSheet([](ArrangementEditSheets& m) { m.runMenuEntry(0, m.sectionMenu(0)[0]); }, "trim popover");
}

TEST_F(AccessibleControls, TheSongEditorsTabs)
{
    harness.model().settings().controlTracks().setTrkClick(true);
    const ConvertJob& job = harness.model().jobs().list().front();
    // Goes by the editor's own list, so a tab added there is walked without a change to this test.
    // The host is made anew for each tab and takes the content with it when the round ends.
    for (const SongEditorTab& tab : songEditorTabs()) {
        QWidget host;
        host.resize(900, 560);
        QWidget* content = tab.make(SongEditorTabContext{harness.editorServices(), job.id, [] {}}, &host);
        content->resize(900, 560);
        // Boxes that open or fill later are walked open and filled.
        ASSERT_TRUE(waitUntil([&] { return harness.model().templatePads().clickPadsCache().has_value(); }));
        QCoreApplication::processEvents();
        // Present on some tabs only. Opened here because the walk would skip whatever a closed box
        // hides.
        if (auto* disclosure = content->findChild<QToolButton*>("noShiftToggle")) disclosure->click();
        if (auto* tracks = qobject_cast<ReturnsEditor*>(content)) {
            // Only this editor has stems to load, and its rows follow later, so the wait is not
            // asked of the other tabs.
            ASSERT_TRUE(waitUntil([&] { return tracks->stemsLoaded(); }));
            QCoreApplication::processEvents();
        }
        const std::set<std::string> names = expectAllNamedAndReachable(&host, tab.title.toStdString() + " tab");
        // The names below belong to one tab. The others have had the general check above and need
        // nothing more.
        if (tab.tag != 0) continue;
        for (const char* name : {"Title", "Tags", "Tags in the title locator", "Drum Rack", "Choose Folder…", "Stop the preview"})
            EXPECT_TRUE(names.contains(name)) << name;
    }
}


TEST_F(AccessibleControls, ThePlacesSheetAndTheStandAloneSectionNotes)
{
    PlacesService& places = harness.model().places();
    // The returns and the rule set next go to the active place, and the sheet is then expected to
    // show "Place: Church". One rule is enough to bring up the "Match (stem)" field.
    places.addPlace("Church");
    places.setActivePlaceReturns({{selvy::Uuid::random(), "TRACKS +G:TRACKS", 1005}, {selvy::Uuid::random(), "KEYS", 1003}});
    places.setActivePlaceRules({{selvy::Uuid::random(), "KEYS _", "KEYS"}});
    ReturnDefaultsSheet sheet(places);
    const std::set<std::string> names = expectAllNamedAndReachable(&sheet, "places sheet");
    for (const char* name : {"Place: Church", "Add Return", "Add Rule", "Return name", "Match (stem)", "Done"})
        EXPECT_TRUE(names.contains(name)) << name;

    const ConvertJob& job = harness.model().jobs().list().front();
    harness.model().jobs().updateJob(job.id, [](ConvertJob& song) { song.sectionNames = {"Intro", "Verse"}; });
    // Built directly over the jobs service and not through the Lyrics tab, so this is the sheet as
    // it stands without a chart behind it.
    SectionNotesSheet notes(harness.model().jobs(), job.id, false);
    EXPECT_TRUE(expectAllNamedAndReachable(&notes, "section notes").contains("Done"));
}

TEST_F(AccessibleControls, TheGuideLibraryViews)
{
    const fs::path library = harness.root() / "GuideUL";
    const fs::path packs = selvy::GuidePack::guideSamplesFolderURL(library);
    // The first two folders name a family, "Stock/English" or "Vendor/Male". "TAG 1" exists only
    // in the second, which is how the other tab is told apart further down.
    for (const char* file : {"Stock/English/MAIN/Verse.wav", "Stock/English/_Imported/Chorus.wav", "Vendor/Male/MAIN/VERSE 2.wav",
                             "Vendor/Male/MAIN/TAG 1.wav"})
        selvy::test::writeTone(packs / file, 16);
    // Declared before the sheet and the controls that use it, so it is destroyed after them;
    // waitForDone at the end lets their tasks finish while they still exist.
    QThreadPool pool;
    selvy::ui::CueLibrarySheet sheet(selvy::ui::CueLibraryModel::Places{std::nullopt, library}, "Stock/English", std::nullopt, {}, &pool);
    sheet.show();
    // Both conditions are needed: before loading has begun, "not loading" alone would already hold
    // with no families found.
    ASSERT_TRUE(waitUntil([&] { return !sheet.model().families().empty() && !sheet.model().loading(); }));
    std::set<std::string> names = expectAllNamedAndReachable(&sheet, "cue library");
    for (const char* name : {"New Family", "Add a Recording", "Search cues", "Only missing", "Listen to CHORUS", "Actions for VERSE 1",
                             "Add a recording of VERSE 1", "Done", "Delete Your Recording…", "Play a Different Recording"})
        EXPECT_TRUE(names.contains(name)) << name;
    // Moves to the tab for songs written in another family, whose controls were hidden during the
    // first walk.
    sheet.otherTabButton()->click();
    names = expectAllNamedAndReachable(&sheet, "cue library, other family");
    for (const char* name : {"Songs written in", "Recording that says TAG 1"}) EXPECT_TRUE(names.contains(name)) << name;

    selvy::ui::CueFamilyControls controls(library, packs, std::nullopt, {}, &pool);
    controls.setFamilies({"Stock/English", "Vendor/Male"});
    controls.setFamily("Stock/English");
    names = expectAllNamedAndReachable(&controls, "cue family controls");
    for (const char* name : {"Guide family", "Cue Library", "Order Cues", "Show the guide families", "Import Family", "From a Drum Rack…"})
        EXPECT_TRUE(names.contains(name)) << name;

    // Declared before the holder, so they are destroyed after the row. The row is handed a pointer
    // to the mutes and must not outlive them.
    std::map<std::string, std::string> families;
    std::map<std::string, int64_t> pitches;
    std::map<std::string, bool> mutes;
    QWidget holder;
    new selvy::ui::ClickPadControls(selvy::ui::ClickPadModel("Quarter", {"", {"Classic"}, {}}, families, pitches, &mutes), 80, &holder);
    names = expectAllNamedAndReachable(&holder, "click pad row");
    for (const char* name : {"Mute Quarter", "Click family for Quarter", "Pitch of Quarter in semitones"}) EXPECT_TRUE(names.contains(name)) << name;

    selvy::ui::GuideRackImportSheet rack(packs, library, {}, &pool);
    EXPECT_TRUE(expectAllNamedAndReachable(&rack, "guide rack import").contains("Choose Rack…"));
    selvy::ui::CueTextPrompt prompt(selvy::ui::CueTextPrompt::Field::cueName, "Name this cue", "Pick a known cue.", "", "Add");
    EXPECT_TRUE(expectAllNamedAndReachable(&prompt, "cue name prompt").contains("Cue name"));
    pool.waitForDone();
}

TEST_F(AccessibleControls, TheSectionsTabsClickImportAndCropSheet)
{
    const ConvertJob& job = harness.model().jobs().list().front();
    QWidget host;
    SectionsTab* tab = openSectionsTab(host, job.id, QSize(1200, 600));
    ASSERT_NE(tab, nullptr);

    const fs::path click = harness.root() / "Click.wav";
    selvy::fixtures::writeAudio(click, selvy::fixtures::clicks(4, selvy::TempoMap::constant(120)));
    SectionsClickImportPanel* panel = openClickImport(*tab);
    ASSERT_NE(panel, nullptr);
    // The panel shows its picker only once the file has been read, and the names "1/4 notes" and
    // "Apply" are looked for after that.
    tab->tools()->clickImport->chooseFile(click);
    ASSERT_TRUE(waitUntil([&] { return panel->picker() != nullptr; }));
    // Set before the walk, as the "BPM" field is expected along with normalizing to one tempo.
    tab->tools()->clickImport->setMode(sections::ClickTempoMode::normalize);
    std::set<std::string> names = expectAllNamedAndReachable(panel, "click import");
    for (const char* name : {"Choose the click file", "1/4 notes", "1/8 notes", "Normalize to one tempo", "BPM", "Listen with the band",
                             "The click file", "Apply", "Cancel"})
        EXPECT_TRUE(names.contains(name)) << name;
    // Dismissed through its own Cancel button, so the crop sheet that follows is walked with the
    // import out of the way.
    panel->findChild<QPushButton*>("clickImportCancel")->click();

    sections::CropSheet asked = sections::makeCropSheet(click, 1, 2, "VERSE", 4, 120, std::nullopt);
    // Built over the crop tools of the live tab, so the tab and its host have to stay alive until
    // the sheet is gone.
    SectionsCropSheet sheet(asked, *tab->tools()->crop, {});
    names = expectAllNamedAndReachable(&sheet, "crop sheet");
    for (const char* name : {"Cancel", "Use crop", "Trim silence", "Play"}) EXPECT_TRUE(names.contains(name)) << name;
    // The sheet is a local, so its loading is brought to an end before it is destroyed.
    ASSERT_TRUE(waitUntil([&] { return sheet.loaded(); }));
}

TEST_F(AccessibleControls, TheSectionsTabsSectionRows)
{
    const ConvertJob& job = harness.model().jobs().list().front();
    QWidget host;
    SectionsTab* tab = openSectionsTab(host, job.id, QSize(1200, 700));
    ASSERT_NE(tab, nullptr);
    // The four lists run in step, one entry for each section: "Verse" is at index 1, starts at
    // beat 8 and has an empty note and color. They are set in a single edit, so no redraw sees
    // them at different lengths.
    tab->controller().edit([](ConvertJob& song) {
        song.sectionNames = {"Intro", "Verse"};
        song.sectionBeats = {0, 8};
        song.sectionNotes = {"", ""};
        song.sectionColors = {"", ""};
    });
    QCoreApplication::processEvents();
    const std::set<std::string> names = expectAllNamedAndReachable(&host, "Sections tab section rows");
    for (const char* name : {"Color of section 1", "Color of section 2"}) EXPECT_TRUE(names.contains(name)) << name;
}

TEST_F(AccessibleControls, TheSectionsTabsLaneRowsAndTheirAddMenus)
{
    const ConvertJob& job = harness.model().jobs().list().front();
    QWidget host;
    SectionsTab* tab = openSectionsTab(host, job.id, QSize(1200, 700));
    ASSERT_NE(tab, nullptr);
    // A lane without cues is enough, as the row's own controls carry the lane's name: "Select the
    // Lights lane", "Delete the Lights lane".
    tab->controller().edit([](ConvertJob& song) { song.customLanes = {CustomLaneModel{selvy::Uuid::random(), "Lights", {}}}; });
    // Gives "From library" something to list; the entry's name, "Swell", is looked for among the
    // menu items.
    harness.model().laneDefaults().setCommandLibrary({CommandDef{selvy::Uuid::random(), "Swell", std::nullopt}});
    QCoreApplication::processEvents();
    // The menus are filled as they open: walked filled.
    for (const char* button : {"sectionsLaneAddCue", "sectionsAddLane"}) {
        auto* opens = tab->findChild<QToolButton*>(button);
        ASSERT_TRUE(opens && opens->menu()) << button;
        // Emitting the signal by hand fills the menu without putting it on the screen. walkWindow
        // then reads the actions that are in it.
        emit opens->menu()->aboutToShow();
    }
    const std::set<std::string> names = expectAllNamedAndReachable(&host, "Sections tab lane rows");
    // Note 60 is written as C3 in this menu, with two spaces before the number, and the comparison
    // is exact.
    for (const char* name : {"Select the Lights lane", "Lane name", "Add cue to the Lights lane", "Delete the Lights lane", "Add lane",
                             "Library…", "Note", "CC…", "OSC…", "From library", "Swell", "C3  (60)", "Blank cue", "Blank lane", "Edit defaults…"})
        EXPECT_TRUE(names.contains(name)) << name;
}

TEST_F(AccessibleControls, TheSectionsTabsGuideLaneRowsAndCountInOption)
{
    const ConvertJob& job = harness.model().jobs().list().front();
    QWidget host;
    SectionsTab* tab = openSectionsTab(host, job.id, QSize(1200, 700));
    ASSERT_NE(tab, nullptr);
    // AbleSet Cues with both guide lanes: every guide row shows, and the count-in option.
    tab->controller().edit([](ConvertJob& song) {
        // The raw value is stored as a number, so the enum is cast. The mode and the two switches
        // go in together, and the rows are rebuilt once afterwards.
        song.guideModeRaw = static_cast<int64_t>(GuideMode::cues);
        song.loopGuideOn = true;
        song.jumpGuideOn = true;
    });
    QCoreApplication::processEvents();
    for (const char* button : {"sectionsLoopGuideLaneAddCue", "sectionsJumpGuideLaneAddCue"}) {
        auto* opens = tab->findChild<QToolButton*>(button);
        ASSERT_TRUE(opens && opens->menu()) << button;
        // The two guide lanes have separate menus, so each has to be filled for its items to be
        // walked.
        emit opens->menu()->aboutToShow();
    }
    const std::set<std::string> names = expectAllNamedAndReachable(&host, "Sections tab guide lane rows");
    for (const char* name : {"Select the guide lane", "Select the Loop Guide lane", "Select the Jump Guide lane",
                             "Remove the Loop Guide lane from this song. Its cues are kept if you add it back.",
                             "Remove the Jump Guide lane from this song. Its cues are kept if you add it back.",
                             "Disable section cues for AbleSet Cues plugin", "CHORUS"})
        EXPECT_TRUE(names.contains(name)) << name;
}

TEST_F(AccessibleControls, TheSectionsTabOfAStemFolderSongWithItsCountInAndImports)
{
    // The first download's stems as a folder of stems, with the count-in on.
    ConvertJob song;
    // Made by hand and not by a scan, and marked as loaded, since no background step is going to
    // load it.
    song.isManual = true;
    song.loaded = true;
    song.sourceFolder = harness.model().jobs().list().front().stemsFolderPath();
    song.meta.bpm = 120;
    song.meta.timeSig = "4:4";
    song.countInOn = true;
    song.sectionNames = {"VERSE"};
    song.sectionBeats = {0};
    std::vector<ConvertJob> jobs = harness.model().jobs().list();
    // Adds a copy, which has the same id, so song.id still finds the job after the list has been
    // handed over.
    jobs.push_back(song);
    harness.model().jobs().setJobs(std::move(jobs));
    QWidget host;
    SectionsTab* tab = openSectionsTab(host, song.id, QSize(1200, 700));
    ASSERT_NE(tab, nullptr);
    QCoreApplication::processEvents();
    const std::set<std::string> names = expectAllNamedAndReachable(&host, "Sections tab of a stem-folder song");
    // A combo box reads out as its choice here: the bars picker as "1 bar".
    for (const char* name : {"Count-in", "1 bar", "Count-in before the song", "Import tempo / click", "Import guide", "Rescan guide",
                             "Guide cue family", "Zoom", "Follow the playhead", "Play the click", "Play the guide"})
        EXPECT_TRUE(names.contains(name)) << name;
}

TEST_F(AccessibleControls, TheCuePaletteWithACueSelectedAndTheVoiceReport)
{
    // Declared outside the block so that it outlives the palette, and used again for the voice
    // report below.
    QThreadPool workers;
    {
        CuePaletteEditor palette({&harness.model().soundLibrary(), &workers});
        const auto& first = palette.editor().groups().at(0);
        // The second cue of the first group: it has a neighbor above it, which gives "Move cue up"
        // somewhere to go.
        QWidget* row = palette.cueRow(first.cues.at(1), first.id);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus) << "a cue row is selected from the keyboard";
        // Space selects the row, and the controls for a selected cue, such as "Move to", are there
        // to be walked only after that.
        QTest::keyClick(row, Qt::Key_Space);
        QCoreApplication::processEvents();
        const std::set<std::string> names = expectAllNamedAndReachable(&palette, "cue palette");
        const std::string group = first.name;
        for (const std::string& name : {std::string("Reset to Default"), std::string("Done"), std::string("Add group"), std::string("Group name"),
                                       "Color of group " + group, "Move group " + group + " up", "Move group " + group + " down",
                                       "Delete group " + group, std::string("Move cue up"), std::string("Move cue down"), std::string("Move to")})
            EXPECT_TRUE(names.contains(name)) << name;
        // Lets background work end while the palette still exists; the closing brace then destroys
        // it.
        workers.waitForDone();
    }

    BatchOutcome outcome;
    outcome.kind = BatchKind::toCues;
    BatchSongResult done{{"/l/A", "/l/A/A.als", "A"}, BatchSongResult::Status::done, {}, {}, {}, false};
    // One cue that found a recording and one that did not. Each gets a "Recording for" control,
    // and "Add WAV for TAG" is looked for on the missing one.
    done.cues.recordingByCue = {{"CHORUS", "Chorus"}};
    done.cues.missingCues = {"TAG"};
    outcome.results = {done};
    CuesReportSession::Services services;
    services.workers = &workers;
    services.userLibrary = [this] { return harness.userLibrary(); };
    // Unlike the results sheet walked earlier, this one is given a report and services, so it has
    // a voice report with a session of its own.
    BatchResultsSheet sheet(outcome, librarytexts::cuesReport(outcome, "Anna", false), nullptr, services);
    ASSERT_TRUE(sheet.voiceReport());
    // The session works on the pool, and its rows are complete only when it has stopped.
    ASSERT_TRUE(waitUntil([&] { return !sheet.voiceReport()->session().working(); }));
    QCoreApplication::processEvents();
    const std::set<std::string> names = expectAllNamedAndReachable(&sheet, "voice report");
    for (const char* name : {"Recording for CHORUS", "Recording for TAG", "Add WAV for TAG", "Done"}) EXPECT_TRUE(names.contains(name)) << name;
}

TEST_F(AccessibleControls, TheSectionsTabsClipMenusRenameAlertAndGuideLaneRow)
{
    const ConvertJob& job = harness.model().jobs().list().front();
    QWidget host;
    SectionsTab* tab = openSectionsTab(host, job.id, QSize(1200, 600));
    ASSERT_NE(tab, nullptr);
    CustomLaneModel lane;
    lane.name = "LIGHTS";
    MidiMsg note;
    note.number = 60;
    note.value = 100;
    note.lengthBeats = 4;
    // The id is made here and kept, since the menus and the rename alert below find the clip by
    // lane id and clip id together.
    const CustomSpot clip{selvy::Uuid::random(), storedBeat(1), "Hit", note};
    lane.spots = {clip};
    const ManualCue jumpCue{selvy::Uuid::random(), storedBeat(8), "CHORUS"};
    // The lane and the cue are in the song before the menus are made, because each menu is built
    // for an item that has to be found there.
    tab->controller().edit([&](ConvertJob& song) {
        song.customLanes = {lane};
        song.jumpGuideCues = {jumpCue};
    });
    harness.model().laneDefaults().setCommandLibrary({CommandDef{selvy::Uuid::random(), "/global/play", std::nullopt}});

    // The menus walked item by item, submenus included, held by a plain widget.
    QWidget menus;
    for (QMenu* menu : {makeClipMenu(*tab, sections::SpotRef{lane.id, clip.id}), makeCustomLaneMenu(*tab, lane.id),
                        makeGuideLaneCueMenu(*tab, sections::LaneSel::Kind::jumpGuide, jumpCue.id)}) {
        ASSERT_NE(menu, nullptr);
        // walkWindow finds menus by their parent, so each is placed under the holder, which then
        // also deletes it. The Popup flag is passed again because setParent without flags would
        // turn the menu into a plain child widget.
        menu->setParent(&menus, Qt::Popup);
    }
    std::set<std::string> names = expectAllNamedAndReachable(&menus, "clip and lane menus");
    for (const char* name : {"Rename…", "Set", "Note", "CC…", "OSC…", "Clear MIDI", "Change to", "Save to library", "Delete clip",
                             "Select this lane", "From library", "Blank cue", "C3  (60)", "/global/play", "Delete cue", "PRE-CHORUS"})
        EXPECT_TRUE(names.contains(name)) << name;

    // The alert is opened for the same clip, and rejecting it below leaves the name "Hit" as it
    // was.
    SectionsRenameClip* alert = openRenameClip(*tab, sections::SpotRef{lane.id, clip.id});
    names = expectAllNamedAndReachable(alert, "rename clip");
    for (const char* name : {"Name", "Cancel", "Rename"}) EXPECT_TRUE(names.contains(name)) << name;
    alert->reject();

    QWidget* row = tab->laneRows().guideRow();
    ASSERT_NE(row, nullptr);
    // The walk leaves out anything invisible, so a hidden row would give an empty result and pass
    // the general check. This assertion makes that a failure.
    ASSERT_TRUE(row->isVisible());
    auto* addToGuide = row->findChild<QToolButton*>("sectionsGuideLaneAddCue");
    ASSERT_TRUE(addToGuide && addToGuide->menu());
    emit addToGuide->menu()->aboutToShow();
    names = expectAllNamedAndReachable(row, "guide lane row");
    for (const char* name : {"Select the guide lane", "Add cue to the guide lane", "COUNTIN 4/4", "ONE"}) EXPECT_TRUE(names.contains(name)) << name;
}

TEST_F(AccessibleControls, TheGuideCuesSheetAndItsDrumRackReorder)
{
    auto* settings = qobject_cast<SettingsWindow*>(shell->openWindow("settings"));
    ASSERT_TRUE(settings);
    // The place of the User Library is worked out after the window has opened, and the pad map is
    // asked for only once it is known.
    ASSERT_TRUE(waitUntil([&] { return settings->userLibraryPlace().has_value(); }));
    settings->openPadMap();
    PadMapSheet* padMap = settings->padMap();
    ASSERT_TRUE(padMap);
    // The sheet fills in the background, so both the walk and the reorder sheet wait for it.
    ASSERT_TRUE(waitUntil([&] { return !padMap->loading(); }));
    expectAllNamedAndReachable(padMap, "guide cues sheet");

    RackReorderSheet* reorder = padMap->openRackReorder();
    ASSERT_TRUE(reorder);
    ASSERT_TRUE(waitUntil([&] { return reorder->loaded(); }));
    const std::set<std::string> names = expectAllNamedAndReachable(reorder, "drum rack reorder");
    for (const char* name : {"Cancel", "Apply\u2026"}) EXPECT_TRUE(names.contains(name)) << name;
    // Closed from the inside out: the reorder sheet, the pad map that opened it, and then the
    // window under both.
    reorder->reject();
    padMap->reject();
    settings->close();
}

}  // namespace
}  // namespace kestrova
