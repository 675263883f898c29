#pragma once

#include "model/ApplyEdits.h"
#include "model/BuildInputs.h"
#include "model/ConvertJob.h"
#include "model/DraftService.h"
#include "model/EditsService.h"
#include "model/JobListService.h"
#include "model/JobParts.h"
#include "model/LaneDefaultsService.h"
#include "model/OscService.h"
#include "model/PlacesService.h"
#include "model/SettingsKeys.h"
#include "model/SettingsService.h"
#include "model/detail/StoredValues.h"
#include "model/Routing.h"
#include "model/SourceFoldersService.h"
#include "model/SourceReads.h"
#include "model/SourceScan.h"
#include "foundation/Environment.h"
#include "foundation/Progress.h"
#include "liveset/ParsedSetCache.h"
#include "packs/ClickLibrary.h"
#include "packs/SoundLibrary.h"
#include "sources/DownloadFacts.h"
#include "sources/KeptSets.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace selvy {
class SoundLibraryWatcher;
class UserDefaults;
}  // namespace selvy

namespace kestrova {

class PageFetcher;
struct ConvertRun;

/// What the converter model takes from its host.
struct ConverterServices {
    /// The app's defaults domain: every "ks12." key and the User Library override.
    selvy::UserDefaults* defaults = nullptr;
    /// The companion's domain, read only: consulted for the User Library override when the
    /// app's domain names none.
    const selvy::UserDefaults* companion = nullptr;
    /// The built-in track template; empty: the installed resource.
    std::filesystem::path templateSet;
    /// Downloads OSC documentation pages; none: every page fails.
    PageFetcher* fetcher = nullptr;
    /// Decodes sample files into the preview cache at 44.1 kHz; runs on a worker thread.
    std::function<void(const std::vector<std::filesystem::path>&)> preloadSamples;
    /// Asks the user for the song library folder when none is set; none: cancelled. Used when
    /// `chooseFolder` is not given.
    std::function<std::optional<std::filesystem::path>()> chooseLibraryFolder;
    /// Shows a folder chooser with the message, starting in the folder when one is given;
    /// none: cancelled.
    std::function<std::optional<std::filesystem::path>(const std::string& message,
                                                       const std::optional<std::filesystem::path>& startIn)>
        chooseFolder;
    /// Shows a file in the file manager.
    std::function<void(const std::filesystem::path&)> reveal;
    /// Unpack the built-in guide and click packs when they are missing.
    bool installStockPacks = true;
    /// Watch the sound-library folder for changes made elsewhere.
    bool watchSoundLibrary = true;
    /// Read the template's section colours on the file queue as the model starts; off, they
    /// are read at the first `loadSectionColors`, Convert or apply.
    bool readSectionColorsAtStart = true;
    /// What songs are built in (resources, cards folder, background executor, speech engine);
    /// its User Library is replaced by the model's and its settings default to `defaults`.
    /// Must outlive the model.
    selvy::Environment environment{};
};

/// The application's one observable model: the song list and every user setting. It lives on
/// the main thread. Assigning a property stores it at once (also when the value is equal) and
/// emits `changed` only when the value changed. Long work runs on worker threads and comes
/// back to the main thread, finding jobs again by id.
class ConverterModel : public QObject {
    Q_OBJECT
public:
    /// The observable properties.
    enum class Property {
        converting, scanningInput,
        guidePackURL, didFinishInit, guideVoices, guideVoice, songVoiceOverride, timingWarningDismissed,
        clickFamilies, clickTree, cueOrder, guidePadOrder, clickPadFamilies, clickPitches, ableSetTransfer,
        guideCueGroups, soundWatcher, buildingTest,
        zipPrompt,
        clickPadsCache,
    };
    Q_ENUM(Property)

    /// A pad of the template's guide Drum Rack.
    struct GuidePadInfo {
        std::string name;
        int64_t note = 0;
        std::string sample;
        bool operator==(const GuidePadInfo&) const = default;
    };

    /// Reads every setting, runs the migrations and fills the model (the start-up sequence).
    /// `services.defaults` must be set and outlive the model.
    explicit ConverterModel(ConverterServices services, QObject* parent = nullptr);
    ~ConverterModel() override;

