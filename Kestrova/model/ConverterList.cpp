// The main window's list operations: clear with undo, removing one song, re-scanning the
// source folders.
#include "model/ConverterModel.h"
#include "model/detail/OffMainThread.h"

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

std::string songCount(size_t count) { return std::to_string(count) + (count == 1 ? " song" : " songs"); }

// Compares resolved paths, so a folder reached through a symbolic link or a "." segment matches
// its plain spelling. The error_code overload keeps a failing lookup from throwing.
bool sameListedFolder(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    const fs::path left = fs::weakly_canonical(a, error);
    const fs::path right = fs::weakly_canonical(b, error);
    return left.lexically_normal() == right.lexically_normal();
}

}  // namespace

// Undo goes back one step: clearing a list that has songs replaces what the previous clear kept.
void ConverterModel::clearList()
{
    // Returning here also protects the kept songs: clearing an empty list would overwrite them
    // with nothing.
    if (m_jobs.empty()) return;
    const size_t count = m_jobs.size();
    // Both copies have to be taken before the setters below empty the members.
    m_clearedJobs = m_jobs;
    m_clearedFolders = m_scannedFolders;
    setJobs({});
    setScannedFolders({});
    saveSourceFolders();
    emit changed(Property::clearedJobs);
    setStatus("Cleared " + songCount(count) + " from the list (your files are untouched). Undo to bring them back.");
}

void ConverterModel::undoClear()
{
    if (m_clearedJobs.empty()) return;
    const size_t kept = m_clearedJobs.size();
    std::vector<ConvertJob> jobs = m_jobs;
    for (ConvertJob& job : m_clearedJobs) {
        // Songs are matched by set file, not by id, and the entry already listed wins. With A and
        // B cleared and A added again since, only B is appended.
        const bool listed = std::any_of(jobs.begin(), jobs.end(), [&](const ConvertJob& known) { return known.alsURL == job.alsURL; });
        if (!listed) jobs.push_back(std::move(job));
    }
    setJobs(std::move(jobs));
    for (const fs::path& folder : m_clearedFolders) {
        const bool scanned = std::any_of(m_scannedFolders.begin(), m_scannedFolders.end(),
                                         [&](const fs::path& known) { return sameListedFolder(known, folder); });
        if (scanned) continue;
        // The list is set anew for each folder, so the next pass also checks against the folders
        // just restored.
        std::vector<fs::path> folders = m_scannedFolders;
        folders.push_back(folder);
        setScannedFolders(std::move(folders));
        saveSourceFolders();
    }
    // Emptying the kept songs makes a second undo stop at the guard above.
    m_clearedJobs.clear();
    m_clearedFolders.clear();
    emit changed(Property::clearedJobs);
    setStatus("Restored " + songCount(kept) + ".");
}

void ConverterModel::removeJob(const selvy::Uuid& id)
{
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const ConvertJob& job) { return job.id == id; });
    if (found == m_jobs.end()) return;
    // A copy, because `found` points into the list that setJobs replaces, and deleteDraft still
    // needs the job afterwards.
    const ConvertJob removed = *found;
    std::vector<ConvertJob> jobs = m_jobs;
    // The iterator belongs to m_jobs, so its offset is what locates the same song in the copy.
    jobs.erase(jobs.begin() + (found - m_jobs.begin()));
    setJobs(std::move(jobs));
    deleteDraft(removed);
}

void ConverterModel::rescanSources()
{
    // The folders are read on a worker thread so that a large downloads folder never stalls
    // the window; the songs are added back on the main thread.
    runOffMainThread(
        this,
        [folders = m_scannedFolders] {
            // Works on its own copy of the folder list, so the worker reads no model state.
            std::vector<ScanResult> scans;
            for (const fs::path& folder : folders) scans.push_back(scanSourceFolder(folder));
            return scans;
        },
        [this](std::vector<ScanResult> scans) {
            // New songs are counted by how much the list grows: 12 before and 14 after reports 2.
            const size_t before = m_jobs.size();
            for (const ScanResult& scan : scans)
                for (const auto& [songFolder, setFile] : scan.songs) addMultiTracksDownload(songFolder, setFile);
            const size_t added = m_jobs.size() - before;
            if (added == 0) setStatus("No new songs found.");
            else setStatus("Found " + std::to_string(added) + " new " + (added == 1 ? "song" : "songs") + ".");
        });
}

}  // namespace kestrova
