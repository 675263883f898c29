// The custom-lane rows of the Sections tab built as the Song Editor builds the tab, over the real
// model: a lane is added from the "Add lane" menu and selected, named keystroke by keystroke,
// given each kind of clip at the playhead from its "Add cue" menu, refused a taken spot with the
// alert, and deleted with its trash button; every change lands in the model's job at once.
#include "SectionsTabFixture.h"
#include "ui/AccessibleActions.h"
#include "sections/views/SectionsLaneRows.h"
#include "cliplibrary/views/CCEnvelopeEditor.h"
#include "sections/views/SectionsTab.h"
#include "sections/views/SectionsOscSheet.h"
#include "editor/views/SongEditorTabs.h"
#include "fixtures/AudioFixtures.h"
#include "defaults/LaneDefaultsService.h"
#include "model/ModelHarness.h"
#include "preview/StemMixPlayer.h"
#include "support/StoredTimeValues.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>

namespace kestrova {

namespace sectionslanerowsui {

namespace fs = std::filesystem;
using sections::LaneSel;
using testing::waitUntil;

// The tests press the tab's real widgets and then read the outcome back from the model through
// job(), so each step checks the whole path from button to stored song. Widgets are looked up by
// object name, and a lane's row by the lane's id, so renaming an object breaks the lookups here.
class SectionsLaneRowsFlow : public testing::SectionsTabFixture {
protected:
    SectionsLaneRowsFlow() : SectionsTabFixture("sections-lane-rows") {}

    /// A stem-folder song at 120 BPM in 4/4: 8 seconds, 16 beats, of two stems (none: no audio).
    ConvertJob stemSong(bool withStems = true)
    {
        ConvertJob song;
        song.isManual = true;
        song.sourceFolder = harness.root() / "Stems";
        // The folder is made even when no stems are asked for, so the song then points at an
        // existing, empty folder rather than a missing one.
        fs::create_directories(song.sourceFolder);
        if (withStems)
            for (const char* stem : {"Drums", "Bass"})
                selvy::fixtures::writeAudio(song.sourceFolder / (std::string(stem) + ".wav"), selvy::fixtures::tone(8, 220, 44100, 1));
        song.meta = Meta{"My Song", "Test Band", "Am", 120, "4:4"};
        return song;
    }

    // Fixes the window size for this class and hides the base's open(). The qualified call is
    // needed, because an unqualified one would find only this one-argument overload.
    SectionsTab& open(ConvertJob song) { return SectionsTabFixture::open(std::move(song), QSize(1100, 700)); }

    /// The menu of a button as it opens, filled.
    static QMenu* openedMenu(QToolButton* button)
    {
        // Null for a missing button as well as for one without a menu, so a caller can pass a
        // findChild result straight in.
        if (!button || !button->menu()) return nullptr;
        // Emitting the signal by hand runs whatever is connected to the menu's opening without
        // popping it up on screen. What a menu offers can differ from one opening to the next, so
        // fetch items again after each call.
        emit button->menu()->aboutToShow();
        return button->menu();
    }

    /// The texts of a menu's items, submenus by their titles.
    static QStringList texts(const QMenu& menu)
    {
        QStringList list;
        // Separators are left out, so the expected lists below say nothing about where the
        // dividing lines sit.
        for (const QAction* action : menu.actions())
            if (!action->isSeparator()) list << action->text();
        return list;
    }

    // Matches the whole text exactly, so "C3  (60)" needs both its spaces, and looks only at this
    // menu's own items. An entry of a submenu is reached by finding the submenu's item first. Null
    // when nothing matches.
    static QAction* item(const QMenu& menu, const QString& text)
    {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return nullptr;
    }

    template <typename T>
    T* inRow(SectionsTab& tab, const selvy::Uuid& lane, const char* name)
    {
        // The search starts at the lane's own row because every row uses the same object names;
        // from the tab it could return another lane's control. Null when the lane has no row.
        QWidget* row = tab.laneRows().row(lane);
        return row ? row->findChild<T*>(name) : nullptr;
    }

    /// The sheet of the type that shows now.
    template <typename Sheet>
    Sheet* shownSheet(SectionsTab& tab)
    {
        // The visibility check passes over a sheet that has been closed but is still a child of
        // the tab.
        for (Sheet* sheet : tab.findChildren<Sheet*>())
            if (sheet->isVisible()) return sheet;
        return nullptr;
    }

