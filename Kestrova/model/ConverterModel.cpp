#include "model/ConverterModel.h"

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
#include "model/AppFolders.h"
#include "model/CommandCatalog.h"
#include "model/detail/OffMainThread.h"
#include "model/detail/StoredValues.h"
#include "model/PageFetcher.h"
#include "model/Palette.h"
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

bool pathExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

// --- Construction and start-up ------------------------------------------------------------------

namespace {

/// Finding the installed template asks the file system: done once as the model is made, so a
/// Convert or an apply started from the window only names it.
ConverterServices withTemplateFound(ConverterServices services)
{
    if (services.templateSet.empty())
        if (auto found = selvy::Resources::url("TracksTemplate", "als")) services.templateSet = *found;
    return services;
}

}  // namespace

ConverterModel::ConverterModel(ConverterServices services, QObject* parent)
    : QObject(parent), m_services(withTemplateFound(std::move(services))), m_defaults(*m_services.defaults), m_settings(m_defaults),
      m_laneDefaults(m_defaults), m_osc(m_defaults, m_services.fetcher), m_places(m_defaults),
      m_edits(m_jobList, m_fileWork, m_workers, m_templates, m_services.templateSet,
              [this](const ConvertJob& job) {
                  // The settings and the sound library lend the apply their values now.
                  EditsService::ApplyInputs inputs;
                  inputs.settings.guideVoice = guideVoiceForJob(job);
                  inputs.settings.clickOutput = builderOutput(m_settings.clickOutput());
                  inputs.settings.guideOutput = builderOutput(m_settings.guideOutput());
                  inputs.settings.laneFollowsTitle = selvy::SetTitles::laneMatchesTitle(m_defaults);
                  inputs.guidePack = m_guidePackURL;
                  inputs.findUserLibrary = [lookup = libraryLookup()] { return lookup.find(); };
                  inputs.environment = workerEnvironment();
                  return inputs;
              })
{
    m_fileWork.setMaxThreadCount(1);
    // Renames the old rules made follow the new rules; a name the user typed for a stem (one
    // the old rules would not have given) stays.
    connect(&m_places, &PlacesService::renameRulesChanged, this,
            [this](const std::vector<RenameRule>& rules, const std::vector<RenameRule>& previous) {
                m_jobList.followRenameRules(previous, rules);
            });
    // A scan still on its way belongs to the list just cleared: it must not refill the new one.
    connect(&m_jobList, &JobListService::listCleared, this, [this] { ++m_listGeneration; });
    // Quitting stops a Convert run inside the song in hand (the build takes back what it made,
    // so no half-written song is left for the next start) and the scans; the app joins the
    // workers once its event loop has ended.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            stopConverting(true);
            m_quitting.cancel();
        });
    runStartup();
}

ConverterModel::~ConverterModel()
{
    // A build or scan still on a worker stops where it checks, rather than running on unseen
    // over a model that is gone.
    stopAllWork();
}

void ConverterModel::stopAllWork()
{
    stopConverting(true);
    m_quitting.cancel();
    m_workers.waitForDone();
    m_fileWork.waitForDone();
}

fs::path ConverterModel::userLibrary() const { return libraryLookup().find(); }

fs::path ConverterModel::LibraryLookup::find() const
{
    if (auto folder = selvy::GuidePack::userLibraryFromDefaults(*defaults)) return *folder;
    if (companion)
        if (auto folder = selvy::GuidePack::userLibraryFromDefaults(*companion)) return *folder;
    return selvy::GuidePack::userLibraryURL(*defaults);
}

fs::path ConverterModel::templateSet() const
{
    return m_services.templateSet.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : m_services.templateSet;
}

