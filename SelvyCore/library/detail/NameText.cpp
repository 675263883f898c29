/*
 * Splits, joins, compares and trims UTF-8 text held as bytes, returning owned strings or plain
 * values that do not depend on the views passed in.
 */
#include "library/detail/NameText.h"

#include "foundation/Text.h"

namespace selvy::detail {

std::vector<std::string> wordsAtSpaces(std::string_view text)
{
    std::vector<std::string> words;
    size_t start = 0;
    // "a  b" gives "a", an empty piece that is dropped, and "b"; `start` then becomes 5, past the
    // size of 4, and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string collapseSpaces(std::string_view text)
{
    std::string out;
    for (const std::string& word : wordsAtSpaces(text)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

std::vector<std::string> splitKeepingEmpty(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        // The rest is added even when empty, so there is at least one piece: "a,,b" gives "a", ""
        // and "b", and the empty text gives one empty piece.
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    size_t start = 0;
    while (true) {
        // Only the original text is searched, never what was inserted: "aaa" with "aa" replaced by
        // "b" gives "ba". An empty `from` would keep `start` from advancing.
        const size_t at = text.find(from, start);
        if (at == std::string_view::npos) break;
        out.append(text.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

bool startsWithAsciiNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        char b = prefix[i];
        // Only A to Z are folded, whatever the locale; bytes of other characters must match
        // exactly, so "É" and "é" differ.
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

size_t firstCharacterLength(std::string_view text)
{
    if (text.empty()) return 0;
    // Counts the lead byte and the continuation bytes behind it: "é", stored as C3 A9, gives 2.
    size_t n = 1;
    while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
    return n;
}

std::string withoutFirstAndLastCharacter(std::string_view text)
{
    const std::u32string points = Text::codePoints(text);
    // This check also keeps size() - 2 from wrapping below zero.
    if (points.size() < 2) return {};
    return Text::fromCodePoints(std::u32string_view(points).substr(1, points.size() - 2));
}

}  // namespace selvy::detail
