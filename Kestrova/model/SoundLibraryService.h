#pragma once

// Qt first: moc cannot read the standard library headers the model headers bring in before
// Qt's own have been read.
#include <QObject>

#include "model/detail/StoredValues.h"
#include "packs/ClickLibrary.h"
#include "packs/SoundLibrary.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QThreadPool;

namespace selvy {
class ParsedSetCache;
class SoundLibraryWatcher;
class UserDefaults;
}  // namespace selvy

namespace kestrova {

class SettingsService;
struct ConvertJob;

/// What a worker needs to find the User Library itself: the look-up asks the file system, so
/// the scans, the convert run and the sound library's own reads make it off the main thread.
struct LibraryLookup {
    const selvy::UserDefaults* defaults = nullptr;
    const selvy::UserDefaults* companion = nullptr;
    /// The app's override, else the companion's, else the library Live's preferences name; any
    /// thread.
    std::filesystem::path find() const;
};

/// What the sound library takes from its host. The pools, the template cache and the settings
/// must outlive the service, and the host joins the pools before the service goes.
struct SoundLibraryServices {
    /// The app's defaults domain: the per-song choices, the cue order, the older guide keys and
    /// the User Library override.
    selvy::UserDefaults* defaults = nullptr;
    /// The companion's domain, read only, for the User Library override.
    const selvy::UserDefaults* companion = nullptr;
    /// The track template; empty: the installed one.
    std::filesystem::path templateSet;
    /// The track template read once, shared with whoever else reads it.
    std::shared_ptr<selvy::ParsedSetCache> templates;
    /// The serial queue the sound-library file is written on and the families are read on, in
    /// order with the rest of the host's file work.
    QThreadPool* fileWork = nullptr;
    /// Where the template's click pads and the guide test set are read and built.
    QThreadPool* workers = nullptr;
    /// The song library folder the guide test set goes into.
    const SettingsService* settings = nullptr;
    /// Decodes sample files into the preview cache; runs on a worker thread.
    std::function<void(const std::vector<std::filesystem::path>&)> preloadSamples;
    /// Shows a file in the file manager.
    std::function<void(const std::filesystem::path&)> reveal;
    /// Unpack the built-in guide and click packs when they are missing.
    bool installStockPacks = true;
    /// Watch the sound-library folder for changes made elsewhere.
    bool watchSoundLibrary = true;
};

/// The user's guide and click sounds: the guide pack and its families, the chosen voice (per
/// song too), the click families per pad and their pitches, the cue order and groups, the
/// AbleSet transfer, and the template's guide and click pads. Owns "sound-library.json" in the
/// User Library (shared with other apps: a change made there is taken in, and its own fields
/// are written back without losing theirs) and the keys "ks12.cueOrder",
/// "ks12.songVoiceOverride" and "ks12.timingWarningDismissed". Constructing it runs the sound
/// library's start-up (moving older folders and keys, installing the stock packs, reading the
/// families) on the calling thread; afterwards every read of folders runs on the file queue.
/// Assigning stores at once (also when the value is equal) and tells the value's signal only
/// when it changed. Main thread.
class SoundLibraryService : public QObject {
    Q_OBJECT
public:
    /// A pad of the template's guide Drum Rack.
    struct GuidePadInfo {
        std::string name;
        int64_t note = 0;
        std::string sample;
        bool operator==(const GuidePadInfo&) const = default;
    };
    /// Voice → upper-cased cue name → recording, filled once per voice during a run.
    using SampleMaps = std::map<std::string, std::map<std::string, std::filesystem::path>>;

    /// `services.defaults`, `fileWork`, `workers`, `settings` and `templates` must be set.
    explicit SoundLibraryService(SoundLibraryServices services, QObject* parent = nullptr);
    ~SoundLibraryService() override;

