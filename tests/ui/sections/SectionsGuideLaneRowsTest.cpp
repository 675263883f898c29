// The Loop Guide and Jump Guide rows of the Sections tab's lane list and the AbleSet Cues
// count-in option, built as the Song Editor builds the tab, over the real model: the lanes are
// turned on from the "Add lane" menu (the Loop Guide lane seeded from the sections), given cues
// at the playhead, refused a taken spot, removed with their cues kept and added back; the
// option flips one flag of the song; a stored cue's tick opens its menu to change its name or
// delete it. Every change lands in the model's job at once.
#include "sections/views/SectionsClipMenus.h"
#include "sections/views/SectionsLaneRows.h"
#include "sections/views/SectionsTab.h"
#include "fixtures/AudioFixtures.h"
#include "preview/StemMixPlayer.h"
#include "SectionsTabFixture.h"
#include "support/StoredTimeValues.h"
#include "sections/lanes/SectionsLaneSwitches.h"
#include "SelvyUI/PaintRecorder.h"
#include "cuenames/CueLanguages.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace kestrova {

namespace sectionsguidelanerowsui {

namespace fs = std::filesystem;
using sections::LaneSel;
using testing::waitUntil;
using Kind = SectionsTimelineView::Lane::Kind;

class SectionsGuideLaneRowsFlow : public testing::SectionsTabFixture {
protected:
    SectionsGuideLaneRowsFlow() : SectionsTabFixture("sections-guide-lane-rows") {}

    /// A stem-folder song at 120 BPM in 4/4 (8 seconds, 16 beats) in guide mode `mode`, its
    /// guide lanes switched off, with four sections: INTRO at 0, VERSE at 4, CHORUS at 8, OUTRO at 12.
    ConvertJob stemSong(int64_t mode)
    {
        ConvertJob song;
        song.isManual = true;
        song.sourceFolder = harness.root() / "Stems";
        fs::create_directories(song.sourceFolder);
        selvy::fixtures::writeAudio(song.sourceFolder / "Drums.wav", selvy::fixtures::tone(8, 220, 44100, 1));
        song.meta = Meta{"My Song", "Test Band", "Am", 120, "4:4"};
        song.guideModeRaw = mode;
        song.loopGuideOn = false;
        song.jumpGuideOn = false;
        song.sectionNames = {"INTRO", "VERSE", "CHORUS", "OUTRO"};
        song.sectionBeats = {0, 4, 8, 12};
        return song;
    }

    SectionsTab& openLoaded(int64_t mode) { return openRead(stemSong(mode)); }

    SectionsTab& openRead(ConvertJob song)
    {
        SectionsTab& tab = open(std::move(song), windowSize);
        EXPECT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.player().fileDuration() > 0; }));
        QCoreApplication::processEvents();
        return tab;
    }

    /// Presses the tab's button of that accessible name.
    static void press(SectionsTab& tab, const QString& name)
    {
        QToolButton* found = nullptr;
        for (QToolButton* button : tab.findChildren<QToolButton*>())
            if (button->accessibleName() == name && button->isVisible()) found = button;
        ASSERT_NE(found, nullptr) << name.toStdString();
        found->click();
        QCoreApplication::processEvents();
    }

    static QMenu* openedMenu(QToolButton* button)
    {
        if (!button || !button->menu()) return nullptr;
        emit button->menu()->aboutToShow();
        return button->menu();
    }

    /// The texts of a menu's items, with a "-" for a disabled one.
    static QStringList texts(const QMenu& menu)
    {
        QStringList list;
        for (const QAction* action : menu.actions())
            if (!action->isSeparator()) list << (action->isEnabled() ? action->text() : "-" + action->text());
        return list;
    }

    /// The section headers of a menu, in order.
    static QStringList sections(const QMenu& menu)
    {
        QStringList list;
        for (const QAction* action : menu.actions())
            if (action->isSeparator() && !action->text().isEmpty()) list << action->text();
        return list;
    }

    static QAction* item(const QMenu& menu, const QString& text)
    {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return nullptr;
    }

    QMenu* addLaneMenu(SectionsTab& tab) { return openedMenu(tab.findChild<QToolButton*>("sectionsAddLane")); }

    template <typename T>
    static T* inRow(SectionsTab& tab, LaneSel::Kind lane, const QString& name)
    {
        QWidget* row = tab.laneRows().guideLaneRow(lane);
        return row ? row->findChild<T*>(name) : nullptr;
    }

    static std::vector<Kind> timelineLanes(SectionsTab& tab)
    {
        std::vector<Kind> kinds;
        for (const SectionsTimelineView::Lane& lane : tab.timeline().lanes()) kinds.push_back(lane.kind);
        return kinds;
    }

    static std::vector<std::pair<double, std::string>> cuesOf(const std::vector<ManualCue>& cues)
    {
        std::vector<std::pair<double, std::string>> list;
        for (const ManualCue& cue : cues) list.emplace_back(cue.beat.beats(), cue.label);
        return list;
    }

    static constexpr QSize windowSize{1100, 700};
};

