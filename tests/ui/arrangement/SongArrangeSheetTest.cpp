// The arrangement sheet over its real model, the song cards of a built fixture song and a player
// on a fake sound device: loading, adding, removing, looping, trimming, the seam, click-loop and
// loop-count sheets, saving, updating and deleting, as a user drives them by the controls' names.
#include "arrangement/views/SongArrangeSheet.h"

#include "ui/FolderPanelAnswer.h"
#include "ui/AccessibleActions.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/TypeKeyByKey.h"
#include "SelvyUI/ArrangementSheets.h"
#include "SelvyUI/ArrangementTimeline.h"
#include "SelvyUI/ChartEditing.h"
#include "SelvyUI/ChartFilePanel.h"
#include "SelvyUI/ToggleSwitch.h"
#include "arrange/ArrangeFixture.h"
#include "charts/ChartText.h"
#include "fixtures/ChartPdfFixtures.h"
#include "foundation/UserDefaults.h"
#include "arrangement/ArrangementSheetModel.h"
#include "model/ModelTestSupport.h"
#include "common/OffMainThread.h"
#include "preview/MixCache.h"
#include "songcard/SongCardFile.h"
#include "support/FakeAudioOutput.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using selvy::ui::SectionCard;
using testing::waitUntil;

/// The player's services over the cache, its work on the shared pool.
preview::PlayerServices workingPlayerServices(preview::MixCache& cache)
{
    preview::PlayerServices services = preview::playerServices(cache);
    // Only the background runner is replaced; the other services stay as playerServices made them.
    // Tasks end on a worker thread at a time of their own, so tests wait for the results with
    // waitUntil.
    services.runInBackground = [](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); };
    return services;
}


// The first visible widget of type T with that accessible name, or null. A hidden widget counts as
// missing, so a test can use null to check that a control is not offered; for the same reason the
// window must be shown before its controls can be found.
template <class T>
T* named(QWidget* root, const QString& accessibleName)
{
    for (T* widget : root->findChildren<T*>())
        if (widget->accessibleName() == accessibleName && widget->isVisible()) return widget;
    return nullptr;
}

QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
        if (action->menu())
            if (QAction* inner = actionNamed(action->menu(), text)) return inner;
    }
    return nullptr;
}

// Each test works on its own copy of the fixture song in a temporary folder, so the arrangements
// it saves or deletes are not seen by the next test. The helpers reach the sheet through `sheet`,
// so a test calls `open` before it uses them.
class SongArrangeSheetFlow : public ::testing::Test {
protected:
    const selvy::test::ArrangeSong& song = selvy::test::arrangeSong();
    selvy::test::TempDir dir;
    selvy::InMemoryDefaults defaults;
    fs::path set;
    // The player's services are made over a reference to this cache, so `open` deletes the old
    // sheet, and the player in it, before it puts a new cache here.
    std::shared_ptr<preview::MixCache> cache;
    // Becomes null when the sheet is deleted elsewhere, so the deletes in `open` and TearDown do
    // nothing then instead of deleting twice.
    QPointer<SongArrangeSheet> sheet;

    void SetUp() override { set = song.copyTo(dir.path() / "song"); }
    // Runs before the fixture's members are destroyed, so the sheet goes while its cache, defaults
    // and song folder still exist.
    void TearDown() override { delete sheet.data(); }

    // Builds model, cache, player and sheet anew and returns once the song has loaded. An empty
    // `songSet` means the test's own copy. References and pointers taken from an earlier sheet
    // dangle after a second call.
    SongArrangeSheet& open(bool ableSetAddOn = true, std::vector<fs::path> stems = {}, const fs::path& songSet = {})
    {
        // The app deletes a sheet once it closes; a test that opens the song again does the same.
        delete sheet.data();
        const fs::path target = songSet.empty() ? set : songSet;
        auto model = std::make_unique<ArrangementSheetModel>(target, songCardStore(*song.environment), ableSetAddOn,
                                                             *QThreadPool::globalInstance());
        cache = std::make_shared<preview::MixCache>(dir.path() / "support");
        auto player = std::make_unique<preview::StemMixPlayer>(
            std::make_unique<testing::FakeAudioOutput>(std::make_shared<testing::FakeAudioOutput::State>()), workingPlayerServices(*cache));
        sheet = new SongArrangeSheet(std::move(model), std::move(player), "Arranged", std::move(stems), defaults);
        sheet->show();
        // Loading runs on the pool, so the sheet is not ready when show returns. This is an EXPECT
        // because a function that returns a value cannot use ASSERT; after a timeout the test goes
        // on with the sheet as it is.
        EXPECT_TRUE(waitUntil([&] { return sheet->model().loaded() && !sheet->model().busy(); }));
        QCoreApplication::processEvents();
        return *sheet;
    }

    // These helpers look the sheet up at each call, so after another `open` they reach the new
    // one.
    ArrangementSheetModel& model() { return sheet->model(); }
    ArrangementDraftModel& drafts() { return sheet->model().draftModel(); }
    ArrangementEditSheets& sheets() { return sheet->model().sheets(); }
    std::vector<SectionCard*> cards() { return sheet->timeline()->cards(); }

    template <class T>
    T* waitForSheet()
    {
        // The result is dropped on purpose: after a timeout, or when a sheet of another type is
        // open, the cast below gives null and the caller's ASSERT reports it.
        waitUntil([&] { return qobject_cast<T*>(sheet->openSheet()) != nullptr; });
        return qobject_cast<T*>(sheet->openSheet());
    }

    void settle()
    {
        // Handling one event can post another, such as a rebuild after a change, which a later
        // pass picks up. This does not wait for worker threads; waitUntil is for those.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    /// Triggers the entry of card i's section menu.
    void chooseFromMenu(int64_t index, const QString& entry)
    {
        // The menu is built for this one call and deleted at the end, after settle has let the
        // entry's work run. `index` counts cards from 0, whereas the accessible names, such as
        // "Loop section 2", count from 1.
        QMenu* menu = sheet->sectionMenu(index, sheet);
        QAction* action = actionNamed(menu, entry);
        ASSERT_NE(action, nullptr) << entry.toStdString();
        action->trigger();
        settle();
        delete menu;
    }
    /// The sheet open on the song's arrangement, with the trim popover of its VERSE (4 bars);
    /// null when it did not open.
    selvy::ui::TrimPopover* openTrimOfVerse()
    {
        open();
        chooseFromMenu(1, "Trim\u2026");
        if (!waitUntil([&] { return sheet->openSheet() != nullptr; })) return nullptr;
        return qobject_cast<selvy::ui::TrimPopover*>(sheet->openSheet());
    }
};

// Takes the sheet through loading, preparing the player, a delete and a save while the song's
// folder is watched. Each of those steps needs files, so the test shows that the work is done on
// other threads.
TEST_F(SongArrangeSheetFlow, LoadsPreviewsSavesAndDeletesWithoutFileCallsOnTheWindowThread)
{
    const std::string root = set.parent_path().string();
    const char* roots[] = {root.c_str()};
    std::vector<fs::path> stems;
    for (const auto& entry : fs::recursive_directory_iterator(set.parent_path()))
        if (entry.path().extension() == ".wav") stems.push_back(entry.path());
    // The walk that gathers the stems comes before this line because it reads the watched folder
    // on this very thread and would be noted itself.
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);
    SongArrangeSheet& arrange = open(true, stems);
    waitUntil([&] { return arrange.player().fileDuration() > 0; });
    drafts().onRemove(1);
    // No arrangement has this name: the delete path runs under the watch, and the save after it
    // still leaves one arrangement.
    model().remove("None of these");
    waitUntil([&] { return !model().busy(); });
    model().name = "Short";
    model().save();
    waitUntil([&] { return !model().busy(); });
    settle();
    // Stops the watch as well as checking it, so the checks below may touch files. Where the watch
    // is not available, the rest of the test still runs.
    if (watching) testing::expectNoGuiThreadFileCalls();
    EXPECT_EQ(model().saved().size(), 1u);
    // Going back to the song as built restores all four sections, although the arrangement just
    // saved had three. With nothing changed there is nothing to reset, so that button must be off.
    model().pickSongAsBuilt();
    settle();
    EXPECT_EQ(arrange.findChild<QLabel*>("unchanged")->text(), "\u00B7 unchanged");
    QPushButton* reset = nullptr;
    for (QPushButton* button : arrange.findChildren<QPushButton*>())
        if (button->text() == "Reset to Default Song Map") reset = button;
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_EQ(cards().size(), 4u);
    EXPECT_GE(arrange.minimumWidth(), 820);
    EXPECT_GE(arrange.minimumHeight(), 520);
}

