/*
 * Edits and inspects the tracks of an open set in place. Each function reaches them through
 * `tracksOf`, and the click and guide functions share `topLevelMidiName`, so removal and detection
 * agree on what counts as a lane. The removal itself, with the mending of references, is left to
 * `removeTracks`.
 */
#include "settools/SetlistCleanup.h"

#include "foundation/Text.h"
#include "liveset/XMLElement.h"
#include "settools/detail/TrackRemoval.h"

#include <string>
#include <string_view>
#include <vector>

namespace selvy {

namespace {


// pugixml lookups on a null node give null again, so a root without these children leads to loops
// over nothing.
pugi::xml_node tracksOf(pugi::xml_node root)
{
    return XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
}

// The upper-cased name of a top-level MIDI track; none for any other child of `Tracks`.
std::optional<std::string> topLevelMidiName(pugi::xml_node track)
{
    if (!XMLElement::isNamed(track, "MidiTrack")) return std::nullopt;
    // A track without a group entry counts as top level, just like one that says -1.
    if (XMLElement::valueAtPath(track, "TrackGroupId").value_or("-1") != "-1") return std::nullopt;
    return Text::upper(XMLElement::valueAtPath(track, "Name/EffectiveName").value_or(""));
}

}  // namespace

namespace SetlistCleanup {

void clearSolo(pugi::xml_node root)
{
    for (const pugi::xml_node track : XMLElement::childElements(tracksOf(root)))
        for (const pugi::xml_node solo : XMLElement::descendantsNamed(track, "Solo")) XMLElement::setAttributeValue(solo, "Value", "false");
}

}  // namespace SetlistCleanup

namespace SetlistGuideMode {

void removeClickLanes(pugi::xml_node root, bool remove)
{
    if (!remove) return;
    // Gathered first and removed together, so that the loop never steps on from a deleted node.
    std::vector<pugi::xml_node> clickLanes;
    for (const pugi::xml_node track : XMLElement::childElements(tracksOf(root)))
        if (topLevelMidiName(track) == "CLICK") clickLanes.push_back(track);
    settools::detail::removeTracks(root, clickLanes);
}

LanePresence lanePresence(pugi::xml_node root)
{
    LanePresence presence;
    for (const pugi::xml_node track : XMLElement::childElements(tracksOf(root))) {
        const auto name = topLevelMidiName(track);
        if (!name) continue;
        if (*name == "+GUIDE") presence.hasGuide = true;
        if (*name == "CLICK") presence.hasClick = true;
    }
    return presence;
}

}  // namespace SetlistGuideMode
}  // namespace selvy
