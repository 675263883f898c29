// The cue palette as the library opens it, over the real sound library: a group's name is
// stored once its field is left (never per key), "Reset to Default" asks first, cues are
// selected and moved from the keyboard and their menus, and the voice's family cues that no
// group covers show under "Ungrouped" with numbered variants following their base.
#include "songlibrary/views/CuePaletteEditor.h"
#include "songlibrary/views/SongLibraryView.h"
#include "common/views/SwatchPicker.h"
#include "shell/ConverterModel.h"
#include "model/ModelHarness.h"
#include "model/ModelTestSupport.h"
#include "common/Palette.h"
#include "songlibrary/SongLibraryModel.h"
#include "cuelibrary/SoundLibraryService.h"

#include "packs/GuidePack.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/LoopWatch.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Groups = std::vector<selvy::SoundLibrary::CueGroup>;
using Names = std::vector<std::string>;
using testing::ModelHarness;
using testing::readFileBytes;
using testing::waitUntil;
using testing::writeFileBytes;

// The id stays as CueGroup makes it, so tests look ids up with idOf() on the stored groups instead
// of keeping one from here. The strings are taken by value and moved in, which lets callers pass
// literals and brace lists.
selvy::SoundLibrary::CueGroup group(std::string name, int64_t color, Names cues)
{
    selvy::SoundLibrary::CueGroup made;
    made.name = std::move(name);
    made.color = color;
    made.cues = std::move(cues);
    return made;
}

// Gives the menu's texts in menu order. A null button, or one without a menu, gives an empty list,
// so a caller's comparison fails with both lists printed instead of crashing.
QStringList entries(QToolButton* menuButton)
{
    QStringList out;
    if (menuButton && menuButton->menu())
        for (QAction* action : menuButton->menu()->actions()) out << action->text();
    return out;
}

// Triggers the first entry whose text matches exactly and returns at once; getting past the loop
// means nothing matched and is recorded as a failure. ASSERT_TRUE leaves this helper, not the
// calling test, which goes on with its next lines.
void trigger(QToolButton* menuButton, const QString& text)
{
    ASSERT_TRUE(menuButton && menuButton->menu());
    for (QAction* action : menuButton->menu()->actions())
        if (action->text() == text) return action->trigger();
    ADD_FAILURE() << "no entry " << text.toStdString();
}

class CuePaletteFlow : public ::testing::Test {
protected:
    // The order matters: the recordings are on disk before the pack folder is set, the voice and
    // groups are set before the view is made, and counting starts last so that the fixture's own
    // setGuideCueGroups() isn't among the stores. A test therefore begins with stores at 0.
    void SetUp() override
    {
        model = &harness.start();
        const fs::path guides = selvy::GuidePack::guideSamplesFolderURL(harness.userLibrary());
        // The file names mix upper and lower case while the tests look cues up in capitals:
        // "Bridge 2" is found as BRIDGE 2 and "Tag2" as TAG2. INTRO and the BRIDGE names belong to
        // the Structure group set below, which leaves VERSE 1, VERSE 2 and TAG2 for "Ungrouped".
        for (const char* cue : {"Bridge", "BRIDGE 1", "Bridge 2", "Verse 1", "VERSE 2", "Tag2", "Intro"})
            writeFileBytes(guides / "Tester" / "MAIN" / (std::string(cue) + ".wav"), "take");
        SoundLibraryService& sounds = model->soundLibrary();
        sounds.setGuidePackURL(guides);
        sounds.setGuideVoice("Tester");
        sounds.setGuideCueGroups({group("Structure", 13, {"INTRO", "BRIDGE"}), group("Count", 41, {"ONE", "TWO"})});

        SongLibraryModel::Services services = harness.libraryServices();
        services.soundLibrary = &sounds;
        services.clickSamplesReader = [] { return [] { return std::map<std::string, std::string>{}; }; };
        services.watch = false;
        library = std::make_unique<SongLibraryModel>(std::move(services));
        SongLibraryView::Actions actions;
        actions.palette = {&sounds, &workers};
        view = std::make_unique<SongLibraryView>(*library, std::move(actions));
        view->resize(900, 600);
        view->show();
        countStores();
    }
    // The view goes first because it was built over the library and the worker pool. The pool is
    // then drained, so that a read still running for the palette ends before the library and the
    // harness are gone.
    void TearDown() override
    {
        view.reset();
        workers.waitForDone();
        library.reset();
        harness.stop();
    }
    // The count goes up once per guideCueGroupsChanged signal, which is how a test tells one store
    // from two when the stored groups look alike afterwards.
    void countStores()
    {
        QObject::connect(&model->soundLibrary(), &SoundLibraryService::guideCueGroupsChanged, [this] { ++stores; });
    }