    // --- Services ---------------------------------------------------------------------------
    SettingsService& settings() { return m_settings; }
    const SettingsService& settings() const { return m_settings; }
    OscService& osc() { return m_osc; }
    const OscService& osc() const { return m_osc; }
    PlacesService& places() { return m_places; }
    const PlacesService& places() const { return m_places; }
    LaneDefaultsService& laneDefaults() { return m_laneDefaults; }
    const LaneDefaultsService& laneDefaults() const { return m_laneDefaults; }
    JobListService& jobs() { return m_jobList; }
    const JobListService& jobs() const { return m_jobList; }
    DraftService& drafts() { return m_drafts; }
    const DraftService& drafts() const { return m_drafts; }
    EditsService& edits() { return m_edits; }
    const EditsService& edits() const { return m_edits; }
    SourceFoldersService& sourceFolders() { return m_sourceFolders; }
    const SourceFoldersService& sourceFolders() const { return m_sourceFolders; }

    // --- Song list and run state ------------------------------------------------------------
    /// Whether a Convert run is under way.
    bool converting() const { return m_run != nullptr; }
    bool scanningInput() const { return m_scanningInput; }

    // --- Sound library ----------------------------------------------------------------------
    const std::optional<std::filesystem::path>& guidePackURL() const { return m_guidePackURL; }
    bool didFinishInit() const { return m_didFinishInit; }
    const std::vector<std::string>& guideVoices() const { return m_guideVoices; }
    const std::string& guideVoice() const { return m_guideVoice; }
    const std::map<std::string, std::string>& songVoiceOverride() const { return m_songVoiceOverride; }
    const std::map<std::string, std::string>& timingWarningDismissed() const { return m_timingWarningDismissed; }
    const std::vector<std::string>& clickFamilies() const { return m_clickFamilies; }
    const selvy::GuidePack::ClickNode& clickTree() const { return m_clickTree; }
    const std::vector<std::string>& cueOrder() const { return m_cueOrder; }
    const std::vector<std::string>& guidePadOrder() const { return m_guidePadOrder; }
    const std::map<std::string, std::string>& clickPadFamilies() const { return m_clickPadFamilies; }
    const std::map<std::string, int64_t>& clickPitches() const { return m_clickPitches; }
    const selvy::SoundLibrary::AbleSetTransfer& ableSetTransfer() const { return m_ableSetTransfer; }
    const std::vector<selvy::SoundLibrary::CueGroup>& guideCueGroups() const { return m_guideCueGroups; }
    bool buildingTest() const { return m_buildingTest; }
    bool hasSoundWatcher() const { return m_soundWatcher != nullptr; }
    void setGuidePackURL(std::optional<std::filesystem::path> folder);
    void setGuideVoice(std::string voice);
    void setSongVoiceOverride(std::map<std::string, std::string> voices);
    void setTimingWarningDismissed(std::map<std::string, std::string> warnings);
    void setCueOrder(std::vector<std::string> names);
    void setGuidePadOrder(std::vector<std::string> pads);
    void setClickPadFamilies(std::map<std::string, std::string> families);
    void setClickPitches(std::map<std::string, int64_t> pitches);
    void setAbleSetTransfer(selvy::SoundLibrary::AbleSetTransfer transfer);
    void setGuideCueGroups(std::vector<selvy::SoundLibrary::CueGroup> groups);

    /// The User Library, looked up afresh.
    std::filesystem::path userLibrary() const;
    void saveSoundLibrary();
    selvy::SoundLibrary fillSoundLibrary(selvy::SoundLibrary library) const;
    /// Offers the families of the guide pack and the User Library; once the model has started,
    /// they are read on the file queue and offered when they come back.
    void reloadGuideLibrary();
    void refreshGuideVoices(const std::optional<std::string>& preferred = std::nullopt);
    void refreshClickFamilies(bool prune);
    void warmPreviewSamples();
    void startSoundWatcher();
    void applySharedSoundLibrary(const selvy::SoundLibrary& library);
    /// Reads the installed families on the file queue; when they changed, offers them and tells
    /// `guideFamiliesChanged`.
    void guideFamiliesDidChange();
    void reinstallBundledPacks(const std::optional<std::filesystem::path>& folder);
    bool hasUserLibraryOverride() const;
    std::vector<GuidePadInfo> guidePads();
    /// Builds "Guide Cue Test.als" in the song library folder (else ~/Desktop) in the
    /// background; `done` (optional) runs on the main thread with the outcome.
    void buildGuideTestSet(std::function<void(bool)> done = {});
    /// The job's voice, else the voice remembered for its set, else `guideVoice`.
    std::string guideVoiceForJob(const ConvertJob& job) const;
    /// Cue names sorted by `cueOrder` (names not in it keep their order, after the others).
    std::vector<std::string> sortedByCueOrder(std::vector<std::string> names) const;
    const std::optional<std::vector<std::string>>& clickPadsCache() const { return m_clickPadsCache; }
    /// Fills `clickPadsCache` with the built-in template's click pads, read on a worker thread
    /// (an unreadable template gives an empty list); announced through `clickPadsCache`. `done`
    /// (optional) runs on the main thread once the cache is filled: at once when it was already.
    void loadClickPads(std::function<void()> done = {});

