/*
 * Hands Ids from the merge's one counter to elements that already carry an `Id`. One pass
 * renumbers a whole copied subtree, the other only repeated automation and modulation targets.
 * Neither changes a pointer to an Id it replaces.
 */
#include "merger/ALSMergerIdSource.h"

#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <optional>
#include <set>
#include <string_view>

namespace selvy::ALSMerger {

IdRangeError::IdRangeError()
    : std::runtime_error("The merged set would need more element Ids than a Live set can hold. Merge fewer songs into one set.")
{
}

void assignFreshIds(pugi::xml_node element, IdSource& ids, ZeroIds zero)
{
    XMLElement::forEachElement(element, [&ids, zero](pugi::xml_node node) {
        pugi::xml_attribute id = node.attribute("Id");
        if (!id) return;
        const std::optional<int64_t> number = music::parseInteger(id.value());
        if (!number || (*number == 0 && zero == ZeroIds::keep)) return;
        id.set_value(ids.next().c_str());
    });
}

bool isTargetElement(pugi::xml_node element)
{
    const std::string_view name = element.name();
    return name == "AutomationTarget" || name.ends_with("ModulationTarget");
}

void dedupeTargetIds(pugi::xml_node root, IdSource& ids)
{
    // Filled by a full walk of its own, because a `PointeeId` may stand after the target it names.
    std::set<std::string, std::less<>> referenced;
    std::set<std::string, std::less<>> seen;
    XMLElement::forEachElement(root, [&referenced](pugi::xml_node node) {
        if (std::string_view(node.name()) == "PointeeId")
            if (const pugi::xml_attribute value = node.attribute("Value")) referenced.insert(value.value());
    });
    XMLElement::forEachElement(root, [&](pugi::xml_node node) {
        if (!isTargetElement(node)) return;
        pugi::xml_attribute id = node.attribute("Id");
        if (!id) return;
        // The insert comes first, so every Id is recorded, referenced or not. Targets 10, 10, 12,
        // 12 with a `PointeeId` of 12 change only in the second 10.
        if (seen.insert(id.value()).second || referenced.count(std::string_view(id.value())) != 0) return;
        id.set_value(ids.next().c_str());
    });
}

}  // namespace selvy::ALSMerger