TEST_F(SongArrangeSheetFlow, TheTimelineShowsAScrollBarOnlyWhenItsCardsOverflow)
{
    SongArrangeSheet& arrange = open();
    auto* zoom = named<QSlider>(&arrange, "Zoom");
    ASSERT_NE(zoom, nullptr);
    selvy::ui::ArrangementTimeline* timeline = arrange.timeline();
    // Settles first, so that the numbers are read after the new zoom or size has been laid out.
    // Visibility and range are both returned because a hidden bar could still leave the cards
    // scrollable.
    const auto bars = [&] {
        settle();
        struct Bars {
            bool horizontalShown, verticalShown;
            int horizontalRange, verticalRange;
        };
        return Bars{timeline->horizontalScrollBar()->isVisible(), timeline->verticalScrollBar()->isVisible(),
                    timeline->horizontalScrollBar()->maximum(), timeline->verticalScrollBar()->maximum()};
    };

    // Zoomed out in a wide sheet every card fits: nothing scrolls and no bar stands idle.
    zoom->setValue(zoom->minimum());
    arrange.resize(1600, 700);
    auto fits = bars();
    // An ASSERT, since the checks that follow mean nothing unless the cards really fit; the
    // ASSERT_GT further down does the same for the overflowing case.
    ASSERT_LE(timeline->widget()->width(), timeline->viewport()->width()) << "the cards fit the sheet's width";
    EXPECT_FALSE(fits.horizontalShown);
    EXPECT_FALSE(fits.verticalShown);
    EXPECT_EQ(fits.horizontalRange, 0);
    EXPECT_EQ(fits.verticalRange, 0);

    // Zoomed in past the sheet's width the cards scroll sideways, and still fit in height above
    // the bar that comes.
    zoom->setValue(zoom->maximum());
    // Only the width shrinks. The height stays at 700, so a vertical bar here could come only from
    // the room that the horizontal bar takes.
    arrange.resize(arrange.minimumWidth(), 700);
    auto overflows = bars();
    ASSERT_GT(timeline->widget()->width(), timeline->viewport()->width());
    EXPECT_TRUE(overflows.horizontalShown);
    EXPECT_GT(overflows.horizontalRange, 0);
    EXPECT_FALSE(overflows.verticalShown);
    EXPECT_EQ(overflows.verticalRange, 0);
}

TEST_F(SongArrangeSheetFlow, TheHeaderSaysOnlyWhatTheSheetDoesWithTheArrangement)
{
    SongArrangeSheet& arrange = open();
    auto* note = arrange.findChild<QLabel*>("arrangementNote");
    ASSERT_NE(note, nullptr);
    // Play plays the song as built: the note does not send the musician to it to hear the arrangement.
    // The command it names is one the musician can run as it stands: the song's set, the saved
    // arrangement and the new set to write.
    EXPECT_EQ(note->text(),
              "This never changes the song. kestrova arrange render SONG.als --named NAME --out NEW.als writes it as a set.");
}

TEST_F(SongArrangeSheetFlow, AddsAMapSectionAndAClickLoopAtTheStartAndRemovesOne)
{
    SongArrangeSheet& arrange = open();
    named<selvy::ui::InsertDot>(&arrange, "Add a section at the start")->click();
    auto* add = waitForSheet<selvy::ui::AddSongSectionSheet>();
    ASSERT_NE(add, nullptr);
    named<QPushButton>(add, "Add BRIDGE")->click();
    settle();
    // Four sections as built and one more. BRIDGE is the last of the four, so its index in the map
    // is 3 although it now plays first.
    ASSERT_EQ(drafts().draft()->sections().size(), 5u);
    EXPECT_EQ(drafts().draft()->sections()[0].mapIndex, 3);
    // The place being added to is cleared once something is added; otherwise its dot would stay
    // armed.
    EXPECT_FALSE(sheets().addingAt);

    // The first sheet has to be gone before the second is asked for: both are of the same type, so
    // waitForSheet could otherwise return the one still closing.
    waitUntil([&] { return sheet->openSheet() == nullptr; });
    named<selvy::ui::InsertDot>(&arrange, "Add a section at the start")->click();
    add = waitForSheet<selvy::ui::AddSongSectionSheet>();
    ASSERT_NE(add, nullptr);
    named<QPushButton>(add, "Add a click loop")->click();
    settle();
    // Five sections and the click loop, which starts at one bar. It goes in front of BRIDGE, so
    // the removal below takes it away and leaves BRIDGE first again.
    ASSERT_EQ(drafts().draft()->sections().size(), 6u);
    EXPECT_TRUE(drafts().draft()->isClickLoop(0));
    EXPECT_EQ(drafts().draft()->sections()[0].clickLoopBars, 1);

    named<QToolButton>(&arrange, "Remove section 1")->click();
    settle();
    EXPECT_EQ(drafts().draft()->sections().size(), 5u);
    EXPECT_FALSE(drafts().draft()->isClickLoop(0));
}

// Covers the three ways to a loop count: an entry of the loop menu, the sheet for a count of one's
// own, and the draft itself, whose value the sheet must then show.
TEST_F(SongArrangeSheetFlow, TheLoopMenuOnlyWithAbleSetAndItsCustomCount)
{
    SongArrangeSheet& arrange = open();
    EXPECT_EQ(named<QToolButton>(&arrange, "Loop section 1"), nullptr) << "no loops without AbleSet";
    named<QAbstractButton>(&arrange, "AbleSet")->click();
    settle();
    ASSERT_TRUE(drafts().draft()->viaAbleSet());
    // Section 2 in the control's name is index 1 in the draft.
    QToolButton* loop = named<QToolButton>(&arrange, "Loop section 2");
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(loop->menu(), nullptr);
    actionNamed(loop->menu(), "\u00D73  (+LOOP:3)")->trigger();
    settle();
    EXPECT_EQ(drafts().draft()->sections()[1].loopCount, 3);
    const auto plan = drafts().draft()->previewPlan();
    ASSERT_TRUE(plan);
    // The count must also reach the name that the placed section carries for AbleSet, not just the
    // draft's own field.
    bool named3 = false;
    for (const auto& placed : plan->placed) named3 = named3 || placed.ableSetName().find("+LOOP:3") != std::string::npos;
    EXPECT_TRUE(named3);

    chooseFromMenu(0, "+LOOP:N\u2026");
    auto* count = waitForSheet<selvy::ui::LoopCountSheet>();
    ASSERT_NE(count, nullptr);
    // Section 0 has no loop yet, and the sheet offers 2. It is rejected here, so the 5 it shows
    // next comes from onSetLoop alone.
    EXPECT_EQ(named<QLineEdit>(count, "Times")->text(), "2");
    count->reject();
    settle();
    drafts().onSetLoop(0, 5);
    settle();
    waitUntil([&] { return sheet->openSheet() == nullptr; });
    chooseFromMenu(0, "+LOOP:N\u2026");
    count = waitForSheet<selvy::ui::LoopCountSheet>();
    ASSERT_NE(count, nullptr);
    QLineEdit* times = named<QLineEdit>(count, "Times");
    EXPECT_EQ(times->text(), "5");
    // Without the selection the typed 4 would join the 5 that is already there instead of
    // replacing it.
    times->selectAll();
    QTest::keyClicks(times, "4");
    count->apply();
    settle();
    EXPECT_EQ(drafts().draft()->sections()[0].loopCount, 4);
}

