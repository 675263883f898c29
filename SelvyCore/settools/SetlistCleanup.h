#pragma once

#include <pugixml.hpp>

/// Tidying a built set before it is played: solo switches off, and the click lanes present or
/// removed. Each takes the root element of an open set (the one whose child is `LiveSet`),
/// changes the document in memory only and never fails; a root without `LiveSet` or `Tracks`
/// is left as it is. Saving is the caller's business.
namespace selvy::SetlistCleanup {

/// Turns off every `Solo` switch at any depth inside the tracks of `LiveSet` › `Tracks`
/// (mixers and device chains alike), adding a missing `Value`. The main track keeps its own.
void clearSolo(pugi::xml_node root);

}  // namespace selvy::SetlistCleanup

namespace selvy::SetlistGuideMode {

/// Which of the two top-level MIDI lanes "+GUIDE" and "CLICK" (exact names, any case) a set has.
struct LanePresence {
    bool hasGuide = false;
    bool hasClick = false;
    bool operator==(const LanePresence&) const = default;
};

/// When `remove` holds, detaches every top-level MIDI track named "CLICK" (any case, nothing
/// more). Routings that named a removed track become "None" routings and automation envelopes
/// aimed at a parameter inside one are removed, so nothing points at a track the set no longer
/// holds.
void removeClickLanes(pugi::xml_node root, bool remove);

/// Reads the set only; false and false without `LiveSet` or `Tracks`.
LanePresence lanePresence(pugi::xml_node root);

}  // namespace selvy::SetlistGuideMode
