// The Song Library's list, its scan and index, the pass over the cards, the folder watcher.
#include "songlibrary/SongLibraryModel.h"

#include "batch/LibraryBatchRunner.h"
#include "songlibrary/LibraryIndex.h"
#include "defaults/SettingsService.h"
#include "songlibrary/SongLibraryModelImpl.h"
#include "common/OffMainThread.h"

#include "cards/StoppedRenames.h"
#include "foundation/UserDefaults.h"
#include "library/ArtistInitials.h"
#include "packs/FolderWatcher.h"
#include "songcard/SongCardFile.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// Holds the list of finished songs and runs the cycle around it: scan, publish, card pass, watch.
// State changes on the main thread, while slow file reads go to workers that come back with a
// result to publish. A rescan with nothing listed first shows the saved index, then the fresh scan
// replaces it, is saved as the new index and starts the pass. Scans and watcher starts each take a
// number from a counter as they begin, and a result whose number is no longer the newest is
// dropped. The list is replaced by a new vector rather than edited, so a holder of the old one
// keeps it whole.
constexpr std::string_view kLibraryRootKey = "ks12.libraryRoot";
/// How long the watcher gathers changes before it tells them.
constexpr double kWatchLatency = 0.8;

}  // namespace

// Impl is made in the initialiser list because the helpers built in the body take references to
// its pools and its parse counter. The editing comes last, since it also takes the selection by
// reference.
SongLibraryModel::SongLibraryModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_impl(std::make_unique<Impl>())
{
    m_pass = std::make_unique<LibraryCardPass>(
        LibraryCardPass::Services{m_services.songChoices, m_services.soundLibrary, m_services.environment, m_services.findUserLibrary}, *this,
        m_impl->pass, m_impl->setsParsed);
    m_selection = std::make_unique<LibrarySelection>(
        LibrarySelection::Services{m_services.environment, m_services.findUserLibrary, m_services.clickSamplesReader, m_services.loadPeaks},
        m_impl->reads, m_impl->setsParsed);
    m_editing = std::make_unique<LibrarySongEditing>(
        LibrarySongEditing::Services{m_services.jobs, m_services.edits, m_services.songChoices, m_services.soundLibrary,
                                     m_services.templatePads, m_services.environment, m_services.findUserLibrary, m_services.warmPreview},
        *this, *m_selection, m_impl->reads, m_impl->setsParsed);
}

SongLibraryModel::~SongLibraryModel()
{
    // Both steps run while the pass, the selection and the editing still exist. The members go
    // afterwards in reverse order of declaration, so Impl outlives the three that refer into it.
    m_impl->joinAll();
    m_impl->watcher.reset();
}

// ---- Root and list ------------------------------------------------------------------------

std::string SongLibraryModel::libraryRootPath() const
{
    if (!m_services.defaults) return {};
    return m_services.defaults->string(kLibraryRootKey).value_or("");
}

// The listed songs are left alone: those of the old root stay until a rescan publishes. Only a
// rescan also outdates a scan still running for the old root.
void SongLibraryModel::setLibraryRootPath(const std::string& path)
{
    if (m_services.defaults) m_services.defaults->set(kLibraryRootKey, path);
    if (m_impl->screenShown) startWatching();
}

std::optional<fs::path> SongLibraryModel::libraryRoot() const
{
    const std::string stored = libraryRootPath();
    // An empty stored text counts as no choice, so storing "" brings the destination back.
    if (!stored.empty()) return fs::path(stored);
    if (m_services.settings && m_services.settings->destination()) return *m_services.settings->destination();
    return std::nullopt;
}

// The pointer leads into the current list and holds only until `m_songs` is next replaced, so it
// must not be kept across a rescan or a load. Paths are compared as written: a spelling with ".."
// in it does not match the plain one.
const LibrarySong* SongLibraryModel::song(const fs::path& set) const
{
    const auto found = std::find_if(m_songs->begin(), m_songs->end(), [&](const LibrarySong& song) { return song.als == set; });
    return found == m_songs->end() ? nullptr : &*found;
}