TEST_F(SectionsGuideLaneRowsFlow, LoopAndJumpGuideLanesAreAddedFilledRemovedAndAddedBack)
{
    SectionsTab& tab = openLoaded(2);
    SectionsLaneRows& rows = tab.laneRows();
    EXPECT_TRUE(rows.guideRow()->isVisible());
    EXPECT_FALSE(rows.guideLaneRow(LaneSel::Kind::loopGuide)->isVisible());
    EXPECT_FALSE(rows.guideLaneRow(LaneSel::Kind::jumpGuide)->isVisible());
    EXPECT_EQ(timelineLanes(tab), std::vector<Kind>{Kind::guide});

    // Both lanes are offered; "Loop Guide" turns the lane on and seeds it from the sections.
    QMenu* laneMenu = addLaneMenu(tab);
    ASSERT_NE(laneMenu, nullptr);
    EXPECT_EQ(sections(*laneMenu).value(0), "Guide lanes");
    EXPECT_EQ(texts(*laneMenu).mid(0, 3), (QStringList{"Loop Guide", "Jump Guide", "Blank lane"}));
    item(*laneMenu, "Loop Guide")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(job().loopGuideOn, std::optional<bool>(true));
    EXPECT_EQ(cuesOf(job().loopGuideCues), (std::vector<std::pair<double, std::string>>{{4, "VERSE"}, {8, "CHORUS"}}));
    EXPECT_TRUE(rows.guideLaneRow(LaneSel::Kind::loopGuide)->isVisible());
    EXPECT_EQ(inRow<QLabel>(tab, LaneSel::Kind::loopGuide, "sectionsLoopGuideLaneCount")->text(), "2 cues");
    EXPECT_EQ(timelineLanes(tab), (std::vector<Kind>{Kind::guide, Kind::loopGuide}));

    // "Jump Guide": on, with no cues of its own; then the "Guide lanes" section is gone.
    laneMenu = addLaneMenu(tab);
    EXPECT_EQ(texts(*laneMenu).mid(0, 2), (QStringList{"Jump Guide", "Blank lane"}));
    item(*laneMenu, "Jump Guide")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(job().jumpGuideOn, std::optional<bool>(true));
    EXPECT_TRUE(job().jumpGuideCues.empty());
    EXPECT_EQ(inRow<QLabel>(tab, LaneSel::Kind::jumpGuide, "sectionsJumpGuideLaneCount")->text(), "0 cues");
    EXPECT_EQ(timelineLanes(tab), (std::vector<Kind>{Kind::guide, Kind::loopGuide, Kind::jumpGuide}));
    laneMenu = addLaneMenu(tab);
    EXPECT_FALSE(sections(*laneMenu).contains("Guide lanes"));
    EXPECT_EQ(texts(*laneMenu).value(0), "Blank lane");

    // The Jump Guide row's menu lists the sections first; a cue lands at the playhead (beat 2).
    auto* jumpAdd = inRow<QToolButton>(tab, LaneSel::Kind::jumpGuide, "sectionsJumpGuideLaneAddCue");
    ASSERT_TRUE(jumpAdd && jumpAdd->isEnabled());
    QMenu* menu = openedMenu(jumpAdd);
    EXPECT_EQ(sections(*menu), (QStringList{"Sections", "Performance"}));
    EXPECT_EQ(sections(*openedMenu(inRow<QToolButton>(tab, LaneSel::Kind::loopGuide, "sectionsLoopGuideLaneAddCue"))),
              (QStringList{"Performance", "Sections"}));
    menu = openedMenu(jumpAdd);
    ASSERT_NE(item(*menu, "PRE-CHORUS"), nullptr) << "section names are added upper-cased";
    tab.player().setPosition(1.0);
    item(*menu, "PRE-CHORUS")->trigger();
    EXPECT_EQ(cuesOf(job().jumpGuideCues), (std::vector<std::pair<double, std::string>>{{2, "PRE-CHORUS"}}));
    EXPECT_EQ(inRow<QLabel>(tab, LaneSel::Kind::jumpGuide, "sectionsJumpGuideLaneCount")->text(), "1 cue");

    // The same spot again: refused with the alert, the song unchanged.
    const std::string before = job().draftBytes();
    item(*openedMenu(jumpAdd), "CHORUS")->trigger();
    ASSERT_TRUE(waitUntil([&] { return tab.overlapAlert() != nullptr; }));
    EXPECT_EQ(tab.overlapAlert()->windowTitle(), "That spot is taken");
    tab.overlapAlert()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(job().draftBytes(), before);

    // The Loop Guide lane, selected and moved by hand, is removed: its cues stay in the song.
    auto* loopCircle = inRow<QToolButton>(tab, LaneSel::Kind::loopGuide, "sectionsLoopGuideLaneSelect");
    ASSERT_NE(loopCircle, nullptr);
    loopCircle->click();
    EXPECT_EQ(tab.controller().selectedLane(), LaneSel::of(LaneSel::Kind::loopGuide));
    tab.controller().edit([](ConvertJob& song) { song.loopGuideCues.front().beat = storedBeat(3); });
    const std::vector<ManualCue> kept = job().loopGuideCues;
    auto* remove = inRow<QToolButton>(tab, LaneSel::Kind::loopGuide, "sectionsLoopGuideLaneRemove");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->accessibleName(), "Remove the Loop Guide lane from this song. Its cues are kept if you add it back.");
    remove->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(job().loopGuideOn, std::optional<bool>(false));
    EXPECT_EQ(job().loopGuideCues, kept);
    EXPECT_FALSE(tab.controller().selectedLane().has_value()) << "the removed lane was selected";
    EXPECT_FALSE(rows.guideLaneRow(LaneSel::Kind::loopGuide)->isVisible());
    EXPECT_EQ(timelineLanes(tab), (std::vector<Kind>{Kind::guide, Kind::jumpGuide}));

    // Added back: the kept cues return as they were, none derived again.
    item(*addLaneMenu(tab), "Loop Guide")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(job().loopGuideCues, kept);
    EXPECT_TRUE(rows.guideLaneRow(LaneSel::Kind::loopGuide)->isVisible());
}

