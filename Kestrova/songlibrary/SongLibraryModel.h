#pragma once

#include <QObject>

#include "songlibrary/LibraryCardPass.h"
#include "songlibrary/LibraryIndex.h"
#include "songlibrary/LibrarySelection.h"
#include "songlibrary/LibrarySongEditing.h"

#include "cards/LibraryCards.h"
#include "cards/LibraryValues.h"
#include "foundation/Environment.h"
#include "library/FinishedSongs.h"
#include "racks/TimingChecks.h"
#include "songcard/SongCard.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QThreadPool;

namespace selvy {
class UserDefaults;
}

namespace kestrova {

class EditsService;
class JobListService;
class LibraryBatchRunner;
class LibraryCoreOps;
struct BatchOutcome;
class SettingsService;
class SongChoicesService;
class SoundLibraryService;
class TemplatePads;
struct ConvertJob;
struct LibraryJobData;

/// One finished song of the library. Its set path (`als`) is what identifies it: every
/// per-song value of the model is keyed by it, because a scan builds the list anew.
using LibrarySong = selvy::LibraryScanner::FinishedSong;

/// The Song Library: the finished songs of the library folder and everything the library
/// knows of each, keyed by the song's set path. The list shows at once from the last scan's
/// index, then from a fresh scan, and the folder is watched while the screen shows; the library
/// is busy while a batch rewrites songs. It hands out the pass over the song cards (`pass`),
/// the selected song's reads (`selection`) and the Song Editor's openings and applies
/// (`editing`). Every file, set and audio read runs on a worker; results are published on the
/// main thread, each through its own signal. Main thread.
class SongLibraryModel : public QObject {
    Q_OBJECT
public:
    /// The services the library works with; each must outlive the model.
    struct Services {
        selvy::UserDefaults* defaults = nullptr;   ///< "ks12.libraryRoot"
        SettingsService* settings = nullptr;       ///< the destination, used when no root is chosen
        JobListService* jobs = nullptr;
        EditsService* edits = nullptr;
        SongChoicesService* songChoices = nullptr; ///< voice overrides, dismissed timing warnings
        SoundLibraryService* soundLibrary = nullptr;
        TemplatePads* templatePads = nullptr;
        QThreadPool* workers = nullptr;            ///< joined by its owner before the model goes
        /// The environment songs are read and cards rebuilt in, taken on the main thread; its
        /// User Library is filled on the worker with `findUserLibrary` when empty.
        std::function<selvy::Environment()> environment;
        /// The User Library, found on a worker (the look-up reads the file system).
        std::function<std::filesystem::path()> findUserLibrary;
        /// The folder scan; none: `LibraryScanner::scanFinishedSongs`. Runs on a worker.
        std::function<selvy::LibraryScanner::FinishedSongScan(const std::filesystem::path& root,
                                                              const std::filesystem::path& userLibrary)> scanFolder;
        /// Renders the preview mix of a song's stems folder into the preview cache; none: no
        /// warm-up. Runs on a worker; its answer is not waited for.
        std::function<void(const std::filesystem::path& stemsFolder)> warmPreview;
        /// Taken on the main thread: a reader, run on a worker, of the current click choice as
        /// pad name (upper-cased) → base name of the sample it plays (finding the samples reads
        /// the disk). None: no pad counts as differing.
        std::function<std::function<std::map<std::string, std::string>()>()> clickSamplesReader;
        /// The waveform peaks of a song's map (its set's audio); none when it plays none. Runs
        /// on a worker; none: the map shows no waveform.
        std::function<std::optional<std::vector<float>>(const std::filesystem::path& set)> loadPeaks;
        /// The core calls of a batch, taken on the main thread as it starts; none: the calls on
        /// disk in `environment`.
        std::function<std::shared_ptr<LibraryCoreOps>()> batchOps;
        /// Whether the folder watcher runs (tests leave it off).
        bool watch = true;
    };

    explicit SongLibraryModel(Services services, QObject* parent = nullptr);
    ~SongLibraryModel() override;

    // --- Root and list ----------------------------------------------------------------------
    /// The stored library folder ("ks12.libraryRoot"); empty: the destination stands in.
    std::string libraryRootPath() const;
    /// Stores the folder and restarts watching there; the list is rescanned by `rescan`.
    void setLibraryRootPath(const std::string& path);
    /// The folder the library lists: the stored one, else the destination; none without both.
    std::optional<std::filesystem::path> libraryRoot() const;

