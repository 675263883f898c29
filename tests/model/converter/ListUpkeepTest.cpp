// Removing songs, clearing the list with undo, re-scanning and the folder choosers.
#include "fixtures/DownloadFixture.h"
#include "foundation/HandedOver.h"
#include "model/ModelHarness.h"
#include "support/PackTestFiles.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;
using testing::ModelHarness;
using testing::waitUntil;

namespace {

// Runs the whole model with a folder chooser that answers from a field, so no dialog opens.
// Downloads are written as real folders and scanned the way a musician's would be.
class ListUpkeep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConverterServices services;
        // Has to be in place before the model starts. It notes the message and the starting folder
        // of each request, then returns whatever the test has put in `answer`.
        services.chooseFolder = [this](const std::string& message, const std::optional<fs::path>& startIn) {
            asked.emplace_back(message, startIn);
            return answer;
        };
        harness.start(std::move(services));
        fs::create_directories(downloads);
    }

    ConverterModel& model() { return harness.model(); }

    // Writes a download of one second, which keeps the scan short, and returns the song's own
    // folder so that a test can look for a draft in it.
    fs::path writeDownload(const std::string& name)
    {
        selvy::fixtures::DownloadSpec spec;
        spec.folderName = name;
        spec.seconds = 1;
        return selvy::fixtures::writeDownload(downloads, spec).folder;
    }

    // Waits twice, because the scan lists the songs first and their loading ends later. A failed
    // ASSERT in here leaves just this helper, and the test itself goes on.
    void addAndWait(const fs::path& folder)
    {
        model().sources().addSourceFolder(folder);
        ASSERT_TRUE(waitUntil([&] { return !model().sources().scanningInput(); }));
        waitForMeters();
    }

    /// A rescan reads the folders on a worker thread and says what it found in the status.
    void rescanAndWait()
    {
        // Emptied first, so that the next text in the status must come from this rescan and not
        // from an earlier one.
        model().jobs().setStatus("");
        model().sources().rescanSources();
        ASSERT_TRUE(waitUntil([&] { return !model().jobs().status().empty(); }));
    }

    // Returns once the jobs listed now are loaded. An empty list passes at once, so callers wait
    // for the scan first.
    void waitForMeters()
    {
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(model().jobs().list().begin(), model().jobs().list().end(), [](const ConvertJob& job) { return job.loaded; });
        }));
    }

    ModelHarness harness{"upkeep"};
    // Initialised from the harness, so it must stay declared below it.
    fs::path downloads = harness.root() / "Downloads";
    std::vector<std::pair<std::string, std::optional<fs::path>>> asked;
    // Empty stands for a cancelled chooser, which is the state each test starts in.
    std::optional<fs::path> answer;
};

}  // namespace

TEST_F(ListUpkeep, ClearingKeepsAnUndoThatDoesNotDoubleSongsAddedAgain)
{
    for (const char* name : {"Alpha - Band - C - 100 BPM", "Beta - Band - D - 110 BPM", "Gamma - Band - E - 120 BPM"})
        writeDownload(name);
    addAndWait(downloads);
    ASSERT_EQ(model().jobs().list().size(), 3u);

    // The clear takes the scanned folders along with the songs, and both are kept for the undo.
    model().jobs().clearJobs();
    EXPECT_TRUE(model().jobs().list().empty());
    EXPECT_TRUE(model().sourceFolders().scannedFolders().empty());
    EXPECT_EQ(model().jobs().status(), "Cleared 3 songs from the list (your files are untouched). Undo to bring them back.");
    model().jobs().clearJobs();  // an empty list: nothing happens and the undo stays
    EXPECT_EQ(model().jobs().clearedJobs().size(), 3u);

    addAndWait(downloads);  // the folder comes back, with its songs as new jobs
    ASSERT_EQ(model().jobs().list().size(), 3u);
    // The three cleared songs are the same sets that were just scanned again, so none is added.
    // The status still speaks of the three that had been cleared.
    model().jobs().undoClearJobs();
    EXPECT_EQ(model().jobs().list().size(), 3u) << "songs listed again are not doubled";
    EXPECT_EQ(model().sourceFolders().scannedFolders().size(), 1u) << "a folder added again is not listed twice";
    EXPECT_EQ(model().jobs().status(), "Restored 3 songs.");
    EXPECT_TRUE(model().jobs().clearedJobs().empty());

    // Copied out before the list is replaced, since the replacement ends the life of the job
    // referred to. One song is enough to see the singular wording.
    std::vector<ConvertJob> one{model().jobs().list().front()};
    model().jobs().setJobs(one);
    model().jobs().clearJobs();
    EXPECT_EQ(model().jobs().status(), "Cleared 1 song from the list (your files are untouched). Undo to bring them back.");
    model().jobs().undoClearJobs();
    EXPECT_EQ(model().jobs().status(), "Restored 1 song.");
}

