/*
 * Collects track lanes, arrangement clips and main track automation points from a set's tree
 * without changing it. Each reader walks down by element name and lets a missing step become an
 * empty node, which ends as an empty list. The automation times build on the automation events,
 * which are found by matching an envelope's pointee to the parameter's target Id. The nodes
 * returned belong to the caller's tree and must not outlive it.
 */
#include "liveset/ArrangementReaders.h"

#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <cstring>

namespace selvy::liveset {

namespace {

bool endsWith(const char* text, std::string_view suffix)
{
    const size_t size = std::strlen(text);
    // The length test comes first because the sizes are unsigned: a tag shorter than the suffix
    // would otherwise wrap the subtraction and read outside the text.
    return size >= suffix.size() && std::string_view(text + size - suffix.size(), suffix.size()) == suffix;
}

std::vector<pugi::xml_node> childrenEndingIn(pugi::xml_node parent, std::string_view suffix)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && endsWith(child.name(), suffix)) found.push_back(child);
    return found;
}

/// The first element named `name` strictly below `element`, in document order.
pugi::xml_node firstBelow(pugi::xml_node element, std::string_view name)
{
    if (!element) return {};
    return element.find_node([name](pugi::xml_node node) { return node.type() == pugi::node_element && name == node.name(); });
}

}  // namespace

std::vector<pugi::xml_node> liveSetTracks(pugi::xml_node root)
{
    std::vector<pugi::xml_node> tracks;
    const pugi::xml_node list = XMLElement::elementAtPath(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) {
        const std::string_view tag = child.name();
        if (child.type() == pugi::node_element && (tag == "AudioTrack" || tag == "MidiTrack" || tag == "GroupTrack"))
            tracks.push_back(child);
    }
    return tracks;
}

std::vector<pugi::xml_node> trackArrangementClips(pugi::xml_node track)
{
    pugi::xml_node events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
    // The second path is tried only when the first Events element is missing. One that exists but
    // is empty still decides, and the track gives no clips.
    if (!events) events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
    return childrenEndingIn(events, "Clip");
}

std::vector<pugi::xml_node> mainTrackAutomationEvents(pugi::xml_node root, std::string_view parameter)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    // MasterTrack is tried first here, while tempoAndMeterEvents tries MainTrack first; the order
    // matters only for a set that holds both.
    pugi::xml_node main = XMLElement::firstChildNamed(liveSet, "MasterTrack");
    if (!main) main = XMLElement::firstChildNamed(liveSet, "MainTrack");
    const pugi::xml_node target = firstBelow(firstBelow(main, parameter), "AutomationTarget");
    const pugi::xml_attribute id = target.attribute("Id");
    // Covers a missing main track, parameter, target or Id at once, since each empty node leads to
    // the next.
    if (!id) return {};
    const std::string_view targetId = id.value();
    for (pugi::xml_node envelope : XMLElement::descendantsNamed(main, "AutomationEnvelope")) {
        const pugi::xml_attribute pointee = firstBelow(envelope, "PointeeId").attribute("Value");
        // The first envelope that matches ends the search, even if its event list is empty; Ids
        // are compared as text, so "08" does not match "8".
        if (pointee && targetId == pointee.value()) return childrenEndingIn(firstBelow(envelope, "Events"), "Event");
    }
    return {};
}

std::vector<double> mainTrackAutomationTimes(pugi::xml_node root, std::string_view parameter)
{
    // The initial value of an envelope sits at -63,072,000 beats; anything that far back is not
    // a point the user placed.
    constexpr double kInitialValueBound = -1'000'000;
    std::vector<double> times;
    for (pugi::xml_node event : mainTrackAutomationEvents(root, parameter)) {
        const pugi::xml_attribute time = event.attribute("Time");
        if (!time) continue;
        const std::optional<double> beat = music::parseNumber(time.value());
        // Times that do not read as numbers are dropped. An event at -4 is kept, one at
        // -63,072,000 is not. The result follows document order and is not sorted.
        if (beat && *beat > kInitialValueBound) times.push_back(*beat);
    }
    return times;
}

}  // namespace selvy::liveset