// The cues the added lane is seeded with stand one bar of the next section's meter before it,
// also where that section starts in mid-bar, and follow a section moved by a beat.
TEST_F(SectionsGuideLaneRowsFlow, AddedLoopGuideCuesStandOneBarOfTheNextSectionsMeterBeforeIt)
{
    ConvertJob song = stemSong(2);
    // 6/8 from the chorus on: its bars start at 8, 11 and 14, so the outro at 12 starts in mid-bar.
    song.meterChanges = {MeterChange{.beat = storedBeat(8), .num = 6, .den = 8}};
    SectionsTab& tab = openRead(std::move(song));
    item(*addLaneMenu(tab), "Loop Guide")->trigger();
    QCoreApplication::processEvents();
    using Cues = std::vector<std::pair<double, std::string>>;
    EXPECT_EQ(cuesOf(job().loopGuideCues), (Cues{{5, "VERSE"}, {9, "CHORUS"}}));

    // An eighth note later in 6/8: the chorus's cue moves with it.
    press(tab, "Move section 4 (OUTRO) a beat later");
    EXPECT_EQ(job().sectionBeats, (std::vector<double>{0, 4, 8, 12.5}));
    EXPECT_EQ(cuesOf(job().loopGuideCues), (Cues{{5, "VERSE"}, {9.5, "CHORUS"}}));
}