    // Beats come in stored order, not sorted, so comparing against a list also checks the order in
    // which spots were added. A lane index out of range throws.
    std::vector<double> beatsOf(std::size_t lane)
    {
        std::vector<double> beats;
        for (const CustomSpot& spot : job().customLanes.at(lane).spots) beats.push_back(spot.beat.beats());
        return beats;
    }
};

// One long run in which every step builds on the last: the spots at beats 2, 2.5, 3, 3.5 and 4
// come from successive adds, and the refusal near the end depends on the last of them. Inserting
// or reordering an add shifts the beats expected after it.
TEST_F(SectionsLaneRowsFlow, ALaneIsAddedNamedFilledAndDeleted)
{
    SectionsTab& tab = open(stemSong());
    // Waits for the song to be read and for its audio to have a length, since the adds below are
    // placed by the player's position.
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.player().fileDuration() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(tab.findChild<QPushButton*>("sectionsAddCC"), nullptr) << "the lane rows replace the old clip buttons";

    // "Add lane" › "Blank lane": "Lane 1", selected.
    QMenu* laneMenu = openedMenu(tab.findChild<QToolButton*>("sectionsAddLane"));
    ASSERT_NE(laneMenu, nullptr);
    // The app's guide is a Drum Rack with the Loop Guide lane on: only the greyed Jump Guide is left.
    EXPECT_EQ(texts(*laneMenu),
              (QStringList{"Jump Guide", "Jump Guide is for AbleSet Cues", "Blank lane", "OSC Commands +OSC", "Edit defaults…"}));
    item(*laneMenu, "Blank lane")->trigger();
    ASSERT_EQ(job().customLanes.size(), 1u);
    const selvy::Uuid lane = job().customLanes.front().id;
    EXPECT_EQ(job().customLanes.front().name, "Lane 1");
    EXPECT_EQ(tab.controller().selectedLane(), LaneSel::custom(lane));
    auto* circle = inRow<QToolButton>(tab, lane, "sectionsLaneSelect");
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->isChecked());
    // The new lane starts out selected, so the first click clears the selection and the next one
    // brings it back.
    circle->click();
    EXPECT_FALSE(tab.controller().selectedLane().has_value()) << "the circle deselects its own lane";
    EXPECT_FALSE(circle->isChecked());
    circle->click();
    EXPECT_EQ(tab.controller().selectedLane(), LaneSel::custom(lane));
    // A screen reader's Toggle does what the click does, both ways.
    testing::toggleAccessibly(circle);
    EXPECT_FALSE(tab.controller().selectedLane().has_value());
    EXPECT_FALSE(circle->isChecked());
    testing::toggleAccessibly(circle);
    EXPECT_EQ(tab.controller().selectedLane(), LaneSel::custom(lane));
    EXPECT_TRUE(circle->isChecked());

