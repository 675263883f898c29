// The Sections tab's custom-lane menus over the real model: a clip's menu offers what its kind
// of clip allows and every item lands in the model's job (and the clip library in the
// settings); the strip's menu selects the lane and adds at the playhead; the rename alert
// writes the name as typed; without song audio nothing can be played or added at the playhead;
// a set the load cannot read is named; the spinner shows while cues are detected.
#include "SectionsTabFixture.h"
#include "sections/views/SectionsClipMenus.h"
#include "sections/views/SectionsLaneRows.h"
#include "cliplibrary/views/CCEnvelopeEditor.h"
#include "sections/views/SectionsTab.h"
#include "sections/views/SectionsOscSheet.h"
#include "sections/views/SectionsTabTools.h"
#include "editor/views/SongEditorTabs.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/SampleDownload.h"
#include "model/ModelHarness.h"
#include "preview/StemMixPlayer.h"
#include "support/StoredTimeValues.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

namespace kestrova {

namespace sectionsclipmenusui {

namespace fs = std::filesystem;
using testing::waitUntil;

/// A message without an envelope.
MidiMsg midiOf(bool isCC, int64_t number, int64_t value, double lengthBeats)
{
    // ccLanes is left unset here, so a caller that wants a CC with a curve assigns the lanes
    // afterwards, as stemSong does.
    MidiMsg midi;
    midi.isCC = isCC;
    midi.number = number;
    midi.value = value;
    midi.lengthBeats = lengthBeats;
    return midi;
}

// Tests the menus against one known song. The three spot ids exist as soon as the fixture does,
// but laneID is filled in by stemSong, so a SpotRef can be built only once the song has been made.
// Most checks read the job again through lane() and clip() after an action instead of keeping a
// pointer from before the edit.
class SectionsClipMenusFlow : public testing::SectionsTabFixture {
protected:
    SectionsClipMenusFlow() : SectionsTabFixture("sections-clip-menus") {}
    void SetUp() override
    {
        SectionsTabFixture::SetUp();
        // The library starts empty so the counts and menus are predictable: "Change to" is missing
        // from the expected items until a test saves a clip, and a saved clip is the only entry.
        model().laneDefaults().setCommandLibrary({});
    }
    // Needs at least one custom lane in the job. After a test clears customLanes, neither this nor
    // clip() may be called.
    const CustomLaneModel& lane() { return job().customLanes.front(); }
    // Looks the clip up by id, so it is still found after its name, message or index has changed.
    // Null means that the lane no longer holds it.
    const CustomSpot* clip(const selvy::Uuid& id)
    {
        for (const CustomSpot& spot : lane().spots)
            if (spot.id == id) return &spot;
        return nullptr;
    }

    /// A stem-folder song at 120 BPM in 4/4 (with two short stems unless `silent`) and one lane
    /// "LIGHTS" holding a note clip at beat 4, an OSC clip at 8 and a CC envelope at 12.
    ConvertJob stemSong(bool silent = false)
    {
        ConvertJob song;
        song.isManual = true;
        song.sourceFolder = harness.root() / "Stems";
        // The folder is made even for a silent song, which then has a stem folder that exists but
        // holds no audio.
        fs::create_directories(song.sourceFolder);
        if (!silent)
            for (const char* stem : {"Drums", "Bass"})
                selvy::fixtures::writeAudio(song.sourceFolder / (std::string(stem) + ".wav"), selvy::fixtures::tone(8, 220, 44100, 1));
        song.meta = Meta{"My Song", "Test Band", "Am", 120, "4:4"};
        CustomLaneModel lights;
        lights.name = "LIGHTS";
        MidiMsg note = midiOf(false, 64, 100, 4);
        MidiMsg cc = midiOf(true, 11, 20, 2);
        // The two points run from beat 0 to beat 2, the clip's whole length, and the curve starts
        // at 20, the same value the message carries.
        cc.ccLanes = std::vector<CCLane>{CCLane{selvy::Uuid::random(), 11, {CCPoint{0, 20, 0}, CCPoint{2, 120, 0}}, 20}};
        // The spots are listed in beat order, 4, 8, 12, which later checks by index build on. The
        // OSC clip has no message at all; its name is the command.
        lights.spots = {CustomSpot{noteID, storedBeat(4), "Hit", note}, CustomSpot{oscID, storedBeat(8), "/global/play", std::nullopt}, CustomSpot{ccID, storedBeat(12), "Swell", cc}};
        // The lane brings its own id, so it is copied out here for the tests to address the lane
        // by.
        laneID = lights.id;
        song.customLanes = {lights};
        return song;
    }

