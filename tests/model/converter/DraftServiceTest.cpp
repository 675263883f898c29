// The drafts alone over a temporary folder: a job list, a file queue of one thread and the
// service, no converter model. The edited marks it gives are read back from the job list.
#include "converter/DraftService.h"
#include "model/JobFixtures.h"
#include "converter/JobListService.h"
#include "model/ModelTestSupport.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;
using testing::writeFileBytes;

class DraftServiceAlone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests rely on one thread: tasks run in the order given, and one sleeping task holds
        // back those after it.
        fileWork.setMaxThreadCount(1);
        // Named after the running test so that tests don't share a folder; it is emptied first in
        // case an earlier run left something.
        root = fs::temp_directory_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root / "Song");
    }
    void TearDown() override
    {
        fileWork.waitForDone();
        fs::remove_all(root);
    }
    ConvertJob jobIn(const fs::path& source)
    {
        ConvertJob job = testing::fullJob();
        job.sourceFolder = source;
        job.alsURL = source / "MultiTrack.als";
        return job;
    }
    bool settled()
    {
        // The order matters: the file tasks must finish before the events are processed, as their
        // news for the job list is delivered on this thread. The result is true in every case, so
        // that the call can stand in an assertion.
        fileWork.waitForDone();
        QCoreApplication::processEvents();
        return true;
    }

    QThreadPool fileWork;
    JobListService jobs;
    DraftService drafts{jobs, fileWork};
    fs::path root;
};

TEST_F(DraftServiceAlone, ASavedDraftMarksItsJobAndComesBackFromItsFolder)
{
    // Every folder the draft names lies in the song's folder, so the draft is trusted.
    ConvertJob job;
    job.sourceFolder = root / "Song";
    job.alsURL = root / "Song" / "MultiTrack.als";
    job.meta.title = "Song A";
    jobs.setJobs({job});
    drafts.saveDraft(job.id);
    // Saving happens on the file queue, so the edited mark is awaited as the sign that the file
    // has been written.
    ASSERT_TRUE(waitUntil([&] { return jobs.editedJobIDs().count(job.id) > 0; }));
    EXPECT_TRUE(fs::exists(root / "Song" / ".kestrova-draft.json"));
    const auto back = DraftService::resumableDraft(root / "Song", root / "Song" / "MultiTrack.als");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->meta.title, "Song A");
    EXPECT_FALSE(DraftService::resumableDraft(root / "Song", root / "Song" / "Other.als")) << "a draft of another set is not this song's";
}

TEST_F(DraftServiceAlone, OnlyTheNewestSaveOrDeleteOfAJobDecidesItsMark)
{
    const ConvertJob job = jobIn(root / "Song");
    jobs.setJobs({job});
    // The queue is held, so the save's news comes back after the delete that follows it.
    fileWork.start([] { QThread::msleep(50); });
    drafts.saveDraft(job.id);
    // The file tasks run in order, save then delete, so no file is left. By the time the save's
    // news arrives there is a newer request for the same job, so it must not set the mark.
    drafts.deleteDraft(job);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(fs::exists(root / "Song" / ".kestrova-draft.json"));
    EXPECT_TRUE(jobs.editedJobIDs().empty());

    drafts.saveDraft(job.id);
    drafts.saveDraft(job.id);
    ASSERT_TRUE(settled());
    // Dropping outdated news must not lose the mark: the second save is the newest, so its news
    // counts.
    EXPECT_EQ(jobs.editedJobIDs(), std::set<selvy::Uuid>{job.id});
}

TEST_F(DraftServiceAlone, ARemovedJobTakesBothItsDraftsAlongAndAClearTakesNone)
{
    const ConvertJob kept = jobIn(root / "Song");
    const ConvertJob removed = jobIn(root / "Gone");
    writeFileBytes(root / "Song" / ".kestrova-draft.json", kept.draftBytes());
    // The fixture doesn't create the second job's own folder, and its draft lies at the store path
    // instead, so both places for a draft are covered.
    writeFileBytes(DraftService::draftStoreURL(root / "Gone"), removed.draftBytes());
    jobs.setJobs({kept, removed});
    jobs.removeJob(removed.id);
    jobs.clearJobs();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(fs::exists(DraftService::draftStoreURL(root / "Gone")));
    EXPECT_TRUE(fs::exists(root / "Song" / ".kestrova-draft.json")) << "a cleared song resumes its edits when listed again";
}

TEST_F(DraftServiceAlone, ADraftSavedForAJobRemovedMeanwhileMarksNothing)
{
    const ConvertJob job = jobIn(root / "Song");
    jobs.setJobs({job});
    fileWork.start([] { QThread::msleep(50); });
    drafts.saveDraft(job.id);
    // The list is emptied while the save is still held back, so its news finds no job with that id
    // to mark.
    jobs.setJobs({});
    ASSERT_TRUE(settled());
    EXPECT_TRUE(jobs.editedJobIDs().empty());
}

}  // namespace
}  // namespace kestrova
