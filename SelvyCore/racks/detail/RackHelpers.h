#pragma once

#include "liveset/XMLElement.h"

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>

/// Small values and readers the rack writers share.
namespace selvy::racks::detail {

/// Beat positions closer than this are the same position.
inline constexpr double kBeatEpsilon = 0.000001;
/// The shortest text clip, in beats.
inline constexpr double kMinimumClipLength = 0.25;
/// Live's code for 4/4 (TimeSignature::abletonEncoded), assumed where a set has none.
inline constexpr int64_t kFourFour = 201;

/// True when `part` occurs in `text` (byte for byte).
inline bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

/// A clip's name: the Value of its "Name" child, "" when missing.
inline std::string clipName(pugi::xml_node clip)
{
    return XMLElement::attributeValue(XMLElement::firstChildNamed(clip, "Name"), "Value").value_or("");
}

}  // namespace selvy::racks::detail
