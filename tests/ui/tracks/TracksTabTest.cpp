// The Song Editor's Tracks and Section Notes tabs and the places sheet, built as the editor
// builds them through the tab list, over the real model: each control writes the job or the
// places at once, the lines join every stem to the return row it really goes to, and none of
// the file work they ask for runs on the window's thread.
#include "ui/AccessibleActions.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/TypeKeyByKey.h"
#include "tracks/views/ReturnDefaultsSheet.h"
#include "tracks/views/ReturnsEditor.h"
#include "tracks/views/SectionNotesSheet.h"
#include "editor/views/SongEditorTabs.h"
#include "common/views/SwatchPicker.h"
#include "model/ModelHarness.h"
#include "defaults/PlacesService.h"
#include "tracks/ReturnsEdits.h"
#include "support/ParamNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <ostream>

namespace kestrova {

namespace trackstabui {

namespace fs = std::filesystem;
using testing::waitUntil;

// Drives one song in the harness's model through one editor tab at a time, shown in a plain host
// widget. A test works the tab's real controls, then reads the result back through job() or
// places(). openTab has to run before job(), because it sets the id that job() looks up. Widgets
// are found by object name: first the row, keyed like "stemRow:Bass", then the control inside it.
// Where a change reaches the rows or lines through the event loop, the test pumps events or waits
// before looking again.
class TracksTabFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The places are stored on a queue, as the app stores its settings.
        harness.queueSaves(true);
        harness.start();
    }
    void TearDown() override
    {
        // The widgets go while the model they work on is still alive, and before the two waits.
        // Left to member destruction, they would outlast the draining of both pools.
        host.reset();
        harness.model().backgroundWork().waitForDone();
        harness.model().fileWork().waitForDone();
    }

    ConverterModel& model() { return harness.model(); }
    PlacesService& places() { return model().places(); }
    // Looks the song up afresh on each call, so a test sees what the last key or click stored. It
    // dereferences the result, so a song must have been opened first.
    const ConvertJob& job() { return *model().jobs().job(jobID); }

    /// A stem-folder song with its own click and guide and two returns; Keys 1 goes to "pads".
    ConvertJob song()
    {
        ConvertJob made;
        made.isManual = true;
        made.sourceFolder = harness.root() / "Stems";
        made.stems = {"Bass", "Keys 1", "Pads", "Click", "Guide"};
        made.returns = {{selvy::Uuid::random(), "TRACKS +G:TRACKS", 1005}, {selvy::Uuid::random(), "PADS", 1003}};
        // Only Keys 1 has an entry. A stem without one goes to the first return, even Pads, whose
        // name resembles the return PADS.
        made.trackReturns = {{"Keys 1", "pads"}};
        made.meta.title = "Harbor";
        made.sectionNames = {"Intro", "Verse", "Chorus"};
        // Paired with sectionNames by index: Verse starts at beat 16 and Chorus at beat 32.
        made.sectionBeats = {0, 16, 32};
        return made;
    }

    /// Church: TRACKS and KEYS, keys and pads to KEYS.
    selvy::Uuid addChurch()
    {
        // The new place becomes the active one, so the two setters below and the returned id all
        // mean Church.
        places().addPlace("Church");
        places().setActivePlaceReturns({{selvy::Uuid::random(), "TRACKS +G:TRACKS", 1005}, {selvy::Uuid::random(), "KEYS", 1003}});
        // "KEYS _" catches Keys 1. The second rule spells its return "keys", yet applying it
        // stores the return's own spelling, "KEYS".
        places().setActivePlaceRules({{selvy::Uuid::random(), "KEYS _", "KEYS"}, {selvy::Uuid::random(), "PADS", "keys"}});
        return places().activePlace().id;
    }

    // Puts the song alone in the model, finds the tab by its tag in the editor's own list and
    // makes it inside a fresh host. Returns null, with a failure recorded, when no tab has that
    // tag.
    QWidget* openTab(int tag, ConvertJob made, std::function<void()> renameDefaults = [] {})
    {
        // Read before the next line moves the song away.
        jobID = made.id;
        model().jobs().setJobs({std::move(made)});
        const std::vector<SongEditorTab> tabs = songEditorTabs();
        const auto entry = std::find_if(tabs.begin(), tabs.end(), [&](const SongEditorTab& listed) { return listed.tag == tag; });
        EXPECT_NE(entry, tabs.end());
        // EXPECT_NE records the failure but carries on, and the end iterator must not be
        // dereferenced below.
        if (entry == tabs.end()) return nullptr;
        // Replacing the host also destroys a tab opened earlier as its child.
        host = std::make_unique<QWidget>();
        host->resize(1000, 600);
        QWidget* made_ = entry->make(SongEditorTabContext{harness.editorServices(), jobID, [] {}, std::move(renameDefaults)}, host.get());
        made_->resize(1000, 600);
        host->show();
        return made_;
    }

