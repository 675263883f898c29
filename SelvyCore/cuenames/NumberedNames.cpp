/*
 * Cuts a trailing number off a name and orders names by it. The order parses both names afresh at
 * each comparison, compares the numbers first, and leaves names they can't separate to the Finder
 * comparison of the full text.
 */
#include "cuenames/NumberedNames.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <charconv>

namespace selvy::cuenames {

TrailingNumber trailingNumber(std::string_view name)
{
    static const Regex pattern("\\s+(\\d+)$");
    const auto match = pattern.search(name);
    if (!match) return {std::string(name), std::nullopt};

    TrailingNumber result{Text::trimHorizontal(name.substr(0, match->start)), std::nullopt};
    // \d also matches digits of other scripts; only ASCII digits read as a number.
    const std::string digits = match->group(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too long for 64 bits stays absent although the base is already cut, so such a name
    // sorts among those without a number.
    if (error == std::errc() && end == digits.data() + digits.size()) result.number = value;
    return result;
}

bool numberedNameOrder(std::string_view a, std::string_view b)
{
    const auto numberA = trailingNumber(a).number;
    const auto numberB = trailingNumber(b).number;
    if (numberA.has_value() != numberB.has_value()) return !numberA.has_value();
    if (numberA && *numberA != *numberB) return *numberA < *numberB;
    return Text::finderLess(a, b);
}

}  // namespace selvy::cuenames
