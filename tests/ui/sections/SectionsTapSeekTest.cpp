// The Sections tab's playhead and its waits, built as the Song Editor builds the tab over the
// real model: a tap on a cue or a clip moves the playhead there and leaves the song as it was,
// while a drag still moves the clip and a CC clip opens its envelopes; while the stems are mixed
// and the previews rendered, the tab says so where the window shows it.
#include "SectionsTabFixture.h"
#include "cliplibrary/views/CCEnvelopeEditor.h"
#include "fixtures/AudioFixtures.h"
#include "preview/StemMixPlayer.h"
#include "support/StoredTimeValues.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace kestrova {

namespace sectionstapseekui {

namespace fs = std::filesystem;
using testing::waitUntil;

class SectionsTapSeekFlow : public testing::SectionsTabFixture {
protected:
    SectionsTapSeekFlow() : SectionsTabFixture("sections-tap-seek") {}

    /// A stem-folder song at 120 BPM in 4/4 of two 8-second stems (16 beats), with a spoken cue
    /// at beat 4 and a lane holding a note clip at beat 8 and a CC envelope from beat 12 to 14.
    ConvertJob stemSong()
    {
        ConvertJob song;
        song.isManual = true;
        song.sourceFolder = harness.root() / "Stems";
        fs::create_directories(song.sourceFolder);
        for (const char* stem : {"Drums", "Bass"})
            selvy::fixtures::writeAudio(song.sourceFolder / (std::string(stem) + ".wav"), selvy::fixtures::tone(8, 220, 44100, 1));
        song.meta = Meta{"My Song", "Test Band", "Am", 120, "4:4"};
        song.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(4), "HITS"}};
        CustomLaneModel lights;
        lights.name = "LIGHTS";
        MidiMsg note;
        note.number = 64;
        note.value = 100;
        MidiMsg cc;
        cc.isCC = true;
        cc.number = 11;
        cc.value = 20;
        cc.lengthBeats = 2;
        cc.ccLanes = std::vector<CCLane>{CCLane{selvy::Uuid::random(), 11, {CCPoint{0, 20, 0}, CCPoint{2, 120, 0}}, 20}};
        lights.spots = {CustomSpot{noteID, storedBeat(8), "Hit", note}, CustomSpot{ccID, storedBeat(12), "Swell", cc}};
        laneID = lights.id;
        song.customLanes = {lights};
        return song;
    }

    /// The row of the first lane of a kind.
    static int laneY(SectionsTimelineView& view, SectionsTimelineView::Lane::Kind kind)
    {
        for (std::size_t row = 0; row < view.lanes().size(); ++row)
            if (view.lanes()[row].kind == kind) return view.laneTop(row) + SectionsTimelineView::laneHeight / 2;
        ADD_FAILURE() << "no such lane";
        return -1;
    }

    static void send(QWidget& view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), view.mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
        QCoreApplication::processEvents();
    }
    static void tap(QWidget& view, QPoint at)
    {
        send(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
    }

    static QString textIn(const QWidget* widget)
    {
        const QLabel* label = widget ? widget->findChild<QLabel*>() : nullptr;
        return label ? label->text() : QString();
    }

    const CustomSpot& clip(const selvy::Uuid& id)
    {
        for (const CustomSpot& spot : job().customLanes.front().spots)
            if (spot.id == id) return spot;
        throw std::runtime_error("the clip has gone");
    }

    selvy::Uuid laneID;
    const selvy::Uuid noteID = selvy::Uuid::random();
    const selvy::Uuid ccID = selvy::Uuid::random();
};

TEST_F(SectionsTapSeekFlow, ATapOnACueOrClipMovesThePlayheadAndADragStillMovesTheClip)
{
    SectionsTab& tab = open(stemSong());
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.player().fileDuration() > 0; }));
    QCoreApplication::processEvents();
    SectionsTimelineView& view = tab.timeline();
    const int guideY = laneY(view, SectionsTimelineView::Lane::Kind::guide);
    const int customY = laneY(view, SectionsTimelineView::Lane::Kind::custom);
    const auto at = [&](double beat, int y) { return QPoint(static_cast<int>(std::lround(view.xOfBeat(beat))), y); };
    const std::string before = job().draftBytes();

    tap(view, at(4, guideY));  // the spoken cue
    EXPECT_NEAR(tab.player().position(), 2.0, 1e-9);
    tap(view, at(10, guideY));  // nothing there
    EXPECT_NEAR(tab.player().position(), 2.0, 1e-9) << "a tap beside the cues moves nothing";

    tab.controller().selectLane(std::nullopt);
    tap(view, at(8, customY));  // the note clip
    EXPECT_NEAR(tab.player().position(), 4.0, 1e-9);
    EXPECT_EQ(tab.controller().selectedLane(), sections::LaneSel::custom(laneID)) << "the tap still selects its lane";

    // A CC envelope opens on a tap instead; the playhead stays.
    tap(view, at(13, customY));
    EXPECT_NEAR(tab.player().position(), 4.0, 1e-9);
    CCEnvelopeEditor* sheet = nullptr;
    for (CCEnvelopeEditor* shown : tab.findChildren<CCEnvelopeEditor*>())
        if (shown->isVisible()) sheet = shown;
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(job().draftBytes(), before) << "taps leave the song as it was";

    // Pressed, moved a beat and released, the note clip moves and the playhead does not.
    send(view, QEvent::MouseButtonPress, at(8, customY), Qt::LeftButton);
    send(view, QEvent::MouseMove, at(8.5, customY), Qt::LeftButton);
    send(view, QEvent::MouseMove, at(9, customY), Qt::LeftButton);
    send(view, QEvent::MouseButtonRelease, at(9, customY), Qt::NoButton);
    EXPECT_DOUBLE_EQ(clip(noteID).beat.beats(), 9);
    EXPECT_NEAR(tab.player().position(), 4.0, 1e-9);

    // A tap on the waveform still scrubs there (beat 6).
    tap(view, at(6, SectionsTimelineView::waveHeight / 2));
    EXPECT_NEAR(tab.player().position(), 3.0, 1e-9);
}

