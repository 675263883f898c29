#pragma once

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

/// Small element steps the control-track writers share.
namespace selvy::songbuild::detail {

/// The integer `Value` of the first `Color` child of the first `MidiClip` in the track's clip
/// slots (its palette clip); absent when there is none or it does not read as a decimal
/// integer. Unlike `clipColor`, no other source is asked.
std::optional<int64_t> paletteClipColor(pugi::xml_node track);

/// The track's arrangement clip container (`XMLElement::arrangerEvents`). Throws
/// `BuildError::clipContainerNotFound(trackName)` when it has none.
pugi::xml_node requireClipContainer(pugi::xml_node track, const std::string& trackName);

/// Removes every child node of the element.
void removeChildren(pugi::xml_node element);

/// Sets the `Value` of the element at `path` below `element` when it exists; nothing otherwise.
void setValueIfPresent(pugi::xml_node element, std::string_view path, std::string_view value);

}  // namespace selvy::songbuild::detail