    /// The palette opened from the library's options menu, its family read.
    CuePaletteEditor* openFromMenu()
    {
        QAction* entry = view->optionsEntry("Cue Palette\u2026");
        EXPECT_TRUE(entry && entry->isEnabled());
        // A function that returns a value can't use ASSERT_TRUE, so the two null checks here pair
        // an EXPECT with a plain return of null, and the tests assert on the result.
        if (!entry) return nullptr;
        entry->trigger();
        CuePaletteEditor* sheet = view->paletteSheet();
        EXPECT_TRUE(sheet);
        if (!sheet) return nullptr;
        // Key clicks and focus moves need a window that is shown and active, so both are waited
        // for before a test types. The family's cues may arrive after the sheet is open; waiting
        // for familyCuesRead() and then running the queued events lets a test look for their rows
        // right away.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        EXPECT_TRUE(waitUntil([&] { return sheet->familyCuesRead(); }));
        QCoreApplication::processEvents();
        return sheet;
    }
    const Groups& stored() const { return model->soundLibrary().guideCueGroups(); }
    // Reads the id at the moment of the call, so after a reset, a delete or an added group the
    // same index can name another group. at() throws when the index is past the end.
    selvy::Uuid idOf(size_t index) const { return stored().at(index).id; }

    ModelHarness harness{"cue-palette"};
    ConverterModel* model = nullptr;
    QThreadPool workers;
    std::unique_ptr<SongLibraryModel> library;
    std::unique_ptr<SongLibraryView> view;
    int stores = 0;
};

TEST_F(CuePaletteFlow, ANameIsStoredOnceWhenItsFieldIsLeftAndTheWindowNeverTouchesTheDisk)
{
    // The string has to outlive the watch, since roots holds a pointer into it. start() says
    // whether the watch took hold, and the check at the end is skipped where it didn't.
    const std::string watchedRoot = harness.root().string();
    const char* roots[] = {watchedRoot.c_str()};
    CuePaletteEditor* sheet = openFromMenu();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Cue Palette");
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);
    testing::LoopWatch loop;

    QLineEdit* name = sheet->nameField(idOf(0));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Structure");
    EXPECT_EQ(name->placeholderText(), "Group name");
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Song Parts");
    EXPECT_EQ(sheet->editor().groups().at(0).name, "Song Parts") << "shown as typed";
    EXPECT_EQ(stores, 0) << "no store per keystroke";
    EXPECT_EQ(stored().at(0).name, "Structure");

    // Tab takes the focus away, which ends the edit and stores it. The second Tab goes to
    // whichever widget has the focus by then, and the short wait after it gives a late file call
    // time to show up while the watch is still on.
    QTest::keyClick(name, Qt::Key_Tab);
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(stored().at(0).name, "Song Parts");
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(stores, 1) << "leaving again stores nothing new";
    QTest::qWait(50);
    if (watching) testing::expectNoGuiThreadFileCalls();
    loop.stop();
    // Read here by the test itself, once the window's thread is no longer watched.
    ASSERT_TRUE(waitUntil([&] { return readFileBytes(harness.soundLibraryFile()).find("Song Parts") != std::string::npos; }));

    // Closing with a name half typed stores it too.
    name = sheet->nameField(idOf(1));
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Numbers");
    sheet->doneButton()->click();
    EXPECT_EQ(stored().at(1).name, "Numbers");
    // One store for the first rename and one for Done: leaving the field and closing the sheet
    // together count as a single store.
    EXPECT_EQ(stores, 2);
    ASSERT_TRUE(waitUntil([&] { return !view->paletteSheet(); }));
}

