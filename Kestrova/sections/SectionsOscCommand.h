#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// The OSC command text of a custom-lane clip: several commands joined by ";", run in order.
/// While the user types, the catalog is filtered by the command being typed (the part after
/// the last ";"), and picking a suggestion replaces that part.
namespace kestrova::sections {

/// The most suggestions the field lists.
inline constexpr std::size_t maxOscSuggestions = 50;

/// The suggestions that contain the command being typed, any case, in catalog order; every
/// suggestion for an empty command (an empty text, or one ending in ";"). At most 50.
std::vector<std::string> matchingOscSuggestions(const std::vector<std::string>& suggestions, std::string_view text);

/// The text with its last command replaced by `suggestion` (after one space when there are
/// earlier commands, which stay as typed); the suggestion alone when there is no ";".
std::string applyOscSuggestion(std::string_view text, std::string_view suggestion);

}  // namespace kestrova::sections