    SectionsTab& openWithAudio()
    {
        SectionsTab& tab = open(stemSong());
        // Waits for both the song and a player duration, since the controls that need audio stay
        // disabled while the duration is 0. It is an EXPECT because gtest's ASSERT macros cannot
        // be used in a function that returns a value; a timeout is recorded and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.player().fileDuration() > 0; }));
        return tab;
    }

    /// The texts of a menu's items, submenus by their titles; a divider as "—".
    static QStringList texts(const QMenu& menu)
    {
        QStringList list;
        for (const QAction* action : menu.actions()) list << (action->isSeparator() ? QString("—") : action->text());
        return list;
    }

    // The match is on the exact text, including the "…" character and the two spaces in note
    // names, and the first match wins. A submenu is found through the action that carries its
    // title.
    static QAction* item(const QMenu& menu, const QString& text)
    {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return nullptr;
    }

    /// Triggers the item at the end of a path of titles through the clip's menu.
    void choose(SectionsTab& tab, const selvy::Uuid& spot, const QStringList& path)
    {
        // The menu is built anew for each choice, so it shows the job and library as they are now,
        // and it is destroyed on return. Whatever an item opens must therefore be looked for under
        // the tab, not under the menu.
        std::unique_ptr<QMenu> menu(makeClipMenu(tab, sections::SpotRef{laneID, spot}));
        ASSERT_TRUE(menu);
        QMenu* at = menu.get();
        // Each title but the last steps into a submenu. For {"Set", "Note", "D3  (62)"}, the first
        // two passes move `at` to the Set and Note menus and the third triggers the note. A title
        // that is not found ends only this helper, not the calling test.
        for (int i = 0; i < path.size(); ++i) {
            QAction* action = item(*at, path[i]);
            ASSERT_NE(action, nullptr) << path.join(" › ").toStdString();
            if (i + 1 == path.size()) action->trigger();
            else at = action->menu();
        }
    }

    // Filters on visibility because the tab may still own a closed sheet of the same name, which a
    // plain findChild could return instead.
    template <typename Sheet>
    Sheet* visibleSheet(SectionsTab& tab, const char* name)
    {
        for (auto* sheet : tab.findChildren<Sheet*>(name))
            if (sheet->isVisible()) return sheet;
        return nullptr;
    }

