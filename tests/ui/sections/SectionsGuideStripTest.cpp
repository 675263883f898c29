// The strip of a library song's own guide recording on the Sections timeline, built as the Song
// Editor builds the tab over the real model: its caption's counts explain themselves on hover
// behind the recording's symbol, and teaching the family this song's voice leaves a fresh score
// that confirms the cue the voice was taught.
#include "SectionsTabFixture.h"
#include "sections/views/SectionsTab.h"
#include "sections/views/SectionsTimelinePanels.h"
#include "fixtures/AudioFixtures.h"
#include "preview/StemMixPlayer.h"
#include "support/StoredTimeValues.h"

#include "SelvyUI/PaintRecorder.h"
#include "cues/AltReferences.h"
#include "packs/GuidePack.h"
#include "songcard/SongCard.h"

#include <QHelpEvent>
#include <QImage>
#include <QPushButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace sectionsguidestripui {

namespace fs = std::filesystem;
namespace fx = selvy::fixtures;
using testing::waitUntil;

/// The family's recording of VERSE: one high whistle.
fx::Signal familyVerse() { return fx::tone(0.7, 2500, 44100, 1, 0.5f); }

/// The same cue in this song's voice: three low syllables, nothing like the family's.
fx::Signal songVoiceVerse()
{
    fx::Signal voice = fx::silence(0.75);
    const std::vector<double> syllables{300, 900, 500};
    for (std::size_t part = 0; part < syllables.size(); ++part) {
        const fx::Signal tone = fx::tone(0.25, syllables[part], 44100, 1, 0.5f);
        std::copy(tone.samples.begin(), tone.samples.end(), voice.samples.begin() + static_cast<std::ptrdiff_t>(part * tone.samples.size()));
    }
    return voice;
}

class SectionsGuideStripFlow : public testing::SectionsTabFixture {
protected:
    SectionsGuideStripFlow() : SectionsTabFixture("sections-guide-strip") {}

    /// A finished song from the library at 120 BPM in "Test Voice", its stems and its own guide
    /// in a folder: the guide says VERSE at 4 s (beat 8) in the song's own voice.
    ConvertJob librarySong()
    {
        const fs::path stems = harness.root() / "Song" / "_MultiTracks";
        fx::writeAudio(stems / "Drums.wav", fx::tone(16, 220, 44100, 1));
        const fs::path said = harness.root() / "said.wav";
        fx::writeAudio(said, songVoiceVerse());
        fx::writeAudio(stems / "Guide.wav", fx::spoken(16, {{4.0, said}}));
        fx::writeAudio(selvy::GuidePack::guideSamplesFolderURL(harness.userLibrary()) / "Test Voice" / "MAIN" / "VERSE.wav", familyVerse());

        ConvertJob song;
        song.isManual = false;
        song.loadedFromLibrary = true;
        song.alsURL = harness.root() / "Song" / "Song.als";
        song.stemsDirOverride = stems;
        song.meta = Meta{"My Song", "Test Band", "Am", 120, "4:4"};
        song.guideVoice = "Test Voice";
        GuideCue verse;
        verse.label = "VERSE";
        verse.beat = storedBeat(8);
        verse.start = storedSeconds(4);
        verse.end = storedSeconds(4.75);
        verse.source = "speech";
        song.guideCues = {verse};
        song.guideCuesLoaded = true;
        return song;
    }

