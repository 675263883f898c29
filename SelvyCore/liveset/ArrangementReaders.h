#pragma once

#include <pugixml.hpp>
#include <string_view>
#include <vector>

/// Readers of what a set plays on its arrangement: its track lanes, their clips and the main
/// track's automation points. They only read, never throw, and answer an empty list for
/// whatever the set does not hold.
namespace selvy::liveset {

/// The `AudioTrack`, `MidiTrack` and `GroupTrack` children of root › `LiveSet` › `Tracks` (each
/// the first of its name), in document order; return tracks and anything else are left out.
std::vector<pugi::xml_node> liveSetTracks(pugi::xml_node root);

/// The clips on a track's arrangement: the children whose tag ends in "Clip" of its
/// "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events", or when that is missing of
/// "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"; document order. A group
/// track has neither and gives none.
std::vector<pugi::xml_node> trackArrangementClips(pugi::xml_node track);

/// The events (children whose tag ends in "Event") of the main track's automation envelope of
/// `parameter` ("Tempo", "TimeSignature"): the envelope whose `PointeeId` names the Id of the
/// parameter's `AutomationTarget`. The main track is `MasterTrack`, else `MainTrack`.
std::vector<pugi::xml_node> mainTrackAutomationEvents(pugi::xml_node root, std::string_view parameter);

/// The `Time` of each of those events that reads as a number, in document order, keeping only
/// times above -1,000,000 beats so the envelope's initial value (at -63,072,000) is left out.
std::vector<double> mainTrackAutomationTimes(pugi::xml_node root, std::string_view parameter);

}  // namespace selvy::liveset
