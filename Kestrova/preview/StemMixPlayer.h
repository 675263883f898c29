#pragma once

#include "preview/AuxVoices.h"
#include "preview/Mixdown.h"
#include "preview/PreviewMixer.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace selvy::ui {
class WaveformPeaks;
}

namespace kestrova::preview {

/// The sound device a player plays through: it pulls frames from the player's mixer while
/// running. The real one is a Qt Multimedia sink; tests give a fake.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    /// Starts pulling from `mixer`; false when the device could not start.
    virtual bool start(PreviewMixer& mixer) = 0;
    /// Stops pulling and drops what the device still buffers.
    virtual void pause() = 0;
    virtual bool isRunning() const = 0;
    /// Seconds between a frame leaving the mixer and the listener hearing it.
    virtual double latency() const = 0;
    /// Why the last `start` failed, or why a running output stopped by itself, in the user's
    /// words ("no sound output device is available"); empty when it started or nothing is known.
    virtual std::string problem() const { return {}; }
    /// Called on the GUI thread, after the fact, when a running output stops by itself (the
    /// device went away, the sound server refused it): `problem()` then says why. A device
    /// may accept a start and refuse a moment later, so a start that succeeded is not proof
    /// that anything plays.
    void onStoppedByItself(std::function<void()> handler) { m_stoppedByItself = std::move(handler); }

protected:
    /// For an output to call when it stopped by itself.
    void stoppedByItself() const
    {
        if (m_stoppedByItself) m_stoppedByItself();
    }

private:
    std::function<void()> m_stoppedByItself;
};

/// What a player needs from the rest of the application. Every function runs on a worker
/// thread except `runInBackground` itself.
struct PlayerServices {
    using Stems = std::vector<std::filesystem::path>;
    /// Where the stems' mix is kept, whether or not it exists yet; none without a cache folder.
    std::function<std::optional<std::filesystem::path>(const Stems&)> mixLocation{};
    /// Renders (or finds) the stems' mix; none when it can't be made.
    std::function<std::optional<std::filesystem::path>(const Stems&)> renderedMix{};
    /// The waveform peaks of a mix file in `bins` bins over `duration` seconds; absent: the
    /// player measures the decoded mix itself.
    std::function<std::vector<float>(const std::filesystem::path&, int bins, double duration)> peaks{};
    /// Runs a task on a worker thread of the host's (a pool the host joins before the cache
    /// goes); it must be given.
    std::function<void(std::function<void()>)> runInBackground{};
    /// Seconds on a steady clock; absent: std::chrono::steady_clock.
    std::function<double()> clock{};
    /// Whether the player's own 60 Hz timer moves the playhead (tests tick by hand).
    bool ownTimer = true;
};

class MixCache;

/// The services of a player whose mixes come from `cache`, which must outlive the player, and
/// whose mix peaks come from the app's peak cache `peaks` (null: the player measures the
/// decoded mix itself and keeps nothing).
PlayerServices playerServices(MixCache& cache, std::shared_ptr<selvy::ui::WaveformPeaks> peaks = nullptr);

/// The preview player of the editors: a song's stems as one pre-rendered stereo mix, with a
/// click and a guide recording as two more voices, all summed by one mixer so that the three
/// start on the same sample. Song time 0 is the song's beat 0; negative times lie in the
/// lead-in, where click and guide already sound and the mix waits. The mix file holds
/// `audioOffset` seconds before song time 0; click and guide begin `leadSeconds` before it (the
/// click `clickOffset` seconds further in). The click and guide recordings are `voices()`; the
/// mix file's decoding and peaks are `MixFile`'s.
///
/// Lives on the GUI thread. Decoding and rendering run on worker threads; their results come
/// back through queued calls and are dropped when the song changed meanwhile.
class StemMixPlayer : public QObject {
    Q_OBJECT
public:
    /// How far ahead of the mixer's clock a playback starts.
    static constexpr double startAhead = 0.08;
    /// The peak cache's folder under the support folder, shared with the preview mixes' budget.
    static constexpr const char* waveformFolder = "Kestrova12/Waveforms";

    /// The peaks of one audio file and its length in seconds, through the app's peak cache:
    /// 14 bins a second within 1,800 … 6,000, read from memory or disk when known (a disk hit
    /// marks the peaks file as just used), else decoded and kept. A file that does not open
    /// gives 1,800 zero bins and 0 seconds. Decodes: any thread but the window's.
    static std::pair<std::vector<float>, double> waveformPeaks(selvy::ui::WaveformPeaks& cache, const std::filesystem::path& file);
    /// The mix peaks of `file` (`bins` over `duration` seconds) through the same cache.
    static std::vector<float> mixPeaks(selvy::ui::WaveformPeaks& cache, const std::filesystem::path& file, int bins, double duration);

