// The sound library's reads of folders and the template: the guide and click families offered,
// the template's pads, the samples warmed for the preview and the guide test set.
#include "model/SoundLibraryService.h"

#include "convert/TemplateSongBuilder.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ParsedSetCache.h"
#include "model/SettingsService.h"
#include "model/detail/OffMainThread.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/OwnRecordings.h"
#include "racks/ClickRack.h"
#include "racks/CueKeys.h"
#include "songbuild/GuideCueLanes.h"

#include <QThreadPool>

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

// --- Guide and click families --------------------------------------------------------------------

void SoundLibraryService::reloadGuideLibrary()
{
    // During start-up the families are applied before this returns. Afterwards it returns while
    // they are still being read, so a caller cannot count on new lists right after the call.
    if (!m_didFinishInit) {
        // The start-up sequence needs the families before its next steps.
        applyGuideLibrary(readFamilies(m_lookup, m_guidePackURL));
        return;
    }
    // Later (another app chose another pack) the folders are read on the file queue.
    runOffMainThread(
        this, *m_services.fileWork, [lookup = m_lookup, pack = m_guidePackURL] { return readFamilies(lookup, pack); },
        [this, pack = m_guidePackURL](FamiliesRead read) {
            // A pack chosen since has its own reading on the way.
            if (pack == m_guidePackURL) applyGuideLibrary(std::move(read));
        });
}

void SoundLibraryService::applyGuideLibrary(FamiliesRead read)
{
    // Without a readable pack the offered lists are emptied, but the chosen voice and the pads'
    // families are kept, so they still stand when a pack is found again.
    if (!read.hasPack) {
        assign(m_guideVoices, {}, &SoundLibraryService::guideVoicesChanged);
        assign(m_clickFamilies, {}, &SoundLibraryService::clickFamiliesChanged);
        return;
    }
    assign(m_guideVoices, read.voices, &SoundLibraryService::guideVoicesChanged);
    // A voice that is unset or no longer offered is replaced by the library's default family, else
    // by the first voice offered, else by an empty name. The setter also saves that choice.
    if (m_guideVoice.empty() || std::find(m_guideVoices.begin(), m_guideVoices.end(), m_guideVoice) == m_guideVoices.end()) {
        std::string fallback = read.defaultFamily;
        if (fallback.empty() && !m_guideVoices.empty()) fallback = m_guideVoices.front();
        setGuideVoice(fallback);
    }
    // Pruning is right here because this is a full reading for the current pack: pads that name a
    // click family missing from it lose that choice.
    applyClickFamilies(std::move(read.clickFamilies), std::move(read.clickTree), true);
}

SoundLibraryService::FamiliesRead SoundLibraryService::readFamilies(const LibraryLookup& lookup, const std::optional<fs::path>& guidePack)
{
    // Runs on the file queue as well as during start-up, so it works from its arguments alone and
    // returns everything in one value. The service's members are touched later, on the window's
    // thread.
    FamiliesRead read;
    const fs::path library = lookup.find();
    std::optional<selvy::GuidePackIndex> pack;
    if (guidePack) pack = selvy::GuidePackIndex::build(*guidePack);
    // Tells whether the pack could be indexed, not whether there are voices: the library may have
    // installed families while the pack is missing.
    read.hasPack = pack.has_value();
    read.voices = selvy::GuidePack::installedFamilies(library);
    // Families installed in the User Library take precedence; the pack's own names are used when
    // none are installed.
    if (read.voices.empty() && pack) read.voices = pack->familyNames();
    read.defaultFamily = selvy::GuidePack::defaultFamily(library);
    const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(library);
    read.clickFamilies = selvy::GuidePack::clickFamilies(clickFolder);
    read.clickTree = selvy::GuidePack::clickTree(clickFolder);
    return read;
}

void SoundLibraryService::refreshGuideVoices(const std::optional<std::string>& preferred)
{
    // Reads the folders on the calling thread, so the new voices are in place when this returns,
    // unlike a later reloadGuideLibrary.
    std::vector<std::string> voices = selvy::GuidePack::installedFamilies(userLibrary());
    if (voices.empty() && m_guidePackURL)
        if (auto pack = selvy::GuidePackIndex::build(*m_guidePackURL)) voices = pack->familyNames();
    applyGuideVoices(std::move(voices), preferred);
}

