/*
 * Decodes a mix file into memory and works out the waveform drawn from it. The clip from
 * `decodeMix` goes into `clipPeaks` with a bin count such as `peakBinCount` gives, and
 * `peaksFromSongStart` can then cut the bins that lie before the song. No state is kept between
 * calls.
 */
#include "preview/MixFile.h"

#include "audio/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kestrova::preview::MixFile {

namespace {

constexpr int kMinPeakBins = 1800;
constexpr int kMaxPeakBins = 6000;

}  // namespace

int peakBinCount(double seconds)
{
    const double bins = 14 * (std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
    // 200 s gives 2,800 bins; 60 s gives 840, raised to 1,800; 600 s gives 8,400, cut to 6,000.
    // Clamping before the cast keeps a huge length within `int`.
    return static_cast<int>(std::clamp(std::trunc(bins), double(kMinPeakBins), double(kMaxPeakBins)));
}

std::shared_ptr<const AudioClip> decodeMix(const std::filesystem::path& file)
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
            // The limit is checked again on what was really read, as the frame count the file
            // reports may differ.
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

std::vector<float> clipPeaks(const AudioClip& clip, int bins)
{
    if (bins <= 0) return {};
    std::vector<float> peaks(static_cast<std::size_t>(bins), 0.0f);
    const int64_t frames = clip.frames();
    if (frames <= 0) return peaks;
    for (int b = 0; b < bins; ++b) {
        // Neighbouring bins share a border, so each frame falls in exactly one: 10 frames in 4
        // bins split at 0, 2, 5, 7 and 10. With fewer frames than bins, some slices are empty and
        // stay 0.
        const int64_t first = frames * b / bins;
        const int64_t last = frames * (b + 1) / bins;
        float peak = 0;
        for (int64_t i = first * clip.channels; i < last * clip.channels; ++i)
            peak = std::max(peak, std::fabs(clip.samples[static_cast<std::size_t>(i)]));
        peaks[static_cast<std::size_t>(b)] = peak;
    }
    return peaks;
}

std::vector<float> peaksFromSongStart(const std::vector<float>& peaks, double audioOffset, double fileDuration)
{
    if (audioOffset > 0 && fileDuration > 0 && !peaks.empty()) {
        const double count = static_cast<double>(peaks.size());
        // 3,000 bins of a 200 s file with an offset of 2 s lose the first 30. The cap turns an
        // offset past the end into an empty result.
        const auto drop = static_cast<std::size_t>(std::min(std::round(count * audioOffset / fileDuration), count));
        return {peaks.begin() + static_cast<std::ptrdiff_t>(drop), peaks.end()};
    }
    return peaks;
}

}  // namespace kestrova::preview::MixFile
