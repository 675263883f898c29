#include "arrange/Renderer.h"

#include "liveset/XMLElement.h"

namespace selvy::arrange {

std::string trackGroupId(pugi::xml_node element)
{
    const pugi::xml_attribute value = XMLElement::firstChildNamed(element, "TrackGroupId").attribute("Value");
    return value ? std::string(value.value()) : std::string("-1");
}

std::string topGroupId(const std::string& groupId, const std::map<std::string, pugi::xml_node>& groups)
{
    std::string id = groupId;
    for (int budget = 64;; --budget) {
        const auto group = groups.find(id);
        if (group == groups.end()) return id;
        const std::string parent = trackGroupId(group->second);
        if (parent == "-1" || budget == 0) return id;
        id = parent;
    }
}

}  // namespace selvy::arrange