    selvy::Uuid laneID;
    const selvy::Uuid noteID = selvy::Uuid::random();
    const selvy::Uuid oscID = selvy::Uuid::random();
    const selvy::Uuid ccID = selvy::Uuid::random();
};

TEST_F(SectionsClipMenusFlow, EachClipsMenuOffersWhatItsKindAllows)
{
    SectionsTab& tab = openWithAudio();
    struct Expected {
        selvy::Uuid spot;
        QStringList items;
        QStringList set;
    };
    // Shared by the note and CC clips. The OSC clip has no message to clear, so its list ends
    // before the divider.
    const QStringList setWithMidi{"Note", "CC…", "OSC…", "—", "Clear MIDI"};
    for (const Expected& expected : {Expected{noteID, {"Rename…", "Set", "Save to library", "Delete clip"}, setWithMidi},
                                     Expected{oscID, {"Rename…", "Set", "Save to library", "Delete clip"}, {"Note", "CC…", "OSC…"}},
                                     Expected{ccID, {"Rename…", "Set", "Edit CC…", "Save to library", "Delete clip"}, setWithMidi}}) {
        std::unique_ptr<QMenu> menu(makeClipMenu(tab, sections::SpotRef{laneID, expected.spot}));
        ASSERT_TRUE(menu);
        EXPECT_EQ(texts(*menu), expected.items);
        QMenu* set = item(*menu, "Set")->menu();
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(texts(*set), expected.set);
        QMenu* notes = item(*set, "Note")->menu();
        // One item for each MIDI note from 0 to 127, so an item's index is its note number. Middle
        // C, 60, is called C3 here, which makes 62 D3, the title used in the next test.
        ASSERT_EQ(notes->actions().size(), 128);
        EXPECT_EQ(notes->actions()[60]->text(), "C3  (60)");
    }
    EXPECT_EQ(makeClipMenu(tab, sections::SpotRef{laneID, selvy::Uuid::random()}), nullptr) << "a clip that has gone has no menu";
}

// The steps build on each other: the note clip becomes a CC and then an OSC clip, and the CC clip
// becomes a note, loses its message and ends as an OSC clip. Moving a step changes what the later
// ones start from.
TEST_F(SectionsClipMenusFlow, TheItemsEditTheClipAndTheClipLibrary)
{
    SectionsTab& tab = openWithAudio();

    // Set › CC… on the note makes a CC of its number and opens the CC sheet; cancelled, the
    // clip stays converted.
    choose(tab, noteID, {"Set", "CC…"});
    ASSERT_TRUE(clip(noteID)->midi);
    EXPECT_TRUE(clip(noteID)->midi->isCC);
    // The note's number 64 carries over as the controller, while its value of 100 is not kept: the
    // new CC starts at 127.
    EXPECT_EQ(clip(noteID)->midi->number, 64);
    EXPECT_EQ(clip(noteID)->midi->value, 127);
    CCEnvelopeEditor* sheet = visibleSheet<CCEnvelopeEditor>(tab, "ccEnvelopeEditor");
    ASSERT_NE(sheet, nullptr);
    // The conversion was already in the job before the sheet was touched, so rejecting the sheet
    // discards only what was done inside it.
    sheet->reject();
    QCoreApplication::processEvents();
    EXPECT_TRUE(clip(noteID)->midi && clip(noteID)->midi->isCC);
    EXPECT_EQ(clip(noteID)->name, "Hit");

    // Saved twice, the OSC clip is in the library once; "Change to" then offers it.
    choose(tab, oscID, {"Save to library"});
    choose(tab, oscID, {"Save to library"});
    // The second save of the same clip adds nothing, so the count is 1 and not 2.
    ASSERT_EQ(model().laneDefaults().commandLibrary().size(), 1u);
    EXPECT_EQ(model().laneDefaults().commandLibrary().front().name, "/global/play");
    choose(tab, noteID, {"Change to", "/global/play"});
    EXPECT_EQ(clip(noteID)->name, "/global/play");
    // The saved OSC clip has no message, so the CC made above is removed along with the old name.
    // The clip keeps its id, which is why clip(noteID) still finds it.
    EXPECT_FALSE(clip(noteID)->midi);
    EXPECT_DOUBLE_EQ(clip(noteID)->beat.beats(), 4) << "a saved clip replaces what the clip says, not where it is";

    // Set › Note › 62, then Clear MIDI: the name stays each time.
    choose(tab, ccID, {"Set", "Note", "D3  (62)"});
    ASSERT_TRUE(clip(ccID)->midi);
    EXPECT_FALSE(clip(ccID)->midi->isCC);
    EXPECT_EQ(clip(ccID)->midi->number, 62);
    // Turning a CC into a note must drop its envelope too, or the note would carry controller
    // lanes.
    EXPECT_FALSE(clip(ccID)->midi->ccLanes);
    choose(tab, ccID, {"Set", "Clear MIDI"});
    EXPECT_FALSE(clip(ccID)->midi);
    EXPECT_EQ(clip(ccID)->name, "Swell");

    // Set › OSC… opens the command sheet; "Set" there makes it an OSC clip.
    choose(tab, ccID, {"Set", "OSC…"});
    auto* osc = visibleSheet<SectionsOscSheet>(tab, "sectionsOscSheet");
    ASSERT_NE(osc, nullptr);
    // The field starts with the clip's present name, even when that is a plain label and not a
    // command.
    EXPECT_EQ(osc->findChild<QLineEdit*>("oscField")->text(), "Swell");
    // The spaces at both ends are deliberate: this sheet trims them, while the rename alert in the
    // next test keeps them.
    osc->findChild<QLineEdit*>("oscField")->setText(" /loop/enable ");
    osc->findChild<QPushButton*>("oscSet")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(clip(ccID)->name, "/loop/enable");

    choose(tab, oscID, {"Delete clip"});
    EXPECT_EQ(clip(oscID), nullptr);
    // Three clips less the deleted one; the edits before it changed clips in place and added none.
    EXPECT_EQ(lane().spots.size(), 2u);
}

TEST_F(SectionsClipMenusFlow, RenameWritesTheTextAsTypedAndOnAGoneLaneOnlyCloses)
{
    SectionsTab& tab = openWithAudio();
    choose(tab, oscID, {"Rename…"});
    auto* alert = tab.findChild<SectionsRenameClip*>("sectionsRenameClip");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Rename clip");
    EXPECT_EQ(alert->field()->text(), "/global/play");
    EXPECT_EQ(alert->field()->placeholderText(), "Name");
    // The label is recognised by its full wording, so any change to the text in the alert has to
    // be made here too.
    bool explained = false;
    for (const QLabel* label : alert->findChildren<QLabel*>())
        explained = explained || label->text() == "The clip name, for a “…+OSC” lane this is the OSC command.";
    EXPECT_TRUE(explained);
    alert->field()->setText(" /loop/enable ");
    alert->findChild<QPushButton*>("renameClipRename")->click();
    QCoreApplication::processEvents();
    // Both spaces survive, so a rename stores exactly what the field holds.
    EXPECT_EQ(clip(oscID)->name, " /loop/enable ");

    // The lane goes while the alert is open: Rename writes nothing and closes.
    QPointer<SectionsRenameClip> again = openRenameClip(tab, sections::SpotRef{laneID, oscID});
    ASSERT_TRUE(again);
    tab.controller().edit([](ConvertJob& song) { song.customLanes.clear(); });
    // Taken after the lanes are cleared, so the comparison covers only what Rename does. The whole
    // job is compared because there is no clip left to look at.
    const std::string before = job().draftBytes();
    again->field()->setText("Other");
    again->findChild<QPushButton*>("renameClipRename")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(!again || !again->isVisible());
    EXPECT_EQ(job().draftBytes(), before);
}

TEST_F(SectionsClipMenusFlow, ASecondaryClickOnTheStripOpensItsMenuOrTheClipsAndATapSelects)
{
    SectionsTab& tab = openWithAudio();
    SectionsTimelineView& view = tab.timeline();
    // An index into lanes() is also the row number laneTop() takes. The assertion after the search
    // stops the test if no custom lane is shown, since the index would then be past the end.
    std::size_t row = 0;
    while (row < view.lanes().size() && view.lanes()[row].kind != SectionsTimelineView::Lane::Kind::custom) ++row;
    ASSERT_LT(row, view.lanes().size());
    const int y = view.laneTop(row) + SectionsTimelineView::laneHeight / 2;
    // Opened menus are children of the tab and are told apart by object name; the visibility check
    // skips one that has been closed but not yet deleted.
    const auto openedMenu = [&](const char* name) -> QMenu* {
        for (QMenu* menu : tab.findChildren<QMenu*>(name))
            if (menu->isVisible()) return menu;
        return nullptr;
    };
    // sendEvent returns only when the view has handled the event, so the menu has to open without
    // blocking; one run with exec() would hold the test here until it closed.
    const auto rightClick = [&](int x) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(x, y), view.mapToGlobal(QPoint(x, y)));
        QCoreApplication::sendEvent(&view, &event);
        QCoreApplication::processEvents();
    };

