#pragma once

#include <string>
#include <string_view>

namespace selvy::detail {

/// The text without leading and trailing blanks and tabs (other white space stays: cue and
/// family names are trimmed of exactly these two).
inline std::string trimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace selvy::detail
