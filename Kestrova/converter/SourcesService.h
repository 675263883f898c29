#pragma once

#include <QObject>

#include "foundation/Progress.h"
#include "converter/BuildContext.h"
#include "converter/SourceReads.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QThreadPool;

namespace selvy::sources {
class KeptSets;
}

namespace kestrova {

class JobListService;
class OscService;
class PlacesService;
class SettingsService;
class SourceFoldersService;

/// The folder choosers of the host.
struct FolderChoosers {
    /// Shows a folder chooser with the message, starting in the folder when one is given;
    /// none: cancelled.
    std::function<std::optional<std::filesystem::path>(const std::string& message,
                                                       const std::optional<std::filesystem::path>& startIn)>
        chooseFolder{};
    /// Asks for the song library folder; used when `chooseFolder` is not given. None:
    /// cancelled.
    std::function<std::optional<std::filesystem::path>()> chooseLibraryFolder{};
};

/// Where the songs of the list come from: scans of source folders, the offer to unzip their
/// zipped downloads, the downloads and stem folders added one at a time, the rescan of the
/// remembered folders and the folder choosers. The folders are read on the file queue and
/// their songs listed back on the main thread; `scanningInput` is on while a scan or an unzip
/// is out. A scan whose folder was scanned again since, or whose list was cleared meanwhile,
/// is dropped when it comes back. Main thread.
class SourcesService : public QObject {
    Q_OBJECT
public:
    /// The services a new song is listed with and from.
    struct Lists {
        JobListService& jobs;
        SourceFoldersService& folders;
        SettingsService& settings;
        const OscService& osc;
        const PlacesService& places;
    };

    /// Every service of `lists`, `fileWork` (the serial queue the reads run on) and `kept`
    /// must outlive the service, and `fileWork` must be joined before it goes. Once
    /// `quitting` is cancelled, no scan starts and those out end where they next check.
    SourcesService(Lists lists, QThreadPool& fileWork, BuildContext context, std::shared_ptr<selvy::sources::KeptSets> kept,
                   selvy::CancelToken quitting, FolderChoosers choosers = {}, QObject* parent = nullptr);
    ~SourcesService() override;

    /// Whether a scan or an unzip is out.
    bool scanningInput() const { return m_scanningInput; }
    /// Scans an existing folder on the file queue and turns what it holds into jobs back on the
    /// main thread; offers its zipped downloads through `zipPrompt`. Anything that is no folder
    /// is ignored.
    void addSourceFolder(const std::filesystem::path& folder);
    const std::optional<ZipPrompt>& zipPrompt() const { return m_zipPrompt; }
    /// Drops the offer without unzipping anything (the "not now" answer).
    void dismissZipPrompt();
    /// Accepts the offer: unzips its downloads off the main thread, scans them and, when asked,
    /// moves each zip whose folder now holds a song to the Trash.
    void resolveZipPrompt(bool moveToTrash);
    /// Appends the job of a download unless its set is listed already; reads the download on
    /// the calling thread (the scans read it on the file queue first).
    void addMultiTracksDownload(const std::filesystem::path& songFolder, const std::filesystem::path& setFile);
    /// Appends the job of a folder of plain stems and posts a status; with `openEditor`, asks
    /// for its Song Editor through the job list's `openEditorForJobID`.
    void addStemFolder(const std::filesystem::path& folder, bool openEditor);
    /// "Create New Song…": reads the folder on the file queue, then lists it as `addStemFolder`
    /// does and asks for its Song Editor. Returns at once.
    void createSongFromFolder(const std::filesystem::path& folder);
    /// Whether a card of the song library records the download's audio signature.
    bool isAlreadyConverted(const std::filesystem::path& songFolder, const std::filesystem::path& setFile) const;
    /// Scans the remembered source folders again for downloads not yet listed, on the file
    /// queue; the songs are added and the status set back on the main thread.
    void rescanSources();
    /// The folder choosers of the main and Settings windows; a cancelled chooser changes nothing.
    void chooseSourceFolder();
    void chooseStemFolder();
    void chooseLibraryFolder();
    void chooseAbleSetFolder();

signals:
    void scanningInputChanged(bool scanning);
    /// A new offer (also one equal to the last) or none.
    void zipPromptChanged(const std::optional<kestrova::ZipPrompt>& prompt);

private:
    /// Everything a scan of a source folder read, ready to become jobs on the main thread.
    struct SourceRead;
    /// Reads the downloads a scan found and, when it found no sets, the folder's stem folders.
    /// Once `stop` is cancelled it reads no further download or folder and marks the read
    /// stopped.
    static void readScanned(const std::filesystem::path& folder, SourceRead& read, const selvy::Environment& environment,
                            const std::optional<std::filesystem::path>& destination, selvy::sources::KeptSets* kept,
                            const selvy::CancelToken& stop);
    /// Turns what a scan read into jobs, remembers the folder when it held songs and posts the
    /// status.
    void applySourceRead(const std::filesystem::path& folder, SourceRead read);
    /// Lists a download from what `readDownload` found.
    void addMultiTracksDownload(DownloadRead read);
    /// Lists a folder of stems from what `readStemFolder` found.
    void addStemFolder(const std::filesystem::path& folder, StemFolder read, bool openEditor);
    /// Starts a scan of `folder`: its ticket, checked by `endScan` when the scan returns.
    uint64_t beginScan(const std::filesystem::path& folder);
    /// Ends a scan; answers false when its result is stale (the folder was scanned again since,
    /// or the list was cleared meanwhile) and must be dropped.
    bool endScan(const std::filesystem::path& folder, uint64_t ticket, uint64_t generation);
    void setScanningInput(bool on);
    void setZipPrompt(std::optional<ZipPrompt> prompt);
    void unzipDownloads(ZipPrompt prompt, bool moveToTrash);

    JobListService& m_jobs;
    SourceFoldersService& m_folders;
    SettingsService& m_settings;
    const OscService& m_osc;
    const PlacesService& m_places;
    QThreadPool& m_fileWork;
    BuildContext m_context;
    std::shared_ptr<selvy::sources::KeptSets> m_keptSets;
    selvy::CancelToken m_quitting;
    FolderChoosers m_choosers;

    bool m_scanningInput = false;
    std::optional<ZipPrompt> m_zipPrompt;
    /// Scans on their way: the newest ticket per folder, how many are out, and the list's
    /// generation (a clear starts a new one, so scans begun before it are dropped).
    std::map<std::filesystem::path, uint64_t> m_folderScans;
    uint64_t m_nextScanTicket = 0;
    int m_scansRunning = 0;
    uint64_t m_listGeneration = 0;
};

}  // namespace kestrova
