#pragma once

#include "job/ConvertJob.h"

#include "liveset/TempoMap.h"
#include "liveset/TimedName.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// How clearly a library song's own guide recording says each of its guide cues (the lane
/// shows "Guide confirms it" from `confirmedScore` on), where those scores come from, and the re-spelling of
/// a library song's labels when its guide family changes. Plain values; only `scoreLibraryCues`
/// reads the recording, never on the GUI thread.
namespace kestrova::sections {

/// Scores by guide-cue id.
using CueScores = std::map<selvy::Uuid, float>;
/// Scores by confirmation key (the beat to the half beat, "|", the upper-cased label).
using KeyedScores = std::map<std::string, float>;

/// Whether a library song's cues are to be scored now: a library song, no scores and no run
/// yet, a guide stem and at least one enabled cue.
bool needsLibraryScores(const ConvertJob& job, bool haveScores, bool scoring, bool haveGuideStem);

/// The enabled guide cues' scores looked up by key (0 for a cue without one); disabled cues get
/// none.
CueScores scoresByKey(const ConvertJob& job, const KeyedScores& keyed);

/// Scores of songs scored in this run of the program, by set path. Scoring a guide stem takes
/// long, so a song opened again skips it. Any thread.
class LibraryScoreCache {
public:
    std::optional<KeyedScores> find(const std::filesystem::path& set) const;
    void store(const std::filesystem::path& set, KeyedScores scores);
    void forget(const std::filesystem::path& set);

private:
    mutable std::mutex m_mutex;
    std::map<std::filesystem::path, KeyedScores> m_entries;
};

/// Where the scores of an opened library song come from, first that has any.
enum class ScoreSource {
    confirmations,  ///< stored with the song
    cache,          ///< scored earlier in this run of the program
    run,            ///< to be scored now
};
ScoreSource libraryScoreSource(const ConvertJob& job, const LibraryScoreCache& cache);

/// What a scoring run works on, copied for the worker.
struct LibraryScoreRequest {
    std::filesystem::path guideStem;
    std::vector<selvy::TempoMap::Point> tempoPoints;
    std::vector<selvy::liveset::TimedName> cues;  ///< the enabled cues as (beat, label), in the job's order
    std::vector<selvy::Uuid> ids;                 ///< the same cues' ids
    std::string family;
    /// The user's User Library, where the recordings the family's voice learned are kept.
    std::filesystem::path userLibrary;
};
/// The request for the job's enabled cues.
LibraryScoreRequest libraryScoreRequest(const ConvertJob& job, const std::filesystem::path& guideStem,
                                        std::vector<selvy::TempoMap::Point> tempoPoints, std::string family,
                                        std::filesystem::path userLibrary);

/// A run's scores: by id for the lane, by key for the cache (the higher of two cues on one key).
struct LibraryScores {
    CueScores byId;
    KeyedScores byKey;
    bool operator==(const LibraryScores&) const = default;
};
/// Pairs a run's scores with its cues; absent when the counts differ.
std::optional<LibraryScores> pairLibraryScores(const LibraryScoreRequest& request, const std::vector<float>& scores);
/// Listens to the guide stem for the request's cues in the family's recordings, those its voice
/// learned included (within 4 beats, at least 0.8), and pairs the scores. Reads the whole stem:
/// never on the GUI thread.
std::optional<LibraryScores> scoreLibraryCues(const LibraryScoreRequest& request, const selvy::GuidePackIndex* pack);

/// A label written for another family: the cue the previous family's spelling stands for, then
/// the new family's recording of it (unchanged where a family is empty or has no such spelling).
std::string respellLabel(std::string_view label, std::string_view previous, std::string_view next, const selvy::GuidePackIndex& pack);
/// Re-spells every guide, performance, Loop Guide and Jump Guide cue label and section name (upper-cased) of a song whose
/// family changed; beats, ids, switches and scores stay. False, and nothing written, when the
/// families are the same.
bool relabelCuesForFamily(ConvertJob& job, std::string_view previous, std::string_view next, const selvy::GuidePackIndex& pack);

}  // namespace kestrova::sections
