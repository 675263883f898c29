#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Small text helpers shared by the name parsers and the naming code.
namespace selvy::detail {

/// Splits at the character " " only, drops empty pieces.
std::vector<std::string> wordsAtSpaces(std::string_view text);
/// Splits at " ", drops empty pieces and joins the rest with single spaces: collapses runs
/// of spaces and removes spaces at both ends (tabs and other spaces are ordinary characters).
std::string collapseSpaces(std::string_view text);
/// Splits at every occurrence of `separator`, keeping empty pieces.
std::vector<std::string> splitKeepingEmpty(std::string_view text, char separator);
/// Replaces every occurrence of `from` (not empty) with `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
/// True when `text` begins with `prefix`, ASCII letters compared without case.
bool startsWithAsciiNoCase(std::string_view text, std::string_view prefix);
/// Byte length of the text's first code point (0 for the empty text).
size_t firstCharacterLength(std::string_view text);
/// The text with its first and last code point dropped; empty when it has fewer than two.
std::string withoutFirstAndLastCharacter(std::string_view text);

}  // namespace selvy::detail
