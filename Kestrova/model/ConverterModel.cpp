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

std::string withoutTrailingSlash(std::string text)
{
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Finding the installed template asks the file system: done once as the model is made, so a
// Convert or an apply started from the window only names it.
ConverterServices withTemplateFound(ConverterServices services)
{
    if (services.templateSet.empty())
        if (auto found = selvy::Resources::url("TracksTemplate", "als")) services.templateSet = *found;
    return services;
}

SoundLibraryServices soundLibraryServices(const ConverterServices& services, QThreadPool& fileWork, TemplatePads& pads,
                                          ClickSoundsService& clicks)
{
    SoundLibraryServices out;
    out.defaults = services.defaults;
    out.companion = services.companion;
    out.fileWork = &fileWork;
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
      m_soundLibrary(soundLibraryServices(m_services, m_fileWork, m_templatePads, m_clickSounds)),
      m_guideTestSet(guideTestSetInputs(m_services, m_workers, m_settings, m_soundLibrary))
{
    m_fileWork.setMaxThreadCount(1);
    connect(&m_guideTestSet, &GuideTestSetService::statusPosted, this, [this](const std::string& text) { setStatus(text); });
    // Renames the old rules made follow the new rules; a name the user typed for a stem (one
    // the old rules would not have given) stays.
    connect(&m_places, &PlacesService::renameRulesChanged, this,
            [this](const std::vector<RenameRule>& rules, const std::vector<RenameRule>& previous) { followRenameRules(previous, rules); });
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

fs::path ConverterModel::templateSet() const
{
    return m_services.templateSet.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : m_services.templateSet;
}

void ConverterModel::runStartup()
{
    // The settings, lane defaults, OSC commands, places and the sound library read their own
    // keys and files as they were made.
    std::vector<fs::path> restored;
    for (const std::string& folder : stored::stringArray(m_defaults.object(SettingsKey::sourceFolders)).value_or(std::vector<std::string>{}))
        if (pathExists(folder)) restored.emplace_back(folder);
    assign(m_restoredSourceFolders, restored, Property::restoredSourceFolders);

    if (m_services.readSectionColorsAtStart) loadSectionColors();
}

// --- Song list and run state ----------------------------------------------------------------

void ConverterModel::setJobs(std::vector<ConvertJob> jobs)
{
    m_jobs = std::move(jobs);
    emit changed(Property::jobs);
}

const ConvertJob* ConverterModel::job(const selvy::Uuid& id) const
{
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const ConvertJob& job) { return job.id == id; });
    return found == m_jobs.end() ? nullptr : &*found;
}

bool ConverterModel::updateJob(const selvy::Uuid& id, const std::function<void(ConvertJob&)>& change)
{
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const ConvertJob& job) { return job.id == id; });
    if (found == m_jobs.end()) return false;
    change(*found);
    emit changed(Property::jobs);
    return true;
}

void ConverterModel::setScannedFolders(std::vector<fs::path> folders)
{
    assign(m_scannedFolders, std::move(folders), Property::scannedFolders);
    saveSourceFolders();
}

void ConverterModel::saveSourceFolders()
{
    json paths = json::array();
    for (const fs::path& folder : m_scannedFolders) paths.push_back(folder.string());
    // Storing waits for the disk; the list changes with every scan, clear and undo, so the
    // file queue stores it, in order, and the window never waits.
    m_fileWork.start([&defaults = m_defaults, paths = std::move(paths)] {
        try {
            defaults.set(SettingsKey::sourceFolders, paths);
        } catch (const std::exception&) {
            // A failed write keeps the stored list; the model holds the new one.
        }
    });
}

void ConverterModel::setStatus(std::string text) { assign(m_status, std::move(text), Property::status); }
void ConverterModel::setScanningInput(bool on) { assign(m_scanningInput, on, Property::scanningInput); }
void ConverterModel::setOpenEditorForJobID(std::optional<selvy::Uuid> id)
{
    assign(m_openEditorForJobID, std::move(id), Property::openEditorForJobID);
}
void ConverterModel::setLastConverted(std::optional<fs::path> set)
{
    assign(m_lastConverted, std::move(set), Property::lastConverted);
}

void ConverterModel::setLastApplyWarning(std::optional<std::string> warning)
{
    assign(m_lastApplyWarning, std::move(warning), Property::lastApplyWarning);
}

