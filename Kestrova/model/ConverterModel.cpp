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
#include "racks/ClickRack.h"
#include "racks/CueKeys.h"
#include "songbuild/FolderBuild.h"
#include "songbuild/GuideCueLanes.h"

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

const std::vector<std::string>& controlTrackKeys()
{
    static const std::vector<std::string> keys{"SONG TITLE", "TEMPO",  "TIME SIG",   "CLICK",
                                               "SECTIONS +CC", "+GUIDE", "+LOOPGUIDE", "OSC Commands +OSC"};
    return keys;
}

uint64_t fnv1a64(std::string_view bytes) { return selvy::fnv1a64(bytes); }

namespace {

// --- Reading stored values the way the settings store's typed getters read them ----------------

/// A Boolean read leniently: a Boolean, a non-zero number, or "true"/"yes"/"1" text.
bool looseBool(const std::optional<json>& value)
{
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    if (value->is_string()) {
        const std::string text = selvy::Text::lower(value->get<std::string>());
        return text == "true" || text == "yes" || text == "1";
    }
    return false;
}

/// A number read leniently: a number, a Boolean as 0 or 1, numeric text; 0 otherwise.
double looseDouble(const json& value)
{
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        double parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (error == std::errc() && end == text.data() + text.size() && std::isfinite(parsed)) return parsed;
    }
    return 0;
}

/// An integer read leniently: a number truncated, a Boolean as 0 or 1, numeric text; 0 otherwise.
int64_t looseInteger(const json& value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return 0;
        return value.get<int64_t>();
    }
    const double number = looseDouble(value);
    if (!std::isfinite(number) || std::fabs(number) > 9.2e18) return 0;
    return static_cast<int64_t>(number);
}

/// The strings of an array whose elements are all strings; absent otherwise.
std::optional<std::vector<std::string>> stringArray(const std::optional<json>& value)
{
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const json& element : *value) {
        if (!element.is_string()) return std::nullopt;
        out.push_back(element.get<std::string>());
    }
    return out;
}

