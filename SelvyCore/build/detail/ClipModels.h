#pragma once

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

/// Small element steps the control-track writers share: the palette clips a template track
/// keeps in its clip slots, its arrangement clip container, and ids and numbers as the
/// writers put them into clips.
namespace selvy::TemplateSongBuilder::detail {

/// The first element named `name` below the track's "DeviceChain/MainSequencer/ClipSlotList"
/// (depth-first); empty when the list or the element is missing.
pugi::xml_node paletteClip(pugi::xml_node track, std::string_view name);

/// The integer `Value` of the first `Color` child of the first `MidiClip` below the track's
/// clip slot list; absent when there is none or it does not read as a decimal integer.
std::optional<int64_t> paletteClipColor(pugi::xml_node track);

/// The track's arrangement clip container (`XMLElement::arrangerEvents`). Throws
/// `BuildError::clipContainerNotFound(trackName)` when it has none.
pugi::xml_node requireClipContainer(pugi::xml_node track, const std::string& trackName);

/// Removes every child node of the element.
void removeChildren(pugi::xml_node element);

/// Sets the `Value` of the first child at `path` when it exists; nothing otherwise.
void setValueIfPresent(pugi::xml_node element, std::string_view path, std::string_view value);

/// Appends a copy of `palette` to `container` and shapes it into the tempo clip of one
/// segment: `Time`, `CurrentStart` and `CurrentEnd`, the name "<bpm> BPM", every warp marker
/// off beat 0 timed at 1.875 ÷ bpm seconds (1/32 beat at that tempo), and song tempo leader.
/// Returns the new clip.
pugi::xml_node appendTempoClip(pugi::xml_node container, pugi::xml_node palette, double bpm, double start, double end);

}  // namespace selvy::TemplateSongBuilder::detail

namespace selvy::TemplateSongBuilder::detail {

/// Text from outside made fit for an XML attribute that reads back the same: C0 control
/// characters other than tab, line feed and carriage return and the non-characters U+FFFE and
/// U+FFFF are dropped (XML cannot hold them), invalid UTF-8 becomes U+FFFD.
std::string xmlSafeText(std::string_view text);

/// Writes the routing's target and display strings into the track's
/// "DeviceChain/AudioOutputRouting" children that exist; nothing without that element.
void writeAudioOutput(pugi::xml_node track, std::string_view target, std::string_view upper, std::string_view lower);

}  // namespace selvy::TemplateSongBuilder::detail
