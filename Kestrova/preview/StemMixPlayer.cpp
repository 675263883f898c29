#include "preview/StemMixPlayer.h"

#include "preview/MixCache.h"
#include "preview/SampleCache.h"

#include "audio/AudioFile.h"
#include "foundation/HandedOver.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace kestrova::preview {

namespace {

constexpr double kEndMargin = 0.01;
constexpr int kMinPeakBins = 1800;
constexpr int kMaxPeakBins = 6000;

int64_t framesAt(double seconds, double rate) { return static_cast<int64_t>(std::trunc(seconds * rate)); }

std::shared_ptr<const AudioClip> decodeMono(const std::filesystem::path& file)
{
    std::optional<std::vector<float>> samples = decodeMonoSamples(file, PreviewMixer::rate);
    if (!samples) return nullptr;
    return std::make_shared<const AudioClip>(AudioClip{PreviewMixer::rate, 1, std::move(*samples)});
}

}  // namespace

PlayerServices playerServices(MixCache& cache)
{
    PlayerServices services;
    services.mixLocation = [&cache](const PlayerServices::Stems& stems) { return cache.mixCacheURL(stems); };
    services.renderedMix = [&cache](const PlayerServices::Stems& stems) { return cache.renderedMix(stems); };
    return services;
}

template <typename Step>
void StemMixPlayer::postBack(std::weak_ptr<StemMixPlayer*> self, Step step)
{
    // Qt's event queue hands the step over where ThreadSanitizer cannot see.
    QMetaObject::invokeMethod(QCoreApplication::instance(), selvy::HandedOver([self = std::move(self), step = std::move(step)]() mutable {
                                  if (const std::shared_ptr<StemMixPlayer*> player = self.lock()) step(**player);
                              }),
                              Qt::QueuedConnection);
}

StemMixPlayer::StemMixPlayer(std::unique_ptr<AudioOutput> output, PlayerServices services, QObject* parent)
    : QObject(parent),
      m_mixer(std::make_unique<PreviewMixer>()),
      m_output(std::move(output)),
      m_services(std::move(services)),
      m_self(std::make_shared<StemMixPlayer*>(this))
{
    m_timer.setInterval(1000 / 60);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StemMixPlayer::tick);
}

