/*
 * Both functions cut the text at its last semicolon, so the part that suggestions are matched
 * against is the part a picked one replaces.
 */
#include "sections/SectionsOscCommand.h"

#include "foundation/Text.h"

namespace kestrova::sections {

std::vector<std::string> matchingOscSuggestions(const std::vector<std::string>& suggestions, std::string_view text)
{
    const std::size_t separator = text.rfind(';');
    const std::string_view typed = separator == std::string_view::npos ? text : text.substr(separator + 1);
    // For "/a 1; Pla" the query is "pla".
    const std::string query = selvy::Text::lower(selvy::Text::trimBlanks(typed));
    std::vector<std::string> matches;
    for (const std::string& suggestion : suggestions) {
        if (matches.size() == maxOscSuggestions) break;
        if (query.empty() || selvy::Text::lower(suggestion).find(query) != std::string::npos) matches.push_back(suggestion);
    }
    return matches;
}

std::string applyOscSuggestion(std::string_view text, std::string_view suggestion)
{
    const std::size_t separator = text.rfind(';');
    if (separator == std::string_view::npos) return std::string(suggestion);
    // The semicolon stays and the half-typed command goes: "/play; /st" with "/stop" gives "/play;
    // /stop".
    return std::string(text.substr(0, separator + 1)) + " " + std::string(suggestion);
}

}  // namespace kestrova::sections