// A song opened from the Song Library keeps the Loop Guide its set holds: a section moved a beat
// and back leaves its cues as they were, though they lie off where the sections would put them.
TEST_F(SectionsGuideLaneRowsFlow, ALibrarySongsLoopGuideCuesStayAsTheSetHoldsThemThroughSectionMoves)
{
    ConvertJob song = stemSong(2);
    song.loadedFromLibrary = true;
    song.loopGuideOn = true;
    song.loopGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(3), "VERSE"}, ManualCue{selvy::Uuid::random(), storedBeat(7), "CHORUS"}};
    const std::vector<ManualCue> stored = song.loopGuideCues;
    SectionsTab& tab = openRead(std::move(song));
    EXPECT_EQ(job().loopGuideCues, stored);

    press(tab, "Move section 3 (CHORUS) a beat earlier");
    EXPECT_EQ(job().sectionBeats, (std::vector<double>{0, 4, 7, 12}));
    EXPECT_EQ(job().loopGuideCues, stored);
    press(tab, "Move section 3 (CHORUS) a beat later");
    EXPECT_EQ(job().sectionBeats, (std::vector<double>{0, 4, 8, 12}));
    EXPECT_EQ(job().loopGuideCues, stored);
    EXPECT_EQ(inRow<QLabel>(tab, LaneSel::Kind::loopGuide, "sectionsLoopGuideLaneCount")->text(), "2 cues");
}

TEST_F(SectionsGuideLaneRowsFlow, TheCountInOptionShowsForAbleSetCuesAndFlipsOneFlag)
{
    SectionsTab& tab = openLoaded(2);
    QWidget* option = tab.laneRows().cuesCountInOption();
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->isVisible());
    auto* toggle = option->findChild<QCheckBox*>("sectionsCuesCountInSwitch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "Disable section cues for AbleSet Cues plugin");
    EXPECT_TRUE(toggle->toolTip().startsWith("Match the AbleSet Cues plugin's \"Count-In Sections During Playback\" setting."));
    ASSERT_TRUE(job().countInSectionsDuringPlayback);
    EXPECT_TRUE(toggle->isChecked());
    // Directly under the guide lane's row.
    EXPECT_EQ(option->geometry().top(), tab.laneRows().guideRow()->geometry().bottom() + 1 + 6);

    const auto verseSpoken = [&] {
        for (const sections::LaneCue& cue : tab.controller().laneCues())
            if (cue.isSection && cue.label == "VERSE") return !cue.disabled;
        return false;
    };
    EXPECT_FALSE(verseSpoken()) << "the plugin announces the sections";
    ConvertJob expected = job();
    toggle->click();
    expected.countInSectionsDuringPlayback = false;
    EXPECT_EQ(job().draftBytes(), expected.draftBytes()) << "only the flag changes";
    EXPECT_TRUE(verseSpoken()) << "the guide lane speaks the callouts again";
    toggle->click();
    EXPECT_TRUE(job().countInSectionsDuringPlayback);
}

