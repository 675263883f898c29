/*
 * Opens the app's secondary windows by string id, holding one slot per id and building a window
 * only when its slot is empty or hidden. Each window is given the model's services it works with,
 * gathered once as the shell is made. The lyrics sheet also needs a target, so timeLyrics records
 * the song and lane before openWindow leads to the code that reads them. Previews share one mix
 * cache and one peaks reader, held by shared pointers so that background work can outlast the
 * shell.
 */
#include "shell/views/AppShell.h"

#include "songlibrary/SongLibraryModel.h"
#include "shell/ConverterModel.h"

#include "SelvyUI/AccessiblePopups.h"
#include "SelvyUI/WaveformPeaks.h"
#include "shell/views/AboutWindow.h"
#include "shell/views/AppUpdater.h"
#include "cliplibrary/views/CommandLibrarySheet.h"
#include "defaults/views/DefaultsListSheet.h"
#include "shell/views/FileManagerReveal.h"
#include "shell/views/MainWindow.h"
#include "osc/views/OSCLibraryWindow.h"
#include "settings/views/SettingsWindow.h"
#include "songlibrary/views/SongLibraryPreviews.h"
#include "editor/views/SongEditorWindow.h"
#include "lyrics/views/LyricsTimingSheet.h"
#include "importer/StemLocator.h"
#include "lyrics/LyricsTimingController.h"
#include "settings/PreviewCacheSection.h"
#include "common/OffMainThread.h"
#include "preview/MixCache.h"
#include "preview/PreviewCache.h"
#include "preview/SampleCache.h"
#include "preview/output/SinkOutput.h"

#include <QThreadPool>