    // A song without stems stands for "use song()", so a stemless song cannot be opened through
    // here. It returns only after the editor reports its stems loaded and pending events have run,
    // so that the tests can search the stem rows straight away.
    ReturnsEditor& openTracks(ConvertJob made = {})
    {
        if (made.stems.empty()) made = song();
        auto* editor = qobject_cast<ReturnsEditor*>(openTab(2, std::move(made)));
        EXPECT_TRUE(editor);
        EXPECT_TRUE(waitUntil([&] { return editor->stemsLoaded(); }));
        QCoreApplication::processEvents();
        return *editor;
    }

    // Null when no widget has that name.
    QWidget* row(QWidget* root, const std::string& name) { return root->findChild<QWidget*>(QString::fromStdString(name)); }
    template <class T>
    T* in(QWidget* root, const std::string& rowName, const char* name)
    {
        // The search goes by row first because controls in different rows share names such as
        // "mute" and "color". Null comes back when either the row or the control is not found.
        QWidget* found = row(root, rowName);
        return found ? found->findChild<T*>(name) : nullptr;
    }

    // Declared before host, so it is destroyed after it: members go in reverse order, and the
    // widgets use this model.
    testing::ModelHarness harness{"tracks-ui"};
    selvy::Uuid jobID;
    std::unique_ptr<QWidget> host;
};

TEST_F(TracksTabFlow, TheListOffersTracksAndSectionNotes)
{
    // Keyed by tag, so the order of the list does not matter. A tag that is not listed reads as a
    // pair of empty strings and fails the comparison.
    std::map<int, std::pair<QString, QString>> listed;
    for (const SongEditorTab& tab : songEditorTabs()) listed[tab.tag] = {tab.title, tab.symbol};
    EXPECT_EQ(listed[2], (std::pair<QString, QString>{"Tracks", "slider.horizontal.3"}));
    EXPECT_EQ(listed[5], (std::pair<QString, QString>{"Section Notes", "quote.bubble"}));
}

TEST_F(TracksTabFlow, StemRowsWriteNamesMutesAndColours)
{
    ReturnsEditor& editor = openTracks();
    auto* name = in<QLineEdit>(&editor, "stemRow:Bass", "trackName");
    ASSERT_TRUE(name);
    QTest::keyClicks(name, "Low End");
    EXPECT_EQ(job().trackRenames.at("Bass"), "Low End");
    // Selecting everything makes the first key replace the old text instead of adding to it.
    name->selectAll();
    QTest::keyClicks(name, "Bass");
    EXPECT_FALSE(job().trackRenames.count("Bass")) << "its own name keeps no entry";
    name->selectAll();
    QTest::keyClicks(name, "  ");
    EXPECT_FALSE(job().trackRenames.count("Bass")) << "blanks keep no entry";

    auto* mute = in<QToolButton>(&editor, "stemRow:Bass", "mute");
    mute->click();
    EXPECT_EQ(job().mutedStems, (std::set<std::string>{"Bass"}));
    EXPECT_EQ(mute->toolTip(), "Muted in Live. Click to unmute.");
    mute->click();
    EXPECT_FALSE(job().mutedStems.has_value()) << "unmuting the last stem stores none";

    EXPECT_FALSE(job().trackColors.has_value()) << "showing the default colours picks none";
    auto* swatch = in<AbletonSwatchButton>(&editor, "stemRow:Bass", "color");
    // The click opens the colour grid, which is checked before it is used.
    swatch->click();
    ASSERT_TRUE(swatch->grid());
    // Clicks the middle of cell 21; the cell's index is the very value the song stores for Bass.
    QTest::mouseClick(swatch->grid(), Qt::LeftButton, {}, swatch->grid()->cellRect(21).center());
    EXPECT_EQ(job().trackColors, (std::map<std::string, int64_t>{{"Bass", 21}}));
}

