// Play on the Sections tab where no sound device answers (no sound server running, or one that
// refuses the stream): the tab says so under the transport and what to do, and the button goes
// back to Play. Run by itself against a sound server that is not there
// (`sections_play_without_a_sound_device`); where a device does answer, the test skips.
#include "SectionsTabFixture.h"
#include "sections/views/SectionsTab.h"
#include "fixtures/AudioFixtures.h"
#include "preview/StemMixPlayer.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova {

namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

class SectionsTabWithoutSound : public testing::SectionsTabFixture {
protected:
    SectionsTabWithoutSound() : SectionsTabFixture("sections-without-sound") {}

    ConvertJob stemSong()
    {
        ConvertJob song;
        song.isManual = true;
        song.sourceFolder = harness.root() / "Stems";
        fs::create_directories(song.sourceFolder);
        selvy::fixtures::writeAudio(song.sourceFolder / "Keys.wav", selvy::fixtures::tone(8, 220, 44100, 1));
        song.stems = {"Keys"};
        song.meta = Meta{"Quiet Psalm", "Harbor Choir", "G", 120, "4:4"};
        return song;
    }
};

TEST_F(SectionsTabWithoutSound, PlaySaysThatNoSoundDeviceAnsweredAndWhatToDo)
{
    SectionsTab& tab = open(stemSong());
    ASSERT_TRUE(waitUntil([&] { return tab.player().fileDuration() > 0; }, 10000));
    auto* play = tab.findChild<QToolButton*>("sectionsPlay");
    auto* problem = tab.findChild<QLabel*>("sectionsPlaybackProblem");
    ASSERT_TRUE(play && problem);
    EXPECT_FALSE(problem->isVisible()) << "nothing is said before Play is pressed";

    // Pressed as a screen reader presses it.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(play);
    ASSERT_TRUE(node && node->actionInterface());
    EXPECT_EQ(node->text(QAccessible::Name), "Play");
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // A sound server that refuses the stream does so a moment after it was taken.
    waitUntil([&] { return tab.player().playbackError().has_value(); }, 3000);
    if (!tab.player().playbackError()) GTEST_SKIP() << "A sound device answered: the song plays.";

    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().startsWith("Playback failed: no sound device answered")) << problem->text().toStdString();
    EXPECT_TRUE(problem->text().endsWith("Check that a sound output is connected and not in use, then press Play again."))
        << problem->text().toStdString();
    EXPECT_FALSE(tab.player().isPlaying());
    EXPECT_EQ(node->text(QAccessible::Name), "Play") << "the button offers Play again, not Pause over silence";
}

}  // namespace

}  // namespace kestrova
