// What the Sections timeline draws for the song, over the real model: the lane ticks that open
// into labelled capsules under the pointer (and only then, so labels never print over each other
// or over a lane's name), a CC clip's label kept inside its bar, the shade over the count-in before
// beat 0, section names that read in light and dark, the section list's "Add Section" after the
// last section while the song is stopped, and a second open of a song that decodes no peaks.
#include "SectionsTabFixture.h"
#include "common/views/LivePalette.h"
#include "sections/views/SectionsTab.h"
#include "sections/views/SectionsTimelinePanels.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/SampleDownload.h"
#include "model/ModelHarness.h"
#include "preview/StemMixPlayer.h"

#include "SelvyUI/HoverHelp.h"
#include "SelvyUI/PaintRecorder.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/WaveformPeaks.h"
#include "support/ParamNames.h"
#include "support/StoredTimeValues.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

namespace sectionstimelinemarks {

namespace fs = std::filesystem;
using testing::waitUntil;

// ---- The tick on its own ---------------------------------------------------------------------

TEST(ExpandingTickShape, ThinWithItsRingOrFaintOutlineAndOpenAsWideAsItsLabel)
{
    const QPalette light = selvy::ui::Theme::palette(false);
    ExpandingTick plain{"CHORUS", Qt::white, std::nullopt, Qt::black, false};
    const QPointF centre(100, 13);
    EXPECT_EQ(plain.capsule(centre), QRectF(98.5, 5.5, 3, 15));
    EXPECT_EQ(plain.target(centre), QRectF(94.5, 2, 11, 22));
    // Without a ring the edge is faint whatever the fill: the secondary ink at 0.4, half a
    // point wide, on a white tick on the light lane as on a black one.
    for (const QColor fill : {QColor(Qt::white), QColor(Qt::black)}) {
        ExpandingTick tick = plain;
        tick.fill = fill;
        const QPen faint = tick.outline(light);
        EXPECT_DOUBLE_EQ(faint.widthF(), 0.5) << fill.name().toStdString();
        QColor expected = selvy::ui::Theme::secondary(light);
        expected.setAlphaF(expected.alphaF() * 0.4f);
        EXPECT_EQ(faint.color().rgb(), expected.rgb()) << fill.name().toStdString();
        EXPECT_NEAR(faint.color().alphaF(), expected.alphaF(), 0.01) << fill.name().toStdString();
        EXPECT_EQ(faint.capStyle(), Qt::FlatCap);
        EXPECT_EQ(faint.joinStyle(), Qt::MiterJoin);
    }

    ExpandingTick ringed = plain;
    ringed.ring = selvy::ui::Theme::orange();
    EXPECT_EQ(ringed.capsule(centre), QRectF(97.5, 5.5, 5, 15));
    EXPECT_DOUBLE_EQ(ringed.outline(light).widthF(), 1.5);
    EXPECT_EQ(ringed.outline(light).color(), selvy::ui::Theme::orange());

    // Open: the whole label, padded 5 points left and right and 2 above and below, centred on
    // the tick, and the pointer finds it anywhere on that capsule.
    ringed.hovered = true;
    const QFontMetricsF metrics(ExpandingTick::labelFont());
    const QRectF open = ringed.capsule(centre);
    EXPECT_DOUBLE_EQ(open.width(), std::ceil(metrics.horizontalAdvance("CHORUS")) + 10);
    EXPECT_DOUBLE_EQ(open.height(), std::ceil(metrics.height()) + 4);
    EXPECT_DOUBLE_EQ(open.center().x(), 100);
    EXPECT_TRUE(ringed.target(centre).contains(open));
}

TEST(SectionNameInk, ReadsOnItsBandInLightAndDarkForEveryLiveColour)
{
    for (const bool dark : {false, true}) {
        const QPalette palette = selvy::ui::Theme::palette(dark);
        const QColor window = palette.color(QPalette::Window);
        const QColor secondary = selvy::ui::Theme::secondary(palette);
        for (const std::string& hex : AbletonPalette::hexes()) {
            const QColor section = *AbletonPalette::colorFromHex(hex);
            const QColor behind = panelBehindName(window, secondary, section);
            EXPECT_GE(contrastRatio(readableOn(section, behind), behind), 4.5) << hex << (dark ? " dark" : " light");
        }
    }
    // A colour that already reads is left as it is.
    EXPECT_EQ(readableOn(Qt::black, Qt::white), QColor(Qt::black));
}

struct KeptWithinCase {
    std::string label;
    double left, width, from, to;
    double expected;
};
void PrintTo(const KeptWithinCase& value, std::ostream* out) { *out << value.label; }

class KeptWithin : public ::testing::TestWithParam<KeptWithinCase> {};

TEST_P(KeptWithin, MovesASpanJustFarEnoughToLieWholeInItsRoom)
{
    const KeptWithinCase& c = GetParam();
    EXPECT_DOUBLE_EQ(keptWithin(c.left, c.width, c.from, c.to), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, KeptWithin,
                         ::testing::Values(KeptWithinCase{"inside stays", 40, 20, 0, 100, 40},
                                           KeptWithinCase{"cut by the left edge moves right", -12, 30, 2, 100, 2},
                                           KeptWithinCase{"cut by the right edge moves left", 90, 30, 0, 100, 70},
                                           KeptWithinCase{"touching both edges stays", 0, 100, 0, 100, 0},
                                           KeptWithinCase{"wider than the room starts at its left", 50, 150, 10, 100, 10}),
                         selvy::test::LabelName{});

struct WaveformInkCase {
    std::string label;
    bool dark = false;
    /// The text's own hue; none: each section's name in its section's colour.
    std::optional<QColor> colour;
};
void PrintTo(const WaveformInkCase& value, std::ostream* out) { *out << value.label; }

class WaveformTextInk : public ::testing::TestWithParam<WaveformInkCase> {};

TEST_P(WaveformTextInk, ReadsOnTheBandAndOnTheMixOutlineFilledOverItForEveryLiveColour)
{
    const WaveformInkCase& input = GetParam();
    const QPalette palette = selvy::ui::Theme::palette(input.dark);
    const QColor window = palette.color(QPalette::Window);
    const QColor secondary = selvy::ui::Theme::secondary(palette);
    std::vector<std::optional<QColor>> sections{std::nullopt};
    for (const std::string& hex : AbletonPalette::hexes()) sections.push_back(*AbletonPalette::colorFromHex(hex));
    for (const std::optional<QColor>& section : sections) {
        if (!input.colour && !section) continue;
        const QColor ink = kestrova::waveformTextInk(input.colour.value_or(section.value_or(QColor())), window, secondary, section);
        const std::vector<QColor> under = waveformBackdrops(window, secondary, section);
        ASSERT_EQ(under.size(), 2u);
        EXPECT_NE(under[0], under[1]) << "the outline's fill tints the band";
        for (const QColor& backdrop : under)
            EXPECT_GE(contrastRatio(ink, backdrop), 4.5) << (section ? section->name().toStdString() : "no band") << " ink " << ink.name().toStdString()
                                                         << " on " << backdrop.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WaveformTextInk,
                         ::testing::Values(WaveformInkCase{"section names, light", false, std::nullopt},
                                           WaveformInkCase{"section names, dark", true, std::nullopt},
                                           WaveformInkCase{"meter mark purple, light", false, QColor(0xaf, 0x52, 0xde)},
                                           WaveformInkCase{"meter mark purple, dark", true, QColor(0xaf, 0x52, 0xde)},
                                           WaveformInkCase{"tempo mark green, light", false, selvy::ui::Theme::green()},
                                           WaveformInkCase{"tempo mark green, dark", true, selvy::ui::Theme::green()}),
                         selvy::test::LabelName{});

TEST(ReadableOnAll, StepsOnlyAsFarAsTheFaintestBackgroundNeedsAndKeepsAnInkThatReads)
{
    EXPECT_EQ(readableOnAll(Qt::black, {Qt::white, QColor(220, 220, 220)}), QColor(Qt::black));
    // A mid grey reads on neither a dark panel nor a lighter fill over it: white-ward until both.
    const QColor grey(128, 128, 128);
    const std::vector<QColor> dark{QColor(30, 30, 30), QColor(80, 70, 40)};
    const QColor lifted = readableOnAll(grey, dark);
    for (const QColor& under : dark) EXPECT_GE(contrastRatio(lifted, under), 4.5) << under.name().toStdString();
    EXPECT_LT(contrastRatio(readableOnAll(grey, {QColor(30, 30, 30)}), QColor(80, 70, 40)), 4.5)
        << "the panel alone asks for less than the fill over it";
    EXPECT_NE(lifted, QColor(Qt::white)) << "as much of the ink's own colour as reading allows";
}

// ---- In the tab ------------------------------------------------------------------------------

class SectionsTimelineMarks : public testing::SectionsTabFixture {
protected:
    SectionsTimelineMarks() : SectionsTabFixture("sections-marks") {}

    /// A stem-folder song at 120 BPM in 4/4: 8 seconds, 16 beats.
    ConvertJob stemSong()
    {
        ConvertJob song;
        song.isManual = true;
        song.sourceFolder = harness.root() / "Stems";
        fs::create_directories(song.sourceFolder);
        for (const char* stem : {"Drums", "Bass"})
            selvy::fixtures::writeAudio(song.sourceFolder / (std::string(stem) + ".wav"), selvy::fixtures::tone(8, 220, 44100, 1));
        song.stems = {"Drums", "Bass"};
        song.meta = Meta{"My Song", "Test Band", "Am", 120, "4:4"};
        return song;
    }

    SectionsTab& openLoaded(ConvertJob song)
    {
        SectionsTab& tab = open(std::move(song), QSize(1000, 700));
        EXPECT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.player().fileDuration() > 0; }, 10000));
        QCoreApplication::processEvents();
        return tab;
    }
};