void SoundLibraryService::applyGuideVoices(std::vector<std::string> voices, const std::optional<std::string>& preferred)
{
    assign(m_guideVoices, voices, &SoundLibraryService::guideVoicesChanged);
    const auto offered = [&](const std::string& voice) { return std::find(voices.begin(), voices.end(), voice) != voices.end(); };
    // A preferred voice wins if it is offered. Otherwise the current voice stays without being
    // saved again, and only when it too has gone does the first voice, or an empty name, take its
    // place.
    if (preferred && offered(*preferred)) setGuideVoice(*preferred);
    else if (!m_guideVoice.empty() && offered(m_guideVoice)) return;
    else setGuideVoice(voices.empty() ? std::string() : voices.front());
}

void SoundLibraryService::refreshClickFamilies(bool prune)
{
    const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(userLibrary());
    applyClickFamilies(selvy::GuidePack::clickFamilies(clickFolder), selvy::GuidePack::clickTree(clickFolder), prune);
}

void SoundLibraryService::applyClickFamilies(std::vector<std::string> families, selvy::GuidePack::ClickNode tree, bool prune)
{
    assign(m_clickFamilies, std::move(families), &SoundLibraryService::clickFamiliesChanged);
    m_clickTree = std::move(tree);
    emit clickTreeChanged(m_clickTree);
    // Drops the pads whose family is no longer listed. Names starting with "my:" are the user's
    // own click recordings, which are not in the family list, so they are kept without looking
    // there.
    if (prune) {
        std::map<std::string, std::string> kept;
        for (const auto& [pad, family] : m_clickPadFamilies)
            if (family.rfind("my:", 0) == 0 || std::find(m_clickFamilies.begin(), m_clickFamilies.end(), family) != m_clickFamilies.end())
                kept[pad] = family;
        setClickPadFamilies(std::move(kept));
    }
    // From here on, pads without a choice get the Classic family if it is installed. The
    // comparison ignores case, but the name is stored as the folder list spells it.
    const auto classic = std::find_if(m_clickFamilies.begin(), m_clickFamilies.end(),
                                      [](const std::string& family) { return selvy::Text::caseInsensitiveCompare(family, "Classic") == 0; });
    if (classic == m_clickFamilies.end()) return;
    // Copied because the signals sent in the loop can run code that reassigns the family list,
    // which would leave the iterator dangling.
    const std::string family = *classic;
    for (const std::string& pad : templateClickPads()) {
        const std::string key = selvy::Text::upper(pad);
        // Keys are upper case, as warmPreviewSamples expects when it looks a pad up. A choice that
        // survived the pruning is never replaced.
        if (m_clickPadFamilies.count(key)) continue;
        m_clickPadFamilies[key] = family;
        emit clickPadFamiliesChanged(m_clickPadFamilies);
        afterSoundLibraryAssignment(true);
    }
}

void SoundLibraryService::guideFamiliesDidChange()
{
    // The watcher's news comes on the window's thread; the families are read on the file queue.
    runOffMainThread(
        this, *m_services.fileWork, [lookup = m_lookup, guidePack = m_guidePackURL] { return readFamilies(lookup, guidePack); },
        [this](FamiliesRead read) {
            if (read.voices == m_guideVoices) return;
            applyGuideVoices(std::move(read.voices));
            // Pads keep their choice even when this reading does not list its family; the pruning
            // is left to a full reload.
            applyClickFamilies(std::move(read.clickFamilies), std::move(read.clickTree), false);
            emit guideFamiliesChanged();
        });
}

// --- Samples -------------------------------------------------------------------------------------

