#pragma once

#include "merger/ALSMergerCleanup.h"  // grooveIds: which grooves a pool already holds
#include "merger/ALSMergerIdSource.h"

#include <cstdint>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <unordered_map>

/// The Id passes over a merged set: Ids for elements Live expects to carry one, automation
/// targets made unique, all Ids compacted to 1…n with every pointer following, and repeats
/// among siblings renumbered. Each pass is one walk of the tree; none fails: what is missing
/// or does not read as a number is left as it is.
namespace selvy::ALSMerger {

/// Where a merge starts its counter: far above the Ids of any song set, so the fresh Ids
/// stand out until `compactIds` brings every Id down. The merge raises the counter past any
/// larger Id it copies (`IdSource::reserveThrough`).
inline constexpr int64_t kMergeIdCounterStart = 1'500'000'000;

using ElementNameSet = std::set<std::string, std::less<>>;

/// The element names Live expects to carry an "Id" (tracks, clips, events, automation and
/// modulation targets, warp markers, scenes, send holders …). Besides these, every element
/// whose name begins with "ControllerTargets." carries one.
const ElementNameSet& idBearingNames();

/// Elements that stand side by side without Ids in Live's sets: "MidiNoteEvent",
/// "OnsetEvent", "SlicePoint".
const ElementNameSet& idlessSiblingNames();

/// Appends deep copies of the song's linked track groups (LiveSet › LinkedTrackGroups ›
/// LinkedTrackGroup) to the merged LiveSet's `LinkedTrackGroups` (created as its last child on
/// first need), their Ids moved by `offset` with `offsetSongIds` like the song's tracks, so
/// the tracks' `LinkedTrackGroupId` values still find their group. Nothing when the song has
/// none.
void mergeLinkedTrackGroups(pugi::xml_node songRoot, pugi::xml_node mergedLiveSet, int64_t offset);

/// Gives an Id from `ids` to each element below and including `element` that has none and
/// whose name is in `names` (or begins with "ControllerTargets."), and, among two or more
/// same-named siblings whose name is not in `exempt`, to every one that lacks an Id (document
/// order) when any does.
void assignMissingIds(pugi::xml_node element, const ElementNameSet& names, IdSource& ids, const ElementNameSet& exempt);

/// Renumbers every positive Id and positive id-reference `Value` of the tree to 1…n in the
/// order of their old values, so pointers keep finding their elements and the largest Id
/// equals the number of distinct positive values. Texts that are not integers, 0 and negative
/// numbers stay. Two walks over the tree and one sort.
void compactIds(pugi::xml_node root);

/// Every Id text of the subtree (the element included) to the last element in document order
/// that carries it.
std::unordered_map<std::string, pugi::xml_node> elementsById(pugi::xml_node element);

/// Among the children of each element (siblings only), an Id text met again gets `counter`
/// as its new Id and `counter` moves on by one; the first of equal Ids keeps its value.
/// The merge starts `counter` one above the largest Id of the document.
void dedupeIds(pugi::xml_node element, int64_t& counter);

}  // namespace selvy::ALSMerger
