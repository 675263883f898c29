#pragma once

#include "merger/ALSMergerTracks.h"
#include "merger/MergePlanTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

/// Placing a song's tracks on a set template: each song track folds into the template track
/// of its group path, name and kind (copying its arrangement clips onto it), or is added into
/// the matching template group; groups the template lacks are created; template maps can send
/// a track elsewhere or leave it out.
namespace selvy::ALSMerger {

/// Group Id text → its `GroupTrack`.
using GroupTable = std::map<std::string, pugi::xml_node>;
/// Track key → where the track goes.
using TemplateMap = std::map<std::string, TemplateTarget>;

/// The names of the groups from the outermost down to the group `groupId` itself; empty for
/// "-1" or an Id the table lacks; at most 64 names.
std::vector<std::string> groupPath(const std::string& groupId, const GroupTable& groups);

/// The enclosing groups' names joined by "/", U+0001, the effective name, U+0001, the tag.
std::string trackPathKey(pugi::xml_node element, const GroupTable& groups);

/// True when the element is the group `groupId` or lies inside it (at most 64 levels up).
bool isInGroup(pugi::xml_node element, const std::string& groupId, const GroupTable& groups);

/// Inserts the element after the last track inside the group, else before the first return
/// track, else at the end; an element of another document goes in as a copy. Returns the
/// element as it now stands in `tracks`.
pugi::xml_node insertTrackInGroup(pugi::xml_node element, const std::string& groupId, pugi::xml_node tracks, const GroupTable& groups);

/// Every track but the returns, with its key and its depth (how many groups enclose it).
std::vector<std::tuple<pugi::xml_node, std::string, int64_t>> templateEntries(pugi::xml_node tracks);

/// The target for a key: the song map's entry when it has one (`stay` meaning none), else the
/// shared map's (`stay` again none); and whether it came from the song map.
std::pair<std::optional<TemplateTarget>, bool> templateTargetFor(const std::string& key, const TemplateMap& songMap,
                                                                 const TemplateMap& sharedMap);

/// Places the song's tracks (copied out of its set with fresh Ids) on the template's `Tracks`,
/// reporting each decision to `report` when given. Tracks of another document are inserted as
/// copies; those of the template's own document (a holder the caller copied them into) move.
void mapSongOntoTemplate(const std::vector<pugi::xml_node>& songTracks, pugi::xml_node tracks, const TemplateMap& sharedMap,
                         const TemplateMap& songMap, int64_t songPosition, bool copyClips, TrackClaims* claims,
                         const std::function<void(const Placement&)>& report);

}  // namespace selvy::ALSMerger
