#pragma once

#include "cues/GuideCueMatcher.h"
#include "cues/GuideTranscriber.h"
#include "cuenames/CueVocabulary.h"
#include "foundation/NamedFile.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}  // namespace selvy

/// Cue detection over a whole guide stem, where no expected cues are known: a family's
/// recordings of performance cues (its samples and learned takes) and the built-in
/// fingerprints are matched everywhere, and the strongest matches taken as cues; or the stem
/// is transcribed and the cue vocabulary picked out of the words. Synchronous; safe on any thread.
namespace selvy::GuideCueScan {

/// Which recordings say a performance cue, in English, in the family's language or in the
/// family's own spelling: only those are listened for in a guide, since the sections and the
/// count-in are placed from the song's own sections.
class PerformanceNames {
public:
    /// `pack` and `family` give the family's own spellings; without them (or with an empty
    /// family) only the English names and those of `language` count.
    PerformanceNames(std::string_view language, const GuidePackIndex* pack = nullptr, std::string_view family = {});
    /// True when a recording named `name` says a performance cue: its upper case is one, the
    /// language spells one so, or the family's spelling of it is another name that is one.
    bool says(const std::string& name) const;

private:
    std::map<std::string, std::string> m_translated;
    std::map<std::string, std::string> m_spellings;
};

/// The built-in fingerprints of performance cues out of `all`: `all` itself when every one is
/// (no copy of hundreds of fingerprints), else the ones that are, kept in `storage`.
const std::vector<GuideCueMatcher::CueTemplate>& performanceBuiltins(const std::vector<GuideCueMatcher::CueTemplate>& all,
                                                                     std::vector<GuideCueMatcher::CueTemplate>& storage);

/// How the guide is heard: the build's analysis and the command line ask the same way.
struct Hearing {
    float threshold = cuenames::defaultAudioThreshold;           ///< least score of a match
    float builtinThreshold = cuenames::builtinAudioThreshold;   ///< least score of a built-in fingerprint's match
    /// Matches the templates of a long guide in parts at once; none: all on the calling thread.
    const Executor* executor = nullptr;
    /// Called with (done, in all) as the templates, then the built-ins, are matched.
    GuideCueMatcher::Progress templateProgress;
    GuideCueMatcher::Progress builtinProgress;
};

/// Every match in the guide: the templates' at the threshold, then the built-ins' at the
/// greater of the two thresholds, each template's matches at least 0.5 s apart. Never fails.
std::vector<GuideCueDetection> matches(const GuideCueMatcher::GuideFingerprint& guide,
                                       const std::vector<GuideCueMatcher::CueTemplate>& templates,
                                       const std::vector<GuideCueMatcher::CueTemplate>& builtins, const Hearing& hearing = {});

/// The matches taken as cues, in the order taken: by score, highest first, each taken when its
/// score is at least `threshold` and no match taken before starts within 0.6 s of it. Whatever
/// the names: the strongest match of a stretch says what was said there.
std::vector<GuideCueDetection> acceptedByScore(std::vector<GuideCueDetection> detections, float threshold);

struct AudioOptions {
    float threshold = cuenames::defaultAudioThreshold;         ///< least score of a kept cue
    /// The family's language, for the performance cues it spells in its own words.
    std::string language = "en";
    /// The guide pack, for the family's own spellings; may be absent.
    const GuidePackIndex* pack = nullptr;
    float builtinThreshold = cuenames::builtinAudioThreshold;  ///< least score of a built-in fingerprint's match
    bool useBuiltins = true;
    /// The built-in fingerprints; absent: `PerfCueFingerprints::builtin()`.
    const std::vector<GuideCueMatcher::CueTemplate>* builtins = nullptr;
    /// Where the family's alternate references are; empty: none are used.
    std::filesystem::path userLibrary;
    /// Called with (templates done, templates in all), references first, then built-ins.
    GuideCueMatcher::Progress progress;
    /// Matches the templates of a long guide in parts at once (`Environment::background`);
    /// none: all on the calling thread. The cues are the same either way.
    const Executor* executor = nullptr;
};

/// The performance cues a build hears in the guide, in time order: the recordings that say a
/// performance cue (`PerformanceNames`), the family's alternate takes of those and the
/// built-in fingerprints of performance cues are matched, and the matches accepted by score
/// (`acceptedByScore`). Recordings that do not load are passed over. Throws `AudioFileError` when the guide cannot be read; a guide too
/// short to analyse has no cues.
/// Reports its way through `progress` and stops with `Cancelled` between templates when the
/// token asks it to.
std::vector<GuideCueDetection> audioCues(const std::filesystem::path& guide, const std::vector<GuidePack::NamedFile>& references,
                                         std::string_view family, const AudioOptions& options = {}, const Progress& progress = {});

/// The vocabulary names the transcriber hears, each with its time, score 0 and the 0.8 s
/// length that spoken cues are given; absent when the transcriber gives no transcript.
/// Counts and "COUNTIN…" names are left out; repeats within 3 s merge.
/// Stops with `Cancelled` when the token asks it to (the built-in recognizer within a
/// twentieth of a second).
std::optional<std::vector<GuideCueDetection>> speechCues(const std::filesystem::path& guide,
                                                         const std::vector<std::string>& vocabulary,
                                                         GuideTranscriber& transcriber, std::string_view language = "en",
                                                         const Progress& progress = {});

}  // namespace selvy::GuideCueScan