    // --- Source folders, zipped downloads and new jobs -------------------------------------
    /// Scans an existing folder on the file queue and turns what it holds into jobs back on the
    /// main thread; offers its zipped downloads through `zipPrompt`. Anything that is no folder
    /// is ignored. A scan whose folder was scanned again since, or whose list was cleared
    /// meanwhile, is dropped when it comes back.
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
    /// for its Song Editor through `openEditorForJobID`.
    void addStemFolder(const std::filesystem::path& folder, bool openEditor);
    /// "Create New Song…": reads the folder on the file queue, then lists it as `addStemFolder`
    /// does and asks for its Song Editor. Returns at once; the window keeps turning meanwhile.
    void createSongFromFolder(const std::filesystem::path& folder);
    /// The serial queue of the list's own file work (new songs' folders, removed songs'
    /// drafts): one after another, so a draft deleted before a folder is read is gone by then.
    QThreadPool& fileWork() { return m_fileWork; }
    /// The pool of the model's own background reads; quitting stops and joins it.
    QThreadPool& workers() { return m_workers; }
    /// Whether a card of the song library records the download's audio signature.
    bool isAlreadyConverted(const std::filesystem::path& songFolder, const std::filesystem::path& setFile) const;

    // --- List upkeep -------------------------------------------------------------------------
    /// Scans the remembered source folders again for downloads not yet listed. The folders are
    /// read on a worker thread, so a large downloads folder never stalls the window; the songs
    /// are added and the status set back on the model's thread.
    void rescanSources();
    /// The folder choosers of the main and Settings windows; a cancelled chooser changes nothing.
    void chooseSourceFolder();
    void chooseStemFolder();
    void chooseLibraryFolder();
    void chooseAbleSetFolder();

