// The song list alone: no converter model, no defaults and no disk. What the services that keep
// files (drafts, source folders) learn from it comes through its signals only.
#include "converter/JobListService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

// Makes a job whose set, title and folder all follow from one path, so two calls with the same
// path give the same song under separate job objects.
ConvertJob jobAt(const std::string& folder)
{
    ConvertJob job;
    job.sourceFolder = folder;
    job.alsURL = folder + "/Song.als";
    job.meta.title = folder;
    return job;
}

TEST(JobListServiceAlone, AnEditedMarkOnlyHoldsForAListedJobAndLeavesWithIt)
{
    JobListService jobs;
    const ConvertJob a = jobAt("/in/A");
    int toldMarks = 0;
    QObject::connect(&jobs, &JobListService::editedJobIDsChanged, [&](const std::set<selvy::Uuid>&) { ++toldMarks; });
    // The job exists but is not in the list yet, as when a draft is finished after its song has
    // been removed.
    jobs.markEdited(a.id);
    EXPECT_TRUE(jobs.editedJobIDs().empty()) << "a draft written for a job removed meanwhile marks nothing";
    EXPECT_EQ(toldMarks, 0);

    jobs.setJobs({a});
    jobs.markEdited(a.id);
    jobs.markEdited(a.id);
    EXPECT_EQ(toldMarks, 1) << "marking twice tells once";

    std::vector<std::string> order;
    QObject::connect(&jobs, &JobListService::jobRemoved, [&](const ConvertJob& gone) {
        // Looks the job up while the signal is being sent, which shows whether listeners can still
        // find it in the list.
        order.push_back("removed " + gone.sourceFolder.string() + (jobs.job(gone.id) ? " while listed" : " after"));
    });
    QObject::connect(&jobs, &JobListService::jobsChanged, [&](const std::vector<ConvertJob>& list) {
        order.push_back("list of " + std::to_string(list.size()));
    });
    // Listeners hear of the removal before the job leaves the list and get the shorter list
    // afterwards. A service that cleans up after a song relies on this order.
    jobs.removeJob(a.id);
    EXPECT_EQ(order, (std::vector<std::string>{"removed /in/A while listed", "list of 0"}));
    EXPECT_TRUE(jobs.editedJobIDs().empty());
    // One signal came from the mark and one from the removal, which took the mark along.
    EXPECT_EQ(toldMarks, 2);

    order.clear();
    jobs.removeJob(a.id);
    EXPECT_TRUE(order.empty()) << "removing a job that is gone tells nothing";
    // The job is no longer listed and has no mark, so nothing changes here. The signal comes
    // because of the second argument.
    jobs.unmarkEdited(a.id, true);
    EXPECT_EQ(toldMarks, 3) << "a deleted draft always tells, so the cards drop their mark";
}

TEST(JobListServiceAlone, AppendingADraftMarksItAfterTheListTellsOfIt)
{
    JobListService jobs;
    const ConvertJob draft = jobAt("/in/Draft");
    std::vector<std::string> order;
    QObject::connect(&jobs, &JobListService::jobsChanged, [&](const auto&) { order.push_back("jobs"); });
    QObject::connect(&jobs, &JobListService::editedJobIDsChanged, [&](const std::set<selvy::Uuid>& ids) {
        // Needs both the mark and the job at that moment. If the mark were told first, a listener
        // would get an id it cannot look up.
        order.push_back(ids.count(draft.id) && jobs.job(draft.id) ? "marked listed" : "marked unlisted");
    });
    jobs.append(jobAt("/in/Plain"));
    jobs.append(draft, true);
    EXPECT_EQ(order, (std::vector<std::string>{"jobs", "jobs", "marked listed"}));
    // The lookup goes by the path of the set, so the folder that holds it does not match.
    EXPECT_TRUE(jobs.listsSet("/in/Draft/Song.als"));
    EXPECT_FALSE(jobs.listsSet("/in/Draft"));
}

