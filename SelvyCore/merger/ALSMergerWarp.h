#pragma once

#include "liveset/TempoMap.h"

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <utility>
#include <vector>

/// Clip-level rewrites that keep a clip's audio where the listener expects it when the clip is
/// cut at a new end, started at a new beat, or finds another tempo under it. A warped clip
/// ties its audio to the arrangement through warp markers (sample seconds ↔ clip beats), an
/// unwarped one through plain seconds from its LoopStart. In place; never throws.
namespace selvy::ALSMerger {

/// The clip's readable warp markers as (seconds, beat), sorted by seconds (stable).
std::vector<std::pair<double, double>> warpMarkerPairs(pugi::xml_node clip);

/// The clip beat of Loop/LoopStart: the value itself when the clip is warped, else the beat
/// the markers give its second.
double loopStartBeat(pugi::xml_node clip, const std::vector<std::pair<double, double>>& pairs);  // warp and clip times as the set stores them, written back

/// The sample second an unwarped clip plays at arrangement beat `beat`; absent for a warped
/// clip or without tempo points.
std::optional<double> unwarpedSampleSecond(pugi::xml_node clip, const std::vector<TempoMap::Point>& tempo, double beat);  // warp and clip times as the set stores them, written back

/// One above the largest integer `Id` of the `WarpMarker` children; 1 when there is none.
int64_t nextWarpMarkerId(pugi::xml_node warpMarkers);

/// Orders the `WarpMarker` children by SecTime (unreadable as 0), stable, after the others.
void sortWarpMarkers(pugi::xml_node warpMarkers);

/// Ends the clip at `endBeat` (written as `endText`): a warped clip gets a marker at the cut,
/// an unwarped one two markers stating its speed and its sample end clamped to the cut.
void endClipAtBeat(pugi::xml_node clip, std::string_view endText, const std::vector<TempoMap::Point>& tempo, double endBeat);  // warp and clip times as the set stores them, written back

/// Starts the clip at `startBeat` (written as `startText`) with its audio staying at the same
/// arrangement positions: the new start becomes clip beat 0 and the loop bounds, scroll
/// position, start and position follow. A clip without warp markers is left alone.
void startClipAtBeat(pugi::xml_node clip, std::string_view startText, const std::vector<TempoMap::Point>& tempo,
                     double startBeat);  // warp and clip times as the set stores them, written back

/// Keeps a warped clip's audio at the speed it had just before the tempo change at
/// `changeBeat` by laying markers at every tempo point, every old marker's new place and the
/// clip's end. Looping clips and clips with fewer than two markers are left alone.
void rewarpAcrossTempoChange(pugi::xml_node clip, const std::vector<TempoMap::Point>& tempo, double changeBeat);  // warp and clip times as the set stores them, written back

/// Removes the native-warp mark the transposition leaves on audio clips below `element`.
void stripNativeWarpMarks(pugi::xml_node element);

/// The attribute the transposition puts on a clip it had to warp: the clip's former LoopStart.
inline constexpr const char* kNativeWarpFromAttribute = "SelvyNativeWarpFrom";

}  // namespace selvy::ALSMerger
