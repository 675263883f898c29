// The sound library's reads of folders: the guide and click families offered and the samples
// warmed for the preview.
#include "cuelibrary/SoundLibraryService.h"

#include "convert/TemplateSongBuilder.h"
#include "importer/MultiTracksImporter.h"
#include "cuelibrary/ClickSoundsService.h"
#include "cuelibrary/TemplatePads.h"
#include "common/OffMainThread.h"
#include "common/StoredValues.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/StockPacks.h"

#include <QThreadPool>

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

// --- Guide and click families --------------------------------------------------------------------

void SoundLibraryService::reloadGuideLibrary()
{
    if (!m_didFinishInit) {
        // The start-up sequence needs the families before its next steps.
        applyGuideLibrary(readFamilies(m_lookup.find(), m_guidePackURL));
        return;
    }
    // Later (another app chose another pack) the folders are read on the file queue.
    runOffMainThread(
        this, *m_services.fileWork, [lookup = m_lookup, pack = m_guidePackURL] { return readFamilies(lookup.find(), pack); },
        [this, pack = m_guidePackURL](FamiliesRead read) {
            // A pack chosen since has its own reading on the way.
            if (pack == m_guidePackURL) applyGuideLibrary(std::move(read));
        });
}

void SoundLibraryService::applyGuideLibrary(FamiliesRead read)
{
    // Without an indexed pack even the families installed in the User Library are not offered,
    // though readFamilies fills them in; the chosen voice is left as it is.
    if (!read.hasPack) {
        if (stored::assign(m_guideVoices, {})) emit guideVoicesChanged(m_guideVoices);
        m_clicks.clearFamilies();
        return;
    }
    if (stored::assign(m_guideVoices, read.voices)) emit guideVoicesChanged(m_guideVoices);
    // The chosen voice stays while it is offered. Otherwise the library's default family takes its
    // place, then the first one offered: with voices A and B, C chosen and no default, A is set.
    // With no voices and no default the voice becomes empty.
    if (m_guideVoice.empty() || std::find(m_guideVoices.begin(), m_guideVoices.end(), m_guideVoice) == m_guideVoices.end()) {
        std::string fallback = read.defaultFamily;
        if (fallback.empty() && !m_guideVoices.empty()) fallback = m_guideVoices.front();
        // The list is stored before this call, because setGuideVoice emits, saves the file and,
        // once started, warms samples at once; listeners then find the new voices already in
        // place.
        setGuideVoice(fallback);
    }
    m_clicks.takeFamilies(std::move(read.clickFamilies), std::move(read.clickTree), true);
}

void SoundLibraryService::refreshGuideVoices(const std::optional<std::string>& preferred)
{
    std::vector<std::string> voices = selvy::GuidePack::installedFamilies(m_lookup.find());
    if (voices.empty() && m_guidePackURL)
        if (auto pack = selvy::GuidePackIndex::build(*m_guidePackURL)) voices = pack->familyNames();
    applyGuideVoices(std::move(voices), preferred);
}

void SoundLibraryService::applyGuideVoices(std::vector<std::string> voices, const std::optional<std::string>& preferred)
{
    if (stored::assign(m_guideVoices, voices)) emit guideVoicesChanged(m_guideVoices);
    const auto offered = [&](const std::string& voice) { return std::find(voices.begin(), voices.end(), voice) != voices.end(); };
    // Setting the preferred voice saves the file even when it is already chosen, while keeping the
    // current voice returns without a save. With voices A and B, current B and preferred C,
    // nothing is set; with current D, A is.
    if (preferred && offered(*preferred)) setGuideVoice(*preferred);
    else if (!m_guideVoice.empty() && offered(m_guideVoice)) return;
    else setGuideVoice(voices.empty() ? std::string() : voices.front());
}

void SoundLibraryService::refreshGuideVoicesQueued(std::optional<std::string> preferred, std::function<void()> done)
{
    runOffMainThread(
        this, *m_services.fileWork,
        [lookup = m_lookup, pack = m_guidePackURL] {
            std::vector<std::string> voices = selvy::GuidePack::installedFamilies(lookup.find());
            if (voices.empty() && pack)
                if (auto index = selvy::GuidePackIndex::build(*pack)) voices = index->familyNames();
            return voices;
        },
        [this, preferred = std::move(preferred), done = std::move(done)](std::vector<std::string> voices) {
            applyGuideVoices(std::move(voices), preferred);
            if (done) done();
        });
}

