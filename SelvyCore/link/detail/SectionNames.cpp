#include "link/detail/SectionNames.h"

#include "foundation/Text.h"


namespace selvy::link::detail {

std::string_view trimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool sameIgnoringCase(std::string_view a, std::string_view b) { return Text::caseInsensitiveCompare(a, b) == 0; }

bool isCountInName(std::string_view plainName) { return sameIgnoringCase(plainName, "COUNT-IN"); }

}  // namespace selvy::link::detail
