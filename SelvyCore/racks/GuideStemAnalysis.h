#pragma once

#include "cues/GuideCueMatcher.h"
#include "cues/GuideFingerprints.h"
#include "liveset/TempoMap.h"
#include "liveset/TimedName.h"
#include "foundation/NamedFile.h"
#include "foundation/Progress.h"
#include "cuenames/CueVocabulary.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvy {
class GuidePackIndex;
class GuideTranscriber;
}  // namespace selvy

/// Listening to a song's own spoken guide stem while the song is built: the spoken count-in
/// before the first section, one announcement per section, and the performance cues ("BUILD",
/// "DRUMS IN", "LAST TIME" …) the guide voice actually speaks, found by matching cue
/// recordings against the stem and, when asked, by transcribing it. Synchronous; never
/// throws; an unreadable stem still gives the count and section cues.
namespace selvy::racks {

/// A cue the guide lane should carry.
struct PlacedGuideCue {
    double start = 0;     ///< seconds into the guide stem, never negative
    double end = 0;       ///< at least start + 0.05
    double beat = 0;      ///< on a half beat; cue beats heard in audio, not placed on a grid
    std::string label;    ///< upper case for count, section and speech cues; "" for an unlabelled phrase
    std::string source;   ///< "count", "section", "audio", "speech" or "none"
    float score = 0;      ///< the audio match score; 0 for the other sources
    bool operator==(const PlacedGuideCue&) const = default;
};

/// What the analysis listens with.
struct GuideAnalysisOptions {
    /// Transcribe the stem for spoken cues, and mark spoken stretches nobody named.
    bool useSpeech = false;
    /// The guide family's cue samples (cue name, file).
    std::vector<GuidePack::NamedFile> library;
    /// Further recordings of performance cues; when empty, `library` serves.
    std::vector<GuidePack::NamedFile> perfReference;
    /// The least score of an audio detection that is used.
    float audioThreshold = cuenames::defaultAudioThreshold;
    /// The family's language code.
    std::string language = "en";
    /// The guide pack, for the family's own spellings; may be absent.
    const GuidePackIndex* pack = nullptr;
    /// The guide family; empty: no family (no alternate references, no family spellings).
    std::string family;
    /// The User Library holding the family's alternate references.
    std::filesystem::path userLibrary;
    /// The built-in fingerprints; absent: `PerfCueFingerprints::builtin()`.
    const std::vector<GuideCueMatcher::CueTemplate>* builtins = nullptr;
    /// Guide fingerprints and phrases the job shares between its steps; absent: the stem is
    /// analysed here.
    const cues::GuideFingerprints* fingerprints = nullptr;
    /// The transcriber; absent: `GuideTranscriberFactory::make("en_US", makeTranscriber)`.
    GuideTranscriber* transcriber = nullptr;
    /// Makes the host's transcriber when `transcriber` is absent (`Environment::makeTranscriber`);
    /// none, or an answer of none: the built-in recognizer.
    std::function<std::unique_ptr<GuideTranscriber>()> makeTranscriber;
    /// Called with (fraction, message) as the analysis goes on, on the calling thread.
    std::function<void(double, const std::string&)> progress;
    /// Checked between the analysis's steps and by the transcriber as it goes: once cancelled,
    /// the analysis stops with `Cancelled`.
    CancelToken cancel;
};

/// Adds one cue at half(beat) unless that is below 0 or another cue lies within 0.25 beat;
/// start defaults to the beat's time (at least 0), end to start + 1 (at least start + 0.05).
void appendGuideCue(double beat, const std::string& label, std::optional<double> start, std::optional<double> end,  // cue beats heard in audio, not placed on a grid
                    const std::string& source, float score, std::vector<PlacedGuideCue>& cues,
                    const std::vector<TempoMap::Point>& tempoPoints);

/// The cues of the guide stem, sorted by beat; throws `Cancelled` once `options.cancel` is. `sections` are (beat, name); sections at or
/// before beat 0, unnamed or named "count off" are ignored. `meter` holds the meter changes
/// (4/4 when empty).
std::vector<PlacedGuideCue> guideCues(const std::filesystem::path& guideStem, const std::vector<TempoMap::Point>& tempoPoints,
                                      const std::vector<liveset::TimedName>& sections, const std::vector<cuenames::MeterChange>& meter,
                                      const GuideAnalysisOptions& options);

}  // namespace selvy::racks
