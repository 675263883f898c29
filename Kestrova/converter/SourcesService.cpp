// Source folders, zipped downloads and the jobs made from what they hold; the rescan of the
// remembered folders and the folder choosers.
#include "converter/SourcesService.h"

#include "foundation/Text.h"
#include "foundation/Trash.h"
#include "library/LibraryScanner.h"
#include "converter/JobListService.h"
#include "osc/OscService.h"
#include "defaults/PlacesService.h"
#include "defaults/SettingsService.h"
#include "converter/SourceFoldersService.h"
#include "converter/SourceScan.h"
#include "common/OffMainThread.h"
#include "sources/DownloadFacts.h"
#include "sources/DownloadNaming.h"
#include "sources/KeptSets.h"

#include <QThreadPool>

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

namespace kestrova {

namespace fs = std::filesystem;
namespace Scanner = selvy::LibraryScanner;

namespace {

// A path ending in a separator has an empty file name, so the name is taken from its parent:
// "/music/set/" gives "set" in curly quotes.
std::string quotedName(const fs::path& folder)
{
    fs::path path = folder;
    if (!path.has_filename()) path = path.parent_path();
    return "\u201c" + path.filename().string() + "\u201d";
}

// The caller passes whole endings, spaces included, so verbs can change along with the noun. Zero
// takes the plural.
std::string plural(size_t count, std::string_view singular, std::string_view pluralForm)
{
    return std::string(count == 1 ? singular : pluralForm);
}

bool samePath(const fs::path& a, const fs::path& b) { return standardFolder(a) == standardFolder(b); }

/// The songs of a source folder and of the folders its zips were extracted into before, each
/// set once; the zips not yet extracted go to `pending` when given.
ScanResult scanWithExtractedZips(const fs::path& folder, const selvy::CancelToken& stop, std::vector<DownloadZip>* pending)
{
    std::vector<DownloadZip> extracted;
    for (DownloadZip& zip : findDownloadZips(folder)) {
        // With an error code, a destination that cannot be checked counts as absent instead of
        // throwing, so its zip lands among the pending ones.
        std::error_code existsError;
        if (fs::exists(zip.destination, existsError))
            extracted.push_back(std::move(zip));
        else if (pending)
            pending->push_back(std::move(zip));
    }
    // The folder's own songs come first, so when a set turns up again under an extracted zip, the
    // entry from this scan is the one kept.
    ScanResult scan = scanSourceFolder(folder);
    for (const DownloadZip& zip : extracted) {
        if (stop.cancelled()) break;
        ScanResult more = scanSourceFolder(zip.destination);
        scan.foundSets = scan.foundSets || more.foundSets;
        for (auto& song : more.songs) {
            // The set file alone decides whether two songs are the same; the song folder is not
            // compared.
            const bool listed = std::any_of(scan.songs.begin(), scan.songs.end(), [&](const auto& known) { return known.second == song.second; });
            if (!listed) scan.songs.push_back(std::move(song));
        }
    }
    return scan;
}

}  // namespace

// What one background read brings back to the main thread: filled on the file queue, then moved
// into `applySourceRead`. `downloads` holds the reads of `scan.songs`, in the same order.
// `stemFolders` is filled only when the scan found neither a song nor a set.
struct SourcesService::SourceRead {
    bool notFolder = false;
    ScanResult scan{};
    std::vector<DownloadRead> downloads{};
    bool noStemFolders = false;
    std::vector<std::pair<fs::path, StemFolder>> stemFolders{};
    std::vector<DownloadZip> pendingZips{};
    int64_t pendingBytes = 0;
    /// The read ended early because the app was quitting; nothing of it is listed.
    bool stopped = false;
    /// The songs the folder holds, when the read lists only some of them (an unzip's).
    std::optional<size_t> songsInFolder{};
};

// Work on the file queue gets copies of the context's parts, the destination and the cancel token,
// and a share of the kept sets. It never reaches into this object from the other thread; only the
// answers do, on their return.
SourcesService::SourcesService(Lists lists, QThreadPool& fileWork, BuildContext context, std::shared_ptr<selvy::sources::KeptSets> kept,
                               selvy::CancelToken quitting, FolderChoosers choosers, QObject* parent)
    : QObject(parent), m_jobs(lists.jobs), m_folders(lists.folders), m_settings(lists.settings), m_osc(lists.osc), m_places(lists.places),
      m_fileWork(fileWork), m_context(std::move(context)), m_keptSets(std::move(kept)), m_quitting(std::move(quitting)),
      m_choosers(std::move(choosers))
{
    // A scan still on its way belongs to the list just cleared: it must not refill the new one.
    connect(&m_jobs, &JobListService::listCleared, this, [this] { ++m_listGeneration; });
}

SourcesService::~SourcesService() = default;

void SourcesService::setScanningInput(bool on)
{
    // Overlapping scans each ask for the same state; listeners hear only of a real change.
    if (m_scanningInput == on) return;
    m_scanningInput = on;
    emit scanningInputChanged(on);
}

void SourcesService::setZipPrompt(std::optional<ZipPrompt> prompt)
{
    // A new offer is news even when it equals the last one.
    m_zipPrompt = std::move(prompt);
    emit zipPromptChanged(m_zipPrompt);
}

// --- Source folders ---------------------------------------------------------------------------

uint64_t SourcesService::beginScan(const fs::path& folder)
{
    const uint64_t ticket = ++m_nextScanTicket;
    // Only the newest ticket is kept for a folder, under its normalised path, so two spellings
    // share one entry. An empty folder gets no entry: it is counted as running but replaces no
    // other scan.
    if (!folder.empty()) m_folderScans[standardFolder(folder)] = ticket;
    ++m_scansRunning;
    setScanningInput(true);
    return ticket;
}

// Closes what `beginScan` opened and tells whether the result may still be applied. It must run
// once for each `beginScan`, even when the result will be dropped, or the scanning state would
// stay on. The answers therefore call it before they test anything else.
bool SourcesService::endScan(const fs::path& folder, uint64_t ticket, uint64_t generation)
{
    // The state goes off only when the last of several overlapping scans ends.
    if (--m_scansRunning <= 0) {
        m_scansRunning = 0;
        setScanningInput(false);
    }
    bool newest = true;
    if (!folder.empty()) {
        const auto found = m_folderScans.find(standardFolder(folder));
        // With tickets 4 and 5 given for one folder, the entry holds 5. Scan 4 ends as not the
        // newest and leaves the entry alone; scan 5 matches and erases it. Should 5 end first, 4
        // finds no entry and is dropped as well.
        newest = found != m_folderScans.end() && found->second == ticket;
        if (newest) m_folderScans.erase(found);
    }
    // A clear of the job list raises the generation, so a scan begun before it fails here even
    // with the newest ticket.
    return newest && generation == m_listGeneration;
}

// Fills the rest of `read` from its `scan`, which must be complete by now. Runs on the file queue
// and writes only to `read` and, through the download reads, to `kept`.
void SourcesService::readScanned(const fs::path& folder, SourceRead& read, const selvy::Environment& environment,
                                 const std::optional<fs::path>& destination, selvy::sources::KeptSets* kept,
                                 const selvy::CancelToken& stop)
{
    // Each download's read opens its set and its stems; a quit waits for one at most.
    for (const auto& [songFolder, setFile] : read.scan.songs) {
        // The assignment in the condition is meant: it records the quit and leaves at once. A quit
        // after the last song does not set it here, since nothing was skipped.
        if ((read.stopped = stop.cancelled())) return;
        read.downloads.push_back(SourceReads::readDownload(songFolder, setFile, environment, destination, kept));
    }
    // Stem folders are a fallback. A folder holding sets without usable stems is not searched for
    // them, because `applySourceRead` has a message of its own for that case.
    if (!read.scan.songs.empty() || read.scan.foundSets) return;
    const std::vector<fs::path> folders = stemFolders(folder);
    read.noStemFolders = folders.empty();
    for (const fs::path& stems : folders) {
        if ((read.stopped = stop.cancelled())) return;
        read.stemFolders.emplace_back(stems, SourceReads::readStemFolder(stems, environment, destination));
    }
}

// The first part only reads into a `SourceRead`. Jobs, status and zip prompt are touched in the
// second part, once `endScan` has said that the result still counts.
void SourcesService::addSourceFolder(const fs::path& folder)
{
    // Even whether the path is a folder is asked on the file queue; a path that is none ends
    // the scan without a word, the status back as it was.
    if (m_quitting.cancelled()) return;
    const uint64_t ticket = beginScan(folder);
    // Taken before the "Reading" text replaces it, so a path that is no folder can put it back.
    std::string before = m_jobs.status();
    const std::string reading = "Reading " + quotedName(folder) + "\u2026";
    m_jobs.setStatus(reading);
    // The file queue keeps the scan behind any draft deletion already asked for, so a song
    // removed a moment ago never comes back with its old edits.
    runOffMainThread(
        this, m_fileWork,
        [folder, environment = m_context.environment, lookup = m_context.lookup, destination = m_settings.destination(),
         kept = m_keptSets, stop = m_quitting]() mutable {
            // The library is looked up within the task and written to the task's own copy of the
            // environment; the shared context stays unchanged.
            environment.userLibrary = lookup.find();
            SourceRead read;
            std::error_code error;
            if (!fs::is_directory(folder, error)) {
                read.notFolder = true;
                return read;
            }
            read.scan = scanWithExtractedZips(folder, stop, &read.pendingZips);
            for (const DownloadZip& zip : read.pendingZips) read.pendingBytes += zipFileSize(zip.zip);
            readScanned(folder, read, environment, destination, kept.get(), stop);
            return read;
        },
        [this, folder, ticket, generation = m_listGeneration, before = std::move(before), reading](SourceRead read) {
            if (!endScan(folder, ticket, generation) || read.stopped) return;
            if (read.notFolder) {
                // Another action may have written its own status while the scan ran; only the text
                // set by this scan is taken back.
                if (m_jobs.status() == reading) m_jobs.setStatus(before);
                return;
            }
            // The zips, their size and the song test are taken out first, because `read` is moved
            // away by `applySourceRead` below.
            std::vector<DownloadZip> pending = std::move(read.pendingZips);
            const int64_t bytes = read.pendingBytes;
            const bool noSongs = read.scan.songs.empty();
            applySourceRead(folder, std::move(read));
            if (pending.empty()) return;
            ZipPrompt prompt;
            prompt.folder = folder;
            prompt.bytes = bytes;
            prompt.zips = std::move(pending);
            // `applySourceRead` has already written a status. When songs were found, that message
            // stays and the prompt alone tells of the zips; otherwise this one replaces it.
            if (noSongs) {
                const size_t count = prompt.zips.size();
                // The endings carry the verb: one zip reads "1 MultiTracks download is still
                // zipped", three read "3 MultiTracks downloads are still zipped".
                m_jobs.setStatus(std::to_string(count) + " MultiTracks download" + plural(count, " is", "s are") +
                          " still zipped in " + quotedName(folder) + ".");
            }
            setZipPrompt(std::move(prompt));
        });
}

// Picks the first outcome that fits: songs, sets without stems, nothing at all, or stem folders.
// Only the first remembers the source folder. Each writes a status, which callers may extend or
// replace afterwards.
void SourcesService::applySourceRead(const fs::path& folder, SourceRead read)
{
    const std::string name = quotedName(folder);
    if (!read.scan.songs.empty()) {
        m_folders.remember(folder);
        for (DownloadRead& download : read.downloads) addMultiTracksDownload(std::move(download));
        // This counts the songs the folder holds, not the jobs added: sets already in the list are
        // skipped by `addMultiTracksDownload` but still counted here.
        const size_t count = read.songsInFolder.value_or(read.scan.songs.size());
        m_jobs.setStatus("Found " + std::to_string(count) + plural(count, " song", " songs") + " in " + name +
                  ": set the artist for each, then Convert.");
        return;
    }
    if (read.scan.foundSets) {
        m_jobs.setStatus("Found Ableton sets but no MultiTracks stems in " + name +
                  ": expected a \u201cMultiTracks\u201d folder next to \u201cMultiTrack.als\u201d.");
        return;
    }
    if (read.noStemFolders) {
        m_jobs.setStatus("No MultiTracks downloads found in " + name + ".");
        return;
    }
    const size_t count = read.stemFolders.size();
    // A single stem folder opens its editor and keeps the status that `addStemFolder` wrote. With
    // several, no editor opens and the summary below replaces their separate messages.
    for (auto& [stems, stemRead] : read.stemFolders) addStemFolder(stems, std::move(stemRead), count == 1);
    if (count > 1)
        m_jobs.setStatus("Added " + std::to_string(count) + " new songs from " + name + ": open each one's Song Editor to set it up.");
}

// --- Zipped downloads -------------------------------------------------------------------------

void SourcesService::dismissZipPrompt()
{
    if (m_zipPrompt) setZipPrompt(std::nullopt);
}

void SourcesService::resolveZipPrompt(bool moveToTrash)
{
    if (!m_zipPrompt) return;
    // Moved out before the prompt is cleared, since clearing it would destroy the list of zips
    // still needed for the unzip.
    ZipPrompt prompt = std::move(*m_zipPrompt);
    setZipPrompt(std::nullopt);
    unzipDownloads(std::move(prompt), moveToTrash);
}

// Unzips one archive after another on the file queue, reads the songs they gave, and lists them
// like a scan's. A refused archive does not hold up the rest; its reason is collected for the
// status.
void SourcesService::unzipDownloads(ZipPrompt prompt, bool moveToTrash)
{
    if (m_quitting.cancelled()) return;
    // An unzip is no new scan of its folder: a scan of the same folder meanwhile leaves it be.
    const uint64_t ticket = beginScan({});
    const size_t count = prompt.zips.size();
    m_jobs.setStatus("Unzipping " + std::to_string(count) + plural(count, " download", " downloads") + "\u2026");
    // `producedSongs` counts zips that gave at least one song, not the songs: a zip holding three
    // adds one. `moved` counts those of them that went to the Trash, so it is never the larger.
    struct Unzipped {
        SourceRead read;
        size_t producedSongs = 0;
        size_t moved = 0;
        std::vector<std::string> refusals;
    };
    runOffMainThread(
        this, m_fileWork,
        [zips = prompt.zips, folder = prompt.folder, moveToTrash, environment = m_context.environment, lookup = m_context.lookup,
         destination = m_settings.destination(), kept = m_keptSets, stop = m_quitting]() mutable {
            environment.userLibrary = lookup.find();
            Unzipped result;
            for (const DownloadZip& zip : zips) {
                // A quit between entries takes back the zip's half-made folder; the zip stays.
                if ((result.read.stopped = stop.cancelled())) return result;
                // A value returned here is the reason for a refusal; none means the archive was
                // unpacked.
                if (auto refusal = unzipDownload(zip.zip, zip.destination, {}, selvy::Progress{nullptr, stop})) {
                    result.refusals.push_back(std::move(*refusal));
                    continue;
                }
                ScanResult scan = scanSourceFolder(zip.destination);
                if (!scan.songs.empty()) {
                    ++result.producedSongs;
                    // Only a zip whose folder now holds a song may go; one that can't be moved stays.
                    if (moveToTrash && selvy::Trash::moveToTrash(zip.zip).moved) ++result.moved;
                }
                // Gathered over all the zips, so that sets without stems in any one of them can
                // still be reported when no zip gave a song.
                result.read.scan.foundSets = result.read.scan.foundSets || scan.foundSets;
                for (auto& song : scan.songs) result.read.scan.songs.push_back(std::move(song));
            }
            // The status counts the folder's songs, those found before the unzip too: "Found 2
            // songs" after a second one was unzipped beside the first. Only the unzipped ones
            // are read and listed here.
            if (!result.read.scan.songs.empty() && !stop.cancelled())
                result.read.songsInFolder = std::max(result.read.scan.songs.size(), scanWithExtractedZips(folder, stop, nullptr).songs.size());
            // When the zips gave neither songs nor sets, this looks for stem folders in the whole
            // source folder, as a plain scan would.
            readScanned(folder, result.read, environment, destination, kept.get(), stop);
            return result;
        },
        [this, folder = prompt.folder, count, ticket, generation = m_listGeneration](Unzipped result) {
            // The empty folder matches the one given to `beginScan`, so no other scan can outdate
            // this result; only a cleared list or a quit drops it.
            if (!endScan({}, ticket, generation) || result.read.stopped) return;
            applySourceRead(folder, std::move(result.read));
            // `applySourceRead` has just set this status; the outcome of the zips is added behind
            // it.
            std::string text = m_jobs.status();
            // Of five zips with three giving songs, two remain: "2 zips didn't unzip into a song
            // and were left alone." Refused archives are among them, and their reasons follow at
            // the end.
            const size_t remainder = count - result.producedSongs;
            if (remainder > 0)
                text += " " + std::to_string(remainder) + plural(remainder, " zip", " zips") +
                        " didn't unzip into a song and " + plural(remainder, "was", "were") + " left alone.";
            if (result.moved > 0)
                text += " Moved " + std::to_string(result.moved) + plural(result.moved, " zip", " zips") + " to the Trash.";
            // A refused archive says which entry was refused, so the user knows why it was left.
            for (const std::string& refusal : result.refusals) text += " " + refusal;
            m_jobs.setStatus(std::move(text));
        });
}

// --- Jobs from downloads and stem folders ------------------------------------------------------

bool SourcesService::isAlreadyConverted(const fs::path& songFolder, const fs::path& setFile) const
{
    // Asks on the calling thread and waits for the answer, unlike the scans.
    return SourceReads::isAlreadyConverted(songFolder, setFile, m_context.withUserLibrary(), m_settings.destination());
}

void SourcesService::addMultiTracksDownload(const fs::path& songFolder, const fs::path& setFile)
{
    // Checked before the read, which runs on the calling thread, so that a listed set is not
    // opened for nothing. The other overload checks again, because its reads can come from the
    // file queue after the set was listed by other means.
    if (m_jobs.listsSet(setFile)) return;
    addMultiTracksDownload(SourceReads::readDownload(songFolder, setFile, m_context.withUserLibrary(), m_settings.destination(), m_keptSets.get()));
}

// Makes one job from a finished read. It ends as a done entry when the library has the song, as
// the resumed draft when there is one, and otherwise as a new job filled from the download's facts
// and the names of its folder and set.
void SourcesService::addMultiTracksDownload(DownloadRead read)
{
    const fs::path& songFolder = read.songFolder;
    const fs::path& setFile = read.setFile;
    if (m_jobs.listsSet(setFile)) return;

    const Scanner::ParsedName naming = selvy::sources::downloadNaming(songFolder, setFile);
    ConvertJob job;
    job.sourceFolder = songFolder;
    job.alsURL = setFile;
    // Without a title in the names, the folder's own name serves. Normalising first matters for
    // "/music/Song/", whose file name would otherwise be empty.
    job.meta.title = naming.title.empty() ? standardFolder(songFolder).filename().string() : naming.title;
    job.meta.key = selvy::sources::canonicalKey(naming.key);
    job.meta.bpm = selvy::sources::tempoOf(naming.bpm);
    job.osc = m_osc.oscCommand();

    // The song is still listed, marked done. It gets no stems or sections, since `readDownload`
    // stops before reading them in this case.
    if (read.alreadyConverted) {
        job.alreadyConverted = true;
        job.status = ConvertJob::Status::done;
        job.detail = "Already converted";
        job.loaded = true;
        m_jobs.append(std::move(job));
        return;
    }
    if (read.draft) {
        // The draft goes in as it was saved; the job begun above from the names is dropped.
        m_jobs.append(std::move(*read.draft), true);
        return;
    }

    if (!read.multiTracksSet) job.detail = "May not be a MultiTracks download, will try anyway.";
    job.stems = std::move(read.stems);
    for (const std::string& stem : job.stems)
        if (read.unpitched.count(stem)) job.noShift.insert(stem);
    job.trackRenames = m_places.autoTrackRenames(job.stems);
    // One call gives both the returns and the tracks' routing to them, so the two always come from
    // the same stems.
    std::tie(job.returns, job.trackReturns) = m_places.returnRoutingForStems(job.stems);
    job.sectionNames = std::move(read.sectionNames);
    job.sectionBeats = std::move(read.sectionBeats);
    // Gives each section name a note of its own at the same index, empty to begin with.
    job.sectionNotes.resize(job.sectionNames.size());

    // A time signature in the names wins over the one read from the set. Its slash becomes the
    // colon used in jobs, so "6/8" is kept as "6:8". When neither source has one, the job keeps
    // its default.
    if (!naming.timesig.empty()) {
        job.meta.timeSig = naming.timesig;
        std::replace(job.meta.timeSig.begin(), job.meta.timeSig.end(), '/', ':');
    } else if (read.timeSig && !read.timeSig->empty()) {
        job.meta.timeSig = *read.timeSig;
    }
    job.loaded = true;
    m_jobs.append(std::move(job));
}

// Reads the folder on the file queue and adds it on return, opening its editor. It takes no scan
// ticket, so the scanning state does not change.
void SourcesService::createSongFromFolder(const fs::path& folder)
{
    runOffMainThread(
        this, m_fileWork,
        [folder, environment = m_context.environment, lookup = m_context.lookup, destination = m_settings.destination()]() mutable {
            environment.userLibrary = lookup.find();
            return SourceReads::readStemFolder(folder, environment, destination);
        },
        [this, folder](StemFolder read) { addStemFolder(folder, std::move(read), true); });
}

void SourcesService::addStemFolder(const fs::path& folder, bool openEditor)
{
    // This overload reads the folder on the calling thread before adding it.
    addStemFolder(folder, SourceReads::readStemFolder(folder, m_context.withUserLibrary(), m_settings.destination()), openEditor);
}

// The cases are tried in order: no audio, already listed, already in the library, a draft to
// resume, a new song. Each ends with its own status, and only a song in the library or a folder
// without audio ignores `openEditor`.
void SourcesService::addStemFolder(const fs::path& folder, StemFolder read, bool openEditor)
{
    const std::string name = quotedName(folder);
    // Refers into `read`, so `read.stems` must stay in place; the new job below takes a copy.
    const std::vector<std::string>& stems = read.stems;
    if (stems.empty()) {
        m_jobs.setStatus("No audio files (wav/aif/m4a/mp3\u2026) found in " + name + ".");
        return;
    }
    // Compares source folders in normal form, so another spelling of the path, or a job made from
    // a download in the same folder, counts as listed.
    const auto listed = std::find_if(m_jobs.list().begin(), m_jobs.list().end(),
                                     [&](const ConvertJob& job) { return samePath(job.sourceFolder, folder); });
    if (listed != m_jobs.list().end()) {
        m_jobs.setStatus("\u201c" + listed->meta.title + "\u201d is already in the list.");
        if (openEditor) m_jobs.setOpenEditorForJobID(listed->id);
        return;
    }
    ConvertJob job;
    job.sourceFolder = folder;
    // The folder also stands in for the set file. `readStemFolder` uses the same pair for its
    // library and draft checks, so the two places must agree.
    job.alsURL = folder;
    // Only the title comes from the folder; the rest are starting values for the user to change in
    // the Song Editor.
    job.meta = Meta{standardFolder(folder).filename().string(), "", "", 120, "4:4"};
    job.isManual = true;
    job.loaded = true;
    // A folder of stems built before carries its signature in the song library too; building
    // it again on every run would make a second copy of the song.
    if (read.alreadyConverted) {
        job.alreadyConverted = true;
        job.status = ConvertJob::Status::done;
        job.detail = "Already converted";
        const std::string title = job.meta.title;
        m_jobs.append(std::move(job));
        m_jobs.setStatus("\u201c" + title + "\u201d is already in the song library.");
        return;
    }
    if (std::optional<ConvertJob>& draft = read.draft) {
        // Id and title are copied first, because the draft is moved into the list before the
        // status and the editor need them.
        const selvy::Uuid id = draft->id;
        const std::string title = draft->meta.title;
        m_jobs.append(std::move(*draft), true);
        m_jobs.setStatus("Resumed your in-progress edits for \u201c" + title + "\u201d.");
        if (openEditor) m_jobs.setOpenEditorForJobID(id);
        return;
    }
    job.osc = m_osc.oscCommand();
    job.stems = stems;
    for (const std::string& stem : stems)
        if (read.unpitched.count(stem)) job.noShift.insert(stem);
    job.trackRenames = m_places.autoTrackRenames(job.stems);
    std::tie(job.returns, job.trackReturns) = m_places.returnRoutingForStems(job.stems);
    const selvy::Uuid id = job.id;
    const std::string title = job.meta.title;
    m_jobs.append(std::move(job));
    m_jobs.setStatus("Added \u201c" + title + "\u201d: set the tempo, key, and sections in the Song Editor, then Convert.");
    // Asked for only after the append, so the id already belongs to a listed job when the editor
    // request goes out.
    if (openEditor) m_jobs.setOpenEditorForJobID(id);
}

// --- Rescans and folder choosers ---------------------------------------------------------------

void SourcesService::rescanSources()
{
    // Only downloads: zips and folders of plain stems are left to an explicit add. The songs
    // already listed are not read again.
    std::set<fs::path> listed;
    // Taken on the main thread, so the task works from a fixed copy and never reads the live job
    // list.
    for (const ConvertJob& each : m_jobs.list()) listed.insert(each.alsURL);
    runOffMainThread(
        this, m_fileWork,
        [folders = m_folders.scannedFolders(), listed = std::move(listed), environment = m_context.environment, lookup = m_context.lookup,
         destination = m_settings.destination(), kept = m_keptSets]() mutable {
            environment.userLibrary = lookup.find();
            std::vector<DownloadRead> downloads;
            for (const fs::path& folder : folders)
                for (const auto& [songFolder, setFile] : scanSourceFolder(folder).songs)
                    if (!listed.count(setFile)) downloads.push_back(SourceReads::readDownload(songFolder, setFile, environment, destination, kept.get()));
            return downloads;
        },
        [this, generation = m_listGeneration](std::vector<DownloadRead> downloads) {
            // A clear during the read makes its result stale. Rescans take no ticket, so the
            // generation is the only test.
            if (generation != m_listGeneration) return;
            const size_t before = m_jobs.list().size();
            for (DownloadRead& download : downloads) addMultiTracksDownload(std::move(download));
            // Measured by how much the list grew, since `addMultiTracksDownload` skips sets listed
            // in the meantime. Four reads, one of them listed by now, take a list of 12 to 15 and
            // give "Found 3 new songs."
            const size_t found = m_jobs.list().size() - before;
            m_jobs.setStatus(found == 0 ? "No new songs found." : "Found " + std::to_string(found) + " new song" + (found == 1 ? "." : "s."));
        });
}

void SourcesService::chooseSourceFolder()
{
    if (!m_choosers.chooseFolder) return;
    std::optional<fs::path> start;
    const auto& scanned = m_folders.scannedFolders();
    const auto& restored = m_folders.restoredSourceFolders();
    // Starts beside the last scanned folder, or the last restored one if none was scanned.
    // Normalising drops a trailing separator; without that, the parent of "/music/a/" would be
    // "/music/a" itself.
    if (!scanned.empty()) start = standardFolder(scanned.back()).parent_path();
    else if (!restored.empty()) start = standardFolder(restored.back()).parent_path();
    const auto chosen = m_choosers.chooseFolder("Choose the folder that contains your MultiTracks downloads", start);
    // The scan itself ignores a choice that is no folder, and asks off the main thread.
    if (chosen) addSourceFolder(*chosen);
}

void SourcesService::chooseStemFolder()
{
    if (!m_choosers.chooseFolder) return;
    if (const auto chosen = m_choosers.chooseFolder("Choose a folder of stems (audio files) to build a song from", std::nullopt))
        createSongFromFolder(*chosen);
}

void SourcesService::chooseLibraryFolder()
{
    std::optional<fs::path> chosen;
    // The general chooser comes first and the library's own chooser is used only without it. With
    // neither set, nothing is chosen.
    if (m_choosers.chooseFolder)
        chosen = m_choosers.chooseFolder("Choose your song library folder (where converted songs are saved)", std::nullopt);
    else if (m_choosers.chooseLibraryFolder)
        chosen = m_choosers.chooseLibraryFolder();
    // A cancelled choice leaves the current destination in place instead of clearing it.
    if (chosen) m_settings.setDestination(std::move(chosen));
}

void SourcesService::chooseAbleSetFolder()
{
    if (!m_choosers.chooseFolder) return;
    // As with the library folder, cancelling keeps the AbleSet folder set before.
    if (auto chosen = m_choosers.chooseFolder("Choose the AbleSet folder to copy into each converted song", std::nullopt))
        m_settings.setAbleSetTemplate(std::move(chosen));
}

}  // namespace kestrova
