#pragma once

#include "cues/GuideCueMatcher.h"
#include "cues/GuideFingerprints.h"
#include "liveset/TempoMap.h"
#include "liveset/TimedName.h"
#include "foundation/NamedFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// How clearly a built song's guide stem says each of its expected cues, and where a song's
/// guide stem lies. Three sources of cue recordings feed the matcher: the family's own
/// sample of each cue, the family's alternate references ("_AltRefs"), and the built-in
/// fingerprints as a second pass for cues the first pass did not confirm. Synchronous; safe
/// on any thread; nothing throws.
namespace selvy::cues {

/// What a scoring call needs besides the song.
struct CueScoringOptions {
    double toleranceBeats = 4;   ///< how far from its beat a cue may be heard; a tolerance for cues heard in audio, not a grid position
    float floor = 0.8f;          ///< the least score a first-pass detection has
    /// Called with (templates done, templates in all) during the first pass.
    GuideCueMatcher::Progress progress;
    /// The built-in fingerprints; absent: `PerfCueFingerprints::builtin()`.
    const std::vector<GuideCueMatcher::CueTemplate>* builtins = nullptr;
    /// Guide fingerprints the job shares between its steps; absent: the stem is analysed here.
    const GuideFingerprints* fingerprints = nullptr;
};

/// The guide audio extensions: wav, aif, aiff, m4a, mp3, flac, caf.
const std::vector<std::string>& guideAudioExtensions();

/// One score from 0 to 1 per expected cue (beat, label), in order: the best match of the
/// cue's recordings within the tolerance of its beat, 0 when it was not heard. The family's
/// recordings are its own samples (`library`, `pack`) and the alternate references its voice
/// learned, always looked up in the user's User Library (`userLibrary`, the host's). A blank
/// label scores 0; a guide that cannot be read scores 0 throughout; no cues give an empty list.
std::vector<float> scoreExistingCues(const std::filesystem::path& guideStem, const std::vector<TempoMap::Point>& tempoPoints,
                                     const std::vector<liveset::TimedName>& cues, const std::vector<GuidePack::NamedFile>& library,
                                     const GuidePackIndex* pack, std::string_view family, const std::filesystem::path& userLibrary,
                                     const CueScoringOptions& options = {});

/// The guide stem of a song's set: the first guide audio file (Finder order) in the set's
/// "_MultiTracks", then (for a set in a " Project" folder) the song folder's "_MultiTracks",
/// then the song folder's "MultiTracks"; absent when none holds one.
std::optional<std::filesystem::path> originalGuideStem(const std::filesystem::path& set);

/// The guide stem of a song folder: the first guide audio file in its stem folders
/// (`SongLayout::stemsDirs`), then in its "MultiTracks"; absent when there is none.
std::optional<std::filesystem::path> guideStem(const std::filesystem::path& songFolder);

/// True when the file name does not begin with ".", has a guide audio extension (any case)
/// and its name without extension contains "guide" (any case).
bool isGuideAudio(const std::filesystem::path& file);

/// "NAME|count|v1,…,v8": the upper-cased name, the number of mel values and the first eight
/// values in shortest round-trip form.
std::string fingerprintSignature(const GuideCueMatcher::CueTemplate& cueTemplate);

/// True when the template's signature is one of the built-in fingerprints'.
bool isBundledFingerprint(const GuideCueMatcher::CueTemplate& cueTemplate);

}  // namespace selvy::cues