TEST_F(SectionsTimelineMarks, ALaneTickOpensIntoItsLabelUnderThePointerAndClosesWhenItLeaves)
{
    ConvertJob song = stemSong();
    // Cues half a beat apart at the lane's start, under its name: their labels would collide.
    song.sectionNames = {"INTRO", "VERSE 1"};
    song.sectionBeats = {0, 4};
    song.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(0.5), "BREAK"}, ManualCue{selvy::Uuid::random(), storedBeat(1), "HITS"}};
    SectionsTab& tab = openLoaded(std::move(song));
    SectionsTimelineView& view = tab.timeline();
    ASSERT_EQ(view.lanes().front().kind, SectionsTimelineView::Lane::Kind::guide);
    const std::vector<sections::LaneCue> cues = tab.controller().laneCues();
    ASSERT_GE(cues.size(), 4u);
    // Nobody points at a tick: every one is thin, no label anywhere.
    for (const sections::LaneCue& cue : cues) {
        const QRectF mark = view.markerRect(0, cue.id);
        ASSERT_FALSE(mark.isEmpty()) << cue.label;
        EXPECT_LE(mark.width(), ExpandingTick::widthWithRing) << cue.label;
    }
    const auto hits = std::find_if(cues.begin(), cues.end(), [](const sections::LaneCue& cue) { return cue.label == "HITS"; });
    ASSERT_NE(hits, cues.end());
    const QRectF thin = view.markerRect(0, hits->id);
    QTest::mouseMove(&view, thin.center().toPoint());
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.hoveredTick());
    EXPECT_EQ(view.hoveredTick()->second, hits->id);
    const QRectF open = view.markerRect(0, hits->id);
    EXPECT_DOUBLE_EQ(open.width(), std::ceil(QFontMetricsF(ExpandingTick::labelFont()).horizontalAdvance("HITS")) + 10);
    EXPECT_DOUBLE_EQ(open.center().x(), thin.center().x());
    // The open label is what a click there finds, even over the tick beside it.
    EXPECT_EQ(view.keyAt(0, static_cast<int>(open.right()) - 2), hits->id);
    // Its label is drawn: the capsule's middle differs from the same spot closed.
    const QImage opened = view.grab(open.toAlignedRect()).toImage();
    QTest::mouseMove(&view, QPoint(static_cast<int>(view.xOfBeat(12)), view.laneTop(0) + 13));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.hoveredTick());
    EXPECT_LE(view.markerRect(0, hits->id).width(), ExpandingTick::widthWithRing);
    EXPECT_NE(view.grab(open.toAlignedRect()).toImage(), opened);
    // The pointer leaving the timeline closes it too.
    QTest::mouseMove(&view, thin.center().toPoint());
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.hoveredTick());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.hoveredTick());
}