TEST_F(SectionsGuideLaneRowsFlow, DrumRackAndAudioGuidesOfferWhatTheyCan)
{
    {
        SectionsTab& tab = openLoaded(1);
        EXPECT_FALSE(tab.laneRows().cuesCountInOption()->isVisible()) << "the option is for AbleSet Cues only";
        EXPECT_TRUE(tab.laneRows().guideRow()->isVisible());
        EXPECT_EQ(texts(*addLaneMenu(tab)).mid(0, 3), (QStringList{"Loop Guide", "-Jump Guide", "-Jump Guide is for AbleSet Cues"}));
        host.reset();
        QCoreApplication::processEvents();
    }
    SectionsTab& tab = openLoaded(0);
    EXPECT_FALSE(tab.laneRows().guideRow()->isVisible());
    EXPECT_FALSE(tab.laneRows().cuesCountInOption()->isVisible());
    EXPECT_EQ(texts(*addLaneMenu(tab)).mid(0, 3),
              (QStringList{"-Loop Guide", "-Jump Guide", "-Pick Drum Rack or AbleSet Cues on the Song tab for guide lanes"}));
}

TEST_F(SectionsGuideLaneRowsFlow, EveryRowsAddCueStartsAtTheSameX)
{
    ConvertJob song = stemSong(2);
    song.loopGuideOn = true;
    song.jumpGuideOn = true;
    CustomLaneModel lane;
    lane.name = "";
    song.customLanes = {lane};
    SectionsTab& tab = open(song, windowSize);
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    QCoreApplication::processEvents();
    SectionsLaneRows& rows = tab.laneRows();
    auto* custom = rows.row(lane.id)->findChild<QToolButton*>("sectionsLaneAddCue");
    ASSERT_NE(custom, nullptr);
    const int x = custom->mapTo(&rows, QPoint()).x();
    EXPECT_EQ(rows.guideRow()->findChild<QToolButton*>("sectionsGuideLaneAddCue")->mapTo(&rows, QPoint()).x(), x);
    EXPECT_EQ(inRow<QToolButton>(tab, LaneSel::Kind::loopGuide, "sectionsLoopGuideLaneAddCue")->mapTo(&rows, QPoint()).x(), x);
    EXPECT_EQ(inRow<QToolButton>(tab, LaneSel::Kind::jumpGuide, "sectionsJumpGuideLaneAddCue")->mapTo(&rows, QPoint()).x(), x);
    // The count-in option's switch lines up with the guide rows' titles.
    auto* toggle = rows.cuesCountInOption()->findChild<QCheckBox*>("sectionsCuesCountInSwitch");
    const int titleX = rows.guideRow()->findChild<QToolButton*>("sectionsGuideLaneSelect")->geometry().right() + 1 + 8 + 16 + 4;
    EXPECT_EQ(toggle->mapTo(&rows, QPoint()).x(), titleX);

    // An unnamed custom lane is shown on the timeline as "Lane".
    const std::vector<SectionsTimelineView::Lane>& lanes = tab.timeline().lanes();
    ASSERT_EQ(lanes.size(), 4u);
    EXPECT_EQ(lanes.back().kind, Kind::custom);
    EXPECT_EQ(lanes.back().name, "Lane");
}