TEST_F(SectionsTapSeekFlow, TheTabSaysWhileTheStemsAreMixedAndThePreviewsRender)
{
    SectionsTab& tab = open(stemSong());
    QWidget* note = tab.timeline().waveform().loadingNote();
    auto* preparing = tab.findChild<QWidget*>("sectionsPreparing");
    auto* rendering = tab.findChild<QWidget*>("sectionsRendering");
    ASSERT_TRUE(note && preparing && rendering);
    EXPECT_EQ(textIn(preparing), "Preparing preview…");
    EXPECT_EQ(textIn(rendering), "Loading…");
    auto* title = note->findChild<QLabel*>("sectionsWaveformLoadingTitle");
    auto* detail = note->findChild<QLabel*>("sectionsWaveformLoadingDetail");
    ASSERT_TRUE(title && detail);
    EXPECT_TRUE(note->isVisible());
    EXPECT_LE(note->geometry().bottom(), SectionsTimelineView::waveHeight) << "over the waveform panel";

    // What the tab shows at each step of the player's load, in order, without repeats.
    QStringList seen;
    bool shownWhileRendering = false;
    QObject watching;  // goes before what the watchers write into
    QObject::connect(&tab.player(), &preview::StemMixPlayer::changed, &watching, [&] {
        QString now = note->isVisible() ? title->text() : QString("peaks");
        if (detail->isVisible()) now += " | " + detail->text();
        if (preparing->isVisible()) now += " | preparing";
        if (seen.isEmpty() || seen.back() != now) seen << now;
    });
    ASSERT_TRUE(waitUntil([&] { return !tab.player().visiblePeaks().empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (QStringList{"Generating waveform…",
                                 "Mixing 2 stems for the first time… | Only once per song: it is cached after this. | preparing",
                                 "Generating waveform…", "peaks"}));
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(preparing->isVisible());

    // A render of the previews shows "Loading…" beside the switches until it is done.
    QObject::connect(&tab.controller().previews(), &sections::SectionsPreviews::renderingChanged, &watching,
                     [&](bool on) { shownWhileRendering = shownWhileRendering || (on && rendering->isVisible()); });
    tab.findChild<QCheckBox*>("sectionsClick")->setChecked(true);
    tab.controller().edit([](ConvertJob& song) { song.countInOn = true; });  // a click of another length
    EXPECT_TRUE(shownWhileRendering);
    // The two edits may start a render each: the note goes once the last of them is done.
    ASSERT_TRUE(waitUntil([&] { return !tab.controller().previews().rendering() && !rendering->isVisible(); }));
    EXPECT_FALSE(rendering->isVisible());
}

TEST_F(SectionsTapSeekFlow, TheWaveformNamesTheSectionUnderThePointer)
{
    SectionsTab& tab = open(stemSong());
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.player().fileDuration() > 0; }));
    tab.controller().edit([](ConvertJob& song) {
        song.sectionNames = {"VERSE", "CHORUS"};
        song.sectionBeats = {2, 2};
    });
    QCoreApplication::processEvents();
    SectionsTimelineView& view = tab.timeline();
    const auto hover = [&](double beat, int y = 20) {
        send(view, QEvent::MouseMove, QPoint(static_cast<int>(std::lround(view.xOfBeat(beat))), y), Qt::NoButton);
        return view.waveform().hoverName();
    };
    EXPECT_EQ(hover(3), "VERSE") << "of two sections on one beat, the first";
    EXPECT_EQ(hover(1), "") << "before the first section, without a count-in";
    EXPECT_EQ(hover(3, SectionsTimelineView::waveHeight + 10), "") << "only over the waveform";
    EXPECT_EQ(hover(2.5), "VERSE");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_EQ(view.waveform().hoverName(), "");

    tab.controller().edit([](ConvertJob& song) { song.countInOn = true; });
    QCoreApplication::processEvents();
    EXPECT_EQ(hover(-2), "COUNT-IN");
}

}  // namespace sectionstapseekui

}  // namespace kestrova
