// The sound library's start-up, its values and their storage: the shared "sound-library.json"
// and the per-song and cue-order keys of the app's own domain.
#include "model/SoundLibraryService.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "library/SongLayoutMigrations.h"
#include "model/ConvertJob.h"
#include "model/SettingsKeys.h"
#include "model/detail/OffMainThread.h"
#include "model/detail/StoredValues.h"
#include "packs/AppFolderMigration.h"
#include "packs/GuidePack.h"
#include "packs/LegacyFamilies.h"
#include "packs/SoundLibraryWatcher.h"
#include "packs/StockPacks.h"

#include <QThreadPool>

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The overload with an error code is used so that a path that cannot be examined counts as missing
// and does not throw out of the start-up.
bool soundPathExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

fs::path LibraryLookup::find() const
{
    // The app's own setting comes first, then the companion's, then the default location. Nothing
    // is remembered, so a changed setting takes effect at the next call. Workers call this too, on
    // their copies of the lookup.
    if (auto folder = selvy::GuidePack::userLibraryFromDefaults(*defaults)) return *folder;
    if (companion)
        if (auto folder = selvy::GuidePack::userLibraryFromDefaults(*companion)) return *folder;
    return selvy::GuidePack::userLibraryURL(*defaults);
}

// --- Construction and start-up ------------------------------------------------------------------

