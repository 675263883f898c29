#pragma once

#include "liveset/XMLElement.h"

#include <pugixml.hpp>
#include <string_view>

namespace selvy::detail {

/// Sets the Value of the element's first child of that name, when there is one (a missing child
/// stays missing: the caller's model decides which children exist).
inline void setExistingChildValue(pugi::xml_node element, std::string_view child, std::string_view value)
{
    if (pugi::xml_node target = XMLElement::firstChildNamed(element, child)) XMLElement::setAttributeValue(target, "Value", value);
}

/// The first element of that name below the element, in document order; empty when none.
inline pugi::xml_node firstDescendantNamed(pugi::xml_node element, std::string_view name)
{
    return element.find_node([name](pugi::xml_node node) { return XMLElement::isNamed(node, name); });
}

}  // namespace selvy::detail
