/*
 * Turns the clips in a track's arrangement container into a list of named start positions. Both
 * `clipsOnTrack` overloads only find the track and leave the reading to `clipsOf`. `trackHasClips`
 * looks at the elements alone, so it can be true for a track whose list is empty, for instance
 * when no clip has a name.
 */
#include "liveset/SetClips.h"

#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "liveset/SetLimits.h"

#include <algorithm>
#include <cmath>

namespace selvy::liveset {

namespace {

std::vector<TimedName> clipsOf(pugi::xml_node track)
{
    std::vector<TimedName> clips;
    const pugi::xml_node container = XMLElement::arrangerEvents(track);
    for (pugi::xml_node clip : clipElements(XMLElement::childElements(container))) {
        const auto startText = XMLElement::attributeValue(XMLElement::firstChildNamed(clip, "CurrentStart"), "Value");
        const auto start = startText ? music::parseNumber(*startText) : std::nullopt;
        // A NaN start has no place in time and would break the ordering of the sort.
        if (!start || std::isnan(*start)) continue;
        auto name = XMLElement::attributeValue(XMLElement::firstChildNamed(clip, "Name"), "Value");
        if (!name || name->empty()) continue;
        clips.push_back({music::BeatPosition::fromBeats(*start), SetLimits::boundedName(*name)});
    }
    // The converted positions are compared, not the numbers as written, so starts that convert to
    // the same position keep document order.
    std::stable_sort(clips.begin(), clips.end(), [](const TimedName& a, const TimedName& b) { return a.beat < b.beat; });
    return clips;
}

}  // namespace

std::vector<TimedName> clipsOnTrack(pugi::xml_node root, std::string_view prefix) { return clipsOf(trackNamed(root, prefix)); }

std::vector<TimedName> clipsOnTrack(pugi::xml_node root, ControlLane lane) { return clipsOf(controlLane(root, lane)); }

bool trackHasClips(pugi::xml_node track)
{
    const pugi::xml_node container = XMLElement::arrangerEvents(track);
    // Walks the siblings directly and stops at the first clip, without building a list.
    for (pugi::xml_node child = container.first_child(); child; child = child.next_sibling()) {
        if (isClipElement(child)) return true;
    }
    return false;
}

}  // namespace selvy::liveset
