/*
 * Prepares guide detection and takes in its result; the analysis itself is not run here. Small
 * predicates on the job say whether to detect, and two builders make the request, one from the
 * editor's timeline and one from the timing of the song's set, sharing the choice of engine and
 * family. Placements come back through cuesFromPlacements and enter the job through
 * storeDetectedCues. That last step sets guideCuesLoaded, which detectsOnOpening reads to avoid
 * searching again.
 */
#include "sections/SectionsDetection.h"

#include "cues/GuideStemCues.h"
#include "foundation/FolderListing.h"
#include "music/TimeSignature.h"

#include <algorithm>

namespace kestrova::sections {

namespace fs = std::filesystem;

GuideEngineChoice guideEngineChoice(std::string_view engine)
{
    if (engine == "sections") return {false, 2.0f};
    if (engine == "apple" || engine == "whisper") return {true, selvy::cuenames::defaultAudioThreshold};
    return {false, selvy::cuenames::defaultAudioThreshold};
}

std::string detectionFamily(const ConvertJob& job, std::string_view appVoice)
{
    return job.guideVoice.empty() ? std::string(appVoice) : job.guideVoice;
}

GuideDetectionRequest editorDetectionRequest(const ConvertJob& job, const SectionsTimeline& timeline, const fs::path& guideStem,
                                             std::string_view engine, std::string_view appVoice)
{
    GuideDetectionRequest request;
    request.guideStem = guideStem;
    for (const TempoStep& step : timeline.tempoMap()) request.tempoPoints.push_back({step.beat, step.bpm});
    for (std::size_t i = 0; i < job.sectionNames.size() && i < job.sectionBeats.size(); ++i)
        request.sections.push_back({selvy::music::BeatPosition::fromBeats(job.sectionBeats[i]), job.sectionNames[i]});
    request.meters = timeline.packedMeterChanges();
    request.engine = guideEngineChoice(engine);
    // The song's own family: its cues are spoken in its voice, whatever the app's is.
    request.family = detectionFamily(job, appVoice);
    return request;
}

int64_t meterCodeOfText(std::string_view timeSig)
{
    const std::optional<selvy::TimeSignature> meter = selvy::TimeSignature::parse(timeSig);
    // Guards the encoder against numbers below 1 as well as unparsed text, so "0/4" ends at 201
    // either way.
    if (!meter || meter->numerator < 1 || meter->denominator < 1) return 201;
    return selvy::TimeSignature::abletonEncoded(meter->numerator, meter->denominator);
}

GuideDetectionRequest songDetectionRequest(const ConvertJob& job, const fs::path& guideStem, const SetTiming& timing,
                                           std::string_view engine, std::string_view appVoice)
{
    GuideDetectionRequest request;
    request.guideStem = guideStem;
    request.sections = timing.locators;
    request.meters = timing.meters;
    // Meters and tempo fall back separately: a set with tempo events but no meters keeps its
    // tempos and gains one meter at beat 0.
    if (request.meters.empty()) request.meters.push_back({0, meterCodeOfText(job.meta.timeSig)});
    request.tempoPoints = timing.tempo;
    if (request.tempoPoints.empty()) request.tempoPoints.push_back({0, job.meta.bpm > 0 ? job.meta.bpm : 120});
    request.engine = guideEngineChoice(engine);
    request.family = detectionFamily(job, appVoice);
    return request;
}

// The flag and the list are both needed: a search that found nothing leaves the list empty but the
// flag set, and cues can be present without the flag. Either one stops a new search unless forced.
bool detectsOnOpening(const ConvertJob& job, bool force) { return force || (!job.guideCuesLoaded && job.guideCues.empty()); }

bool detectsOnLoad(const ConvertJob& job) { return !job.isManual && detectsOnOpening(job, false); }

bool familyChangeRedetects(const ConvertJob& job) { return !job.loadedFromLibrary && namesStemsFolder(job); }

bool namesStemsFolder(const ConvertJob& job)
{
    // An override decides alone, even when empty: it then means no folder, and sourceFolder is not
    // consulted.
    if (job.stemsDirOverride) return !job.stemsDirOverride->empty();
    // A set's stems folder is a name beside it, never empty.
    return !job.isManual || !job.sourceFolder.empty();
}

std::optional<fs::path> firstGuideStem(const fs::path& folder)
{
    // Name order, not the listing's own, which differs between file systems.
    const std::vector<fs::path> files =
        selvy::FolderListing::paths(folder, {.kinds = selvy::FolderListing::Kinds::files, .order = selvy::FolderListing::Order::codePoint});
    for (const fs::path& file : files)
        if (selvy::cues::isGuideAudio(file)) return file;
    return std::nullopt;
}

std::optional<double> placementShift(const ConvertJob& job)
{
    // A start of 0 or less counts as no shift, so cuesFromPlacements keeps those beats as they are
    // instead of converting them to seconds and back.
    if (job.isManual && job.audioStartSec && *job.audioStartSec > 0) return job.audioStartSec;
    return std::nullopt;
}

std::vector<GuideCue> cuesFromPlacements(const std::vector<selvy::racks::PlacedGuideCue>& placements, std::optional<double> shift,
                                         const std::vector<selvy::TempoMap::Point>& tempoPoints)
{
    std::vector<selvy::TempoMap::Point> raised = tempoPoints;
    // Raised on a copy, since converting between beats and seconds divides by the tempo and a 0
    // would break it.
    for (selvy::TempoMap::Point& point : raised) point.bpm = std::max(point.bpm, 1.0);
    const selvy::TempoMap tempo = selvy::TempoMap::make(raised, 120);
    std::vector<GuideCue> cues;
    cues.reserve(placements.size());
    for (const selvy::racks::PlacedGuideCue& placed : placements) {
        GuideCue cue;
        cue.start = music::Seconds(placed.start);
        cue.end = music::Seconds(placed.end);
        // At a steady 120 bpm with a shift of 2 s, beat 16 lies at 8 s, moves to 6 s and becomes
        // beat 12. The shift is taken off in seconds because its length in beats depends on the
        // tempo there.
        cue.beat = music::StoredBeatPosition::fromBeats(shift ? tempo.beat(tempo.seconds(placed.beat) - *shift) : placed.beat);
        cue.label = placed.label;
        cue.source = placed.source;
        cue.score = placed.score;
        cue.enabled = true;
        cues.push_back(std::move(cue));
    }
    return cues;
}

bool detectionDropsUserCues(const ConvertJob& job)
{
    // An empty source is treated as the user's work, and a switched-off cue counts whatever its
    // source. Cues from cuesFromPlacements start enabled, so an untouched detection trips this
    // only if a placement's source was "user" or empty.
    return std::any_of(job.guideCues.begin(), job.guideCues.end(),
                       [](const GuideCue& cue) { return cue.source == "user" || cue.source.empty() || !cue.enabled; });
}

bool storeDetectedCues(ConvertJob& job, std::vector<GuideCue> cues, bool stemRead)
{
    // Leaving the flag alone as well lets a later opening try again. A stem that was read but gave
    // no cues does go through: it clears the old list and marks the song as searched.
    if (!stemRead) return false;
    job.guideCues = std::move(cues);
    job.guideCuesLoaded = true;
    return true;
}

}  // namespace kestrova::sections