    // --- Convert ----------------------------------------------------------------------------
    /// Builds every job that is not done (only those of `only` when given) into the song
    /// library, one after another off the main thread; each job gets its status and detail
    /// and the status line a summary. One failure never stops the run.
    void convert(const std::optional<std::set<selvy::Uuid>>& only = std::nullopt);
    /// Stops the Convert run: no further song starts, and with `songInHandToo` the song being
    /// built stops where the build checks, taking back what it made. Every song is then either
    /// built or as it was, and its card says which. Nothing without a run.
    void stopConverting(bool songInHandToo);
    /// Quitting: stops the Convert run inside the song in hand, ends the scans and unzips
    /// where they next check, and waits for every worker the model started. Afterwards no
    /// thread of the model's runs, and no run or scan starts again.
    void stopAllWork();
    /// The environment songs are built in.
    selvy::Environment buildEnvironment() const;
    /// What a worker needs to find the User Library itself: the look-up asks the file system,
    /// so the scans and the convert run make it off the main thread.
    struct LibraryLookup {
        const selvy::UserDefaults* defaults = nullptr;
        const selvy::UserDefaults* companion = nullptr;
        /// The User Library `userLibrary` answers; any thread.
        std::filesystem::path find() const;
    };
    LibraryLookup libraryLookup() const { return {&m_defaults, m_services.companion}; }
    /// `buildEnvironment` with its User Library still empty, for a worker to fill with
    /// `libraryLookup().find()`.
    selvy::Environment workerEnvironment() const;
    /// Voice → upper-cased cue name → recording, filled once per voice during a run.
    using SampleMaps = std::map<std::string, std::map<std::string, std::filesystem::path>>;
    /// The cue recordings of a voice: the pack's family, overlaid with the user's imported
    /// recordings; taken from `maps` when the voice is there already, else stored into it.
    std::map<std::string, std::filesystem::path> guidePackChoice(const std::string& voice, SampleMaps& maps,
                                                                 const std::optional<std::filesystem::path>& guidePack) const;
    /// The same for a given User Library; safe on any thread.
    static std::map<std::string, std::filesystem::path> guideSamples(const std::string& voice,
                                                                    const std::optional<std::filesystem::path>& guidePack,
                                                                    const std::filesystem::path& userLibrary);
    /// The settings a run over the `ready` jobs builds with, taken now from the model alone:
    /// the guide pack unchecked, no samples and no section colours, the click pads only when
    /// the template was read before. The run's worker adds what files tell.
    ConvertSnapshot takeSnapshot(const std::vector<selvy::Uuid>& ready);

signals:
    /// A property changed value.
    void changed(kestrova::ConverterModel::Property property);
    /// The installed guide families changed on disk.
    void guideFamiliesChanged();
    /// The build of a job in the Convert run reached a step; its card's detail names it too.
    void convertStep(const selvy::Uuid& id, double fraction, const std::string& step);

private:
    /// Everything a scan of a source folder read, ready to become jobs on the main thread.
    struct SourceRead {
        bool notFolder = false;
        ScanResult scan{};
        std::vector<DownloadRead> downloads{};
        bool noStemFolders = false;
        std::vector<std::pair<std::filesystem::path, StemFolder>> stemFolders{};
        std::vector<DownloadZip> pendingZips{};
        int64_t pendingBytes = 0;
        /// The read ended early because the model was stopping; nothing of it is listed.
        bool stopped = false;
    };
    /// Reads the downloads a scan found and, when it found no sets, the folder's stem folders.
    /// Once `stop` is cancelled it reads no further download or folder and marks the read
    /// stopped.
    static void readScanned(const std::filesystem::path& folder, SourceRead& read, const selvy::Environment& environment,
                            const std::optional<std::filesystem::path>& destination, selvy::sources::KeptSets* kept = nullptr,
                            const selvy::CancelToken& stop = {});
    /// Turns what a scan read into jobs, remembers the folder when it held songs and posts the
    /// status; main thread.
    void applySourceRead(const std::filesystem::path& folder, SourceRead read);
    /// Lists a download from what `readDownload` found; main thread.
    void addMultiTracksDownload(DownloadRead read);
    /// Lists a folder of stems from what `readStemFolder` found; main thread.
    void addStemFolder(const std::filesystem::path& folder, StemFolder read, bool openEditor);
    /// Starts a scan of `folder`: its ticket, checked by `isCurrentScan` when the scan returns.
    uint64_t beginScan(const std::filesystem::path& folder);
    /// Ends a scan; answers false when its result is stale (the folder was scanned again since,
    /// or the list was cleared meanwhile) and must be dropped.
    bool endScan(const std::filesystem::path& folder, uint64_t ticket, uint64_t generation);
    template <class T>
    bool assign(T& member, T value, Property property);
    void runStartup();
    void loadPerSongMap(std::string_view key, Property property, std::map<std::string, std::string>& target);
    const std::vector<std::string>& templateClickPads();
    std::filesystem::path templateSet() const;
    void afterSoundLibraryAssignment(bool warm);
    /// The guide families offered (installed, else the pack's) and the click families; any thread.
    struct FamiliesRead {
        bool hasPack = false;
        std::string defaultFamily{};
        std::vector<std::string> voices{};
        std::vector<std::string> clickFamilies{};
        selvy::GuidePack::ClickNode clickTree{};
    };
    static FamiliesRead readFamilies(const LibraryLookup& lookup, const std::optional<std::filesystem::path>& guidePack);
    void applyGuideVoices(std::vector<std::string> voices, const std::optional<std::string>& preferred = std::nullopt);
    /// Offers the families of the pack and the User Library; none without a pack.
    void applyGuideLibrary(FamiliesRead read);
    void applyClickFamilies(std::vector<std::string> families, selvy::GuidePack::ClickNode tree, bool prune);
    void setScanningInput(bool on);
    /// Files the convert run needs before its first build: the guide pack's existence and
    /// samples, the template's click pads and section colours; read on a worker thread.
    struct RunFiles;
    /// The template is read through `templates`, once for these and for the run's builds.
    static RunFiles readRunFiles(const ConvertSnapshot& snapshot, const std::filesystem::path& userLibrary,
                                 bool needClickPads, bool needSectionColors, selvy::ParsedSetCache& templates);
    void takeRunFiles(ConvertSnapshot& snapshot, const std::vector<selvy::Uuid>& ready, RunFiles files);
    /// Writes the sound-library file with the model's fields; on the file queue once the model
    /// has started.
    void writeSoundLibrary(const selvy::SoundLibrary& fields);
    /// Copies the fields the model owns from `fields` into `library`.
    static selvy::SoundLibrary withModelFields(selvy::SoundLibrary library, const selvy::SoundLibrary& fields);
    void setZipPrompt(std::optional<ZipPrompt> prompt);
    void unzipDownloads(ZipPrompt prompt, bool moveToTrash);
    void buildNext(std::shared_ptr<ConvertRun> run);
    void convertSummary(const ConvertRun& run);

