#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace selvy {

/// The SHA-256 digest of the bytes (FIPS 180-4). Names and identities derived from content
/// use it; it is computed here rather than by a crypto library so that no program start
/// loads one.
std::array<uint8_t, 32> sha256(std::string_view bytes);

/// The digest as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace selvy
