#pragma once

#include "sections/SectionsCueStatus.h"
#include "sections/SectionsGuideRecording.h"
#include "sections/SectionsJobBinding.h"
#include "sections/lanes/SectionsLaneSel.h"
#include "sections/lanes/SectionsLaneSwitches.h"
#include "sections/SectionsPreviews.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The Sections tab's state and actions over one song, without widgets: the job binding, the
/// load of the song's stems, timing and own guide recording (its reading, scores and teaching
/// are the recording's own), the guide samples of its family and the click and guide previews. Everything
/// that reads a file runs on a worker through the injected services; results come back to the
/// GUI thread and are dropped when the controller has gone meanwhile.
namespace selvy {
class GuidePackIndex;
}

namespace kestrova::sections {

/// The player the tab plays the song on.
class SectionsPlayerPort : public PreviewPlayerPort {
public:
    virtual void loadStems(const std::vector<std::filesystem::path>& stems) = 0;
    virtual void pause() = 0;
    virtual void setAudioOffset(double seconds) = 0;
    virtual void setLeadSeconds(double seconds) = 0;
    virtual double fileDuration() const = 0;
    virtual double audioOffset() const = 0;
    /// Moves the playhead without scheduling audio (a scrub in progress).
    virtual void setPosition(double seconds) = 0;
    /// Moves the playhead, held to the lead-in and the song's end, and plays on from there
    /// when playing.
    virtual void seek(double seconds) = 0;
};

/// What the load reads from the disk for a song.
struct SongFiles {
    std::vector<std::filesystem::path> stems;            ///< sorted
    std::vector<TempoStep> songTempo;                    ///< a downloaded song's, from its card or set
    std::vector<MeterStep> songMeters;
    std::optional<std::filesystem::path> guideStem;      ///< the song's own guide recording
    std::vector<std::string> problems;                   ///< an unreadable card, set or folder, named
    /// The song's stems folder when it is there: the window's thread never asks the disk.
    std::optional<std::filesystem::path> stemsFolder;
    /// A stem-folder song's click and guide recordings found among its files.
    std::optional<std::filesystem::path> foundClick;
    std::optional<std::filesystem::path> foundGuide;
};

/// Cues a teaching pass learns from.
struct TeachRequest {
    std::filesystem::path recording;
    std::string family;
    std::vector<LaneCue> cues;         ///< the cues to learn
    std::vector<GuidePhrase> phrases;  ///< recording seconds
    std::vector<LaneCue> laneCues{};   ///< every cue of the lane, in lane order
    /// The song beat of a recording time (the one rule the strip and phrase matching use).
    std::function<double(double recordingSeconds)> beatOf{};
    /// The song's set: scores remembered for it are stale once the voice has learned.
    std::filesystem::path set{};
    /// The guide pack in use, as the song's load read it; never null in a request.
    std::shared_ptr<const selvy::GuidePackIndex> pack{};
};

/// What a library song's scoring works on, copied for the worker.
struct ScoreRequest {
    ConvertJob song;
    std::filesystem::path recording;
    std::vector<TempoStep> tempo;  ///< the song's tempo as the timeline has it
    std::string family;
};

struct SectionsServices {
    /// Runs a task on a worker thread of the host's (a pool it joins as it quits); must be given.
    std::function<void(std::function<void()>)> runInBackground{};
    /// Lists the stems and reads the song's timing and guide stem; on a worker.
    std::function<SongFiles(const ConvertJob&)> readSong{};
    /// The song's guide mode and the Loop and Jump Guide settings; on the GUI thread.
    std::function<GuideLaneSettings(const ConvertJob&)> laneSettings{};
    /// The guide family the song speaks in; on the GUI thread (no file work).
    std::function<std::string(const ConvertJob&)> guideFamily{};
    /// Upper-cased cue label → sample file of a family; on a worker.
    std::function<std::map<std::string, std::filesystem::path>(const std::string& family)> sampleMap{};
    /// Reads a guide recording; on a worker.
    std::function<GuideRecording(const std::filesystem::path&)> readGuide{};
    /// Scores a library song's detected cues against its recording; on a worker.
    std::function<std::map<selvy::Uuid, float>(const ScoreRequest&)> scoreCues{};
    /// Learns the family's voice from the recording; on a worker.
    std::function<void(const TeachRequest&)> teach{};
    /// The song's click pads; on a worker.
    std::function<preview::ClickLane::PadSetup(const ConvertJob&)> padSetup{};
    /// The guide pack whose spellings a library song's labels follow into another family; none
    /// when it does not load. On a worker.
    std::function<std::shared_ptr<const selvy::GuidePackIndex>()> guidePack{};
    /// The guide pack whose recordings' names spell the song's labels in its family; none when
    /// it does not load. Read once, when the song loads, on a worker.
    std::function<std::shared_ptr<const selvy::GuidePackIndex>()> spellingPack{};
};

class SectionsController : public QObject {
    Q_OBJECT
public:
    SectionsController(ConvertJob job, SectionsPlayerPort& player, PreviewRenderers renderers, SectionsServices services,
                       QObject* parent = nullptr);
    ~SectionsController() override;