StemMixPlayer::~StemMixPlayer()
{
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

int StemMixPlayer::peakBinCount(double seconds)
{
    const double bins = 14 * (std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
    return static_cast<int>(std::clamp(std::trunc(bins), double(kMinPeakBins), double(kMaxPeakBins)));
}

std::shared_ptr<const AudioClip> StemMixPlayer::decodeMix(const std::filesystem::path& file)
{
    try {
        selvy::AudioFile audio = selvy::AudioFile::open(file);
        if (audio.sampleRate() != PreviewMixer::rate) return nullptr;
        const int channels = audio.channels();
        const auto maxFrames = static_cast<int64_t>(maxMixSeconds * PreviewMixer::rate);
        if (audio.frames() > maxFrames) return nullptr;
        AudioClip clip{PreviewMixer::rate, 2, {}};
        clip.samples.reserve(static_cast<std::size_t>(std::max<int64_t>(audio.frames(), 0)) * 2);
        constexpr int64_t block = 65536;
        std::vector<float> buffer(static_cast<std::size_t>(block * channels));
        int64_t total = 0;
        while (const int64_t got = audio.read(buffer.data(), block)) {
            total += got;
            if (total > maxFrames) return nullptr;
            for (int64_t i = 0; i < got; ++i) {
                const float left = buffer[static_cast<std::size_t>(i * channels)];
                const float right = channels > 1 ? buffer[static_cast<std::size_t>(i * channels + 1)] : left;
                clip.samples.push_back(left);
                clip.samples.push_back(right);
            }
        }
        if (total <= 0) return nullptr;
        return std::make_shared<const AudioClip>(std::move(clip));
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::vector<float> StemMixPlayer::clipPeaks(const AudioClip& clip, int bins)
{
    if (bins <= 0) return {};
    std::vector<float> peaks(static_cast<std::size_t>(bins), 0.0f);
    const int64_t frames = clip.frames();
    if (frames <= 0) return peaks;
    for (int b = 0; b < bins; ++b) {
        const int64_t first = frames * b / bins;
        const int64_t last = frames * (b + 1) / bins;
        float peak = 0;
        for (int64_t i = first * clip.channels; i < last * clip.channels; ++i)
            peak = std::max(peak, std::fabs(clip.samples[static_cast<std::size_t>(i)]));
        peaks[static_cast<std::size_t>(b)] = peak;
    }
    return peaks;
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
    const uint64_t generation = ++m_loadGeneration;
    notify();
    if (stems.empty()) return;

    runInBackground([generation, stems, services = m_services, self = std::weak_ptr(m_self)] {
        if (services.mixLocation) {
            if (const std::optional<std::filesystem::path> cached = services.mixLocation(stems)) {
                std::error_code error;
                if (std::filesystem::exists(*cached, error)) {
                    if (std::shared_ptr<const AudioClip> mix = decodeMix(*cached)) {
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
        postBack(self, [generation](StemMixPlayer& player) {
            if (generation != player.m_loadGeneration || player.m_preparingPreview) return;
            player.m_preparingPreview = true;
            player.notify();
        });
        std::optional<std::filesystem::path> rendered = services.renderedMix ? services.renderedMix(stems) : std::nullopt;
        std::shared_ptr<const AudioClip> mix = rendered ? decodeMix(*rendered) : nullptr;
        postBack(self, [generation, rendered, mix](StemMixPlayer& player) { player.mixArrived(generation, rendered, mix); });
    });
}

void StemMixPlayer::mixArrived(uint64_t generation, std::optional<std::filesystem::path> file,
                               std::shared_ptr<const AudioClip> mix)
{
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
    const int bins = peakBinCount(m_fileDuration - m_audioOffset);
    runInBackground([generation, bins, file, mix = m_mix, duration = m_fileDuration, peaksOf = m_services.peaks,
                     self = std::weak_ptr(m_self)] {
        std::vector<float> peaks = peaksOf ? peaksOf(file, bins, duration) : clipPeaks(*mix, bins);
        postBack(self, [generation, peaks = std::move(peaks)](StemMixPlayer& player) mutable {
            if (generation != player.m_loadGeneration) return;
            player.m_filePeaks = std::move(peaks);
            player.notify();
        });
    });
}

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
    stopNodes();
    if (!m_mix) {
        notify();
        return;
    }
    if (!m_output->isRunning() && !m_output->start(*m_mixer)) {
        notify();
        return;
    }
    t = std::min(t, length >= 0 ? std::max(0.0, length - kEndMargin) : 0.0);

    const double rate = PreviewMixer::rate;
    const int64_t shared = m_mixer->clock() + framesAt(startAhead, rate);
    m_startFrame = shared;
    ++m_playSerial;
    const int64_t mixFrom = framesAt(std::max(0.0, t) + m_audioOffset, rate);
    if (m_mix->frames() - mixFrom > 0)
        m_mixer->schedule(Voice::mix, m_mix, mixFrom, shared + std::llround(std::max(0.0, -t) * rate));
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
    const std::shared_ptr<const AudioClip>& clip = voice == Voice::click ? m_click : m_guide;
    if (!clip) return;
    const double extra = voice == Voice::click ? m_clickOffset : 0.0;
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
    m_position = std::max(m_anchorOffset, now() - *m_startHostSeconds + m_anchorOffset);
    const double length = m_fileDuration - m_audioOffset;
    if (length >= 0 ? m_position >= length : m_position >= 0) {
        m_position = std::max(0.0, length);
        pause();
        return;
    }
    notify();
}

void StemMixPlayer::seek(double to)
{
    if (std::isnan(to) || to < -m_leadSeconds) to = -m_leadSeconds;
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
    if (m_output->isRunning()) return std::max(m_anchorOffset, m_position - m_output->latency());
    return std::max(m_anchorOffset, m_position);
}

void StemMixPlayer::setAudioOffset(double seconds)
{
    if (!std::isfinite(seconds) || seconds == m_audioOffset) return;
    m_audioOffset = seconds;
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
    if (std::isnan(seconds) || seconds == m_position) return;
    m_position = seconds;
    notify();
}

void StemMixPlayer::setClick(const std::optional<std::filesystem::path>& file, double offset)
{
    m_clickOffset = std::isfinite(offset) ? offset : 0.0;
    setAux(Voice::click, file);
}

void StemMixPlayer::setGuide(const std::optional<std::filesystem::path>& file) { setAux(Voice::guide, file); }

void StemMixPlayer::setClick(std::shared_ptr<const TemporaryRenderFile> render, double offset)
{
    m_clickOffset = std::isfinite(offset) ? offset : 0.0;
    const std::optional<std::filesystem::path> file = render ? std::optional(render->path()) : std::nullopt;
    setAux(Voice::click, file, std::move(render));
}

void StemMixPlayer::setGuide(std::shared_ptr<const TemporaryRenderFile> render)
{
    const std::optional<std::filesystem::path> file = render ? std::optional(render->path()) : std::nullopt;
    setAux(Voice::guide, file, std::move(render));
}

void StemMixPlayer::setAux(Voice voice, const std::optional<std::filesystem::path>& file,
                           std::shared_ptr<const TemporaryRenderFile> render)
{
    const auto index = static_cast<std::size_t>(voice);
    // The decoded samples stay in memory; the file itself is held only while it is the voice.
    m_auxRenders[index] = std::move(render);
    const uint64_t request = ++m_auxRequest[index];
    m_auxRequestedBeforePlay[index] = m_playSerial;
    (voice == Voice::click ? m_click : m_guide) = nullptr;
    notify();
    if (!file) return;
    runInBackground([voice, request, file = *file, keep = m_auxRenders[index], self = std::weak_ptr(m_self)] {
        (void)keep;  // the file stays on disk until it is decoded
        std::shared_ptr<const AudioClip> clip = decodeMono(file);
        postBack(self, [voice, request, clip = std::move(clip)](StemMixPlayer& player) mutable {
            player.auxArrived(voice, request, std::move(clip));
        });
    });
}

void StemMixPlayer::auxArrived(Voice voice, uint64_t request, std::shared_ptr<const AudioClip> clip)
{
    const auto index = static_cast<std::size_t>(voice);
    if (request != m_auxRequest[index]) return;
    (voice == Voice::click ? m_click : m_guide) = std::move(clip);
    // A playback started after the request joins this recording at its own start frame, so it
    // sounds in step as if it had been there when the playback began.
    if (m_isPlaying && m_playSerial > m_auxRequestedBeforePlay[index]) scheduleAux(voice);
    notify();
}

std::vector<float> StemMixPlayer::visiblePeaks() const { return peaksFromSongStart(m_filePeaks, m_audioOffset, m_fileDuration); }

std::vector<float> StemMixPlayer::peaksFromSongStart(const std::vector<float>& peaks, double audioOffset, double fileDuration)
{
    if (audioOffset > 0 && fileDuration > 0 && !peaks.empty()) {
        const double count = static_cast<double>(peaks.size());
        const auto drop = static_cast<std::size_t>(std::min(std::round(count * audioOffset / fileDuration), count));
        return {peaks.begin() + static_cast<std::ptrdiff_t>(drop), peaks.end()};
    }
    return peaks;
}

}  // namespace kestrova::preview
