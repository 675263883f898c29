#pragma once

#include "merger/ALSMergerIdSource.h"

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// The pitch-shifting Audio Unit device the merge appends to an audio track to move a song to
/// another key without touching its clips: the built-in device text, its pitch parameter, the
/// pitch in cents inside the plugin's saved state, and fresh Ids.
namespace selvy::AUPitchDevice {

/// The built-in device text ("AUPitch.xml"), read once per process; absent when the resource
/// is missing or no UTF-8 text.
const std::optional<std::string>& presetXML();

/// Sets every parameter named "Pitch" to clamp(semitones, -24, 24) / 48 + 0.5.
void setPitchParameter(pugi::xml_node device, int semitones);

/// Writes semitones x 100 cents, a big-endian float, at byte 24 of the state data inside the
/// first `Buffer`'s property list; a state that is not in that form is left as it is.
void setPitchState(pugi::xml_node device, int semitones);

/// Two uppercase hexadecimal digits per byte, no separators.
std::string hexString(const std::vector<uint8_t>& bytes);

/// The bytes of pairs of hexadecimal digits; absent for an odd count or a pair that is no byte.
std::optional<std::vector<uint8_t>> dataFromHex(std::string_view text);

}  // namespace selvy::AUPitchDevice