    SectionsJobBinding& binding() { return m_binding; }
    const ConvertJob& job() const { return m_binding.job(); }
    SectionsPreviews& previews() { return m_previews; }
    SectionsPlayerPort& player() { return m_player; }

    /// The timeline of the song as it stands (kept per job revision and player state).
    const SectionsTimeline& timeline() const;
    /// The guide lane's cues (kept per job revision).
    const std::vector<LaneCue>& laneCues() const;
    LaneCueContext laneContext() const;
    GuideLaneSettings laneSettings() const;
    GuideLanes guideLanes() const { return sections::guideLanes(job(), laneSettings()); }
    double placeSpacing() const { return m_placeSpacing; }
    void setPlaceSpacing(double beats);
    double audioSeconds() const { return std::max(0.0, m_player.fileDuration() - m_player.audioOffset()); }
    /// The selected lane row; none while no lane is selected. Lives as long as the tab.
    const std::optional<LaneSel>& selectedLane() const { return m_selectedLane; }
    /// Selects a lane row (none: no lane); tells `stateChanged` when the selection changed.
    void selectLane(std::optional<LaneSel> lane);

    /// Starts the one load; later calls do nothing.
    void loadSong();
    bool loaded() const { return m_loaded; }
    /// The song's files have been read.
    bool songRead() const { return m_songRead; }
    /// The tab went away: playback pauses, all state stays.
    void leaveTab();
    /// The player's mix or position changed: the first time the read song has audio, both
    /// previews are rendered ahead of the first press of Click or Guide.
    void playerChanged();
    /// The song's family was chosen (the app's voice, or the family menu), the one in use
    /// included: the family's samples and spellings are read again, the guide preview is
    /// forgotten (and taken off the player while the guide plays), and a library song's stored
    /// labels are re-spelled into a family other than the one they are in, once its pack is
    /// read. True when the song speaks in another family now.
    bool guideFamilyChanged();
    /// Sets the song's own family from the family menu ("" follows Settings) and runs the
    /// family change, also when it is the family already chosen.
    void chooseGuideVoice(const std::string& family);
    /// The app's guide voice changed in Settings: a song that follows it runs the family
    /// change, and both previews are brought up to date. True when the song follows Settings.
    bool settingsVoiceChanged();

    /// The song's stems folder, once the load found it there; none before the song is read or
    /// when nothing is at its path.
    const std::optional<std::filesystem::path>& stemsFolder() const { return m_stemsFolder; }
    /// A stem-folder song's click and guide recordings found beside its stems by the load.
    const std::optional<std::filesystem::path>& foundClick() const { return m_foundClick; }
    const std::optional<std::filesystem::path>& foundGuide() const { return m_foundGuide; }
    /// Takes a guide recording for a stem-folder song: the song keeps it, and its waveform,
    /// phrases and strip follow once it is read on a worker.
    void importGuide(const std::filesystem::path& recording);

    /// A scrub of the waveform: while it goes on the playhead follows the pointer with the
    /// song paused (remembering it played); at its end the song is sought there and plays on
    /// when it played before.
    void scrub(double seconds, bool ended);
    bool wasPlaying() const { return m_wasPlaying; }