    // Beat 8 is where the OSC clip sits.
    rightClick(static_cast<int>(view.xOfBeat(8)));
    QMenu* clipMenu = openedMenu("sectionsClipMenu");
    ASSERT_NE(clipMenu, nullptr) << "a click on a clip opens the clip's own menu";
    EXPECT_TRUE(texts(*clipMenu).contains("Delete clip"));
    clipMenu->close();

    // Beat 6 falls within the note clip's 4 beats, which start at beat 4, yet a click there counts
    // as empty strip: a clip's length does not widen its click area.
    const int empty = static_cast<int>(view.xOfBeat(6));
    rightClick(empty);
    QMenu* stripMenu = openedMenu("sectionsCustomLaneMenu");
    ASSERT_NE(stripMenu, nullptr);
    const QStringList items = texts(*stripMenu);
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items.mid(0, 2), (QStringList{"Select this lane", "—"}));
    EXPECT_EQ(items.mid(2), (QStringList{"Note", "CC…", "OSC…", "—", "Blank cue"}));
    item(*stripMenu, "Select this lane")->trigger();
    stripMenu->close();
    ASSERT_TRUE(tab.controller().selectedLane());
    EXPECT_EQ(*tab.controller().selectedLane(), sections::LaneSel::custom(laneID));

    // A tap on the strip selects too, and never deselects.
    tab.controller().selectLane(std::nullopt);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(empty, y));
    EXPECT_EQ(tab.controller().selectedLane(), sections::LaneSel::custom(laneID));
    // The same point again: a toggle, such as the circle on the guide lane's row, would clear the
    // selection here.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(empty, y));
    EXPECT_EQ(tab.controller().selectedLane(), sections::LaneSel::custom(laneID));

    // The strip's add items place clips on this lane at the playhead.
    tab.player().setPosition(3.0);  // beat 6
    std::unique_ptr<QMenu> menu(makeCustomLaneMenu(tab, laneID));
    item(*menu, "Blank cue")->trigger();
    // The new clip goes in by beat and not at the end: 4, 6, 8, 12, so it is found at index 1.
    ASSERT_EQ(lane().spots.size(), 4u);
    EXPECT_DOUBLE_EQ(lane().spots[1].beat.beats(), 6);
    EXPECT_EQ(lane().spots[1].name, "");
    EXPECT_FALSE(lane().spots[1].midi);
    // The playhead has not moved and beat 6 is now taken, so the CC lands half a beat later and
    // the order becomes 4, 6, 6.5, 8, 12.
    item(*menu, "CC…")->trigger();
    ASSERT_EQ(lane().spots.size(), 5u);
    EXPECT_DOUBLE_EQ(lane().spots[2].beat.beats(), 6.5) << "stepped past the blank clip by the spacing";
    EXPECT_NE(visibleSheet<CCEnvelopeEditor>(tab, "ccEnvelopeEditor"), nullptr);
}

