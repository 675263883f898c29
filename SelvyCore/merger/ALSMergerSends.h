#pragma once

#include "merger/ALSMergerTracks.h"

#include <cstdint>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// A track's sends, one per return track of the set, and the set-wide `SendsPre` list. These
/// edit a set's tree in place and never throw.
namespace selvy::ALSMerger {

/// Brings the send list of `track` (the `Sends` of the first `Mixer` below it) to `count`
/// holders. Missing holders are copies of the holder that was last when the call started,
/// keeping its level: each takes the holder `Id` `nextId`, and when it has a `Send`, that
/// send's `AutomationTarget` and `ModulationTarget` take the next two values; `nextId`
/// advances past every value handed out. Surplus holders go from the end. A track without a
/// `Mixer`, a `Sends` or any holder is left as it is.
void addSend(pugi::xml_node track, int64_t count, int64_t& nextId);

/// Makes the `SendsPre` child of `liveSet` (appended when missing) hold exactly `count`
/// `SendPreBool` entries: surplus ones go from the end, new ones read "false"; then every
/// entry's `Id` is its position from 0.
void addSendPre(pugi::xml_node liveSet, int64_t count);

/// Gives every child track of `tracks` with a "DeviceChain/Mixer/Sends" exactly `count` sends:
/// surplus ones cut, missing ones copied from its last send at the off level (targets from
/// `nextId`, two per send), holders numbered 0, 1, 2 …
void fitSendCount(pugi::xml_node tracks, int64_t count, int64_t& nextId);

/// Rebuilds the track's sends to one per new key, each taking the level the old send of that
/// key had (the last of equal old keys wins), the off level for a new key.
void remapSendsByKey(pugi::xml_node track, const std::vector<std::string>& oldKeys, const std::vector<std::string>& newKeys,
                     int64_t& nextId);

/// Rebuilds the track's sends to `count` sends, carrying levels through `map` (old position →
/// new); where several old sends meet, the loudest wins and a tie keeps the earlier; unmapped
/// old sends are dropped.
void remapSendsByIndex(pugi::xml_node track, const std::map<int64_t, int64_t>& map, int64_t count, int64_t& nextId);

/// Makes the track "Sends Only" and rebuilds its sends to `count`, full level at `returnIndex`
/// (-1 for none) and off elsewhere.
void routeThroughReturn(pugi::xml_node track, int64_t returnIndex, int64_t count, int64_t& nextId);

/// Sets the existing sends' levels: "1" at `returnIndex`, off elsewhere; nothing added.
void setSoleSend(pugi::xml_node track, std::optional<int64_t> returnIndex);

/// True when some send's level text is not the off level's.
bool hasActiveSend(pugi::xml_node track);

}  // namespace selvy::ALSMerger