SoundLibraryService::SoundLibraryService(SoundLibraryServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_defaults(*m_services.defaults),
      m_lookup{m_services.defaults, m_services.companion}
{
    // Runs inside the constructor, so nobody is connected yet to the signals it sends; users of
    // the service read the finished values once it is built.
    runStartup();
}

SoundLibraryService::~SoundLibraryService() = default;

fs::path SoundLibraryService::userLibrary() const { return m_lookup.find(); }

fs::path SoundLibraryService::templateSet() const
{
    return m_services.templateSet.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : m_services.templateSet;
}

void SoundLibraryService::runStartup()
{
    // Move older app folders first, and only then read the AbleSet transfer and the cue
    // groups: read before the move they would be the defaults, and the saves below would write
    // those defaults over the moved file's values.
    selvy::GuidePack::migrateToAppFolder(userLibrary());
    {
        const selvy::SoundLibrary library = selvy::SoundLibrary::load(userLibrary());
        // Assigned directly because the setters save the file, and at this point the pack, voice
        // and pad choices are still empty and would be written over the stored ones.
        m_ableSetTransfer = library.ableSet;
        m_guideCueGroups = library.guideCueGroups;
    }
    // Asked before the first setter below saves, since after that the file exists in any case.
    const bool hadSoundLibrary = soundPathExists(selvy::SoundLibrary::fileURL(userLibrary()));

    // The guide pack: the library's, else an older setting's, else one found, else the stock one.
    const selvy::SoundLibrary library = selvy::SoundLibrary::load(userLibrary());
    // Listed in order of preference. The last entry is added without a condition, so the list is
    // never empty and front() is valid.
    std::vector<fs::path> candidates;
    if (library.packPath) candidates.emplace_back(*library.packPath);
    if (auto legacy = m_defaults.string(SettingsKey::legacyGuidePack)) candidates.emplace_back(*legacy);
    if (auto found = selvy::GuidePack::findLegacyPackFolder()) candidates.push_back(*found);
    candidates.push_back(selvy::GuidePack::guideSamplesFolderURL(userLibrary()));
    const auto existing = std::find_if(candidates.begin(), candidates.end(), soundPathExists);
    // When none of the folders exists, the most preferred path is kept for now. It is checked
    // again after the stock packs are installed.
    setGuidePackURL(existing != candidates.end() ? *existing : candidates.front());

    // The values come from the copy loaded above. setGuidePackURL has already saved the file with
    // the voice and pads still unset, so loading it again here would lose what was stored.
    if (!library.guideVoice.empty()) setGuideVoice(library.guideVoice);
    else setGuideVoice(m_defaults.string(SettingsKey::legacyGuideVoice).value_or(""));
    // Replaces what the family reading inside setGuidePackURL may have filled in with Classic. The
    // step for the older single family relies on this: an empty map has to mean that no pad
    // choices were stored.
    setClickPadFamilies(library.clickPadFamilies);
    setClickPitches(library.clickPitches);
    setGuidePadOrder(library.guidePadOrder);

    if (auto order = stored::stringArray(m_defaults.object(SettingsKey::cueOrder)))
        assign(m_cueOrder, *order, &SoundLibraryService::cueOrderChanged);

    // One click family for every pad, from older sound libraries.
    if (m_clickPadFamilies.empty() && !library.clickFamily.empty()) {
        // The old file named one family for all pads, so each pad of the template gets it under
        // its upper-case name.
        std::map<std::string, std::string> families;
        for (const std::string& pad : templateClickPads()) families[selvy::Text::upper(pad)] = library.clickFamily;
        setClickPadFamilies(std::move(families));
    }

    selvy::GuidePack::migrateLegacyFamilyFolders(userLibrary());
    loadPerSongMap(SettingsKey::songVoiceOverride, m_songVoiceOverride, &SoundLibraryService::songVoiceOverrideChanged);
    loadPerSongMap(SettingsKey::timingWarningDismissed, m_timingWarningDismissed, &SoundLibraryService::timingWarningDismissedChanged);
    // The family folders were renamed just above, so the voice has to take its new name before
    // reloadGuideLibrary looks for it; otherwise it would count as gone and be replaced.
    setGuideVoice(selvy::GuidePack::migratedFamilyName(m_guideVoice));

    if (m_services.installStockPacks) {
        selvy::GuidePack::installStockGuides(userLibrary(), false);
        selvy::GuidePack::installStockClicks(userLibrary(), false);
    }
    // Checked after the installation, which may have created the folder. A pack that is still
    // missing gives way to the stock folder.
    if (!m_guidePackURL || !soundPathExists(*m_guidePackURL)) setGuidePackURL(selvy::GuidePack::guideSamplesFolderURL(userLibrary()));
    if (m_guideVoice.empty()) setGuideVoice("Stock/English");
    // Read once more because the installation may have added families since setGuidePackURL last
    // read them.
    reloadGuideLibrary();
    if (!hadSoundLibrary) saveSoundLibrary();

    // From here on, files are read and written on the file queue.
    m_didFinishInit = true;
    startSoundWatcher();
    // The setters skip warming until start-up is done, so this one call stands for all of them and
    // uses the final choices.
    warmPreviewSamples();
}

void SoundLibraryService::loadPerSongMap(std::string_view key, std::map<std::string, std::string>& target,
                                         void (SoundLibraryService::*told)(const std::map<std::string, std::string>&))
{
    const auto data = stored::jsonData(m_defaults.object(key));
    // Missing data or data of another shape leaves the map empty, and nothing is written back over
    // what is stored.
    if (!data) return;
    const auto entries = stored::stringDictionary(*data);
    if (!entries) return;
    // Sets moved out of a " Project" folder keep their entry under the new path. When two
    // stored paths end up at one path, the entry already stored under that path wins, so a
    // choice made for the song where it now lies is never replaced by an older one.
    std::map<std::string, std::string> relocated;
    for (const auto& [path, value] : *entries)
        if (!selvy::SongLayout::flattenedTwin(path)) relocated[path] = value;
    // emplace leaves an existing entry alone, which is why the entries that need no move had to go
    // in first.
    for (const auto& [path, value] : *entries)
        if (const auto moved = selvy::SongLayout::flattenedTwin(path)) relocated.emplace(*moved, value);
    assign(target, relocated, told);
    // Written back at once, so the moved paths are found under their new names at the next start.
    stored::storeJSONData(m_defaults, key, json(target));
}

// --- Values --------------------------------------------------------------------------------------

void SoundLibraryService::afterSoundLibraryAssignment(bool warm)
{
    // Each change is saved straight away. The call does nothing while values from the shared file
    // are being applied.
    saveSoundLibrary();
    if (warm && m_didFinishInit) warmPreviewSamples();
}

void SoundLibraryService::setGuidePackURL(std::optional<fs::path> folder)
{
    assign(m_guidePackURL, std::move(folder), &SoundLibraryService::guidePackURLChanged);
    saveSoundLibrary();
    // Has to follow the assignment, because the reading takes the pack from the member and its
    // result is dropped if the member has changed since.
    reloadGuideLibrary();
    if (m_didFinishInit) warmPreviewSamples();
}

void SoundLibraryService::setGuideVoice(std::string voice)
{
    assign(m_guideVoice, std::move(voice), &SoundLibraryService::guideVoiceChanged);
    afterSoundLibraryAssignment(true);
}

void SoundLibraryService::setClickPadFamilies(std::map<std::string, std::string> families)
{
    assign(m_clickPadFamilies, std::move(families), &SoundLibraryService::clickPadFamiliesChanged);
    afterSoundLibraryAssignment(true);
}

void SoundLibraryService::setClickPitches(std::map<std::string, int64_t> pitches)
{
    assign(m_clickPitches, std::move(pitches), &SoundLibraryService::clickPitchesChanged);
    // No warming here: pitches, pad order, cue groups and the AbleSet transfer do not affect which
    // sample files warmPreviewSamples collects.
    afterSoundLibraryAssignment(false);
}

void SoundLibraryService::setGuidePadOrder(std::vector<std::string> pads)
{
    assign(m_guidePadOrder, std::move(pads), &SoundLibraryService::guidePadOrderChanged);
    afterSoundLibraryAssignment(false);
}

void SoundLibraryService::setAbleSetTransfer(selvy::SoundLibrary::AbleSetTransfer transfer)
{
    assign(m_ableSetTransfer, std::move(transfer), &SoundLibraryService::ableSetTransferChanged);
    afterSoundLibraryAssignment(false);
}

void SoundLibraryService::setGuideCueGroups(std::vector<selvy::SoundLibrary::CueGroup> groups)
{
    assign(m_guideCueGroups, std::move(groups), &SoundLibraryService::guideCueGroupsChanged);
    afterSoundLibraryAssignment(false);
}

void SoundLibraryService::setSongVoiceOverride(std::map<std::string, std::string> voices)
{
    assign(m_songVoiceOverride, std::move(voices), &SoundLibraryService::songVoiceOverrideChanged);
    // Choices for single songs go to the app's own defaults, not to the shared file, so
    // saveSoundLibrary is not called.
    stored::storeJSONData(m_defaults, SettingsKey::songVoiceOverride, json(m_songVoiceOverride));
}

void SoundLibraryService::setTimingWarningDismissed(std::map<std::string, std::string> warnings)
{
    assign(m_timingWarningDismissed, std::move(warnings), &SoundLibraryService::timingWarningDismissedChanged);
    stored::storeJSONData(m_defaults, SettingsKey::timingWarningDismissed, json(m_timingWarningDismissed));
}

void SoundLibraryService::setCueOrder(std::vector<std::string> names)
{
    // Stored in upper case because sortedByCueOrder looks names up in upper case.
    for (std::string& name : names) name = selvy::Text::upper(name);
    assign(m_cueOrder, std::move(names), &SoundLibraryService::cueOrderChanged);
    m_defaults.set(SettingsKey::cueOrder, m_cueOrder);
}

std::vector<std::string> SoundLibraryService::sortedByCueOrder(std::vector<std::string> names) const
{
    // The rank is the place in the cue order, and a name outside it gets the order's length, which
    // puts it after all the others.
    const auto rank = [&](const std::string& name) {
        const auto found = std::find(m_cueOrder.begin(), m_cueOrder.end(), selvy::Text::upper(name));
        return found == m_cueOrder.end() ? m_cueOrder.size() : static_cast<size_t>(found - m_cueOrder.begin());
    };
    // Names outside the order follow it, in Finder order.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        // With the order VERSE, CHORUS, the names Bridge, Chorus, Alt have the ranks 2, 1, 2 and
        // come out as Chorus, Alt, Bridge. Names that share a place within the order compare as
        // equal and keep their incoming sequence.
        const size_t left = rank(a), right = rank(b);
        if (left != right) return left < right;
        return left == m_cueOrder.size() && selvy::Text::finderLess(selvy::Text::upper(a), selvy::Text::upper(b));
    });
    return names;
}

