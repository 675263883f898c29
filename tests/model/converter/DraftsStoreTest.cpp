/*
 * Checks where a song's draft is kept, when it is marked as edited and how it is removed. A save
 * goes to a file inside the song's source folder, or to a hashed name under the application's
 * Drafts folder when the source folder is missing or cannot be written. The writing and deleting
 * happen on the model's file queue, and the edited mark follows through the event loop, so the
 * tests wait for the mark or drain the queue before they look at the disk. Reading tries the
 * song's folder first and the store second.
 */
#include "common/AppFolders.h"
#include "model/JobFixtures.h"
#include "model/ModelHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

namespace kestrova {
namespace {

using testing::ModelHarness;
using testing::readFileBytes;
using testing::withoutIds;
using testing::waitUntil;
using testing::writeFileBytes;

// Starts a model with an empty draft store and one writable song folder for each test.
class DraftsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.start();
        // The store lies outside the song folder, so a draft left there by an earlier test could
        // be read back by this one or spoil the check that no store was made.
        std::filesystem::remove_all(AppFolders::applicationSupport() / "Drafts");
        folder = harness.root() / "Downloads" / "Song A";
        std::filesystem::create_directories(folder);
    }
    // The source need not exist: one test passes a missing folder on purpose. The set is placed
    // directly inside the source so that the two paths agree.
    ConvertJob jobIn(const std::filesystem::path& source)
    {
        ConvertJob job = testing::fullJob();
        job.sourceFolder = source;
        job.alsURL = source / "MultiTrack.als";
        return job;
    }
    ConverterModel& model() { return harness.model(); }
    ModelHarness harness{"drafts"};
    std::filesystem::path folder;
};

TEST_F(DraftsStore, AWritableFolderGetsTheDraftAndTheStoreIsNotMade)
{
    const ConvertJob job = jobIn(folder);
    model().jobs().setJobs({job});
    model().drafts().saveDraft(job.id);
    // The mark is the sign that the file has been written, so waiting for it makes the disk checks
    // below valid.
    ASSERT_TRUE(waitUntil([&] { return model().jobs().editedJobIDs().count(job.id) > 0; })) << "marked once written on the file queue";
    EXPECT_TRUE(std::filesystem::exists(folder / ".kestrova-draft.json"));
    EXPECT_FALSE(std::filesystem::exists(AppFolders::applicationSupport() / "Drafts"));

    const auto back = DraftService::readDraft(folder);
    ASSERT_TRUE(back);
    // Ids are left out of the comparison, so the test asks for equal content and not for equal
    // ids.
    EXPECT_EQ(withoutIds(back->draftJSON()), withoutIds(job.draftJSON()));
}

