#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

/// Element writers the set builders share: track names, fresh Ids and locators. Missing
/// elements are passed over; nothing here throws.
namespace selvy::MultiTracksImporter {

/// Writes the name into the `Value` of "Name/EffectiveName" and of "Name/UserName" of the
/// track, each only when that element exists (the attribute is added when missing). Nothing
/// happens for a track without `Name`.
void setTrackName(pugi::xml_node track, std::string_view name);

/// True for a "MidiTrack" whose "TrackGroupId" Value is "-1"; false when either is missing.
bool isTopLevelMidiTrack(pugi::xml_node element);

/// The elements of the subtree that carry an "Id" attribute, from a last-in-first-out walk:
/// the root first, then the subtree of its last child before that of the one before it.
std::vector<pugi::xml_node> elementsWithIds(pugi::xml_node subtreeRoot);

/// True for elements whose Id numbers their place in one list (clip slots, send holders, group
/// slots, expression lanes) rather than a pointee of the whole set: Live numbers them 0, 1, 2 …
/// in each list, and copies keep them so.
bool hasListLocalId(pugi::xml_node element);

/// Gives every element of `elementsWithIds` of each subtree but those with list-local Ids, in
/// turn, the next Id above both
/// the document's largest Id and the Value of the first "NextPointeeId" below root › LiveSet
/// (when that reads as an integer), then sets that counter, when present, to the next free Id.
/// Only "Id" attributes change: Values that refer to Ids are left alone. With no subtrees the
/// call only raises the counter past every Id in use.
void renumberIds(const std::vector<pugi::xml_node>& subtreeRoots, pugi::xml_node root);

/// Appends a "Locator" with the Id `counter` (then counted up) and the children LomId "0",
/// Time `time`, Name `name`, Annotation "" and IsSongStart "false" to the locators list.
void addLocator(std::string_view time, std::string_view name, pugi::xml_node locators, int64_t& counter);

}  // namespace selvy::MultiTracksImporter