void SoundLibraryService::reinstallBundledPacks(std::optional<fs::path> folder, std::function<void()> done)
{
    // Stored before the work is queued: the copied lookup points at these same defaults, so find
    // on the worker already goes by the new override.
    selvy::GuidePack::setUserLibraryFromDefaults(m_defaults, folder);
    struct Installed {
        fs::path guides;
        FamiliesRead read;
    };
    runOffMainThread(
        this, *m_services.fileWork,
        [lookup = m_lookup, install = m_services.installStockPacks] {
            // Looked up once, so the installation, the samples folder and the families all belong
            // to the same library.
            const fs::path library = lookup.find();
            // A failed install leaves what is there; the rest still goes on.
            if (install) {
                selvy::GuidePack::installStockGuides(library, false);
                selvy::GuidePack::installStockClicks(library, false);
            }
            Installed installed;
            installed.guides = selvy::GuidePack::guideSamplesFolderURL(library);
            // Uses the folder just worked out, because m_guidePackURL may still name the earlier
            // pack until the result is applied.
            installed.read = readFamilies(library, installed.guides);
            return installed;
        },
        [this, done = std::move(done)](Installed installed) {
            // Assigned directly, because setGuidePackURL would queue another reading of families
            // that are already in hand. It has to precede the calls below, which save and warm
            // samples from m_guidePackURL.
            if (stored::assign(m_guidePackURL, std::optional<fs::path>(installed.guides))) emit guidePackURLChanged(m_guidePackURL);
            applyGuideLibrary(std::move(installed.read));
            warmPreviewSamples();
            // When applyGuideLibrary keeps the voice it does not call setGuideVoice, so the new
            // pack path is stored here.
            saveSoundLibrary();
            if (done) done();
        });
}

void SoundLibraryService::readUserLibraryPlace(std::function<void(const UserLibraryPlace&)> done)
{
    // The worker gets a pointer to the defaults themselves and nothing of the service, so they
    // must live until the task has run.
    runOffMainThread(
        this, *m_services.fileWork,
        [lookup = m_lookup, defaults = &m_defaults] {
            UserLibraryPlace place;
            place.library = lookup.find();
            // Asks the app's own defaults alone: when the companion's override names the library,
            // find returns that folder while custom stays false.
            place.custom = selvy::GuidePack::userLibraryFromDefaults(*defaults).has_value();
            place.guideSamples = selvy::GuidePack::guideSamplesFolderURL(place.library);
            place.clickSamples = selvy::GuidePack::clickSamplesFolderURL(place.library);
            return place;
        },
        [done = std::move(done)](UserLibraryPlace place) {
            if (done) done(place);
        });
}

void SoundLibraryService::guideFamiliesDidChange()
{
    // The watcher's news comes on the window's thread; the families are read on the file queue.
    runOffMainThread(
        this, *m_services.fileWork, [lookup = m_lookup, guidePack = m_guidePackURL] { return readFamilies(lookup.find(), guidePack); },
        [this](FamiliesRead read) {
            // An equal list, in the same order, ends the work here, with no save and no signal.
            if (read.voices == m_guideVoices) return;
            applyGuideVoices(std::move(read.voices));
            m_clicks.takeFamilies(std::move(read.clickFamilies), std::move(read.clickTree), false);
            emit guideFamiliesChanged();
        });
}

// --- Samples -------------------------------------------------------------------------------------

void SoundLibraryService::warmPreviewSamples()
{
    if (!m_services.preloadSamples) return;
    // Which files the chosen families and voice name is asked of the User Library and the
    // packs, so the worker finds them as well as decoding them.
    QThreadPool& pool = m_services.background ? *m_services.background : *m_services.fileWork;
    // The pool hands the task over through Qt's own locks.
    detail::startHandedOver(pool, [preload = m_services.preloadSamples, lookup = m_lookup, pads = m_pads.clickPadsCache(),
                templateFile = m_pads.chosenTemplate(), families = m_clicks.clickPadFamilies(), guidePack = m_guidePackURL,
                voice = m_guideVoice] {
        // A cached pad list saves opening the template; without one the worker reads the pads from
        // the chosen template, or from the default tracks template when no file is chosen.
        const std::vector<std::string> clickPads =
            pads ? *pads
                 : selvy::TemplateSongBuilder::readClickPads(templateFile.empty() ? selvy::MultiTracksImporter::tracksTemplateURL()
                                                                                  : templateFile);
        // Works on the values captured at the call, so a voice chosen later needs its own warming,
        // which setGuideVoice starts.
        const std::vector<fs::path> files = previewSampleFiles(lookup.find(), clickPads, families, guidePack, voice);
        if (!files.empty()) preload(files);
    });
}

}  // namespace kestrova