TEST(JobListServiceAlone, AClearKeepsTheListForAnUndoThatDoesNotDoubleSongsListedAgain)
{
    JobListService jobs;
    const ConvertJob a = jobAt("/in/A");
    const ConvertJob b = jobAt("/in/B");
    int cleared = 0;
    int undone = 0;
    std::vector<std::string> statuses;
    QObject::connect(&jobs, &JobListService::listCleared, [&] {
        ++cleared;
        // Checked inside the handler, because a listener reacting to the clear reads the list at
        // that moment.
        EXPECT_TRUE(jobs.list().empty()) << "the folders follow an emptied list";
    });
    QObject::connect(&jobs, &JobListService::clearUndone, [&] { ++undone; });
    QObject::connect(&jobs, &JobListService::statusChanged, [&](const std::string& text) { statuses.push_back(text); });

    jobs.clearJobs();
    EXPECT_EQ(cleared, 0) << "an empty list has nothing to clear";
    jobs.setJobs({a, b});
    jobs.markEdited(a.id);
    jobs.clearJobs();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(jobs.clearedJobs().size(), 2u);
    // Clearing leaves the marks, while removing a single job takes its mark away.
    EXPECT_EQ(jobs.editedJobIDs(), std::set<selvy::Uuid>{a.id}) << "a song scanned again resumes its edits";

    // The same set path as the cleared song B, but a new job with its own id. The undo has to
    // match songs by their set, since the ids differ.
    ConvertJob again = jobAt("/in/B");
    jobs.append(again);
    jobs.undoClearJobs();
    ASSERT_EQ(jobs.list().size(), 2u);
    // B was appended after the clear and keeps its place in front. Only A is missing, so it is
    // added behind, and the cleared copy of B is dropped.
    EXPECT_EQ(jobs.list()[0].id, again.id) << "the song listed since stays as it is";
    EXPECT_EQ(jobs.list()[1].id, a.id);
    EXPECT_EQ(undone, 1);
    EXPECT_TRUE(jobs.clearedJobs().empty());
    jobs.undoClearJobs();
    EXPECT_EQ(undone, 1) << "an undo is only offered once";
    // The clear of the empty list and the second undo add no text here. The second message counts
    // the two songs that had been cleared, B among them although it was already listed.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Cleared 2 songs from the list (your files are untouched). Undo to bring them back.",
                                                  "Restored 2 songs."}));
}

TEST(JobListServiceAlone, ValuesTellOnlyWhenTheyChangeButTheListTellsEveryChange)
{
    JobListService jobs;
    const ConvertJob a = jobAt("/in/A");
    jobs.setJobs({a});
    int toldList = 0;
    int toldStatus = 0;
    int toldEditor = 0;
    // Connected after the list is set, so the counts start at zero without that first change.
    QObject::connect(&jobs, &JobListService::jobsChanged, [&](const auto&) { ++toldList; });
    QObject::connect(&jobs, &JobListService::statusChanged, [&](const auto&) { ++toldStatus; });
    QObject::connect(&jobs, &JobListService::editingJobIDChanged, [&](const auto&) { ++toldEditor; });
    jobs.setStatus("Ready");
    jobs.setStatus("Ready");
    jobs.setEditingJobID(a.id);
    jobs.setEditingJobID(a.id);
    EXPECT_EQ(toldStatus, 1);
    EXPECT_EQ(toldEditor, 1);

    // The empty change still counts, because the service hands out the job to be altered and does
    // not compare it afterwards.
    EXPECT_TRUE(jobs.updateJob(a.id, [](ConvertJob&) {}));
    jobs.setJobStatus(a.id, ConvertJob::Status::failed, "No stems");
    // One signal from the empty update and one from the new status.
    EXPECT_EQ(toldList, 2) << "a change in place is news even when it changed nothing";
    EXPECT_EQ(jobs.job(a.id)->detail, "No stems");
    EXPECT_FALSE(jobs.updateJob(selvy::Uuid::random(), [](ConvertJob&) { ADD_FAILURE() << "no job to change"; }));
    // An unknown id is ignored without a signal, so the count stays at two.
    jobs.setJobStatus(selvy::Uuid::random(), ConvertJob::Status::done, "");
    EXPECT_EQ(toldList, 2);
}

}  // namespace
}  // namespace kestrova
