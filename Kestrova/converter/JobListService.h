#pragma once

#include <QObject>

#include "job/ConvertJob.h"
#include "job/Routing.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

/// The song list and what the window shows about it: the jobs, which of them hold a saved
/// draft, the status line, the last song built, the songs a clear kept for its undo and the
/// songs the Song Editor shows or is asked to show. It keeps nothing on disk; the drafts and
/// the source folders of the songs are kept by their own services, which follow
/// `jobRemoved`, `listCleared` and `clearUndone`. Each value tells its own signal when it
/// changed (the list tells every change, also one made in place). Main thread.
class JobListService : public QObject {
    Q_OBJECT
public:
    explicit JobListService(QObject* parent = nullptr);
    ~JobListService() override;

    // --- The list ---------------------------------------------------------------------------
    const std::vector<ConvertJob>& list() const { return m_jobs; }
    void setJobs(std::vector<ConvertJob> jobs);
    /// The first job with that id; null when none.
    const ConvertJob* job(const selvy::Uuid& id) const;
    /// Whether a job of that set is listed.
    bool listsSet(const std::filesystem::path& setFile) const;
    /// Whether the Convert screen shows the job: a song opened from the Song Library is the
    /// Song Editor's copy of a built song, never one waiting to be converted.
    static bool onConvertScreen(const ConvertJob& job) { return !job.loadedFromLibrary; }
    /// How many jobs the Convert screen shows.
    std::size_t convertScreenCount() const;
    /// Changes the job with that id in place; false when there is none.
    bool updateJob(const selvy::Uuid& id, const std::function<void(ConvertJob&)>& change);
    /// Sets a job's status and detail; nothing when the job is gone.
    void setJobStatus(const selvy::Uuid& id, ConvertJob::Status status, std::string detail);
    /// Appends a job; `edited` marks it as one that resumes a saved draft.
    void append(ConvertJob job, bool edited = false);
    /// Removes the job from the list and its "edited" mark; `jobRemoved` tells the services
    /// that keep its files first. The song's files stay.
    void removeJob(const selvy::Uuid& id);
    /// Empties the Convert screen's list, keeping it for `undoClearJobs`; `listCleared` lets the
    /// source folders follow. Drafts and edited marks stay, so a song scanned again resumes its
    /// edits. Songs opened from the Song Library stay with their edits.
    void clearJobs();
    /// Brings back what the last clear removed, without doubling songs listed again since;
    /// `clearUndone` lets the source folders follow.
    void undoClearJobs();
    /// The songs the last clear kept for its undo; empty at start, never stored.
    const std::vector<ConvertJob>& clearedJobs() const { return m_clearedJobs; }
    /// Renames the old rules made follow the new rules; a name the user typed for a stem (one
    /// the old rules would not have given) stays. Songs opened from the library keep theirs.
    /// Rules typed key by key pass through names on their way: the stems whose names the rules
    /// gave are kept from one change to the next while nothing else renamed the song's tracks,
    /// so a half-typed rule that gives a song's own name for a key never takes it over.
    void followRenameRules(const std::vector<RenameRule>& previous, const std::vector<RenameRule>& rules);

    // --- Drafts saved -----------------------------------------------------------------------
    /// The jobs that resume a draft, or whose edits were saved as one.
    const std::set<selvy::Uuid>& editedJobIDs() const { return m_editedJobIDs; }
    /// Marks a listed job edited; nothing for a job no longer listed.
    void markEdited(const selvy::Uuid& id);
    /// Takes the mark away; `editedJobIDsChanged` tells it only when `always` or it was there.
    void unmarkEdited(const selvy::Uuid& id, bool always = false);

    // --- Status and editor ------------------------------------------------------------------
    const std::string& status() const { return m_status; }
    void setStatus(std::string text);
    const std::optional<std::filesystem::path>& lastConverted() const { return m_lastConverted; }
    void setLastConverted(std::optional<std::filesystem::path> set);
    /// The job the Song Editor works on; none when it shows none.
    const std::optional<selvy::Uuid>& editingJobID() const { return m_editingJobID; }
    void setEditingJobID(std::optional<selvy::Uuid> id);
    /// A job whose Song Editor should open; the window opens it and sets this back to none.
    const std::optional<selvy::Uuid>& openEditorForJobID() const { return m_openEditorForJobID; }
    void setOpenEditorForJobID(std::optional<selvy::Uuid> id);

signals:
    void jobsChanged(const std::vector<kestrova::ConvertJob>& jobs);
    void editedJobIDsChanged(const std::set<selvy::Uuid>& ids);
    void statusChanged(const std::string& text);
    void lastConvertedChanged(const std::optional<std::filesystem::path>& set);
    void clearedJobsChanged(const std::vector<kestrova::ConvertJob>& jobs);
    void editingJobIDChanged(const std::optional<selvy::Uuid>& id);
    void openEditorForJobIDChanged(const std::optional<selvy::Uuid>& id);
    /// A job is about to leave the list by `removeJob`.
    void jobRemoved(const kestrova::ConvertJob& job);
    /// The list was cleared (before the status line says so).
    void listCleared();
    /// The last clear was undone (before the status line says so).
    void clearUndone();

private:
    std::vector<ConvertJob> m_jobs;
    std::set<selvy::Uuid> m_editedJobIDs;
    std::string m_status;
    std::optional<std::filesystem::path> m_lastConverted;
    std::vector<ConvertJob> m_clearedJobs;
    std::optional<selvy::Uuid> m_editingJobID;
    std::optional<selvy::Uuid> m_openEditorForJobID;
    /// What the last follow of the rename rules left: the rules, and for each song its renames
    /// and the stems whose names the rules give.
    struct RuleMadeNames {
        std::map<std::string, std::string> renamesLeft;
        std::set<std::string> stems;
    };
    std::vector<RenameRule> m_rulesFollowed;
    std::map<selvy::Uuid, RuleMadeNames> m_ruleMadeNames;
};

}  // namespace kestrova