TEST_F(CuePaletteFlow, EachGroupsButtonsAreNamedAfterItsGroupAndFollowItsName)
{
    CuePaletteEditor* sheet = openFromMenu();
    ASSERT_TRUE(sheet);
    const auto names = [&](size_t group) {
        // The buttons' object names are a part name followed by the group's id, so they are found
        // by group and not by position. An absent button puts "(no ...)" in the list, which keeps
        // it at four entries and shows which one it was.
        const QString key = QString::fromStdString(idOf(group).text());
        QStringList out;
        for (const char* part : {"paletteColor:", "paletteGroupup:", "paletteGroupdown:", "paletteGroupdelete:"}) {
            auto* button = sheet->findChild<QAbstractButton*>(part + key);
            out << (button ? button->accessibleName() : QString("(no %1)").arg(part));
        }
        return out;
    };
    EXPECT_EQ(names(0), (QStringList{"Color of group Structure", "Move group Structure up", "Move group Structure down", "Delete group Structure"}));
    EXPECT_EQ(names(1), (QStringList{"Color of group Count", "Move group Count up", "Move group Count down", "Delete group Count"}));

    // Renamed as typed, before the field is left; with no name, by its place.
    QLineEdit* name = sheet->nameField(idOf(1));
    ASSERT_TRUE(name);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Numbers");
    EXPECT_EQ(names(1).last(), "Delete group Numbers");
    QTest::keyClick(name, Qt::Key_Backspace);
    name->clear();
    // With an empty name the label falls back to the group's place counted from 1, so index 1
    // reads "group 2".
    EXPECT_EQ(names(1).first(), "Color of group 2");
}

TEST_F(CuePaletteFlow, ResetToDefaultAsksFirstAndCancelKeepsThePalette)
{
    CuePaletteEditor* sheet = openFromMenu();
    ASSERT_TRUE(sheet);
    // A copy, because stored() returns a reference to the live groups and would later be compared
    // with itself.
    const Groups before = stored();
    QWidget* intro = sheet->cueRow("INTRO", idOf(0));
    ASSERT_TRUE(intro);
    QTest::mouseClick(intro, Qt::LeftButton);
    EXPECT_EQ(sheet->editor().selected(), "INTRO");

    sheet->resetButton()->click();
    QMessageBox* question = sheet->resetQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), "Reset the cue palette?");
    EXPECT_EQ(question->defaultButton()->text(), "Cancel") << "Return keeps the palette";
    question->findChild<QPushButton*>("paletteResetCancel")->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet->resetQuestion(); }));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(stores, 0);
    EXPECT_EQ(sheet->editor().selected(), "INTRO");

    sheet->resetButton()->click();
    ASSERT_TRUE(sheet->resetQuestion());
    sheet->resetQuestion()->findChild<QPushButton*>("paletteResetConfirm")->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet->resetQuestion(); }));
    EXPECT_EQ(stored(), selvy::SoundLibrary::defaultCueGroups());
    EXPECT_EQ(stores, 1);
    EXPECT_FALSE(sheet->editor().selected());
    QCoreApplication::processEvents();
    // The ids are asked for again because the reset replaced the groups; the ones used before it
    // may name nothing now.
    ASSERT_TRUE(sheet->nameField(idOf(0)));
    EXPECT_EQ(sheet->nameField(idOf(0))->text(), "Structure");
    EXPECT_EQ(sheet->nameField(idOf(3))->text(), "Count");
}

TEST_F(CuePaletteFlow, ACueIsSelectedAndMovedFromTheKeyboardAndItsMenu)
{
    CuePaletteEditor* sheet = openFromMenu();
    ASSERT_TRUE(sheet);
    // The ids are copied up front and stay good while cues move between the groups. Rows and
    // buttons are looked up by cue name and group id after each step, so the test doesn't depend
    // on a widget living through a move.
    const selvy::Uuid structure = idOf(0);
    const selvy::Uuid count = idOf(1);
    QWidget* intro = sheet->cueRow("INTRO", structure);
    ASSERT_TRUE(intro);
    EXPECT_FALSE(sheet->cueButton("INTRO", structure, "down")) << "the controls show on the selected cue only";
    intro->setFocus();
    QTest::keyClick(intro, Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->editor().selected(), "INTRO");
    ASSERT_TRUE(sheet->cueButton("INTRO", structure, "down"));

    // Down moves it below BRIDGE; the keyboard stays on its row.
    QTest::keyClick(sheet->cueRow("INTRO", structure), Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(stored().at(0).cues, (Names{"BRIDGE", "INTRO"}));
    EXPECT_EQ(QApplication::focusWidget(), sheet->cueRow("INTRO", structure));
    // At the bottom of its group the arrow leaves it where it is.
    sheet->cueButton("INTRO", structure, "down")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored().at(0).cues, (Names{"BRIDGE", "INTRO"}));
    // Still 1: the key moved the cue and stored once, while the refused move at the bottom stored
    // nothing.
    EXPECT_EQ(stores, 1);

    // "Move to" lists the other groups only, and the cue stays selected in its new place.
    EXPECT_EQ(entries(sheet->cueButton("INTRO", structure, "move")), QStringList{"Count"});
    trigger(sheet->cueButton("INTRO", structure, "move"), "Count");
    QCoreApplication::processEvents();
    EXPECT_EQ(stored().at(0).cues, (Names{"BRIDGE"}));
    EXPECT_EQ(stored().at(1).cues, (Names{"ONE", "TWO", "INTRO"}));
    EXPECT_EQ(sheet->editor().selected(), "INTRO");
    EXPECT_TRUE(sheet->cueButton("INTRO", count, "move"));
}

