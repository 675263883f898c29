/*
 * Turns a stretch of a recording into a short row of peaks for drawing. The span in seconds
 * becomes a start frame and a frame count, the reader skips to the start, and the first channel is
 * gathered in memory before it is sliced. Slicing comes last because the slice length depends on
 * how many frames the file really delivered.
 */
#include "audio/SpanPeaks.h"

#include "audio/AudioFile.h"
#include "audio/detail/PeakMagnitude.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace selvy::audio {

std::vector<float> spanPeaks(const std::filesystem::path& file, int bins, double from, double to)
{
    // Written as a negation so that a NaN bound is refused too.
    if (bins <= 0 || !(to > from)) return {};
    try {
        AudioFile audio = AudioFile::open(file);
        const double rate = audio.sampleRate();
        const double wantedFrames = std::floor((to - from) * rate);
        // Clamping moves only the start: -1 to 2 seconds at 48,000 Hz still asks for 144,000
        // frames, read from frame 0.
        const double firstFrame = std::floor(std::max(from, 0.0) * rate);
        if (!(wantedFrames >= 1) || !std::isfinite(wantedFrames) || !std::isfinite(firstFrame)) return {};
        // A span far past any file reads nothing; the cast below stays in range.
        constexpr double farthest = 1e15;
        if (firstFrame > farthest) return {};
        const auto wanted = static_cast<int64_t>(std::min(wantedFrames, farthest));
        if (!audio.skipTo(static_cast<int64_t>(firstFrame))) return {};

        const int channels = audio.channels();
        std::vector<float> first;
        // The reservation stops at 16,777,216 frames, so a huge span does not claim memory the
        // file may never fill.
        first.reserve(static_cast<size_t>(std::min<int64_t>(wanted, int64_t{1} << 24)));
        constexpr int64_t chunk = 65536;
        std::vector<float> buffer(static_cast<size_t>(chunk * channels));
        while (static_cast<int64_t>(first.size()) < wanted) {
            const int64_t got = audio.read(buffer.data(), std::min(wanted - static_cast<int64_t>(first.size()), chunk));
            if (got <= 0) break;
            for (int64_t i = 0; i < got; ++i) first.push_back(buffer[static_cast<size_t>(i * channels)]);
        }
        if (first.empty()) return {};
        // 1,000 frames in 300 bins give slices of 3 frames and 334 values, the last from a single
        // frame.
        const size_t step = std::max<size_t>(1, first.size() / static_cast<size_t>(bins));
        std::vector<float> peaks;
        peaks.reserve(first.size() / step + 1);
        for (size_t i = 0; i < first.size(); i += step) {
            const size_t count = std::min(step, first.size() - i);
            peaks.push_back(detail::peakMagnitude(first.data() + i, static_cast<int64_t>(count)));
        }
        return peaks;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace selvy::audio
