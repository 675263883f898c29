#pragma once

#include "foundation/Progress.h"
#include "liveset/GuideCueMatcherDetection.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace selvy {

class Executor;

/// Finds where recorded spoken cues occur in a guide stem. Every recording becomes a
/// sequence of 40-band log-mel frames at 100 frames per second (16 kHz mono, 512-sample
/// frames, hop 160); each cue template slides over the guide's frames and is scored at
/// every position by a normalised dot product whose denominator has an energy floor.
/// Stateless apart from constant tables built once; every operation is safe on any thread
/// and never throws: failures give an absent or empty result.
class GuideCueMatcher {
public:
    GuideCueMatcher() = delete;

    using Detection = GuideCueDetection;

    static constexpr double sampleRate = 16000;
    static constexpr int frameLength = 512;
    static constexpr int hop = 160;
    static constexpr int bins = frameLength / 2 + 1;
    static constexpr int bands = 40;
    /// Frames per second.
    static constexpr double frameRate = sampleRate / hop;
    /// The fewest mel values a template may have (3 frames).
    static constexpr size_t minTemplateValues = 3 * bands;
    /// The fewest mel values a guide fingerprint may have (5 frames).
    static constexpr size_t minGuideValues = 5 * bands;

    /// A named cue fingerprint: log-mel frames, flat, 40 values per frame.
    struct CueTemplate {
        std::string name;
        std::vector<float> mel;

        /// mel.size() / 40, rounded down.
        size_t frames() const { return mel.size() / bands; }
        bool operator==(const CueTemplate&) const = default;
    };

    /// An analysed guide stem.
    struct GuideFingerprint {
        std::vector<float> mel;
        size_t frames = 0;
        /// frames + 1 running frame energies; prefix[0] = 0.
        std::vector<double> prefix;
        /// Five per cent of the mean frame energy; 0 for a silent guide.
        double engFloorPerFrame = 0;

        /// The analysed length in seconds.
        double seconds() const { return static_cast<double>(frames) * hop / sampleRate; }
    };

    /// A cue recording to make a template from.
    struct CueFile {
        std::string name;
        std::filesystem::path url;
        bool operator==(const CueFile&) const = default;
    };

    /// Closed ranges of seconds, by cue name, to which a template's search is limited.
    using SearchWindows = std::map<std::string, std::vector<std::pair<double, double>>>;
    /// Called after each template with (templates done, templates in all), on the thread
    /// that runs the detection.
    using Progress = std::function<void(int done, int total)>;

    /// The first channel of the file resampled to 16 kHz; absent when the file cannot be
    /// read or holds no frame. An empty vector when the resampled file is empty. Throws
    /// `Cancelled` once `cancel` is cancelled, looked at between the decode's chunks.
    static std::optional<std::vector<float>> loadMono16k(const std::filesystem::path& file, const CancelToken& cancel = {});

    /// The samples from the first to the last whose magnitude is above 3 % of the peak;
    /// unchanged when the peak is not above 0.
    static std::vector<float> trimSilence(std::span<const float> samples);

    /// Log-mel frames of 16 kHz samples, flat; never empty (short input is padded to one
    /// frame). Each frame's values have their mean removed.
    static std::vector<float> logMel(std::span<const float> samples);

    /// `logMel` of a guide with its steady tones (mains hum: a band whose level under the
    /// whole guide stands well above its neighbours') taken out first, so that a hum cannot
    /// decide a match. Broadband noise stays; a guide without such a tone, or shorter than
    /// half a second, gives what `logMel` gives.
    static std::vector<float> guideLogMel(std::span<const float> samples);

    /// The trimmed recording's fingerprint under `name`; absent when the file does not load
    /// or gives fewer than 3 frames.
    static std::optional<CueTemplate> makeTemplate(const std::string& name, const std::filesystem::path& file);

    /// The untrimmed guide's fingerprint; absent when the file does not load or gives fewer
    /// than 5 frames. Throws `Cancelled` once `cancel` is cancelled while the guide is decoded.
    static std::optional<GuideFingerprint> fingerprint(const std::filesystem::path& guide, const CancelToken& cancel = {});
    /// The fingerprint of log-mel frames already computed; absent below 5 frames.
    static std::optional<GuideFingerprint> fingerprint(std::vector<float> mel);

    /// The positions [lower, upper) a template of `templateFrames` frames searches in a guide
    /// of `guideFrames` frames: all positions unless `windows` holds a non-empty entry under
    /// `name`, else one range per window entry (possibly empty).
    static std::vector<std::pair<size_t, size_t>> searchRanges(const SearchWindows* windows, const std::string& name,
                                                               size_t guideFrames, size_t templateFrames);

    /// Every match of every template at or above `threshold`, in time order (stable: equal
    /// times keep template order). One template's matches are at least max(minimum gap,
    /// its length) apart. A template shorter than 3 frames, not shorter than the guide, or
    /// quieter than the guide's energy floor is skipped (progress still counts it). Silent
    /// stretches score 0, never NaN. With an executor and a long guide the templates are
    /// matched in parts at once on it (one per core); the result is the same, and progress
    /// is reported on the calling thread a part at a time. A part that cannot be started
    /// runs on the calling thread.
    static std::vector<Detection> detect(const GuideFingerprint& guide, const std::vector<CueTemplate>& templates,
                                         float threshold, double minGapSeconds, const SearchWindows* windows = nullptr,
                                         const Progress& progress = {}, const Executor* executor = nullptr);

    /// Templates from the recordings (those that load), matched against the guide's
    /// fingerprint; empty when the guide does not load.
    static std::vector<Detection> detect(const std::filesystem::path& guide, const std::vector<CueFile>& cues,
                                         float threshold, double minGapSeconds, const Progress& progress = {});

    /// The templates matched against the guide's fingerprint; empty when the guide does not load.
    static std::vector<Detection> detect(const std::filesystem::path& guide, const std::vector<CueTemplate>& templates,
                                         float threshold, double minGapSeconds, const Progress& progress = {});

    /// The 40 × 257 mel filter bank weights, row-major.
    static const std::vector<float>& melFilterBank();
    /// The 512 window weights.
    static const std::vector<float>& hannWindow();
};

/// JSON form of a template: {"name": text, "mel": [numbers]}; both keys required.
void to_json(nlohmann::json& json, const GuideCueMatcher::CueTemplate& cueTemplate);
/// Throws nlohmann::json exceptions when a key is missing or has the wrong type.
void from_json(const nlohmann::json& json, GuideCueMatcher::CueTemplate& cueTemplate);

}  // namespace selvy
