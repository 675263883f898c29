#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

/// Finding a set's control lanes by what they are, not by a name alone: a song's stems may be
/// called "Click", "Guide", "Tempo" or "Sections" as well, and a stem must never be taken for
/// the lane of that name. Every reader and writer of a control lane finds it here. Readers
/// never throw.
namespace selvy::liveset {

/// The control lanes a built song carries above its stems.
enum class ControlLane { songTitle, tempo, timeSig, click, sections, guide, loopGuide, jumpGuide };

/// The name the build gives the lane: "SONG TITLE", "TEMPO", "TIME SIG", "CLICK", "SECTIONS +CC",
/// "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE".
std::string_view controlLaneName(ControlLane lane);

/// Which control lane the track is, or absent. A lane is a track of its own kind whose name,
/// in any letter case, starts with the lane's word ("SONG TITLE" or "SONG NAME", "TEMPO",
/// "TIME SIG", "CLICK", "SECTIONS", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"): every lane is a
/// `MidiTrack` but "TEMPO", which is an `AudioTrack` outside every group (a song's stems lie
/// in its group). So an audio stem named "Click", "TEMPO" inside a song's group or a group
/// track is never a lane. Absent for an empty handle.
std::optional<ControlLane> controlLaneOf(pugi::xml_node track);

/// The lane whose word `name` starts with, in any letter case ("CLICK", "SECTIONS +CC",
/// "+GUIDE 2", "Song Title" …); absent for any other text. What a lookup by a lane's name asks
/// for.
std::optional<ControlLane> controlLaneNamed(std::string_view name);

/// True when the track answers a lookup by the name `prefix`: its name starts with `prefix`
/// (letter case as written) and, when `prefix` starts with a lane's word as the lanes spell it
/// ("CLICK", "SECTIONS +CC", "+GUIDE" …), the track is that lane. So a stem named "CLICK" or
/// "TEMPO" never answers for the lane, while a lookup by any other name ("Lyrics +LYRICS", a
/// stem's "Click") goes by the name alone. False for an empty handle.
bool answersToName(pugi::xml_node track, std::string_view prefix);

/// True when `controlLaneOf(track)` is `lane`.
bool isControlLane(pugi::xml_node track, ControlLane lane);

/// The lanes of that kind among the children of the set's track list (root › `LiveSet` ›
/// `Tracks`; `root` may also be the `LiveSet` or the `Tracks` element), in document order;
/// empty when there is none or no track list.
std::vector<pugi::xml_node> controlLanes(pugi::xml_node root, ControlLane lane);

/// The first of `controlLanes(root, lane)`; an empty handle when there is none.
pugi::xml_node controlLane(pugi::xml_node root, ControlLane lane);

}  // namespace selvy::liveset