TEST_F(SongArrangeSheetFlow, TheAbleSetSwitchTakesAScreenReadersToggle)
{
    SongArrangeSheet& arrange = open();
    auto* ableSet = named<QAbstractButton>(&arrange, "AbleSet");
    ASSERT_NE(ableSet, nullptr);
    // Goes through the accessibility interface instead of click, so it also fails when the switch
    // does not offer a toggle action. The second toggle shows that the action works both ways.
    testing::toggleAccessibly(ableSet);
    settle();
    ASSERT_TRUE(drafts().draft());
    EXPECT_TRUE(drafts().draft()->viaAbleSet());
    EXPECT_NE(named<QToolButton>(&arrange, "Loop section 2"), nullptr) << "the loops AbleSet carries are offered";
    testing::toggleAccessibly(ableSet);
    settle();
    EXPECT_FALSE(drafts().draft()->viaAbleSet());
    EXPECT_FALSE(ableSet->isChecked());
}

TEST_F(SongArrangeSheetFlow, TrimSteppersNeverLeaveLessThanOneBar)
{
    selvy::ui::TrimPopover* popover = openTrimOfVerse();
    ASSERT_NE(popover, nullptr);
    // VERSE has 4 bars and one must be left, so 99 becomes 3. The tail's limit follows from the
    // head: 4 - 3 - 1 = 0.
    popover->headStepper()->setValue(99);
    EXPECT_EQ(popover->headStepper()->value(), 3);
    EXPECT_EQ(popover->tailStepper()->maximum(), 0);
    EXPECT_EQ(popover->playsText(), "Plays 1 bar");
    settle();
    // The steppers write a pending trim, which the card previews. The checks on the draft come
    // after Apply, where 4 bars less 3 leave 1 to play.
    EXPECT_EQ(sheets().trimHead, 3);
    ASSERT_FALSE(cards().empty());
    EXPECT_NE(cards()[1]->findChild<QWidget*>("trimPreview"), nullptr) << "the pending trim shows on the card";
    for (QPushButton* button : popover->findChildren<QPushButton*>())
        if (button->text() == "Apply") button->click();
    settle();
    EXPECT_EQ(drafts().draft()->sections()[1].trimStartBars, 3);
    EXPECT_EQ(drafts().draft()->song().playedBars(drafts().draft()->sections()[1]), 1);
}

TEST_F(SongArrangeSheetFlow, ReturnInATrimSteppersFieldAppliesTheTrim)
{
    selvy::ui::TrimPopover* popover = openTrimOfVerse();
    ASSERT_NE(popover, nullptr);
    popover->tailStepper()->setValue(2);
    // Sent to the stepper and not to the Apply button: Return must get through the number field to
    // the popover.
    QTest::keyClick(popover->tailStepper(), Qt::Key_Return);
    settle();
    EXPECT_EQ(drafts().draft()->sections()[1].trimEndBars, 2);
    EXPECT_TRUE(waitUntil([&] { return sheet->openSheet() == nullptr; })) << "applied, the popover closes";
}

TEST_F(SongArrangeSheetFlow, TheSeamAndClickLoopSheetsApply)
{
    SongArrangeSheet& arrange = open();
    // Leaves VERSE, CHORUS, BRIDGE, which follow one another in the song. A seam can be edited
    // only where the order breaks, so the next two lines put a second CHORUS in front.
    drafts().onRemove(0);  // VERSE first, then CHORUS: the seam before CHORUS is a join, not a splice
    sheets().onAdd(0);
    sheets().pickMapSection(2);  // CHORUS, VERSE, CHORUS, BRIDGE: a seam before VERSE
    settle();
    auto* seam = named<selvy::ui::SeamMarker>(&arrange, "Seam before section 2");
    ASSERT_NE(seam, nullptr);
    seam->click();
    auto* seamSheet = waitForSheet<selvy::ui::SeamCrossfadeSheet>();
    ASSERT_NE(seamSheet, nullptr);
    // The lengths a splice starts with: an eighth of a beat before the seam and one beat after it.
    EXPECT_EQ(named<QLineEdit>(seamSheet, "Before beats")->text(), "0.125");
    EXPECT_EQ(named<QLineEdit>(seamSheet, "After beats")->text(), "1");
    QLineEdit* after = named<QLineEdit>(seamSheet, "After beats");
    after->selectAll();
    QTest::keyClicks(after, "2");
    seamSheet->apply();
    settle();
    // The seam's lengths are kept on the section that follows it: "Seam before section 2" writes
    // to index 1.
    EXPECT_EQ(drafts().draft()->sections()[1].crossfadeAfter, 2.0);

    waitUntil([&] { return sheet->openSheet() == nullptr; });
    // The click loop goes in at index 1, between CHORUS and VERSE, so the menu of card 1 below is
    // the click loop's own.
    sheets().onAdd(1);
    sheets().addClickLoop();
    settle();
    chooseFromMenu(1, "Name, tempo, time signature, count-in\u2026");
    auto* loopSheet = waitForSheet<selvy::ui::ClickLoopSheet>();
    ASSERT_NE(loopSheet, nullptr);
    QLineEdit* tempo = named<QLineEdit>(loopSheet, "Tempo");
    // The decimal comma is taken like a point: "120,5" is stored as 120.5.
    QTest::keyClicks(tempo, "120,5");
    loopSheet->apply();
    settle();
    EXPECT_EQ(drafts().draft()->sections()[1].clickLoopBPM, 120.5);
}

TEST_F(SongArrangeSheetFlow, TheSeamSheetsCrossfadeIsASwitchThatSpaceAndAScreenReaderTurn)
{
    SongArrangeSheet& arrange = open();
    drafts().onRemove(0);
    sheets().onAdd(0);
    sheets().pickMapSection(2);  // CHORUS, VERSE, CHORUS, BRIDGE: a splice before VERSE
    settle();
    auto* seam = named<selvy::ui::SeamMarker>(&arrange, "Seam before section 2");
    ASSERT_NE(seam, nullptr);
    seam->click();
    auto* seamSheet = waitForSheet<selvy::ui::SeamCrossfadeSheet>();
    ASSERT_NE(seamSheet, nullptr);
    auto* toggle = named<QAbstractButton>(seamSheet, "Crossfade");
    ASSERT_NE(toggle, nullptr);
    EXPECT_NE(qobject_cast<selvy::ui::ToggleSwitch*>(toggle), nullptr) << "a switch, not a check box";
    EXPECT_EQ(qobject_cast<QCheckBox*>(toggle), nullptr);
    ASSERT_TRUE(toggle->isChecked()) << "the splice crossfades until told otherwise";
    QLineEdit* before = named<QLineEdit>(seamSheet, "Before beats");
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(before->isEnabled());

    // Space on the focused switch turns it off and the lengths with it; Tab goes on to them.
    seamSheet->activateWindow();
    // Only a widget in the active window has keyboard focus, so the focus checks below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(seamSheet));
    toggle->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(toggle->hasFocus());
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(before->isEnabled()) << "no lengths for a hard edit";
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(before->isEnabled());
    QTest::keyClick(toggle, Qt::Key_Tab);
    EXPECT_TRUE(before->hasFocus()) << "Tab from the switch reaches the first length";

    // A screen reader's Toggle turns it off, and Return applies a hard edit.
    testing::toggleAccessibly(toggle);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(before->isEnabled());
    // The focus is put back on the switch because Tab moved it to the first length. Return must
    // apply the sheet from here and must not turn the switch again.
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Return);
    settle();
    EXPECT_FALSE(drafts().draft()->sections()[1].crossfade);
    EXPECT_TRUE(waitUntil([&] { return sheet->openSheet() == nullptr; })) << "applied, the sheet closes";
}

