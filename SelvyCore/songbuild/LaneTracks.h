#pragma once

#include "songbuild/BuildOptions.h"
#include "packs/SoundLibrary.h"

#include <map>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// Choosing, routing, removing, renaming and moving the lane tracks of a song's set.
/// Everything here works on the children of root › `LiveSet` › first `Tracks`, never fails
/// and does nothing when those elements are missing. A track's name is the `Value` of its
/// `Name/EffectiveName` ("" when missing).
namespace selvy::songbuild {

/// The guide lanes, in the order the builds treat them.
inline constexpr std::string_view kGuideLaneNames[] = {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"};

/// True when `trackName` equals `lane` or starts with `lane` followed by a blank.
bool belongsToLane(std::string_view trackName, std::string_view lane);

/// For each guide lane the template holds twice or more, keeps the variant that hosts the
/// spoken-cue Drum Rack (`ableSetCues` false) or the AbleSet Cues plug-in (true) and removes
/// the others; a lane held once stays. Without `ableSetCues`, every track whose name starts
/// "+JUMPGUIDE" goes as well.
void keepGuideLaneVariant(pugi::xml_node root, bool ableSetCues);

/// Lays the clip slots of every lane speaking through AbleSet's "/cues/say" command (its
/// name holds "/cues/say") out as the cue palette of the family's cues (upper-cased; none
/// without a pack) in `cueGroups`.
void setUpGuideLanes(pugi::xml_node root, const GuidePackIndex* pack, std::string_view voice,
                     const std::vector<SoundLibrary::CueGroup>& cueGroups);

/// Writes the output into every track but return tracks whose name starts with `prefix`.
void routeControlTrack(pugi::xml_node root, std::string_view prefix, const AudioOutput& output);

/// Writes the output into every return track whose name, upper-cased, contains `text`
/// upper-cased; nothing when the output is the group-track route.
void routeMatchingReturns(pugi::xml_node root, std::string_view text, const AudioOutput& output);

/// Removes every track but return tracks whose name starts with one of the prefixes.
void removeTracksWithPrefixes(pugi::xml_node root, const std::vector<std::string>& prefixes);

/// A control track given a name: the lane's own name it answered to, and the track.
struct RenamedTrack {
    std::string lane;
    pugi::xml_node track;
};

/// For each own name → given name of `names`, names every track but return tracks that answers
/// to the own name (`liveset::answersToName`) with the given name trimmed of blanks and tabs;
/// a blank given name changes nothing. Every track is found before any is renamed: a name given
/// to one lane that starts with another lane's own name ("SONG TITLE 2" for the sections) is
/// never taken for that lane and renamed again. Returns the tracks whose name changed, in the
/// set's order.
std::vector<RenamedTrack> renameControlTracks(pugi::xml_node root, const std::map<std::string, std::string>& names);

/// Moves the first track of each guide lane ("+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE", in this
/// order, those that exist) directly below the first track whose name starts "SECTIONS".
void moveGuideLanesAfterSections(pugi::xml_node root);

}  // namespace selvy::songbuild
