#pragma once

#include "foundation/Text.h"

#include <string>
#include <string_view>

namespace selvy::detail {

/// `Text::trimBlanks` as a string of its own, for callers that keep the trimmed name (cue and
/// family names are trimmed of exactly blanks and tabs; other white space stays).
inline std::string trimBlanks(std::string_view text) { return std::string(Text::trimBlanks(text)); }

}  // namespace selvy::detail