TEST_F(SectionsClipMenusFlow, TheGuideLaneRowAddsToTheGuideLaneAndSaysWhereItsCuesShow)
{
    SectionsTab& tab = openWithAudio();
    QWidget* row = tab.laneRows().guideRow();
    ASSERT_NE(row, nullptr);
    auto* addCue = row->findChild<QToolButton*>("sectionsGuideLaneAddCue");
    auto* select = row->findChild<QToolButton*>("sectionsGuideLaneSelect");
    ASSERT_TRUE(addCue && select);
    bool hinted = false;
    for (const QLabel* label : row->findChildren<QLabel*>()) hinted = hinted || label->text() == "cues show in the lane above";
    EXPECT_TRUE(hinted);

    QMenu* menu = addCue->menu();
    ASSERT_NE(menu, nullptr);
    // Emitted by hand, as showing the menu would do, so that items filled in at that moment can be
    // read without popping the menu up.
    emit menu->aboutToShow();
    const QStringList items = texts(*menu);
    for (const char* expected : {"COUNTIN 4/4", "COUNTIN 6/8", "EIGHT", "VERSE", "CHORUS"}) EXPECT_TRUE(items.contains(expected)) << expected;
    EXPECT_FALSE(items.contains("Make New Cue…")) << "the row's menu only adds";
    tab.player().setPosition(2.0);  // beat 4
    item(*menu, "COUNTIN 6/8")->trigger();
    // The cue goes into the song's perfCues and not into a custom lane. It stays on beat 4
    // although the LIGHTS lane has a clip there, so clips on a custom lane do not push guide cues
    // along.
    ASSERT_EQ(job().perfCues.size(), 1u);
    EXPECT_EQ(job().perfCues.front().label, "COUNTIN 6/8");
    EXPECT_DOUBLE_EQ(job().perfCues.front().beat.beats(), 4);

    // The circle toggles the guide lane in and out of the selection.
    select->click();
    ASSERT_TRUE(tab.controller().selectedLane());
    EXPECT_EQ(tab.controller().selectedLane()->kind, sections::LaneSel::Kind::guide);
    EXPECT_TRUE(select->isChecked());
    select->click();
    EXPECT_FALSE(tab.controller().selectedLane());
    EXPECT_FALSE(select->isChecked());
}