    /// A label as the song's guide family names its recording of it (case, accents and hyphens
    /// aside): the family's file name; the label itself without a family, before the pack is
    /// read, or when the family records no such cue.
    std::string familySpelling(std::string_view label) const;
    /// The guide pack in use, read on a worker as the song loads; null before it is read and
    /// when it does not load.
    const std::shared_ptr<const selvy::GuidePackIndex>& guidePack() const { return m_spellingPack; }
    /// Moves each time the spellings may have changed (the pack came, the family changed):
    /// views that show spelled names look again.
    uint64_t spellingRevision() const { return m_spellingRevision; }

    const std::string& laneFamily() const { return m_laneFamily; }
    const std::map<std::string, std::filesystem::path>& guideSamples() const { return m_guideSamples; }
    /// The song's own guide recording, its phrases, scores and teaching.
    SectionsGuideRecording& recording() { return *m_recording; }
    const SectionsGuideRecording& recording() const { return *m_recording; }
    const std::vector<std::string>& problems() const { return m_problems; }

    /// Reads the family's samples again (a recording was added to the family meanwhile).
    void reloadGuideSamples() { loadSamples(); }
    /// A crop was filed as a recording of the app's voice and its cue moved to it: the family's
    /// samples and the lane's language are read again, and the guide preview is rendered anew
    /// once they are back (a recording filed under a name the map had sounds different now).
    void cropApplied();
    /// The language the lane's labels are spelled in: the family's by its name, else the one its
    /// pack detected, else "en" ("en": labels as stored).
    const std::string& laneLanguage() const { return m_laneLang; }

    /// Runs an edit through the binding.
    bool edit(const std::function<void(ConvertJob&)>& change) { return m_binding.edit(change); }

signals:
    /// Something the tab shows changed (state other than the job).
    void stateChanged();
    /// The job was edited: write it back and save the draft.
    void jobEdited();

private:
    void run(std::function<void()> task) const;
    void fieldChanged(JobField field);
    void loadSamples();
    void loadSpellingPack();
    void syncLeadIn();
    void respellLibraryLabels(const std::string& previous);
    /// Works the lane's language out again for the family in use; true when it changed.
    bool refreshLaneLanguage();

    SectionsJobBinding m_binding;
    SectionsPlayerPort& m_player;
    SectionsServices m_services;
    SectionsPreviews m_previews;
    double m_placeSpacing = 0.5;
    std::optional<LaneSel> m_selectedLane;
    TimelineSource m_songTiming;
    bool m_loaded = false;
    bool m_songRead = false;
    bool m_previewsPrepared = false;
    std::string m_laneFamily;
    std::string m_laneLang = "en";
    std::map<std::string, std::filesystem::path> m_guideSamples;
    uint64_t m_samplesGeneration = 0;
    /// The family a library song's stored labels are spelled in while a re-spelling is on its way.
    std::optional<std::string> m_labelFamily;
    uint64_t m_respellGeneration = 0;
    std::unique_ptr<SectionsGuideRecording> m_recording;
    std::vector<std::string> m_problems;
    std::optional<std::filesystem::path> m_stemsFolder;
    std::optional<std::filesystem::path> m_foundClick;
    std::optional<std::filesystem::path> m_foundGuide;
    bool m_wasPlaying = false;
    std::shared_ptr<const selvy::GuidePackIndex> m_spellingPack;
    uint64_t m_spellingRevision = 0;
    std::set<std::string> m_lastDerivedLoop;
    /// The song's own Loop Guide switch as last seen, to tell when it turns on.
    std::optional<bool> m_loopGuideOnSeen;
    mutable std::optional<SectionsTimeline> m_timeline;
    mutable std::optional<std::vector<LaneCue>> m_laneCues;
    mutable uint64_t m_memoRevision = ~uint64_t{0};
    mutable double m_memoDuration = -1;
    mutable double m_memoOffset = -1;
    std::shared_ptr<SectionsController*> m_self;
};

}  // namespace kestrova::sections