TEST_F(SongArrangeSheetFlow, TheClickLoopSheetHasNoLyricsSectionHere)
{
    // The arrangement sheet hands its click loops no lyrics set-up: the section is for callers
    // that give one.
    open();
    sheets().onAdd(1);
    sheets().addClickLoop();
    settle();
    chooseFromMenu(1, "Name, tempo, time signature, count-in\u2026");
    auto* loopSheet = waitForSheet<selvy::ui::ClickLoopSheet>();
    ASSERT_NE(loopSheet, nullptr);
    EXPECT_EQ(named<QComboBox>(loopSheet, "Lyrics"), nullptr);
    loopSheet->reject();
}

// Saves, updates and deletes one arrangement over three sheets on the same set. Each `open` builds
// a new model, so what the next sheet lists comes from the song's card on disk.
TEST_F(SongArrangeSheetFlow, SavesUpdatesAndDeletesTheNamedArrangement)
{
    SongArrangeSheet& arrange = open();
    drafts().onRemove(1);
    settle();
    QLineEdit* name = named<QLineEdit>(&arrange, "Arrangement name");
    QTest::keyClicks(name, "Short");
    settle();
    auto* save = arrange.findChild<QPushButton*>("saveArrangement");
    EXPECT_EQ(save->text(), "Save arrangement");
    save->click();
    ASSERT_TRUE(waitUntil([&] { return !arrange.isVisible(); })) << "a save closes the sheet";
    // Read from the card and not from the model, so a save that changed only the sheet's own state
    // would fail here.
    ASSERT_EQ(selvy::songcard::savedArrangements(set, *song.environment).size(), 1u);

    SongArrangeSheet& again = open();
    model().pickSaved(model().saved()[0]);
    settle();
    save = again.findChild<QPushButton*>("saveArrangement");
    EXPECT_EQ(save->text(), "Update Short");
    drafts().onRemove(0);
    settle();
    save->click();
    ASSERT_TRUE(waitUntil([&] { return !again.isVisible(); }));
    auto stored = selvy::songcard::savedArrangements(set, *song.environment);
    // Still one: updating under the same name replaces the stored arrangement. The first save left
    // three of the four sections, and removing another leaves two.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].sections.size(), 2u);

    SongArrangeSheet& third = open();
    model().pickSaved(model().saved()[0]);
    settle();
    QMenu* menu = third.findChild<QToolButton*>("arrangementMenu")->menu();
    // The menu's first submenu lists the saved arrangements to delete, so the entry carries
    // nothing but the arrangement's name.
    actionNamed(menu->findChildren<QMenu*>().front(), "Short")->trigger();
    // The delete runs in the background: both conditions are needed, since "not busy" alone could
    // be seen before the list is empty.
    ASSERT_TRUE(waitUntil([&] { return !model().busy() && model().saved().empty(); }));
    settle();
    EXPECT_EQ(named<QLineEdit>(&third, "Arrangement name")->text(), "");
    // Deleting the arrangement that is being edited takes the sheet back to the song as built,
    // with an empty name field.
    EXPECT_TRUE(drafts().draft()->isIdentity());
    EXPECT_EQ(third.findChild<QLabel*>("status")->text(), "Deleted Short");
}

TEST_F(SongArrangeSheetFlow, ASongWithoutACardShowsWhy)
{
    const fs::path loose = dir.path() / "loose" / "Loose.als";
    fs::create_directories(loose.parent_path());
    // Only the set is copied, into a folder of its own, so there is no card beside it to read.
    fs::copy_file(song.set, loose);
    SongArrangeSheet& arrange = open(true, {}, loose);
    EXPECT_EQ(arrange.findChild<QLabel*>("loadError")->text(), "This song has no card yet. Run Make all consistent to write one.");
    EXPECT_FALSE(arrange.findChild<QPushButton*>("saveArrangement")->isEnabled());
}