    // Every keystroke lands in the song, in the field being typed into.
    auto* name = inRow<QLineEdit>(tab, lane, "sectionsLaneName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->placeholderText(), "Lane name (e.g. “AbleSet OSC”)");
    EXPECT_EQ(name->width(), 220);
    name->selectAll();
    // With everything selected, one Backspace empties the field, so the model goes straight from
    // "Lane 1" to an empty name.
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(job().customLanes.front().name, "") << "an empty name is stored as typed";
    for (const char* typed : {"L", "Li", "Lig", "Ligh", "Light", "Lights"}) {
        // Types only the last letter of each prefix, for example "g" for "Lig", so the stored name
        // must equal the prefix after every single key.
        QTest::keyClick(name, typed[std::strlen(typed) - 1]);
        EXPECT_EQ(job().customLanes.front().name, typed);
    }
    // The same pointer means the row was not rebuilt when the name changed in the model. A rebuild
    // would take focus and cursor away in the middle of a word.
    EXPECT_EQ(inRow<QLineEdit>(tab, lane, "sectionsLaneName"), name) << "typing keeps the field";

    // Each kind of clip at the playhead (beat 2), stepping on by the Spacing (1/8).
    auto* addCue = inRow<QToolButton>(tab, lane, "sectionsLaneAddCue");
    ASSERT_NE(addCue, nullptr);
    EXPECT_TRUE(addCue->isEnabled());
    // One second at 120 BPM is beat 2. The position is not set again until the refusal test, yet
    // each add lands half a beat after the one before, which is 1/8 in 4/4.
    tab.player().setPosition(1.0);
    QMenu* menu = openedMenu(addCue);
    EXPECT_EQ(texts(*menu), (QStringList{"Note", "CC…", "OSC…", "Blank cue"})) << "no library item while the library is empty";
    QMenu* notes = item(*menu, "Note")->menu();
    ASSERT_NE(notes, nullptr);
    // One item for each MIDI note number, 0 to 127.
    EXPECT_EQ(notes->actions().size(), 128);
    item(*notes, "C3  (60)")->trigger();
    ASSERT_EQ(job().customLanes.front().spots.size(), 1u);
    const CustomSpot note = job().customLanes.front().spots.front();
    EXPECT_DOUBLE_EQ(note.beat.beats(), 2);
    ASSERT_TRUE(note.midi);
    EXPECT_EQ(note.midi->number, 60);
    EXPECT_EQ(note.midi->value, 100);

    item(*openedMenu(addCue), "CC…")->trigger();
    auto* cc = shownSheet<CCEnvelopeEditor>(tab);
    ASSERT_NE(cc, nullptr) << "CC… opens the new clip's envelope";
    // Cancel ends only the editing of the envelope. The clip was already in the song when the
    // sheet opened, so it stays at 2 + 0.5 = 2.5.
    cc->findChild<QPushButton*>("cancel")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(beatsOf(0), (std::vector<double>{2, 2.5})) << "a cancelled envelope leaves the new CC clip";
    EXPECT_EQ(job().customLanes.front().spots[1].midi, sections::ccSpotMidi());

    item(*openedMenu(addCue), "OSC…")->trigger();
    auto* osc = shownSheet<SectionsOscSheet>(tab);
    ASSERT_NE(osc, nullptr) << "OSC… opens the command of the new clip";
    EXPECT_EQ(osc->text(), "");
    osc->findChild<QLineEdit*>("oscField")->setText("/global/play");
    osc->findChild<QPushButton*>("oscSet")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(job().customLanes.front().spots.size(), 3u);
    EXPECT_EQ(job().customLanes.front().spots[2].name, "/global/play");
    EXPECT_DOUBLE_EQ(job().customLanes.front().spots[2].beat.beats(), 3);

    item(*openedMenu(addCue), "Blank cue")->trigger();
    EXPECT_EQ(beatsOf(0), (std::vector<double>{2, 2.5, 3, 3.5}));

    CommandDef saved;
    // The surrounding spaces are deliberate: the menu shows the name trimmed, while the added spot
    // keeps it exactly as saved.
    saved.name = " Swell ";
    MidiMsg swell = sections::ccSpotMidi();
    swell.number = 11;
    swell.ccLanes = std::vector<CCLane>{};
    // Far longer than the 16-beat song. Added at beat 4, the clip would reach beat 44, so it
    // covers every later beat of the song.
    swell.lengthBeats = 40;
    saved.midi = swell;
    model().laneDefaults().setCommandLibrary({saved});
    // The menu has to be opened again here, because "From library" appears only once the library
    // holds something.
    menu = openedMenu(addCue);
    EXPECT_EQ(texts(*menu), (QStringList{"Note", "CC…", "OSC…", "From library", "Blank cue"}));
    QMenu* library = item(*menu, "From library")->menu();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(texts(*library), QStringList{"Swell  [CC 11 shaped]"});
    library->actions().front()->trigger();
    ASSERT_EQ(job().customLanes.front().spots.size(), 5u);
    EXPECT_EQ(job().customLanes.front().spots[4].name, " Swell ") << "the saved name as stored";
    EXPECT_DOUBLE_EQ(job().customLanes.front().spots[4].beat.beats(), 4);
    EXPECT_EQ(inRow<QLabel>(tab, lane, "sectionsLaneCount")->text(), "5 cues");

    // The envelope now holds the rest of the song: a blank cue finds no room and is refused.
    const std::string before = job().draftBytes();
    // Three seconds is beat 6, inside the clip that starts at beat 4, and no later beat of the
    // song is free either.
    tab.player().setPosition(3.0);
    item(*openedMenu(addCue), "Blank cue")->trigger();
    ASSERT_TRUE(waitUntil([&] { return tab.overlapAlert() != nullptr; }));
    EXPECT_EQ(tab.overlapAlert()->windowTitle(), "That spot is taken");
    EXPECT_EQ(tab.overlapAlert()->text(), "Another cue is already on that beat. Move it somewhere else.");
    tab.overlapAlert()->close();
    QCoreApplication::processEvents();
    // Comparing the serialized song catches any change at all, not just an extra spot in this
    // lane.
    EXPECT_EQ(job().draftBytes(), before) << "a refused add leaves the song as it was";

    // A default lane from the menu, selected; deleting the first lane keeps that selection, and
    // deleting the selected one clears it.
    laneMenu = openedMenu(tab.findChild<QToolButton*>("sectionsAddLane"));
    item(*laneMenu, "OSC Commands +OSC")->trigger();
    ASSERT_EQ(job().customLanes.size(), 2u);
    // Both lanes are followed by id from here on, because deleting the first moves the second from
    // index 1 to index 0.
    const selvy::Uuid second = job().customLanes[1].id;
    EXPECT_EQ(job().customLanes[1].name, "OSC Commands +OSC");
    EXPECT_EQ(tab.controller().selectedLane(), LaneSel::custom(second));
    EXPECT_EQ(inRow<QLabel>(tab, second, "sectionsLaneCount")->text(), "0 cues");
    // The circle, name field and add button fetched earlier belong to this row, so they must not
    // be used after the click.
    inRow<QToolButton>(tab, lane, "sectionsLaneDelete")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(job().customLanes.size(), 1u);
    EXPECT_EQ(job().customLanes.front().id, second);
    // The selection holds the lane's id rather than its position, so it survives the removal of
    // the lane before it.
    EXPECT_EQ(tab.controller().selectedLane(), LaneSel::custom(second));
    EXPECT_EQ(tab.laneRows().row(lane), nullptr);
    inRow<QToolButton>(tab, second, "sectionsLaneDelete")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(job().customLanes.empty());
    EXPECT_FALSE(tab.controller().selectedLane().has_value());
}

TEST_F(SectionsLaneRowsFlow, ARowPressSelectsAndTheAddMenuWaitsForSongAudio)
{
    ConvertJob song = stemSong(false);
    CustomLaneModel lane;
    lane.name = "Lights";
    // A single default spot is enough to check the singular "1 cue"; the other counts in these
    // tests read "cues".
    lane.spots = {CustomSpot{}};
    song.customLanes = {lane};
    // The song is passed as a copy and the local lane keeps its id, which is how the row is found
    // below.
    SectionsTab& tab = open(song);
    // Waits only for the song to be read. With no stems there is no audio length to wait for,
    // unlike in the other tests.
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    QCoreApplication::processEvents();
    auto* addCue = inRow<QToolButton>(tab, lane.id, "sectionsLaneAddCue");
    ASSERT_NE(addCue, nullptr);
    EXPECT_FALSE(addCue->isEnabled()) << "no song audio, nothing to add at";
    EXPECT_EQ(inRow<QLineEdit>(tab, lane.id, "sectionsLaneName")->text(), "Lights");
    EXPECT_EQ(inRow<QLabel>(tab, lane.id, "sectionsLaneCount")->text(), "1 cue");

    // A press on the row away from its controls selects, a second press keeps it selected.
    QWidget* row = tab.laneRows().row(lane.id);
    // A point 80 pixels in from the right edge at mid height. If the row's layout ever puts a
    // control there, the control would take the press instead of the row.
    const QPoint beside(row->width() - 80, row->height() / 2);
    // Pressing twice tells the row apart from the circle, where a second click would clear the
    // selection.
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(row, Qt::LeftButton, {}, beside);
        EXPECT_EQ(tab.controller().selectedLane(), LaneSel::custom(lane.id)) << "press " << press;
    }

