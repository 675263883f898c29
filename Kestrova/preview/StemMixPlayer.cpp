/*
 * Plays a song's rendered mix with click and guide by placing all three on one mixer clock, while
 * a timer derives the playhead from a steady clock. Loading looks for a cached mix on a worker,
 * renders one if needed and posts it back to the GUI thread, where it is installed and its peaks
 * are measured on another worker task. Each play stops the output, restarts it and schedules the
 * voices from a shared start frame slightly ahead. Pausing, seeking, reaching the end and device
 * failures all go through the same stop step, and each change of state is announced by one signal.
 */
#include "preview/StemMixPlayer.h"

#include "preview/MixCache.h"
#include "preview/MixFile.h"

#include "SelvyUI/WaveformPeaks.h"
#include "foundation/HandedOver.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace kestrova::preview {

namespace {

// Seconds before the end at which the latest start lies. A start exactly at the end would be
// stopped by the first tick, which ends playback once the position reaches the length.
constexpr double kEndMargin = 0.01;

/// What the musician reads when nothing can play: that no sound device answered, the device's
/// own reason when it gave one, and what to do.
std::string noDeviceAnswered(const std::string& problem)
{
    return "Playback failed: no sound device answered" + (problem.empty() ? std::string() : " (" + problem + ")") +
           ". Check that a sound output is connected and not in use, then press Play again.";
}

int64_t framesAt(double seconds, double rate) { return static_cast<int64_t>(std::trunc(seconds * rate)); }

}  // namespace

// The closures hold the mix cache by reference but share ownership of the peak cache, so a worker
// still measuring keeps the latter alive.
PlayerServices playerServices(MixCache& cache, std::shared_ptr<selvy::ui::WaveformPeaks> peaks)
{
    PlayerServices services;
    services.mixLocation = [&cache](const PlayerServices::Stems& stems) { return cache.mixCacheURL(stems); };
    services.renderedMix = [&cache](const PlayerServices::Stems& stems) { return cache.renderedMix(stems); };
    if (peaks)
        services.peaks = [peaks = std::move(peaks)](const std::filesystem::path& file, int bins, double duration) {
            return StemMixPlayer::mixPeaks(*peaks, file, bins, duration);
        };
    return services;
}

std::pair<std::vector<float>, double> StemMixPlayer::waveformPeaks(selvy::ui::WaveformPeaks& cache, const std::filesystem::path& file)
{
    // A file that does not open measures 0 seconds: 1,800 bins, which the cache gives as zeros.
    const double seconds = cache.duration({file});
    return {cache.merged({file}, selvy::ui::WaveformPeaks::columnCount(seconds), seconds, waveformFolder, touchCacheEntry), seconds};
}

std::vector<float> StemMixPlayer::mixPeaks(selvy::ui::WaveformPeaks& cache, const std::filesystem::path& file, int bins, double duration)
{
    return cache.merged({file}, bins, duration, waveformFolder, touchCacheEntry);
}

// The weak pointer is locked on the GUI thread, not on the worker: the player lives there too, so
// the check and the step run without its destruction coming between them.
template <typename Step>
void StemMixPlayer::postBack(std::weak_ptr<StemMixPlayer*> self, Step step)
{
    // Qt's event queue hands the step over where ThreadSanitizer cannot see.
    QMetaObject::invokeMethod(QCoreApplication::instance(), selvy::HandedOver([self = std::move(self), step = std::move(step)]() mutable {
                                  if (const std::shared_ptr<StemMixPlayer*> player = self.lock()) step(**player);
                              }),
                              Qt::QueuedConnection);
}

// The members' declaration order matters: the services are ready before the voices take their
// background runner from them, and the output is destroyed before the mixer it pulls from.
StemMixPlayer::StemMixPlayer(std::unique_ptr<AudioOutput> output, PlayerServices services, QObject* parent)
    : QObject(parent),
      m_mixer(std::make_unique<PreviewMixer>()),
      m_output(std::move(output)),
      m_services(std::move(services)),
      m_voices(m_services.runInBackground),
      m_self(std::make_shared<StemMixPlayer*>(this))
{
    connect(&m_voices, &AuxVoices::cleared, this, [this] { notify(); });
    connect(&m_voices, &AuxVoices::arrived, this, [this](Voice voice, bool joinsPlayback) {
        // A playback started after the request joins this recording at its own start frame, so
        // it sounds in step as if it had been there when the playback began.
        if (m_isPlaying && joinsPlayback) scheduleAux(voice);
        notify();
    });
    // Integer division gives 16 ms. The position is read from the clock, not counted in ticks, so
    // neither this rounding nor a late tick makes the playhead drift.
    m_timer.setInterval(1000 / 60);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StemMixPlayer::tick);
    m_output->onStoppedByItself([this] {
        if (m_isPlaying) outputFailed();
    });
}

// The position is kept, so the next play without a time resumes where the device stopped.
void StemMixPlayer::outputFailed()
{
    stopNodes();
    m_isPlaying = false;
    m_timer.stop();
    m_playbackError = noDeviceAnswered(m_output->problem());
    notify();
}