TEST_F(SectionsGuideLaneRowsFlow, ATicksMenuChangesTheCuesNameOrDeletesIt)
{
    ConvertJob song = stemSong(2);
    song.loopGuideOn = true;
    song.jumpGuideOn = true;
    const selvy::Uuid verse = selvy::Uuid::random();
    const selvy::Uuid chorus = selvy::Uuid::random();
    const selvy::Uuid jump = selvy::Uuid::random();
    // As the lane is seeded from the sections, so no automatic cue is added or dropped meanwhile.
    song.loopGuideCues = {ManualCue{verse, storedBeat(4), "VERSE"}, ManualCue{chorus, storedBeat(8), "CHORUS"}};
    song.jumpGuideCues = {ManualCue{jump, storedBeat(12), "CHORUS"}};
    SectionsTab& tab = openLoaded(2);
    tab.controller().edit([&](ConvertJob& edited) {
        edited.loopGuideOn = song.loopGuideOn;
        edited.jumpGuideOn = song.jumpGuideOn;
        edited.loopGuideCues = song.loopGuideCues;
        edited.jumpGuideCues = song.jumpGuideCues;
    });
    QCoreApplication::processEvents();
    ASSERT_EQ(timelineLanes(tab), (std::vector<Kind>{Kind::guide, Kind::loopGuide, Kind::jumpGuide}));
    SectionsTimelineView& view = tab.timeline();

    const auto rightClick = [&](std::size_t lane, double beat) -> QMenu* {
        const QPoint at(static_cast<int>(view.xOfBeat(beat)), view.laneTop(lane) + SectionsTimelineView::laneHeight / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
        QCoreApplication::sendEvent(&view, &event);
        QCoreApplication::processEvents();
        for (QMenu* menu : tab.findChildren<QMenu*>("sectionsGuideLaneCueMenu"))
            if (menu->isVisible()) return menu;
        return nullptr;
    };
    const auto close = [](QMenu* menu) {
        menu->close();
        QCoreApplication::processEvents();
    };

    // The Jump Guide tick: sections first, all sixteen whatever the family speaks.
    QMenu* menu = rightClick(2, 12);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(*menu), (QStringList{"Change to", "Delete cue"}));
    EXPECT_EQ(menu->accessibleName(), "Jump Guide cue CHORUS");
    QMenu* changeTo = item(*menu, "Change to")->menu();
    ASSERT_NE(changeTo, nullptr);
    EXPECT_EQ(sections(*changeTo), (QStringList{"Sections", "Performance"}));
    QStringList jumpSections;
    for (QAction* action : changeTo->actions()) {
        if (action->isSeparator() && action->text() == "Performance") break;
        if (!action->isSeparator()) jumpSections << action->text();
    }
    EXPECT_EQ(jumpSections.size(), 16);
    ASSERT_NE(item(*changeTo, "PRE-CHORUS"), nullptr);
    item(*changeTo, "PRE-CHORUS")->trigger();
    close(menu);
    EXPECT_EQ(job().jumpGuideCues, (std::vector<ManualCue>{{jump, storedBeat(12), "PRE-CHORUS"}})) << "only the name changes";

    // The Loop Guide tick: performance first, then only the sections the family can say.
    menu = rightClick(1, 4);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->accessibleName(), "Loop Guide cue VERSE");
    changeTo = item(*menu, "Change to")->menu();
    ASSERT_NE(changeTo, nullptr);
    EXPECT_EQ(sections(*changeTo), (QStringList{"Performance", "Sections"}));
    for (const QAction* action : changeTo->actions()) {
        if (action->isSeparator()) continue;
        const std::string name = action->text().toStdString();
        EXPECT_TRUE(tab.controller().guideSamples().contains(name)) << name << " is offered but the family cannot say it";
    }
    close(menu);

    // "Delete cue" takes that cue only; the other lane is untouched.
    menu = rightClick(1, 4);
    ASSERT_NE(menu, nullptr);
    item(*menu, "Delete cue")->trigger();
    close(menu);
    EXPECT_EQ(job().loopGuideCues, (std::vector<ManualCue>{{chorus, storedBeat(8), "CHORUS"}}));
    EXPECT_EQ(job().jumpGuideCues.size(), 1u);
    EXPECT_EQ(inRow<QLabel>(tab, LaneSel::Kind::loopGuide, "sectionsLoopGuideLaneCount")->text(), "1 cue");

    // Beside the ticks there is no menu, and the cue menu goes when its cue has gone.
    EXPECT_EQ(rightClick(1, 14), nullptr);
    EXPECT_EQ(makeGuideLaneCueMenu(tab, LaneSel::Kind::loopGuide, verse), nullptr);
    EXPECT_EQ(makeGuideLaneCueMenu(tab, LaneSel::Kind::jumpGuide, chorus), nullptr) << "the cue is on the other lane";
}

