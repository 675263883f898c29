#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

/// Whole numbers read from JSON written outside (job drafts, merge plans, transitions, set
/// lists, card checks, settings). The JSON reader keeps a number above the signed 64-bit range
/// as unsigned, and taking that as signed wraps it round: 18446744073709551615 would read as -1
/// and pass a check of a small range. Read through here, signed and unsigned numbers are told
/// apart in one place.
namespace selvy::JsonNumbers {

/// Whether a number written with a zero fraction part ("3.0") counts as whole.
enum class Fractions { refused, wholeAccepted };

/// The value as a signed 64-bit whole number; none for a number outside that range, a
/// fraction, text, a Boolean, null and every other kind.
std::optional<int64_t> wholeNumber(const nlohmann::json& value, Fractions fractions = Fractions::refused);

}  // namespace selvy::JsonNumbers