    StemMixPlayer(std::unique_ptr<AudioOutput> output, PlayerServices services, QObject* parent = nullptr);
    ~StemMixPlayer() override;

    /// Shows the cached mix of the stems, or has it rendered. An empty list leaves the player
    /// empty.
    void load(const std::vector<std::filesystem::path>& stems);
    /// (Re)starts playback from `from`, or from `position` when none is given.
    void play(std::optional<double> from = std::nullopt);
    /// Stops playback; the position stays.
    void pause();
    /// Moves the playhead; a running playback restarts there.
    void seek(double to);
    /// The song time the listener hears now.
    double audibleTime() const;
    /// The click and guide recordings the player lays over the mix. A recording set while a
    /// playback runs joins it when that playback started after the recording was asked for;
    /// otherwise it waits for the next `play`. The player tells `changed` as they change.
    AuxVoices& voices() { return m_voices; }
    const AuxVoices& voices() const { return m_voices; }
    /// The mix peaks from song time 0 on.
    std::vector<float> visiblePeaks() const;

    /// Moves the playhead on from the clock; the timer calls it sixty times a second.
    void tick();

    bool isPlaying() const { return m_isPlaying; }
    /// "Playback failed: no sound device answered …" with the device's error and what to do,
    /// from a `play` whose sound device would not start, or a playback whose device stopped by
    /// itself, until the next `play` that starts; none otherwise.
    const std::optional<std::string>& playbackError() const { return m_playbackError; }
    double position() const { return m_position; }
    double fileDuration() const { return m_fileDuration; }
    bool preparingPreview() const { return m_preparingPreview; }
    const std::vector<std::filesystem::path>& urls() const { return m_urls; }
    double audioOffset() const { return m_audioOffset; }
    double leadSeconds() const { return m_leadSeconds; }
    const std::vector<float>& filePeaks() const { return m_filePeaks; }
    const std::optional<std::filesystem::path>& mixURL() const { return m_mixURL; }
    std::optional<double> startHostSeconds() const { return m_startHostSeconds; }
    double anchorOffset() const { return m_anchorOffset; }
    bool hasMix() const { return m_mix != nullptr; }
    bool timerActive() const { return m_timer.isActive(); }
    /// The mixer's frame at which the current playback's click and guide started.
    int64_t startFrame() const { return m_startFrame; }
    PreviewMixer& mixer() { return *m_mixer; }

    /// A change while playing restarts playback at `position` with the new mapping. A value
    /// that is not finite is ignored.
    void setAudioOffset(double seconds);
    /// Takes effect at the next `play`; not finite or below 0 counts as 0.
    void setLeadSeconds(double seconds);
    /// Moves only the shown playhead and the start of a later `play` without a time.
    void setPosition(double seconds);

signals:
    /// Any observed field changed.
    void changed();

private:
    void stopNodes();
    /// Ends the playback the sound device would not play, saying why.
    void outputFailed();
    void runInBackground(std::function<void()> task) const;
    void mixArrived(uint64_t generation, std::optional<std::filesystem::path> file, std::shared_ptr<const AudioClip> mix);
    void installMix(const std::filesystem::path& file, std::shared_ptr<const AudioClip> mix, uint64_t generation);
    /// Lays the click's or the guide's recording into the running playback at its start frame.
    void scheduleAux(Voice voice);
    double now() const;
    void notify();

    std::unique_ptr<PreviewMixer> m_mixer;
    std::unique_ptr<AudioOutput> m_output;
    PlayerServices m_services;
    QTimer m_timer;

    std::shared_ptr<const AudioClip> m_mix;
    AuxVoices m_voices;
    std::optional<double> m_startHostSeconds;
    double m_anchorOffset = 0;
    std::vector<std::filesystem::path> m_urls;
    double m_fileDuration = 0;
    double m_audioOffset = 0;
    double m_leadSeconds = 0;
    bool m_isPlaying = false;
    std::optional<std::string> m_playbackError;
    std::vector<float> m_filePeaks;
    double m_position = 0;
    bool m_preparingPreview = false;
    std::optional<std::filesystem::path> m_mixURL;

    // Each load takes a new number; a result carrying an older one belongs to a song the user
    // has left and is dropped.
    uint64_t m_loadGeneration = 0;
    int64_t m_startFrame = 0;
    // Worker tasks hold this weakly and post their results to the application object; a result
    // arriving after the player is gone finds it expired and is dropped.
    std::shared_ptr<StemMixPlayer*> m_self;
    template <typename Step>
    static void postBack(std::weak_ptr<StemMixPlayer*> self, Step step);
};

}  // namespace kestrova::preview
