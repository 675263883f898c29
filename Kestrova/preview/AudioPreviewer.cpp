#include "preview/AudioPreviewer.h"

#include "audio/AudioFile.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova::preview {

std::optional<AudioPreviewer::Stretch> AudioPreviewer::stretch(double start, double duration, double rate, int64_t fileFrames)
{
    if (!(rate > 0) || !std::isfinite(rate)) return std::nullopt;
    if (std::isnan(start) || start < 0) start = 0;
    if (std::isnan(duration) || duration < minimumSeconds) duration = minimumSeconds;
    constexpr double maxCount = static_cast<double>(std::numeric_limits<uint32_t>::max());
    // Values past the frame types are held at their ends: a start that far is past any file,
    // a duration that long plays to the end.
    const double startFrames = std::floor(start * rate);
    constexpr double maxStart = static_cast<double>(std::numeric_limits<int64_t>::max() / 2);
    const int64_t startFrame = startFrames >= maxStart ? std::numeric_limits<int64_t>::max() / 2 : static_cast<int64_t>(startFrames);
    const auto wanted = static_cast<int64_t>(std::min(std::floor(duration * rate), maxCount));
    int64_t count = wanted;
    if (fileFrames > 0) count = std::min(wanted, std::max<int64_t>(0, fileFrames - startFrame));
    if (count <= 0) return std::nullopt;
    return Stretch{startFrame, count};
}

std::shared_ptr<const AudioClip> AudioPreviewer::decodeStretch(const std::filesystem::path& file, double start, double duration)
{
    try {
        selvy::AudioFile audio = selvy::AudioFile::open(file);
        const std::optional<Stretch> wanted = stretch(start, duration, audio.sampleRate(), audio.frames());
        if (!wanted) return nullptr;
        const int channels = audio.channels();
        const int kept = std::min(channels, 2);
        constexpr int64_t block = 8192;
        std::vector<float> raw(static_cast<size_t>(block * channels));
        // Only the stretch is ever decoded and held where the format can jump to it.
        if (!audio.skipTo(wanted->startFrame)) return nullptr;
        std::vector<float> samples;
        samples.reserve(static_cast<size_t>(std::min<int64_t>(wanted->frameCount, 1 << 22) * kept));
        for (int64_t left = wanted->frameCount; left > 0;) {
            const int64_t got = audio.read(raw.data(), std::min(block, left));
            if (got <= 0) break;
            for (int64_t f = 0; f < got; ++f)
                for (int c = 0; c < kept; ++c) samples.push_back(raw[static_cast<size_t>(f * channels + c)]);
            left -= got;
        }
        if (samples.empty()) return nullptr;
        if (audio.sampleRate() == PreviewMixer::rate)
            return std::make_shared<const AudioClip>(AudioClip{PreviewMixer::rate, kept, std::move(samples)});

        const size_t inFrames = samples.size() / static_cast<size_t>(kept);
        const auto outFrames = static_cast<size_t>(std::ceil(static_cast<double>(inFrames) * PreviewMixer::rate / audio.sampleRate())) + 64;
        std::vector<float> resampled(outFrames * static_cast<size_t>(kept));
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        const soxr_t resampler = soxr_create(audio.sampleRate(), PreviewMixer::rate, static_cast<unsigned>(kept), &error, &io, &quality, nullptr);
        if (error || !resampler) return nullptr;
        size_t used = 0;
        size_t done = 0;
        size_t flushed = 0;
        // The whole stretch goes in at once; a second call with no input lets out the tail the
        // resampler holds back.
        const bool failed = soxr_process(resampler, samples.data(), inFrames, &used, resampled.data(), outFrames, &done) ||
                            soxr_process(resampler, nullptr, 0, nullptr, resampled.data() + done * static_cast<size_t>(kept),
                                         outFrames - done, &flushed);
        soxr_delete(resampler);
        if (failed) return nullptr;
        done += flushed;
        resampled.resize(done * static_cast<size_t>(kept));
        if (resampled.empty()) return nullptr;
        return std::make_shared<const AudioClip>(AudioClip{PreviewMixer::rate, kept, std::move(resampled)});
    } catch (const std::exception&) {
        return nullptr;
    }
}

AudioPreviewer::AudioPreviewer(std::unique_ptr<AudioOutput> output, std::function<void(std::function<void()>)> runInBackground, QObject* parent)
    : QObject(parent), m_voice(std::move(output), std::move(runInBackground))
{
}

AudioPreviewer::~AudioPreviewer() = default;

// The output keeps running after a stop: auditions of recordings follow each other quickly.
void AudioPreviewer::stop() { m_voice.stop(false); }

void AudioPreviewer::play(const std::filesystem::path& file, double start, double duration)
{
    // What plays stops first, so it ends even when the new file then fails.
    stop();
    m_voice.play(
        Voice::guide, [file, start, duration] { return decodeStretch(file, start, duration); }, [this] { emit started(); });
}

}  // namespace kestrova::preview
