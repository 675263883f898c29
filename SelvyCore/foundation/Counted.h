#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Counts written before their noun, as every window and status line writes them.
namespace selvy::Text {

/// "1 song", "2 songs", "0 songs": the count in decimal and the noun, which takes "s" unless
/// the count is 1.
inline std::string counted(int64_t count, std::string_view noun)
{
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

/// The same with a plural of its own: "1 entry", "3 entries".
inline std::string counted(int64_t count, std::string_view one, std::string_view many)
{
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace selvy::Text