TEST_F(SectionsTimelineMarks, ASectionsWhiteTickIsEdgedFaintlyInTheSecondaryInkInBothAppearances)
{
    ConvertJob song = stemSong();
    song.sectionNames = {"INTRO", "VERSE 1"};
    song.sectionBeats = {0, 4};
    SectionsTab& tab = openLoaded(std::move(song));
    SectionsTimelineView& view = tab.timeline();
    std::vector<sections::LaneCue> callouts;
    for (const sections::LaneCue& cue : tab.controller().laneCues())
        if (cue.isSection) callouts.push_back(cue);
    ASSERT_EQ(callouts.size(), 2u);
    for (const bool dark : {false, true}) {
        view.setPalette(selvy::ui::Theme::palette(dark));
        QCoreApplication::processEvents();
        QColor faint = selvy::ui::Theme::secondary(view.palette());
        faint.setAlphaF(faint.alphaF() * 0.4f);
        const std::vector<selvy::ui::PaintRecorder::Mark> marks = selvy::ui::PaintRecorder::record(&view);
        for (const sections::LaneCue& cue : callouts) {
            const QRectF tick = view.markerRect(0, cue.id);
            ASSERT_DOUBLE_EQ(tick.width(), ExpandingTick::widthWithoutRing) << cue.label;
            const auto edge = std::find_if(marks.begin(), marks.end(), [&](const selvy::ui::PaintRecorder::Mark& mark) {
                return mark.painter == &view && mark.kind == selvy::ui::PaintRecorder::Mark::Kind::shape && mark.stroked &&
                       std::abs(mark.rect.center().x() - tick.center().x()) < 0.01 && std::abs(mark.rect.height() - tick.height()) < 0.01;
            });
            ASSERT_NE(edge, marks.end()) << cue.label << (dark ? " dark" : " light");
            EXPECT_EQ(edge->colour.rgb(), faint.rgb()) << cue.label << (dark ? " dark" : " light");
            EXPECT_NEAR(edge->colour.alphaF(), faint.alphaF(), 0.01) << cue.label << (dark ? " dark" : " light");
        }
    }
}

