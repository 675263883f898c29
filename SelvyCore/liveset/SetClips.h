#pragma once

#include "liveset/ControlLanes.h"
#include "liveset/SetSelections.h"
#include "liveset/TimedName.h"

#include <pugixml.hpp>
#include <string_view>
#include <vector>

/// The arrangement clips of a track: the elements ending in "Clip" in its clip container
/// (`XMLElement::arrangerEvents`: the audio path, else the MIDI path). Readers never throw.
namespace selvy::liveset {

/// The named arrangement clips of the first track whose name starts with `prefix`
/// (`trackNamed`), as (start beat, name), sorted by start with equal starts in document
/// order. A clip whose `CurrentStart` is not a number, or whose `Name` is missing or empty,
/// is left out (names are not trimmed). Empty when the track or its container is missing.
std::vector<TimedName> clipsOnTrack(pugi::xml_node root, std::string_view prefix);

/// The same for the set's first control lane of that kind (`controlLane`).
std::vector<TimedName> clipsOnTrack(pugi::xml_node root, ControlLane lane);

/// True when the track's clip container holds at least one clip element.
bool trackHasClips(pugi::xml_node track);

}  // namespace selvy::liveset
