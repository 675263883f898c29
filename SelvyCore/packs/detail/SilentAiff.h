#pragma once

#include <cstdint>
#include <string>

namespace selvy::detail {

/// The bytes of an AIFF file (FORM/AIFF with COMM and SSND chunks) holding `frames` frames of
/// silence as 16-bit big-endian integer samples.
std::string silentAiff(uint32_t frames, uint32_t sampleRate, uint16_t channels);

/// The 80-bit IEEE extended big-endian form of a whole number, as AIFF stores its sample rate.
std::string extended80(uint32_t value);

}  // namespace selvy::detail
