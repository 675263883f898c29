#pragma once

#include "foundation/Text.h"

#include <cstdint>
#include <string>
#include <string_view>

/// Reading AbleSet's marks out of section and track names, shared by the scene records and
/// the read-back of a built set. Pure functions; never throw.
namespace selvy::link::detail {

using Text::trimBlanks;

/// True when the two texts are the same ignoring letter case (full case folding).
bool sameIgnoringCase(std::string_view a, std::string_view b);

/// True when a section's plain name is "COUNT-IN", ignoring case.
bool isCountInName(std::string_view plainName);

}  // namespace selvy::link::detail