TEST_F(SectionsClipMenusFlow, WithoutSongAudioNothingPlaysOrIsAddedAtThePlayhead)
{
    SectionsTab& tab = open(stemSong(true));
    // Only the read is awaited here, since a song without stems never gets a duration.
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    QCoreApplication::processEvents();
    ASSERT_DOUBLE_EQ(tab.player().fileDuration(), 0);
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_GE(tab.songAudioControls().size(), 3u);
    for (const QWidget* control : tab.songAudioControls()) EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // The whole toolbar over the timeline waits too; the time signature and tempo row does not.
    const std::vector<const char*> toolbar{"sectionsZoomOut", "sectionsZoom", "sectionsZoomIn", "sectionsFollow", "sectionsClick", "sectionsGuide"};
    // Takes the tab as a parameter because it runs on two tabs in turn. It returns the names of
    // the enabled controls, so a failed comparison shows which ones were wrong.
    const auto toolbarEnabled = [&](SectionsTab& shown) {
        std::vector<std::string> enabled;
        for (const char* name : toolbar) {
            const QWidget* control = shown.findChild<QWidget*>(name);
            EXPECT_NE(control, nullptr) << name;
            if (control && control->isEnabled()) enabled.push_back(name);
        }
        return enabled;
    };
    EXPECT_EQ(toolbarEnabled(tab), std::vector<std::string>{});
    EXPECT_TRUE(tab.findChild<QWidget*>("sectionsMeterRow")->isEnabled());
    const auto addToGuide = [](SectionsTab& shown) { return shown.laneRows().guideRow()->findChild<QToolButton*>("sectionsGuideLaneAddCue"); };
    ASSERT_NE(addToGuide(tab), nullptr);
    EXPECT_FALSE(addToGuide(tab)->isEnabled());
    std::unique_ptr<QMenu> menu(makeCustomLaneMenu(tab, laneID));
    // Selecting a lane needs no playhead, so it stays available while the four add items are
    // disabled.
    EXPECT_TRUE(item(*menu, "Select this lane")->isEnabled());
    for (const char* add : {"Note", "CC…", "OSC…", "Blank cue"}) EXPECT_FALSE(item(*menu, add)->isEnabled()) << add;
    EXPECT_EQ(SectionsTimelineView::emptyGuideLaneHint(), "Cues appear here as you add sections, or use “Add cue at playhead”.");

    // With audio the same controls work.
    menu.reset();
    host.reset();
    SectionsTab& heard = openWithAudio();
    for (const QWidget* control : heard.songAudioControls()) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(toolbarEnabled(heard).size(), toolbar.size());
    EXPECT_TRUE(addToGuide(heard)->isEnabled());
}

