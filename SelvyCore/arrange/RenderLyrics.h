#pragma once

#include "arrange/RenderPlan.h"
#include "arrange/SourceLanes.h"
#include "liveset/TimedName.h"

#include <pugixml.hpp>
#include <vector>

/// The lyrics lanes of a rendered set: pickups put back before every placement of their
/// section, and the rest of the song's lyrics on a last looping entry. Edits in place; never
/// throws.
namespace selvy::arrange {

/// For every placed section whose `srcBeat` has a pickup on a lane, a copy of the pickup ends
/// where the section (or the run of count-ins and click loops in front of it) begins, with
/// room made on the lane: a clip reaching into the copy's span is cut at its start, clips
/// inside it go, a clip starting inside it shortens the copy. Copies before beat 0 or of 1/64
/// beat or less are left out. A pickup's first copy keeps its Id when the lane does not hold
/// it, later copies take fresh Ids above the lane's and the pickups' largest; `LomId`/`LomIdView`
/// reset; beats in Live's form ("16"). Nothing happens when `pickups` does not hold one map per lane.
void insertLyricPickups(pugi::xml_node root, const Plan& plan, const std::vector<PickupMap>& pickups);

/// When the last entry that is not skipped is a looping song section (or a click loop) with
/// `restOfLyrics`, writes on every lyrics lane one clip over its span holding the lyrics of
/// that section and of every later song section the arrangement does not play. `laneClips`
/// (one list per lane) and `sectionClips` are read from the source before the rewrite. Lanes
/// without a line there are left alone; nothing happens when the lane count differs.
void writeRestOfLyrics(pugi::xml_node root, const Plan& plan, const std::vector<std::vector<LyricClip>>& laneClips,
                       const std::vector<liveset::TimedName>& sectionClips);

}  // namespace selvy::arrange