std::string SoundLibraryService::guideVoiceForJob(const ConvertJob& job) const
{
    // The job's own voice comes first, then the override stored for its set, then the general
    // voice. An empty override counts as none, and the path text must match the stored key
    // exactly.
    if (!job.guideVoice.empty()) return job.guideVoice;
    if (!job.alsURL.empty()) {
        const auto found = m_songVoiceOverride.find(job.alsURL.string());
        if (found != m_songVoiceOverride.end() && !found->second.empty()) return found->second;
    }
    return m_guideVoice;
}

// Looks at this app's setting alone; a folder named by the companion does not count as an
// override.
bool SoundLibraryService::hasUserLibraryOverride() const { return selvy::GuidePack::userLibraryFromDefaults(m_defaults).has_value(); }

// --- The shared file -----------------------------------------------------------------------------

selvy::SoundLibrary SoundLibraryService::fillSoundLibrary(selvy::SoundLibrary library) const
{
    // The same seven fields are listed here, in withModelFields and in applySharedSoundLibrary. A
    // new shared field needs a line in all three, or it is not saved or not taken over.
    library.packPath = m_guidePackURL ? std::optional<std::string>(m_guidePackURL->string()) : std::nullopt;
    library.guideVoice = m_guideVoice;
    library.clickPadFamilies = m_clickPadFamilies;
    library.clickPitches = m_clickPitches;
    library.guidePadOrder = m_guidePadOrder;
    library.guideCueGroups = m_guideCueGroups;
    library.ableSet = m_ableSetTransfer;
    return library;
}