/// The JSON a data key holds (its text parsed); absent when it holds no parseable text.
std::optional<json> jsonData(const std::optional<json>& value)
{
    if (!value || !value->is_string()) return std::nullopt;
    try {
        return json::parse(value->get<std::string>());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::map<std::string, std::string>> stringDictionary(const json& value)
{
    if (!value.is_object()) return std::nullopt;
    std::map<std::string, std::string> out;
    for (const auto& [key, element] : value.items()) {
        if (!element.is_string()) return std::nullopt;
        out[key] = element.get<std::string>();
    }
    return out;
}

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

template <class T>
bool valuesDiffer(const T& a, const T& b)
{
    return !(a == b);
}

template <>
bool valuesDiffer<double>(const double& a, const double& b)
{
    return a != b || std::isnan(a) || std::isnan(b);
}

}  // namespace

struct OSCScan {
    std::vector<QUrl> urls;
    size_t next = 0;
    std::set<std::string> found;
    size_t added = 0;
    std::function<void()> done;
};

// --- Construction and start-up ------------------------------------------------------------------

ConverterModel::ConverterModel(ConverterServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_defaults(*m_services.defaults)
{
    m_fileWork.setMaxThreadCount(1);
    // Finding the installed template asks the file system: done once here, so a Convert or an
    // apply started from the window only names it.
    if (m_services.templateSet.empty())
        if (auto found = selvy::Resources::url("TracksTemplate", "als")) m_services.templateSet = *found;
    for (const std::string& key : controlTrackKeys()) m_trackNames[key] = key;
    m_oscSourceURLs = {std::string(defaultOSCDocumentationURL)};
    runStartup();
}

ConverterModel::~ConverterModel() = default;

template <class T>
bool ConverterModel::assign(T& member, T value, Property property)
{
    const bool differs = valuesDiffer(member, value);
    member = std::move(value);
    if (differs) emit changed(property);
    return differs;
}

void ConverterModel::storeJSONData(std::string_view key, const json& value)
{
    try {
        m_defaults.set(key, value.dump());
    } catch (const std::exception&) {
        // A failed write keeps the stored value; the model holds the new one.
    }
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
    // 1. Values read without hooks.
    m_ableSetCues = looseBool(m_defaults.object(SettingsKey::ableSetCues));
    m_cuesGenerateVoice = m_defaults.boolValue(SettingsKey::cuesGenerate).value_or(true);
    if (auto urls = stringArray(m_defaults.object(SettingsKey::oscSourceURLs))) m_oscSourceURLs = *urls;
    if (auto fetched = stringArray(m_defaults.object(SettingsKey::oscFetched))) m_oscFetchedCommands = *fetched;
    m_lyricDefaults = loadLyricDefaults();
    m_commandLibrary = loadCommandLibrary();
    m_customLaneDefaults = loadCustomLaneDefaults();

    // 2. Move older app folders first, and only then read the AbleSet transfer and the cue
    // groups: read before the move they would be the defaults, and the saves below would
    // write those defaults over the moved file's values.
    selvy::GuidePack::migrateToAppFolder(userLibrary());
    {
        const selvy::SoundLibrary library = selvy::SoundLibrary::load(userLibrary());
        m_ableSetTransfer = library.ableSet;
        m_guideCueGroups = library.guideCueGroups;
    }

    // 3.
    m_defaults.remove(SettingsKey::legacyTemplate);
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
    if (auto order = stringArray(m_defaults.object(SettingsKey::cueOrder))) assign(m_cueOrder, *order, Property::cueOrder);

    // 9-10. Rename rules, return places, active place.
    if (auto stored = jsonData(m_defaults.object(SettingsKey::renameRules)))
        if (auto rules = decodeList<RenameRule>(*stored, renameRuleFromJSON)) setRenameRules(*rules);
    std::optional<std::vector<ReturnPlace>> places;
    if (auto stored = jsonData(m_defaults.object(SettingsKey::returnPlaces))) places = decodeList<ReturnPlace>(*stored, returnPlaceFromJSON);
    if (places && !places->empty()) {
        setReturnPlaces(*places);
    } else {
        ReturnPlace migrated = ReturnPlace::defaultPlace();
        if (auto stored = jsonData(m_defaults.object(SettingsKey::legacyReturns)))
            if (auto buses = decodeList<ReturnBus>(*stored, returnBusFromJSON); buses && !buses->empty()) migrated.returns = *buses;
        if (auto stored = jsonData(m_defaults.object(SettingsKey::legacyReturnRules)))
            if (auto rules = decodeList<RenameRule>(*stored, renameRuleFromJSON)) migrated.rules = *rules;
        setReturnPlaces({migrated});
    }
    std::optional<selvy::Uuid> active;
    if (auto text = m_defaults.string(SettingsKey::activeReturnPlace)) active = selvy::Uuid::parse(*text);
    setActivePlaceID(active);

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

    // 20-22.
    if (auto folder = m_defaults.string(SettingsKey::destination)) assign(m_destination, std::optional<fs::path>(*folder), Property::destination);
    std::vector<fs::path> restored;
    for (const std::string& folder : stringArray(m_defaults.object(SettingsKey::sourceFolders)).value_or(std::vector<std::string>{}))
        if (pathExists(folder)) restored.emplace_back(folder);
    assign(m_restoredSourceFolders, restored, Property::restoredSourceFolders);
    if (auto folder = m_defaults.string(SettingsKey::ableSet)) assign(m_ableSetTemplate, std::optional<fs::path>(*folder), Property::ableSetTemplate);

    // 23. Outputs: read only; nothing is stored back here.
    if (auto code = m_defaults.object(SettingsKey::clickOut)) assign(m_clickOutput, Output::fromCode(looseInteger(*code)), Property::clickOutput);
    if (auto code = m_defaults.object(SettingsKey::guideOut)) assign(m_guideOutput, Output::fromCode(looseInteger(*code)), Property::guideOutput);
    if (auto code = m_defaults.object(SettingsKey::tracksOut)) assign(m_tracksOutput, Output::fromCode(looseInteger(*code)), Property::tracksOutput);
    if (m_tracksOutput == Output::group()) assign(m_tracksOutput, Output::extStereo(5), Property::tracksOutput);

    // 24. Toggles. The jump guide is kept at its own place (5) of the array, so the user's
    // choice survives a restart; arrays written before it was kept hold true there.
    if (auto stored = m_defaults.object(SettingsKey::tracks); stored && stored->is_array() && stored->size() >= 8 &&
                                                              std::all_of(stored->begin(), stored->end(), [](const json& e) { return e.is_boolean(); })) {
        const json& flags = *stored;
        setTrkClick(flags[1].get<bool>());
        setTrkGuide(flags[3].get<bool>());
        setTrkLoopGuide(flags[4].get<bool>());
        setTrkJumpGuide(flags[5].get<bool>());
        setTrkLyrics(flags[6].get<bool>());
        setTrkNumbers(flags[7].get<bool>());
    }

    // 25. OSC.
    if (auto text = m_defaults.string(SettingsKey::osc)) setOscCommand(*text);
    if (auto offset = m_defaults.object(SettingsKey::oscOffset)) setOscOffset(looseDouble(*offset));
    if (auto presets = stringArray(m_defaults.object(SettingsKey::oscPresets))) setOscUserPresets(*presets);

    // 26. Track names: only the eight known keys, and only from a dictionary of strings.
    if (auto stored = m_defaults.object(SettingsKey::trackNames)) {
        if (auto names = stringDictionary(*stored)) {
            for (const auto& [key, name] : *names) {
                if (!m_trackNames.count(key)) continue;
                auto updated = m_trackNames;
                updated[key] = name;
                setTrackNames(std::move(updated));
            }
        }
    }

    // 27-30.
    assign(m_controlTracksExpanded, looseBool(m_defaults.object(SettingsKey::ctrlExpanded)), Property::controlTracksExpanded);
    assign(m_didFinishInit, true, Property::didFinishInit);
    if (m_services.readSectionColorsAtStart) loadSectionColors();
    startSoundWatcher();
    warmPreviewSamples();
}

void ConverterModel::loadPerSongMap(std::string_view key, Property property, std::map<std::string, std::string>& target)
{
    const auto stored = jsonData(m_defaults.object(key));
    if (!stored) return;
    const auto entries = stringDictionary(*stored);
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
    storeJSONData(key, json(target));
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

void ConverterModel::setDestination(std::optional<fs::path> folder)
{
    assign(m_destination, std::move(folder), Property::destination);
    if (m_destination) m_defaults.set(SettingsKey::destination, m_destination->string());
    else m_defaults.remove(SettingsKey::destination);
}

void ConverterModel::setAbleSetTemplate(std::optional<fs::path> folder)
{
    assign(m_ableSetTemplate, std::move(folder), Property::ableSetTemplate);
    if (m_ableSetTemplate) m_defaults.set(SettingsKey::ableSet, m_ableSetTemplate->string());
    else m_defaults.remove(SettingsKey::ableSet);
}

void ConverterModel::setClickOutput(Output output)
{
    assign(m_clickOutput, output, Property::clickOutput);
    m_defaults.set(SettingsKey::clickOut, m_clickOutput.code());
}

void ConverterModel::setGuideOutput(Output output)
{
    assign(m_guideOutput, output, Property::guideOutput);
    m_defaults.set(SettingsKey::guideOut, m_guideOutput.code());
}

void ConverterModel::setTracksOutput(Output output)
{
    // Stored like its siblings, so a choice the user makes is not lost at the next start.
    assign(m_tracksOutput, output, Property::tracksOutput);
    m_defaults.set(SettingsKey::tracksOut, m_tracksOutput.code());
}

void ConverterModel::setStatus(std::string text) { assign(m_status, std::move(text), Property::status); }
void ConverterModel::setScanningInput(bool on) { assign(m_scanningInput, on, Property::scanningInput); }
void ConverterModel::setConverting(bool on) { assign(m_converting, on, Property::converting); }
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

// --- Toggles and build options ------------------------------------------------------------------

void ConverterModel::writeToggles()
{
    m_defaults.set(SettingsKey::tracks,
                   json::array({true, m_trkClick, true, m_trkGuide, m_trkLoopGuide, m_trkJumpGuide, m_trkLyrics, m_trkNumbers, true, true}));
}

void ConverterModel::setTrkClick(bool on) { assign(m_trkClick, on, Property::trkClick); writeToggles(); }
void ConverterModel::setTrkGuide(bool on) { assign(m_trkGuide, on, Property::trkGuide); writeToggles(); }
void ConverterModel::setTrkLoopGuide(bool on) { assign(m_trkLoopGuide, on, Property::trkLoopGuide); writeToggles(); }
void ConverterModel::setTrkJumpGuide(bool on) { assign(m_trkJumpGuide, on, Property::trkJumpGuide); writeToggles(); }
void ConverterModel::setTrkLyrics(bool on) { assign(m_trkLyrics, on, Property::trkLyrics); writeToggles(); }
void ConverterModel::setTrkNumbers(bool on) { assign(m_trkNumbers, on, Property::trkNumbers); writeToggles(); }

void ConverterModel::setAbleSetCues(bool on)
{
    assign(m_ableSetCues, on, Property::ableSetCues);
    m_defaults.set(SettingsKey::ableSetCues, on);
}

void ConverterModel::setCuesGenerateVoice(bool on)
{
    assign(m_cuesGenerateVoice, on, Property::cuesGenerateVoice);
    m_defaults.set(SettingsKey::cuesGenerate, on);
}

void ConverterModel::setControlTracksExpanded(bool on)
{
    assign(m_controlTracksExpanded, on, Property::controlTracksExpanded);
    m_defaults.set(SettingsKey::ctrlExpanded, on);
}

ControlTracks ConverterModel::controlTrackOptions() const
{
    ControlTracks options;
    options.songTitle = true;
    options.tempo = true;
    options.timeSig = true;
    options.click = m_trkClick;
    options.sections = true;
    options.guide = m_trkGuide;
    options.loopGuide = m_trkLoopGuide;
    options.ableSetCues = m_ableSetCues;
    options.jumpGuide = m_trkJumpGuide;
    options.osc = false;
    options.lyrics = m_trkLyrics;
    options.numbers = m_trkNumbers;
    return options;
}

GuideMode ConverterModel::guideModeForJob(const ConvertJob& job) const
{
    if (job.guideModeRaw)
        if (auto mode = guideModeFromRaw(*job.guideModeRaw)) return *mode;
    if (!m_trkGuide) return GuideMode::audio;
    return m_ableSetCues ? GuideMode::cues : GuideMode::rack;
}

void ConverterModel::setDefaultGuideMode(GuideMode mode)
{
    switch (mode) {
    case GuideMode::audio: setTrkGuide(false); break;
    case GuideMode::rack:
        setTrkGuide(true);
        setAbleSetCues(false);
        break;
    case GuideMode::cues:
        setTrkGuide(true);
        setAbleSetCues(true);
        break;
    }
}

// --- OSC ------------------------------------------------------------------------------------------

void ConverterModel::setOscCommand(std::string text)
{
    assign(m_oscCommand, std::move(text), Property::oscCommand);
    m_defaults.set(SettingsKey::osc, m_oscCommand);
}

void ConverterModel::setOscOffset(double offset)
{
    assign(m_oscOffset, offset, Property::oscOffset);
    // JSON holds no NaN or infinity; such a value stays in memory only.
    if (std::isfinite(m_oscOffset)) m_defaults.set(SettingsKey::oscOffset, m_oscOffset);
}

void ConverterModel::setOscUserPresets(std::vector<std::string> presets)
{
    assign(m_oscUserPresets, std::move(presets), Property::oscUserPresets);
    m_defaults.set(SettingsKey::oscPresets, m_oscUserPresets);
}

void ConverterModel::setOscSourceURLs(std::vector<std::string> urls)
{
    assign(m_oscSourceURLs, std::move(urls), Property::oscSourceURLs);
    m_defaults.set(SettingsKey::oscSourceURLs, m_oscSourceURLs);
}

void ConverterModel::setOscFetchedCommands(std::vector<std::string> commands)
{
    assign(m_oscFetchedCommands, std::move(commands), Property::oscFetchedCommands);
    m_defaults.set(SettingsKey::oscFetched, m_oscFetchedCommands);
}

void ConverterModel::setOSCRefreshStatus(std::string text) { assign(m_oscRefreshStatus, std::move(text), Property::oscRefreshStatus); }

std::vector<std::string> ConverterModel::oscCommandSuggestions() const
{
    std::vector<std::string> gathered;
    for (const OSCCommand& command : CommandCatalog::builtIn().front().commands) gathered.push_back(command.snippet);
    gathered.insert(gathered.end(), m_oscUserPresets.begin(), m_oscUserPresets.end());
    gathered.insert(gathered.end(), m_oscFetchedCommands.begin(), m_oscFetchedCommands.end());
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& entry : gathered) {
        std::string trimmed = trimSpacesAndTabs(entry);
        if (trimmed.empty() || !seen.insert(trimmed).second) continue;
        out.push_back(std::move(trimmed));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const std::string& a, const std::string& b) { return selvy::Text::caseInsensitiveCompare(a, b) < 0; });
    return out;
}

void ConverterModel::appendOSCCommand(std::string_view snippet)
{
    const std::string command = trimSpacesAndTabs(snippet);
    if (command.empty()) return;
    if (!trimSpacesAndTabs(m_oscCommand).empty()) setOscCommand(m_oscCommand + "; " + command);
    else setOscCommand(command);
}

bool ConverterModel::addOSCPreset(std::string_view text)
{
    auto presets = OSCLibrary::addingPreset(m_oscUserPresets, text);
    if (!presets) return false;
    setOscUserPresets(std::move(*presets));
    return true;
}

void ConverterModel::removeOSCPreset(std::string_view snippet) { setOscUserPresets(OSCLibrary::removingPreset(m_oscUserPresets, snippet)); }

void ConverterModel::refreshOSCCommands(std::function<void()> done)
{
    auto scan = std::make_shared<OSCScan>();
    for (const std::string& entry : m_oscSourceURLs) {
        const std::string text = trimSpacesAndTabs(entry);
        if (text.empty()) continue;
        const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        // Only web pages are read: a file or other address could make the scan read a local file.
        if (isFetchableAddress(url)) scan->urls.push_back(url);
    }
    if (scan->urls.empty()) {
        setOSCRefreshStatus("Add a URL first.");
        if (done) done();
        return;
    }
    assign(m_oscRefreshing, true, Property::oscRefreshing);
    const size_t count = scan->urls.size();
    setOSCRefreshStatus("Fetching " + std::to_string(count) + " source" + (count == 1 ? "" : "s") + "\u2026");
    scan->found.insert(m_oscFetchedCommands.begin(), m_oscFetchedCommands.end());
    scan->done = std::move(done);
    scanNextPage(scan);
}

void ConverterModel::scanNextPage(std::shared_ptr<OSCScan> scan)
{
    if (scan->next >= scan->urls.size() || !m_services.fetcher) {
        finishOSCScan(std::move(scan->found), scan->added, std::move(scan->done));
        return;
    }
    const QUrl url = scan->urls[scan->next++];
    QPointer<ConverterModel> self(this);
    m_services.fetcher->fetch(url, [self, scan](std::optional<QByteArray> body) {
        if (!self) return;
        if (body && selvy::Text::isValidUtf8(std::string_view(body->constData(), static_cast<size_t>(body->size())))) {
            static const QRegularExpression pattern(QStringLiteral("/[A-Za-z][A-Za-z0-9_/-]{2,}"));
            const QString text = QString::fromUtf8(*body);
            for (auto matches = pattern.globalMatch(text); matches.hasNext();) {
                const QString match = matches.next().captured(0);
                if (match.contains(QStringLiteral("//"))) continue;
                const QString lowered = match.toLower();
                if (lowered.endsWith(QStringLiteral(".js")) || lowered.endsWith(QStringLiteral(".css")) ||
                    lowered.endsWith(QStringLiteral(".png")) || lowered.endsWith(QStringLiteral(".svg")))
                    continue;
                if (scan->found.insert(match.toStdString()).second) ++scan->added;
            }
        }
        self->scanNextPage(scan);
    });
}

void ConverterModel::finishOSCScan(std::set<std::string> found, size_t added, std::function<void()> done)
{
    setOscFetchedCommands(std::vector<std::string>(found.begin(), found.end()));
    assign(m_oscRefreshing, false, Property::oscRefreshing);
    if (added > 0) setOSCRefreshStatus("Added " + std::to_string(added) + " command" + (added == 1 ? "" : "s") + ".");
    else setOSCRefreshStatus("No new commands found.");
    if (done) done();
}

// --- Lane and command defaults ------------------------------------------------------------------

std::vector<LyricDefault> ConverterModel::loadLyricDefaults() const
{
    if (auto stored = jsonData(m_defaults.object(SettingsKey::lyricDefaults)))
        if (auto list = decodeList<LyricDefault>(*stored, lyricDefaultFromJSON)) return *list;
    return {LyricDefault{selvy::Uuid::random(), "Lyrics +LYRICS [top+2] [small]", true},
            LyricDefault{selvy::Uuid::random(), "Numbers +LYRICS [top+1] [tiny]", false}};
}

std::vector<CommandDef> ConverterModel::loadCommandLibrary() const
{
    if (auto stored = jsonData(m_defaults.object(SettingsKey::commandLibrary)))
        if (auto list = decodeList<CommandDef>(*stored, commandDefFromJSON)) return *list;
    return {};
}

std::vector<LaneDefault> ConverterModel::loadCustomLaneDefaults() const
{
    if (auto stored = jsonData(m_defaults.object(SettingsKey::customLaneDefaults)))
        if (auto list = decodeList<LaneDefault>(*stored, laneDefaultFromJSON)) return *list;
    return {LaneDefault{selvy::Uuid::random(), "OSC Commands +OSC"}};
}

void ConverterModel::saveLyricDefaults(const std::vector<LyricDefault>& lanes) { storeJSONData(SettingsKey::lyricDefaults, toJSONArray(lanes)); }
void ConverterModel::saveCommandLibrary(const std::vector<CommandDef>& commands) { storeJSONData(SettingsKey::commandLibrary, toJSONArray(commands)); }
void ConverterModel::saveCustomLaneDefaults(const std::vector<LaneDefault>& lanes) { storeJSONData(SettingsKey::customLaneDefaults, toJSONArray(lanes)); }

void ConverterModel::setLyricDefaults(std::vector<LyricDefault> lanes)
{
    assign(m_lyricDefaults, std::move(lanes), Property::lyricDefaults);
    saveLyricDefaults(m_lyricDefaults);
}

void ConverterModel::setCommandLibrary(std::vector<CommandDef> commands)
{
    assign(m_commandLibrary, std::move(commands), Property::commandLibrary);
    saveCommandLibrary(m_commandLibrary);
}

void ConverterModel::setCustomLaneDefaults(std::vector<LaneDefault> lanes)
{
    assign(m_customLaneDefaults, std::move(lanes), Property::customLaneDefaults);
    saveCustomLaneDefaults(m_customLaneDefaults);
}

// --- Rename rules, return places, track names ---------------------------------------------------

namespace {

std::map<std::string, std::string> renamesByRules(const std::vector<RenameRule>& rules, const std::vector<std::string>& stems)
{
    std::map<std::string, std::string> out;
    for (const std::string& stem : stems) {
        for (const RenameRule& rule : rules) {
            const auto result = rule.apply(stem);
            if (!result || *result == stem) continue;
            out[stem] = *result;
            break;
        }
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> ConverterModel::autoTrackRenames(const std::vector<std::string>& stems) const
{
    return renamesByRules(m_renameRules, stems);
}

void ConverterModel::setRenameRules(std::vector<RenameRule> rules)
{
    const std::vector<RenameRule> previous = m_renameRules;
    assign(m_renameRules, std::move(rules), Property::renameRules);
    storeJSONData(SettingsKey::renameRules, toJSONArray(m_renameRules));
    // Renames the old rules made follow the new rules; a name the user typed for a stem (one
    // the old rules would not have given) stays. Songs opened from the library keep theirs:
    // their names are those of the built song.
    bool anyChanged = false;
    for (ConvertJob& job : m_jobs) {
        if (job.loadedFromLibrary) continue;
        const auto before = renamesByRules(previous, job.stems);
        const auto after = renamesByRules(m_renameRules, job.stems);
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

void ConverterModel::setReturnPlaces(std::vector<ReturnPlace> places)
{
    if (places.empty()) places = {ReturnPlace::defaultPlace()};
    assign(m_returnPlaces, std::move(places), Property::returnPlaces);
    storeJSONData(SettingsKey::returnPlaces, toJSONArray(m_returnPlaces));
}

void ConverterModel::setActivePlaceID(std::optional<selvy::Uuid> id)
{
    assign(m_activePlaceID, id, Property::activePlaceID);
    if (m_activePlaceID) m_defaults.set(SettingsKey::activeReturnPlace, m_activePlaceID->text());
    else m_defaults.remove(SettingsKey::activeReturnPlace);
}

const ReturnPlace& ConverterModel::activePlace() const
{
    if (m_activePlaceID)
        for (const ReturnPlace& place : m_returnPlaces)
            if (place.id == *m_activePlaceID) return place;
    return m_returnPlaces.front();
}

size_t ConverterModel::activePlaceIndex() const
{
    const selvy::Uuid id = activePlace().id;
    for (size_t i = 0; i < m_returnPlaces.size(); ++i)
        if (m_returnPlaces[i].id == id) return i;
    return 0;
}

void ConverterModel::setActivePlaceReturns(std::vector<ReturnBus> buses)
{
    if (buses.empty()) buses = {ReturnPlace::defaultBus()};
    auto places = m_returnPlaces;
    places[activePlaceIndex()].returns = std::move(buses);
    m_returnPlaces = std::move(places);
    emit changed(Property::returnPlaces);
    setReturnPlaces(m_returnPlaces);
}

void ConverterModel::setActivePlaceRules(std::vector<RenameRule> rules)
{
    auto places = m_returnPlaces;
    places[activePlaceIndex()].rules = std::move(rules);
    m_returnPlaces = std::move(places);
    emit changed(Property::returnPlaces);
    setReturnPlaces(m_returnPlaces);
}

void ConverterModel::addPlace(std::string name)
{
    const ReturnPlace& source = activePlace();
    ReturnPlace place{selvy::Uuid::random(), std::move(name), {}, {}};
    for (const ReturnBus& bus : source.returns) place.returns.push_back({selvy::Uuid::random(), bus.name, bus.outputCode});
    for (const RenameRule& rule : source.rules) place.rules.push_back({selvy::Uuid::random(), rule.pattern, rule.replacement});
    const selvy::Uuid id = place.id;
    m_returnPlaces.push_back(std::move(place));
    emit changed(Property::returnPlaces);
    setReturnPlaces(m_returnPlaces);
    setActivePlaceID(id);
}

void ConverterModel::removePlace(selvy::Uuid id)
{
    if (m_returnPlaces.size() < 2) return;
    auto places = m_returnPlaces;
    places.erase(std::remove_if(places.begin(), places.end(), [&](const ReturnPlace& place) { return place.id == id; }), places.end());
    m_returnPlaces = std::move(places);
    emit changed(Property::returnPlaces);
    setReturnPlaces(m_returnPlaces);
    if (m_activePlaceID == id) setActivePlaceID(m_returnPlaces.empty() ? std::nullopt : std::optional(m_returnPlaces.front().id));
}

const ReturnBus* ConverterModel::returnBus(std::string_view name, const std::vector<ReturnBus>& buses)
{
    for (const ReturnBus& bus : buses)
        if (selvy::Text::caseInsensitiveCompare(bus.name, name) == 0) return &bus;
    return nullptr;
}

std::pair<std::vector<ReturnBus>, std::map<std::string, std::string>> ConverterModel::returnRoutingForStems(
    const std::vector<std::string>& stems, const ReturnPlace* place) const
{
    const ReturnPlace& source = place ? *place : activePlace();
    std::vector<ReturnBus> buses;
    for (const ReturnBus& bus : source.returns) buses.push_back({selvy::Uuid::random(), bus.name, bus.outputCode});
    const std::string fallback = buses.empty() ? std::string("TRACKS +G:TRACKS") : buses.front().name;
    std::map<std::string, std::string> map;
    for (const std::string& stem : stems) {
        std::optional<std::string> target;
        for (const RenameRule& rule : source.rules) {
            const auto result = rule.apply(stem);
            if (!result || result->empty()) continue;
            if (!returnBus(*result, buses)) buses.push_back({selvy::Uuid::random(), *result, 1005});
            target = returnBus(*result, buses)->name;
            break;
        }
        map[stem] = target.value_or(fallback);
    }
    return {std::move(buses), std::move(map)};
}

std::string ConverterModel::trackName(const std::string& key) const
{
    const auto found = m_trackNames.find(key);
    return found == m_trackNames.end() ? key : found->second;
}

void ConverterModel::setTrackName(const std::string& name, const std::string& key)
{
    m_trackNames[key] = name;
    m_defaults.set(SettingsKey::trackNames, json(m_trackNames));
    emit changed(Property::trackNames);
}

void ConverterModel::setTrackNames(std::map<std::string, std::string> names)
{
    assign(m_trackNames, std::move(names), Property::trackNames);
    m_defaults.set(SettingsKey::trackNames, json(m_trackNames));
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
    std::string bytes;
    try {
        bytes = found->draftBytes();
    } catch (const std::exception&) {
        return;
    }
    // Written on the file queue, in order with the list's other file work; the "edited" mark
    // follows once it is written, unless the draft was saved again or deleted since.
    const uint64_t ticket = ++m_draftTickets[id];
    runOffMainThread(
        this, m_fileWork, [folder = found->sourceFolder, bytes = std::move(bytes)] { return writeDraftFiles(folder, bytes); },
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

// --- Sound library --------------------------------------------------------------------------------

void ConverterModel::afterSoundLibraryAssignment(bool warm)
{
    saveSoundLibrary();
    if (warm && m_didFinishInit) warmPreviewSamples();
}

void ConverterModel::setGuidePackURL(std::optional<fs::path> folder)
{
    assign(m_guidePackURL, std::move(folder), Property::guidePackURL);
    saveSoundLibrary();
    reloadGuideLibrary();
    if (m_didFinishInit) warmPreviewSamples();
}

void ConverterModel::setGuideVoice(std::string voice)
{
    assign(m_guideVoice, std::move(voice), Property::guideVoice);
    afterSoundLibraryAssignment(true);
}

void ConverterModel::setClickPadFamilies(std::map<std::string, std::string> families)
{
    assign(m_clickPadFamilies, std::move(families), Property::clickPadFamilies);
    afterSoundLibraryAssignment(true);
}

void ConverterModel::setClickPitches(std::map<std::string, int64_t> pitches)
{
    assign(m_clickPitches, std::move(pitches), Property::clickPitches);
    afterSoundLibraryAssignment(false);
}

void ConverterModel::setGuidePadOrder(std::vector<std::string> pads)
{
    assign(m_guidePadOrder, std::move(pads), Property::guidePadOrder);
    afterSoundLibraryAssignment(false);
}

void ConverterModel::setAbleSetTransfer(selvy::SoundLibrary::AbleSetTransfer transfer)
{
    assign(m_ableSetTransfer, std::move(transfer), Property::ableSetTransfer);
    afterSoundLibraryAssignment(false);
}

void ConverterModel::setGuideCueGroups(std::vector<selvy::SoundLibrary::CueGroup> groups)
{
    assign(m_guideCueGroups, std::move(groups), Property::guideCueGroups);
    afterSoundLibraryAssignment(false);
}

void ConverterModel::setSongVoiceOverride(std::map<std::string, std::string> voices)
{
    assign(m_songVoiceOverride, std::move(voices), Property::songVoiceOverride);
    storeJSONData(SettingsKey::songVoiceOverride, json(m_songVoiceOverride));
}

void ConverterModel::setTimingWarningDismissed(std::map<std::string, std::string> warnings)
{
    assign(m_timingWarningDismissed, std::move(warnings), Property::timingWarningDismissed);
    storeJSONData(SettingsKey::timingWarningDismissed, json(m_timingWarningDismissed));
}

void ConverterModel::setCueOrder(std::vector<std::string> names)
{
    for (std::string& name : names) name = selvy::Text::upper(name);
    assign(m_cueOrder, std::move(names), Property::cueOrder);
    m_defaults.set(SettingsKey::cueOrder, m_cueOrder);
}

std::vector<std::string> ConverterModel::sortedByCueOrder(std::vector<std::string> names) const
{
    const auto rank = [&](const std::string& name) {
        const auto found = std::find(m_cueOrder.begin(), m_cueOrder.end(), selvy::Text::upper(name));
        return found == m_cueOrder.end() ? m_cueOrder.size() : static_cast<size_t>(found - m_cueOrder.begin());
    };
    // Names outside the order follow it, in Finder order.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        const size_t left = rank(a), right = rank(b);
        if (left != right) return left < right;
        return left == m_cueOrder.size() && selvy::Text::finderLess(selvy::Text::upper(a), selvy::Text::upper(b));
    });
    return names;
}

selvy::SoundLibrary ConverterModel::fillSoundLibrary(selvy::SoundLibrary library) const
{
    library.packPath = m_guidePackURL ? std::optional<std::string>(m_guidePackURL->string()) : std::nullopt;
    library.guideVoice = m_guideVoice;
    library.clickPadFamilies = m_clickPadFamilies;
    library.clickPitches = m_clickPitches;
    library.guidePadOrder = m_guidePadOrder;
    library.guideCueGroups = m_guideCueGroups;
    library.ableSet = m_ableSetTransfer;
    return library;
}

selvy::SoundLibrary ConverterModel::withModelFields(selvy::SoundLibrary library, const selvy::SoundLibrary& fields)
{
    library.packPath = fields.packPath;
    library.guideVoice = fields.guideVoice;
    library.clickPadFamilies = fields.clickPadFamilies;
    library.clickPitches = fields.clickPitches;
    library.guidePadOrder = fields.guidePadOrder;
    library.guideCueGroups = fields.guideCueGroups;
    library.ableSet = fields.ableSet;
    return library;
}

void ConverterModel::saveSoundLibrary()
{
    if (m_applyingShared) return;
    writeSoundLibrary(fillSoundLibrary({}));
}

void ConverterModel::writeSoundLibrary(const selvy::SoundLibrary& fields)
{
    const auto write = [fields](const fs::path& library) {
        // The file keeps what other apps store in it; only the model's own fields change.
        const selvy::SoundLibrary filled = withModelFields(selvy::SoundLibrary::load(library), fields);
        selvy::SoundLibrary::save(filled, library);
        return filled;
    };
    if (!m_didFinishInit) {
        // The start-up sequence reads and migrates these files in order before any window shows.
        const selvy::SoundLibrary filled = write(userLibrary());
        if (m_soundWatcher) m_soundWatcher->setCurrent(filled);
        return;
    }
    // Saved on the file queue after the changes before it, in order, so the last value wins.
    ++m_soundLibraryWrites;
    runOffMainThread(
        this, m_fileWork,
        [write, lookup = libraryLookup()]() -> std::optional<selvy::SoundLibrary> {
            try {
                return write(lookup.find());
            } catch (const std::exception& error) {
                // The model keeps the new values; the file keeps its old ones.
                std::cerr << error.what() << '\n';
                return std::nullopt;
            }
        },
        [this](std::optional<selvy::SoundLibrary> filled) {
            --m_soundLibraryWrites;
            if (filled && m_soundWatcher) m_soundWatcher->setCurrent(std::move(*filled));
        });
}

void ConverterModel::reloadGuideLibrary()
{
    if (!m_didFinishInit) {
        // The start-up sequence needs the families before its next steps.
        applyGuideLibrary(readFamilies(libraryLookup(), m_guidePackURL));
        return;
    }
    // Later (another app chose another pack) the folders are read on the file queue.
    runOffMainThread(
        this, m_fileWork, [lookup = libraryLookup(), pack = m_guidePackURL] { return readFamilies(lookup, pack); },
        [this, pack = m_guidePackURL](FamiliesRead read) {
            // A pack chosen since has its own reading on the way.
            if (pack == m_guidePackURL) applyGuideLibrary(std::move(read));
        });
}

void ConverterModel::applyGuideLibrary(FamiliesRead read)
{
    if (!read.hasPack) {
        assign(m_guideVoices, {}, Property::guideVoices);
        assign(m_clickFamilies, {}, Property::clickFamilies);
        return;
    }
    assign(m_guideVoices, read.voices, Property::guideVoices);
    if (m_guideVoice.empty() || std::find(m_guideVoices.begin(), m_guideVoices.end(), m_guideVoice) == m_guideVoices.end()) {
        std::string fallback = read.defaultFamily;
        if (fallback.empty() && !m_guideVoices.empty()) fallback = m_guideVoices.front();
        setGuideVoice(fallback);
    }
    applyClickFamilies(std::move(read.clickFamilies), std::move(read.clickTree), true);
}

ConverterModel::FamiliesRead ConverterModel::readFamilies(const LibraryLookup& lookup, const std::optional<fs::path>& guidePack)
{
    FamiliesRead read;
    const fs::path library = lookup.find();
    std::optional<selvy::GuidePackIndex> pack;
    if (guidePack) pack = selvy::GuidePackIndex::build(*guidePack);
    read.hasPack = pack.has_value();
    read.voices = selvy::GuidePack::installedFamilies(library);
    if (read.voices.empty() && pack) read.voices = pack->familyNames();
    read.defaultFamily = selvy::GuidePack::defaultFamily(library);
    const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(library);
    read.clickFamilies = selvy::GuidePack::clickFamilies(clickFolder);
    read.clickTree = selvy::GuidePack::clickTree(clickFolder);
    return read;
}

void ConverterModel::refreshGuideVoices(const std::optional<std::string>& preferred)
{
    std::vector<std::string> voices = selvy::GuidePack::installedFamilies(userLibrary());
    if (voices.empty() && m_guidePackURL)
        if (auto pack = selvy::GuidePackIndex::build(*m_guidePackURL)) voices = pack->familyNames();
    applyGuideVoices(std::move(voices), preferred);
}

void ConverterModel::applyGuideVoices(std::vector<std::string> voices, const std::optional<std::string>& preferred)
{
    assign(m_guideVoices, voices, Property::guideVoices);
    const auto offered = [&](const std::string& voice) { return std::find(voices.begin(), voices.end(), voice) != voices.end(); };
    if (preferred && offered(*preferred)) setGuideVoice(*preferred);
    else if (!m_guideVoice.empty() && offered(m_guideVoice)) return;
    else setGuideVoice(voices.empty() ? std::string() : voices.front());
}

const std::vector<std::string>& ConverterModel::templateClickPads()
{
    if (!m_clickPadsCache) {
        try {
            m_clickPadsCache = selvy::racks::clickPads(m_templates->copyOf(templateSet()).root());
        } catch (const std::exception&) {
            m_clickPadsCache = std::vector<std::string>{};
        }
    }
    return *m_clickPadsCache;
}

void ConverterModel::refreshClickFamilies(bool prune)
{
    const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(userLibrary());
    applyClickFamilies(selvy::GuidePack::clickFamilies(clickFolder), selvy::GuidePack::clickTree(clickFolder), prune);
}

void ConverterModel::applyClickFamilies(std::vector<std::string> families, selvy::GuidePack::ClickNode tree, bool prune)
{
    assign(m_clickFamilies, std::move(families), Property::clickFamilies);
    m_clickTree = std::move(tree);
    emit changed(Property::clickTree);
    if (prune) {
        std::map<std::string, std::string> kept;
        for (const auto& [pad, family] : m_clickPadFamilies)
            if (family.rfind("my:", 0) == 0 || std::find(m_clickFamilies.begin(), m_clickFamilies.end(), family) != m_clickFamilies.end())
                kept[pad] = family;
        setClickPadFamilies(std::move(kept));
    }
    const auto classic = std::find_if(m_clickFamilies.begin(), m_clickFamilies.end(),
                                      [](const std::string& family) { return selvy::Text::caseInsensitiveCompare(family, "Classic") == 0; });
    if (classic == m_clickFamilies.end()) return;
    const std::string family = *classic;
    for (const std::string& pad : templateClickPads()) {
        const std::string key = selvy::Text::upper(pad);
        if (m_clickPadFamilies.count(key)) continue;
        m_clickPadFamilies[key] = family;
        emit changed(Property::clickPadFamilies);
        afterSoundLibraryAssignment(true);
    }
}

void ConverterModel::warmPreviewSamples()
{
    if (!m_services.preloadSamples) return;
    // Which files the chosen families and voice name is asked of the User Library and the
    // packs, so the worker finds them as well as decoding them.
    QThreadPool::globalInstance()->start([preload = m_services.preloadSamples, lookup = libraryLookup(), pads = m_clickPadsCache,
                                          templateFile = m_services.templateSet, families = m_clickPadFamilies,
                                          guidePack = m_guidePackURL, voice = m_guideVoice] {
        const fs::path library = lookup.find();
        const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(library);
        const std::vector<std::string> clickPads =
            pads ? *pads
                 : selvy::TemplateSongBuilder::readClickPads(templateFile.empty() ? selvy::MultiTracksImporter::tracksTemplateURL()
                                                                                  : templateFile);
        std::vector<fs::path> files;
        for (const std::string& pad : clickPads) {
            const auto family = families.find(selvy::Text::upper(pad));
            if (family == families.end() || family->second.empty()) continue;
            const auto role = selvy::TemplateSongBuilder::clickPadRole(pad);
            if (!role) continue;
            std::optional<fs::path> file;
            if (family->second.rfind("my:", 0) == 0) file = selvy::GuidePack::myClickURL(family->second.substr(3), library);
            else file = selvy::GuidePack::clickSampleURL(clickFolder, family->second, *role);
            if (file) files.push_back(*file);
        }
        if (guidePack)
            if (auto pack = selvy::GuidePackIndex::build(*guidePack))
                for (const auto& cue : pack->cueList(voice)) files.push_back(cue.url);
        if (!voice.empty())
            for (const auto& sample : selvy::GuidePack::importedSamples(voice, library)) files.push_back(sample.url);
        if (!files.empty()) preload(files);
    });
}

void ConverterModel::startSoundWatcher()
{
    if (m_soundWatcher || !m_services.watchSoundLibrary) return;
    QPointer<ConverterModel> self(this);
    auto onMainThread = [self](std::function<void()> work) {
        if (self) QMetaObject::invokeMethod(self.data(), std::move(work), Qt::QueuedConnection);
    };
    m_soundWatcher = std::make_unique<selvy::SoundLibraryWatcher>(
        userLibrary(),
        [self](const selvy::SoundLibrary& library) {
            if (self) self->applySharedSoundLibrary(library);
        },
        [self] {
            if (self) self->guideFamiliesDidChange();
        },
        onMainThread);
    m_soundWatcher->start();
    emit changed(Property::soundWatcher);
}

void ConverterModel::applySharedSoundLibrary(const selvy::SoundLibrary& library)
{
    // The file read while the model's own writes are queued is behind the model: those writes
    // bring it up to date and keep what another app stored in it.
    if (m_soundLibraryWrites > 0) return;
    m_applyingShared = true;
    if (library.packPath && (!m_guidePackURL || m_guidePackURL->string() != *library.packPath))
        setGuidePackURL(fs::path(*library.packPath));
    if (library.guideVoice != m_guideVoice) setGuideVoice(library.guideVoice);
    if (library.clickPadFamilies != m_clickPadFamilies) setClickPadFamilies(library.clickPadFamilies);
    if (library.clickPitches != m_clickPitches) setClickPitches(library.clickPitches);
    if (library.guidePadOrder != m_guidePadOrder) setGuidePadOrder(library.guidePadOrder);
    if (library.guideCueGroups != m_guideCueGroups) setGuideCueGroups(library.guideCueGroups);
    if (!(library.ableSet == m_ableSetTransfer)) setAbleSetTransfer(library.ableSet);
    m_applyingShared = false;
}

void ConverterModel::guideFamiliesDidChange()
{
    // The watcher's news comes on the window's thread; the families are read on the file queue.
    runOffMainThread(
        this, m_fileWork, [lookup = libraryLookup(), guidePack = m_guidePackURL] { return readFamilies(lookup, guidePack); },
        [this](FamiliesRead read) {
            if (read.voices == m_guideVoices) return;
            applyGuideVoices(std::move(read.voices));
            applyClickFamilies(std::move(read.clickFamilies), std::move(read.clickTree), false);
            emit guideFamiliesChanged();
        });
}

void ConverterModel::reinstallBundledPacks(const std::optional<fs::path>& folder)
{
    selvy::GuidePack::setUserLibraryFromDefaults(m_defaults, folder);
    if (m_services.installStockPacks) {
        selvy::GuidePack::installStockGuides(userLibrary(), false);
        selvy::GuidePack::installStockClicks(userLibrary(), false);
    }
    setGuidePackURL(selvy::GuidePack::guideSamplesFolderURL(userLibrary()));
    reloadGuideLibrary();
    warmPreviewSamples();
    saveSoundLibrary();
}

bool ConverterModel::hasUserLibraryOverride() const { return selvy::GuidePack::userLibraryFromDefaults(m_defaults).has_value(); }

std::vector<ConverterModel::GuidePadInfo> ConverterModel::guidePads()
{
    if (!m_guidePadsCache) {
        std::vector<GuidePadInfo> pads;
        for (const auto& pad : selvy::racks::guidePads(templateSet())) pads.push_back({pad.name, pad.note, pad.sample});
        m_guidePadsCache = std::move(pads);
    }
    return *m_guidePadsCache;
}

void ConverterModel::buildGuideTestSet(std::function<void(bool)> done)
{
    if (m_buildingTest) return;
    const fs::path folder = m_destination ? *m_destination : selvy::homeFolder() / "Desktop";
    const fs::path output = folder / "Guide Cue Test.als";
    std::vector<selvy::songbuild::CustomCueRecording> ownCues;
    for (const auto& cue : selvy::GuidePack::myCues(userLibrary())) ownCues.push_back({cue.name, cue.url});
    assign(m_buildingTest, true, Property::buildingTest);
    setStatus("Building the guide test set\u2026");
    struct Outcome {
        std::optional<fs::path> written;
        std::string error;
    };
    runOffMainThread(
        this,
        [templateFile = templateSet(), output, ownCues = std::move(ownCues), groups = m_guideCueGroups] {
            try {
                return Outcome{selvy::songbuild::rewriteGuideCues(templateFile, output, ownCues, groups), {}};
            } catch (const std::exception& error) {
                return Outcome{std::nullopt, error.what()};
            }
        },
        [this, done = std::move(done)](Outcome outcome) {
            assign(m_buildingTest, false, Property::buildingTest);
            if (outcome.written) {
                setStatus("\u2705 Guide test set built: open it in Ableton and play from the top.");
                if (m_services.reveal) m_services.reveal(*outcome.written);
            } else {
                setStatus("\u26A0\uFE0F Test set failed: " + outcome.error);
            }
            if (done) done(outcome.written.has_value());
        });
}

std::string ConverterModel::guideVoiceForJob(const ConvertJob& job) const
{
    if (!job.guideVoice.empty()) return job.guideVoice;
    if (!job.alsURL.empty()) {
        const auto found = m_songVoiceOverride.find(job.alsURL.string());
        if (found != m_songVoiceOverride.end() && !found->second.empty()) return found->second;
    }
    return m_guideVoice;
}

// --- Edit detection -------------------------------------------------------------------------------

std::shared_ptr<const ConverterModel::SectionColors::Table> ConverterModel::SectionColors::table() const
{
    std::lock_guard lock(m_mutex);
    return m_table;
}

std::shared_ptr<const ConverterModel::SectionColors::Table> ConverterModel::SectionColors::offer(Table read)
{
    std::lock_guard lock(m_mutex);
    if (!m_table) m_table = std::make_shared<const Table>(std::move(read));
    return m_table;
}

std::shared_ptr<const ConverterModel::SectionColors::Table> ConverterModel::SectionColors::ensure(const fs::path& templateSet,
                                                                                                  selvy::ParsedSetCache* templates)
{
    if (auto known = table()) return known;
    if (!templates) return offer(readSectionColorTable(templateSet));
    try {
        return offer(sectionColorTableOf(templates->copyOf(templateSet).root()));
    } catch (const std::exception&) {
        // A template that cannot be read gives no default colours.
        return offer({});
    }
}

std::optional<std::string> ConverterModel::colorHexIn(const SectionColors::Table& table, std::string_view sectionName)
{
    const std::string cue = selvy::songbuild::cueName(sectionName);
    auto found = cue.empty() ? table.end() : table.find(cue);
    if (found == table.end()) found = table.find(selvy::Text::upper(sectionName));
    if (found == table.end()) return std::nullopt;
    const auto& palette = Palette::hexes();
    const int64_t index = std::clamp<int64_t>(found->second, 0, static_cast<int64_t>(palette.size()) - 1);
    return palette[static_cast<size_t>(index)];
}

DefaultSectionColor ConverterModel::colorLookup(std::shared_ptr<const SectionColors::Table> table)
{
    return [table = std::move(table)](std::string_view name) -> std::optional<std::string> {
        if (!table) return std::nullopt;
        return colorHexIn(*table, name);
    };
}

std::optional<std::string> ConverterModel::templateColorHex(std::string_view sectionName) const
{
    const auto table = m_sectionColors->table();
    return table ? colorHexIn(*table, sectionName) : std::nullopt;
}

std::map<std::string, int64_t> ConverterModel::readSectionColorTable(const fs::path& templateSet)
{
    try {
        return sectionColorTableOf(selvy::ALSDocument::load(templateSet).root());
    } catch (const std::exception&) {
        // A template that cannot be read gives no default colours.
        return {};
    }
}

std::map<std::string, int64_t> ConverterModel::sectionColorTableOf(pugi::xml_node root)
{
    return selvy::library::clipSlotColors(selvy::liveset::trackNamed(root, "SECTIONS"));
}

DefaultSectionColor ConverterModel::defaultSectionColor() const { return colorLookup(m_sectionColors->table()); }

bool ConverterModel::sectionColorsKnown() const { return m_sectionColors->table() != nullptr; }

bool ConverterModel::needsSectionColors(const ConvertJob& job)
{
    const size_t count = std::min({job.sectionNames.size(), job.sectionBeats.size(), job.sectionColors.size()});
    for (size_t i = 0; i < count; ++i)
        if (!selvy::Text::trimHorizontal(job.sectionColors[i]).empty()) return true;
    return false;
}

void ConverterModel::loadSectionColors()
{
    // Finding the installed template asks the file system too, so the worker does it.
    runOffMainThread(
        this, m_fileWork,
        [colors = m_sectionColors, chosen = m_services.templateSet, templates = m_templates] {
            return colors->ensure(chosen.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : chosen, templates.get()) != nullptr;
        },
        [this](bool) { emit changed(Property::sectionColorTable); });
}

void ConverterModel::setEditingJobID(std::optional<selvy::Uuid> id) { assign(m_editingJobID, id, Property::editingJobID); }

bool ConverterModel::hasUnappliedEdits(const fs::path& setFile) const
{
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const ConvertJob& job) { return job.alsURL == setFile; });
    if (found == m_jobs.end() || !found->loadedFromLibrary) return false;
    if (!sectionColorsKnown() && needsSectionColors(*found)) return false;
    return found->editHash(defaultSectionColor()) != found->appliedHash;
}

}  // namespace kestrova