TEST_F(SectionsTimelineMarks, ALanesNameHidesNoTickAndAnOpenLabelAtTheStartStaysWholeInViewBesideIt)
{
    ConvertJob song = stemSong();
    // The callouts of the first sections and a cue half a beat in sit at the lane's very start,
    // under its name.
    song.sectionNames = {"INTRO", "VERSE 1"};
    song.sectionBeats = {0, 4};
    song.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(0.5), "MIDNIGHT"}};
    SectionsTab& tab = openLoaded(std::move(song));
    SectionsTimelineView& view = tab.timeline();
    const std::vector<sections::LaneCue> cues = tab.controller().laneCues();
    const QRectF plate = view.namePlate(0);
    ASSERT_FALSE(plate.isEmpty());
    double leftmost = 1e9;
    for (const sections::LaneCue& cue : cues) {
        const QRectF mark = view.markerRect(0, cue.id);
        EXPECT_FALSE(mark.intersects(plate)) << cue.label << " under the lane's name";
        leftmost = std::min(leftmost, mark.center().x());
    }
    const auto midnight = std::find_if(cues.begin(), cues.end(), [](const sections::LaneCue& cue) { return cue.label == "MIDNIGHT"; });
    ASSERT_NE(midnight, cues.end());
    ASSERT_LT(leftmost, 10) << "a tick at the lane's start";
    // Open, a label at the start lies whole in what is in view, its tick under it, and the name
    // steps aside for it.
    for (const double x : {leftmost, view.markerRect(0, midnight->id).center().x()}) {
        // Off any tick first: an open label holds the pointer over the ticks beside it.
        QTest::mouseMove(&view, QPoint(static_cast<int>(view.xOfBeat(12)), view.laneTop(0) + 13));
        QCoreApplication::processEvents();
        ASSERT_FALSE(view.hoveredTick());
        QTest::mouseMove(&view, QPoint(static_cast<int>(std::lround(x)), view.laneTop(0) + 13));
        QCoreApplication::processEvents();
        ASSERT_TRUE(view.hoveredTick()) << x;
        const std::string key = view.hoveredTick()->second;
        const QRectF open = view.markerRect(0, key);
        const QRect shown = view.visibleRegion().boundingRect();
        EXPECT_GE(open.left(), shown.left()) << key << " cut by the edge";
        EXPECT_LE(open.right(), shown.right() + 1) << key;
        EXPECT_TRUE(open.contains(QPointF(x, open.center().y()))) << key << " away from its tick";
        EXPECT_FALSE(open.intersects(view.namePlate(0))) << key << " over the lane's name";
        EXPECT_EQ(view.keyAt(0, static_cast<int>(open.left()) + 2), key) << "found where it is drawn";
    }
}