void SongLibraryModel::showScreen()
{
    m_impl->screenShown = true;
    // A list that already holds songs is kept when the screen returns. An empty one may also mean
    // that a first scan is still running; the new scan then outdates it.
    if (m_songs->empty()) rescan();
    startWatching();
    // Nothing watched the folder while the screen was away: the selected song's set, its card
    // and the click choice it is checked against may all have changed meanwhile.
    if (const auto& selected = m_selection->selectedSet(); selected && song(*selected)) m_selection->readAgain(*selected);
}

void SongLibraryModel::hideScreen()
{
    m_impl->screenShown = false;
    // Resetting the watcher is not enough: one may still be starting on a worker. The new number
    // makes its result outdated, so it is not installed after the screen has gone.
    ++m_impl->watchGeneration;
    m_impl->watcher.reset();
}

void SongLibraryModel::rescan()
{
    const std::optional<fs::path> root = libraryRoot();
    // Every scan started before this one is outdated from now on: its list is not shown and
    // its index not written.
    const uint64_t generation = ++m_impl->scanGeneration;
    if (!root) {
        m_songs = std::make_shared<const std::vector<LibrarySong>>();
        m_unconvertedCount = 0;
        // The flag must be cleared here: a scan outdated above returns early from `publishScan`
        // and never reaches the line that clears it.
        if (m_scanning) {
            m_scanning = false;
            emit scanningChanged(false);
        }
        emit songsChanged();
        emit unconvertedCountChanged(0);
        return;
    }
    // Overlapping rescans share one busy spell. Three in a row tell true once, and only the newest
    // scan tells false when it publishes.
    if (!m_scanning) {
        m_scanning = true;
        emit scanningChanged(true);
    }
    // Copied out so that the workers call their own copy and do not reach into the model's
    // members.
    const auto findUserLibrary = m_services.findUserLibrary;
    if (m_songs->empty()) {
        runOffMainThread(
            this, m_impl->reads,
            [root = *root, findUserLibrary] {
                // Stays empty when there is no index to load, which is told apart from an index
                // that lists no songs: the latter is still published, with its unconverted count.
                std::optional<std::pair<std::vector<LibrarySong>, int64_t>> cached;
                const std::optional<LibraryIndex> index = LibraryIndex::load(root);
                if (!index) return cached;
                const fs::path userLibrary = findUserLibrary ? findUserLibrary() : fs::path();
                const selvy::ArtistInitials::ReadOnce initials(userLibrary);
                std::vector<LibrarySong> songs;
                for (const LibraryIndex::Song& entry : index->songs)
                    songs.push_back(selvy::LibraryScanner::finishedSong(entry.folder, entry.als, userLibrary));
                cached.emplace(std::move(songs), index->unconverted);
                return cached;
            },
            [this, generation](std::optional<std::pair<std::vector<LibrarySong>, int64_t>> cached) {
                // The cached list only stands in while this scan runs and nothing else is listed.
                if (!cached || generation != m_impl->scanGeneration || !m_scanning || !m_songs->empty()) return;
                m_songs = std::make_shared<const std::vector<LibrarySong>>(std::move(cached->first));
                m_unconvertedCount = cached->second;
                emit songsChanged();
                emit unconvertedCountChanged(m_unconvertedCount);
            });
    }
    const auto scanFolder = m_services.scanFolder;
    std::optional<selvy::Environment> environment;
    if (m_services.environment) environment = m_services.environment();
    runOffMainThread(
        this, m_impl->reads,
        [root = *root, findUserLibrary, scanFolder, environment = std::move(environment)] {
            const fs::path userLibrary = findUserLibrary ? findUserLibrary() : fs::path();
            // A rename that stopped part way is finished first, so that its song is listed whole.
            if (environment) {
                // The captured environment is const inside this lambda, so a copy is filled in.
                // What the finishing answers is dropped, and the scan goes on either way.
                selvy::Environment here = *environment;
                if (here.userLibrary.empty()) here.userLibrary = userLibrary;
                (void)selvy::cards::finishStoppedRenames(root, here, selvy::songcard::cardTimestamp(std::chrono::system_clock::now()));
            }
            ScanResult result;
            // With a `scanFolder` given, no listings are kept and the pass is later handed a null
            // pointer for them.
            if (scanFolder) {
                result.scan = scanFolder(root, userLibrary);
            } else {
                // The card pass that follows reads the listings made here rather than the folders.
                auto listed = std::make_shared<selvy::FolderListing::KeptListings>();
                result.scan = selvy::LibraryScanner::scanFinishedSongs(root, userLibrary, listed.get());
                result.listed = std::move(listed);
            }
            // The index of thousands of songs is made here, so publishing only hands it on.
            result.index.root = root.string();
            result.index.unconverted = result.scan.unconverted;
            for (const LibrarySong& song : result.scan.songs) result.index.songs.push_back({song.folder.string(), song.als.string()});
            return result;
        },
        [this, generation](ScanResult result) { publishScan(generation, std::move(result)); });
}