TEST_F(SongArrangeSheetFlow, DoubleClickingACardMovesThePlayerToItsSection)
{
    std::vector<fs::path> stems;
    for (const auto& entry : fs::recursive_directory_iterator(set.parent_path()))
        if (entry.path().extension() == ".wav" && entry.path().filename().string().find("Bass") != std::string::npos)
            stems.push_back(entry.path());
    ASSERT_FALSE(stems.empty());
    SongArrangeSheet& arrange = open(true, stems);
    // The player needs a prepared mix with a length before it can move to a position in it.
    ASSERT_TRUE(waitUntil([&] { return arrange.player().fileDuration() > 0; }));
    settle();
    QTest::mouseDClick(cards()[2], Qt::LeftButton);
    EXPECT_NEAR(arrange.player().position(), *drafts().playPosition(2), 1e-6);
    // Equal positions alone would also pass if both were 0; this shows that the player has left
    // the start.
    EXPECT_GT(arrange.player().position(), 0);
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

using selvy::ui::ClickLoopSheet;
using selvy::ui::LoopLyricsOptions;
using ReadResult = selvy::ChartImporter::ReadResult;

/// The presenter's values behind a click-loop sheet.
struct LoopFields {
    // Tempo and time signature are kept as text, as the sheet's fields show them: an imported 140
    // bpm arrives as "140".
    std::string name, bpm, meter, key;
    bool countIn = false;
    int64_t bars = 1;
};

/// The chart reads' own pool, as the app's is: it outlives every sheet of these tests.
QThreadPool& chartReads()
{
    static QThreadPool pool;
    return pool;
}

// A read that worked: the parsed chart, with a path only when the chart is to count as coming from
// a PDF. The error stays unset.
ReadResult chartRead(const std::string& text, std::optional<std::filesystem::path> pdf = std::nullopt)
{
    ReadResult result;
    result.chart = selvy::charts::parse(text);
    result.pdf = std::move(pdf);
    return result;
}

/// A click-loop sheet with a lyrics section over `lyrics`; its chart files "read" through `read`.
/// The sheet edits `fields` (shared ones when none are given); with `withKey` it has a key field.
ClickLoopSheet* lyricsSheet(std::optional<selvy::liveset::LoopLyrics>& lyrics, std::filesystem::path chosen,
                            std::function<ReadResult(const std::filesystem::path&)> read, LoopFields* fields = nullptr, bool withKey = false,
                            std::function<std::optional<selvy::charts::ParsedChart>(const std::filesystem::path&)> readPDF = {})
{
    // Static, so a sheet made without fields still has something to point at, and its values stay
    // from one test to the next. A test that checks fields passes its own and keeps them alive as
    // long as the sheet.
    static LoopFields shared;
    LoopFields* f = fields ? fields : &shared;
    std::optional<selvy::ui::Binding<std::string>> key;
    // Left empty, this gives the sheet no key field at all, and an imported key then has nowhere
    // to go.
    if (withKey) key = selvy::ui::Binding<std::string>{[f] { return f->key; }, [f](std::string t) { f->key = t; }};
    // Each binding is a getter and a setter over the same field, so a test can read straight from
    // `f` what the sheet wrote.
    auto* sheet = new ClickLoopSheet({[f] { return f->name; }, [f](std::string t) { f->name = t; }}, {[f] { return f->bpm; }, [f](std::string t) { f->bpm = t; }},
                                     {[f] { return f->meter; }, [f](std::string t) { f->meter = t; }},
                                     {[f] { return f->countIn; }, [f](bool on) { f->countIn = on; }},
                                     {[f] { return f->bars; }, [f](int64_t n) { f->bars = n; }}, key, "Click loop", {},
                                     [](double, std::optional<selvy::TimeSignature>, bool, int64_t) {});
    LoopLyricsOptions options;
    // Holds the caller's variable by reference. Tests therefore declare `lyrics` before the
    // sheet's pointer, so that the sheet is destroyed first.
    options.lyrics = {[&lyrics] { return lyrics; }, [&lyrics](std::optional<selvy::liveset::LoopLyrics> value) { lyrics = std::move(value); }};
    options.songs = {{"/songs/a.als", "Alpha"}, {"/songs/b.als", "Beta"}};
    // Only Alpha has a saved arrangement, "Short"; for Beta the list is empty.
    options.arrangements = [](const std::string& song) {
        selvy::ui::LoopLyricsSource::NamedSections named;
        if (song == "/songs/a.als") named.push_back({"Short", {selvy::liveset::ArrangedSection::make(1, 0, 0, false, "", 0)}});
        return named;
    };
    // No file given: the sheet asks through the app's own chart panel.
    if (!chosen.empty()) options.chooseFile = [chosen] { return std::optional<std::filesystem::path>(chosen); };
    options.readChart = std::move(read);
    options.readPDF = std::move(readPDF);
    // The reader runs on this pool and not on the window's thread, so what it captures must be
    // able to outlive the test's locals.
    options.background = startsOn(chartReads());
    sheet->setLyrics(std::move(options));
    sheet->show();
    // The caller owns the sheet: the tests put it in a unique_ptr or delete it themselves.
    return sheet;
}

/// Ticks a lane in the open chart review once it has read its lanes, and imports.
void importFromReview(ClickLoopSheet& sheet, bool songInfo = false)
{
    // The review works out its lanes after it opens, and the checks below are made only once that
    // is done. A failed ASSERT leaves just this helper, so callers go on to assert the imported
    // lyrics themselves.
    ASSERT_TRUE(waitUntil([&] { return sheet.chartReview() && !sheet.chartReview()->readingLanes(); }));
    selvy::ui::ChartLyricsSheetDialog* review = sheet.chartReview();
    // A review that already has a lane ticked is left alone; otherwise the lyrics lane is ticked,
    // since nothing can be imported without one.
    if (!review->canImport()) review->newLaneCheck("Lyrics")->setChecked(true);
    if (songInfo) {
        // The box is missing when the chart carries no song facts, so it is checked before use.
        ASSERT_NE(review->songInfoCheck(), nullptr);
        review->songInfoCheck()->setChecked(true);
    }
    ASSERT_TRUE(review->importButton()->isEnabled());
    review->importButton()->click();
}

TEST(ClickLoopCountIn, AScreenReadersTogglePicksTheCountIn)
{
    std::optional<selvy::liveset::LoopLyrics> lyrics;
    LoopFields fields;
    std::unique_ptr<ClickLoopSheet> sheet(lyricsSheet(lyrics, "/charts/Chart.txt", [](const std::filesystem::path&) { return ReadResult{}; },
                                                      &fields));
    auto* twoBars = named<QAbstractButton>(sheet.get(), "Count-in: 2 bars");
    ASSERT_NE(twoBars, nullptr);
    testing::toggleAccessibly(twoBars);
    // One choice sets two values, the switch and the number of bars; "None" turns the switch off
    // again.
    EXPECT_TRUE(fields.countIn);
    EXPECT_EQ(fields.bars, 2);
    EXPECT_TRUE(twoBars->isChecked());
    EXPECT_FALSE(named<QAbstractButton>(sheet.get(), "Count-in: None")->isChecked());
    testing::toggleAccessibly(named<QAbstractButton>(sheet.get(), "Count-in: None"));
    EXPECT_FALSE(fields.countIn);
}

TEST(ClickLoopLyrics, ASongAndItsArrangementThenATextChart)
{
    std::optional<selvy::liveset::LoopLyrics> lyrics;
    std::unique_ptr<ClickLoopSheet> sheet(lyricsSheet(lyrics, "/charts/Chart.txt", [](const std::filesystem::path&) {
        return chartRead("{Verse}\nla la");
    }));
    sheet->chooseLyricsSource("/songs/a.als");
    ASSERT_TRUE(lyrics);
    EXPECT_EQ(lyrics->title, "Alpha");
    auto* arrangement = named<QComboBox>(sheet.get(), "Arrangement");
    ASSERT_NE(arrangement, nullptr);
    // "Short" and the entry ahead of it.
    ASSERT_EQ(arrangement->count(), 2);
    EXPECT_EQ(arrangement->itemText(1), "Short");

    sheet->chooseLyricsSource(selvy::ui::LoopLyricsSource::importTag());
    // `chosen` is given, so no file panel opens, and the review follows once the pool has read the
    // chart.
    importFromReview(*sheet);
    ASSERT_TRUE(lyrics && lyrics->chart);
    EXPECT_EQ(*lyrics->chart, "{Verse}\nla la");
    EXPECT_FALSE(lyrics->chartLanes.empty()) << "the review turns the chart into lanes";
    EXPECT_EQ(selvy::ui::LoopLyricsSource::tag(lyrics), selvy::ui::LoopLyricsSource::chartTag());
    // The job is kept until the review has closed, which takes some turns of the event loop after
    // the import.
    EXPECT_TRUE(waitUntil([&] { return !sheet->chartJob(); })) << "the job ends with its review";
    EXPECT_NE(named<QPushButton>(sheet.get(), "Edit Chart"), nullptr);
    sheet->chooseLyricsSource("");
    EXPECT_FALSE(lyrics) << "None removes the set-up, chart included";
}

TEST(ClickLoopLyrics, ImportAsksForAChartPdfOrTextChartThroughTheChartPanel)
{
    selvy::test::TempDir dir;
    const std::filesystem::path chart = dir.path() / "Chart.txt";
    std::ofstream(chart) << "{Verse}\nla la";
    std::optional<selvy::liveset::LoopLyrics> lyrics;
    // Shared, because the reader runs on a worker and holds its own copy of the pointer. The path
    // is compared only after the review has opened, by when the reader has written it.
    auto readFrom = std::make_shared<std::filesystem::path>();
    std::unique_ptr<ClickLoopSheet> sheet(lyricsSheet(lyrics, {}, [readFrom](const std::filesystem::path& file) {
        *readFrom = file;
        return chartRead("{Verse}\nla la");
    }));
    // Made before the panel is asked for: the panel is modal, so chooseLyricsSource does not
    // return until this object's timer has answered it. That is why the counts can be checked
    // straight afterwards.
    testing::FolderPanelAnswer answer(chart, selvy::ui::ChartFilePanel::objectName);
    sheet->chooseLyricsSource(selvy::ui::LoopLyricsSource::importTag());
    // Zero shows that the panel opened under the chart panel's own name; a panel with another name
    // would have been cancelled and counted here.
    EXPECT_EQ(answer.others, 0);
    ASSERT_EQ(answer.asked, 1);
    EXPECT_EQ(answer.title, "Choose a chart PDF (SongSelect / MultiTracks Chart Pro) or a text chart.");
    EXPECT_TRUE(answer.oneExistingFile);
    EXPECT_EQ(answer.nameFilters, selvy::ui::ChartFilePanel::nameFilters());
    ASSERT_TRUE(waitUntil([&] { return sheet->chartReview() != nullptr; }));
    EXPECT_EQ(*readFrom, chart);
}

TEST(ClickLoopLyrics, APdfThatCannotBeReadShowsItsErrorAfterReading)
{
    std::optional<selvy::liveset::LoopLyrics> lyrics;
    std::unique_ptr<ClickLoopSheet> sheet(lyricsSheet(lyrics, "/charts/Broken.pdf", [](const std::filesystem::path&) {
        ReadResult failed;
        failed.error = "Couldn\u2019t open \u201cBroken.pdf\u201d as a PDF.";
        return failed;
    }));
    sheet->chooseLyricsSource(selvy::ui::LoopLyricsSource::importTag());
    // Checked before waitUntil turns the event loop, so the sheet is seen while it still says that
    // it is reading.
    EXPECT_TRUE(sheet->readingChart());
    ASSERT_TRUE(waitUntil([&] { return !sheet->readingChart(); }));
    EXPECT_EQ(sheet->chartError(), "Couldn\u2019t open \u201cBroken.pdf\u201d as a PDF.");
    // A failed read changes nothing: no lyrics are set and no review opens, only the error is
    // shown.
    EXPECT_FALSE(lyrics);
    EXPECT_EQ(sheet->chartReview(), nullptr);
}

// A chart PDF whose words are drawn as shapes holds no text to read; it still opens a review
// with its page beside an empty chart, which the musician types and imports.
TEST(ClickLoopLyrics, APdfWithoutTextOpensAnEmptyReviewBesideItsPageToTypeTheChartIn)
{
    selvy::test::TempDir dir;
    const fs::path pdf = dir.path() / "Drawn.pdf";
    // A page of filled shapes, no text.
    selvy::test::writeFixturePdf(pdf, {selvy::test::PdfFixturePage{"0 0 0 rg 72 700 m 90 740 l 108 700 l f\n100 650 40 30 re f\n"}});
    std::optional<selvy::liveset::LoopLyrics> lyrics;
    // No reader given: the sheet reads through the chart importer, as in the app.
    std::unique_ptr<ClickLoopSheet> sheet(lyricsSheet(lyrics, pdf, {}));
    sheet->chooseLyricsSource(selvy::ui::LoopLyricsSource::importTag());
    // Three waits, as three things end at their own time: the read of the file, the review's lanes
    // and, further down, the page in the PDF pane.
    ASSERT_TRUE(waitUntil([&] { return !sheet->readingChart(); }));
    EXPECT_EQ(sheet->chartError(), "");
    ASSERT_TRUE(waitUntil([&] { return sheet->chartReview() && !sheet->chartReview()->readingLanes(); }));
    selvy::ui::ChartLyricsSheetDialog* review = sheet->chartReview();
    ASSERT_TRUE(sheet->chartJob());
    EXPECT_EQ(sheet->chartJob()->url, pdf);
    EXPECT_EQ(sheet->chartJob()->chart.body, "");
    EXPECT_TRUE(review->panes()->showsPDFSource());
    ASSERT_TRUE(review->panes()->pdfPane());
    ASSERT_TRUE(waitUntil([&] { return review->panes()->pdfPane()->isLoaded(); }));
    EXPECT_EQ(review->panes()->pdfPane()->pageCount(), 1);
    EXPECT_EQ(review->editor()->toPlainText(), "");

    // Nothing is replaced and typing starts at position 0; the line break goes in through the
    // Return key, as a user would type it.
    testing::typeAt(review->editor(), 0, 0, "{Verse}\nla la", testing::KeyArrival::keyboard);
    importFromReview(*sheet);
    ASSERT_TRUE(lyrics && lyrics->chart);
    EXPECT_EQ(*lyrics->chart, "{Verse}\nla la");
    // The set-up remembers the PDF even though its text was typed by hand.
    EXPECT_EQ(lyrics->chartSource, pdf.string());
}

TEST(ClickLoopLyrics, APdfReadEndingAfterTheSheetClosedTouchesNothing)
{
    // Starts with Beta already chosen, so that a late chart written over it would show in the
    // checks at the end.
    std::optional<selvy::liveset::LoopLyrics> lyrics = selvy::liveset::LoopLyrics::forSong("/songs/b.als", "Beta", "", {});
    auto started = std::make_shared<std::atomic<bool>>(false);
    // A plain pointer, because the test deletes the sheet in the middle of the read. The flag is
    // shared and captured by value, so the worker can still use it afterwards.
    auto* sheet = lyricsSheet(lyrics, "/charts/Slow.pdf", [started](const std::filesystem::path&) {
        started->store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return chartRead("{Verse}\nlate", "/charts/Slow.pdf");
    });
    sheet->chooseLyricsSource(selvy::ui::LoopLyricsSource::importTag());
    // The sheet must go while the reader is running. Without this wait it could be deleted before
    // the read began, and the late result would never be tried; the 150 ms keep the reader busy
    // meanwhile.
    ASSERT_TRUE(waitUntil([&] { return started->load(); }));
    delete sheet;
    // The read ends and what it posted arrives, for the sheet that went.
    selvy::waitForDoneHandedOver(chartReads());
    QCoreApplication::processEvents();
    ASSERT_TRUE(lyrics);
    EXPECT_EQ(lyrics->song, "/songs/b.als") << "the late chart is dropped";
    EXPECT_FALSE(lyrics->chart);
}

/// Editing a chart set-up again: the source PDF is read anew on a worker when it is there and
/// reads; otherwise the review starts from the stored text. The text to edit is always the
/// stored one.
struct EditCase {
    // Also the last part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // Whether a file exists at the source path; for the text source that file is the .txt.
    bool pdfThere;
    // Whether the reader given to the sheet answers with a chart or with nothing.
    bool pdfReads;
    bool textSource;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class EditChartAgain : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditChartAgain, ReadsTheSourcePdfOffTheWindowThread)
{
    const EditCase c = GetParam();
    selvy::test::TempDir dir;
    const fs::path source = dir.path() / (c.textSource ? "Song.txt" : "Song.pdf");
    // The file only has to exist. Its bytes are not parsed, because the test hands the sheet its
    // own reader.
    if (c.pdfThere) selvy::test::writeBytes(source, "%PDF-1.4 not really");
    // Stays empty when the reader is never called, so one value tells both whether the PDF was
    // read and on which thread.
    auto readThread = std::make_shared<std::optional<std::thread::id>>();
    const auto readPDF = [readThread, reads = c.pdfReads](const fs::path&) -> std::optional<selvy::charts::ParsedChart> {
        *readThread = std::this_thread::get_id();
        if (!reads) return std::nullopt;
        // The first line carries a tempo that the stored text lacks, so a tempo in the job can
        // only have come from this read. The words differ as well, to show which text ends up in
        // the editor.
        selvy::charts::ParsedChart chart = selvy::charts::parse("Morning | Key: G | 72 bpm\n{Verse}\nfrom the pdf");
        return chart;
    };
    std::optional<selvy::liveset::LoopLyrics> lyrics =
        selvy::liveset::LoopLyrics::forChart("{Verse}\nstored words", "Morning", selvy::liveset::LoopLyrics::ChartContent::lyrics, {}, source.string());
    std::unique_ptr<ClickLoopSheet> sheet(lyricsSheet(lyrics, {}, {}, nullptr, false, readPDF));
    sheet->editChart();
    ASSERT_TRUE(waitUntil([&] { return sheet->chartReview() != nullptr; }));
    ASSERT_TRUE(sheet->chartJob());
    const ClickLoopSheet::ChartJob& job = *sheet->chartJob();
    // A text source is not read as a PDF even though its file is there, and a PDF that is gone
    // cannot be.
    const bool pdf = !c.textSource && c.pdfThere;
    EXPECT_EQ(job.url.has_value(), pdf);
    EXPECT_EQ(job.chart.bpm.has_value(), pdf && c.pdfReads) << "the chart's own facts come from the PDF when it reads";
    if (pdf) {
        ASSERT_TRUE(readThread->has_value());
        EXPECT_NE(**readThread, std::this_thread::get_id());
    } else {
        EXPECT_FALSE(readThread->has_value()) << "a PDF that is gone, or a text source, is not read";
    }
    ASSERT_TRUE(job.editing);
    EXPECT_EQ(sheet->chartReview()->editor()->text().toStdString(), "{Verse}\nstored words");
    EXPECT_TRUE(sheet->chartError().isEmpty());
    sheet->chartReview()->cancelButton()->click();
    EXPECT_FALSE(sheet->chartJob());
    EXPECT_EQ(lyrics->chart, "{Verse}\nstored words") << "Cancel keeps the set-up";
}

// Traced through the checks: PdfThatReads gives the job a path and a tempo, PdfNoLongerReadable a
// path but no tempo, and PdfGone and TextSource neither, with the reader never called. All four
// must show the stored words.
INSTANTIATE_TEST_SUITE_P(Sources, EditChartAgain,
                         ::testing::Values(EditCase{"PdfThatReads", true, true, false}, EditCase{"PdfNoLongerReadable", true, false, false},
                                           EditCase{"PdfGone", false, false, false}, EditCase{"TextSource", true, true, true}),
                         [](const ::testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

TEST(ClickLoopLyrics, TheChartsSongInfoFillsTheLoopsFieldsItCanCarry)
{
    // Run with and without a key field: tempo and time signature must arrive both times, the key
    // only where there is a field for it.
    for (const bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "with a key field" : "without a key field");
        std::optional<selvy::liveset::LoopLyrics> lyrics;
        LoopFields fields;
        fields.key = "Cmaj";
        std::unique_ptr<ClickLoopSheet> sheet(lyricsSheet(
            lyrics, "/charts/Waltz.txt",
            [](const fs::path&) {
                ReadResult read = chartRead("{Verse}\nturn around");
                // The text names no facts of its own, so they are set on the parsed chart here, as
                // if the chart's header had given them.
                read.chart->bpm = 140;
                read.chart->timeSig = "6/8";
                read.chart->key = "F#m";
                return read;
            },
            &fields, withKey));
        sheet->chooseLyricsSource(selvy::ui::LoopLyricsSource::importTag());
        importFromReview(*sheet, true);
        ASSERT_TRUE(lyrics && lyrics->chart);
        EXPECT_EQ(named<QLineEdit>(sheet.get(), "Tempo")->text(), "140") << "the field shows the new tempo";
        EXPECT_EQ(named<QComboBox>(sheet.get(), "Time signature")->currentText(), "6/8");
        EXPECT_EQ(fields.bpm, "140");
        EXPECT_EQ(fields.meter, "6/8");
        // F#m arrives as Gbmin, the same key written with a flat. Without the field, the Cmaj set
        // above must stay.
        EXPECT_EQ(fields.key, withKey ? "Gbmin" : "Cmaj") << "a key only for a sheet with a key field";
        if (withKey) {
            EXPECT_EQ(named<QComboBox>(sheet.get(), "Key")->currentText(), "Gbmin");
        }
    }
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

using selvy::ui::ArrangementTimeline;

// Three sections of 1, 3 and 8 bars over 48 beats, at four beats to a bar: Chorus runs from beat
// 16 to 48, which is 32 beats or 8 bars, and starts at bar 5. `sections` picks from them by index.
selvy::arrange::ArrangementDraft threeSectionDraft(std::vector<selvy::liveset::ArrangedSection> sections)
{
    std::vector<selvy::songcard::MapSection> map{{"Intro", 0, 4, 1, 1, 1}, {"Verse", 4, 16, 2, 3, 2}, {"Chorus", 16, 48, 5, 8, 3}};
    return selvy::arrange::ArrangementDraft(std::move(map), selvy::BarMap(), 48, std::move(sections), "", {}, true);
}

TEST(TrimPopoverView, EachStepperNamesItsUnitInTheNumberItShows)
{
    int64_t head = 1;
    int64_t tail = 0;
    // The popover reads and writes `head` and `tail` through these lambdas, so the two are
    // declared before it and outlive it.
    selvy::ui::TrimPopover popover(selvy::songcard::MapSection{"BRIDGE", 0, 32, 1, 8, 2},
                                   {[&] { return head; }, [&](int64_t value) { head = value; }},
                                   {[&] { return tail; }, [&](int64_t value) { tail = value; }}, Qt::blue, [] {}, [] {});
    EXPECT_EQ(popover.headStepper()->text(), "1 bar");
    EXPECT_EQ(popover.tailStepper()->text(), "0 bars");
    popover.headStepper()->setValue(2);
    popover.tailStepper()->setValue(1);
    EXPECT_EQ(popover.headStepper()->text(), "2 bars");
    EXPECT_EQ(popover.tailStepper()->text(), "1 bar");
    // Eight bars in BRIDGE, less 2 from the start and 1 from the end.
    EXPECT_EQ(popover.playsText(), "Plays 5 bars");
}

TEST(TrimPopoverView, TheTwoSteppersStandInOneColumnAtOneWidthWhateverTheyCount)
{
    int64_t head = 1;
    int64_t tail = 0;
    selvy::ui::TrimPopover popover(selvy::songcard::MapSection{"BRIDGE", 0, 32, 1, 8, 2},
                                   {[&] { return head; }, [&](int64_t value) { head = value; }},
                                   {[&] { return tail; }, [&](int64_t value) { tail = value; }}, Qt::blue, [] {}, [] {});
    popover.show();
    // Widths and places are settled only once the layout has run, so this comes before they are
    // measured, and again after the values change.
    QCoreApplication::processEvents();
    QSpinBox* start = popover.headStepper();
    QSpinBox* end = popover.tailStepper();
    // Measured in the popover's coordinates, so the comparison holds even if the steppers sit in
    // different parent widgets.
    const auto left = [&popover](QWidget* spin) { return spin->mapTo(&popover, QPoint(0, 0)).x(); };
    EXPECT_EQ(left(start), left(end)) << "\"From the start:\" and \"From the end:\" differ in width; the numbers line up";
    EXPECT_EQ(start->width(), end->width()) << "\"1 bar\" beside \"0 bars\"";
    const int width = start->width();
    start->setValue(5);
    end->setValue(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(start->width(), width) << "counting does not change a stepper's width";
    EXPECT_EQ(end->width(), width);
}

TEST(ArrangementTimelineView, DotsCardsSeamsAndLoopControlsFollowTheirValues)
{
    using Section = selvy::liveset::ArrangedSection;
    // One card of each kind: a one-bar section, an eight-bar section looped three times and a
    // one-bar click loop. The timeline gets a pointer to this draft, so it is declared first and
    // outlives it.
    const auto draft = threeSectionDraft({Section::make(0, 0, 0, false, "", 0), Section::make(2, 0, 0, false, "", 3), Section::clickLoop(1)});
    ArrangementTimeline timeline;
    timeline.resize(900, 260);
    timeline.show();
    // Starts from fresh values and actions each time, so a step sees just the change it makes and
    // nothing left over from the step before, such as an onSeam set earlier.
    const auto build = [&](std::function<void(ArrangementTimeline::Values&, ArrangementTimeline::Actions&)> change) {
        ArrangementTimeline::Values values;
        values.draft = &draft;
        values.accent = Qt::blue;
        ArrangementTimeline::Actions actions;
        actions.onAdd = [](int64_t) {};
        actions.onLoop = [](int64_t) {};
        change(values, actions);
        timeline.setValues(std::move(values), std::move(actions));
        QCoreApplication::processEvents();
    };
    const auto dots = [&] { return timeline.widget()->findChildren<selvy::ui::InsertDot*>(); };
    const auto armed = [&] {
        int count = 0;
        // `armed` is a bool, so adding it up counts the armed dots.
        for (auto* dot : dots()) count += dot->armed();
        return count;
    };

    build([](auto&, auto&) {});
    ASSERT_EQ(timeline.cards().size(), 3u);
    EXPECT_EQ(timeline.cards()[0]->width(), 66) << "one bar is below the least width";
    // 208 over 8 bars is 26 a bar; at that scale the one-bar card would be far narrower than the
    // 66 it is given.
    EXPECT_EQ(timeline.cards()[1]->width(), 208);
    // One dot ahead of the first card and one after each of the three.
    EXPECT_EQ(dots().size(), 4u);
    EXPECT_EQ(armed(), 0);

    build([](auto& values, auto&) { values.visibleCount = 0; });
    EXPECT_TRUE(timeline.cards().empty());
    EXPECT_EQ(dots().size(), 1u) << "only the leading dot";
    // More than there are cards, so all three show.
    build([](auto& values, auto&) { values.visibleCount = 9; });
    EXPECT_EQ(timeline.cards().size(), 3u);

    // Places count from 0 before the first card, so 3 is the place after the last of three. The 4
    // tried next is past the end and arms nothing.
    build([](auto& values, auto&) { values.addingAt = 3; });
    EXPECT_EQ(armed(), 1);
    EXPECT_TRUE(timeline.cards()[2]->findChild<selvy::ui::InsertDot*>()->armed()) << "after the last card";
    build([](auto& values, auto&) { values.addingAt = 4; });
    EXPECT_EQ(armed(), 0);

    build([](auto& values, auto&) { values.splices = {{1, true}}; });
    EXPECT_TRUE(timeline.widget()->findChildren<selvy::ui::SeamMarker*>().empty()) << "no marker without onSeam";
    // The pair is the index of the section after the join and whether it crossfades. The marker
    // appears now that onSeam is set, and shows the join as off.
    build([](auto& values, auto& actions) {
        values.splices = {{1, false}};
        actions.onSeam = [](int64_t) {};
    });
    const auto markers = timeline.widget()->findChildren<selvy::ui::SeamMarker*>();
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_FALSE(markers[0]->on());
    EXPECT_EQ(markers[0]->geometry().left() + markers[0]->width() / 2, timeline.cards()[1]->geometry().left()) << "centred on the join";

    // Section index, bars off the start, bars off the end. There is no section 7, so no card may
    // show a preview.
    build([](auto& values, auto&) { values.pendingTrim = std::tuple{int64_t{7}, int64_t{1}, int64_t{0}}; });
    for (SectionCard* card : timeline.cards()) EXPECT_EQ(card->findChild<QWidget*>("trimPreview"), nullptr);
    build([](auto& values, auto&) { values.pendingTrim = std::tuple{int64_t{2}, int64_t{1}, int64_t{0}}; });
    EXPECT_EQ(timeline.cards()[2]->findChild<QWidget*>("trimPreview"), nullptr) << "a click loop has no map section to trim";

    // With onLoop alone the card has a button without a menu; onSetLoop, set below, is what gives
    // it one.
    build([](auto&, auto&) {});
    QToolButton* plain = timeline.cards()[1]->findChild<QToolButton*>("loopControl");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->menu(), nullptr) << "a plain loop button without onSetLoop";
    EXPECT_EQ(timeline.cards()[1]->findChild<QLabel*>("barCount")->text(), "8 bars \u00D73");
    build([](auto&, auto& actions) { actions.onSetLoop = [](int64_t, int64_t) {}; });
    QToolButton* menu = timeline.cards()[1]->findChild<QToolButton*>("loopControl");
    ASSERT_NE(menu->menu(), nullptr);
    EXPECT_EQ(actionNamed(menu->menu(), "Other count\u2026"), nullptr) << "no custom count without onLoopCustom";
    // The entry for the section's present count of 3 is the ticked one.
    EXPECT_TRUE(actionNamed(menu->menu(), "\u00D73  (+LOOP:3)")->isChecked());
    build([](auto& values, auto&) { values.loopsEnabled = false; });
    EXPECT_EQ(timeline.cards()[1]->findChild<QToolButton*>("loopControl"), nullptr);
    // Turning loops off hides the count from the label too, although the draft still holds 3.
    EXPECT_EQ(timeline.cards()[1]->findChild<QLabel*>("barCount")->text(), "8 bars");
}

TEST(ArrangementTimelineView, AShortCardsTitleIsReadableClearOfItsButtons)
{
    struct Case {
        double width;
        const char* title;
        const char* help;
    };
    // The smallest card, the widest that still uses the short label, and one with room for the
    // name. The tooltip turns "Chorus {big}" into "Chorus: big", and the short label stands in
    // front of the same note.
    for (const Case& c : {Case{66, "C", "C: big"}, Case{96, "C", "C: big"}, Case{200, "Chorus", "Chorus: big"}}) {
        SCOPED_TRACE(c.width);
        SectionCard::Values values;
        values.displayName = "Chorus {big}";
        values.width = c.width;
        // The trim and count-in badges and the menu fill up the row that the title shares, which
        // is what makes a short card tight.
        values.trimmed = true;
        values.countIn = true;
        values.played = 2;
        SectionCard::Actions actions;
        actions.menu = [](QWidget* parent) { return new QMenu(parent); };
        SectionCard card(values, actions);
        card.show();
        auto* title = card.findChild<QLabel*>("cardTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), c.title) << "the short label up to 96 points, the name on a wider card";
        EXPECT_EQ(title->toolTip(), c.help);
        for (auto* button : card.findChildren<QToolButton*>()) {
            // A button's own geometry is relative to its parent, so it is mapped to the card
            // before it is compared with the title.
            const QRect at(button->mapTo(&card, QPoint(0, 0)), button->size());
            EXPECT_FALSE(at.intersects(title->geometry())) << button->accessibleName().toStdString() << " covers the title";
            EXPECT_FALSE(button->accessibleName().isEmpty());
        }
    }
}

TEST(ArrangementTimelineView, AWideCardsNameTooLongBesideItsBadgesTakesLinesOfItsOwnBeforeItIsCut)
{
    SectionCard::Values values;
    values.displayName = "Warm up before the Chorus";
    // Above the width at which the short label is used, yet too narrow for this name beside two
    // badges.
    values.width = 120;
    values.trimmed = true;
    values.countIn = true;
    values.played = 4;
    SectionCard card(values, {});
    card.show();
    auto* title = card.findChild<QLabel*>("cardTitle");
    ASSERT_NE(title, nullptr);
    const QFontMetrics metrics(title->font());
    const QStringList lines = title->text().split('\n');
    // The card breaks the title with line breaks. Joined again with spaces it must give the full
    // name, so a dropped word or an ellipsis would fail here.
    EXPECT_EQ(lines.join(' '), "Warm up before the Chorus") << "whole, on as many lines as it needs";
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), title->width()) << line.toStdString();
    // The label must be tall enough for all its lines; otherwise the text would be complete but
    // cut off on the screen.
    EXPECT_GE(title->height(), static_cast<int>(lines.size()) * metrics.lineSpacing());
    auto* waveform = card.findChild<selvy::ui::SectionWaveform*>();
    ASSERT_NE(waveform, nullptr);
    EXPECT_GE(waveform->y(), title->geometry().bottom()) << "the waveform starts under the title";
}

}  // namespace
}  // namespace kestrova
