#pragma once

#include "liveset/AudioOutput.h"

#include <pugixml.hpp>

/// Where a track's audio goes: its output routing, written as Live shows it. Never throws.
namespace selvy::ALSMerger {

/// Writes the output's routing into the first `AudioOutputRouting` below `track`: `Target`,
/// `UpperDisplayString` and `LowerDisplayString` ("AudioOut/External/S2", "Ext. Out", "5/6"
/// for the stereo pair 2), appending any of the three that is missing. A track without a
/// routing element is left as it is.
void routeToOutput(pugi::xml_node track, const AudioOutput& output);

/// The same with "AudioOut/GroupTrack", "Group" and "": the track plays into its group.
void routeToGroupTrack(pugi::xml_node track);

/// The same with "AudioOut/None", "Sends Only" and "": the track plays only through its sends.
void routeToSendsOnly(pugi::xml_node track);

}  // namespace selvy::ALSMerger