    const std::optional<std::filesystem::path>& guidePackURL() const { return m_guidePackURL; }
    /// Whether the start-up is done; it is once the constructor returns.
    bool didFinishInit() const { return m_didFinishInit; }
    const std::vector<std::string>& guideVoices() const { return m_guideVoices; }
    const std::string& guideVoice() const { return m_guideVoice; }
    const std::map<std::string, std::string>& songVoiceOverride() const { return m_songVoiceOverride; }
    const std::map<std::string, std::string>& timingWarningDismissed() const { return m_timingWarningDismissed; }
    const std::vector<std::string>& clickFamilies() const { return m_clickFamilies; }
    const selvy::GuidePack::ClickNode& clickTree() const { return m_clickTree; }
    const std::vector<std::string>& cueOrder() const { return m_cueOrder; }
    const std::vector<std::string>& guidePadOrder() const { return m_guidePadOrder; }
    const std::map<std::string, std::string>& clickPadFamilies() const { return m_clickPadFamilies; }
    const std::map<std::string, int64_t>& clickPitches() const { return m_clickPitches; }
    const selvy::SoundLibrary::AbleSetTransfer& ableSetTransfer() const { return m_ableSetTransfer; }
    const std::vector<selvy::SoundLibrary::CueGroup>& guideCueGroups() const { return m_guideCueGroups; }
    bool buildingTest() const { return m_buildingTest; }
    bool hasSoundWatcher() const { return m_soundWatcher != nullptr; }
    void setGuidePackURL(std::optional<std::filesystem::path> folder);
    void setGuideVoice(std::string voice);
    void setSongVoiceOverride(std::map<std::string, std::string> voices);
    void setTimingWarningDismissed(std::map<std::string, std::string> warnings);
    /// Stores the names upper-cased.
    void setCueOrder(std::vector<std::string> names);
    void setGuidePadOrder(std::vector<std::string> pads);
    void setClickPadFamilies(std::map<std::string, std::string> families);
    void setClickPitches(std::map<std::string, int64_t> pitches);
    void setAbleSetTransfer(selvy::SoundLibrary::AbleSetTransfer transfer);
    void setGuideCueGroups(std::vector<selvy::SoundLibrary::CueGroup> groups);

    /// Finds the User Library on any thread.
    LibraryLookup libraryLookup() const { return m_lookup; }
    /// The User Library, looked up afresh.
    std::filesystem::path userLibrary() const;
    void saveSoundLibrary();
    /// The library with the service's own fields filled in.
    selvy::SoundLibrary fillSoundLibrary(selvy::SoundLibrary library) const;
    /// Offers the families of the guide pack and the User Library; once started, they are read
    /// on the file queue and offered when they come back.
    void reloadGuideLibrary();
    void refreshGuideVoices(const std::optional<std::string>& preferred = std::nullopt);
    void refreshClickFamilies(bool prune);
    /// Decodes the samples of the chosen click families and voice on a worker, for the preview.
    void warmPreviewSamples();
    void startSoundWatcher();
    /// Takes in the fields another app stored, without writing them back.
    void applySharedSoundLibrary(const selvy::SoundLibrary& library);
    /// Reads the installed families on the file queue; when they changed, offers them and tells
    /// `guideFamiliesChanged`.
    void guideFamiliesDidChange();
    /// Points the User Library override at `folder` (none: removes it) and installs and offers
    /// the stock packs there.
    void reinstallBundledPacks(const std::optional<std::filesystem::path>& folder);
    bool hasUserLibraryOverride() const;
    /// The template's guide pads, read on the first call.
    std::vector<GuidePadInfo> guidePads();
    /// Builds "Guide Cue Test.als" in the song library folder (else ~/Desktop) in the
    /// background, telling its progress through `statusPosted`; `done` (optional) runs on the
    /// main thread with the outcome.
    void buildGuideTestSet(std::function<void(bool)> done = {});
    /// The job's voice, else the voice remembered for its set, else `guideVoice`.
    std::string guideVoiceForJob(const ConvertJob& job) const;
    /// Cue names sorted by `cueOrder` (names not in it keep their order, after the others).
    std::vector<std::string> sortedByCueOrder(std::vector<std::string> names) const;
    const std::optional<std::vector<std::string>>& clickPadsCache() const { return m_clickPadsCache; }
    /// Fills `clickPadsCache` with the template's click pads, read on a worker thread (an
    /// unreadable template gives an empty list); announced through `clickPadsCacheChanged`.
    /// `done` (optional) runs on the main thread once the cache is filled: at once when it was
    /// already.
    void loadClickPads(std::function<void()> done = {});
    /// Keeps pads another reader of the template found, unless the cache is filled already;
    /// tells nobody (the waiting callers of `loadClickPads` are answered by their own read).
    void offerClickPads(std::vector<std::string> pads);
    /// The template's click pads, read on the calling thread when the cache is still empty.
    const std::vector<std::string>& templateClickPads();
    /// The cue recordings of a voice: the pack's family, overlaid with the user's imported
    /// recordings; taken from `maps` when the voice is there already, else stored into it.
    std::map<std::string, std::filesystem::path> guidePackChoice(const std::string& voice, SampleMaps& maps,
                                                                 const std::optional<std::filesystem::path>& guidePack) const;
    /// The same for a given User Library; safe on any thread.
    static std::map<std::string, std::filesystem::path> guideSamples(const std::string& voice,
                                                                    const std::optional<std::filesystem::path>& guidePack,
                                                                    const std::filesystem::path& userLibrary);

signals:
    void guidePackURLChanged(const std::optional<std::filesystem::path>& folder);
    void guideVoicesChanged(const std::vector<std::string>& voices);
    void guideVoiceChanged(const std::string& voice);
    void songVoiceOverrideChanged(const std::map<std::string, std::string>& voices);
    void timingWarningDismissedChanged(const std::map<std::string, std::string>& warnings);
    void clickFamiliesChanged(const std::vector<std::string>& families);
    /// Told after every read of the click folder, also when the tree is the same.
    void clickTreeChanged(const selvy::GuidePack::ClickNode& tree);
    void cueOrderChanged(const std::vector<std::string>& names);
    void guidePadOrderChanged(const std::vector<std::string>& pads);
    void clickPadFamiliesChanged(const std::map<std::string, std::string>& families);
    void clickPitchesChanged(const std::map<std::string, int64_t>& pitches);
    void ableSetTransferChanged(const selvy::SoundLibrary::AbleSetTransfer& transfer);
    void guideCueGroupsChanged(const std::vector<selvy::SoundLibrary::CueGroup>& groups);
    void soundWatcherChanged(bool watching);
    void buildingTestChanged(bool building);
    void clickPadsCacheChanged(const std::optional<std::vector<std::string>>& pads);
    /// The installed guide families changed on disk.
    void guideFamiliesChanged();
    /// A line for the app's status bar.
    void statusPosted(const std::string& text);

private:
    /// The guide families offered (installed, else the pack's) and the click families; any thread.
    struct FamiliesRead {
        bool hasPack = false;
        std::string defaultFamily{};
        std::vector<std::string> voices{};
        std::vector<std::string> clickFamilies{};
        selvy::GuidePack::ClickNode clickTree{};
    };
    static FamiliesRead readFamilies(const LibraryLookup& lookup, const std::optional<std::filesystem::path>& guidePack);
    void runStartup();
    void loadPerSongMap(std::string_view key, std::map<std::string, std::string>& target,
                        void (SoundLibraryService::*told)(const std::map<std::string, std::string>&));
    std::filesystem::path templateSet() const;
    void afterSoundLibraryAssignment(bool warm);
    void applyGuideVoices(std::vector<std::string> voices, const std::optional<std::string>& preferred = std::nullopt);
    /// Offers the families of the pack and the User Library; none without a pack.
    void applyGuideLibrary(FamiliesRead read);
    void applyClickFamilies(std::vector<std::string> families, selvy::GuidePack::ClickNode tree, bool prune);
    /// Writes the sound-library file with the service's fields; on the file queue once started.
    void writeSoundLibrary(const selvy::SoundLibrary& fields);
    /// Copies the fields the service owns from `fields` into `library`.
    static selvy::SoundLibrary withModelFields(selvy::SoundLibrary library, const selvy::SoundLibrary& fields);
    /// Stores the value and tells the signal `told` with it when it differs.
    template <class T, class Signal>
    bool assign(T& member, T value, Signal told);

