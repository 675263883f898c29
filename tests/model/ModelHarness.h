#pragma once

#include "foundation/UserDefaults.h"
#include "shell/ConverterModel.h"
#include "model/ModelTestSupport.h"
#include "defaults/QueuedDefaults.h"
#include "editor/SongEditorServices.h"
#include "songlibrary/SongLibraryModel.h"
#include "packs/GuidePack.h"

#include <memory>

namespace kestrova::testing {

/// A User Library and a defaults file of their own, and a model started over them. Stock
/// packs are installed only when asked (they take time); the folder watcher stays off unless
/// asked. With `queueSaves`, the model and `settings()` write the defaults file on a queue as
/// the app does; a new start waits for those writes before it reads the file again.
class ModelHarness {
public:
    explicit ModelHarness(const std::string& name = "model")
        : m_root(name), m_userLibrary(m_root.path() / "User Library"), m_defaultsFile(m_root.path() / "config" / "defaults.json")
    {
        std::filesystem::create_directories(m_userLibrary);
        reopenDefaults();
        m_defaults->set(selvy::GuidePack::userLibraryDefaultsKey, m_userLibrary.string());
    }

    /// Reads the defaults file again, as a new launch does.
    void reopenDefaults() { m_defaults = std::make_unique<selvy::FileDefaults>(m_defaultsFile); }

    ConverterModel& start(ConverterServices services = {})
    {
        m_model.reset();
        m_queued.reset();
        reopenDefaults();
        if (m_queueSaves) m_queued = std::make_unique<QueuedDefaults>(*m_defaults);
        services.defaults = &settings();
        services.installStockPacks = m_installStockPacks;
        services.watchSoundLibrary = m_watch;
        if (!services.fetcher) services.fetcher = m_fetcher;
        m_model = std::make_unique<ConverterModel>(std::move(services));
        return *m_model;
    }
    void stop()
    {
        m_model.reset();
        m_queued.reset();
    }

    ConverterModel& model() { return *m_model; }
    /// The started model's services as the app hands them to a Song Editor and its tabs.
    SongEditorServices editorServices()
    {
        ConverterModel& model = *m_model;
        return {model.jobs(),        model.drafts(),       model.edits(),       model.convertRun(),     model.settings(),
                model.places(),      model.osc(),          model.soundLibrary(), model.clickSounds(),   model.templatePads(),
                model.songChoices(), model.laneDefaults(), model.fileWork(),    model.workers(),        model.backgroundWork(),
                model.libraryLookup(), model.workerEnvironment()};
    }
    /// The started model's services as the app hands them to the Song Library; a test adds its own
    /// readers, scans and watching.
    SongLibraryModel::Services libraryServices()
    {
        ConverterModel& model = *m_model;
        SongLibraryModel::Services services;
        services.defaults = &settings();
        services.settings = &model.settings();
        services.jobs = &model.jobs();
        services.edits = &model.edits();
        services.songChoices = &model.songChoices();
        services.soundLibrary = &model.soundLibrary();
        services.templatePads = &model.templatePads();
        services.environment = [&model] { return model.workerEnvironment(); };
        services.findUserLibrary = [userLibrary = m_userLibrary] { return userLibrary; };
        return services;
    }
    selvy::FileDefaults& defaults() { return *m_defaults; }
    /// The defaults the model uses: the queue over the file with `queueSaves`, else the file.
    selvy::UserDefaults& settings() { return m_queued ? static_cast<selvy::UserDefaults&>(*m_queued) : *m_defaults; }
    QueuedDefaults* queue() { return m_queued.get(); }
    void queueSaves(bool on) { m_queueSaves = on; }
    const std::filesystem::path& root() const { return m_root.path(); }
    const std::filesystem::path& userLibrary() const { return m_userLibrary; }
    const std::filesystem::path& defaultsFile() const { return m_defaultsFile; }
    std::filesystem::path soundLibraryFile() const { return m_userLibrary / "SelvyCore" / "sound-library.json"; }
    void installStockPacks(bool on) { m_installStockPacks = on; }
    void watch(bool on) { m_watch = on; }
    void useFetcher(PageFetcher* fetcher) { m_fetcher = fetcher; }

private:
    ScratchFolder m_root;
    std::filesystem::path m_userLibrary;
    std::filesystem::path m_defaultsFile;
    std::unique_ptr<selvy::FileDefaults> m_defaults;
    std::unique_ptr<QueuedDefaults> m_queued;
    std::unique_ptr<ConverterModel> m_model;
    bool m_installStockPacks = false;
    bool m_watch = false;
    bool m_queueSaves = false;
    PageFetcher* m_fetcher = nullptr;
};

}  // namespace kestrova::testing