TEST_F(ListUpkeep, RemovingASongDeletesItsDraftAndClearingDoesNot)
{
    const fs::path first = writeDownload("First - Band - C - 100 BPM");
    const fs::path second = writeDownload("Second - Band - C - 100 BPM");
    addAndWait(downloads);
    ASSERT_EQ(model().jobs().list().size(), 2u);
    for (const ConvertJob& job : model().jobs().list()) model().drafts().saveDraft(job.id);
    // Waits for the queued saves and for what they hand back to this thread, so the files are
    // there before the removal starts.
    selvy::waitForDoneHandedOver(model().fileWork());
    ASSERT_TRUE(fs::exists(first / ".kestrova-draft.json"));

    // The front of the list is taken to be the song in `first`; the draft checks below depend on
    // that order.
    const selvy::Uuid removed = model().jobs().list().front().id;
    model().jobs().removeJob(removed);
    EXPECT_EQ(model().jobs().list().size(), 1u);
    EXPECT_FALSE(model().jobs().job(removed));
    // Removal deletes the draft on the file queue, so the file may still be there right after the
    // job has gone.
    selvy::waitForDoneHandedOver(model().fileWork());
    EXPECT_FALSE(fs::exists(first / ".kestrova-draft.json"));

    model().jobs().removeJob(selvy::Uuid::random());  // not listed: nothing else changes
    EXPECT_EQ(model().jobs().list().size(), 1u);

    model().jobs().clearJobs();
    EXPECT_TRUE(fs::exists(second / ".kestrova-draft.json")) << "clearing leaves drafts, so a rescan resumes them";
}

TEST_F(ListUpkeep, NewSongsAndRemovedDraftsDoTheirFileWorkWhileTheEventLoopTurns)
{
    const fs::path kept = writeDownload("First - Band - C - 100 BPM");
    addAndWait(downloads);
    ASSERT_EQ(model().jobs().list().size(), 1u);
    const selvy::Uuid removed = model().jobs().list().front().id;
    model().drafts().saveDraft(removed);
    selvy::waitForDoneHandedOver(model().fileWork());
    ASSERT_TRUE(fs::exists(kept / ".kestrova-draft.json"));
    const fs::path stems = harness.root() / "Stems" / "Evening";
    selvy::test::writeTone(stems / "Bass.wav");
    selvy::test::writeTone(stems / "Keys.wav");

    // Hold the file queue: whatever the two commands do on the window's thread happens now.
    QSemaphore gate;
    // The semaphore starts with no permits, so this task blocks the queue until the release below.
    // The work asked for next has to line up behind it.
    selvy::startHandedOver(model().fileWork(), [&gate] { gate.acquire(); });
    // Both commands return while the queue is held. Reading the stems and deleting the draft are
    // still to come, and only the card may change now.
    model().sources().createSongFromFolder(stems);
    model().jobs().removeJob(removed);
    EXPECT_TRUE(model().jobs().list().empty()) << "the card goes at once";
    EXPECT_TRUE(fs::exists(kept / ".kestrova-draft.json")) << "the draft was deleted on the window's thread";

    int ticks = 0;
    // A timer fires only while the event loop turns, so the ticks show that the waiting file work
    // does not block this thread.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    // Counted in ticks, not by the clock, so a busy machine only makes the wait longer.
    EXPECT_TRUE(waitUntil([&ticks] { return ticks >= 8; })) << "a timer keeps firing every 10 ms while the file work waits";
    // The checks up to the release are EXPECTs on purpose: leaving the test here would keep the
    // queue blocked on a semaphore that is about to be destroyed.
    EXPECT_TRUE(model().jobs().list().empty()) << "the stem folder was read on the window's thread";

    gate.release();
    // The removed song has gone already, so a list of one means that the song made from the stems
    // has arrived.
    ASSERT_TRUE(waitUntil([&] { return model().jobs().list().size() == 1; }));
    EXPECT_EQ(model().jobs().list().front().sourceFolder, stems);
    // The stem names are the file names without their extension.
    EXPECT_EQ(model().jobs().list().front().stems, (std::vector<std::string>{"Bass", "Keys"}));
    EXPECT_EQ(model().jobs().openEditorForJobID(), model().jobs().list().front().id) << "Create New Song opens the Song Editor";
    // The draft's removal was queued after the folder's reading, whose answer may come first.
    selvy::waitForDoneHandedOver(model().fileWork());
    EXPECT_FALSE(fs::exists(kept / ".kestrova-draft.json"));
}