void SoundLibraryService::warmPreviewSamples()
{
    if (!m_services.preloadSamples) return;
    // Which files the chosen families and voice name is asked of the User Library and the
    // packs, so the worker finds them as well as decoding them.
    QThreadPool::globalInstance()->start([preload = m_services.preloadSamples, lookup = m_lookup, pads = m_clickPadsCache,
                                          templateFile = m_services.templateSet, families = m_clickPadFamilies,
                                          guidePack = m_guidePackURL, voice = m_guideVoice] {
        // Everything the worker needs was copied into the lambda, since the members may change on
        // the window's thread meanwhile.
        const fs::path library = lookup.find();
        const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(library);
        // When the cache is still empty the worker reads the pads for itself and keeps them local,
        // because the cache belongs to the window's thread.
        const std::vector<std::string> clickPads =
            pads ? *pads
                 : selvy::TemplateSongBuilder::readClickPads(templateFile.empty() ? selvy::MultiTracksImporter::tracksTemplateURL()
                                                                                  : templateFile);
        std::vector<fs::path> files;
        for (const std::string& pad : clickPads) {
            const auto family = families.find(selvy::Text::upper(pad));
            if (family == families.end() || family->second.empty()) continue;
            const auto role = selvy::TemplateSongBuilder::clickPadRole(pad);
            // A click family stores its samples by role, so a pad without a role has no file to
            // warm.
            if (!role) continue;
            std::optional<fs::path> file;
            // The prefix marks an own recording, and the three characters of "my:" are cut off to
            // get its name: "my:Clap" looks for "Clap". Other names are families, where the pad's
            // role picks the sample.
            if (family->second.rfind("my:", 0) == 0) file = selvy::GuidePack::myClickURL(family->second.substr(3), library);
            else file = selvy::GuidePack::clickSampleURL(clickFolder, family->second, *role);
            if (file) files.push_back(*file);
        }
        if (guidePack)
            if (auto pack = selvy::GuidePackIndex::build(*guidePack))
                for (const auto& cue : pack->cueList(voice)) files.push_back(cue.url);
        // Own recordings are added to the pack's files, not put in their place as in guideSamples,
        // so both versions of a cue are warmed.
        if (!voice.empty())
            for (const auto& sample : selvy::GuidePack::importedSamples(voice, library)) files.push_back(sample.url);
        if (!files.empty()) preload(files);
    });
}

std::map<std::string, fs::path> SoundLibraryService::guideSamples(const std::string& voice, const std::optional<fs::path>& guidePack,
                                                                  const fs::path& userLibrary)
{
    // Keys are upper-case cue names and the pack is entered first, so an own recording called
    // "Verse" overwrites the pack's "VERSE" by plain assignment.
    std::map<std::string, fs::path> samples;
    if (guidePack)
        if (const auto pack = selvy::GuidePackIndex::build(*guidePack))
            for (const selvy::GuidePack::NamedFile& cue : pack->cueList(voice)) samples[selvy::Text::upper(cue.name)] = cue.url;
    // The user's own recordings of a cue win over the pack's.
    if (!voice.empty())
        for (const selvy::GuidePack::NamedFile& cue : selvy::GuidePack::importedSamples(voice, userLibrary))
            samples[selvy::Text::upper(cue.name)] = cue.url;
    return samples;
}

std::map<std::string, fs::path> SoundLibraryService::guidePackChoice(const std::string& voice, SampleMaps& maps,
                                                                     const std::optional<fs::path>& guidePack) const
{
    // The caller's map remembers the samples by voice alone, not by pack or library. One map must
    // therefore serve one pack and one library, or it returns files of the earlier one. A voice
    // without samples is remembered too.
    if (const auto known = maps.find(voice); known != maps.end()) return known->second;
    return maps[voice] = guideSamples(voice, guidePack, userLibrary());
}

// --- The template's pads -------------------------------------------------------------------------

const std::vector<std::string>& SoundLibraryService::templateClickPads()
{
    // Reads the template on the calling thread the first time, which can hold up the window;
    // loadClickPads does the same work on a worker.
    if (!m_clickPadsCache) {
        try {
            m_clickPadsCache = selvy::racks::clickPads(m_services.templates->copyOf(templateSet()).root());
        } catch (const std::exception&) {
            // A template that cannot be read is remembered as having no pads, so it is not tried
            // again while the cache stands.
            m_clickPadsCache = std::vector<std::string>{};
        }
    }
    return *m_clickPadsCache;
}

void SoundLibraryService::offerClickPads(std::vector<std::string> pads)
{
    // Takes a list that was read elsewhere without sending a signal. A list already in the cache
    // stays.
    if (!m_clickPadsCache) m_clickPadsCache = std::move(pads);
}

