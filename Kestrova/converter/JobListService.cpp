/*
 * Keeps the song list, its edited marks and the status and editor values in memory, and sends
 * signals so that views and other services can follow. The order of signals matters: a removal is
 * announced while the job is still listed, a clear once the list has shrunk. Cleared songs are
 * held as one batch for a single undo. Rename rules keep a record, from one change to the next, of
 * the stems whose names they govern.
 */
#include "converter/JobListService.h"

#include "defaults/PlacesService.h"
#include "common/StoredValues.h"

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

std::string songsCount(size_t count) { return std::to_string(count) + (count == 1 ? " song" : " songs"); }

}  // namespace

JobListService::JobListService(QObject* parent) : QObject(parent) {}

JobListService::~JobListService() = default;

void JobListService::setJobs(std::vector<ConvertJob> jobs)
{
    m_jobs = std::move(jobs);
    emit jobsChanged(m_jobs);
}

const ConvertJob* JobListService::job(const selvy::Uuid& id) const
{
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const ConvertJob& job) { return job.id == id; });
    // Points into m_jobs, so adding, erasing or replacing jobs can leave it dangling; copy
    // whatever has to outlive such a change.
    return found == m_jobs.end() ? nullptr : &*found;
}

bool JobListService::listsSet(const fs::path& setFile) const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [&](const ConvertJob& job) { return job.alsURL == setFile; });
}

bool JobListService::updateJob(const selvy::Uuid& id, const std::function<void(ConvertJob&)>& change)
{
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const ConvertJob& job) { return job.id == id; });
    if (found == m_jobs.end()) return false;
    change(*found);
    emit jobsChanged(m_jobs);
    return true;
}

void JobListService::setJobStatus(const selvy::Uuid& id, ConvertJob::Status status, std::string detail)
{
    updateJob(id, [&](ConvertJob& job) {
        job.status = status;
        job.detail = std::move(detail);
    });
}

void JobListService::append(ConvertJob job, bool edited)
{
    const selvy::Uuid id = job.id;
    // Marked before the list is announced, so a listener to `jobsChanged` that asks for the marks
    // already finds this one.
    if (edited) m_editedJobIDs.insert(id);
    m_jobs.push_back(std::move(job));
    emit jobsChanged(m_jobs);
    if (edited) emit editedJobIDsChanged(m_editedJobIDs);
}

void JobListService::removeJob(const selvy::Uuid& id)
{
    // The signal passes a reference into m_jobs, so it has to go out before the erase below.
    if (const ConvertJob* found = job(id)) emit jobRemoved(*found);
    // Runs for an unlisted id as well: marks outlive a clear, so one may remain without its job.
    unmarkEdited(id);
    const auto kept = std::remove_if(m_jobs.begin(), m_jobs.end(), [&](const ConvertJob& each) { return each.id == id; });
    if (kept == m_jobs.end()) return;
    m_jobs.erase(kept, m_jobs.end());
    emit jobsChanged(m_jobs);
}

std::size_t JobListService::convertScreenCount() const
{
    return static_cast<std::size_t>(std::count_if(m_jobs.begin(), m_jobs.end(), onConvertScreen));
}

void JobListService::clearJobs()
{
    std::vector<ConvertJob> cleared;
    std::vector<ConvertJob> kept;
    for (const ConvertJob& job : m_jobs) (onConvertScreen(job) ? cleared : kept).push_back(job);
    // Leaving here keeps the batch of an earlier clear, so its undo still works; otherwise the new
    // batch replaces it.
    if (cleared.empty()) return;
    m_clearedJobs = std::move(cleared);
    const size_t count = m_clearedJobs.size();
    setJobs(std::move(kept));
    emit listCleared();
    emit clearedJobsChanged(m_clearedJobs);
    setStatus("Cleared " + songsCount(count) + " from the list (your files are untouched). Undo to bring them back.");
}