    SectionsTab& openRead(ConvertJob song)
    {
        SectionsTab& tab = open(std::move(song), QSize(1100, 700));
        EXPECT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.controller().recording().stem(); }, 10000));
        return tab;
    }

    /// The strip's caption as painted: each text with where it landed.
    static std::vector<selvy::ui::PaintRecorder::Mark> captionTexts(SectionsTimelineView& view)
    {
        const QRect strip(0, SectionsTimelineView::waveHeight + SectionsTimelineView::rowSpacing, view.width(), SectionsTimelineView::stripHeight);
        std::vector<selvy::ui::PaintRecorder::Mark> texts;
        for (const selvy::ui::PaintRecorder::Mark& mark : selvy::ui::PaintRecorder::record(&view))
            if (mark.kind == selvy::ui::PaintRecorder::Mark::Kind::text && mark.painter == &view && strip.contains(mark.rect.center().toPoint()))
                texts.push_back(mark);
        return texts;
    }

    /// The hover help the timeline gives where the pointer rests at `at`; empty for none.
    static QString helpAt(SectionsTimelineView& view, QPoint at)
    {
        QHelpEvent event(QEvent::ToolTip, at, view.mapToGlobal(at));
        QCoreApplication::sendEvent(&view, &event);
        return event.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

TEST_F(SectionsGuideStripFlow, TheCountsExplainThemselvesOnHoverAfterTheRecordingsSymbol)
{
    ConvertJob song = librarySong();
    song.cueConfirmations = {{selvy::songcard::cueConfirmationKey("VERSE", 8), 0.95f}};
    SectionsTab& tab = openRead(std::move(song));
    SectionsTimelineView& view = tab.timeline();
    ASSERT_TRUE(waitUntil([&] { return view.strip().caption().contains("1 confirmed"); }, 10000)) << view.strip().caption().toStdString();
    QCoreApplication::processEvents();

    const std::vector<selvy::ui::PaintRecorder::Mark> texts = captionTexts(view);
    const auto title = std::find_if(texts.begin(), texts.end(), [](const auto& mark) { return mark.text.startsWith("ORIGINAL GUIDE"); });
    const auto counts = std::find_if(texts.begin(), texts.end(), [](const auto& mark) { return mark.text.contains("1 confirmed"); });
    ASSERT_NE(title, texts.end());
    ASSERT_NE(counts, texts.end());
    const QPoint onCounts(static_cast<int>(counts->rect.right()) - 3, static_cast<int>(counts->rect.center().y()));
    EXPECT_EQ(helpAt(view, onCounts),
              "Confirmed: this song's own guide clearly speaks the cue there. Section cues come from the song's locators and are placed "
              "whether or not the guide announces them, so they are not expected to confirm. Unmatched is a performance cue the guide "
              "does not back up: the only group worth a second look.");
    EXPECT_TRUE(helpAt(view, QPoint(static_cast<int>(title->rect.left()) + 3, onCounts.y())).isEmpty()) << "the title explains nothing";

    // Before the title, on the caption's plate, the recording's symbol in the caption's ink.
    const int plateLeft = 3;
    const QRect before(plateLeft, static_cast<int>(title->rect.top()), static_cast<int>(title->rect.left()) - plateLeft,
                       static_cast<int>(std::ceil(title->rect.height())));
    ASSERT_GT(before.width(), 4) << "room before the title";
    const QImage shown = view.grab(before).toImage();
    const QColor plate = shown.pixelColor(1, shown.height() / 2);
    int inked = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            if (std::abs(pixel.red() - plate.red()) + std::abs(pixel.green() - plate.green()) + std::abs(pixel.blue() - plate.blue()) > 90) ++inked;
        }
    EXPECT_GE(inked, 4) << "the symbol is drawn before the title";
}

TEST_F(SectionsGuideStripFlow, AfterTeachingTheVoiceAFreshScoreConfirmsTheCueItWasTaught)
{
    SectionsTab& tab = openRead(librarySong());
    SectionsTimelineView& view = tab.timeline();
    // Scored against the family alone, the song's own voice is not recognised.
    ASSERT_TRUE(waitUntil([&] { return view.strip().caption().contains("unmatched"); }, 20000)) << view.strip().caption().toStdString();
    EXPECT_TRUE(view.strip().caption().contains("0 confirmed"));
    auto* learn = view.findChild<QPushButton*>("sectionsLearnVoice");
    ASSERT_NE(learn, nullptr);
    ASSERT_TRUE(learn->isVisible());
    EXPECT_EQ(learn->text(), "· learn 1 from this guide");
    learn->click();

    // The voice keeps what it learned; the song is listened to afresh, with it.
    ASSERT_TRUE(waitUntil([&] { return view.strip().caption().contains("1 confirmed"); }, 30000)) << view.strip().caption().toStdString();
    EXPECT_EQ(selvy::GuidePack::altReferences("Test Voice", harness.userLibrary()).size(), 1u);
    EXPECT_FALSE(tab.controller().recording().teaching());
}

}  // namespace sectionsguidestripui

}  // namespace kestrova