    ConverterServices m_services;
    QThreadPool m_fileWork;
    /// The model's other workers (Convert runs, applies, the guide test set): joined by the
    /// model, so none runs on after it.
    QThreadPool m_workers;
    /// Cancelled once when the app quits: the scans and unzips end where they check.
    selvy::CancelToken m_quitting;
    /// The download sets the scans read, kept for the builds that follow.
    std::shared_ptr<selvy::sources::KeptSets> m_keptSets = std::make_shared<selvy::sources::KeptSets>();
    /// The track template, read once for the model's own questions and every Convert run.
    std::shared_ptr<selvy::ParsedSetCache> m_templates = std::make_shared<selvy::ParsedSetCache>();
    selvy::UserDefaults& m_defaults;
    SettingsService m_settings;
    LaneDefaultsService m_laneDefaults;
    OscService m_osc;
    PlacesService m_places;
    JobListService m_jobList;
    DraftService m_drafts{m_jobList, m_fileWork};
    EditsService m_edits;
    SourceFoldersService m_sourceFolders{m_defaults, m_fileWork, m_jobList};

    bool m_scanningInput = false;

    std::optional<std::filesystem::path> m_guidePackURL;
    bool m_didFinishInit = false;
    std::vector<std::string> m_guideVoices;
    std::string m_guideVoice;
    std::map<std::string, std::string> m_songVoiceOverride;
    std::map<std::string, std::string> m_timingWarningDismissed;
    std::vector<std::string> m_clickFamilies;
    selvy::GuidePack::ClickNode m_clickTree;
    std::vector<std::string> m_cueOrder;
    std::vector<std::string> m_guidePadOrder;
    std::map<std::string, std::string> m_clickPadFamilies;
    std::map<std::string, int64_t> m_clickPitches;
    selvy::SoundLibrary::AbleSetTransfer m_ableSetTransfer;
    std::vector<selvy::SoundLibrary::CueGroup> m_guideCueGroups;
    std::optional<std::vector<std::string>> m_clickPadsCache;
    /// Callers waiting for the template's click pads while they are read; empty when no read runs.
    std::vector<std::function<void()>> m_clickPadsWaiting;
    bool m_clickPadsReading = false;
    std::unique_ptr<selvy::SoundLibraryWatcher> m_soundWatcher;
    bool m_applyingShared = false;
    bool m_buildingTest = false;
    std::optional<std::vector<GuidePadInfo>> m_guidePadsCache;
    /// Sound-library writes still on the file queue: the watcher's news of the file is stale
    /// until they are done.
    int m_soundLibraryWrites = 0;

    /// The Convert run under way; none between runs.
    std::shared_ptr<ConvertRun> m_run;
    std::optional<ZipPrompt> m_zipPrompt;
    /// Scans on their way: the newest ticket per folder, how many are out, and the list's
    /// generation (a clear starts a new one, so scans begun before it are dropped).
    std::map<std::filesystem::path, uint64_t> m_folderScans;
    uint64_t m_nextScanTicket = 0;
    int m_scansRunning = 0;
    uint64_t m_listGeneration = 0;
};


template <class T>
bool ConverterModel::assign(T& member, T value, Property property)
{
    const bool differs = stored::assign(member, std::move(value));
    if (differs) emit changed(property);
    return differs;
}

/// The 64-bit FNV-1a hash of the bytes.
uint64_t fnv1a64(std::string_view bytes);

}  // namespace kestrova