TEST_F(ListUpkeep, ARescanListsOnlyNewDownloads)
{
    writeDownload("First - Band - C - 100 BPM");
    addAndWait(downloads);
    rescanAndWait();
    EXPECT_EQ(model().jobs().status(), "No new songs found.");

    // The first folder is still on disk and is read again, so the count of one shows that songs
    // already listed are passed over.
    writeDownload("Second - Band - C - 100 BPM");
    rescanAndWait();
    waitForMeters();
    EXPECT_EQ(model().jobs().list().size(), 2u);
    EXPECT_EQ(model().jobs().status(), "Found 1 new song.");

    // Two at once to see the plural wording, after the singular above.
    writeDownload("Third - Band - C - 100 BPM");
    writeDownload("Fourth - Band - C - 100 BPM");
    rescanAndWait();
    waitForMeters();
    EXPECT_EQ(model().jobs().status(), "Found 2 new songs.");
}

TEST_F(ListUpkeep, ChoosersAskWithTheirMessagesAndACancelChangesNothing)
{
    // No answer is set yet, so the four choosers below are all cancelled.
    const auto before = model().settings().destination();
    model().sources().chooseLibraryFolder();
    model().sources().chooseAbleSetFolder();
    model().sources().chooseSourceFolder();
    model().sources().chooseStemFolder();
    EXPECT_EQ(model().settings().destination(), before);
    EXPECT_TRUE(model().jobs().list().empty());
    // The requests are recorded in the order of the calls, which is what the indexes below rely
    // on.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].first, "Choose your song library folder (where converted songs are saved)");
    EXPECT_EQ(asked[1].first, "Choose the AbleSet folder to copy into each converted song");
    EXPECT_EQ(asked[2].first, "Choose the folder that contains your MultiTracks downloads");
    EXPECT_EQ(asked[3].first, "Choose a folder of stems (audio files) to build a song from");

    // The folder is both the new setting and a value written to the defaults, so it can be there
    // at the next start.
    answer = harness.root() / "Library";
    model().sources().chooseLibraryFolder();
    EXPECT_EQ(model().settings().destination(), answer);
    EXPECT_EQ(harness.defaults().string(SettingsKey::destination), answer->string());

    // The source chooser starts beside the last folder scanned; a chosen folder that is gone is passed over.
    writeDownload("First - Band - C - 100 BPM");
    addAndWait(downloads);
    answer = harness.root() / "Gone";
    model().sources().chooseSourceFolder();
    // The last scanned folder is Downloads inside the root, so the chooser opens at the root,
    // where that folder can be seen.
    EXPECT_EQ(asked.back().second, harness.root());
    EXPECT_EQ(model().jobs().list().size(), 1u);
}

TEST_F(ListUpkeep, CueNamesSortByTheStoredOrderThenInFinderOrder)
{
    // The order is stored in upper case and matched without regard to case, while the names being
    // sorted keep their own spelling.
    model().songChoices().setCueOrder({"Verse", "chorus"});
    EXPECT_EQ(model().songChoices().cueOrder(), (std::vector<std::string>{"VERSE", "CHORUS"}));
    // "chorus" comes first as the one name found in the order. The other three follow by name with
    // numbers compared as numbers, so "Intro 2" stands before "Intro 10".
    EXPECT_EQ(model().songChoices().sortedByCueOrder({"Intro 10", "Bridge", "chorus", "Intro 2"}),
              (std::vector<std::string>{"chorus", "Bridge", "Intro 2", "Intro 10"}));
}

}  // namespace kestrova
