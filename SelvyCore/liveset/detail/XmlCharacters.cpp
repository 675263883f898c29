#include "liveset/detail/XmlCharacters.h"

#include <array>
#include <cstdio>

namespace selvy::detail {

namespace {

/// Bytes that may start a character XML does not allow: control bytes other than tab, line
/// feed and carriage return, "&" (a reference), 0xEF (U+FFFE, U+FFFF) and 0xED (surrogates).
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<size_t>(c)] = c != '\t' && c != '\n' && c != '\r';
    table['&'] = true;
    table[0xEF] = true;
    table[0xED] = true;
    return table;
}();

/// Longest character reference read: "&#x" and digits; "&#1114111;" is ten bytes.
constexpr size_t kMaxReferenceBytes = 16;
constexpr char32_t kPastUnicode = 0x110000;

enum class Read { character, cutShort, none };

struct Found {
    Read read = Read::none;
    size_t length = 0;
    char32_t character = 0;
};

int digitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The character reference starting at `at` ("&#…;"), the text cut short inside one, or none.
Found referenceAt(std::string_view text, size_t at)
{
    size_t i = at + 1;
    if (i >= text.size()) return {Read::cutShort};
    if (text[i] != '#') return {};
    ++i;
    if (i >= text.size()) return {Read::cutShort};
    const bool hex = text[i] == 'x';
    if (hex) ++i;
    char32_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && i - at < kMaxReferenceBytes; ++i, ++digits) {
        const int digit = digitValue(text[i], hex);
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        if (value > kPastUnicode) value = kPastUnicode;
    }
    if (i >= text.size()) return i - at < kMaxReferenceBytes ? Found{Read::cutShort} : Found{};
    if (digits == 0 || text[i] != ';') return {};
    return {Read::character, i + 1 - at, value};
}

/// The character XML does not allow that starts at `at` (whose byte is special), the text cut
/// short inside one, or none.
Found forbiddenAt(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    if (c < 0x20) return {Read::character, 1, c};
    if (c == '&') {
        const Found reference = referenceAt(text, at);
        if (reference.read == Read::character && isXmlCharacter(reference.character)) return {};
        return reference;
    }
    if (c == 0xEF) {
        if (at + 2 >= text.size()) return {Read::cutShort};
        if (byte(at + 1) == 0xBF && (byte(at + 2) == 0xBE || byte(at + 2) == 0xBF)) return {Read::character, 3, 0xFFFEu + (byte(at + 2) - 0xBEu)};
        return {};
    }
    // 0xED: a surrogate (U+D800 to U+DFFF) is ED A0…BF and one more byte.
    if (at + 2 >= text.size()) return {Read::cutShort};
    if (byte(at + 1) >= 0xA0 && byte(at + 1) <= 0xBF)
        return {Read::character, 3, 0xD000u | ((byte(at + 1) & 0x3Fu) << 6) | (byte(at + 2) & 0x3Fu)};
    return {};
}

}  // namespace

bool isXmlCharacter(char32_t character)
{
    return character == 0x9 || character == 0xA || character == 0xD || (character >= 0x20 && character <= 0xD7FF) ||
           (character >= 0xE000 && character <= 0xFFFD) || (character >= 0x10000 && character <= 0x10FFFF);
}

std::optional<ForbiddenXmlCharacter> firstForbiddenXmlCharacter(std::string_view xml)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(xml.data());
    for (size_t i = 0; i < xml.size(); ++i) {
        if (!kSpecial[bytes[i]]) continue;
        const Found found = forbiddenAt(xml, i);
        if (found.read == Read::character) return ForbiddenXmlCharacter{i, found.character};
    }
    return std::nullopt;
}

std::string codePointText(char32_t character)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

void XmlCharacterFilter::write(const void* data, size_t size)
{
    if (m_held.empty()) {
        pass(std::string_view(static_cast<const char*>(data), size), false);
        return;
    }
    std::string joined = std::move(m_held);
    m_held.clear();
    joined.append(static_cast<const char*>(data), size);
    pass(joined, false);
}

void XmlCharacterFilter::finish()
{
    if (m_held.empty()) return;
    const std::string rest = std::move(m_held);
    m_held.clear();
    pass(rest, true);
}

void XmlCharacterFilter::pass(std::string_view text, bool last)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t run = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (!kSpecial[bytes[i]]) {
            ++i;
            continue;
        }
        const Found found = forbiddenAt(text, i);
        if (found.read == Read::cutShort && !last) {
            // The next piece tells what this is.
            if (i > run) m_next.write(text.data() + run, i - run);
            m_held.assign(text.substr(i));
            return;
        }
        if (found.read != Read::character) {
            ++i;
            continue;
        }
        if (i > run) m_next.write(text.data() + run, i - run);
        i += found.length;
        run = i;
    }
    if (text.size() > run) m_next.write(text.data() + run, text.size() - run);
}

}  // namespace selvy::detail
