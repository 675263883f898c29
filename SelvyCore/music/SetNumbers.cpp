/*
 * Turns doubles into the text a set stores, and reads such text back as a double or a 64-bit
 * integer. Both readers take the whole text or nothing: a failure anywhere gives an empty
 * optional, not the part read so far.
 */
#include "music/SetNumbers.h"

#include "foundation/NumberFormat.h"

#include <charconv>
#include <cmath>

namespace selvy::music {

std::string xmlNumber(double value)
{
    // The bound sits just under 2^63, about 9.223e18, so the cast cannot overflow. Going through
    // an integer also drops the sign of negative zero.
    if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < 9.2e18)
        return std::to_string(static_cast<long long>(value));
    return NumberFormat::shortestTrimmed(value);
}

std::string bpmLabel(double bpm) { return xmlNumber(bpm) + " BPM"; }

std::optional<double> parseNumber(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    // from_chars rejects a leading '+'; strtod-style readers accept it.
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<int64_t> parseInteger(std::string_view text)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    // Only digits may follow the one sign removed: "+-4" leaves "-4" here, which from_chars alone
    // would accept.
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // from_chars takes the minus sign itself but not a plus sign.
    const std::string_view signedDigits = text.front() == '-' ? text : digits;
    int64_t value = 0;
    const auto result = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (result.ec != std::errc() || result.ptr != signedDigits.data() + signedDigits.size()) return std::nullopt;
    return value;
}

}  // namespace selvy::music
