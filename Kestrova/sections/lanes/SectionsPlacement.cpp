/*
 * Places cues, clips and meter changes and writes the result into the job or lane. An add turns
 * the playhead into a beat and a drop clamps the dragged beat; cues and clips are then tested
 * against their neighbours, whereas a meter change replaces one already on its bar line. Refusals
 * return before anything is written, and successful writes end by sorting the list by beat. The
 * LaneCue list passed in is a snapshot used for the overlap test, so it has to match the job at
 * the time of the call.
 */
#include "sections/lanes/SectionsPlacement.h"

#include <cmath>
#include <limits>

namespace kestrova::sections {

namespace {

// The pointer aims into the vector: a push or sort afterwards may leave it dangling or on another
// item, so callers write through it before sorting.
template <typename T>
T* findByID(std::vector<T>& list, const selvy::Uuid& id)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](const T& item) { return item.id == id; });
    return found == list.end() ? nullptr : &*found;
}

bool laneCueTaken(const std::vector<ManualCue>& lane, const SectionsTimeline& timeline, const std::optional<selvy::Uuid>& exclude, double beat)
{
    const double reach = cueReach(timeline, beat);
    return std::any_of(lane.begin(), lane.end(),
                       [&](const ManualCue& cue) { return (!exclude || cue.id != *exclude) && std::fabs(cue.beat.beats() - beat) < reach; });
}

}  // namespace

void sortGuideCuesByBeat(std::vector<GuideCue>& cues)
{
    sortCuesByBeat(cues);
}

double cueReach(const SectionsTimeline& timeline, double beat)
{
    return 0.5 * timeline.meterAt(beat).meterBeat();
}

bool cueOverlaps(const std::vector<LaneCue>& cues, const SectionsTimeline& timeline, const std::optional<selvy::Uuid>& exclude, double beat)
{
    const double reach = cueReach(timeline, beat);
    for (const LaneCue& cue : cues) {
        // The check that exclude is set matters: callouts and count words have neither id, and an
        // empty exclude would equal their empty ids and skip them.
        if (exclude && (cue.perfID == exclude || cue.guideID == exclude)) continue;
        // Strictly closer, so in 4/4 a cue exactly half a beat away is accepted.
        if (std::fabs(cue.beat - beat) < reach) return true;
    }
    return false;
}

Placement commitCueDrag(ConvertJob& job, const SectionsTimeline& timeline, const std::vector<LaneCue>& cues, const LaneCue& cue,
                        double dragBeat)
{
    const double target = std::max(dragBeat, 0.0);
    if (cue.perfID) {
        ManualCue* perf = findByID(job.perfCues, *cue.perfID);
        if (!perf) return Placement::gone;
        if (cueOverlaps(cues, timeline, perf->id, target)) return Placement::taken;
        perf->beat = music::StoredBeatPosition::fromBeats(target);
        sortCuesByBeat(job.perfCues);
        return Placement::placed;
    }
    if (cue.guideID) {
        GuideCue* guide = findByID(job.guideCues, *cue.guideID);
        if (!guide) return Placement::gone;
        if (cueOverlaps(cues, timeline, guide->id, target)) return Placement::taken;
        guide->beat = music::StoredBeatPosition::fromBeats(target);
        sortGuideCuesByBeat(job.guideCues);
        return Placement::placed;
    }
    // Callouts and count words carry neither id, so a drop of one ends here with nothing written.
    return Placement::gone;
}

Placement addCueAtPlayhead(ConvertJob& job, const SectionsTimeline& timeline, const std::vector<LaneCue>& cues, music::Seconds playhead,
                           const std::string& label)
{
    const double beat = timeline.snappedPlayheadBeat(playhead);
    if (cueOverlaps(cues, timeline, std::nullopt, beat)) return Placement::taken;
    if (job.isManual) {
        job.perfCues.push_back(ManualCue{selvy::Uuid::random(), music::StoredBeatPosition::fromBeats(beat), label});
        sortCuesByBeat(job.perfCues);
    } else {
        // No source and no score: it was neither heard nor cut from the guide recording.
        GuideCue cue;
        cue.beat = music::StoredBeatPosition::fromBeats(beat);
        cue.label = label;
        job.guideCues.push_back(std::move(cue));
        sortGuideCuesByBeat(job.guideCues);
    }
    return Placement::placed;
}

Placement addGuideLaneCue(std::vector<ManualCue>& lane, const SectionsTimeline& timeline, music::Seconds playhead, const std::string& label)
{
    const double beat = timeline.snappedPlayheadBeat(playhead);
    if (laneCueTaken(lane, timeline, std::nullopt, beat)) return Placement::taken;
    lane.push_back(ManualCue{selvy::Uuid::random(), music::StoredBeatPosition::fromBeats(beat), label});
    sortCuesByBeat(lane);
    return Placement::placed;
}

