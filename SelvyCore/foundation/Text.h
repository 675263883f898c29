#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Unicode text operations on UTF-8 strings. Every caller goes through this module so that
/// case mapping, normalisation and name ordering agree everywhere.
namespace selvy::Text {

/// Full Unicode upper-casing ("straße" gives "STRASSE"). Invalid UTF-8 is replaced by U+FFFD.
std::string upper(std::string_view text);
/// Full Unicode lower-casing.
std::string lower(std::string_view text);
/// Canonical composition (NFC).
std::string nfc(std::string_view text);
/// Canonical decomposition (NFD).
std::string nfd(std::string_view text);
/// Removes combining marks after canonical decomposition, then recomposes ("Café" gives "Cafe").
std::string foldDiacritics(std::string_view text);

/// True for the space, the tab and the other Unicode space separators (not line breaks).
bool isHorizontalSpace(char32_t c);
/// True for any Unicode white space, line breaks included.
bool isWhitespace(char32_t c);
/// True for Unicode letters (general category L*).
bool isLetter(char32_t c);
/// True for Unicode decimal digits.
bool isDigit(char32_t c);
/// True for characters with the Unicode Uppercase property ("A", "É", "Σ"; not digits or marks).
bool isUppercase(char32_t c);
/// True for characters with the Unicode Lowercase property ("a", "é", "ß").
bool isLowercase(char32_t c);
/// True when the text draws nothing a reader could see: every character is white space, a
/// control, a default-ignorable or format character (zero-width spaces and joiners, direction
/// marks, the soft hyphen, variation selectors, tags), a filler that draws as a blank (the Hangul
/// fillers, the blank Braille pattern), or a combining mark, which shows only on a base
/// character. True for the empty text; invalid UTF-8 counts as U+FFFD, which shows.
bool showsNothing(std::string_view text);

/// Number of user-perceived characters (extended grapheme clusters): "e" plus a combining
/// accent counts 1, a flag counts 1. 0 for empty text.
size_t graphemeCount(std::string_view text);

/// Removes horizontal white space from both ends.
std::string trimHorizontal(std::string_view text);
/// Removes all Unicode white space, line breaks included, from both ends.
std::string trimWhitespace(std::string_view text);
/// `text` without the spaces and tabs (ASCII only) at its ends: the blanks of names typed into
/// sets and tables.
std::string_view trimBlanks(std::string_view text);

/// The code points of a UTF-8 string; invalid bytes become U+FFFD.
std::u32string codePoints(std::string_view text);
/// UTF-8 text of code points.
std::string fromCodePoints(std::u32string_view points);
/// True when the bytes are valid UTF-8.
bool isValidUtf8(std::string_view text);
/// Byte offsets of the user-perceived characters (extended grapheme clusters): 0, each
/// boundary, and the text's size. Just {0} for the empty text.
std::vector<size_t> graphemeBoundaries(std::string_view text);

/// The order people expect in a file browser: case-insensitive, numbers by value ("Song 2"
/// before "Song 10"), accents secondary. Negative, zero or positive like strcmp.
int finderCompare(std::string_view a, std::string_view b);
/// True when `a` sorts before `b` in Finder order.
inline bool finderLess(std::string_view a, std::string_view b) { return finderCompare(a, b) < 0; }
/// Case-insensitive comparison (full case folding). Negative, zero or positive like strcmp.
int caseInsensitiveCompare(std::string_view a, std::string_view b);

/// The parts joined with `separator` between them ("" for no parts).
std::string join(const std::vector<std::string>& parts, std::string_view separator);

/// The text cut at every line break: line feed, vertical tab, form feed, carriage return,
/// next line (U+0085), line and paragraph separators (U+2028, U+2029). Each break counts
/// alone, so "\r\n" leaves an empty line between its two parts. A text without breaks is
/// one line; the pieces point into `text`.
std::vector<std::string_view> splitLines(std::string_view text);

/// Sorts names in Finder order, stably.
void sortFinderOrder(std::vector<std::string>& names);

}  // namespace selvy::Text
