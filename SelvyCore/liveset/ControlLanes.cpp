/*
 * Tells a set's control lanes apart from its stems by joining a track's name with its element kind
 * and, for the tempo lane, its group. The name is first matched against one ordered table of
 * words; the lane found there is then kept or turned down by what the track is. isControlLane and
 * both searches over the track list rest on that one decision, so a change to controlLaneOf
 * reaches them all. The tree is only read.
 */
#include "liveset/ControlLanes.h"

#include "foundation/Text.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"

#include <array>
#include <string>
#include <utility>

namespace selvy::liveset {

namespace {

/// The words lane names start with, longer words before the shorter ones they hold.
constexpr std::array<std::pair<std::string_view, ControlLane>, 9> kLaneWords = {{
    {"+LOOPGUIDE", ControlLane::loopGuide},
    {"+JUMPGUIDE", ControlLane::jumpGuide},
    {"+GUIDE", ControlLane::guide},
    {"SONG TITLE", ControlLane::songTitle},
    {"SONG NAME", ControlLane::songTitle},
    {"TIME SIG", ControlLane::timeSig},
    {"TEMPO", ControlLane::tempo},
    {"CLICK", ControlLane::click},
    {"SECTIONS", ControlLane::sections},
}};

// A track without a `TrackGroupId` counts as ungrouped, just like one whose value is "-1".
bool outsideEveryGroup(pugi::xml_node track)
{
    const pugi::xml_node group = XMLElement::firstChildNamed(track, "TrackGroupId");
    return !group || std::string_view(group.attribute("Value").value()) == "-1";
}

/// The track list below `root`, whether it is the document's root, its `LiveSet` or the list.
pugi::xml_node trackListOf(pugi::xml_node root)
{
    if (XMLElement::isNamed(root, "Tracks")) return root;
    // An empty handle from here passes on through the next lookup, so a root without a `LiveSet`
    // ends as an empty track list.
    pugi::xml_node liveSet = XMLElement::isNamed(root, "LiveSet") ? root : XMLElement::firstChildNamed(root, "LiveSet");
    return XMLElement::firstChildNamed(liveSet, "Tracks");
}

}  // namespace

std::string_view controlLaneName(ControlLane lane)
{
    switch (lane) {
    case ControlLane::songTitle: return "SONG TITLE";
    case ControlLane::tempo: return "TEMPO";
    case ControlLane::timeSig: return "TIME SIG";
    case ControlLane::click: return "CLICK";
    case ControlLane::sections: return "SECTIONS +CC";
    case ControlLane::guide: return "+GUIDE";
    case ControlLane::loopGuide: return "+LOOPGUIDE";
    case ControlLane::jumpGuide: return "+JUMPGUIDE";
    }
    return {};
}

std::optional<ControlLane> controlLaneNamed(std::string_view name)
{
    // The table is in capitals, so the name is raised first: "Sections +cc" becomes "SECTIONS +CC"
    // and matches "SECTIONS".
    const std::string upper = Text::upper(name);
    for (const auto& [word, lane] : kLaneWords)
        if (upper.starts_with(word)) return lane;
    return std::nullopt;
}

std::optional<ControlLane> controlLaneOf(pugi::xml_node track)
{
    const bool midi = XMLElement::isNamed(track, "MidiTrack");
    // Group tracks and other element kinds leave here, before their name is read.
    if (!midi && !XMLElement::isNamed(track, "AudioTrack")) return std::nullopt;
    const std::optional<ControlLane> lane = controlLaneNamed(trackName(track));
    if (!lane) return std::nullopt;
    // The tempo lane plays its tempo clips as audio; every other lane is MIDI.
    if (*lane == ControlLane::tempo) return !midi && outsideEveryGroup(track) ? lane : std::nullopt;
    // A `MidiTrack` named "Click 2" is the click lane; an `AudioTrack` of the same name is absent.
    return midi ? lane : std::nullopt;
}

bool answersToName(pugi::xml_node track, std::string_view prefix)
{
    // Letter case counts here, unlike in controlLaneNamed.
    if (!track || !trackName(track).starts_with(prefix)) return false;
    // The lanes are looked up by their own words in capitals; "Click" is a stem's name.
    for (const auto& [word, lane] : kLaneWords)
        if (prefix.starts_with(word)) return controlLaneOf(track) == lane;
    // Reached only when `prefix` starts with no lane word as spelled in the table, so the name
    // match above is enough.
    return true;
}

// An absent result equals no lane, so a track that is no lane gives false.
bool isControlLane(pugi::xml_node track, ControlLane lane) { return controlLaneOf(track) == lane; }

std::vector<pugi::xml_node> controlLanes(pugi::xml_node root, ControlLane lane)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node track : XMLElement::childElements(trackListOf(root)))
        if (isControlLane(track, lane)) found.push_back(track);
    return found;
}

pugi::xml_node controlLane(pugi::xml_node root, ControlLane lane)
{
    for (pugi::xml_node track : XMLElement::childElements(trackListOf(root)))
        if (isControlLane(track, lane)) return track;
    return {};
}

}  // namespace selvy::liveset
