#pragma once

#include <cstdint>
#include <pugixml.hpp>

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

}  // namespace selvy::ALSMerger