TEST_F(TracksTabFlow, TheSongsOwnClickCanBeLeftOut)
{
    // Set before the tab opens, so the Click row is muted from the start although the song itself
    // mutes nothing.
    model().settings().controlTracks().setTrkClick(true);
    ReturnsEditor& editor = openTracks();
    auto* kept = in<QCheckBox>(&editor, "controlRow:Click", "kept");
    auto* mute = in<QToolButton>(&editor, "controlRow:Click", "mute");
    ASSERT_TRUE(kept && mute);
    EXPECT_TRUE(kept->isChecked());
    EXPECT_TRUE(mute->property("muted").toBool()) << "the system's own click mutes the song's";
    // The colour the swatch shows while the song holds none for Click.
    EXPECT_EQ(in<AbletonSwatchButton>(&editor, "controlRow:Click", "color")->hex(), "3C3C3C");
    QStringList texts;
    for (QLabel* label : editor.findChild<QWidget*>("clickAndGuide")->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("The song's own click and guide files, on the top of its group, black unless you pick a color. Uncheck one "
                               "to leave it out."));
    kept->click();
    // The choice has two stored states: false leaves the stem out, and no value keeps it. Checking
    // the box again clears the value instead of storing true.
    EXPECT_EQ(job().keepClickStem, false);
    EXPECT_FALSE(mute->isEnabled());
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(row(&editor, "controlRow:Click")->graphicsEffect());
    ASSERT_TRUE(fade);
    // The row stays in place, dimmed, so that the stem can be taken back.
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.6);
    kept->click();
    EXPECT_FALSE(job().keepClickStem.has_value());
    // A screen reader's Toggle leaves it out and keeps it again, as the click does.
    testing::toggleAccessibly(kept);
    EXPECT_EQ(job().keepClickStem, false);
    EXPECT_FALSE(mute->isEnabled());
    testing::toggleAccessibly(kept);
    EXPECT_FALSE(job().keepClickStem.has_value());
    EXPECT_TRUE(kept->isChecked());
}

TEST_F(TracksTabFlow, ReturnsAddRenameAndRemoveWithTheStemsFollowing)
{
    ReturnsEditor& editor = openTracks();
    // Rows are keyed by the return's id, so this row can still be found after its name changes.
    const selvy::Uuid pads = job().returns[1].id;
    EXPECT_EQ(in<QToolButton>(&editor, "stemRow:Keys 1", "stemReturn")->text(), "pads");

    editor.findChild<QToolButton*>("addReturn")->click();
    // Numbered by position: the song had two returns, so the new one is the third.
    EXPECT_EQ(job().returns.back().name, "Return 3");
    EXPECT_EQ(job().returns.back().outputCode, 1005);
    // Lets the editor catch up with the added return before its rows are searched.
    QCoreApplication::processEvents();

    auto* name = in<QLineEdit>(&editor, "returnRow:" + pads.text(), "returnName");
    ASSERT_TRUE(name);
    name->selectAll();
    QTest::keyClicks(name, "Keys");
    // Keys 1 held "pads" while the return was called "PADS". The rename took it along all the
    // same, so the match between a return and its stems ignores case here.
    EXPECT_EQ(job().trackReturns.at("Keys 1"), "Keys");

    in<QToolButton>(&editor, "returnRow:" + pads.text(), "removeReturn")->click();
    QCoreApplication::processEvents();
    // The stem of a removed return is sent to the first return, and its entry is rewritten to say
    // so. Keeping "Keys" would leave it naming a return the song no longer has.
    EXPECT_EQ(job().trackReturns.at("Keys 1"), "TRACKS +G:TRACKS");
    EXPECT_EQ(in<QToolButton>(&editor, "stemRow:Keys 1", "stemReturn")->text(), "TRACKS +G:TRACKS");
}

