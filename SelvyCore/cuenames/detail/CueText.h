#pragma once

#include <string>
#include <string_view>

/// Character-class helpers for cue names that the guide-lane code shares.
namespace selvy::cuenames::detail {

/// The text made of its letters, combining marks and numbers (of any script) only, in order;
/// blanks, hyphens, slashes and punctuation disappear. "" when none is left.
std::string alphanumericKey(std::string_view text);

/// True for a character of a Unicode number category (decimal digits, letter numbers such as
/// roman numerals, other numbers such as "½").
bool isNumberCharacter(char32_t c);

/// The text without every occurrence of `c`.
std::string without(std::string_view text, char c);

}  // namespace selvy::cuenames::detail
