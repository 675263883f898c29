#pragma once

#include "editor/SongEditorModel.h"
#include "cuelibrary/SoundLibraryReads.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <memory>
#include <string>

#include <QWidget>

class QThreadPool;

namespace selvy {
class UserDefaults;
}
namespace selvy::ui {
class WaveformPeaks;
}
namespace kestrova::preview {
class MixCache;
}

namespace kestrova {

class AppUpdater;
class ClickSoundsService;
class ConvertRunService;
class ConverterModel;
class DraftService;
class EditsService;
class GuideTestSetService;
class JobListService;
class LaneDefaultsService;
class MainWindow;
class OscService;
class PlacesService;
class SettingsService;
class SongChoicesService;
class SongLibraryModel;
class SoundLibraryService;
class SourceFoldersService;
class SourcesService;
class TemplatePads;
struct MainWindowServices;

/// The services the shell builds its windows over; each window is handed only those it uses.
struct AppServices {
    JobListService& jobs;
    DraftService& drafts;
    EditsService& edits;
    SourcesService& sources;
    SourceFoldersService& sourceFolders;
    SettingsService& settings;
    PlacesService& places;
    ConvertRunService& convertRun;
    OscService& osc;
    SoundLibraryService& soundLibrary;
    ClickSoundsService& clickSounds;
    TemplatePads& templatePads;
    SongChoicesService& songChoices;
    GuideTestSetService& guideTestSet;
    LaneDefaultsService& laneDefaults;
    /// The Song Library, made on first use.
    std::function<SongLibraryModel&()> songLibrary;
    /// The job list's serial file queue.
    QThreadPool& fileWork;
    /// The pool of the model's own reads, detections and write-backs; the app joins it as it quits.
    QThreadPool& workers;
    /// The windows' renders and reads; the app joins it as it quits.
    QThreadPool& backgroundWork;
    /// How a worker finds the User Library.
    LibraryLookup libraryLookup;
    /// The environment songs are built in, its User Library still empty for a worker to fill
    /// with `libraryLookup.find()`.
    selvy::Environment workerEnvironment;

    /// `workerEnvironment` with its User Library found; asks the file system.
    selvy::Environment buildEnvironment() const;
};

/// The services of the app's composition root.
AppServices appServicesOf(ConverterModel& model);
/// The services a Song Editor and its tabs are built over.
SongEditorServices songEditorServicesOf(const AppServices& services);

/// The running application: its one model, the updater, the shared waveform peaks and the
/// windows opened by identifier ("about", "settings", "oscLibrary", "songEditor"), each at
/// most once. Main thread only.
class GuideASRStatus;

class AppShell : public QObject {
    Q_OBJECT
public:
    /// `defaults`: the app's settings (the model's too); `supportRoot`: where the app keeps
    /// caches (the peaks folders go under it). Both must outlive the shell. The windows are
    /// built over the model's services; the model itself goes only to the Song Editor.
    AppShell(ConverterModel& model, selvy::UserDefaults& defaults, std::filesystem::path supportRoot, QObject* parent = nullptr);
    ~AppShell() override;

    const AppServices& services() const { return m_services; }
    AppUpdater& updater() { return *m_updater; }
    /// The app's one waveform peak cache: the Song Library's song maps and every player's peaks.
    selvy::ui::WaveformPeaks& peaks() { return *m_peaks; }
    const std::shared_ptr<selvy::ui::WaveformPeaks>& sharedPeaks() const { return m_peaks; }
    const std::filesystem::path& supportRoot() const { return m_supportRoot; }
    /// The app's settings.
    selvy::UserDefaults& defaults() { return m_defaults; }
    /// The preview mixes of the app's windows, made on first use under `supportRoot`.
    preview::MixCache& mixCache();
    /// The pool the windows' renders and reads run on; the app joins it as it quits.
    QThreadPool& backgroundWork();
    /// The services a Song Editor window (or one of its tabs) is built over.
    SongEditorServices songEditorServices() const;
    /// What a Song Editor takes from the app beyond its services: the app's windows, the lyric
    /// timing and the preview pre-render over `mixCache`.
    SongEditorHooks songEditorHooks();

    /// Creates and shows the main window (a new one each call).
    MainWindow* openMainWindow();
    /// The services a main window (or its content view) is built over.
    MainWindowServices mainWindowServices();
    /// Shows the window of that identifier, making it on first use and raising it after.
    /// Null for an unknown identifier.
    QWidget* openWindow(const std::string& id);
    /// The open window of that identifier; null when it is not open.
    QWidget* window(const std::string& id) const;
    /// Opens the "lyricsTiming" window on lane `lane` of the job; a sheet already open on
    /// another lane or job closes first. Null when the job is gone.
    QWidget* timeLyrics(const selvy::Uuid& jobID, int lane);
    /// The speech model's status and its preload, for the Settings window's engine choice.
    void setSpeechModel(GuideASRStatus* status, std::function<void()> preload);

private:
    QWidget* makeWindow(const std::string& id);
    QWidget* makeLyricsTimingSheet();
    ConverterModel& m_model;
    AppServices m_services;
    selvy::UserDefaults& m_defaults;
    std::filesystem::path m_supportRoot;
    AppUpdater* m_updater;
    std::shared_ptr<selvy::ui::WaveformPeaks> m_peaks;
    std::map<std::string, QPointer<QWidget>> m_windows;
    std::shared_ptr<preview::MixCache> m_mixCache;
    std::optional<std::pair<selvy::Uuid, int>> m_lyricsTimingTarget;
    GuideASRStatus* m_asrStatus = nullptr;
    std::function<void()> m_preloadSpeech;
};

}  // namespace kestrova
