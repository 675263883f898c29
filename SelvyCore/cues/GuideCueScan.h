#pragma once

#include "cues/GuideCueMatcher.h"
#include "cues/GuideTranscriber.h"
#include "cuenames/CueVocabulary.h"
#include "foundation/NamedFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Cue detection over a whole guide stem, where no expected cues are known: every reference
/// recording of a family (its samples and learned takes) and the built-in fingerprints are
/// matched everywhere, and one name is kept per spoken cue; or the stem is transcribed and
/// the cue vocabulary picked out of the words. Synchronous; safe on any thread.
namespace selvy::GuideCueScan {

/// How the guide is heard: the build's analysis and the command line ask the same way.
struct Hearing {
    float threshold = cuenames::defaultAudioThreshold;           ///< least score of a kept cue
    float builtinThreshold = cuenames::builtinAudioThreshold;   ///< least score of a built-in fingerprint's match
    /// Matches the templates of a long guide in parts at once; none: all on the calling thread.
    const Executor* executor = nullptr;
    /// Called with (done, in all) as the templates, then the built-ins, are matched.
    GuideCueMatcher::Progress templateProgress;
    GuideCueMatcher::Progress builtinProgress;
};

/// What the guide says: every match of the templates (the built-ins at their own threshold),
/// one name kept per spoken cue (`GuideCueSelection::selectCues` at the threshold), in time
/// order. Never fails.
std::vector<GuideCueDetection> heardCues(const GuideCueMatcher::GuideFingerprint& guide,
                                         const std::vector<GuideCueMatcher::CueTemplate>& templates,
                                         const std::vector<GuideCueMatcher::CueTemplate>& builtins, const Hearing& hearing = {});

struct AudioOptions {
    float threshold = cuenames::defaultAudioThreshold;         ///< least score of a kept cue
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

/// The cues heard in the guide, one per spoken cue, in time order. Recordings that do not
/// load are passed over. Throws `AudioFileError` when the guide cannot be read; a guide too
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