TEST_F(TracksTabFlow, LinesJoinEachStemToTheReturnRowOfExactlyItsReturnName)
{
    ReturnsEditor& editor = openTracks();
    // Bass and Pads go to the first return; Keys 1's "pads" is PADS to its menu but names no
    // return exactly, so it has no line.
    ASSERT_TRUE(waitUntil([&] { return editor.overlay()->lines().size() == 2; })) << "Bass, Pads";
    EXPECT_EQ(in<QToolButton>(&editor, "stemRow:Keys 1", "stemReturn")->text(), "pads");
    for (const ReturnsEdits::RouteLine& line : editor.overlay()->lines()) EXPECT_NE(line.stem, "Keys 1");

    // Sent to PADS from its menu, Keys 1 gets its line, ending on the PADS row.
    QMenu* keysMenu = in<QToolButton>(&editor, "stemRow:Keys 1", "stemReturn")->menu();
    // One action for each of the song's two returns, in their order, so index 1 is PADS.
    ASSERT_EQ(keysMenu->actions().size(), 2);
    keysMenu->actions()[1]->trigger();
    ASSERT_TRUE(waitUntil([&] { return editor.overlay()->lines().size() == 3; }));
    const selvy::Uuid pads = job().returns[1].id;
    QWidget* padsRow = row(&editor, "returnRow:" + pads.text());
    QWidget* canvas = editor.findChild<QWidget*>("returnsCanvas");
    // The row's rectangle in the canvas's coordinates, the ones the line ends are compared in.
    const QRect target(padsRow->mapTo(canvas, QPoint(0, 0)), padsRow->size());
    // Without this flag the loop would pass when Keys 1 has no line at all.
    bool keys = false;
    for (const ReturnsEdits::RouteLine& line : editor.overlay()->lines()) {
        if (line.stem != "Keys 1") continue;
        keys = true;
        EXPECT_DOUBLE_EQ(line.end.x(), target.left());
        // The centre is taken in floating point because QRect::center() rounds to whole pixels.
        // For a row 25 pixels high at y 0, QRect gives 12 and QRectF gives 12.5.
        EXPECT_DOUBLE_EQ(line.end.y(), QRectF(target).center().y());
    }
    EXPECT_TRUE(keys);
    // The window grows: the lines follow their rows.
    const auto before = editor.overlay()->lines();
    host->resize(1300, 800);
    // openTab sizes the tab itself and gives the host no layout, so the tab is resized here along
    // with its window.
    editor.resize(1300, 800);
    // The lines change only after the new layout, so the row is measured again once they differ
    // from the ones kept above.
    ASSERT_TRUE(waitUntil([&] { return editor.overlay()->lines() != before; }));
    const QRect moved(padsRow->mapTo(canvas, QPoint(0, 0)), padsRow->size());
    for (const ReturnsEdits::RouteLine& line : editor.overlay()->lines())
        if (line.stem == "Keys 1") {
            EXPECT_DOUBLE_EQ(line.end.x(), moved.left());
        }
}

TEST_F(TracksTabFlow, TheReturnPickersAndTheirLinesStandInOneColumnWhateverTheyName)
{
    // "pads" beside "TRACKS +G:TRACKS": names of very different widths.
    ReturnsEditor& editor = openTracks();
    ASSERT_TRUE(waitUntil([&] { return editor.overlay()->lines().size() == 2; })) << "Bass, Pads";
    // Sets drop duplicates, so a size of 1 means that all the pickers agree.
    std::set<int> lefts, widths;
    for (const char* stem : {"stemRow:Bass", "stemRow:Keys 1", "stemRow:Pads"}) {
        auto* picker = in<QToolButton>(&editor, stem, "stemReturn");
        ASSERT_TRUE(picker) << stem;
        lefts.insert(picker->mapTo(&editor, QPoint(0, 0)).x());
        widths.insert(picker->width());
    }
    EXPECT_EQ(lefts.size(), 1u);
    EXPECT_EQ(widths.size(), 1u) << "each picker as wide as the longest return name, not as its own";
    std::set<double> starts;
    // Only Bass and Pads have lines here, so this compares two starting points.
    for (const ReturnsEdits::RouteLine& line : editor.overlay()->lines()) starts.insert(line.start.x());
    EXPECT_EQ(starts.size(), 1u) << "every line leaves its stem from the same column";
}

