#include "merger/ALSMergerIdSource.h"

#include "liveset/XMLElement.h"

#include <string_view>

namespace selvy::ALSMerger {

void reassignIds(pugi::xml_node element, IdSource& ids)
{
    XMLElement::forEachElement(element, [&ids](pugi::xml_node node) {
        if (pugi::xml_attribute id = node.attribute("Id")) id.set_value(ids.next().c_str());
    });
}

bool isTargetElement(pugi::xml_node element)
{
    const std::string_view name = element.name();
    return name == "AutomationTarget" || name.ends_with("ModulationTarget");
}

void renumberDuplicateTargets(pugi::xml_node element, std::set<std::string>& seen, const std::set<std::string>& referenced,
                              IdSource& ids)
{
    XMLElement::forEachElement(element, [&](pugi::xml_node node) {
        if (!isTargetElement(node)) return;
        pugi::xml_attribute id = node.attribute("Id");
        if (!id) return;
        if (seen.insert(id.value()).second || referenced.count(id.value())) return;
        id.set_value(ids.next().c_str());
    });
}

}  // namespace selvy::ALSMerger
