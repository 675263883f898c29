#pragma once

#include "merger/ALSMergerTracks.h"
#include "merger/MergePlanTypes.h"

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
/// switched off: each takes its position as its holder `Id`, and when it has a `Send`, that
/// send's `AutomationTarget` and `ModulationTarget` take `nextId` and the value after it and
/// its `Manual` the off level; `nextId` advances past every value handed out. Surplus holders go from the end. A track without a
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

/// Numbers the `TrackSendHolder`s of every child track of `tracks` 0, 1, 2 … in their order, as
/// Live does: a holder copied without its number, or with a copy's, would otherwise be given
/// a set-wide Id by the Id passes.
void numberSendHolders(pugi::xml_node tracks);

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

/// What the merge knows when it gives a moved track its sends.
struct SendContext {
    bool templateMode = false;                 ///< songs go onto a template that holds groups
    std::map<int64_t, int64_t> returnIndexMap{};  ///< the song's send position → the merged set's
    int64_t mergedReturnCount = 0;              ///< the merged set's returns as the merge listed them
    const ReturnPlan* plan = nullptr;           ///< the return plan, when the merge has one
    int64_t songIndex = 0;
    std::vector<std::pair<pugi::xml_node, ReturnPlan::Direct>>* directTracks = nullptr;  ///< collected for the last routing pass
    bool consolidateByOutput = false;
    std::vector<std::string> songReturnTargets{};  ///< the song's returns' output targets, in order
    std::vector<std::string> consolidatedKeys{};   ///< the merged returns' keys
    int64_t returnCount = 0;                     ///< the merged set's return count read from its base
};

/// Gives a track moved into the merged set its sends, by the first rule that applies: by index
/// on a template; through the plan's override return, off for a directly routed track (which is
/// remembered), or by the plan's map; as many as the set has returns; or by output key.
void setUpTrackSends(pugi::xml_node track, const SendContext& context, int64_t& nextId);

}  // namespace selvy::ALSMerger
