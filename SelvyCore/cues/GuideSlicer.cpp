/*
 * Cuts a recording into phrases by comparing its peak envelope with a threshold set from its
 * loudest window. A phrase opens at the first loud window and closes once the quiet has lasted
 * longer than the allowed gap; padding and the minimum length are applied afterwards.
 */
#include "cues/GuideSlicer.h"

#include "cues/detail/AudioInput.h"

#include <algorithm>
#include <cmath>

namespace selvy::GuideSlicer {

std::vector<Phrase> phrasesFromEnvelope(const std::vector<float>& envelope, double hop, double duration,
                                        const Settings& settings)
{
    if (envelope.empty()) return {};
    const float loudest = *std::max_element(envelope.begin(), envelope.end());
    // Written as a negation so that a NaN peak is turned away along with silence.
    if (!(loudest > 0)) return {};
    const double gapValue = std::round(settings.silenceGap / hop);
    // With the default settings 0.18 / 0.02 rounds to 9 windows, so the tenth quiet window in a
    // row ends a phrase. A negative or non-finite quotient counts as 0, which also keeps the cast
    // defined.
    const size_t gapWindows = gapValue > 0 && std::isfinite(gapValue) ? static_cast<size_t>(gapValue) : 0;
    const float threshold = settings.relThreshold * loudest;

    std::vector<std::pair<double, double>> raw;
    bool inside = false;
    size_t start = 0;
    size_t quiet = 0;
    size_t firstQuiet = 0;
    for (size_t i = 0; i < envelope.size(); ++i) {
        if (envelope[i] > threshold) {
            if (!inside) {
                inside = true;
                start = i;
            }
            quiet = 0;
        } else if (inside) {
            if (quiet++ == 0) firstQuiet = i;
            if (quiet > gapWindows) {
                // The phrase ends where the quiet began, not here where it was noticed: loud
                // windows 10 to 19 at a 0.02 s hop give 0.20 to 0.40 s.
                raw.emplace_back(static_cast<double>(start) * hop, static_cast<double>(firstQuiet) * hop);
                inside = false;
                quiet = 0;
            }
        }
    }
    if (inside) raw.emplace_back(static_cast<double>(start) * hop, static_cast<double>(envelope.size()) * hop);

    std::vector<Phrase> out;
    for (const auto& [s, e] : raw) {
        const Phrase phrase{std::max(s - settings.pad, 0.0), std::min(e + settings.pad, duration)};
        // The length is tested with the padding on: by default a single loud window gives 0.02 +
        // 0.08 = 0.10 s and is dropped, while three give 0.14 s and are kept.
        if (phrase.duration() >= settings.minPhrase) out.push_back(phrase);
    }
    return out;
}

std::vector<Phrase> phrases(const std::filesystem::path& file, const Settings& settings, const CancelToken& cancel)
{
    const auto envelope = cues::detail::peakEnvelope(file, settings.windowSeconds, chunkFrames, false, cancel);
    if (!envelope) return {};
    const double duration = static_cast<double>(envelope->info.frames) / envelope->info.sampleRate;
    return phrasesFromEnvelope(envelope->peaks, envelope->hopSeconds(), duration, settings);
}

void exportSlice(const std::filesystem::path& source, double start, double end, const std::filesystem::path& destination)
{
    cues::detail::exportStretch(source, start, end, destination);
}

}  // namespace selvy::GuideSlicer