void JobListService::undoClearJobs()
{
    if (m_clearedJobs.empty()) return;
    std::set<fs::path> listed;
    for (const ConvertJob& each : m_jobs) listed.insert(each.alsURL);
    std::vector<ConvertJob> jobs = m_jobs;
    // Matched by set file, since a song listed again may carry another id. With A, B and C cleared
    // and B listed again, the list becomes B, A, C.
    for (const ConvertJob& cleared : m_clearedJobs)
        if (!listed.count(cleared.alsURL)) jobs.push_back(cleared);
    setJobs(std::move(jobs));
    emit clearUndone();
    const size_t count = m_clearedJobs.size();
    m_clearedJobs.clear();
    emit clearedJobsChanged(m_clearedJobs);
    setStatus("Restored " + songsCount(count) + ".");
}

void JobListService::followRenameRules(const std::vector<RenameRule>& previous, const std::vector<RenameRule>& rules)
{
    bool anyChanged = false;
    // The record is used only if this change continues from the rules followed last; otherwise
    // ownership is worked out afresh from the old rules.
    const bool followsOn = previous == m_rulesFollowed;
    std::map<selvy::Uuid, RuleMadeNames> left;
    for (ConvertJob& job : m_jobs) {
        if (job.loadedFromLibrary) continue;
        // A name equal to what the old rules give counts as theirs; while the rules change on
        // from the last follow and nothing else renamed the song's tracks, the stems the rules
        // named then are theirs still, and no other: a name that only equals a half-typed
        // rule's result is the user's.
        std::set<std::string> ruleMade;
        const auto known = followsOn ? m_ruleMadeNames.find(job.id) : m_ruleMadeNames.end();
        if (known != m_ruleMadeNames.end() && known->second.renamesLeft == job.trackRenames) {
            ruleMade = known->second.stems;
        } else {
            const auto before = PlacesService::renamesByRules(previous, job.stems);
            for (const std::string& stem : job.stems) {
                const auto current = job.trackRenames.find(stem);
                const auto old = before.find(stem);
                // A stem without a rename is open to the rules. If the old rules turn "Gtr" into
                // "Guitar", a current "Guitar" is theirs and will follow, while a typed "Lead"
                // stays.
                if (current == job.trackRenames.end() || (old != before.end() && old->second == current->second)) ruleMade.insert(stem);
            }
        }
        const auto after = PlacesService::renamesByRules(rules, job.stems);
        for (const std::string& stem : ruleMade) {
            const auto current = job.trackRenames.find(stem);
            const auto next = after.find(stem);
            if (next != after.end()) job.trackRenames[stem] = next->second;
            else if (current != job.trackRenames.end()) job.trackRenames.erase(current);
            anyChanged = true;
        }
        // Stems the new rules leave unnamed stay in the record: a rule being typed may give "Ba",
        // then nothing, then "Bass", and the stem follows it each time.
        left[job.id] = RuleMadeNames{job.trackRenames, std::move(ruleMade)};
    }
    m_rulesFollowed = rules;
    m_ruleMadeNames = std::move(left);
    if (anyChanged) emit jobsChanged(m_jobs);
}

void JobListService::markEdited(const selvy::Uuid& id)
{
    // A draft's write can end after its job was removed; the mark would then belong to no listed
    // job.
    if (!job(id)) return;
    if (m_editedJobIDs.insert(id).second) emit editedJobIDsChanged(m_editedJobIDs);
}

void JobListService::unmarkEdited(const selvy::Uuid& id, bool always)
{
    if (m_editedJobIDs.erase(id) || always) emit editedJobIDsChanged(m_editedJobIDs);
}

void JobListService::setStatus(std::string text)
{
    if (stored::assign(m_status, std::move(text))) emit statusChanged(m_status);
}

void JobListService::setLastConverted(std::optional<fs::path> set)
{
    if (stored::assign(m_lastConverted, std::move(set))) emit lastConvertedChanged(m_lastConverted);
}

void JobListService::setEditingJobID(std::optional<selvy::Uuid> id)
{
    if (stored::assign(m_editingJobID, std::move(id))) emit editingJobIDChanged(m_editingJobID);
}

void JobListService::setOpenEditorForJobID(std::optional<selvy::Uuid> id)
{
    // The window sets this back to none after opening the editor, so asking for the same job again
    // is a change once more and is announced.
    if (stored::assign(m_openEditorForJobID, std::move(id))) emit openEditorForJobIDChanged(m_openEditorForJobID);
}

}  // namespace kestrova
