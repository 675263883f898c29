// The sound library (guide pack, families, click pads, cue order) and the template's section
// colours that edit detection compares against.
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
#include "racks/ClickRack.h"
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

// --- Sound library --------------------------------------------------------------------------------

void ConverterModel::afterSoundLibraryAssignment(bool warm)
{
    // Every setter that ends here saves, even when the value was equal. `warm` is true for the
    // settings that decide which sample files are previewed, the voice and the pad families;
    // pitches, pad order, groups and transfer options name no files. Nothing is warmed before
    // start-up has finished.
    saveSoundLibrary();
    if (warm && m_didFinishInit) warmPreviewSamples();
}

void ConverterModel::setGuidePackURL(std::optional<fs::path> folder)
{
    // The member must change first: the save, the reading of the families and the warming below
    // all take the pack from it.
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
    // Pitches do not change which files are decoded, so nothing is warmed.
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
    // Kept in the app's defaults, not in the sound-library file, so a change here does not go
    // through saveSoundLibrary. The whole map is written each time.
    stored::storeJSONData(m_defaults, SettingsKey::songVoiceOverride, json(m_songVoiceOverride));
}

void ConverterModel::setTimingWarningDismissed(std::map<std::string, std::string> warnings)
{
    assign(m_timingWarningDismissed, std::move(warnings), Property::timingWarningDismissed);
    stored::storeJSONData(m_defaults, SettingsKey::timingWarningDismissed, json(m_timingWarningDismissed));
}

void ConverterModel::setCueOrder(std::vector<std::string> names)
{
    // Stored upper-cased because sortedByCueOrder looks names up by their upper-cased form; a
    // mixed-case entry would never be found.
    for (std::string& name : names) name = selvy::Text::upper(name);
    assign(m_cueOrder, std::move(names), Property::cueOrder);
    m_defaults.set(SettingsKey::cueOrder, m_cueOrder);
}

std::vector<std::string> ConverterModel::sortedByCueOrder(std::vector<std::string> names) const
{
    // The rank is the position in the order, and the order's size for a name not in it. With the
    // order VERSE, CHORUS, the names Bridge, chorus, Verse get ranks 2, 1 and 0 and come out as
    // Verse, chorus, Bridge.
    const auto rank = [&](const std::string& name) {
        const auto found = std::find(m_cueOrder.begin(), m_cueOrder.end(), selvy::Text::upper(name));
        return found == m_cueOrder.end() ? m_cueOrder.size() : static_cast<size_t>(found - m_cueOrder.begin());
    };
    // Names outside the order follow it, in Finder order.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        const size_t left = rank(a), right = rank(b);
        if (left != right) return left < right;
        // Equal ranks below the size mean the same cue, perhaps in another case: neither goes
        // first, and the stable sort keeps them as they came. Only names outside the order are
        // compared by text.
        return left == m_cueOrder.size() && selvy::Text::finderLess(selvy::Text::upper(a), selvy::Text::upper(b));
    });
    return names;
}

selvy::SoundLibrary ConverterModel::fillSoundLibrary(selvy::SoundLibrary library) const
{
    // These are the fields the model owns. The same set appears in withModelFields and
    // applySharedSoundLibrary, so a new field has to be added in all three or it is lost on saving
    // or ignored when another app changes it.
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
    // A plain overwrite, also with empty values: clearing the pack or a pad family in the model
    // clears it in the file too. Fields not named here keep what was loaded.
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
    // While values from the file are being taken over, the setters still call this. Writing then
    // would put a half-updated model back over the file.
    if (m_applyingShared) return;
    // Starting from an empty library is enough, because the write copies only the model's own
    // fields out of it.
    writeSoundLibrary(fillSoundLibrary({}));
}