selvy::SoundLibrary SoundLibraryService::withModelFields(selvy::SoundLibrary library, const selvy::SoundLibrary& fields)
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

void SoundLibraryService::saveSoundLibrary()
{
    // The setters call this while a change from the shared file is being applied. Writing then
    // would send the file's own values back to it, field by field.
    if (m_applyingShared) return;
    writeSoundLibrary(fillSoundLibrary({}));
}

void SoundLibraryService::writeSoundLibrary(const selvy::SoundLibrary& fields)
{
    // Captures the fields by value because it may run later on the file queue, when the members
    // can already hold newer values.
    const auto write = [fields](const fs::path& library) {
        // The file keeps what other apps store in it; only the service's own fields change.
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
        this, *m_services.fileWork,
        [write, lookup = m_lookup]() -> std::optional<selvy::SoundLibrary> {
            try {
                // The folder is looked up when the write runs, not when it was requested, so a
                // write still queued during a change of library goes to the new folder.
                return write(lookup.find());
            } catch (const std::exception& error) {
                // The service keeps the new values; the file keeps its old ones.
                std::cerr << error.what() << '\n';
                return std::nullopt;
            }
        },
        [this](std::optional<selvy::SoundLibrary> filled) {
            // Counted down after a failed write too, which is why the worker returns nullopt and
            // does not throw. A count stuck above zero would make applySharedSoundLibrary ignore
            // every later change.
            --m_soundLibraryWrites;
            if (filled && m_soundWatcher) m_soundWatcher->setCurrent(std::move(*filled));
        });
}

void SoundLibraryService::startSoundWatcher()
{
    if (m_soundWatcher || !m_services.watchSoundLibrary) return;
    QPointer<SoundLibraryService> self(this);
    // The watcher hands its news to this function, which queues it for the window's thread. The
    // guarded pointer drops news that comes after the service is gone.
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
    emit soundWatcherChanged(true);
}

void SoundLibraryService::applySharedSoundLibrary(const selvy::SoundLibrary& library)
{
    // The file read while the service's own writes are queued is behind the service: those
    // writes bring it up to date and keep what another app stored in it.
    if (m_soundLibraryWrites > 0) return;
    // While this is set the setters still signal and warm samples but do not save.
    m_applyingShared = true;
    // A file without a pack path leaves the current pack as it is. Here and below, only values
    // that differ go through their setters, so unchanged ones cause no signals or reloads.
    if (library.packPath && (!m_guidePackURL || m_guidePackURL->string() != *library.packPath))
        setGuidePackURL(fs::path(*library.packPath));
    if (library.guideVoice != m_guideVoice) setGuideVoice(library.guideVoice);
    if (library.clickPadFamilies != m_clickPadFamilies) setClickPadFamilies(library.clickPadFamilies);
    if (library.clickPitches != m_clickPitches) setClickPitches(library.clickPitches);
    if (library.guidePadOrder != m_guidePadOrder) setGuidePadOrder(library.guidePadOrder);
    if (library.guideCueGroups != m_guideCueGroups) setGuideCueGroups(library.guideCueGroups);
    if (!(library.ableSet == m_ableSetTransfer)) setAbleSetTransfer(library.ableSet);
    // The family reading that setGuidePackURL started arrives after this point, so a fallback
    // voice or pruned pads it brings are saved to the file as usual.
    m_applyingShared = false;
}

void SoundLibraryService::reinstallBundledPacks(const std::optional<fs::path>& folder)
{
    // Comes first because userLibrary() reads this setting, and the installation, the pack path
    // and the save below all have to land in the new folder.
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

}  // namespace kestrova
