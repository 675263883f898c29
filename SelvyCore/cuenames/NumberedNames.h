#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Names that end in a number, like the cue variants "VERSE", "VERSE 1", "VERSE 2".
namespace selvy::cuenames {

/// A name split into its base and trailing number.
struct TrailingNumber {
    std::string base;               ///< the whole name when there is no trailing number
    std::optional<int64_t> number;  ///< absent when there is none or it does not fit 64 bits
    bool operator==(const TrailingNumber&) const = default;
};

/// Splits off a number separated from the rest by white space ("VERSE 2" gives ("VERSE", 2);
/// "VERSE2" and "VERSE" give the whole name and no number). The base is trimmed of horizontal
/// white space. Digits too long for 64 bits give the base without a number. Never fails.
TrailingNumber trailingNumber(std::string_view name);

/// True when `a` sorts before `b`: names without a trailing number first, then by number;
/// names with no or equal numbers in Finder order (case ignored, digits by value).
bool numberedNameOrder(std::string_view a, std::string_view b);

}  // namespace selvy::cuenames