TEST_F(DraftsStore, AReadOnlyFolderFallsBackToTheStore)
{
    const ConvertJob job = jobIn(folder);
    model().jobs().setJobs({job});
    // Read and execute without write: the folder can still be listed and entered, but no file can
    // be created in it.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root ignores permission bits, so the fallback would not happen there and the test would fail
    // for no fault of the code.
    if (::access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "the folder stays writable (running as root)";
    model().drafts().saveDraft(job.id);
    ASSERT_TRUE(waitUntil([&] { return model().jobs().editedJobIDs().count(job.id) > 0; }));
    // Given back before the checks, so that the folder can be removed again when the test ends.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_FALSE(std::filesystem::exists(folder / ".kestrova-draft.json"));
    EXPECT_TRUE(std::filesystem::exists(DraftService::draftStoreURL(folder)));
    EXPECT_TRUE(DraftService::readDraft(folder));
}

TEST_F(DraftsStore, AMissingFolderFallsBackToTheStoreAndDeleteRemovesBoth)
{
    const ConvertJob job = jobIn(harness.root() / "Gone");
    model().jobs().setJobs({job});
    model().drafts().saveDraft(job.id);
    ASSERT_TRUE(waitUntil([&] { return model().jobs().editedJobIDs().count(job.id) > 0; }));
    EXPECT_TRUE(std::filesystem::exists(DraftService::draftStoreURL(job.sourceFolder)));
    model().drafts().deleteDraft(job);
    // The mark goes at once, while the file is removed on the queue. That is why the disk is
    // checked only after the wait below.
    EXPECT_FALSE(model().jobs().editedJobIDs().count(job.id));
    model().fileWork().waitForDone();
    EXPECT_FALSE(std::filesystem::exists(DraftService::draftStoreURL(job.sourceFolder)));
}

TEST_F(DraftsStore, ADeleteRightAfterASaveLeavesNoDraftAndNoMark)
{
    const ConvertJob job = jobIn(folder);
    model().jobs().setJobs({job});
    model().drafts().saveDraft(job.id);
    // No wait stands between the two calls, so the delete is asked for while the save may still be
    // queued or its news still on the way.
    model().drafts().deleteDraft(job);
    model().fileWork().waitForDone();
    // The save reports back through the event loop. Without this turn a late mark would still be
    // pending and the check below would pass without testing anything.
    QCoreApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(folder / ".kestrova-draft.json"));
    EXPECT_FALSE(model().jobs().editedJobIDs().count(job.id)) << "the save's late news does not mark a deleted draft";
    model().drafts().saveDraft(job.id);
    EXPECT_TRUE(waitUntil([&] { return model().jobs().editedJobIDs().count(job.id) > 0; })) << "a later save marks it again";
}

TEST_F(DraftsStore, FinishedAndLibraryJobsAndUnknownIdsWriteNothing)
{
    ConvertJob done = jobIn(folder);
    done.status = ConvertJob::Status::done;
    ConvertJob library = ConvertJob::forLibrarySong(folder, folder / "Song.als");
    model().jobs().setJobs({done, library});
    model().drafts().saveDraft(done.id);
    model().drafts().saveDraft(library.id);
    model().drafts().saveDraft(selvy::Uuid::random());
    // A missing file proves something only once the queue is empty, since a wrong save might
    // otherwise still be waiting there.
    model().fileWork().waitForDone();
    EXPECT_FALSE(std::filesystem::exists(folder / ".kestrova-draft.json"));
    EXPECT_TRUE(model().jobs().editedJobIDs().empty());
}

TEST_F(DraftsStore, AnUndecodableFolderDraftIsNotReplacedByTheStoreFile)
{
    const ConvertJob job = jobIn(folder);
    // With only the store file present the draft is found there. This shows that the failure below
    // comes from the folder's own file and not from a bad store file.
    writeFileBytes(DraftService::draftStoreURL(folder), job.draftBytes());
    EXPECT_TRUE(DraftService::readDraft(folder));
    // Valid JSON, but with a number for the stems, which does not decode. The folder's file still
    // wins over the good one in the store, so the read gives nothing.
    writeFileBytes(folder / ".kestrova-draft.json", "{\"stems\": 1}");
    EXPECT_FALSE(DraftService::readDraft(folder));
}

TEST_F(DraftsStore, StoreNamesAreTheLowerCaseHashWithoutLeadingZeros)
{
    EXPECT_EQ(fnv1a64(""), 14695981039346656037ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    // A trailing separator must not change the name, or one folder could have two drafts in the
    // store.
    EXPECT_EQ(DraftService::draftStoreURL("/music/Song/").filename(), DraftService::draftStoreURL("/music/Song").filename());
    // About one hash in sixteen starts with a zero digit, so 64 paths give the unpadded form
    // several chances to show.
    for (int i = 0; i < 64; ++i) {
        const std::string path = "/music/" + std::to_string(i);
        const std::string name = DraftService::draftStoreURL(path).filename().string();
        // A 64-bit value has at most 16 hex digits, and one more char holds the terminating null.
        char expected[17] = {};
        std::snprintf(expected, sizeof expected, "%llx", static_cast<unsigned long long>(fnv1a64(path)));
        EXPECT_EQ(name, std::string(expected) + ".json");
    }
}

}  // namespace
}  // namespace kestrova