TEST_F(TracksTabFlow, ApplyReturnRulesPutsAPlaceOnTheSong)
{
    // Added before the tab opens, and active from then on, so the button names Church at once.
    const selvy::Uuid church = addChurch();
    ReturnsEditor& editor = openTracks();
    auto* apply = editor.findChild<QToolButton*>("applyReturnRules");
    EXPECT_EQ(apply->text(), "Apply Return Rules: Church");
    EXPECT_EQ(apply->toolTip(), "Replace this song's returns with Church's and send each track where its rules say. The arrow picks another place.");
    QStringList items;
    for (QAction* action : apply->menu()->actions()) items << action->text();
    // The empty text is the menu's separator.
    EXPECT_EQ(items, (QStringList{"Main", "Church", "", "Edit Return Rules…"}));

    apply->click();
    // Church also has two returns, so the count alone proves little; the name on the next line
    // shows that PADS was replaced.
    EXPECT_EQ(job().returns.size(), 2u);
    EXPECT_EQ(job().returns[1].name, "KEYS");
    EXPECT_EQ(job().trackReturns.at("Keys 1"), "KEYS");
    EXPECT_EQ(job().trackReturns.at("Pads"), "KEYS");
    // No rule matches Bass, so it gets the first return, and that choice is written out as an
    // entry of its own.
    EXPECT_EQ(job().trackReturns.at("Bass"), "TRACKS +G:TRACKS");

    // Main from the arrow applies Main and makes it the active place.
    apply->menu()->actions()[0]->trigger();
    // Main has a single return, so going from two to one shows that the returns are replaced and
    // not added to.
    EXPECT_EQ(job().returns.size(), 1u);
    EXPECT_NE(places().activePlace().id, church);
    EXPECT_EQ(apply->text(), "Apply Return Rules: Main");
}

TEST_F(TracksTabFlow, ThePlacesSheetAddsRenamesDeletesAndEditsReturnsAndRules)
{
    ReturnsEditor& editor = openTracks();
    editor.findChild<QToolButton*>("returnRules")->click();
    ReturnDefaultsSheet* sheet = editor.placesSheet();
    ASSERT_TRUE(sheet);
    auto* menu = sheet->findChild<QToolButton*>("placeMenu");
    QStringList items;
    for (QAction* action : menu->menu()->actions()) items << action->text();
    EXPECT_EQ(items, (QStringList{"Main", "", "Add a Place…", "Rename \u201cMain\u201d…"})) << "no delete with one place";

    // The prompt does not block: askName returns with it open, and the test fills it in and
    // accepts it.
    sheet->askName(ReturnDefaultsSheet::Naming::newPlace);
    ASSERT_TRUE(sheet->namePrompt());
    EXPECT_EQ(sheet->namePrompt()->windowTitle(), "Add a place you play");
    // The blanks around the name are trimmed before it is stored.
    sheet->namePrompt()->setTextValue("  Church ");
    sheet->namePrompt()->accept();
    EXPECT_EQ(places().activePlace().name, "Church");
    EXPECT_EQ(menu->text(), "Church");

    QStringList texts;
    for (QLabel* label : sheet->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("New songs get Church's returns. On a song's Tracks tab, Apply Return Rules puts any place's on it."));

    sheet->askName(ReturnDefaultsSheet::Naming::rename);
    EXPECT_EQ(sheet->namePrompt()->windowTitle(), "Rename");
    EXPECT_EQ(sheet->namePrompt()->labelText(), "") << "the rename prompt has no message";
    sheet->namePrompt()->setTextValue("Chapel");
    sheet->namePrompt()->accept();
    EXPECT_EQ(places().activePlace().name, "Chapel");

    // A return and a rule sending keys to it; renaming the return leaves the rule naming the old
    // name, which the rule's menu then shows as no choice.
    sheet->findChild<QToolButton*>("addPlaceReturn")->click();
    // The place already had one return, so the added one is the second.
    EXPECT_EQ(places().activePlace().returns.back().name, "Return 2");
    sheet->findChild<QToolButton*>("addRule")->click();
    auto* pattern = sheet->findChild<QLineEdit*>("rulePattern");
    auto* target = sheet->findChild<QComboBox*>("ruleReturn");
    ASSERT_TRUE(pattern && target);
    // A new rule names no return yet, which the menu shows as a dash in its first entry.
    EXPECT_EQ(target->currentText(), "\u2014");
    QTest::keyClicks(pattern, "KEYS _");
    // Index 0 is the dash and index 1 the place's first return, so index 2 is "Return 2".
    target->setCurrentIndex(2);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // sends the signal itself.
    emit target->activated(2);
    EXPECT_EQ(places().activePlace().rules[0].pattern, "KEYS _");
    EXPECT_EQ(places().activePlace().rules[0].replacement, "Return 2");
    // Taken before the rename, because the return's row is found by its id.
    const selvy::Uuid added = places().activePlace().returns.back().id;
    auto* returnName = in<QLineEdit>(sheet, "placeReturn:" + added.text(), "returnName");
    returnName->selectAll();
    QTest::keyClicks(returnName, "KEYS");
    EXPECT_EQ(places().activePlace().returns.back().name, "KEYS");
    EXPECT_EQ(places().activePlace().rules[0].replacement, "Return 2");
    // The rule still says "Return 2", which is no longer in the list, so nothing is selected. The
    // dash would claim that the rule names no return.
    EXPECT_EQ(target->currentIndex(), -1);

    sheet->askDelete();
    ASSERT_TRUE(sheet->deletePrompt());
    EXPECT_EQ(sheet->deletePrompt()->text(), "Delete \u201cChapel\u201d?");
    EXPECT_EQ(sheet->deletePrompt()->informativeText(), "Its returns and routing rules. Songs already made keep theirs.");
    for (QAbstractButton* button : sheet->deletePrompt()->buttons())
        if (button->text() == "Delete") button->click();
    EXPECT_EQ(places().returnPlaces().size(), 1u);
    EXPECT_EQ(places().activePlace().name, "Main");
    // Only Main is left now, so asking opens no prompt, and the finished one is no longer held
    // either.
    sheet->askDelete();
    EXPECT_FALSE(sheet->deletePrompt()) << "the last place is never deleted";
}

