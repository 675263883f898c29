/*
 * Decides name equality through one shared case-insensitive comparison, so "Count-In" and
 * "count-in" both mark a count-in.
 */
#include "link/detail/SectionNames.h"

#include "foundation/Text.h"


namespace selvy::link::detail {

bool sameIgnoringCase(std::string_view a, std::string_view b) { return Text::caseInsensitiveCompare(a, b) == 0; }

bool isCountInName(std::string_view plainName) { return sameIgnoringCase(plainName, "COUNT-IN"); }

}  // namespace selvy::link::detail