TEST_F(SectionsClipMenusFlow, ASetTheLoadCannotReadIsNamedWithTheSongAndTheSongStaysAsItWas)
{
    const selvy::fixtures::Download download =
        selvy::fixtures::writeDownload(harness.root() / "Downloads", selvy::fixtures::sampleSongSpec(4));
    model().sources().addMultiTracksDownload(download.folder, download.set);
    ASSERT_EQ(model().jobs().list().size(), 1u);
    ConvertJob song = model().jobs().list().front();
    // The set is spoiled only after the download has been added, so adding succeeds and the
    // failure comes from the load. The temporary stream closes at the end of the statement, which
    // puts the text on disk before the tab opens.
    std::ofstream(download.set, std::ios::binary | std::ios::trunc) << "not a set";
    SectionsTab& tab = open(song);
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    const std::string before = job().draftBytes();
    auto* problems = tab.findChild<QLabel*>("sectionsProblems");
    ASSERT_NE(problems, nullptr);
    // The message is awaited separately, since it need not be on screen at the moment the song
    // counts as read.
    ASSERT_TRUE(waitUntil([&] { return problems->isVisible(); }));
    const std::string said = problems->text().toStdString();
    EXPECT_NE(said.find("“MultiTrack.als”"), std::string::npos) << said;
    EXPECT_NE(said.find("“" + song.meta.title + "”"), std::string::npos) << said;
    // Compared once the problem is showing, so a change made by the failed load up to then would
    // be caught.
    EXPECT_EQ(job().draftBytes(), before);
}

TEST_F(SectionsClipMenusFlow, TheSpinnerShowsWhileCuesAreDetected)
{
    const selvy::fixtures::Download download =
        selvy::fixtures::writeDownload(harness.root() / "Downloads", selvy::fixtures::sampleSongSpec(4));
    model().sources().addMultiTracksDownload(download.folder, download.set);
    ConvertJob song = model().jobs().list().front();
    song.guideCuesLoaded = true;  // searched before: the load starts no detection of its own
    SectionsTab& tab = open(song);
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    auto* detecting = tab.findChild<QWidget*>("sectionsDetecting");
    ASSERT_NE(detecting, nullptr);
    EXPECT_FALSE(detecting->isVisible());
    // Starts a detection by hand on the job's stem folder. The next two checks run with no event
    // processing between, so both detecting() and the spinner must be on by the time this call
    // returns.
    tab.tools()->detection->rematch(tab.controller().job().stemsFolderPath());
    ASSERT_TRUE(tab.tools()->detection->detecting());
    EXPECT_TRUE(detecting->isVisible());
    bool worded = false;
    for (const QLabel* label : detecting->findChildren<QLabel*>()) worded = worded || label->text() == "Detecting cues…";
    EXPECT_TRUE(worded);
    // Waiting keeps events running until the detection ends. The spinner must be hidden by the
    // time detecting() turns false, as nothing waits for it afterwards.
    ASSERT_TRUE(waitUntil([&] { return !tab.tools()->detection->detecting(); }));
    EXPECT_FALSE(detecting->isVisible());
}

}  // namespace sectionsclipmenusui

}  // namespace kestrova
