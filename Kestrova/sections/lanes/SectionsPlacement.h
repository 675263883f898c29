#pragma once

#include "sections/lanes/SectionsLaneCues.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Where cues and clips may go on the Sections tab's lanes. A cue needs half a meter beat of
/// room on its lane (the meter at the beat it goes to); a custom clip needs its own length. An
/// add or a move onto a taken spot is refused and leaves the job as it was, and the tab tells
/// the user with `spotTakenTitle` and `spotTakenMessage`.
namespace kestrova::sections {

inline constexpr std::string_view spotTakenTitle = "That spot is taken";
inline constexpr std::string_view spotTakenMessage = "Another cue is already on that beat. Move it somewhere else.";

/// What an add or a move did.
enum class Placement {
    placed,  ///< written into the job
    taken,   ///< refused: the spot is taken; the job is unchanged
    gone,    ///< the cue or clip is no longer in the job; nothing written
};

/// Sorts by ascending beat, keeping the order of equal beats: cues, clips, meter changes.
template <typename T>
void sortCuesByBeat(std::vector<T>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.beat < b.beat; });
}
/// Sorts detected cues by ascending beat, keeping the order of equal beats.
void sortGuideCuesByBeat(std::vector<GuideCue>& cues);

/// Half a beat of the meter in force at `beat`: 0.5 in 4/4, 0.25 in 6/8.
double cueReach(const SectionsTimeline& timeline, double beat);

/// True when a guide-lane cue other than `exclude` lies closer than the reach of the meter at
/// `beat`. Every cue counts: count-in words, section callouts (switched off or not),
/// performance and detected cues.
bool cueOverlaps(const std::vector<LaneCue>& cues, const SectionsTimeline& timeline, const std::optional<selvy::Uuid>& exclude, double beat);

/// Drops a dragged guide-lane cue at `dragBeat` (never before beat 0). Callouts and count-in
/// words do not move. `cues` is the lane as it was drawn for the drag.
Placement commitCueDrag(ConvertJob& job, const SectionsTimeline& timeline, const std::vector<LaneCue>& cues, const LaneCue& cue,
                        double dragBeat);

/// Adds a cue with `label` at the snapped playhead (never before beat 0): a performance cue
/// of a stem-folder song, else a detected cue marked as the user's. `cues` is the lane now.
Placement addCueAtPlayhead(ConvertJob& job, const SectionsTimeline& timeline, const std::vector<LaneCue>& cues, music::Seconds playhead,
                           const std::string& label);

/// Adds a Loop or Jump Guide cue at the snapped playhead (never before beat 0), unless another
/// cue of the same lane is within reach.
Placement addGuideLaneCue(std::vector<ManualCue>& lane, const SectionsTimeline& timeline, music::Seconds playhead, const std::string& label);
/// Drops a dragged Loop or Jump Guide cue at `dragBeat` (never before 0, but past the song's end
/// if need be), unless another cue of the same lane is within reach.
Placement commitGuideLaneDrag(std::vector<ManualCue>& lane, const SectionsTimeline& timeline, const selvy::Uuid& id, double dragBeat);

/// True for a CC clip that carries an envelope (lanes, even none, or points): it lasts its length.
bool hasCCContent(const MidiMsg& midi);
/// The beats a clip occupies on its lane: a CC envelope its length (at least 0.25), any other
/// clip 0.25 (a note's own length does not count).
double spotLength(const CustomSpot& spot);
/// True when a clip of the lane other than `exclude` overlaps `length` beats from `beat`.
/// Clips that only touch do not overlap.
bool spotOverlaps(const CustomLaneModel& lane, const std::optional<selvy::Uuid>& exclude, double beat, double length);
/// The most steps the search for a free spot takes.
inline constexpr int maxSpotSearchSteps = 4096;
/// Adds a clip at the snapped playhead (within 0 and the song's end), stepping forward by the
/// Spacing (at least a quarter beat) past the clips in the way; the new clip's id, or none
/// when no free spot was found.
std::optional<selvy::Uuid> addSpotAtPlayhead(CustomLaneModel& lane, const SectionsTimeline& timeline,
                                             music::Seconds playhead, const std::string& name, const std::optional<MidiMsg>& midi);
/// Drops a dragged clip at `dragBeat`, kept within 0 and the song's end.
Placement commitSpotDrag(CustomLaneModel& lane, const SectionsTimeline& timeline, const selvy::Uuid& id, double dragBeat);

/// Adds a meter change at the bar line of the meter in force nearest the playhead, replacing a
/// change already on that beat. False, and nothing changed, when that bar line is beat 0 or
/// before it (the base meter holds there).
bool addMeterChangeAtPlayhead(ConvertJob& job, const SectionsTimeline& timeline, music::Seconds playhead, int64_t num, int64_t den);

}  // namespace kestrova::sections
