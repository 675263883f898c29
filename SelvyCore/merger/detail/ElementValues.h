#pragma once

#include "music/SetNumbers.h"

#include <optional>
#include <pugixml.hpp>
#include <string_view>

/// Small readers the merger's element passes share.
namespace selvy::ALSMerger::detail {

/// True when the element's tag is `tag`.
inline bool hasTag(pugi::xml_node element, std::string_view tag) { return tag == element.name(); }

/// The attribute's text read as a number (the whole text, no blanks); absent when missing.
inline std::optional<double> numberIn(pugi::xml_attribute attribute)
{
    if (!attribute) return std::nullopt;
    return music::parseNumber(attribute.value());
}

}  // namespace selvy::ALSMerger::detail
