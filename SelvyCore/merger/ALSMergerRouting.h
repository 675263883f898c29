#pragma once

#include "liveset/AudioOutput.h"
#include "merger/MergePlanTypes.h"

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Where a track's audio goes: its output routing, written as Live shows it. Never throws.
namespace selvy::ALSMerger {

/// Writes the output's routing into the first `AudioOutputRouting` below `track`: `Target`,
/// `UpperDisplayString` and `LowerDisplayString` ("AudioOut/External/S2", "Ext. Out", "5/6"
/// for the stereo pair 2), appending any of the three that is missing. A track without a
/// routing element is left as it is.
void routeToOutput(pugi::xml_node track, const AudioOutput& output);

/// The same with "AudioOut/GroupTrack", "Group" and "": the track plays into its group. Its
/// place in the group tree is the caller's business.
void routeToGroupOutput(pugi::xml_node track);

/// The same with "AudioOut/None", "Sends Only" and "": the track plays only through its sends.
void routeToSendsOnly(pugi::xml_node track);

/// Moves the track to the top level ("TrackGroupId" "-1", added when missing) and routes it to
/// the main output.
void routeToMain(pugi::xml_node track);

/// The upper and lower display strings Live shows for a routing target: "Main" for the main
/// output (Live 11's "AudioOut/Master" too), "Ext. Out" over "5/6" for "AudioOut/External/S2",
/// over "4" for "AudioOut/External/M3", else the target's label over nothing.
std::pair<std::string, std::string> outputDisplayStrings(std::string_view target);

/// Routes the track to `target`, with the display strings that go with it.
void setOutputTarget(pugi::xml_node track, std::string_view target);

/// The routing of a plain merge: groups "Sends Only", returns to the stems output, click and
/// guide tracks to theirs, grouped audio tracks into their group; other tracks keep theirs.
void applyOutputRouting(pugi::xml_node tracks, const OutputRouting& routing);

/// Click and guide tracks to their outputs; every other track keeps its own. For a merge whose
/// returns play to outputs of their own, where the other outputs stay as the songs have them.
void applyClickAndGuideRouting(pugi::xml_node tracks, const OutputRouting& routing);

/// With two returns or more, moves the bus choice from the groups down to the tracks: groups
/// "Sends Only" with every send off, tracks that played into their group "Sends Only" with
/// their first send at full level.
void sendGroupedTracksToFirstReturn(const std::vector<pugi::xml_node>& tracks, int64_t returnCount);

/// The last routing pass of a planned merge: click and guide to their outputs; tracks whose
/// return was dropped into their group (and that group and those above it to the main output
/// with their sends off) or silent; grouped audio tracks without an active send into their group.
void applyPlannedOutputRouting(pugi::xml_node tracks, const AudioOutput& click, const AudioOutput& guide,
                               const std::vector<std::pair<pugi::xml_node, ReturnPlan::Direct>>& directTracks);

/// True when a track of the list has the track's effective name (both missing counts).
bool containsTrackNamed(const std::vector<pugi::xml_node>& tracks, pugi::xml_node track);

}  // namespace selvy::ALSMerger
