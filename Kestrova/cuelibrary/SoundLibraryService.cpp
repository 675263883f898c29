// The sound library's start-up, its values and their storage in the shared "sound-library.json".
#include "cuelibrary/SoundLibraryService.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "cuelibrary/ClickSoundsService.h"
#include "common/SettingsKeys.h"
#include "cuelibrary/TemplatePads.h"
#include "common/OffMainThread.h"
#include "common/StoredValues.h"
#include "packs/AppFolderMigration.h"
#include "packs/GuidePack.h"
#include "packs/OwnRecordings.h"
#include "packs/LegacyFamilies.h"
#include "packs/OwnRecordings.h"
#include "packs/SoundLibraryWatcher.h"
#include "packs/StockPacks.h"

#include <QThreadPool>

#include <algorithm>
#include <iostream>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

bool soundPathExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

/// Copies the fields the sound library file holds for the app from `fields` into `library`.
selvy::SoundLibrary withAppSoundFields(selvy::SoundLibrary library, const selvy::SoundLibrary& fields)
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

/// After an assignment of the file's fields: writes the file, and warms the preview's samples
/// when they may have changed.
void afterAssignment(SoundLibraryService& service, bool warm)
{
    service.saveSoundLibrary();
    if (warm && service.didFinishInit()) service.warmPreviewSamples();
}

}  // namespace

// --- Construction and start-up ------------------------------------------------------------------