TEST_F(SectionsTimelineMarks, AnOscClipIsATickAndACCClipsLabelStaysInsideItsBar)
{
    ConvertJob song = stemSong();
    CustomLaneModel lane;
    lane.name = "LIGHTS";
    MidiMsg cc;
    cc.isCC = true;
    cc.number = 11;
    cc.value = 20;
    cc.lengthBeats = 2;
    cc.ccLanes = std::vector<CCLane>{CCLane{selvy::Uuid::random(), 11, {CCPoint{0, 20, 0}, CCPoint{2, 120, 0.3}}, 100}};
    const CustomSpot ccClip{selvy::Uuid::random(), storedBeat(4), "A long swell that cannot fit", cc};
    const CustomSpot oscClip{selvy::Uuid::random(), storedBeat(8), "/global/play; /loop/enable", std::nullopt};
    lane.spots = {ccClip, oscClip};
    song.customLanes = {lane};
    SectionsTab& tab = openLoaded(std::move(song));
    SectionsTimelineView& view = tab.timeline();
    const auto laneIndex = static_cast<std::size_t>(
        std::find_if(view.lanes().begin(), view.lanes().end(), [](const auto& row) { return row.kind == SectionsTimelineView::Lane::Kind::custom; }) -
        view.lanes().begin());
    ASSERT_LT(laneIndex, view.lanes().size());
    // The OSC clip: a thin tick whose command shows only under the pointer.
    EXPECT_LE(view.markerRect(laneIndex, oscClip.id.text()).width(), ExpandingTick::widthWithRing);
    // The CC clip: a bar as long as it plays, its label cut short inside it.
    const QRectF bar = view.markerRect(laneIndex, ccClip.id.text());
    EXPECT_NEAR(bar.width(), std::max(view.xOfBeat(6) - view.xOfBeat(4), 12.0), 1e-9);
    const QRectF room = SectionsTimelineView::barLabelRoom(bar);
    EXPECT_DOUBLE_EQ(room.width(), bar.width() - 10);
    // Nothing of the label past the bar: the lane right of it, up to the OSC tick, is bare.
    tab.player().setPosition(7.5);  // the playhead out of the way
    QCoreApplication::processEvents();
    const QImage frame = view.grab().toImage();
    const int y0 = view.laneTop(laneIndex) + 5;
    const int x0 = static_cast<int>(std::ceil(bar.right())) + 2;
    const int x1 = static_cast<int>(view.xOfBeat(8)) - 8;
    ASSERT_GT(x1, x0 + 10);
    const QColor bare = frame.pixelColor(x0, y0 + 10);
    for (int y = y0; y < y0 + 16; ++y)
        for (int x = x0; x < x1; ++x) ASSERT_EQ(frame.pixelColor(x, y), bare) << x << "," << y;
}

TEST_F(SectionsTimelineMarks, TheCountInBeforeTheSongIsShadedAndTheSongIsNot)
{
    const auto pixels = [&](bool countIn) {
        ConvertJob song = stemSong();
        song.countInOn = countIn;
        song.countInBars = 1;
        song.countInBeforeSong = true;
        SectionsTab& tab = openLoaded(std::move(song));
        EXPECT_TRUE(waitUntil([&] { return !tab.player().visiblePeaks().empty(); }, 10000));
        QCoreApplication::processEvents();
        SectionsTimelineView& view = tab.timeline();
        const QImage frame = view.grab().toImage();
        // Between the grid lines, above the loudest the waveform's outline reaches (4 points down).
        const int y = 2;
        std::pair<QColor, QColor> sampled{frame.pixelColor(static_cast<int>(view.xOfBeat(countIn ? -2.75 : 0.25)), y),
                                          frame.pixelColor(static_cast<int>(view.xOfBeat(2.25)), y)};
        host.reset();
        return sampled;
    };
    const auto [leadIn, song] = pixels(true);
    EXPECT_NE(leadIn, song) << "the count-in before beat 0 is shaded";
    const auto [start, later] = pixels(false);
    EXPECT_EQ(start, later) << "no count-in: nothing shaded";
    EXPECT_EQ(later, song) << "the song itself is never shaded";
}