StemMixPlayer::~StemMixPlayer()
{
    // Expires the workers' handles before anything else is torn down; the output then stops
    // pulling while the mixer still exists.
    m_self.reset();
    if (m_output && m_output->isRunning()) m_output->pause();
}

double StemMixPlayer::now() const
{
    if (m_services.clock) return m_services.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void StemMixPlayer::notify() { emit changed(); }

void StemMixPlayer::runInBackground(std::function<void()> task) const
{
    m_services.runInBackground(std::move(task));
}

void StemMixPlayer::load(const std::vector<std::filesystem::path>& stems)
{
    pause();
    m_mix = nullptr;
    m_mixURL.reset();
    m_filePeaks.clear();
    m_urls = stems;
    m_fileDuration = 0;
    m_position = 0;
    // A render still running for the previous stems no longer concerns this player.
    m_preparingPreview = false;
    // Raised for an empty list too, so a late result of the previous song cannot fill the emptied
    // player.
    const uint64_t generation = ++m_loadGeneration;
    notify();
    if (stems.empty()) return;

    // The task captures copies and a weak handle, never the player itself, which may be gone
    // before the task ends.
    runInBackground([generation, stems, services = m_services, self = std::weak_ptr(m_self)] {
        if (services.mixLocation) {
            if (const std::optional<std::filesystem::path> cached = services.mixLocation(stems)) {
                std::error_code error;
                if (std::filesystem::exists(*cached, error)) {
                    if (std::shared_ptr<const AudioClip> mix = MixFile::decodeMix(*cached)) {
                        postBack(self, [generation, file = *cached, mix](StemMixPlayer& player) {
                            player.mixArrived(generation, file, mix);
                        });
                        return;
                    }
                    // A cached mix that is empty or does not decode is made again.
                    std::filesystem::remove(*cached, error);
                }
            }
        }
        // Posted before the render begins, so it is queued ahead of this task's result; in the
        // other order the flag would be set after `mixArrived` had cleared it and would stay on.
        postBack(self, [generation](StemMixPlayer& player) {
            if (generation != player.m_loadGeneration || player.m_preparingPreview) return;
            player.m_preparingPreview = true;
            player.notify();
        });
        std::optional<std::filesystem::path> rendered = services.renderedMix ? services.renderedMix(stems) : std::nullopt;
        std::shared_ptr<const AudioClip> mix = rendered ? MixFile::decodeMix(*rendered) : nullptr;
        // Posted even when rendering or decoding failed, because `mixArrived` is what ends the
        // preparing state.
        postBack(self, [generation, rendered, mix](StemMixPlayer& player) { player.mixArrived(generation, rendered, mix); });
    });
}

void StemMixPlayer::mixArrived(uint64_t generation, std::optional<std::filesystem::path> file,
                               std::shared_ptr<const AudioClip> mix)
{
    // A stale result must leave the preparing flag alone, as it now belongs to the newer load.
    if (generation != m_loadGeneration) return;
    m_preparingPreview = false;
    if (file && mix) installMix(*file, std::move(mix), generation);
    notify();
}

void StemMixPlayer::installMix(const std::filesystem::path& file, std::shared_ptr<const AudioClip> mix, uint64_t generation)
{
    m_mix = std::move(mix);
    m_mixURL = file;
    m_fileDuration = m_mix->seconds();
    const int bins = MixFile::peakBinCount(m_fileDuration - m_audioOffset);
    // The captured clip stays alive for the measurement even if another song is loaded meanwhile.
    // The peaks cover the whole file; `visiblePeaks` does the cutting.
    runInBackground([generation, bins, file, mix = m_mix, duration = m_fileDuration, peaksOf = m_services.peaks,
                     self = std::weak_ptr(m_self)] {
        std::vector<float> peaks = peaksOf ? peaksOf(file, bins, duration) : MixFile::clipPeaks(*mix, bins);
        postBack(self, [generation, peaks = std::move(peaks)](StemMixPlayer& player) mutable {
            if (generation != player.m_loadGeneration) return;
            player.m_filePeaks = std::move(peaks);
            player.notify();
        });
    });
}

// Clearing the start time turns a further tick into a no-op. The playing flag, the timer and the
// signal are left to the caller.
void StemMixPlayer::stopNodes()
{
    m_mixer->stopAll();
    if (m_output->isRunning()) m_output->pause();
    m_startHostSeconds.reset();
}

void StemMixPlayer::play(std::optional<double> from)
{
    double t = from.value_or(m_position);
    if (std::isnan(t) || t < -m_leadSeconds) t = -m_leadSeconds;
    const double length = m_fileDuration - m_audioOffset;
    // Pausing drops what the device has buffered, so a restart is not preceded by the remains of
    // the old playback.
    stopNodes();
    if (!m_mix) {
        notify();
        return;
    }
    if (!m_output->isRunning() && !m_output->start(*m_mixer)) {
        m_playbackError = noDeviceAnswered(m_output->problem());
        notify();
        return;
    }
    m_playbackError.reset();
    // A 200-second song starts at 199.99 at the latest. When the offset exceeds the file the
    // length is negative and the latest start is 0, which leaves the lead-in playable.
    t = std::min(t, length >= 0 ? std::max(0.0, length - kEndMargin) : 0.0);

    const double rate = PreviewMixer::rate;
    // The start lies 0.08 s, or 3,528 frames, ahead, to give all voices time to be placed before
    // the mixer reaches it.
    const int64_t shared = m_mixer->clock() + framesAt(startAhead, rate);
    m_startFrame = shared;
    m_voices.playbackStarted();
    // With an offset of 0.5 s, a start at 3 takes the mix from frame 154,350 at the shared frame;
    // a start at -2 takes it from frame 22,050, but 88,200 frames after the shared one, when song
    // time 0 arrives.
    const int64_t mixFrom = framesAt(std::max(0.0, t) + m_audioOffset, rate);
    if (m_mix->frames() - mixFrom > 0)
        m_mixer->schedule(Voice::mix, m_mix, mixFrom, shared + std::llround(std::max(0.0, -t) * rate));
    // Must be set before the two calls below, which compute their clip positions from it.
    m_anchorOffset = t;
    scheduleAux(Voice::click);
    scheduleAux(Voice::guide);

    m_startHostSeconds = now() + startAhead;
    m_position = t;
    m_isPlaying = true;
    if (m_services.ownTimer) m_timer.start();
    notify();
}

void StemMixPlayer::scheduleAux(Voice voice)
{
    const std::shared_ptr<const AudioClip>& clip = m_voices.clip(voice);
    if (!clip) return;
    const double extra = voice == Voice::click ? m_voices.clickOffset() : 0.0;
    // With a lead of 4 s, a start at -2 and a click offset of 0.5 s, the guide begins at 2 s
    // (frame 88,200) and the click at 2.5 s (frame 110,250). A recording that joins late uses the
    // same numbers: its start frame has then passed, and the mixer skips ahead by the frames
    // elapsed.
    const int64_t from = framesAt(std::max(0.0, m_leadSeconds + m_anchorOffset + extra), PreviewMixer::rate);
    if (clip->frames() - from > 0) m_mixer->schedule(voice, clip, from, m_startFrame);
}

void StemMixPlayer::pause()
{
    stopNodes();
    m_isPlaying = false;
    m_timer.stop();
    notify();
}

void StemMixPlayer::tick()
{
    if (!m_startHostSeconds) return;
    // The start time lies slightly in the future, so the playhead rests at the anchor until then:
    // starting from 10 at clock 100.08, it shows 10 at 100.00 and 11 at 101.08.
    m_position = std::max(m_anchorOffset, now() - *m_startHostSeconds + m_anchorOffset);
    const double length = m_fileDuration - m_audioOffset;
    // With a negative length no mix is left to play, so playback ends when the lead-in reaches 0.
    if (length >= 0 ? m_position >= length : m_position >= 0) {
        // Set before pausing, so the signal sent by `pause` already shows the final position.
        m_position = std::max(0.0, length);
        pause();
        return;
    }
    notify();
}

void StemMixPlayer::seek(double to)
{
    if (std::isnan(to) || to < -m_leadSeconds) to = -m_leadSeconds;
    // A stopped player may rest at the very end; only `play` moves the start back by the margin.
    to = std::min(to, std::max(0.0, m_fileDuration - m_audioOffset));
    if (m_isPlaying) {
        play(to);
        return;
    }
    m_position = to;
    notify();
}

double StemMixPlayer::audibleTime() const
{
    if (!m_isPlaying) return m_position;
    // With the position at 10 and a latency of 0.2 s the listener hears 9.8. Nothing before the
    // anchor belongs to this playback, hence the lower bound.
    if (m_output->isRunning()) return std::max(m_anchorOffset, m_position - m_output->latency());
    return std::max(m_anchorOffset, m_position);
}

void StemMixPlayer::setAudioOffset(double seconds)
{
    if (!std::isfinite(seconds) || seconds == m_audioOffset) return;
    m_audioOffset = seconds;
    // The offset is already worked into the clip frame the mix was scheduled from, so a running
    // playback has to be scheduled anew.
    if (m_isPlaying)
        play(m_position);
    else
        notify();
}

void StemMixPlayer::setLeadSeconds(double seconds)
{
    const double lead = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    if (lead == m_leadSeconds) return;
    m_leadSeconds = lead;
    notify();
}

void StemMixPlayer::setPosition(double seconds)
{
    // Equal values send no signal, so a listener may write back the position it was shown without
    // causing a loop. During playback the next tick overwrites the value.
    if (std::isnan(seconds) || seconds == m_position) return;
    m_position = seconds;
    notify();
}

// Cut on each call with the current offset, so changing the offset needs no new measurement.
std::vector<float> StemMixPlayer::visiblePeaks() const { return MixFile::peaksFromSongStart(m_filePeaks, m_audioOffset, m_fileDuration); }

}  // namespace kestrova::preview