SoundLibraryService::SoundLibraryService(SoundLibraryServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_defaults(*m_services.defaults),
      m_lookup{m_services.defaults, m_services.companion}, m_pads(*m_services.pads), m_clicks(*m_services.clicks)
{
    // The click sounds live in the same file: each of their assignments writes it.
    connect(&m_clicks, &ClickSoundsService::assigned, this, [this](bool warm) { afterAssignment(*this, warm); });

    // Move older app folders first, and only then read the AbleSet transfer and the cue
    // groups: read before the move they would be the defaults, and the saves below would write
    // those defaults over the moved file's values.
    selvy::GuidePack::migrateToAppFolder(m_lookup.find());
    {
        const selvy::SoundLibrary library = selvy::SoundLibrary::load(m_lookup.find());
        m_ableSetTransfer = library.ableSet;
        m_guideCueGroups = library.guideCueGroups;
    }
    const bool hadSoundLibrary = soundPathExists(selvy::SoundLibrary::fileURL(m_lookup.find()));

    // The guide pack: the library's, else an older setting's, else one found, else the stock one.
    const selvy::SoundLibrary library = selvy::SoundLibrary::load(m_lookup.find());
    std::vector<fs::path> candidates;
    if (library.packPath) candidates.emplace_back(*library.packPath);
    if (auto legacy = stored::storedPath(m_defaults.string(SettingsKey::legacyGuidePack))) candidates.push_back(*legacy);
    if (auto found = selvy::GuidePack::findLegacyPackFolder()) candidates.push_back(*found);
    candidates.push_back(selvy::GuidePack::guideSamplesFolderURL(m_lookup.find()));
    const auto existing = std::find_if(candidates.begin(), candidates.end(), soundPathExists);
    setGuidePackURL(existing != candidates.end() ? *existing : candidates.front());

    if (!library.guideVoice.empty()) setGuideVoice(library.guideVoice);
    else setGuideVoice(m_defaults.string(SettingsKey::legacyGuideVoice).value_or(""));
    m_clicks.setClickPadFamilies(library.clickPadFamilies);
    m_clicks.setClickPitches(library.clickPitches);
    setGuidePadOrder(library.guidePadOrder);

    // One click family for every pad, from older sound libraries.
    if (m_clicks.clickPadFamilies().empty() && !library.clickFamily.empty()) {
        std::map<std::string, std::string> families;
        for (const std::string& pad : m_pads.templateClickPads()) families[selvy::Text::upper(pad)] = library.clickFamily;
        m_clicks.setClickPadFamilies(std::move(families));
    }

    selvy::GuidePack::migrateLegacyFamilyFolders(m_lookup.find());
    setGuideVoice(selvy::GuidePack::migratedFamilyName(m_guideVoice));

    if (m_services.installStockPacks) {
        selvy::GuidePack::installStockGuides(m_lookup.find(), false);
        selvy::GuidePack::installStockClicks(m_lookup.find(), false);
    }
    if (!m_guidePackURL || !soundPathExists(*m_guidePackURL)) setGuidePackURL(selvy::GuidePack::guideSamplesFolderURL(m_lookup.find()));
    if (m_guideVoice.empty()) setGuideVoice("Stock/English");
    reloadGuideLibrary();
    if (!hadSoundLibrary) saveSoundLibrary();

    // From here on, files are read and written on the file queue.
    m_didFinishInit = true;
    startSoundWatcher();
    warmPreviewSamples();
}

SoundLibraryService::~SoundLibraryService() = default;

// --- Values --------------------------------------------------------------------------------------

void SoundLibraryService::setGuidePackURL(std::optional<fs::path> folder)
{
    if (stored::assign(m_guidePackURL, std::move(folder))) emit guidePackURLChanged(m_guidePackURL);
    saveSoundLibrary();
    reloadGuideLibrary();
    if (m_didFinishInit) warmPreviewSamples();
}

void SoundLibraryService::setGuideVoice(std::string voice)
{
    if (stored::assign(m_guideVoice, std::move(voice))) emit guideVoiceChanged(m_guideVoice);
    afterAssignment(*this, true);
}

void SoundLibraryService::setGuidePadOrder(std::vector<std::string> pads)
{
    if (stored::assign(m_guidePadOrder, std::move(pads))) emit guidePadOrderChanged(m_guidePadOrder);
    afterAssignment(*this, false);
}

void SoundLibraryService::setAbleSetTransfer(selvy::SoundLibrary::AbleSetTransfer transfer)
{
    if (stored::assign(m_ableSetTransfer, std::move(transfer))) emit ableSetTransferChanged(m_ableSetTransfer);
    afterAssignment(*this, false);
}

void SoundLibraryService::setGuideCueGroups(std::vector<selvy::SoundLibrary::CueGroup> groups)
{
    if (stored::assign(m_guideCueGroups, std::move(groups))) emit guideCueGroupsChanged(m_guideCueGroups);
    afterAssignment(*this, false);
}

bool SoundLibraryService::hasUserLibraryOverride() const { return selvy::GuidePack::userLibraryFromDefaults(m_defaults).has_value(); }

// --- The shared file -----------------------------------------------------------------------------

selvy::SoundLibrary SoundLibraryService::fillSoundLibrary(selvy::SoundLibrary library) const
{
    library.packPath = m_guidePackURL ? std::optional<std::string>(m_guidePackURL->string()) : std::nullopt;
    library.guideVoice = m_guideVoice;
    library.clickPadFamilies = m_clicks.clickPadFamilies();
    library.clickPitches = m_clicks.clickPitches();
    library.guidePadOrder = m_guidePadOrder;
    library.guideCueGroups = m_guideCueGroups;
    library.ableSet = m_ableSetTransfer;
    return library;
}

void SoundLibraryService::saveSoundLibrary()
{
    if (m_applyingShared) return;
    const auto write = [fields = fillSoundLibrary({})](const fs::path& library) {
        // The file keeps what other apps store in it; only the service's own fields change.
        const selvy::SoundLibrary filled = withAppSoundFields(selvy::SoundLibrary::load(library), fields);
        selvy::SoundLibrary::save(filled, library);
        return filled;
    };
    if (!m_didFinishInit) {
        // The start-up sequence reads and migrates these files in order before any window shows.
        const selvy::SoundLibrary filled = write(m_lookup.find());
        if (m_soundWatcher) m_soundWatcher->setCurrent(filled);
        return;
    }
    // Saved on the file queue after the changes before it, in order, so the last value wins.
    ++m_soundLibraryWrites;
    runOffMainThread(
        this, *m_services.fileWork,
        [write, lookup = m_lookup]() -> std::optional<selvy::SoundLibrary> {
            try {
                return write(lookup.find());
            } catch (const std::exception& error) {
                // The service keeps the new values; the file keeps its old ones.
                std::cerr << error.what() << '\n';
                return std::nullopt;
            }
        },
        [this](std::optional<selvy::SoundLibrary> filled) {
            --m_soundLibraryWrites;
            if (filled && m_soundWatcher) m_soundWatcher->setCurrent(std::move(*filled));
        });
}

void SoundLibraryService::startSoundWatcher()
{
    if (m_soundWatcher || !m_services.watchSoundLibrary) return;
    QPointer<SoundLibraryService> self(this);
    auto onMainThread = [self](std::function<void()> work) {
        if (self) postToThreadOf(self.data(), std::move(work));
    };
    // The file is read on the file queue, after the service's own writes before it: card
    // writes and sample copies anywhere in the folder set the watcher off, and the window's
    // thread never waits for the disk because of them.
    auto onFileQueue = [pool = m_services.fileWork](std::function<void()> read) {
        detail::startHandedOver(*pool, [read = std::move(read)] {
            const BackgroundNiceness nicer;
            read();
        });
    };
    m_soundWatcher = std::make_unique<selvy::SoundLibraryWatcher>(
        m_lookup.find(),
        [self](const selvy::SoundLibrary& library) {
            if (self) self->applySharedSoundLibrary(library);
        },
        [self] {
            if (self) self->guideFamiliesDidChange();
        },
        onMainThread, onFileQueue);
    m_soundWatcher->start();
    emit soundWatcherChanged(true);
}

void SoundLibraryService::applySharedSoundLibrary(const selvy::SoundLibrary& library)
{
    // The file read while the service's own writes are queued is behind the service: those
    // writes bring it up to date and keep what another app stored in it.
    if (m_soundLibraryWrites > 0) return;
    m_applyingShared = true;
    if (library.packPath && (!m_guidePackURL || m_guidePackURL->string() != *library.packPath))
        setGuidePackURL(fs::path(*library.packPath));
    if (library.guideVoice != m_guideVoice) setGuideVoice(library.guideVoice);
    if (library.clickPadFamilies != m_clicks.clickPadFamilies()) m_clicks.setClickPadFamilies(library.clickPadFamilies);
    if (library.clickPitches != m_clicks.clickPitches()) m_clicks.setClickPitches(library.clickPitches);
    if (library.guidePadOrder != m_guidePadOrder) setGuidePadOrder(library.guidePadOrder);
    if (library.guideCueGroups != m_guideCueGroups) setGuideCueGroups(library.guideCueGroups);
    if (!(library.ableSet == m_ableSetTransfer)) setAbleSetTransfer(library.ableSet);
    m_applyingShared = false;
}

}  // namespace kestrova
