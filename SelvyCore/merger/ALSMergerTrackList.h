#pragma once

#include "merger/ALSMergerTracks.h"

#include <cstddef>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// How a set's track list is laid out and rearranged when songs are placed into it: loose
/// top-level tracks, the group block, groups with their members, return tracks last. Every
/// operation works in place on the caller's document; only `trackLists` can fail.
namespace selvy::ALSMerger {

/// A run of track elements that moves as one unit.
struct Block {
    bool isGroup = false;   ///< the run starts with a group track
    bool isReturn = false;  ///< it is a return track
    std::string name;       ///< the first element's name; "" when it has none
    std::vector<pugi::xml_node> els;
};

/// One top-level entry of a base set's track list: a group, or a loose track by name.
struct LayoutSlot {
    bool isGroup = false;
    std::string name;
};

/// A set's loose top-level tracks and its group block (group tracks and the tracks inside
/// them); return tracks are in neither.
struct TrackLists {
    std::vector<pugi::xml_node> loose;
    std::vector<pugi::xml_node> block;
};

/// Splits root › LiveSet › Tracks. Without a group track every track before the first return
/// is in `block`. Throws `MergeError::badDocument()` when `LiveSet` or `Tracks` is missing.
TrackLists trackLists(pugi::xml_node root);

/// Puts the track into the group with that Id ("-1": top level) and, when it has an output
/// routing, routes it to its group ("AudioOut/GroupTrack", shown as "Group").
void routeIntoGroup(pugi::xml_node track, std::string_view groupId);

/// The first position of the track's name in `names`; the largest size_t when the track has
/// no name or the name is not listed, so such tracks sort last.
size_t nameOrderIndex(pugi::xml_node track, const std::vector<std::string>& names);

/// The layout slots of a base set's top-level tracks, return tracks left out.
std::vector<LayoutSlot> layoutSlots(pugi::xml_node tracks);

/// Lays the `Tracks` children out in the order of the slots: a group slot takes every group
/// block (the first time), a named slot the first loose block of that name; then the loose
/// blocks no slot took, the group blocks when no slot asked for them, and the return tracks.
void restoreTopLevelLayout(pugi::xml_node tracks, const std::vector<LayoutSlot>& slots);

/// Puts every group's members directly behind their group: loose tracks first, then each
/// group with its members, members of groups that are not there, and the return tracks last.
void regroupTracks(pugi::xml_node tracks);

/// The tracks by the output they are routed to ("" for none), each list in input order.
std::map<std::string, std::vector<pugi::xml_node>> groupByOutputTarget(const std::vector<pugi::xml_node>& tracks);

}  // namespace selvy::ALSMerger