    // The Spacing picker sets the grid the adds step by.
    auto* spacing = tab.findChild<QComboBox*>("sectionsSpacing");
    ASSERT_NE(spacing, nullptr);
    EXPECT_EQ(spacing->currentText(), "1/8");
    spacing->setCurrentIndex(spacing->findText("1/4"));
    // QComboBox sends activated only when a user picks an item, not when code sets the index, so
    // the test sends it itself.
    emit spacing->activated(spacing->currentIndex());
    // Spacing is counted in beats: 1/4 is one beat in 4/4, where the 1/8 it started from is half a
    // beat.
    EXPECT_DOUBLE_EQ(tab.controller().placeSpacing(), 1.0);
}

TEST_F(SectionsLaneRowsFlow, TheGuideLanesRowAddsAtThePlayheadAndTogglesItsSelection)
{
    SectionsTab& tab = open(stemSong());
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.player().fileDuration() > 0; }));
    QCoreApplication::processEvents();
    QWidget* row = tab.laneRows().guideRow();
    ASSERT_NE(row, nullptr);
    // The row exists whether or not the guide mode has a guide lane; only its visibility follows
    // the mode. That is checked first, and the rest is skipped when there is no lane to act on.
    const bool hasGuideLane = tab.controller().guideLanes().guideLane;
    EXPECT_EQ(row->isVisible(), hasGuideLane);
    if (!hasGuideLane) GTEST_SKIP() << "the default guide mode has no guide lane";

    auto* circle = row->findChild<QToolButton*>("sectionsGuideLaneSelect");
    ASSERT_NE(circle, nullptr);
    circle->click();
    EXPECT_EQ(tab.controller().selectedLane(), LaneSel::of(LaneSel::Kind::guide));
    circle->click();
    EXPECT_FALSE(tab.controller().selectedLane().has_value());

    auto* addCue = row->findChild<QToolButton*>("sectionsGuideLaneAddCue");
    ASSERT_TRUE(addCue && addCue->isEnabled());
    QMenu* menu = openedMenu(addCue);
    const QStringList items = texts(*menu);
    // Only the first ten items and the last are pinned, so cues can be added between them without
    // touching this test.
    EXPECT_EQ(items.mid(0, 10), (QStringList{"COUNTIN 4/4", "COUNTIN 6/8", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"}));
    EXPECT_EQ(items.back(), "ENDING");
    EXPECT_FALSE(items.contains("Make New Cue…")) << "only the timeline's menu makes new cues";
    // Two seconds at 120 BPM is beat 4.
    tab.player().setPosition(2.0);
    item(*menu, "VERSE")->trigger();
    // A cue added from the guide lane's row is stored among the song's performance cues, not as a
    // spot of a custom lane.
    ASSERT_EQ(job().perfCues.size(), 1u);
    EXPECT_EQ(job().perfCues.front().label, "VERSE");
    EXPECT_DOUBLE_EQ(job().perfCues.front().beat.beats(), 4);
}

TEST_F(SectionsLaneRowsFlow, TheOscSheetSuggestsACommandSavedInSettingsAfterTheTabOpened)
{
    ConvertJob song = stemSong();
    // The id is chosen up front because the song is moved into open() and cannot be read
    // afterwards.
    const selvy::Uuid lane = selvy::Uuid::random();
    song.customLanes = {CustomLaneModel{lane, "LIGHTS", {}}};
    SectionsTab& tab = open(std::move(song));
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.player().fileDuration() > 0; }));
    QCoreApplication::processEvents();
    // Saved while the editor is open: the next sheet offers it without the editor opened again.
    model().osc().setOscUserPresets({"/kestrova/lights/blackout"});
    tab.player().setPosition(1.0);
    item(*openedMenu(inRow<QToolButton>(tab, lane, "sectionsLaneAddCue")), "OSC…")->trigger();
    auto* osc = shownSheet<SectionsOscSheet>(tab);
    ASSERT_NE(osc, nullptr);
    // The typed word is the last part of the saved path, so the match cannot depend on how the
    // command begins.
    QTest::keyClicks(osc->findChild<QLineEdit*>("oscField"), "blackout");
    auto* suggestions = osc->findChild<QListWidget*>("oscSuggestions");
    ASSERT_NE(suggestions, nullptr);
    // Must stop the test when it fails, since item(0) is null on an empty list.
    ASSERT_EQ(suggestions->count(), 1);
    EXPECT_EQ(suggestions->item(0)->text(), "/kestrova/lights/blackout");
    osc->findChild<QPushButton*>("oscCancel")->click();
}

}  // namespace sectionslanerowsui

}  // namespace kestrova
