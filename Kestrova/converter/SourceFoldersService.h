#pragma once

#include <QObject>

#include <filesystem>
#include <vector>

class QThreadPool;

namespace selvy {
class UserDefaults;
}

namespace kestrova {

class JobListService;

/// The source folders whose songs are listed, stored under "ks12.sourceFolders" so the next
/// start can offer them again (`restoredSourceFolders`, only those that still exist). A clear
/// of the song list empties them and keeps them for its undo. Each list tells its own signal
/// when it changed. Main thread.
class SourceFoldersService : public QObject {
    Q_OBJECT
public:
    /// Reads the stored folders; `defaults`, `fileWork` (where the list is stored, in order)
    /// and `jobs` must outlive the service.
    SourceFoldersService(selvy::UserDefaults& defaults, QThreadPool& fileWork, JobListService& jobs, QObject* parent = nullptr);
    ~SourceFoldersService() override;

    const std::vector<std::filesystem::path>& scannedFolders() const { return m_scannedFolders; }
    /// Replaces the list and stores it.
    void setScannedFolders(std::vector<std::filesystem::path> folders);
    /// Adds a folder unless it is listed already, written however.
    void remember(const std::filesystem::path& folder);
    /// The stored folders that existed at start.
    const std::vector<std::filesystem::path>& restoredSourceFolders() const { return m_restoredSourceFolders; }

signals:
    void scannedFoldersChanged(const std::vector<std::filesystem::path>& folders);

private:
    /// Writes the paths of `scannedFolders` under "ks12.sourceFolders" on the file queue.
    void saveSourceFolders();
    /// Brings back the folders the last clear kept, beside those scanned since.
    void restoreClearedFolders();

    selvy::UserDefaults& m_defaults;
    QThreadPool& m_fileWork;
    std::vector<std::filesystem::path> m_scannedFolders;
    std::vector<std::filesystem::path> m_restoredSourceFolders;
    /// The folders the last clear kept for its undo.
    std::vector<std::filesystem::path> m_clearedFolders;
};

}  // namespace kestrova