    SoundLibraryServices m_services;
    selvy::UserDefaults& m_defaults;
    LibraryLookup m_lookup;

    std::optional<std::filesystem::path> m_guidePackURL;
    bool m_didFinishInit = false;
    std::vector<std::string> m_guideVoices;
    std::string m_guideVoice;
    std::map<std::string, std::string> m_songVoiceOverride;
    std::map<std::string, std::string> m_timingWarningDismissed;
    std::vector<std::string> m_clickFamilies;
    selvy::GuidePack::ClickNode m_clickTree;
    std::vector<std::string> m_cueOrder;
    std::vector<std::string> m_guidePadOrder;
    std::map<std::string, std::string> m_clickPadFamilies;
    std::map<std::string, int64_t> m_clickPitches;
    selvy::SoundLibrary::AbleSetTransfer m_ableSetTransfer;
    std::vector<selvy::SoundLibrary::CueGroup> m_guideCueGroups;
    std::optional<std::vector<std::string>> m_clickPadsCache;
    /// Callers waiting for the template's click pads while they are read; empty when no read runs.
    std::vector<std::function<void()>> m_clickPadsWaiting;
    bool m_clickPadsReading = false;
    std::unique_ptr<selvy::SoundLibraryWatcher> m_soundWatcher;
    bool m_applyingShared = false;
    bool m_buildingTest = false;
    std::optional<std::vector<GuidePadInfo>> m_guidePadsCache;
    /// Sound-library writes still on the file queue: the watcher's news of the file is stale
    /// until they are done.
    int m_soundLibraryWrites = 0;
};

template <class T, class Signal>
bool SoundLibraryService::assign(T& member, T value, Signal told)
{
    const bool differs = stored::assign(member, std::move(value));
    if (differs) emit(this->*told)(member);
    return differs;
}

}  // namespace kestrova
