#pragma once

#include <QObject>

#include "job/ConvertJob.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

class QThreadPool;

namespace kestrova {

class JobListService;

/// The drafts of songs not yet built: a song's edits saved as ".kestrova-draft.json" in its
/// source folder, else (a read-only folder) in the Drafts store of the support folder, and read
/// back when the folder is listed again. Writes and removals run on the list's file queue, in
/// order with its other file work; a saved draft marks its job edited in the job list, and a
/// job removed from the list takes its drafts along. Main thread; the static members read and
/// write files on any thread.
class DraftService : public QObject {
    Q_OBJECT
public:
    /// `jobs` and `fileWork` (a queue of one thread) must outlive the service, and the queue
    /// must be joined before the service goes.
    DraftService(JobListService& jobs, QThreadPool& fileWork, QObject* parent = nullptr);
    ~DraftService() override;

    /// The Drafts-store file of a source folder: "<FNV-1a hex>.json" in the support folder's
    /// "Drafts".
    static std::filesystem::path draftStoreURL(const std::filesystem::path& sourceFolder);
    /// Writes the job's draft into its folder, else into the store, on the file queue; the job
    /// is marked edited once it is written, unless it was saved again or deleted since. Built
    /// songs and songs of the library keep no draft. Silent on failure. Returns at once.
    void saveDraft(const selvy::Uuid& id);
    /// Removes the job's "edited" mark now and both drafts of its folder on the file queue.
    void deleteDraft(const ConvertJob& job);
    /// Removes both draft files of a source folder; silent when they are absent. Any thread.
    static void removeDraftFiles(const std::filesystem::path& sourceFolder);
    /// Writes a draft into the folder, else into the store; false when neither took it. Any thread.
    static bool writeDraftFiles(const std::filesystem::path& sourceFolder, const std::string& bytes);
    /// The draft of a folder: its own file first, only when that cannot be read the store's.
    static std::optional<ConvertJob> readDraft(const std::filesystem::path& sourceFolder);
    /// The draft of a song folder when it belongs to that folder: a draft whose folder or set
    /// lie elsewhere (copied along with a download, or made up) is not trusted, and a folder to
    /// copy into the song that lies outside the song folder is left out of it.
    static std::optional<ConvertJob> resumableDraft(const std::filesystem::path& songFolder,
                                                    const std::filesystem::path& setFile);

private:
    JobListService& m_jobs;
    QThreadPool& m_fileWork;
    /// Per job, the newest save or delete of its draft: an older save's news is dropped.
    std::map<selvy::Uuid, uint64_t> m_tickets;
};

}  // namespace kestrova
