#pragma once

#include <QObject>

#include "cuelibrary/SoundLibraryReads.h"
#include "packs/SoundLibrary.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace selvy {
class SoundLibraryWatcher;
class UserDefaults;
}  // namespace selvy

namespace kestrova {

class ClickSoundsService;
class TemplatePads;

/// What a worker needs to find the User Library itself: the look-up asks the file system, so
/// the scans, the convert run and the sound library's own reads make it off the main thread.
/// What the sound library takes from its host. The pool, the pads and the click sounds must
/// outlive the service, and the host joins the pool before the service goes.
struct SoundLibraryServices {
    /// The app's defaults domain: the older guide keys and the User Library override.
    selvy::UserDefaults* defaults = nullptr;
    /// The companion's domain, read only, for the User Library override.
    const selvy::UserDefaults* companion = nullptr;
    /// The serial queue the sound-library file is written on and the families are read on, in
    /// order with the rest of the host's file work.
    QThreadPool* fileWork = nullptr;
    /// The template's pads: the click pads every click family is chosen for.
    TemplatePads* pads = nullptr;
    /// The click families and the choices per pad, stored in the same file.
    ClickSoundsService* clicks = nullptr;
    /// Decodes sample files into the preview cache; runs on a worker thread.
    std::function<void(const std::vector<std::filesystem::path>&)> preloadSamples;
    /// The host's background pool the preloads run on; absent: the file queue.
    QThreadPool* background = nullptr;
    /// Unpack the built-in guide and click packs when they are missing.
    bool installStockPacks = true;
    /// Watch the sound-library folder for changes made elsewhere.
    bool watchSoundLibrary = true;
};

/// The user's guide sounds and the shared sound-library file: the guide pack and its families,
/// the chosen voice, the guide pad order and cue groups and the AbleSet transfer. Owns
/// "sound-library.json" in the User Library (shared with other apps: a change made there is
/// taken in, and its own fields and the click sounds' are written back without losing theirs).
/// Constructing it runs the sound library's start-up (moving older folders and keys,
/// installing the stock packs, reading the families) on the calling thread; afterwards every
/// read of folders runs on the file queue. Assigning stores at once (also when the value is
/// equal) and tells the value's signal only when it changed. Main thread.
class SoundLibraryService : public QObject {
    Q_OBJECT
public:
    /// `services.defaults`, `fileWork`, `pads` and `clicks` must be set.
    explicit SoundLibraryService(SoundLibraryServices services, QObject* parent = nullptr);
    ~SoundLibraryService() override;

    const std::optional<std::filesystem::path>& guidePackURL() const { return m_guidePackURL; }
    /// Whether the start-up is done; it is once the constructor returns.
    bool didFinishInit() const { return m_didFinishInit; }
    const std::vector<std::string>& guideVoices() const { return m_guideVoices; }
    const std::string& guideVoice() const { return m_guideVoice; }
    const std::vector<std::string>& guidePadOrder() const { return m_guidePadOrder; }
    const selvy::SoundLibrary::AbleSetTransfer& ableSetTransfer() const { return m_ableSetTransfer; }
    const std::vector<selvy::SoundLibrary::CueGroup>& guideCueGroups() const { return m_guideCueGroups; }
    bool hasSoundWatcher() const { return m_soundWatcher != nullptr; }
    /// The watcher of the sound-library folder; null when none runs.
    const selvy::SoundLibraryWatcher* soundWatcher() const { return m_soundWatcher.get(); }
    void setGuidePackURL(std::optional<std::filesystem::path> folder);
    void setGuideVoice(std::string voice);
    void setGuidePadOrder(std::vector<std::string> pads);
    void setAbleSetTransfer(selvy::SoundLibrary::AbleSetTransfer transfer);
    void setGuideCueGroups(std::vector<selvy::SoundLibrary::CueGroup> groups);