TEST_F(SectionsGuideLaneRowsFlow, TheGuideLanesTicksSpeakTheLanesLanguageAndDerivedTicksSayWhereTheyComeFrom)
{
    ConvertJob song = stemSong(2);
    song.guideVoice = "Stock/Spanish Female";
    song.loopGuideOn = true;
    song.jumpGuideOn = true;
    SectionsTab& tab = open(song, windowSize);
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.player().fileDuration() > 0; }));
    ASSERT_EQ(tab.controller().laneLanguage(), "es");
    // Emptied by hand, the Loop Guide lane of a song to convert shows the cues its sections call for.
    tab.controller().edit([](ConvertJob& edited) {
        edited.loopGuideCues.clear();
        edited.jumpGuideCues.clear();
    });
    QCoreApplication::processEvents();
    ASSERT_EQ(timelineLanes(tab), (std::vector<Kind>{Kind::guide, Kind::loopGuide, Kind::jumpGuide}));
    SectionsTimelineView& view = tab.timeline();
    const auto helpAt = [&](QPoint at) {
        QHelpEvent event(QEvent::ToolTip, at, view.mapToGlobal(at));
        QCoreApplication::sendEvent(&view, &event);
        return event.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const std::vector<sections::DerivedLoopCue> derived =
        sections::loopGuidePreviewCues(tab.controller().job(), tab.controller().timeline(), tab.controller().guideLanes());
    ASSERT_FALSE(derived.empty());
    for (const sections::DerivedLoopCue& cue : derived)
        EXPECT_EQ(helpAt(QPoint(static_cast<int>(view.xOfBeat(cue.beat)), view.laneTop(1) + 15)), QString::fromStdString(cue.label) + " (auto from the section)");

    // Stored cues open into the lane's words; the song keeps the English names.
    const selvy::Uuid loop = selvy::Uuid::random();
    const selvy::Uuid jump = selvy::Uuid::random();
    tab.controller().edit([&](ConvertJob& edited) {
        edited.loopGuideCues = {ManualCue{loop, storedBeat(6), "CHORUS"}};
        edited.jumpGuideCues = {ManualCue{jump, storedBeat(10), "VERSE"}};
    });
    QCoreApplication::processEvents();
    struct Shown {
        std::size_t lane;
        selvy::Uuid cue;
        const char* name;
    };
    for (const Shown& shown : {Shown{1, loop, "CHORUS"}, Shown{2, jump, "VERSE"}}) {
        QTest::mouseMove(&view, view.markerRect(shown.lane, shown.cue.text()).center().toPoint());
        QCoreApplication::processEvents();
        const QRectF row(0, view.laneTop(shown.lane), view.width(), SectionsTimelineView::laneHeight);
        QStringList painted;
        for (const selvy::ui::PaintRecorder::Mark& mark : selvy::ui::PaintRecorder::record(&view))
            if (mark.kind == selvy::ui::PaintRecorder::Mark::Kind::text && row.contains(mark.rect.center())) painted << mark.text;
        EXPECT_TRUE(painted.contains(QString::fromStdString(selvy::GuidePack::localizedCueName(shown.name, "es")))) << painted.join(" | ").toStdString();
        EXPECT_FALSE(painted.contains(shown.name)) << painted.join(" | ").toStdString();
    }
    EXPECT_EQ(job().loopGuideCues.front().label, "CHORUS");
    EXPECT_EQ(job().jumpGuideCues.front().label, "VERSE");
}

}  // namespace sectionsguidelanerowsui

}  // namespace kestrova
