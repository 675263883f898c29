#pragma once

#include "racks/GuideLanes.h"

#include <pugixml.hpp>
#include <string>
#include <vector>

/// Putting guide cues into a chosen order: the pads of the "+GUIDE" and "+LOOPGUIDE" racks
/// (with their clips re-keyed), and the clip slots of a cue track. Saves nothing, throws
/// nothing.
namespace selvy::racks {

/// The default guide pad order: the upper-cased pad names of the built-in template set's
/// guide rack in note order.
std::vector<std::string> canonicalGuidePadOrder();

/// Hands the notes of each "+GUIDE" and "+LOOPGUIDE" rack out again so that the cues named in
/// `order` (compared in canonical spelling) take the lowest of the rack's notes in that order
/// and every other pad follows in its old note order; the rack keeps its set of notes. With
/// `remapClips`, every clip of the lane is re-keyed so it still plays the same cue; without,
/// clips keep their keys (only for lanes whose clips already follow the new order). An empty
/// order means `canonicalGuidePadOrder`. Racks already in order and racks with fewer than two
/// readable pads are left alone. Returns the number of pads of the racks that changed.
int applyGuidePadOrder(pugi::xml_node root, const std::vector<std::string>& order, bool remapClips);

/// Refills the track's clip slots from a cue palette layout: slot i gets the slot clip named
/// like the i-th entry (trimmed name, exact case), else a copy of the first slot clip with
/// fresh Ids, named and coloured after the entry. Slots past the layout end empty. Nothing
/// changes when the track has no clip slot list or no slot holds a clip.
void layOutGuideClipSlots(pugi::xml_node track, const std::vector<PaletteEntry>& layout);

}  // namespace selvy::racks
