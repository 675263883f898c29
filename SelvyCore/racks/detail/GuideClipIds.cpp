/*
 * Finds numbers for copied clips above those already in a set, and holds clips that are out of the
 * tree while a set is re-arranged. One walk records the largest Id of each kind and the
 * renumbering counts on from there, so the scan comes first and the same counters must serve every
 * copy of a pass. The holder owns its copies, so a node it returns is valid only as long as the
 * holder lives.
 */
#include "racks/detail/GuideClipIds.h"

#include "music/SetNumbers.h"
#include "liveset/MidiClipContent.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace selvy::racks::detail {

namespace X = XMLElement;

GuideClipIds GuideClipIds::scan(pugi::xml_node root)
{
    int64_t clip = 0, keyTrack = 0, note = 0;
    // Text that does not parse as an integer leaves the maximum alone, and so does a negative Id,
    // since the maxima start at 0.
    auto raise = [](int64_t& largest, pugi::xml_node element, const char* attribute) {
        if (const auto value = music::parseInteger(element.attribute(attribute).as_string()))
            largest = std::max(largest, *value);
    };
    X::forEachElement(root, [&](pugi::xml_node element) {
        const std::string_view name = element.name();
        if (name == "MidiClip")
            raise(clip, element, "Id");
        else if (name == "KeyTrack")
            raise(keyTrack, element, "Id");
        else if (name == "MidiNoteEvent")
            raise(note, element, "NoteId");
    });
    // With 42 as the largest clip Id the counter holds 1042, and the first copy gets 1043.
    return GuideClipIds{clip + 1000, keyTrack + 1000, note + 1000};
}

void GuideClipIds::renumber(pugi::xml_node copy)
{
    X::setAttributeValue(copy, "Id", std::to_string(++clip));
    for (const pugi::xml_node track : X::descendantsNamed(copy, "KeyTrack"))
        X::setAttributeValue(track, "Id", std::to_string(++keyTrack));
    for (const pugi::xml_node event : X::descendantsNamed(copy, "MidiNoteEvent"))
        X::setAttributeValue(event, "NoteId", std::to_string(++note));
    // Live numbers a note added to the copy from the clip's own generator, past these.
    liveset::conformNoteIds(copy);
}

pugi::xml_node DetachedClips::detach(pugi::xml_node element)
{
    const pugi::xml_node copy = m_holder.append_copy(element);
    // The copy must exist by now: removal frees the element, and every handle to it is dead
    // afterwards.
    element.parent().remove_child(element);
    return copy;
}

pugi::xml_node DetachedClips::keep(pugi::xml_node element)
{
    return m_holder.append_copy(element);
}

}  // namespace selvy::racks::detail
