#pragma once

#include "arrange/RenderPlan.h"
#include "liveset/TimedName.h"
#include "music/MusicalTime.h"

#include <map>

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Readers of a song set's control lanes, used before a render rewrites the set: the section
/// clips of the "SECTIONS +CC" lane, model clips of that lane and of the "+GUIDE" lane, and
/// the lyric clips of the "+LYRICS" lanes. They only read and never throw; a missing lane,
/// container or value gives an empty or absent result.
namespace selvy::arrange {

/// One lyric line on a lyrics lane: its clip's span (beats) and its name.
struct LyricClip {
    double start = 0;
    double end = 0;
    std::string text;
    bool operator==(const LyricClip&) const = default;
};

/// Every child of the "SECTIONS +CC" lane's clip container, in document order, whose
/// `CurrentStart` reads as a number and whose `Name` is not empty, as (start, name). Empty
/// without the lane or its container.
std::vector<liveset::TimedName> sectionClips(pugi::xml_node root);

/// `sectionClips` sorted by start, equal starts in document order.
std::vector<liveset::TimedName> sortedSectionClips(pugi::xml_node root);

/// The XML text of the first clip of the "SECTIONS +CC" lane; absent without a lane,
/// container or clip.
std::optional<std::string> sectionClipTemplate(pugi::xml_node root);

/// The XML text of the first clip of the "+GUIDE" lane that plays a single pad (exactly one
/// `KeyTrack` below it), else of its first clip; absent without a lane, container or clip.
std::optional<std::string> guideClipTemplate(pugi::xml_node root);

/// The guide phrase a section or clip name stands for: leading ">" removed, cut before the
/// first "{" and the first "+LOOP", trimmed, upper-cased, then reduced to its cue base name
/// (trailing number dropped, cue aliases applied).
std::string phraseKey(std::string_view name);

/// The children of root › `LiveSet` › `Tracks` whose `Name/EffectiveName` contains "+LYRICS"
/// (case-sensitive), in set order.
std::vector<pugi::xml_node> lyricsTracks(pugi::xml_node root);

/// For each of `lyricsTracks`, its clips that have a start, an end and a name, sorted by start
/// (stable); an empty list for a track without a clip container.
std::vector<std::vector<LyricClip>> lyricClipLists(pugi::xml_node root);
/// The same for the given tracks.
std::vector<std::vector<LyricClip>> lyricClipLists(const std::vector<pugi::xml_node>& tracks);

/// The first "[<]" or "[>]" in the name: ">" or "<"; absent when it has neither.
std::optional<char> lyricPickupMarker(std::string_view name);

/// The name with every "[<]" and "[>]" removed, trimmed of spaces and tabs.
std::string withoutPickupMarkers(std::string_view name);

/// Section start (source beats) → the guide callouts that announce that section. Keyed by
/// the tick, so a placement finds its section's callouts by its source beat exactly.
using CalloutMap = std::map<music::BeatPosition, std::vector<Callout>>;
/// Per lyrics lane, section start (source beats) → the pickup that leads into it.
using PickupMap = std::map<music::BeatPosition, LyricPickup>;

/// Takes the callouts out of the "+GUIDE" lane: every clip with a start, end and name that
/// starts within the bar before a section start (bar lengths from `barMap`, at least 1/64 beat),
/// not on a section start, whose phrase is not empty and not a count-in. Each is detached and
/// kept under its section's start, lists ordered by lead, longest first. Empty, and the lane
/// untouched, without a guide lane, container or section clips.
CalloutMap takeGuideCallouts(pugi::xml_node root, const BarMap& barMap);

/// The count words a callout may speak: "ONE" … "EIGHT".
bool isCountWord(std::string_view phrase);

/// Takes the lyric pickups out of the lyrics lanes: per lane (in `lyricsTracks` order) the first
/// clip that straddles each section start and belongs after it (its "[>]" marker, or more of it
/// after the start without a marker), detached and kept under that start. A lane without a
/// container gives an empty map. No section clips: every map empty, nothing taken.
std::vector<PickupMap> takeLyricPickups(pugi::xml_node root);

/// Where a song set's song ends: the latest locator named "SONG END" (any case), else the
/// latest locator, else 0.
double songEndOf(pugi::xml_node root);

}  // namespace selvy::arrange
