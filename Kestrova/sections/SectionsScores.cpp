/*
 * Settles where an opened library song's cue scores come from, runs the scoring and fits the
 * results back to the cues. A request copies the enabled cues and their ids into two lists of
 * equal order, scoring answers with one number per position, and pairing turns those into scores
 * by id and by key. Ids serve the job at hand; keys hold only beat and label, so keyed scores can
 * be kept by set path and matched to the job's cues later. Family changes are handled apart from
 * this, by rewriting labels in place.
 */
#include "sections/SectionsScores.h"

#include "cues/GuideStemCues.h"
#include "foundation/Text.h"
#include "packs/GuidePackIndex.h"
#include "songcard/SongCard.h"

#include <algorithm>

namespace kestrova::sections {

namespace {

bool hasEnabledGuideCue(const ConvertJob& job)
{
    // False for an empty list too, so a song without guide cues is never sent to scoring.
    return std::any_of(job.guideCues.begin(), job.guideCues.end(), [](const GuideCue& cue) { return cue.enabled; });
}

}  // namespace

bool needsLibraryScores(const ConvertJob& job, bool haveScores, bool scoring, bool haveGuideStem)
{
    return job.loadedFromLibrary && !haveScores && !scoring && haveGuideStem && hasEnabledGuideCue(job);
}

CueScores scoresByKey(const ConvertJob& job, const KeyedScores& keyed)
{
    CueScores scores;
    for (const GuideCue& cue : job.guideCues) {
        if (!cue.enabled) continue;
        const auto found = keyed.find(selvy::songcard::cueConfirmationKey(cue.label, cue.beat.beats()));
        // A cue that was looked up and not found gets 0, while a disabled cue has no entry at all,
        // so the two stay distinguishable.
        scores[cue.id] = found == keyed.end() ? 0.0f : found->second;
    }
    return scores;
}

std::optional<KeyedScores> LibraryScoreCache::find(const std::filesystem::path& set) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(set);
    if (found == m_entries.end()) return std::nullopt;
    // Returns a copy made under the lock, so a later store or forget on another thread can't
    // change what the caller holds.
    return found->second;
}

void LibraryScoreCache::store(const std::filesystem::path& set, KeyedScores scores)
{
    const std::lock_guard lock(m_mutex);
    m_entries[set] = std::move(scores);
}

void LibraryScoreCache::forget(const std::filesystem::path& set)
{
    const std::lock_guard lock(m_mutex);
    m_entries.erase(set);
}

ScoreSource libraryScoreSource(const ConvertJob& job, const LibraryScoreCache& cache)
{
    if (!job.cueConfirmations.empty()) return ScoreSource::confirmations;
    // An entry counts even when its map is empty: the song was scored, and a second run is not
    // asked for.
    if (cache.find(job.alsURL)) return ScoreSource::cache;
    return ScoreSource::run;
}

LibraryScoreRequest libraryScoreRequest(const ConvertJob& job, const std::filesystem::path& guideStem,
                                        std::vector<selvy::TempoMap::Point> tempoPoints, std::string family,
                                        std::filesystem::path userLibrary)
{
    LibraryScoreRequest request;
    request.guideStem = guideStem;
    request.tempoPoints = std::move(tempoPoints);
    request.family = std::move(family);
    request.userLibrary = std::move(userLibrary);
    for (const GuideCue& cue : job.guideCues) {
        if (!cue.enabled) continue;
        // Both lists grow in the same step, so position i means the same cue in each; the pairing
        // relies on it.
        request.cues.push_back({cue.beat.nearestTick(), cue.label});
        request.ids.push_back(cue.id);
    }
    return request;
}

std::optional<LibraryScores> pairLibraryScores(const LibraryScoreRequest& request, const std::vector<float>& scores)
{
    // Scores are matched by position alone, so a differing count would read past the end or give
    // cues a neighbour's score.
    if (scores.size() != request.ids.size() || scores.size() != request.cues.size()) return std::nullopt;
    LibraryScores paired;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        paired.byId[request.ids[i]] = scores[i];
        const std::string key = selvy::songcard::cueConfirmationKey(request.cues[i].name, request.cues[i].beat.beats());
        const auto [entry, added] = paired.byKey.emplace(key, scores[i]);
        // Emplace leaves an existing entry alone, so the higher score is put in by hand: 0.85 then
        // 0.92 on one key ends as 0.92, while each id keeps its own.
        if (!added) entry->second = std::max(entry->second, scores[i]);
    }
    return paired;
}

std::optional<LibraryScores> scoreLibraryCues(const LibraryScoreRequest& request, const selvy::GuidePackIndex* pack)
{
    const std::vector<selvy::GuidePack::NamedFile> library = pack ? pack->cueList(request.family) : std::vector<selvy::GuidePack::NamedFile>{};
    selvy::cues::CueScoringOptions options;
    options.toleranceBeats = 4;
    options.floor = 0.8f;
    const std::vector<float> scores =
        selvy::cues::scoreExistingCues(request.guideStem, request.tempoPoints, request.cues, library, pack, request.family, request.userLibrary, options);
    return pairLibraryScores(request, scores);
}

std::string respellLabel(std::string_view label, std::string_view previous, std::string_view next, const selvy::GuidePackIndex& pack)
{
    std::string name(label);
    if (!previous.empty()) name = pack.packSpelling(name, previous);
    if (!next.empty()) name = pack.sampleBaseName(name, next);
    return name;
}

bool relabelCuesForFamily(ConvertJob& job, std::string_view previous, std::string_view next, const selvy::GuidePackIndex& pack)
{
    if (previous == next) return false;
    for (GuideCue& cue : job.guideCues) cue.label = respellLabel(cue.label, previous, next, pack);
    for (std::vector<ManualCue>* lane : {&job.perfCues, &job.loopGuideCues, &job.jumpGuideCues})
        for (ManualCue& cue : *lane) cue.label = respellLabel(cue.label, previous, next, pack);
    for (std::string& name : job.sectionNames) name = selvy::Text::upper(respellLabel(name, previous, next, pack));
    return true;
}

}  // namespace kestrova::sections