namespace kestrova {

// The list is positional, so its order must follow the members of AppServices. The Song Library
// goes in as a function because the model makes it on first use; that function refers to the
// model, which must therefore outlive the result. The worker environment is taken once, here, with
// its User Library still empty.
AppServices appServicesOf(ConverterModel& model)
{
    return {model.jobs(),
            model.drafts(),
            model.edits(),
            model.sources(),
            model.sourceFolders(),
            model.settings(),
            model.places(),
            model.convertRun(),
            model.osc(),
            model.soundLibrary(),
            model.clickSounds(),
            model.templatePads(),
            model.songChoices(),
            model.guideTestSet(),
            model.laneDefaults(),
            [&model]() -> SongLibraryModel& { return model.songLibrary(); },
            model.fileWork(),
            model.workers(),
            model.backgroundWork(),
            model.libraryLookup(),
            model.workerEnvironment()};
}

// Fills in a copy, so the stored environment keeps its empty User Library and each call looks the
// folder up again. The lookup asks the file system.
selvy::Environment AppServices::buildEnvironment() const
{
    selvy::Environment environment = workerEnvironment;
    environment.userLibrary = libraryLookup.find();
    return environment;
}

// Positional like appServicesOf: a member added or moved in SongEditorServices has to be matched
// here. The sources, source folders, guide test set and Song Library are not passed on to the
// editor.
SongEditorServices songEditorServicesOf(const AppServices& services)
{
    return {services.jobs,        services.drafts,         services.edits,        services.convertRun,
            services.settings,    services.places,         services.osc,          services.soundLibrary,
            services.clickSounds, services.templatePads,   services.songChoices,  services.laneDefaults,
            services.fileWork,    services.workers,        services.backgroundWork, services.libraryLookup,
            services.workerEnvironment};
}

AppShell::AppShell(ConverterModel& model, selvy::UserDefaults& defaults, std::filesystem::path supportRoot, QObject* parent)
    : QObject(parent), m_model(model), m_services(appServicesOf(model)), m_defaults(defaults), m_supportRoot(std::move(supportRoot)), m_updater(new AppUpdater(this)),
      m_peaks(std::make_shared<selvy::ui::WaveformPeaks>(m_supportRoot))
{
    // Open menus are windows a screen reader can walk to, not only follow focus into.
    selvy::ui::exposeOpenPopups();
    // Called for its effect: the next statement copies m_mixCache, which would still be null
    // without it. That statement also makes the Song Library, so it exists from the shell's
    // construction on.
    mixCache();
    connectSongLibraryPreviews(m_model.songLibrary(), {m_peaks, m_mixCache, &m_defaults, &m_model.backgroundWork()});
}

// Windows go here, while the services and defaults they refer to are still in place. A window
// already closed and deleted has left its QPointer null, and deleting null does nothing.
AppShell::~AppShell()
{
    for (auto& [id, window] : m_windows) delete window.data();
}

MainWindowServices AppShell::mainWindowServices()
{
    return {m_services.jobs,   m_services.sources,    m_services.sourceFolders, m_services.settings,
            m_services.places, m_services.convertRun, m_services.songLibrary()};
}

// Each call makes another window. It gets no slot in m_windows, so `window` does not find it and
// the shell's destructor does not delete it.
MainWindow* AppShell::openMainWindow()
{
    auto* window = new MainWindow(*this, mainWindowServices());
    window->show();
    return window;
}

// Only constructs: showing, naming and delete-on-close are left to openWindow. An unknown id gives
// null, and so does "lyricsTiming" while there is no song to time.
QWidget* AppShell::makeWindow(const std::string& id)
{
    if (id == "about") return new AboutWindow;
    if (id == "oscLibrary") return new OSCLibraryWindow(m_services.osc);
    if (id == "settings") {
        SettingsWindowServices services;
        services.settings = &m_services.settings;
        services.sounds = &m_services.soundLibrary;
        services.clicks = &m_services.clickSounds;
        services.pads = &m_services.templatePads;
        services.songChoices = &m_services.songChoices;
        services.osc = &m_services.osc;
        services.guideTest = &m_services.guideTestSet;
        services.sources = &m_services.sources;
        services.defaults = &m_defaults;
        services.fileWork = &m_services.fileWork;
        services.background = &m_services.backgroundWork;
        services.asrStatus = m_asrStatus;
        services.preloadSpeechModel = m_preloadSpeech;
        services.reveal = [](const std::filesystem::path& item) { FileManagerReveal::reveal(item); };
        services.openWindow = [this](const std::string& window) { openWindow(window); };
        mixCache();
        // The section is made when this function is called, not here. It reads the support folder
        // and defaults through the shell, so the shell must still exist then; the mix cache is
        // held by the capture itself.
        services.makePreviewCache = [this, cache = m_mixCache](QObject* owner) {
            PreviewCacheSection::Services cacheServices;
            cacheServices.folders = preview::PreviewCache::cacheFolders(m_supportRoot);
            cacheServices.mixFile = [cache](const std::vector<std::filesystem::path>& stems) { return cache->mixCacheURL(stems); };
            cacheServices.render = [cache](const std::vector<std::filesystem::path>& stems) { cache->renderedMix(stems); };
            cacheServices.loadIndex = [](const std::filesystem::path& root) { return LibraryIndex::load(root); };
            cacheServices.skipWords = selvy::StemLocator::previewSkipWords(m_defaults);
            // Renders take minutes: they run on the background pool, not on the model's file queue.
            cacheServices.worker = &m_services.backgroundWork;
            return new PreviewCacheSection(m_defaults, std::move(cacheServices), owner);
        };
        return new SettingsWindow(std::move(services));
    }
    if (id == "trackNameDefaults") return new DefaultsListSheet(m_services.places);
    if (id == "customLaneDefaults") return new DefaultsListSheet(m_services.laneDefaults);
    if (id == "clipLibrary") return new CommandLibrarySheet(m_services.laneDefaults);
    if (id == "songEditor") return new SongEditorWindow(songEditorServices(), songEditorHooks());
    if (id == "lyricsTiming") return makeLyricsTimingSheet();
    return nullptr;
}

// Set these before the settings window is opened: makeWindow copies both into the window's
// services, so one already open keeps what it was given.
void AppShell::setSpeechModel(GuideASRStatus* status, std::function<void()> preload)
{
    m_asrStatus = status;
    m_preloadSpeech = std::move(preload);
}

QWidget* AppShell::timeLyrics(const selvy::Uuid& jobID, int lane)
{
    if (!m_services.jobs.job(jobID)) return nullptr;
    const std::pair<selvy::Uuid, int> target{jobID, lane};
    // The sheet is bound to its song and lane when built, so another target needs a new one. With
    // lane 0 of a song open, asking for lane 1 closes that sheet, stores the new pair and builds
    // again; asking for lane 0 only brings the open sheet forward.
    if (m_lyricsTimingTarget != target) {
        if (QWidget* open = window("lyricsTiming")) open->close();
        m_lyricsTimingTarget = target;
    }
    return openWindow("lyricsTiming");
}

QWidget* AppShell::makeLyricsTimingSheet()
{
    if (!m_lyricsTimingTarget) return nullptr;
    const auto [jobID, lane] = *m_lyricsTimingTarget;
    // Looked up again because the stored target can outlast its song: the sheet may be opened by
    // id after the song has left the list.
    const ConvertJob* job = m_services.jobs.job(jobID);
    if (!job) return nullptr;
    // The pads are those the model has read; on a first open with none read yet, the sheet's own
    // load reads them from the template on its worker, so its first click already plays them.
    // The model reads them too, so the next sheet finds them.
    if (!m_services.templatePads.clickPadsCache()) m_services.templatePads.loadClickPads();
    LyricsTimingServices services;
    // Families, pitches and mutes are copied now, on the calling thread, so the worker reads none
    // of the services for them. Choices changed later reach only the next sheet.
    services.padSetup = [readPads = m_services.templatePads.clickPadsReader(), families = m_services.clickSounds.clickPadFamilies(),
                         pitches = m_services.clickSounds.clickPitches(), mutes = job->clickMutes, lookup = m_services.libraryLookup] {
        // Finding the User Library and each pad's sample asks the file system: a worker's job.
        const std::vector<std::string> pads = readPads();
        const std::filesystem::path library = lookup.find();
        return preview::ClickLane::padSetup(pads, pitches, mutes,
                                            [&](std::string_view pad) { return preview::ClickLane::padSample(pad, families, library); });
    };
    // This sample cache belongs to the sheet's services alone and lives as long as the function
    // holding it; each new sheet starts with an empty one.
    services.samples = [cache = std::make_shared<preview::SampleCache>()](const std::filesystem::path& file) {
        return cache->samples(file, preview::PreviewMixer::rate);
    };
    services.skipWords = selvy::StemLocator::previewSkipWords(m_defaults);
    // The guarded pointer turns a write that arrives after the job list has gone into no write at
    // all.
    QPointer<JobListService> jobs(&m_services.jobs);
    services.writeLane = [jobs, jobID = jobID](int index, const SongText& written) {
        if (!jobs) return;
        jobs->updateJob(jobID, [&](ConvertJob& song) {
            // The song's lanes may have changed since the sheet opened. With two text tracks,
            // index 2 is dropped instead of writing past the end.
            if (index >= 0 && index < static_cast<int>(song.textTracks.size())) song.textTracks[static_cast<std::size_t>(index)] = written;
        });
    };
    services.defaults = &m_defaults;
    services.runInBackground = startsOn(m_services.backgroundWork);
    mixCache();
    // A mix still rendering on a worker holds the cache, so a shell that goes first leaves it whole.
    preview::PlayerServices player = preview::playerServices(*m_mixCache, m_peaks);
    player.runInBackground = startsOn(m_services.backgroundWork);
    // The original function is moved into the capture before the wrapper takes its place, so
    // `find` calls the original and not the wrapper itself. The `cache` capture is there only for
    // ownership.
    player.mixLocation = [cache = m_mixCache, find = std::move(player.mixLocation)](const preview::PlayerServices::Stems& stems) { return find(stems); };
    player.renderedMix = [cache = m_mixCache, render = std::move(player.renderedMix)](const preview::PlayerServices::Stems& stems) {
        return render(stems);
    };
    // The player reads no peaks when it is given none, so only a reader that is there is wrapped.
    if (player.peaks)
        player.peaks = [cache = m_mixCache, peaks = std::move(player.peaks)](const std::filesystem::path& file, int bins, double duration) {
            return peaks(file, bins, duration);
        };
    auto controller = std::make_unique<LyricsTimingController>(*job, lane, std::make_unique<preview::SinkOutput>(), std::move(player),
                                                               std::move(services));
    return new LyricsTimingSheet(std::move(controller), m_defaults);
}

QThreadPool& AppShell::backgroundWork() { return m_services.backgroundWork; }

// Makes the cache on first use. Code that copies m_mixCache calls this first, as the pointer is
// null until then; no lock guards the creation, so keep calls on one thread.
preview::MixCache& AppShell::mixCache()
{
    if (!m_mixCache) m_mixCache = std::make_shared<preview::MixCache>(m_supportRoot);
    return *m_mixCache;
}

SongEditorServices AppShell::songEditorServices() const { return songEditorServicesOf(m_services); }

// The two window hooks call back into the shell and are valid only while it lives, unlike the
// preRender hook, which holds just the cache.
SongEditorHooks AppShell::songEditorHooks()
{
    SongEditorHooks hooks;
    // The editor warms the preview of its song's stems; the render holds the cache, so a shell
    // that goes first leaves it whole.
    hooks.openWindow = [this](const std::string& id) { openWindow(id); };
    hooks.timeLyrics = [this](const selvy::Uuid& jobID, int lane) { timeLyrics(jobID, lane); };
    mixCache();
    hooks.preRender = [cache = m_mixCache](const std::vector<std::filesystem::path>& stems) { cache->renderedMix(stems); };
    hooks.mixCache = m_mixCache;
    hooks.peaks = m_peaks;
    return hooks;
}

// Shows the window of this id, building it if needed, and gives null when makeWindow has none to
// offer. The lookup adds a slot even for an unknown id; it stays null, which `window` reports the
// same way as no slot.
QWidget* AppShell::openWindow(const std::string& id)
{
    QPointer<QWidget>& slot = m_windows[id];
    if (slot && slot->isHidden()) {
        // A window closed in this turn of the event loop is deleted only when the loop comes back
        // to it; showing it again would hand out a window about to go, so a fresh one stands in.
        slot->deleteLater();
        // The shell loses track of the old window here, so its destructor will not free it; the
        // deferred delete does.
        slot = nullptr;
    }
    if (!slot) {
        slot = makeWindow(id);
        if (!slot) return nullptr;
        // Closing then deletes the window and clears its slot, so the next opening builds a fresh
        // one from the current state.
        slot->setAttribute(Qt::WA_DeleteOnClose);
        // The id replaces any name the window gave itself: the About window sets "aboutWindow" but
        // is called "about" once opened here.
        slot->setObjectName(QString::fromStdString(id));
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot;
}

// Never builds a window. It can still return one that was closed but not yet deleted, which is
// hidden; openWindow makes that check itself.
QWidget* AppShell::window(const std::string& id) const
{
    const auto found = m_windows.find(id);
    return found == m_windows.end() ? nullptr : found->second.data();
}

}  // namespace kestrova
