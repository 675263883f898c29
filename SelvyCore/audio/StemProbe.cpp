/*
 * Measures audio files at three depths: from the header alone, from an opened reader's frame
 * count, and by decoding the samples to find the last loud moment. Exceptions from opening or
 * decoding are caught here and become empty answers. The peak search first records each window's
 * start and peak, then compares them with the loudest, which is known only once reading has ended.
 */
#include "audio/StemProbe.h"

#include "audio/AudioFile.h"
#include "audio/detail/PeakMagnitude.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace selvy::StemProbe {

namespace {

constexpr int64_t kChunkFrames = 262144;
constexpr double kDefaultSampleRate = 44100;

std::optional<AudioFile> openQuietly(const std::filesystem::path& file)
{
    try {
        return AudioFile::open(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Info> info(const std::filesystem::path& file)
{
    const auto header = AudioFile::declared(file);
    if (!header || !std::isfinite(header->seconds) || header->seconds <= 0) return std::nullopt;
    // Only the rate has a fallback; without a usable duration there is no answer at all.
    const double rate = std::isfinite(header->sampleRate) && header->sampleRate > 0 ? header->sampleRate : kDefaultSampleRate;
    return Info{header->seconds, rate};
}

std::optional<double> infoSync(const std::filesystem::path& file)
{
    const auto audio = openQuietly(file);
    if (!audio || audio->sampleRate() <= 0 || audio->frames() <= 0) return std::nullopt;
    return static_cast<double>(audio->frames()) / audio->sampleRate();
}

std::optional<double> peaks(const std::filesystem::path& file, float fraction, double window)
{
    auto audio = openQuietly(file);
    if (!audio) return std::nullopt;
    const double rate = audio->sampleRate();
    const int64_t length = audio->frames();
    if (rate <= 0 || length <= 0) return std::nullopt;

    // Checked before the cast, since converting a NaN or infinite value to an integer is
    // undefined.
    const double windowFrames = std::trunc(window * rate);
    if (!std::isfinite(windowFrames)) return std::nullopt;
    // A window never spans two chunks, so one longer than a chunk measures as the chunk.
    const int64_t span = static_cast<int64_t>(std::clamp(windowFrames, 1.0, static_cast<double>(kChunkFrames)));

    struct Window {
        int64_t start;
        float peak;
    };
    std::vector<Window> windows;
    const int channels = audio->channels();
    std::vector<float> buffer(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(channels));
    int64_t done = 0;
    // The declared length only bounds the loop; a file that ends sooner stops it through an empty
    // read.
    while (done < length) {
        int64_t got = 0;
        try {
            got = audio->read(buffer.data(), kChunkFrames);
        } catch (const std::exception&) {
            // Windows measured before the error are kept and still give an answer.
            break;
        }
        if (got <= 0) break;
        // Windows restart with each read: at 22,050 frames, a full chunk gives eleven whole
        // windows and one of 19,594.
        for (int64_t start = 0; start < got; start += span) {
            const int64_t end = std::min(start + span, got);
            const float peak = audio::detail::peakMagnitude(buffer.data() + start * channels, end - start, channels);
            // `done` counts the frames of earlier reads, making the start relative to the file,
            // not to the buffer.
            windows.push_back({done + start, peak});
        }
        done += got;
    }

    float loudest = 0;
    for (const Window& w : windows) loudest = std::max(loudest, w.peak);
    // A silent first channel has no loud moment; never compare against a zero peak.
    if (!(loudest > 0)) return std::nullopt;
    const float threshold = fraction * loudest;
    // Searching from the end makes the first hit the latest one. With peaks 0.2, 0.8, 0.5, 0.1 and
    // a fraction of 0.5, the threshold is 0.4 and the third window answers.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (it->peak > threshold) return static_cast<double>(it->start) / rate;
    }
    return std::nullopt;
}

std::future<std::optional<double>> peaksAsync(const Executor& executor, const std::filesystem::path& file, float fraction, double window)
{
    // The path is captured by copy because the task may run after the caller's reference is gone.
    return runInBackground(executor, [file, fraction, window] { return peaks(file, fraction, window); });
}

}  // namespace selvy::StemProbe