void ConverterModel::runStartup()
{
    // The settings, lane defaults, OSC commands and places read their own keys as they were
    // made. 2. Move older app folders first, and only then read the AbleSet transfer and the cue
    // groups: read before the move they would be the defaults, and the saves below would
    // write those defaults over the moved file's values.
    selvy::GuidePack::migrateToAppFolder(userLibrary());
    {
        const selvy::SoundLibrary library = selvy::SoundLibrary::load(userLibrary());
        m_ableSetTransfer = library.ableSet;
        m_guideCueGroups = library.guideCueGroups;
    }

    // 4.
    const bool hadSoundLibrary = pathExists(selvy::SoundLibrary::fileURL(userLibrary()));

    // 5. Guide pack.
    const selvy::SoundLibrary library = selvy::SoundLibrary::load(userLibrary());
    std::vector<fs::path> candidates;
    if (library.packPath) candidates.emplace_back(*library.packPath);
    if (auto legacy = m_defaults.string(SettingsKey::legacyGuidePack)) candidates.emplace_back(*legacy);
    if (auto found = selvy::GuidePack::findLegacyPackFolder()) candidates.push_back(*found);
    candidates.push_back(selvy::GuidePack::guideSamplesFolderURL(userLibrary()));
    const auto existing = std::find_if(candidates.begin(), candidates.end(), pathExists);
    setGuidePackURL(existing != candidates.end() ? *existing : candidates.front());

    // 6-7.
    if (!library.guideVoice.empty()) setGuideVoice(library.guideVoice);
    else setGuideVoice(m_defaults.string(SettingsKey::legacyGuideVoice).value_or(""));
    setClickPadFamilies(library.clickPadFamilies);
    setClickPitches(library.clickPitches);
    setGuidePadOrder(library.guidePadOrder);

    // 8.
    if (auto order = stored::stringArray(m_defaults.object(SettingsKey::cueOrder))) assign(m_cueOrder, *order, Property::cueOrder);

    // 11. One click family for every pad, from older sound libraries.
    if (m_clickPadFamilies.empty() && !library.clickFamily.empty()) {
        std::map<std::string, std::string> families;
        for (const std::string& pad : templateClickPads()) families[selvy::Text::upper(pad)] = library.clickFamily;
        setClickPadFamilies(std::move(families));
    }

    // 12-14.
    selvy::GuidePack::migrateLegacyFamilyFolders(userLibrary());
    loadPerSongMap(SettingsKey::songVoiceOverride, Property::songVoiceOverride, m_songVoiceOverride);
    loadPerSongMap(SettingsKey::timingWarningDismissed, Property::timingWarningDismissed, m_timingWarningDismissed);
    setGuideVoice(selvy::GuidePack::migratedFamilyName(m_guideVoice));

    // 15-19.
    if (m_services.installStockPacks) {
        selvy::GuidePack::installStockGuides(userLibrary(), false);
        selvy::GuidePack::installStockClicks(userLibrary(), false);
    }
    if (!m_guidePackURL || !pathExists(*m_guidePackURL)) setGuidePackURL(selvy::GuidePack::guideSamplesFolderURL(userLibrary()));
    if (m_guideVoice.empty()) setGuideVoice("Stock/English");
    reloadGuideLibrary();
    if (!hadSoundLibrary) saveSoundLibrary();

    // 20-22. The source folders read their own key as they were made.

    // 27-30.
    assign(m_didFinishInit, true, Property::didFinishInit);
    if (m_services.readSectionColorsAtStart) m_edits.loadSectionColors();
    startSoundWatcher();
    warmPreviewSamples();
}

void ConverterModel::loadPerSongMap(std::string_view key, Property property, std::map<std::string, std::string>& target)
{
    const auto data = stored::jsonData(m_defaults.object(key));
    if (!data) return;
    const auto entries = stored::stringDictionary(*data);
    if (!entries) return;
    // Sets moved out of a " Project" folder keep their entry under the new path. When two
    // stored paths end up at one path, the entry already stored under that path wins, so a
    // choice made for the song where it now lies is never replaced by an older one.
    std::map<std::string, std::string> relocated;
    for (const auto& [path, value] : *entries)
        if (!selvy::SongLayout::flattenedTwin(path)) relocated[path] = value;
    for (const auto& [path, value] : *entries)
        if (const auto moved = selvy::SongLayout::flattenedTwin(path)) relocated.emplace(*moved, value);
    assign(target, relocated, property);
    stored::storeJSONData(m_defaults, key, json(target));
}

// --- Song list and run state ----------------------------------------------------------------

void ConverterModel::setScanningInput(bool on) { assign(m_scanningInput, on, Property::scanningInput); }

void ConverterModel::setZipPrompt(std::optional<ZipPrompt> prompt)
{
    // A new offer is news even when it equals the last one.
    m_zipPrompt = std::move(prompt);
    emit changed(Property::zipPrompt);
}

}  // namespace kestrova
