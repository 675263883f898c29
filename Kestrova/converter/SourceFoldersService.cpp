/*
 * Keeps the list of source folders, mirrors it to the stored settings and brings it back after an
 * undone clear. Changes pass through `setScannedFolders`, which signals only a real change but
 * queues a store on each call. Folders restored at start go into a list of their own and are not
 * put among the scanned ones here.
 */
#include "converter/SourceFoldersService.h"

#include "foundation/UserDefaults.h"
#include "converter/JobListService.h"
#include "common/SettingsKeys.h"
#include "converter/SourceScan.h"
#include "common/OffMainThread.h"
#include "common/StoredValues.h"

#include <QThreadPool>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// Both sides are normalised, so "/music/a/" matches "/music/./a".
bool listsFolder(const std::vector<fs::path>& folders, const fs::path& folder)
{
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& each) { return standardFolder(each) == standardFolder(folder); });
}

}  // namespace

SourceFoldersService::SourceFoldersService(selvy::UserDefaults& defaults, QThreadPool& fileWork, JobListService& jobs, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_fileWork(fileWork)
{
    for (const std::string& text : stored::stringArray(m_defaults.object(SettingsKey::sourceFolders)).value_or(std::vector<std::string>{})) {
        const std::optional<fs::path> folder = stored::storedPath(text);
        // With an error code, a folder that cannot be checked counts as missing instead of
        // throwing out of the constructor.
        std::error_code error;
        if (folder && fs::exists(*folder, error)) m_restoredSourceFolders.push_back(*folder);
    }
    connect(&jobs, &JobListService::listCleared, this, [this] {
        // The copy must come before the list is emptied. A second clear replaces what the first
        // one kept.
        m_clearedFolders = m_scannedFolders;
        setScannedFolders({});
    });
    connect(&jobs, &JobListService::clearUndone, this, [this] { restoreClearedFolders(); });
}

SourceFoldersService::~SourceFoldersService() = default;

void SourceFoldersService::setScannedFolders(std::vector<fs::path> folders)
{
    if (stored::assign(m_scannedFolders, std::move(folders))) emit scannedFoldersChanged(m_scannedFolders);
    saveSourceFolders();
}

void SourceFoldersService::remember(const fs::path& folder)
{
    if (listsFolder(m_scannedFolders, folder)) return;
    std::vector<fs::path> folders = m_scannedFolders;
    folders.push_back(folder);
    setScannedFolders(std::move(folders));
}

void SourceFoldersService::saveSourceFolders()
{
    // The texts are copied here, so the queued task never touches the list while the main thread
    // changes it.
    nlohmann::json paths = nlohmann::json::array();
    for (const fs::path& folder : m_scannedFolders) paths.push_back(folder.string());
    // Storing waits for the disk; the list changes with every scan, clear and undo, so the
    // file queue stores it, in order, and the window never waits.
    detail::startHandedOver(m_fileWork, [&defaults = m_defaults, paths = std::move(paths)] {
        try {
            defaults.set(SettingsKey::sourceFolders, paths);
        } catch (const std::exception&) {
            // A failed write keeps the stored list; the service holds the new one.
        }
    });
}

void SourceFoldersService::restoreClearedFolders()
{
    // Folders scanned since the clear stay in front: with A and B cleared and B and C scanned
    // since, the result is B, C, A.
    std::vector<fs::path> folders = m_scannedFolders;
    for (const fs::path& folder : m_clearedFolders)
        if (!listsFolder(folders, folder)) folders.push_back(folder);
    // When nothing came back, neither a signal nor a store is needed.
    if (folders != m_scannedFolders) setScannedFolders(std::move(folders));
    // Emptied so that a repeated undo adds nothing.
    m_clearedFolders.clear();
}

}  // namespace kestrova