void ConverterModel::writeSoundLibrary(const selvy::SoundLibrary& fields)
{
    // Holds its own copy of the fields, so a queued write stores the values of the moment it was
    // asked for, whatever the model changes afterwards. The file is loaded anew just before
    // saving, to merge with its latest content.
    const auto write = [fields](const fs::path& library) {
        // The file keeps what other apps store in it; only the model's own fields change.
        const selvy::SoundLibrary filled = withModelFields(selvy::SoundLibrary::load(library), fields);
        selvy::SoundLibrary::save(filled, library);
        return filled;
    };
    if (!m_didFinishInit) {
        // The start-up sequence reads and migrates these files in order before any window shows.
        const selvy::SoundLibrary filled = write(userLibrary());
        // The watcher is handed the merged library that was written, not only the model's fields.
        if (m_soundWatcher) m_soundWatcher->setCurrent(filled);
        return;
    }
    // Saved on the file queue after the changes before it, in order, so the last value wins.
    ++m_soundLibraryWrites;
    runOffMainThread(
        this, m_fileWork,
        [write, lookup = libraryLookup()]() -> std::optional<selvy::SoundLibrary> {
            try {
                // The User Library is looked up when the write runs, so the file system is asked
                // on the worker.
                return write(lookup.find());
            } catch (const std::exception& error) {
                // The model keeps the new values; the file keeps its old ones.
                std::cerr << error.what() << '\n';
                return std::nullopt;
            }
        },
        [this](std::optional<selvy::SoundLibrary> filled) {
            // Lowered after a failed write as well; otherwise changes made by other apps would be
            // ignored from then on.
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
    // Without a pack both lists are emptied, but the chosen voice and the pads' families stay, so
    // they still apply when a pack comes back.
    if (!read.hasPack) {
        assign(m_guideVoices, {}, Property::guideVoices);
        assign(m_clickFamilies, {}, Property::clickFamilies);
        return;
    }
    assign(m_guideVoices, read.voices, Property::guideVoices);
    // A voice that is still offered is kept. Otherwise the library's default family is taken, then
    // the first voice offered, and with neither the voice becomes empty.
    if (m_guideVoice.empty() || std::find(m_guideVoices.begin(), m_guideVoices.end(), m_guideVoice) == m_guideVoices.end()) {
        std::string fallback = read.defaultFamily;
        if (fallback.empty() && !m_guideVoices.empty()) fallback = m_guideVoices.front();
        setGuideVoice(fallback);
    }
    // Pruning is asked for here because the families may come from another pack or library, where
    // some pads' choices no longer exist.
    applyClickFamilies(std::move(read.clickFamilies), std::move(read.clickTree), true);
}

ConverterModel::FamiliesRead ConverterModel::readFamilies(const LibraryLookup& lookup, const std::optional<fs::path>& guidePack)
{
    // Works from its arguments alone and touches no member, so the same code serves start-up
    // directly and the file queue later.
    FamiliesRead read;
    const fs::path library = lookup.find();
    std::optional<selvy::GuidePackIndex> pack;
    if (guidePack) pack = selvy::GuidePackIndex::build(*guidePack);
    // False both when no folder is set and when no index could be built from it.
    read.hasPack = pack.has_value();
    read.voices = selvy::GuidePack::installedFamilies(library);
    // Installed families take precedence; the pack's own names are offered only when none is
    // installed.
    if (read.voices.empty() && pack) read.voices = pack->familyNames();
    read.defaultFamily = selvy::GuidePack::defaultFamily(library);
    const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(library);
    read.clickFamilies = selvy::GuidePack::clickFamilies(clickFolder);
    read.clickTree = selvy::GuidePack::clickTree(clickFolder);
    return read;
}

void ConverterModel::refreshGuideVoices(const std::optional<std::string>& preferred)
{
    // Reads the folders on the calling thread and changes only the voices, unlike
    // reloadGuideLibrary, which also brings the click families and prunes.
    std::vector<std::string> voices = selvy::GuidePack::installedFamilies(userLibrary());
    if (voices.empty() && m_guidePackURL)
        if (auto pack = selvy::GuidePackIndex::build(*m_guidePackURL)) voices = pack->familyNames();
    applyGuideVoices(std::move(voices), preferred);
}

void ConverterModel::applyGuideVoices(std::vector<std::string> voices, const std::optional<std::string>& preferred)
{
    assign(m_guideVoices, voices, Property::guideVoices);
    // Searches the local list, which stays filled because the line above copies it into the
    // member.
    const auto offered = [&](const std::string& voice) { return std::find(voices.begin(), voices.end(), voice) != voices.end(); };
    // The preferred voice comes first, then the current one, then the first in the list. With A
    // and B offered, B current and C preferred, B stays, and nothing is saved; without a current
    // voice A would be chosen.
    if (preferred && offered(*preferred)) setGuideVoice(*preferred);
    else if (!m_guideVoice.empty() && offered(m_guideVoice)) return;
    else setGuideVoice(voices.empty() ? std::string() : voices.front());
}

const std::vector<std::string>& ConverterModel::templateClickPads()
{
    // The template is read on the first call only, on the calling thread.
    if (!m_clickPadsCache) {
        try {
            m_clickPadsCache = selvy::racks::clickPads(m_templates->copyOf(templateSet()).root());
        } catch (const std::exception&) {
            // An unreadable template is remembered as having no pads, so later calls do not try it
            // again.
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
    // The new list has to be in place first: pruning and the search for the default family below
    // both look in the member.
    assign(m_clickFamilies, std::move(families), Property::clickFamilies);
    // Set and announced each time without comparing, so listeners hear of the tree even when it is
    // unchanged.
    m_clickTree = std::move(tree);
    emit changed(Property::clickTree);
    if (prune) {
        std::map<std::string, std::string> kept;
        // A "my:" choice names one of the user's own clicks, which is not among the families, so
        // it must survive the pruning. With only "Wood" offered, a pad set to "my:tick" keeps it
        // and a pad set to "Bell" loses its entry.
        for (const auto& [pad, family] : m_clickPadFamilies)
            if (family.rfind("my:", 0) == 0 || std::find(m_clickFamilies.begin(), m_clickFamilies.end(), family) != m_clickFamilies.end())
                kept[pad] = family;
        setClickPadFamilies(std::move(kept));
    }
    // Found in any case, but stored as the family is spelled in the list, because pruning compares
    // exactly.
    const auto classic = std::find_if(m_clickFamilies.begin(), m_clickFamilies.end(),
                                      [](const std::string& family) { return selvy::Text::caseInsensitiveCompare(family, "Classic") == 0; });
    // Without this family, pads that have none stay without an entry, and warmPreviewSamples
    // passes over them.
    if (classic == m_clickFamilies.end()) return;
    const std::string family = *classic;
    for (const std::string& pad : templateClickPads()) {
        // Pad names are keyed upper-cased, as warmPreviewSamples looks them up.
        const std::string key = selvy::Text::upper(pad);
        // Only pads without an entry are filled, so a choice that was made is never replaced by
        // the default.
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
        // Runs on a worker with copies of the model's values taken when it was started; no member
        // is read from here on.
        const fs::path library = lookup.find();
        const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(library);
        // With no cached pads the template is read here. The result is used for this pass only,
        // since the cache belongs to the model's thread.
        const std::vector<std::string> clickPads =
            pads ? *pads
                 : selvy::TemplateSongBuilder::readClickPads(templateFile.empty() ? selvy::MultiTracksImporter::tracksTemplateURL()
                                                                                  : templateFile);
        std::vector<fs::path> files;
        for (const std::string& pad : clickPads) {
            const auto family = families.find(selvy::Text::upper(pad));
            if (family == families.end() || family->second.empty()) continue;
            // A pad without a click role is left out, whatever family it has.
            const auto role = selvy::TemplateSongBuilder::clickPadRole(pad);
            if (!role) continue;
            std::optional<fs::path> file;
            // The three characters of the prefix are cut off: "my:tick" asks for the user's click
            // "tick". Other values name a family, in which the pad's role picks the file.
            if (family->second.rfind("my:", 0) == 0) file = selvy::GuidePack::myClickURL(family->second.substr(3), library);
            else file = selvy::GuidePack::clickSampleURL(clickFolder, family->second, *role);
            if (file) files.push_back(*file);
        }
        if (guidePack)
            if (auto pack = selvy::GuidePackIndex::build(*guidePack))
                for (const auto& cue : pack->cueList(voice)) files.push_back(cue.url);
        // The user's imported recordings for the voice are added after the pack's cues, so both
        // are decoded.
        if (!voice.empty())
            for (const auto& sample : selvy::GuidePack::importedSamples(voice, library)) files.push_back(sample.url);
        if (!files.empty()) preload(files);
    });
}

void ConverterModel::startSoundWatcher()
{
    // A second call keeps the running watcher.
    if (m_soundWatcher || !m_services.watchSoundLibrary) return;
    // Turns null when the model is destroyed, so a late callback finds nothing to call.
    QPointer<ConverterModel> self(this);
    auto onMainThread = [self](std::function<void()> work) {
        // Queued, so the work runs later from the event loop of the model's thread and not inside
        // the watcher's call.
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
    // Started only once the member holds it, so a write finishing from now on can hand it the
    // saved library.
    m_soundWatcher->start();
    emit changed(Property::soundWatcher);
}

void ConverterModel::applySharedSoundLibrary(const selvy::SoundLibrary& library)
{
    // The file read while the model's own writes are queued is behind the model: those writes
    // bring it up to date and keep what another app stored in it.
    if (m_soundLibraryWrites > 0) return;
    // Each setter below ends in a save. Without this flag, setting the voice would already write
    // the old pad families over the new ones that are still to be taken from the file.
    m_applyingShared = true;
    // A file that names no pack leaves the model's pack alone. The other fields are taken over
    // whenever they differ.
    if (library.packPath && (!m_guidePackURL || m_guidePackURL->string() != *library.packPath))
        setGuidePackURL(fs::path(*library.packPath));
    // Only differing values go through their setter, which announces them and warms the previews
    // just as a change made in this app does.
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
            // Pad choices are not pruned here, so a family that is missing at the moment keeps its
            // pads; pads without any entry may still get the default.
            applyClickFamilies(std::move(read.clickFamilies), std::move(read.clickTree), false);
            // Sent last, so that listeners find the new voices and families in the model.
            emit guideFamiliesChanged();
        });
}

void ConverterModel::reinstallBundledPacks(const std::optional<fs::path>& folder)
{
    // Must come first: each userLibrary() below looks the folder up afresh and has to find the new
    // override.
    selvy::GuidePack::setUserLibraryFromDefaults(m_defaults, folder);
    if (m_services.installStockPacks) {
        selvy::GuidePack::installStockGuides(userLibrary(), false);
        selvy::GuidePack::installStockClicks(userLibrary(), false);
    }
    // Points the pack at the guide samples of the library just chosen, after the stock packs had
    // their chance to be unpacked into it.
    setGuidePackURL(selvy::GuidePack::guideSamplesFolderURL(userLibrary()));
    reloadGuideLibrary();
    warmPreviewSamples();
    saveSoundLibrary();
}

// Asks the app's own domain alone; an override in the companion's domain does not count here.
bool ConverterModel::hasUserLibraryOverride() const { return selvy::GuidePack::userLibraryFromDefaults(m_defaults).has_value(); }

std::vector<ConverterModel::GuidePadInfo> ConverterModel::guidePads()
{
    if (!m_guidePadsCache) {
        // Collected in a local list and stored only when complete, so a read that throws leaves
        // the cache empty and the next call reads again.
        std::vector<GuidePadInfo> pads;
        for (const auto& pad : selvy::racks::guidePads(templateSet())) pads.push_back({pad.name, pad.note, pad.sample});
        m_guidePadsCache = std::move(pads);
    }
    return *m_guidePadsCache;
}

void ConverterModel::buildGuideTestSet(std::function<void(bool)> done)
{
    // Only one test set is built at a time, as each would write the same file.
    if (m_buildingTest) return;
    const fs::path folder = m_settings.destination() ? *m_settings.destination() : selvy::homeFolder() / "Desktop";
    const fs::path output = folder / "Guide Cue Test.als";
    // Gathered before the worker starts and moved into it, so the build works from plain names and
    // paths.
    std::vector<selvy::songbuild::CustomCueRecording> ownCues;
    for (const auto& cue : selvy::GuidePack::myCues(userLibrary())) ownCues.push_back({cue.name, cue.url});
    assign(m_buildingTest, true, Property::buildingTest);
    m_jobList.setStatus("Building the guide test set\u2026");
    struct Outcome {
        std::optional<fs::path> written;
        std::string error;
    };
    runOffMainThread(
        this, m_workers,
        [templateFile = templateSet(), output, ownCues = std::move(ownCues), groups = m_guideCueGroups] {
            try {
                // A failure travels back as text, because the status line and `done` belong to the
                // main thread.
                return Outcome{selvy::songbuild::rewriteGuideCues(templateFile, output, ownCues, groups), {}};
            } catch (const std::exception& error) {
                return Outcome{std::nullopt, error.what()};
            }
        },
        [this, done = std::move(done)](Outcome outcome) {
            // Cleared before `done` runs, so the caller may start another build from there.
            assign(m_buildingTest, false, Property::buildingTest);
            if (outcome.written) {
                m_jobList.setStatus("\u2705 Guide test set built: open it in Ableton and play from the top.");
                if (m_services.reveal) m_services.reveal(*outcome.written);
            } else {
                m_jobList.setStatus("\u26A0\uFE0F Test set failed: " + outcome.error);
            }
            if (done) done(outcome.written.has_value());
        });
}

std::string ConverterModel::guideVoiceForJob(const ConvertJob& job) const
{
    if (!job.guideVoice.empty()) return job.guideVoice;
    // Remembered voices are keyed by the path of the set, so a job without one goes straight to
    // the general voice. An empty remembered voice counts as none.
    if (!job.alsURL.empty()) {
        const auto found = m_songVoiceOverride.find(job.alsURL.string());
        if (found != m_songVoiceOverride.end() && !found->second.empty()) return found->second;
    }
    return m_guideVoice;
}

}  // namespace kestrova
