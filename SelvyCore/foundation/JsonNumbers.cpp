/*
 * Narrows a JSON value to a signed 64-bit integer by trying its stored number kinds in turn,
 * giving none rather than a wrapped or rounded result.
 */
#include "foundation/JsonNumbers.h"

#include <cmath>
#include <limits>

namespace selvy::JsonNumbers {

std::optional<int64_t> wholeNumber(const nlohmann::json& value, Fractions fractions)
{
    // Must come first: is_number_integer is also true for unsigned values, and reading
    // 9223372036854775808 through it would wrap to a negative number.
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float() && fractions == Fractions::wholeAccepted) {
        const double number = value.get<double>();
        // 2^63 itself does not fit; every whole double below it in magnitude does.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return static_cast<int64_t>(number);
    }
    return std::nullopt;
}

}  // namespace selvy::JsonNumbers