TEST_F(SectionsTimelineMarks, TheSectionListsAddSectionGoesAfterTheLastSectionWhileTheSongIsStopped)
{
    ConvertJob song = stemSong();
    song.sectionNames = {"INTRO", "CHORUS"};
    song.sectionBeats = {0, 8};
    SectionsTab& tab = openLoaded(std::move(song));
    ASSERT_TRUE(waitUntil([&] { return tab.tools() != nullptr; }));
    QToolButton* add = nullptr;
    for (QToolButton* button : tab.findChildren<QToolButton*>())
        if (button->accessibleName() == "Add Section") add = button;
    ASSERT_NE(add, nullptr);
    ASSERT_FALSE(tab.player().isPlaying());
    EXPECT_DOUBLE_EQ(tab.player().position(), 0);
    add->click();
    EXPECT_EQ(job().sectionNames, (std::vector<std::string>{"INTRO", "CHORUS", "VERSE"}));
    EXPECT_EQ(job().sectionBeats, (std::vector<double>{0, 8, 12}));
    // The transport's "Add section here" still adds at the playhead.
    tab.player().setPosition(1.0);
    tab.addSectionAtPlayhead();
    EXPECT_EQ(job().sectionBeats, (std::vector<double>{0, 2, 8, 12}));
}

TEST_F(SectionsTimelineMarks, ASecondOpenOfASongReadsItsPeaksFromDiskAndDecodesNone)
{
    const selvy::fixtures::Download download =
        selvy::fixtures::writeDownload(harness.root() / "Downloads", selvy::fixtures::sampleSongSpec(12));
    model().sources().addMultiTracksDownload(download.folder, download.set);
    ASSERT_EQ(model().jobs().list().size(), 1u);
    const ConvertJob song = model().jobs().list().front();
    const fs::path support = harness.root() / "support";
    const auto openAndWait = [&] {
        SectionsTab& tab = open(song, QSize(1000, 700));
        EXPECT_TRUE(waitUntil(
            [&] {
                return !tab.player().visiblePeaks().empty() && tab.controller().recording().stem() &&
                       !tab.controller().recording().contents().peaks.empty();
            },
            20000));
        return std::make_pair(tab.player().filePeaks(), tab.controller().recording().contents().peaks);
    };
    // The first open: the mix and the guide recording are decoded for their peaks.
    peaks = std::make_shared<selvy::ui::WaveformPeaks>(support);
    const auto first = openAndWait();
    EXPECT_EQ(peaks->fileReads(), 2);
    host.reset();
    QCoreApplication::processEvents();
    // A later launch, nothing in memory: both come from the files on disk.
    peaks = std::make_shared<selvy::ui::WaveformPeaks>(support);
    const auto second = openAndWait();
    EXPECT_EQ(peaks->fileReads(), 0);
    EXPECT_EQ(second, first);
}

/// A guide cue of a song to convert, and the status its tick's hover help gives.
struct CueStatusCase {
    const char* name;
    const char* source;
    float score;
    const char* title;
    const char* detail;
};