// The selection, the reads and the pass's facts are dropped whether or not the song is listed;
// only the new list and its signal depend on that. The selection goes first, so that
// `songsChanged` is not told while a song off the list is still selected.
void SongLibraryModel::forgetSong(const fs::path& set)
{
    if (m_selection->selectedSet() == set) m_selection->select(std::nullopt);
    m_selection->forgetInspection(set);
    if (song(set)) {
        auto songs = std::make_shared<std::vector<LibrarySong>>();
        songs->reserve(m_songs->size());
        std::copy_if(m_songs->begin(), m_songs->end(), std::back_inserter(*songs), [&](const LibrarySong& listed) { return listed.als != set; });
        m_songs = std::move(songs);
        emit songsChanged();
    }
    m_pass->forget(set);
}

void SongLibraryModel::publishScan(uint64_t generation, ScanResult result)
{
    if (generation != m_impl->scanGeneration) return;
    // Writes go one after another, in the order their scans were published: the file ends
    // with the newest root's list.
    detail::startHandedOver(m_impl->writes, [index = std::move(result.index)] {
        const BackgroundNiceness nicer;
        (void)index.save();
    });

    m_songs = std::make_shared<const std::vector<LibrarySong>>(std::move(result.scan.songs));
    m_unconvertedCount = result.scan.unconverted;
    m_scanning = false;
    emit songsChanged();
    emit unconvertedCountChanged(m_unconvertedCount);
    emit scanningChanged(false);
    // Comes after the new list is in place, because the listings handed along were made by the
    // scan that produced it.
    m_pass->start(std::nullopt, std::move(result.listed));
}

// The old watcher goes before the root is checked, so nothing stays watched when there is no root
// or watching is off.
void SongLibraryModel::startWatching()
{
    const uint64_t generation = ++m_impl->watchGeneration;
    m_impl->watcher.reset();
    const std::optional<fs::path> root = libraryRoot();
    if (!root || !m_services.watch) return;
    // Becomes null once the model is destroyed; the callbacks then do nothing. They are posted to
    // the model's thread, because `folderChanged` touches main-thread state.
    QPointer<SongLibraryModel> guard(this);
    // Watching a library means a watch on every folder below it: the walk runs on a worker.
    runOffMainThread(
        this, m_impl->reads,
        [guard, path = root->string()] {
            const auto started = std::chrono::steady_clock::now();
            auto watcher = std::make_shared<selvy::FolderWatcher>(
                path, kWatchLatency, [guard] { if (guard) guard->folderChanged(); },
                [guard](std::function<void()> call) {
                    if (guard) postToThreadOf(guard.data(), std::move(call));
                });
            watcher->start();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            return std::make_pair(watcher, seconds);
        },
        [this, generation](std::pair<std::shared_ptr<selvy::FolderWatcher>, double> started) {
            // A newer start or a hidden screen has outdated this watcher. It is let go with the
            // pair that carried it, and the earlier start time stays.
            if (generation != m_impl->watchGeneration) return;
            m_impl->watcher = std::move(started.first);
            m_impl->watchStartSeconds = started.second;
        });
}

