#pragma once

#include "converter/ApplyEdits.h"
#include "job/BuildInputs.h"
#include "job/ConvertJob.h"
#include "converter/ConvertRunService.h"
#include "converter/DraftService.h"
#include "converter/EditsService.h"
#include "converter/JobListService.h"
#include "job/JobParts.h"
#include "defaults/LaneDefaultsService.h"
#include "osc/OscService.h"
#include "defaults/PlacesService.h"
#include "common/SettingsKeys.h"
#include "defaults/SettingsService.h"
#include "cuelibrary/ClickSoundsService.h"
#include "cuelibrary/GuideTestSetService.h"
#include "defaults/SongChoicesService.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/TemplatePads.h"
#include "common/StoredValues.h"
#include "job/Routing.h"
#include "converter/SourceFoldersService.h"
#include "converter/SourcesService.h"
#include "converter/SourceReads.h"
#include "converter/SourceScan.h"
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
class UserDefaults;
}  // namespace selvy

namespace kestrova {

class PageFetcher;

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

/// Where the app's services are made and joined: it creates each service over the host's
/// defaults and hands them out, the pools their work runs on, and the environment songs are
/// built in. It owns no state a window shows and tells nothing itself; a window or sheet
/// takes only the services it uses. Main thread.
class SongLibraryModel;

class ConverterModel : public QObject {
public:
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
    SoundLibraryService& soundLibrary() { return m_soundLibrary; }
    const SoundLibraryService& soundLibrary() const { return m_soundLibrary; }
    ClickSoundsService& clickSounds() { return m_clickSounds; }
    const ClickSoundsService& clickSounds() const { return m_clickSounds; }
    TemplatePads& templatePads() { return m_templatePads; }
    SongChoicesService& songChoices() { return m_songChoices; }
    const SongChoicesService& songChoices() const { return m_songChoices; }
    GuideTestSetService& guideTestSet() { return m_guideTestSet; }
    JobListService& jobs() { return m_jobList; }
    const JobListService& jobs() const { return m_jobList; }
    DraftService& drafts() { return m_drafts; }
    const DraftService& drafts() const { return m_drafts; }
    EditsService& edits() { return m_edits; }
    const EditsService& edits() const { return m_edits; }
    SourceFoldersService& sourceFolders() { return m_sourceFolders; }
    const SourceFoldersService& sourceFolders() const { return m_sourceFolders; }
    SourcesService& sources() { return m_sources; }
    const SourcesService& sources() const { return m_sources; }
    ConvertRunService& convertRun() { return m_convertRun; }
    const ConvertRunService& convertRun() const { return m_convertRun; }
    /// The Song Library, made over the services above on first use.
    SongLibraryModel& songLibrary();

    /// The serial queue of the list's own file work (new songs' folders, removed songs'
    /// drafts): one after another, so a draft deleted before a folder is read is gone by then.
    QThreadPool& fileWork() { return m_fileWork; }
    /// The pool of the model's own background reads; quitting stops and joins it.
    QThreadPool& workers() { return m_workers; }
    /// The pool of the windows' background work (preview renders and peaks, the sheets' reads
    /// of charts and sets, sample preloads, cache upkeep); quitting joins it.
    QThreadPool& backgroundWork() { return m_backgroundWork; }


    /// Quitting: stops the Convert run inside the song in hand, ends the scans and unzips
    /// where they next check, and waits for every worker the model started. Afterwards no
    /// thread of the model's runs, and no run or scan starts again.
    void stopAllWork();
    /// The environment songs are built in.
    selvy::Environment buildEnvironment() const;
    LibraryLookup libraryLookup() const { return {&m_defaults, m_services.companion}; }
    /// `buildEnvironment` with its User Library still empty, for a worker to fill with
    /// `libraryLookup().find()`.
    selvy::Environment workerEnvironment() const;

private:
    ConverterServices m_services;
    QThreadPool m_fileWork;
    /// The model's other workers (Convert runs, applies, the guide test set): joined by the
    /// model, so none runs on after it.
    QThreadPool m_workers;
    /// The windows' and previews' work: joined with the model's own, so no render or read
    /// delivers to a window after the app has quit.
    QThreadPool m_backgroundWork;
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
    TemplatePads m_templatePads;
    ClickSoundsService m_clickSounds;
    SongChoicesService m_songChoices;
    SoundLibraryService m_soundLibrary;
    GuideTestSetService m_guideTestSet;
    JobListService m_jobList;
    DraftService m_drafts{m_jobList, m_fileWork};
    EditsService m_edits;
    SourceFoldersService m_sourceFolders{m_defaults, m_fileWork, m_jobList};
    SourcesService m_sources;
    ConvertRunService m_convertRun;
    std::unique_ptr<SongLibraryModel> m_songLibrary;
};


/// The 64-bit FNV-1a hash of the bytes.
uint64_t fnv1a64(std::string_view bytes);

}  // namespace kestrova
