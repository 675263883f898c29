#pragma once

#include "liveset/XMLElement.h"

#include <algorithm>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>

/// Small values and steps the song writers share.
namespace selvy::songbuild::detail {

/// The tag a track name carries when its clips keep their place on a key change.
inline constexpr std::string_view kNoShift = " [noshift]";
/// Beat positions closer than this are the same position.
inline constexpr double kBeatTolerance = 0.000001;

/// True when `word` occurs in the (already lower-cased) name.
inline bool holds(const std::string& lowerName, std::string_view word)
{
    return lowerName.find(word) != std::string::npos;
}

/// A colour index within Live's palette (0…69).
inline int clampedColor(int64_t color)
{
    return static_cast<int>(std::clamp<int64_t>(color, 0, 69));
}

/// The set's track list: root › "LiveSet" › "Tracks"; empty when missing.
inline pugi::xml_node tracksOf(pugi::xml_node root)
{
    return XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
}

}  // namespace selvy::songbuild::detail
