// The click loop's chart lyrics sheet over two generated sets: the set's lanes read on a worker
// and preselected, a new lane the set turns out to have unticked, and Import handing the loop's
// lyrics first and the song info after.
#include "SelvyUI/ChartEditing.h"
#include "SelvyUI/ChartLyricsSheet.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetFixtures.h"
#include "model/ModelTestSupport.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QPushButton>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace selvy::ui {

namespace {

namespace fs = std::filesystem;

class ChartLyricsSheetFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::parseSet(test::trackXML("MidiTrack", "Lyrics +LYRICS") + test::trackXML("AudioTrack", "Drums")).write(dir.path() / "One.als");
        test::parseSet(test::trackXML("MidiTrack", "LYRICS") + test::trackXML("MidiTrack", "Chords +LYRICS")).write(dir.path() / "Two.als");
    }

    ChartLyricsSheetDialog::Input input()
    {
        ChartLyricsSheetDialog::Input in;
        in.chart.format = charts::ChartFormat::standard;
        in.chart.body = "{Verse}\n[G]Morning [C]has come\n{Chorus}\n[D]Shine on";
        in.chart.bpm = 72;
        in.chart.key = "G";
        in.sourceURL = dir.path() / "Morning Song.txt";
        in.laneSources = {dir.path() / "One.als", dir.path() / "Two.als"};
        in.onApply = [this](const liveset::LoopLyrics& lyrics) {
            calls.push_back("apply");
            applied = lyrics;
        };
        in.onSongInfo = [this](std::optional<double> bpm, std::optional<std::string> meter, std::optional<std::string> key) {
            calls.push_back("songInfo " + std::to_string(static_cast<int>(bpm.value_or(0))) + " " + meter.value_or("-") + " " + key.value_or("-"));
        };
        return in;
    }

    test::TempDir dir;
    std::vector<std::string> calls;
    std::optional<liveset::LoopLyrics> applied;
};

TEST_F(ChartLyricsSheetFlow, ANewLaneTheSetTurnsOutToHaveIsUntickedAndImportCallsApplyThenSongInfo)
{
    std::vector<std::function<void()>> held;
    ChartLyricsSheetDialog sheet(input(), [&](std::function<void()> task) { held.push_back(std::move(task)); });
    ASSERT_TRUE(sheet.readingLanes());
    // While the set is read only new lanes are offered; one is ticked meanwhile.
    ASSERT_TRUE(sheet.newLaneCheck("Lyrics"));
    sheet.newLaneCheck("Lyrics")->setChecked(true);
    ASSERT_EQ(held.size(), 1u);
    held.front()();
    ASSERT_TRUE(kestrova::testing::waitUntil([&] { return !sheet.readingLanes(); }));
    EXPECT_EQ(sheet.existing(), (std::vector<std::string>{"Lyrics +LYRICS", "Chords +LYRICS"}));
    // The set has a Lyrics lane: its new-lane row is off and unticked, so no second track is made.
    EXPECT_FALSE(sheet.newLaneCheck("Lyrics")->isEnabled());
    EXPECT_FALSE(sheet.newLaneCheck("Lyrics")->isChecked());
    // A chart of letter chords ticks the set's chord lane.
    EXPECT_TRUE(sheet.existingCheck("Chords +LYRICS")->isChecked());
    EXPECT_FALSE(sheet.existingCheck("Lyrics +LYRICS")->isChecked());

    ASSERT_TRUE(sheet.songInfoCheck());
    sheet.songInfoCheck()->setChecked(true);
    sheet.newLaneCheck("Numbers")->setChecked(true);
    sheet.importButton()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"apply", "songInfo 72 - G"}));
    ASSERT_TRUE(applied);
    ASSERT_EQ(applied->chartLanes.size(), 2u);
    EXPECT_EQ(applied->chartLanes[0].name, "Chords +LYRICS");
    EXPECT_EQ(applied->chartLanes[1].name, "Numbers");
    EXPECT_EQ(applied->title, "Morning Song");
    EXPECT_EQ(applied->chart, "{Verse}\n[G]Morning [C]has come\n{Chorus}\n[D]Shine on");
}

TEST_F(ChartLyricsSheetFlow, CancelCallsNothingAndABlankTextCannotBeImported)
{
    ChartLyricsSheetDialog sheet(input(), [](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); });
    ASSERT_TRUE(kestrova::testing::waitUntil([&] { return !sheet.readingLanes(); }));
    EXPECT_TRUE(sheet.importButton()->isEnabled());
    sheet.editor()->selectAll();
    sheet.editor()->insertPlainText("  \n ");
    EXPECT_FALSE(sheet.importButton()->isEnabled());
    sheet.cancelButton()->click();
    EXPECT_TRUE(calls.empty());
}

TEST_F(ChartLyricsSheetFlow, ASheetClosedBeforeTheLanesArriveDropsThem)
{
    std::vector<std::function<void()>> held;
    {
        ChartLyricsSheetDialog sheet(input(), [&](std::function<void()> task) { held.push_back(std::move(task)); });
    }
    ASSERT_EQ(held.size(), 1u);
    held.front()();
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.empty());
}

}  // namespace

}  // namespace selvy::ui