TEST_F(CuePaletteFlow, FamilyCuesNoGroupCoversAreUngroupedAndVariantsFollowTheirBase)
{
    CuePaletteEditor* sheet = openFromMenu();
    ASSERT_TRUE(sheet);
    const selvy::Uuid structure = idOf(0);
    const selvy::Uuid count = idOf(1);
    // The group lists just BRIDGE; the family's BRIDGE 1 and BRIDGE 2 show as variants on its row
    // instead of as rows of their own.
    EXPECT_EQ(sheet->variantsText("BRIDGE", structure), "BRIDGE 1  BRIDGE 2");
    EXPECT_TRUE(sheet->showsUngrouped());
    for (const char* cue : {"TAG2", "VERSE 1", "VERSE 2"}) EXPECT_TRUE(sheet->cueRow(cue, std::nullopt)) << cue;
    for (const char* cue : {"BRIDGE", "BRIDGE 1", "INTRO"}) EXPECT_FALSE(sheet->cueRow(cue, std::nullopt)) << cue;

    QTest::mouseClick(sheet->cueRow("VERSE 1", std::nullopt), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->cueButton("VERSE 1", std::nullopt, "up")) << "an ungrouped cue has no arrows";
    EXPECT_EQ(entries(sheet->cueButton("VERSE 1", std::nullopt, "move")), (QStringList{"Structure", "Count"}));
    trigger(sheet->cueButton("VERSE 1", std::nullopt, "move"), "Count");
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->cueRow("VERSE 2", std::nullopt)) << "its numbered sibling follows it";
    // The moved cue is itself numbered, so it appears among its own variants and now speaks for
    // both recordings.
    EXPECT_EQ(sheet->variantsText("VERSE 1", count), "VERSE 1  VERSE 2");

    // Deleting a group clears the selection and gives its family cues back to "Ungrouped".
    sheet->groupButton(count, "delete")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->editor().selected());
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_TRUE(sheet->cueRow("VERSE 1", std::nullopt));
    EXPECT_TRUE(sheet->cueRow("VERSE 2", std::nullopt));
    // With one group left there is nowhere to move it, so both arrows are off.
    EXPECT_FALSE(sheet->groupButton(structure, "up")->isEnabled());
    EXPECT_FALSE(sheet->groupButton(structure, "down")->isEnabled());

    // A new group comes last, empty, in colour 13; the one above it can now move down.
    sheet->addGroupButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored().at(1).name, "New Group");
    EXPECT_EQ(stored().at(1).color, 13);
    EXPECT_TRUE(sheet->groupButton(structure, "down")->isEnabled());
    EXPECT_FALSE(sheet->groupButton(idOf(1), "down")->isEnabled());

    // Picking a swatch stores exactly its palette entry.
    AbletonSwatchButton* color = sheet->colorButton(idOf(1));
    ASSERT_TRUE(color);
    // The hex is set and the change signal sent by hand, as a pick would do it. The hex of entry 5
    // goes in and 5 is stored, so a group's color is an index into Palette::hexes() and not the
    // hex itself.
    color->setHex(Palette::hexes().at(5));
    emit color->hexChanged(QString::fromStdString(Palette::hexes().at(5)));
    QCoreApplication::processEvents();
    EXPECT_EQ(stored().at(1).color, 5);
}

}  // namespace
}  // namespace kestrova