void SoundLibraryService::loadClickPads(std::function<void()> done)
{
    // With the pads known, done runs before this returns, so callers must be ready for an
    // immediate answer as well as a later one.
    if (m_clickPadsCache) {
        if (done) done();
        return;
    }
    // Queued before the check for a running reading, so a call made during one waits for its
    // result and does not start a second.
    if (done) m_clickPadsWaiting.push_back(std::move(done));
    if (m_clickPadsReading) return;
    m_clickPadsReading = true;
    // The template is a compressed set of several megabytes, and finding it asks the file system
    // too: a worker reads it so the window never waits for the disk.
    runOffMainThread(
        this, *m_services.workers,
        [templates = m_services.templates, chosen = m_services.templateSet] {
            try {
                return selvy::racks::clickPads(
                    templates->copyOf(chosen.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : chosen).root());
            } catch (const std::exception&) {
                // An unreadable template ends as an empty list, not an exception, so the waiting
                // callbacks still get their answer.
                return std::vector<std::string>{};
            }
        },
        [this](std::vector<std::string> pads) {
            m_clickPadsReading = false;
            // A Convert run that read the template meanwhile filled the cache first; its list stays.
            if (!m_clickPadsCache) assign(m_clickPadsCache, std::optional(std::move(pads)), &SoundLibraryService::clickPadsCacheChanged);
            std::vector<std::function<void()>> waiting;
            // The callbacks are moved out first, because one of them may call loadClickPads again
            // and must not change the list being walked.
            waiting.swap(m_clickPadsWaiting);
            for (const auto& call : waiting) call();
        });
}

std::vector<SoundLibraryService::GuidePadInfo> SoundLibraryService::guidePads()
{
    if (!m_guidePadsCache) {
        // The list is built apart and stored when complete, so an exception from the reading
        // leaves the cache unset and the next call reads again.
        std::vector<GuidePadInfo> pads;
        for (const auto& pad : selvy::racks::guidePads(templateSet())) pads.push_back({pad.name, pad.note, pad.sample});
        m_guidePadsCache = std::move(pads);
    }
    return *m_guidePadsCache;
}

// --- The guide test set --------------------------------------------------------------------------

void SoundLibraryService::buildGuideTestSet(std::function<void(bool)> done)
{
    // One test set is built at a time. A request made during a build returns at once, and its done
    // is not called.
    if (m_buildingTest) return;
    const auto& destination = m_services.settings->destination();
    const fs::path folder = destination ? *destination : selvy::homeFolder() / "Desktop";
    // The name is fixed, so each build for the same folder goes to the same path.
    const fs::path output = folder / "Guide Cue Test.als";
    // The own cues are collected before the worker starts, and it also gets a copy of the cue
    // groups, so edits made during the build do not reach it.
    std::vector<selvy::songbuild::CustomCueRecording> ownCues;
    for (const auto& cue : selvy::GuidePack::myCues(userLibrary())) ownCues.push_back({cue.name, cue.url});
    assign(m_buildingTest, true, &SoundLibraryService::buildingTestChanged);
    emit statusPosted("Building the guide test set\u2026");
    struct Outcome {
        std::optional<fs::path> written;
        std::string error;
    };
    runOffMainThread(
        this, *m_services.workers,
        [templateFile = templateSet(), output, ownCues = std::move(ownCues), groups = m_guideCueGroups] {
            try {
                return Outcome{selvy::songbuild::rewriteGuideCues(templateFile, output, ownCues, groups), {}};
            } catch (const std::exception& error) {
                return Outcome{std::nullopt, error.what()};
            }
        },
        [this, done = std::move(done)](Outcome outcome) {
            // Cleared before done is called, so that done may start another build.
            assign(m_buildingTest, false, &SoundLibraryService::buildingTestChanged);
            if (outcome.written) {
                emit statusPosted("\u2705 Guide test set built: open it in Ableton and play from the top.");
                if (m_services.reveal) m_services.reveal(*outcome.written);
            } else {
                emit statusPosted("\u26A0\uFE0F Test set failed: " + outcome.error);
            }
            if (done) done(outcome.written.has_value());
        });
}

}  // namespace kestrova
