#pragma once

#include "liveset/LiveVersion.h"
#include "merger/ALSMergerIdSource.h"
#include "merger/MergePlanTypes.h"

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// The shape of a merged set's track list: a new group track around a song's stems, the return
/// tracks a return plan asks for, and the orders a user imposes on group members and on the
/// top-level control lanes. In place on the caller's document.
namespace selvy::ALSMerger {

/// The built-in group track of a version as XML text: one `GroupTrack` whose `Id` is
/// "__GROUP_ID__" and whose names are "__GROUP_NAME__", its parameters numbered with distinct
/// Ids, routed "Sends Only" with one send at full level.
const std::string& groupTrackTemplate(LiveVersion version);

/// A new group track, held by `holder` until the caller copies it into a set: the version's
/// template with its Ids moved by `idOffset`, its own `Id` set to `id`, named `name`, with
/// `sceneCount` group slots numbered from 0. Throws the parse error of a damaged template.
pugi::xml_node makeGroupTrack(pugi::xml_document& holder, std::string_view name, int64_t sceneCount, LiveVersion version,
                              std::string_view id, int64_t idOffset);

/// Replaces the set's return tracks by one copy of `returnTemplate` per final return: named and
/// routed as the final says, coloured unless its colour is negative, with one send per final
/// return at the off level (holders numbered from 0). Every copy's Ids move above the last Id
/// `ids` handed out, and its send targets take the next ones, so no fixed range can meet the
/// Ids of the songs. Without finals the set ends with no return track.
void writeReturns(pugi::xml_node tracks, const std::vector<ReturnPlan::Final>& finals, pugi::xml_node returnTemplate, IdSource& ids);

/// Puts the audio and MIDI members of each group (two or more) into the order of `names`
/// ("[noshift]" tags and double spaces ignored), directly behind their group.
void applyTrackOrder(pugi::xml_node tracks, const std::vector<std::string>& names);

/// Puts the top-level audio and MIDI tracks into the order of `names` (exact names; unlisted
/// ones after the listed, in document order) as one block where the first of them stood.
void applyControlOrder(pugi::xml_node tracks, const std::vector<std::string>& names);

}  // namespace selvy::ALSMerger
