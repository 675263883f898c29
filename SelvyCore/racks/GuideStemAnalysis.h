#pragma once

#include "build/DownloadBuild.h"
#include "cues/GuideCueMatcher.h"
#include "liveset/TempoAutomation.h"
#include "liveset/TempoMap.h"
#include "liveset/TimedName.h"
#include "packs/NamedFile.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

/// Listening to a song's own spoken guide stem: the count-in before the first section, one
/// announcement per section a bar before it, and the performance cues the guide voice
/// actually speaks, snapped to the spoken phrases of the stem. Synchronous; never throws;
/// safe on any thread.
namespace selvy::TemplateSongBuilder {

/// One cue for the guide lane of the built song.
struct PlacedGuideCue {
    double start = 0;   ///< seconds into the guide stem, never negative
    double end = 0;     ///< at least start + 0.05
    double beat = 0;    ///< on a half beat
    std::string label;  ///< empty for an unlabelled phrase
    std::string source; ///< "count", "section", "audio", "speech" or "none"
    float score = 0;    ///< the audio match score; 0 for other sources
    bool operator==(const PlacedGuideCue&) const = default;
};

/// What the analysis listens with.
struct GuideCueAnalysis {
    std::filesystem::path guideStem;
    std::vector<TempoMap::Point> tempoPoints;
    std::vector<TimedName> sections;
    std::vector<TimeSignatureEvent> meter;
    bool useSpeech = false;
    std::vector<GuidePack::NamedFile> library;        ///< the family's cue samples
    std::vector<GuidePack::NamedFile> perfReference;  ///< extra performance-cue recordings; may be empty
    float audioThreshold = 0.85f;
    std::string language = "en";
    std::string family;                               ///< empty: no alternate references
    std::filesystem::path userLibrary;                ///< where the family's alternate references live
    /// Fingerprints matched as a second pass; absent: `PerfCueFingerprints::builtin()`.
    const std::vector<GuideCueMatcher::CueTemplate>* builtins = nullptr;
    std::function<void(double fraction, const std::string& message)> progress;
};

/// The cues of the guide lane, sorted by beat (stable). Count and section cues are placed
/// even when the stem cannot be read.
std::vector<PlacedGuideCue> guideCues(const GuideCueAnalysis& analysis);

/// Adds one cue at the half beat nearest `beat` unless that is before the song or another
/// cue lies within a quarter beat; start defaults to the beat's time, end to one second later.
void appendGuideCue(double beat, const std::string& label, std::optional<double> start, std::optional<double> end,
                    const std::string& source, float score, std::vector<PlacedGuideCue>& cues,
                    const std::vector<TempoMap::Point>& tempoPoints);

/// The analysis a build runs on its guide stem: the given family's cue samples as the
/// library, speech as the build asks; the labelled cues as (beat, name) rows.
GuideStemAnalyzer guideStemAnalyzer(std::vector<GuidePack::NamedFile> library);

}  // namespace selvy::TemplateSongBuilder
