// The app's side of the guide library views: the Cue Library's listen buttons sound through the
// previewer, and the family import's panel answers a folder as readily as a zip.
#include "SelvyUI/FolderOrZipPanel.h"
#include "shell/views/FileManagerReveal.h"
#include "cuelibrary/views/GuideLibraryViews.h"
#include "model/ModelTestSupport.h"
#include "support/FakeAudioOutput.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <fstream>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

TEST(CueAuditionPlayer, PlaysTheAskedStretchOfARecordingAndStopsOnDemand)
{
    testing::ScratchFolder scratch("cue-audition");
    const fs::path take = scratch.path() / "VERSE 1.wav";
    selvy::test::writeTone(take, 44100);  // one second
    // Shared with the fake output, which is moved into the player, so the test can still see
    // whether it is running.
    auto state = std::make_shared<testing::FakeAudioOutput::State>();
    // The second argument decides where the player's work runs. Here that is a pool thread, so
    // `play` may return before the recording is ready.
    CueAuditionPlayer player(std::make_unique<testing::FakeAudioOutput>(state), [](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); });

    selvy::ui::CueLibraryPlayer& asked = player;
    asked.play(take, 0.5, 6);
    // Polls because loading happens on the pool. It is an assertion since the next check
    // dereferences the pointer.
    ASSERT_TRUE(waitUntil([&] { return player.previewer().playing() != nullptr; }));
    // Only what is left after half a second sounds, not the six seconds asked.
    EXPECT_NEAR(player.previewer().playing()->seconds(), 0.5, 0.02);
    EXPECT_TRUE(state->running);

    asked.stop();
    EXPECT_EQ(player.previewer().playing(), nullptr);
}

/// Presses "Choose" in the panel on `shown` with `typed` in its name line.
std::optional<fs::path> chooseIn(const fs::path& shown, const QString& typed)
{
    selvy::ui::FolderOrZipPanel panel(nullptr, "Choose a guide-cue folder or a .zip download");
    panel.setDirectory(QString::fromStdString(shown.string()));
    // Skipped for empty text, so that case tests the panel with its name line untouched.
    if (!typed.isEmpty()) panel.selectFile(typed);
    // Called directly instead of running the dialog, so nothing blocks. If the panel refuses the
    // choice, `chosen` stays empty.
    panel.accept();
    return panel.chosen();
}

struct PanelCase {
    const char* name;
    const char* typed;          ///< the name line; empty: nothing typed
    const char* chosen;         ///< relative to the shown folder; empty: that folder; null: stays open
};

void PrintTo(const PanelCase& c, std::ostream* out)
{
    *out << c.name;
}

class FolderOrZipPanelChoice : public ::testing::TestWithParam<PanelCase> {};

TEST_P(FolderOrZipPanelChoice, AnswersWhatWasChosen)
{
    testing::ScratchFolder scratch("folder-or-zip");
    const fs::path shown = scratch.path() / "Downloads";
    fs::create_directories(shown / "Choir Cues");
    std::ofstream(shown / "Cues.zip") << "zip";
    // Really exists, so the row that types it proves refusal by file type. The "gone" row covers a
    // name that isn't there.
    std::ofstream(shown / "notes.txt") << "text";

    const std::optional<fs::path> chosen = chooseIn(shown, GetParam().typed);
    if (!GetParam().chosen) {
        EXPECT_FALSE(chosen);
        return;
    }
    ASSERT_TRUE(chosen);
    // An empty name must map to the folder itself, because joining a path with an empty one would
    // add a trailing separator.
    const fs::path expected = std::string(GetParam().chosen).empty() ? shown : shown / GetParam().chosen;
    // Both sides are resolved first, so a scratch folder reached through a symbolic link still
    // compares equal.
    EXPECT_EQ(fs::weakly_canonical(*chosen), fs::weakly_canonical(expected));
}

INSTANTIATE_TEST_SUITE_P(Panel, FolderOrZipPanelChoice,
                         ::testing::Values(PanelCase{"AFolderInTheList", "Choir Cues", "Choir Cues"},
                                           PanelCase{"AZip", "Cues.zip", "Cues.zip"},
                                           PanelCase{"NothingTypedTakesTheShownFolder", "", ""},
                                           PanelCase{"AnotherFileKeepsThePanelOpen", "notes.txt", nullptr},
                                           PanelCase{"AMissingNameKeepsThePanelOpen", "gone", nullptr}),
                         [](const ::testing::TestParamInfo<PanelCase>& param) { return std::string(param.param.name); });

// Replaces both desktop calls with recorders, so no file manager opens and the order of attempts
// can be checked.
TEST(FileManagerReveal, AsksTheFileManagerFirstAndOpensTheHoldingFolderWhenNoneAnswers)
{
    testing::ScratchFolder scratch("reveal");
    const fs::path song = scratch.path() / "Song";
    fs::create_directories(song);
    std::ofstream(song / "Song.als") << "set";
    std::vector<QUrl> shown;
    std::vector<QUrl> opened;
    // Captured by reference below, so changing it later makes the same `desktop` act as if no file
    // manager answered.
    bool answers = true;
    FileManagerReveal::Desktop desktop;
    desktop.showItems = [&](const QUrl& item) {
        shown.push_back(item);
        return answers;
    };
    desktop.openFolder = [&](const QUrl& folder) {
        opened.push_back(folder);
        return true;
    };

    FileManagerReveal::reveal(song / "Song.als", desktop);
    // The file itself is handed over, not its folder, and a successful answer means the fallback
    // isn't used.
    EXPECT_EQ(shown, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString((song / "Song.als").string()))});
    EXPECT_TRUE(opened.empty());

    answers = false;
    FileManagerReveal::reveal(song / "Song.als", desktop);
    // With a folder as the target the fallback opens that folder and not its parent, so both calls
    // end at the same place.
    FileManagerReveal::reveal(song, desktop);
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(song.string()));
    EXPECT_EQ(opened, (std::vector<QUrl>{folder, folder})) << "a file's folder, and a folder itself";
}

}  // namespace
}  // namespace kestrova
