#pragma once

#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>

/// The clean-up passes over a set merged from pieces of several songs: links to linked track
/// groups that did not come along, group tracks left without members, grooves the clips play
/// with, and clips of the top-level lanes that run into the next song's. Each changes the
/// caller's document in place and never throws.
namespace selvy::ALSMerger {

/// The `Id` texts of the `Groove` children of a `Grooves` element (those that have one).
std::set<std::string> grooveIds(pugi::xml_node grooves);

/// Sets to "-1" every `LinkedTrackGroupId` below `element` whose integer `Value` names no
/// `LinkedTrackGroup` below it; values that are no integer are left alone.
void resetDanglingLinkedGroupIds(pugi::xml_node element);

/// Removes the group tracks of a `Tracks` element that no track names in its `TrackGroupId`,
/// again and again until none goes, so nested empty groups go too.
void removeEmptyGroupTracks(pugi::xml_node tracks);

/// A groove `Id` text → the `Groove` element of the first song that holds it.
using GrooveTable = std::map<std::string, pugi::xml_node>;

/// Copies into the set's groove pool (root › LiveSet › GroovePool › Grooves) every groove the
/// clips play with that the pool lacks and the table holds, in ascending Id text order; then
/// clears ("-1") every `GrooveId` whose groove is still missing. Nothing without a pool.
void mergeGroovePool(pugi::xml_node root, const GrooveTable& grooves);

/// On each top-level audio or MIDI track of a `Tracks` element, a clip that ends more than
/// 0.000001 beats after the next clip starts (clips ordered by start) is cut back to end where
/// that clip starts. Tracks inside groups are left alone.
void trimOverlappingClips(pugi::xml_node tracks);

}  // namespace selvy::ALSMerger