    /// Finds the User Library on any thread.
    LibraryLookup libraryLookup() const { return m_lookup; }
    /// Writes the sound-library file with the service's fields: at once during the start-up,
    /// on the file queue afterwards.
    void saveSoundLibrary();
    /// The library with the service's own fields and the click sounds' filled in.
    selvy::SoundLibrary fillSoundLibrary(selvy::SoundLibrary library) const;
    /// Offers the families of the guide pack and the User Library; once started, they are read
    /// on the file queue and offered when they come back.
    void reloadGuideLibrary();
    void refreshGuideVoices(const std::optional<std::string>& preferred = std::nullopt);
    /// Decodes the samples of the chosen click families and voice on a worker, for the preview.
    void warmPreviewSamples();
    void startSoundWatcher();
    /// Takes in the fields another app stored, without writing them back.
    void applySharedSoundLibrary(const selvy::SoundLibrary& library);
    /// Reads the installed families on the file queue; when they changed, offers them and tells
    /// `guideFamiliesChanged`.
    void guideFamiliesDidChange();
    bool hasUserLibraryOverride() const;

    // The same calls for the windows: the folders are read and the packs installed on the file
    // queue, never on the calling thread; `done` (optional) runs on the main thread afterwards.
    /// `refreshGuideVoices` with the installed families read on the file queue.
    void refreshGuideVoicesQueued(std::optional<std::string> preferred = std::nullopt, std::function<void()> done = {});
    /// Points the User Library override at `folder` (none: removes it) at once; installing the
    /// stock packs there, pointing the guide pack at its Guide Samples and reading the families
    /// follow on the file queue.
    void reinstallBundledPacks(std::optional<std::filesystem::path> folder, std::function<void()> done = {});
    /// Where the User Library is now, as the windows show it.
    struct UserLibraryPlace {
        std::filesystem::path library;
        /// The override names it (`hasUserLibraryOverride`).
        bool custom = false;
        /// Its system folder's "Guide Samples" and "Click Samples".
        std::filesystem::path guideSamples;
        std::filesystem::path clickSamples;
    };
    /// The User Library's place, worked out on the file queue.
    void readUserLibraryPlace(std::function<void(const UserLibraryPlace&)> done);

signals:
    void guidePackURLChanged(const std::optional<std::filesystem::path>& folder);
    void guideVoicesChanged(const std::vector<std::string>& voices);
    void guideVoiceChanged(const std::string& voice);
    void guidePadOrderChanged(const std::vector<std::string>& pads);
    void ableSetTransferChanged(const selvy::SoundLibrary::AbleSetTransfer& transfer);
    void guideCueGroupsChanged(const std::vector<selvy::SoundLibrary::CueGroup>& groups);
    void soundWatcherChanged(bool watching);
    /// The installed guide families changed on disk.
    void guideFamiliesChanged();

private:
    void applyGuideVoices(std::vector<std::string> voices, const std::optional<std::string>& preferred = std::nullopt);
    /// Offers the families of the pack and the User Library; none without a pack.
    void applyGuideLibrary(FamiliesRead read);

    SoundLibraryServices m_services;
    selvy::UserDefaults& m_defaults;
    LibraryLookup m_lookup;
    TemplatePads& m_pads;
    ClickSoundsService& m_clicks;

    std::optional<std::filesystem::path> m_guidePackURL;
    bool m_didFinishInit = false;
    std::vector<std::string> m_guideVoices;
    std::string m_guideVoice;
    std::vector<std::string> m_guidePadOrder;
    selvy::SoundLibrary::AbleSetTransfer m_ableSetTransfer;
    std::vector<selvy::SoundLibrary::CueGroup> m_guideCueGroups;
    std::unique_ptr<selvy::SoundLibraryWatcher> m_soundWatcher;
    bool m_applyingShared = false;
    /// Sound-library writes still on the file queue: the watcher's news of the file is stale
    /// until they are done.
    int m_soundLibraryWrites = 0;
};

}  // namespace kestrova