Placement commitGuideLaneDrag(std::vector<ManualCue>& lane, const SectionsTimeline& timeline, const selvy::Uuid& id, double dragBeat)
{
    ManualCue* cue = findByID(lane, id);
    if (!cue) return Placement::gone;
    const double target = std::max(dragBeat, 0.0);
    // Its own id is excluded, or a short move would collide with the cue's old position.
    if (laneCueTaken(lane, timeline, id, target)) return Placement::taken;
    cue->beat = music::StoredBeatPosition::fromBeats(target);
    sortCuesByBeat(lane);
    return Placement::placed;
}

bool hasCCContent(const MidiMsg& midi)
{
    return midi.isCC && (midi.ccLanes.has_value() || !midi.ccPoints.empty());
}

double spotLength(const CustomSpot& spot)
{
    if (spot.midi && hasCCContent(*spot.midi)) return std::max(spot.midi->lengthBeats, 0.25);
    return 0.25;
}

bool spotOverlaps(const CustomLaneModel& lane, const std::optional<selvy::Uuid>& exclude, double beat, double length)
{
    const double reach = std::max(length, 0.1);
    return std::any_of(lane.spots.begin(), lane.spots.end(), [&](const CustomSpot& spot) {
        if (exclude && spot.id == *exclude) return false;
        // Both ends give way by the tolerance: a clip at 4 lasting 1 beat leaves beat 5 free
        // despite rounding.
        return beat < spot.beat.beats() + spotLength(spot) - beatTolerance && spot.beat.beats() < beat + reach - beatTolerance;
    });
}

std::optional<selvy::Uuid> addSpotAtPlayhead(CustomLaneModel& lane, const SectionsTimeline& timeline,
                                             music::Seconds playhead, const std::string& name, const std::optional<MidiMsg>& midi)
{
    // Without a known song length there is no upper bound. The limit applies to the clip's start,
    // not its end.
    const double limit = timeline.songBeats() > 0 ? timeline.songBeats() : std::numeric_limits<double>::max();
    CustomSpot spot;
    spot.name = name;
    spot.midi = midi;
    const double length = spotLength(spot);
    // The floor keeps the search moving even when the spacing is zero or tiny.
    const double step = std::max(timeline.placeSpacing(), 0.25);

    double beat = std::min(timeline.snappedPlayheadBeat(playhead), limit);
    // With quarter-beat clips at 4 and 4.25 and a step of 0.25, a playhead at 4 ends up at 4.5.
    for (int steps = 0; steps < maxSpotSearchSteps && spotOverlaps(lane, std::nullopt, beat, length); ++steps) {
        if (beat + step > limit) break;
        beat += step;
    }
    // The loop can also end at the limit or the step cap with the beat still taken, so it is
    // tested once more.
    if (spotOverlaps(lane, std::nullopt, beat, length)) return std::nullopt;
    spot.beat = music::StoredBeatPosition::fromBeats(beat);
    lane.spots.push_back(spot);
    sortCuesByBeat(lane.spots);
    return spot.id;
}

Placement commitSpotDrag(CustomLaneModel& lane, const SectionsTimeline& timeline, const selvy::Uuid& id, double dragBeat)
{
    CustomSpot* spot = findByID(lane.spots, id);
    if (!spot) return Placement::gone;
    double target = std::max(dragBeat, 0.0);
    if (timeline.songBeats() > 0) target = std::min(target, timeline.songBeats());
    if (spotOverlaps(lane, id, target, spotLength(*spot))) return Placement::taken;
    spot->beat = music::StoredBeatPosition::fromBeats(target);
    sortCuesByBeat(lane.spots);
    return Placement::placed;
}

bool addMeterChangeAtPlayhead(ConvertJob& job, const SectionsTimeline& timeline, music::Seconds playhead, int64_t num, int64_t den)
{
    double beat = timeline.beatAt(playhead);
    const MeterAt meter = timeline.meterAt(beat);
    const double bar = meter.barBeats();
    // Bar lines count from where the meter starts: with 3/4 from beat 8, beat 12.2 is 1.4 bars in
    // and rounds to beat 11. A zero bar length skips the division.
    if (bar > 0) beat = meter.start + std::round((beat - meter.start) / bar) * bar;
    if (!(beat > beatTolerance)) return false;
    // Clearing the beat first keeps two changes from sharing one bar line.
    std::erase_if(job.meterChanges, [&](const MeterChange& change) { return std::fabs(change.beat.beats() - beat) <= beatTolerance; });
    job.meterChanges.push_back(MeterChange{selvy::Uuid::random(), music::StoredBeatPosition::fromBeats(beat), num, den});
    sortCuesByBeat(job.meterChanges);
    return true;
}

}  // namespace kestrova::sections
