// Keeping the song list tidy: removing songs, clearing with undo, re-scanning, folder choosers.
#include "model/ConverterModel.h"
#include "model/detail/OffMainThread.h"

#include "model/SourceScan.h"

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

/// The folder as written without a trailing separator or "." and ".." steps.
fs::path standardFolder(const fs::path& folder)
{
    // Purely textual: neither the disk nor symbolic links are consulted, so a folder that no
    // longer exists works too.
    fs::path normal = folder.lexically_normal();
    // A trailing separator leaves an empty last part: "/Music/Songs/" becomes "/Music/Songs".
    // Without this step parent_path() would give back the folder itself instead of the one above
    // it. A bare root such as "/" is its own parent and stays as it is.
    if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
    return normal;
}

}  // namespace

// Copies what the scan needs, reads the folders through runOffMainThread, then adds what was found
// in the second callback, where the model may be touched again.
void ConverterModel::rescanSources()
{
    // Only downloads: zips and folders of plain stems are left to an explicit add. The songs
    // already listed are not read again.
    std::set<fs::path> listed;
    // Songs are matched by the exact path of their set file, so the same file reached by a
    // differently written path counts as new.
    for (const ConvertJob& each : m_jobList.list()) listed.insert(each.alsURL);
    runOffMainThread(
        this, m_fileWork,
        [folders = m_sourceFolders.scannedFolders(), listed = std::move(listed), environment = workerEnvironment(), lookup = libraryLookup(),
         destination = m_settings.destination(), kept = m_keptSets]() mutable {
            environment.userLibrary = lookup.find();
            std::vector<DownloadRead> downloads;
            for (const fs::path& folder : folders)
                for (const auto& [songFolder, setFile] : scanSourceFolder(folder).songs)
                    if (!listed.count(setFile)) downloads.push_back(SourceReads::readDownload(songFolder, setFile, environment, destination, kept.get()));
            return downloads;
        },
        [this, generation = m_listGeneration](std::vector<DownloadRead> downloads) {
            // The list moved to another generation while the scan ran, so its results belong to a
            // list that is gone and are dropped without a status.
            if (generation != m_listGeneration) return;
            // Counted by the growth of the list, not by the reads, so a download that adds no row
            // is not reported. From 5 rows to 7 gives "Found 2 new songs."
            const size_t before = m_jobList.list().size();
            for (DownloadRead& download : downloads) addMultiTracksDownload(std::move(download));
            const size_t found = m_jobList.list().size() - before;
            m_jobList.setStatus(found == 0 ? "No new songs found." : "Found " + std::to_string(found) + " new song" + (found == 1 ? "." : "s."));
        });
}

void ConverterModel::chooseSourceFolder()
{
    if (!m_services.chooseFolder) return;
    std::optional<fs::path> start;
    const auto& scanned = m_sourceFolders.scannedFolders();
    const auto& restored = m_sourceFolders.restoredSourceFolders();
    // The chooser opens one level above the last scanned folder, or above the last restored one
    // when none was scanned: "/Music/Tracks/" opens at "/Music". With neither, start stays empty.
    if (!scanned.empty()) start = standardFolder(scanned.back()).parent_path();
    else if (!restored.empty()) start = standardFolder(restored.back()).parent_path();
    const auto chosen = m_services.chooseFolder("Choose the folder that contains your MultiTracks downloads", start);
    // The scan itself ignores a choice that is no folder, and asks off the main thread.
    if (chosen) addSourceFolder(*chosen);
}

void ConverterModel::chooseStemFolder()
{
    if (!m_services.chooseFolder) return;
    if (const auto chosen = m_services.chooseFolder("Choose a folder of stems (audio files) to build a song from", std::nullopt))
        createSongFromFolder(*chosen);
}

void ConverterModel::chooseLibraryFolder()
{
    // The general chooser comes first, and the dedicated one is asked when it is not set. A
    // cancelled choice leaves the destination as it was.
    std::optional<fs::path> chosen;
    if (m_services.chooseFolder)
        chosen = m_services.chooseFolder("Choose your song library folder (where converted songs are saved)", std::nullopt);
    else if (m_services.chooseLibraryFolder)
        chosen = m_services.chooseLibraryFolder();
    if (chosen) m_settings.setDestination(std::move(chosen));
}

void ConverterModel::chooseAbleSetFolder()
{
    if (!m_services.chooseFolder) return;
    if (auto chosen = m_services.chooseFolder("Choose the AbleSet folder to copy into each converted song", std::nullopt))
        m_settings.setAbleSetTemplate(std::move(chosen));
}

}  // namespace kestrova
