/*
 * Works directly on pugixml handles, where a missing element is an empty handle rather than an
 * error, and only a missing clip container throws.
 */
#include "songbuild/detail/ClipModels.h"

#include "liveset/BuildError.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "racks/ClipWriters.h"

namespace selvy::songbuild::detail {

std::optional<int64_t> paletteClipColor(pugi::xml_node track)
{
    // Without a clip, the empty node simply passes through the lookups and ends as no colour.
    const pugi::xml_node clip = racks::slotClip(track, "MidiClip");
    const std::optional<std::string> value = XMLElement::attributeValue(XMLElement::firstChildNamed(clip, "Color"), "Value");
    return value ? music::parseInteger(*value) : std::nullopt;
}

pugi::xml_node requireClipContainer(pugi::xml_node track, const std::string& trackName)
{
    const pugi::xml_node container = XMLElement::arrangerEvents(track);
    if (!container) throw liveset::BuildError::clipContainerNotFound(trackName);
    return container;
}

// Takes the first child until none is left, as removing a node would break an iteration standing
// on it.
void removeChildren(pugi::xml_node element)
{
    while (pugi::xml_node child = element.first_child()) element.remove_child(child);
}

void setValueIfPresent(pugi::xml_node element, std::string_view path, std::string_view value)
{
    // An empty node tests false, so a missing path creates nothing.
    if (pugi::xml_node target = XMLElement::elementAtPath(element, path)) XMLElement::setAttributeValue(target, "Value", value);
}

}  // namespace selvy::songbuild::detail