void SongLibraryModel::folderChanged()
{
    ++m_impl->folderChangesHeard;
    // A batch rewriting songs reads them again itself when it ends.
    if (m_working) return;
    // Starts a pass and no scan of its own: it does not itself add a new song folder to the list.
    m_pass->start();
    if (const auto& selected = m_selection->selectedSet(); selected && song(*selected)) {
        // Copied because `selected` refers to the selection's own value, and the calls below work
        // on that selection.
        const fs::path set = *selected;
        m_selection->forgetInspection(set);
        m_selection->refreshInspection(set);
    }
}

// ---- The pass, one set loaded by hand, the busy flag ---------------------------------------

void SongLibraryModel::refreshSelectedSong()
{
    if (m_working) return;
    m_pass->start();
    if (const auto& selected = m_selection->selectedSet()) m_selection->refreshInspection(*selected);
}

bool SongLibraryModel::loadFinishedSet(const fs::path& set)
{
    fs::path folder = set.parent_path();
    const std::string setFolderName = folder.filename().string();
    // For "Songs/Hymn/Hymn Project/Hymn.als" the folder name "Hymn Project" has 12 characters and
    // the ending, so the song folder becomes "Songs/Hymn". A folder named just " Project" has
    // exactly 8 and is kept as it is.
    if (setFolderName.size() > 8 && setFolderName.ends_with(" Project")) folder = folder.parent_path();
    if (!selvy::LibraryScanner::isFinishedSongFolderName(folder.filename().string())) return false;
    if (song(set)) {
        m_selection->select(set);
        return true;
    }
    // The set's own tags may need the User Library's files, so the song is named off this thread.
    runOffMainThread(
        this, m_impl->reads,
        [folder, set, findUserLibrary = m_services.findUserLibrary] {
            return selvy::LibraryScanner::finishedSong(folder, set, findUserLibrary ? findUserLibrary() : fs::path());
        },
        [this](LibrarySong loaded) {
            const fs::path als = loaded.als;
            // Looked up again because a scan or a second load may have listed the set while the
            // worker ran; without this it would be listed twice. The next published scan replaces
            // the whole list, this added song included.
            if (!song(als)) {
                auto songs = std::make_shared<std::vector<LibrarySong>>(*m_songs);
                songs->push_back(std::move(loaded));
                m_songs = std::move(songs);
                emit songsChanged();
            }
            m_selection->select(als);
        });
    return true;
}

// Calls do not nest: after two with true, one with false ends the busy state. The pass hears of
// the batch before the signal, and a pending pass starts only once the flag is down and the signal
// sent. `batchEnded` lowers the flag itself and does not come through here.
void SongLibraryModel::setWorking(bool on)
{
    if (m_working == on) return;
    m_working = on;
    if (on) m_pass->batchStarted();
    emit workingChanged(on);
    if (!on) m_pass->startPending();
}

// ---- Figures ------------------------------------------------------------------------------

int64_t SongLibraryModel::setsParsed() const { return m_impl->setsParsed.load(); }

// Also 0 while a watcher is still starting on its worker.
int64_t SongLibraryModel::watchCount() const { return m_impl->watcher ? m_impl->watcher->watchCount() : 0; }

double SongLibraryModel::watchStartSeconds() const { return m_impl->watchStartSeconds; }

int64_t SongLibraryModel::folderChangesHeard() const { return m_impl->folderChangesHeard; }

}  // namespace kestrova
