/*
 * Turns single JSON values into C++ ones, answering nothing instead of throwing or converting when
 * the type or range does not fit. The readers keep no state, and the float reader builds on the
 * double one.
 */
#include "songcard/detail/CardValues.h"

#include <cmath>
#include <limits>

namespace selvy::songcard::detail {

std::optional<int64_t> readInteger(const CardJSON& json)
{
    // `is_number_integer` is also true for unsigned values, which need the range check below
    // before they become signed.
    if (json.is_number_integer() && !json.is_number_unsigned()) return json.get<int64_t>();
    if (json.is_number_unsigned()) {
        const uint64_t value = json.get<uint64_t>();
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(value);
    }
    // 3.0 reads as 3, while 3.5 reads as nothing.
    if (json.is_number_float()) {
        const double value = json.get<double>();
        // 2^63 itself does not fit; every double below it in magnitude that is whole does.
        if (!std::isfinite(value) || std::trunc(value) != value || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(value);
    }
    return std::nullopt;
}

std::optional<double> readDouble(const CardJSON& json)
{
    if (!json.is_number()) return std::nullopt;
    return json.get<double>();
}

std::optional<float> readFloat(const CardJSON& json)
{
    const auto value = readDouble(json);
    // 1e39 is a valid double but reads as nothing here, since narrowing it would be undefined.
    if (!value || std::abs(*value) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(*value);
}

std::optional<bool> readBool(const CardJSON& json)
{
    if (!json.is_boolean()) return std::nullopt;
    return json.get<bool>();
}

std::optional<std::string> readText(const CardJSON& json)
{
    if (!json.is_string()) return std::nullopt;
    return json.get<std::string>();
}

}  // namespace selvy::songcard::detail