void ConverterModel::setApplyingJobIDs(std::set<selvy::Uuid> ids) { assign(m_applyingJobIDs, std::move(ids), Property::applyingJobIDs); }
void ConverterModel::setZipPrompt(std::optional<ZipPrompt> prompt)
{
    // A new offer is news even when it equals the last one.
    m_zipPrompt = std::move(prompt);
    emit changed(Property::zipPrompt);
}

// --- Rename rules --------------------------------------------------------------------------------

void ConverterModel::followRenameRules(const std::vector<RenameRule>& previous, const std::vector<RenameRule>& rules)
{
    // Songs opened from the library keep their names: they are those of the built song.
    bool anyChanged = false;
    for (ConvertJob& job : m_jobs) {
        if (job.loadedFromLibrary) continue;
        const auto before = PlacesService::renamesByRules(previous, job.stems);
        const auto after = PlacesService::renamesByRules(rules, job.stems);
        for (const std::string& stem : job.stems) {
            const auto current = job.trackRenames.find(stem);
            const auto old = before.find(stem);
            const bool ruleMade = current == job.trackRenames.end() || (old != before.end() && old->second == current->second);
            if (!ruleMade) continue;
            const auto next = after.find(stem);
            if (next != after.end()) job.trackRenames[stem] = next->second;
            else if (current != job.trackRenames.end()) job.trackRenames.erase(current);
            anyChanged = true;
        }
    }
    if (anyChanged) emit changed(Property::jobs);
}

// --- Drafts ---------------------------------------------------------------------------------------

fs::path ConverterModel::draftStoreURL(const fs::path& sourceFolder)
{
    const uint64_t hash = fnv1a64(withoutTrailingSlash(sourceFolder.string()));
    char digits[17] = {};
    const auto result = std::to_chars(digits, digits + 16, hash, 16);
    return AppFolders::applicationSupport() / "Drafts" / (std::string(digits, result.ptr) + ".json");
}

void ConverterModel::saveDraft(const selvy::Uuid& id)
{
    const ConvertJob* found = job(id);
    if (!found || found->loadedFromLibrary || found->status == ConvertJob::Status::done) return;
    // Encoded and written on the file queue, in order with the list's other file work (the
    // encoding asks the file system whether each path is a folder); the "edited" mark follows
    // once it is written, unless the draft was saved again or deleted since.
    const uint64_t ticket = ++m_draftTickets[id];
    runOffMainThread(
        this, m_fileWork,
        [draft = *found] {
            std::string bytes;
            try {
                bytes = draft.draftBytes();
            } catch (const std::exception&) {
                return false;
            }
            return writeDraftFiles(draft.sourceFolder, bytes);
        },
        [this, id, ticket](bool written) {
            if (!written || m_draftTickets[id] != ticket || !job(id)) return;
            if (m_editedJobIDs.insert(id).second) emit changed(Property::editedJobIDs);
        });
}

bool ConverterModel::writeDraftFiles(const fs::path& sourceFolder, const std::string& bytes)
{
    try {
        selvy::writeFileAtomically(sourceFolder / ".kestrova-draft.json", bytes);
    } catch (const std::exception&) {
        const fs::path store = draftStoreURL(sourceFolder);
        std::error_code error;
        fs::create_directories(store.parent_path(), error);
        try {
            selvy::writeFileAtomically(store, bytes);
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

void ConverterModel::removeDraftFiles(const fs::path& sourceFolder)
{
    std::error_code error;
    fs::remove(sourceFolder / ".kestrova-draft.json", error);
    fs::remove(draftStoreURL(sourceFolder), error);
}

void ConverterModel::deleteDraft(const ConvertJob& job)
{
    // After any save of it still queued, so the draft is gone whatever was queued first.
    ++m_draftTickets[job.id];
    m_fileWork.start([folder = job.sourceFolder] { removeDraftFiles(folder); });
    m_editedJobIDs.erase(job.id);
    emit changed(Property::editedJobIDs);
}

std::optional<ConvertJob> ConverterModel::readDraft(const fs::path& sourceFolder)
{
    const auto readWhole = [](const fs::path& file) -> std::optional<std::string> {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (in.bad()) return std::nullopt;
        return bytes.str();
    };
    std::error_code error;
    std::optional<std::string> bytes;
    if (fs::is_regular_file(sourceFolder / ".kestrova-draft.json", error)) bytes = readWhole(sourceFolder / ".kestrova-draft.json");
    if (!bytes && fs::is_regular_file(draftStoreURL(sourceFolder), error)) bytes = readWhole(draftStoreURL(sourceFolder));
    if (!bytes) return std::nullopt;
    return ConvertJob::decodeDraft(*bytes);
}

}  // namespace kestrova