    const std::vector<LibrarySong>& songs() const { return *m_songs; }
    /// The same list, held: it stays as it is while the library lists newer songs.
    std::shared_ptr<const std::vector<LibrarySong>> sharedSongs() const { return m_songs; }
    /// The listed song of that set; null when none.
    const LibrarySong* song(const std::filesystem::path& set) const;
    int64_t unconvertedCount() const { return m_unconvertedCount; }
    bool scanning() const { return m_scanning; }

    /// The screen was shown: rescans when the list is empty, (re)starts watching the root and
    /// reads the selected song again.
    void showScreen();
    /// The screen went away: stops watching.
    void hideScreen();
    /// Shows the last scan's list of this root at once (when nothing is listed), then scans
    /// the folder on a worker. A scan that ends after a newer one started publishes nothing.
    void rescan();
    /// Takes a song whose folder is gone (moved to the Trash) off the list at once, with what
    /// the pass and the selected song's reads kept for it; the selection goes with it. The
    /// rescan that follows lists the folder as it is on disk. Nothing for a song not listed.
    void forgetSong(const std::filesystem::path& set);

    // --- Per-song facts (the pass) ----------------------------------------------------------
    /// The pass over the song cards, the facts it found and the timing warnings read off them.
    LibraryCardPass& pass() { return *m_pass; }
    const LibraryCardPass& pass() const { return *m_pass; }
    /// Runs the pass over the listed songs (or marks one more pending while one runs); does
    /// nothing while `working`. Refreshes the selected song's inspection.
    void refreshSelectedSong();

    // --- Busy flag of the batch operations --------------------------------------------------
    /// True while a batch runs: no pass starts (one asked for runs after it) and a pass begun
    /// before it publishes nothing.
    bool working() const { return m_working; }
    void setWorking(bool on);
    /// The one runner of every library rewrite, batches and one-song operations alike. Each run
    /// takes the library root and the core calls as it launches and is refused while `working`;
    /// when it ends the songs it reached are read again.
    LibraryBatchRunner& batchRunner();

    // --- One set loaded by hand ------------------------------------------------------------
    /// Lists a finished set picked by the user, also from outside the library folder, and
    /// selects it once listed (at the end, unless already listed). Its song folder is the
    /// set's folder, or that folder's parent for a set in a " Project" folder. False, and
    /// nothing happens, when that folder's name is no finished song's; the set is never read.
    bool loadFinishedSet(const std::filesystem::path& set);

    // --- The selected song and opening songs in the Song Editor ---------------------------
    /// The selected song and its page's reads.
    LibrarySelection& selection() { return *m_selection; }
    const LibrarySelection& selection() const { return *m_selection; }
    /// Songs opened in the Song Editor and their edits written back.
    LibrarySongEditing& editing() { return *m_editing; }
    const LibrarySongEditing& editing() const { return *m_editing; }

    // --- Figures ----------------------------------------------------------------------------
    /// Sets parsed by the model's reads since it was made (a current card parses none).
    int64_t setsParsed() const;
    /// Folders the watcher watched when it started; 0 while it is stopped.
    int64_t watchCount() const;
    /// Seconds the watcher's start took (its walk of the whole tree, on a worker).
    double watchStartSeconds() const;
    /// Changes the watcher has told (each quiet spell's worth is one), those that started a
    /// pass and those that came while a batch worked alike.
    int64_t folderChangesHeard() const;

signals:
    void songsChanged();
    void unconvertedCountChanged(int64_t count);
    void scanningChanged(bool scanning);
    void workingChanged(bool working);

private:
    struct Impl;
    /// A scan's list with the index file's contents made beside it on the worker.
    struct ScanResult {
        selvy::LibraryScanner::FinishedSongScan scan;
        LibraryIndex index;
        std::shared_ptr<const selvy::FolderListing::KeptListings> listed;  ///< for the pass that follows
    };
    void publishScan(uint64_t generation, ScanResult result);
    void batchEnded(const BatchOutcome& outcome);
    void folderChanged();
    void startWatching();

    Services m_services;
    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<LibraryCardPass> m_pass;
    std::unique_ptr<LibrarySelection> m_selection;
    std::unique_ptr<LibrarySongEditing> m_editing;
    /// Shared and never changed in place, so a pass on a worker reads the list without the
    /// window's thread copying thousands of songs for it.
    std::shared_ptr<const std::vector<LibrarySong>> m_songs = std::make_shared<const std::vector<LibrarySong>>();
    int64_t m_unconvertedCount = 0;
    bool m_scanning = false;
    bool m_working = false;
};

}  // namespace kestrova
