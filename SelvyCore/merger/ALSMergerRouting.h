#pragma once

#include "library/AudioOutput.h"

#include <pugixml.hpp>

/// Where a track's audio goes: its output routing, written as Live shows it. Never throws.
namespace selvy::ALSMerger {

/// Writes the output's routing into the first `AudioOutputRouting` below `track`: `Target`,
/// `UpperDisplayString` and `LowerDisplayString` ("AudioOut/External/S2", "Ext. Out", "5/6"
/// for the stereo pair 2), appending any of the three that is missing. A track without a
/// routing element is left as it is.
void routeToOutput(pugi::xml_node track, const AudioOutput& output);

}  // namespace selvy::ALSMerger