TEST_F(TracksTabFlow, ANoteForTheThirdSectionStoresTwoEmptyNotesBeforeIt)
{
    QWidget* tab = openTab(5, song());
    auto* notes = qobject_cast<SectionNotesSheet*>(tab);
    ASSERT_TRUE(notes);
    // Rows count from 0, so row 2 is the third section, Chorus.
    auto* third = in<QLineEdit>(notes, "noteRow:2", "note");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->placeholderText(), "MD note (e.g. full band)");
    QTest::keyClicks(third, "full band");
    // Notes belong to sections by index, so the two before it are filled with empty text. Without
    // them "full band" would land on Intro.
    EXPECT_EQ(job().sectionNotes, (std::vector<std::string>{"", "", "full band"}));
}

TEST_F(TracksTabFlow, UndoAndEscapeInANoteTakeBackOnlyWhatWasTypedSinceTheFieldWasEntered)
{
    QWidget* tab = openTab(5, song());
    auto* notes = qobject_cast<SectionNotesSheet*>(tab);
    ASSERT_TRUE(notes);
    auto* verse = in<QLineEdit>(notes, "noteRow:1", "note");
    auto* chorus = in<QLineEdit>(notes, "noteRow:2", "note");
    ASSERT_TRUE(verse && chorus);
    // Focus moves only inside an active window, and this test depends on the fields being entered
    // and left.
    ASSERT_TRUE(QTest::qWaitForWindowActive(notes->window()));
    verse->setFocus();
    QTest::keyClicks(verse, "full band");
    // Left, the note is the song's; back in it, more is typed after it.
    chorus->setFocus();
    verse->setFocus();
    // Puts the cursor after the old note with nothing selected, so that the next keys add to it
    // instead of replacing it.
    QTest::keyClick(verse, Qt::Key_End);
    QTest::keyClicks(verse, " XYZ");
    // The list ends at the last section with a note: two entries for Verse, none for Chorus.
    ASSERT_EQ(job().sectionNotes, (std::vector<std::string>{"", "full band XYZ"}));
    // One undo takes back all of " XYZ", not just its last letter, and writes the shorter note to
    // the song too.
    QTest::keyClick(verse, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(verse->text(), "full band");
    EXPECT_EQ(job().sectionNotes, (std::vector<std::string>{"", "full band"}));
    QTest::keyClick(verse, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(verse->text(), "full band") << "what was there when the field was entered stays";

    QTest::keyClicks(verse, " HALF TYPED");
    QTest::keyClick(verse, Qt::Key_Escape);
    EXPECT_EQ(verse->text(), "full band");
    // Every key had already been written to the song, so Escape must restore the song as well as
    // the field.
    EXPECT_EQ(job().sectionNotes, (std::vector<std::string>{"", "full band"}));
    chorus->setFocus();
    // Leaving the field after Escape must not store the abandoned text after all.
    EXPECT_EQ(job().sectionNotes, (std::vector<std::string>{"", "full band"}));
}

// ---- Names typed key by key ---------------------------------------------------------------

using testing::KeyArrival;

/// A stem's track name typed over key by key, and the name the song then holds.
struct TrackNameTyping {
    // Identifies the case in the test output.
    const char* label;
    KeyArrival arrival;
    // The stem's own name, which is the key of its entry in trackRenames whatever it is renamed
    // to.
    std::string stem;
    QString typed;
    std::optional<std::string> stored;  ///< none: the stem keeps its own name
};

// GoogleTest finds this through the type's namespace and prints the label; otherwise it would dump
// the struct's bytes.
void PrintTo(const TrackNameTyping& typing, std::ostream* out) { *out << typing.label; }

class TracksTabTrackNames : public TracksTabFlow, public ::testing::WithParamInterface<TrackNameTyping> {};

TEST_P(TracksTabTrackNames, KeepEveryKeyEvenWhereTheTextPassesTheStemsOwnName)
{
    const TrackNameTyping& typing = GetParam();
    ReturnsEditor& editor = openTracks();
    auto* name = in<QLineEdit>(&editor, "stemRow:" + typing.stem, "trackName");
    // On the way to "Bass Gtr" the text is "Bass" for a moment, the stem's own name, which keeps
    // no entry. Dropping the entry there must not reset the field or lose the keys that follow.
    testing::typeOver(name, typing.typed, typing.arrival);
    EXPECT_EQ(name->text().toStdString(), typing.typed.toStdString()) << "the field keeps what was typed";
    const auto entry = job().trackRenames.find(typing.stem);
    // Turns "no entry" into an empty optional, so a stem without a rename and one with a rename go
    // through the same comparison.
    EXPECT_EQ(entry == job().trackRenames.end() ? std::nullopt : std::optional(entry->second), typing.stored);
    // The build names the track by what the song holds.
    EXPECT_TRUE(job().returnIndexByStem().contains(typing.stored.value_or(typing.stem)));
}

// The keyboard and screen-reader cases both include a name that grows out of the stem's own. The
// last case types exactly that name and expects no entry.
INSTANTIATE_TEST_SUITE_P(
    Typed, TracksTabTrackNames,
    ::testing::Values(TrackNameTyping{"Bass Gtr over Bass", KeyArrival::keyboard, "Bass", "Bass Gtr", "Bass Gtr"},
                      TrackNameTyping{"Bass Gtr over Bass by a screen reader", KeyArrival::screenReader, "Bass", "Bass Gtr", "Bass Gtr"},
                      TrackNameTyping{"Keys 12 over Keys 1", KeyArrival::keyboard, "Keys 1", "Keys 12", "Keys 12"},
                      TrackNameTyping{"Pads Hi over Pads by a screen reader", KeyArrival::screenReader, "Pads", "Pads Hi", "Pads Hi"},
                      TrackNameTyping{"the stem's own name typed out", KeyArrival::keyboard, "Pads", "Pads", std::nullopt}),
    selvy::test::LabelName{});

class TracksTabReturnNames : public TracksTabFlow, public ::testing::WithParamInterface<KeyArrival> {};

TEST_P(TracksTabReturnNames, ARenameOnItsWayThroughAnotherReturnsNameLeavesThatReturnItsStems)
{
    ConvertJob band = song();
    // One return for all three stems; the second is added through the editor, so that Keys 1 can
    // be moved to it.
    band.returns = {{selvy::Uuid::random(), "BAND", 1005}};
    band.trackReturns = {{"Bass", "BAND"}, {"Keys 1", "BAND"}, {"Pads", "BAND"}};
    ReturnsEditor& editor = openTracks(band);
    editor.findChild<QToolButton*>("addReturn")->click();
    QCoreApplication::processEvents();
    const selvy::Uuid second = job().returns.at(1).id;
    QMenu* keysMenu = in<QToolButton>(&editor, "stemRow:Keys 1", "stemReturn")->menu();
    ASSERT_EQ(keysMenu->actions().size(), 2);
    keysMenu->actions()[1]->trigger();
    ASSERT_EQ(job().trackReturns.at("Keys 1"), "Return 2");

    // After four letters the second return is also called "BAND". If stems followed by name alone,
    // the next key would carry Bass and Pads along with Keys 1.
    testing::typeOver(in<QLineEdit>(&editor, "returnRow:" + second.text(), "returnName"), "BAND 2", GetParam());
    EXPECT_EQ(job().returns.at(1).name, "BAND 2");
    EXPECT_EQ(job().trackReturns, (std::map<std::string, std::string>{{"Bass", "BAND"}, {"Keys 1", "BAND 2"}, {"Pads", "BAND"}}));
    // Checks the built routing as well as the stored names: 0 is BAND, and 1 is the renamed second
    // return.
    const std::map<std::string, int64_t> built = job().returnIndexByStem();
    EXPECT_EQ(built.at("Bass"), 0);
    EXPECT_EQ(built.at("Pads"), 0);
    EXPECT_EQ(built.at("Keys 1"), 1);
    EXPECT_EQ(in<QToolButton>(&editor, "stemRow:Keys 1", "stemReturn")->text(), "BAND 2");

    // Renamed again, the first return takes only its own stems along.
    testing::typeOver(in<QLineEdit>(&editor, "returnRow:" + job().returns.at(0).id.text(), "returnName"), "BAND 22", GetParam());
    EXPECT_EQ(job().trackReturns, (std::map<std::string, std::string>{{"Bass", "BAND 22"}, {"Keys 1", "BAND 2"}, {"Pads", "BAND 22"}}));
}

TEST_P(TracksTabReturnNames, APlacesReturnRenamedKeyByKeyLeavesEveryRuleAsItWas)
{
    // Here the places are edited, not the song: the rules name returns by text, one for each of
    // the two returns.
    places().setActivePlaceReturns({{selvy::Uuid::random(), "BAND", 1005}, {selvy::Uuid::random(), "Return 2", 1005}});
    places().setActivePlaceRules({{selvy::Uuid::random(), "KEYS _", "Return 2"}, {selvy::Uuid::random(), "BASS", "BAND"}});
    ReturnsEditor& editor = openTracks();
    editor.openPlacesSheet();
    ReturnDefaultsSheet* sheet = editor.placesSheet();
    ASSERT_TRUE(sheet);
    const selvy::Uuid second = places().activePlace().returns.at(1).id;
    auto* name = in<QLineEdit>(sheet, "placeReturn:" + second.text(), "returnName");

    // Passes through "BAND", the name the second rule uses, without touching either rule.
    testing::typeOver(name, "BAND 2", GetParam());
    EXPECT_EQ(places().activePlace().returns.at(1).name, "BAND 2");
    EXPECT_EQ(places().activePlace().rules.at(0).replacement, "Return 2");
    EXPECT_EQ(places().activePlace().rules.at(1).replacement, "BAND");
    // Emptying the field first makes the name pass through blank as well, and the rules must stand
    // through that too.
    testing::typeOver(name, "", GetParam());
    testing::typeOver(name, "KEYS", GetParam());
    EXPECT_EQ(places().activePlace().returns.at(1).name, "KEYS");
    EXPECT_EQ(places().activePlace().rules.at(0).replacement, "Return 2");
    EXPECT_EQ(places().activePlace().rules.at(1).replacement, "BAND");
}

// Both tests run once for each way of typing, so the suite has four cases.
INSTANTIATE_TEST_SUITE_P(Typed, TracksTabReturnNames, ::testing::Values(KeyArrival::keyboard, KeyArrival::screenReader),
                         testing::ArrivalName{});

TEST_F(TracksTabFlow, NoFileCallOnTheWindowsThreadWhileTheTabOpensAPlaceIsAppliedOrTheSheetEdits)
{
    // Null when the variable is not set; then only the harness's own folder is watched.
    const char* resources = std::getenv("SELVYCORE_RESOURCES");
    std::vector<std::string> roots{harness.root().string()};
    if (resources) roots.emplace_back(fs::absolute(resources).string());
    std::vector<const char*> rootNames;
    // Filled in a second loop because these pointers lead into the strings of `roots`. Adding
    // another root afterwards could move the strings and leave the pointers dangling.
    for (const std::string& root : roots) rootNames.push_back(root.c_str());
    // Done before the watch starts, so only the tab, the applied place and the sheet are measured.
    addChurch();
    ConvertJob download = song();
    // The same song as a download with a Live set path instead of a manual stem folder.
    download.isManual = false;
    download.alsURL = harness.root() / "Download" / "Harbor.als";
    // The watch starts before the tab is made, so that the calls made while it opens are counted.
    if (!testing::GuiThreadFileCalls::start(rootNames.data(), static_cast<int>(rootNames.size())))
        GTEST_SKIP() << "file calls cannot be watched in this build";
    ReturnsEditor& editor = openTracks(download);
    editor.applyActivePlace();
    editor.openPlacesSheet();
    PlacesEdits::addReturn(places());
    editor.placesSheet()->findChild<QToolButton*>("addRule")->click();
    // Finishes the file work first, then delivers its results, so that whatever the window's
    // thread does with them is still under watch when the check comes.
    model().fileWork().waitForDone();
    QCoreApplication::processEvents();
    testing::expectNoGuiThreadFileCalls();
}

}  // namespace trackstabui

}  // namespace kestrova
