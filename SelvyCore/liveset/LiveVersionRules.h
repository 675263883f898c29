#pragma once

#include "liveset/LiveVersion.h"

#include <filesystem>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// What separates a set Live 11 opens from one Live 12 opens, and the check that lists every
/// such rule a set file breaks. The fixes live in LiveVersionConform.h over the same tables.
/// Stateless; safe to call from several threads on different files.
namespace selvy::LiveVersionRules {

/// One broken rule. `rule` is a fixed word ("danglingGrooveId") or a fixed prefix followed by
/// the attribute or element concerned ("header.Creator"); `fatal` is true when Live of the
/// target version refuses the set, crashes or loses content because of it.
struct Violation {
    std::string rule;
    std::string detail;
    bool fatal = false;

    bool operator==(const Violation&) const = default;
};

/// An element that the target version knows under another name.
struct ElementRename {
    std::string_view name;        ///< the name found in the set
    std::string_view targetName;  ///< the target's name for the element
    bool holdsTempoAutomation = false;

    bool operator==(const ElementRename&) const = default;
};

/// Every rule the set file at `file` breaks for `target`, in rule order; empty when it passes.
/// Never throws: a missing file gives the single violation "missing", a file that cannot be
/// read, inflated or parsed the single violation "unreadable". The file is never written.
std::vector<Violation> validate(const std::filesystem::path& file, LiveVersion target);

/// Element names the target rejects: "MidiEditorLaneModel" for Live 11, none for Live 12.
std::vector<std::string_view> forbiddenElements(LiveVersion target);

/// Elements the target spells differently, in check order; none for Live 12.
std::vector<ElementRename> elementRenames(LiveVersion target);

/// The major release in a MinorVersion text: its first non-empty dot-separated piece read as
/// a decimal integer ("12.0_12402" gives 12); 0 when there is no such piece or it is no integer.
int liveMajor(std::string_view minorVersion);

/// True for Live 11, whose group tracks must keep their freeze slot lists empty.
bool requiresEmptyGroupFreeze(LiveVersion target);

/// True when a scale name is written the target's way: a decimal integer (scale index) for
/// Live 12, anything else for Live 11. The empty name is in neither form.
bool scaleNameInTargetForm(std::string_view name, LiveVersion target);

/// True when a `ScaleInformation` element is written the way Live 12 writes it: a `Root` child,
/// or else a first `Name` whose `Value` is a decimal integer.
bool isLive12Scale(pugi::xml_node scaleInformation);
/// True when a `ScaleInformation` element is written the way Live 11 writes it: a `RootNote`
/// child, or else a first `Name` whose `Value` is a non-empty scale name.
bool isLive11Scale(pugi::xml_node scaleInformation);

/// The freeze slot lists of the group tracks: for each `GroupTrack` child of `tracks`, the
/// `ClipSlotList` descendants of its `FreezeSequencer` descendants. Empty for an empty handle.
std::vector<pugi::xml_node> groupFreezeSlotLists(pugi::xml_node tracks);

/// The `Id` values of the grooves in LiveSet's GroovePool/Grooves; empty when any part is missing.
std::set<std::string> groovePoolIds(pugi::xml_node liveSet);

}  // namespace selvy::LiveVersionRules