TEST_F(SectionsTimelineMarks, AGuideCuesStatusShowsInItsHoverHelpAfterThePointerRestsOnItsTick)
{
    const std::vector<CueStatusCase> cases{
        {"weak", "audio", 0.5f, "Heard, not certain",
         "VERSE: the guide says something like this here, but the match is weak (50%). Worth a listen before building."},
        {"heard", "audio", 0.95f, "Heard in the guide", "VERSE: the original guide says this here (95% match), and it will be built here."},
        {"unmatched", "none", 0, "Heard but unmatched",
         "The guide speaks here and nothing in the family matches it. Make New Cue turns this slice into a cue of its own."},
        {"placed", "user", 0, "Placed by hand", "VERSE was placed here by you. It builds exactly where it sits."},
        {"added", "", 0, "Guide cue", "VERSE is on the guide lane and is built where it sits."},
    };
    // A song to convert, its stems in a folder of their own, its cues two beats apart.
    ConvertJob song = stemSong();
    song.isManual = false;
    song.stemsDirOverride = song.sourceFolder;
    song.guideCuesLoaded = true;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        GuideCue cue;
        cue.label = "VERSE";
        cue.beat = storedBeat(2.0 + 2.0 * static_cast<double>(i));
        cue.source = cases[i].source;
        cue.score = cases[i].score;
        song.guideCues.push_back(cue);
    }
    SectionsTab& tab = openLoaded(std::move(song));
    SectionsTimelineView& view = tab.timeline();
    ASSERT_EQ(view.lanes().front().kind, SectionsTimelineView::Lane::Kind::guide);
    selvy::ui::HoverInfoPanel& card = selvy::ui::HoverInfoPanel::shared();
    const auto shownText = [&](const char* label) {
        QLabel* text = card.window() ? card.window()->findChild<QLabel*>(label) : nullptr;
        return text ? text->text().toStdString() : std::string();
    };
    const std::vector<sections::LaneCue> cues = tab.controller().laneCues();
    ASSERT_EQ(cues.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        QTest::mouseMove(&view, view.markerRect(0, cues[i].id).center().toPoint());
        QCoreApplication::processEvents();
        ASSERT_TRUE(view.hoveredTick());
        EXPECT_NE(card.owner(), view.cueStatusOwner()) << "the status waits for the pointer to rest";
        ASSERT_TRUE(waitUntil([&] { return card.owner() == view.cueStatusOwner(); }));
        EXPECT_TRUE(card.window()->isVisible());
        EXPECT_EQ(shownText("hoverTitle"), cases[i].title);
        EXPECT_EQ(shownText("hoverDetail"), cases[i].detail);
    }
    // Away from the ticks, and leaving the timeline, the card goes.
    QTest::mouseMove(&view, QPoint(static_cast<int>(view.xOfBeat(15)), view.laneTop(0) + 13));
    QCoreApplication::processEvents();
    EXPECT_NE(card.owner(), view.cueStatusOwner());
    QTest::mouseMove(&view, view.markerRect(0, cues[0].id).center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return card.owner() == view.cueStatusOwner(); }));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_NE(card.owner(), view.cueStatusOwner());
    EXPECT_FALSE(card.window()->isVisible());
}

TEST_F(SectionsTimelineMarks, TheSpacingGridIsDrawnOverTheWaveformAndFollowsTheSpacing)
{
    SectionsTab& tab = openLoaded(stemSong());
    ASSERT_TRUE(waitUntil([&] { return !tab.player().visiblePeaks().empty(); }, 10000));
    tab.setZoom(40);
    QCoreApplication::processEvents();
    SectionsTimelineView& view = tab.timeline();
    auto* spacing = tab.findChild<QComboBox*>("sectionsSpacing");
    ASSERT_NE(spacing, nullptr);
    const auto choose = [&](const char* text) {
        spacing->setCurrentIndex(spacing->findText(text));
        emit spacing->activated(spacing->currentIndex());
        QCoreApplication::processEvents();
    };
    // A few points either side of a beat's place, over the top of the panel.
    const auto columns = [&](double beat) {
        const int x = static_cast<int>(std::round(view.xOfBeat(beat)));
        return view.grab(QRect(x - 2, 4, 5, 20)).toImage();
    };
    choose("1/8");
    const QImage halfOnEighths = columns(2.5);
    const QImage quarterOnEighths = columns(2.25);
    const QImage wholeOnEighths = columns(3);
    choose("1/4");
    EXPECT_NE(columns(2.5), halfOnEighths) << "the half-beat line of the 1/8 grid goes with it";
    EXPECT_EQ(columns(2.25), quarterOnEighths) << "between the lines nothing changes";
    EXPECT_EQ(columns(3), wholeOnEighths) << "a whole beat is on both grids";
    choose("1/16");
    EXPECT_NE(columns(2.25), quarterOnEighths) << "the 1/16 grid draws the quarter-beat line";
}

}  // namespace sectionstimelinemarks

}  // namespace kestrova
