#include "shell/ConverterModel.h"

#include "foundation/Fnv1a.h"

#include "foundation/AtomicFile.h"
#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "library/SectionsLane.h"
#include "library/SetTitles.h"
#include "library/SongLayoutMigrations.h"
#include "common/AppFolders.h"
#include "osc/CommandCatalog.h"
#include "common/OffMainThread.h"
#include "common/StoredValues.h"
#include "songlibrary/SongLibraryModel.h"
#include "osc/PageFetcher.h"
#include "common/Palette.h"
#include "convert/TemplateSongBuilder.h"
#include "packs/AppFolderMigration.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/LegacyFamilies.h"
#include "packs/OwnRecordings.h"
#include "packs/SoundLibraryWatcher.h"
#include "packs/StockPacks.h"
#include "racks/CueKeys.h"
#include "songbuild/FolderBuild.h"
#include "songbuild/GuideCueLanes.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;
using nlohmann::json;

uint64_t fnv1a64(std::string_view bytes) { return selvy::fnv1a64(bytes); }

namespace {

// Finding the installed template asks the file system: done once as the model is made, so a
// Convert or an apply started from the window only names it.
ConverterServices withTemplateFound(ConverterServices services)
{
    if (services.templateSet.empty())
        if (auto found = selvy::Resources::url("TracksTemplate", "als")) services.templateSet = *found;
    return services;
}

SoundLibraryServices soundLibraryServices(const ConverterServices& services, QThreadPool& fileWork, QThreadPool& background,
                                          TemplatePads& pads, ClickSoundsService& clicks)
{
    SoundLibraryServices out;
    out.defaults = services.defaults;
    out.companion = services.companion;
    out.fileWork = &fileWork;
    out.background = &background;
    out.pads = &pads;
    out.clicks = &clicks;
    out.preloadSamples = services.preloadSamples;
    out.installStockPacks = services.installStockPacks;
    out.watchSoundLibrary = services.watchSoundLibrary;
    return out;
}

GuideTestSetInputs guideTestSetInputs(const ConverterServices& services, QThreadPool& workers, const SettingsService& settings,
                                      const SoundLibraryService& sounds)
{
    GuideTestSetInputs out;
    out.lookup = {services.defaults, services.companion};
    out.templateSet = services.templateSet;
    out.settings = &settings;
    out.workers = &workers;
    out.cueGroups = [&sounds] { return sounds.guideCueGroups(); };
    out.reveal = services.reveal;
    return out;
}

}  // namespace

// --- Construction and start-up ------------------------------------------------------------------


ConverterModel::ConverterModel(ConverterServices services, QObject* parent)
    : QObject(parent), m_services(withTemplateFound(std::move(services))), m_defaults(*m_services.defaults), m_settings(m_defaults),
      m_laneDefaults(m_defaults), m_osc(m_defaults, m_services.fetcher), m_places(m_defaults),
      m_templatePads(m_services.templateSet, m_templates, m_workers),
      m_clickSounds(m_templatePads, {m_services.defaults, m_services.companion}), m_songChoices(m_defaults),
      m_soundLibrary(soundLibraryServices(m_services, m_fileWork, m_backgroundWork, m_templatePads, m_clickSounds)),
      m_guideTestSet(guideTestSetInputs(m_services, m_workers, m_settings, m_soundLibrary)),
      m_edits(m_jobList, m_fileWork, m_workers, m_templates, m_services.templateSet,
              [this](const ConvertJob& job) {
                  // The settings and the sound library lend the apply their values now.
                  EditsService::ApplyInputs inputs;
                  inputs.settings.guideVoice = m_songChoices.guideVoiceForJob(job, m_soundLibrary.guideVoice());
                  inputs.settings.clickOutput = builderOutput(m_settings.clickOutput());
                  inputs.settings.guideOutput = builderOutput(m_settings.guideOutput());
                  inputs.settings.laneFollowsTitle = selvy::SetTitles::laneMatchesTitle(m_defaults);
                  inputs.guidePack = m_soundLibrary.guidePackURL();
                  inputs.findUserLibrary = [lookup = libraryLookup()] { return lookup.find(); };
                  inputs.environment = workerEnvironment();
                  return inputs;
              }),
      m_sources({m_jobList, m_sourceFolders, m_settings, m_osc, m_places}, m_fileWork, BuildContext{workerEnvironment(), libraryLookup()},
                m_keptSets, m_quitting, {m_services.chooseFolder, m_services.chooseLibraryFolder}),
      m_convertRun({m_jobList, m_settings, m_osc, m_places, m_soundLibrary, m_clickSounds, m_templatePads, m_songChoices, m_edits, m_defaults,
                    m_drafts},
                   m_workers, BuildContext{workerEnvironment(), libraryLookup()}, m_services.templateSet, m_templates, m_keptSets,
                   m_quitting, {[this] { m_sources.chooseLibraryFolder(); }, m_services.reveal})
{
    m_fileWork.setMaxThreadCount(1);
    connect(&m_guideTestSet, &GuideTestSetService::statusPosted, this, [this](const std::string& text) { m_jobList.setStatus(text); });
    // Renames the old rules made follow the new rules; a name the user typed for a stem (one
    // the old rules would not have given) stays.
    connect(&m_places, &PlacesService::renameRulesChanged, this,
            [this](const std::vector<RenameRule>& rules, const std::vector<RenameRule>& previous) {
                m_jobList.followRenameRules(previous, rules);
            });
    // Quitting stops a Convert run inside the song in hand (the build takes back what it made,
    // so no half-written song is left for the next start) and the scans; the app joins the
    // workers once its event loop has ended.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            m_convertRun.stopConverting(true);
            m_quitting.cancel();
        });
    // The other services read their own keys and files as they were made.
    if (m_services.readSectionColorsAtStart) m_edits.loadSectionColors();
}

ConverterModel::~ConverterModel()
{
    // A build or scan still on a worker stops where it checks, rather than running on unseen
    // over a model that is gone.
    stopAllWork();
}

void ConverterModel::stopAllWork()
{
    m_convertRun.stopConverting(true);
    m_quitting.cancel();
    detail::waitForDoneHandedOver(m_workers);
    detail::waitForDoneHandedOver(m_fileWork);
    // Renders, peaks and reads the windows started: each delivers through a guard of the
    // object that asked, and none is left running over the caches the app is about to free.
    detail::waitForDoneHandedOver(m_backgroundWork);
}

selvy::Environment ConverterModel::buildEnvironment() const
{
    selvy::Environment environment = workerEnvironment();
    environment.userLibrary = libraryLookup().find();
    return environment;
}

selvy::Environment ConverterModel::workerEnvironment() const
{
    selvy::Environment environment = m_services.environment;
    environment.userLibrary.clear();
    if (!environment.defaults) environment.defaults = m_services.defaults;
    return environment;
}


}  // namespace kestrova
