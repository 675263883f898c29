#include "osc/PageText.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kestrova {

namespace {

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// Whether the page at `at` reads `word`, letter case aside.
bool startsAt(std::string_view page, size_t at, std::string_view word)
{
    if (page.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lowerASCII(page[at + i]) != word[i]) return false;
    return true;
}

/// The element name of the tag whose name starts at `at`, in lower case.
std::string tagName(std::string_view page, size_t at)
{
    std::string name;
    for (; at < page.size() && (letter(page[at]) || (page[at] >= '0' && page[at] <= '9')); ++at) name += lowerASCII(page[at]);
    return name;
}

/// Where the end tag `closing` ("</script") after `from` ends; the page's end without one.
size_t rawTextEnd(std::string_view page, size_t from, std::string_view closing)
{
    for (size_t at = page.find('<', from); at != std::string_view::npos; at = page.find('<', at + 1))
        if (startsAt(page, at, closing)) {
            const size_t end = page.find('>', at);
            return end == std::string_view::npos ? page.size() : end + 1;
        }
    return page.size();
}

void appendUTF8(std::string& text, uint32_t code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/// Decodes the reference at `at` (an "&") into `text`; the position past it, or none when no
/// reference is there (the "&" is then text).
std::optional<size_t> reference(std::string_view page, size_t at, std::string& text)
{
    // The longest reference read is "&#x10FFFF;": the ";" is looked for no further.
    const size_t end = page.substr(0, std::min(page.size(), at + 11)).find(';', at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view body = page.substr(at + 1, end - at - 1);
    if (body.size() > 1 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) return std::nullopt;
        uint32_t code = 0;
        for (const char c : digits) {
            int value = -1;
            if (c >= '0' && c <= '9') value = c - '0';
            else if (hex && lowerASCII(c) >= 'a' && lowerASCII(c) <= 'f') value = lowerASCII(c) - 'a' + 10;
            if (value < 0) return std::nullopt;
            code = code * (hex ? 16 : 10) + static_cast<uint32_t>(value);
            if (code > 0x10FFFF) code = 0x110000;
        }
        appendUTF8(text, code);
        return end + 1;
    }
    static constexpr std::pair<std::string_view, std::string_view> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}, {"sol", "/"}};
    for (const auto& [name, value] : named)
        if (body == name) {
            text += value;
            return end + 1;
        }
    return std::nullopt;
}

}  // namespace

std::string pageText(std::string_view page)
{
    std::string text;
    text.reserve(page.size());
    // The next ">" at or after where a tag opens, found once per stretch, so the walk stays one
    // pass. A ">" inside an attribute's quotes ends the tag early; the rest reads as text.
    size_t tagClose = page.find('>');
    size_t i = 0;
    while (i < page.size()) {
        const char c = page[i];
        if (c == '&') {
            if (const std::optional<size_t> next = reference(page, i, text)) {
                i = *next;
                continue;
            }
        } else if (c == '<' && i + 1 < page.size()) {
            if (startsAt(page, i, "<!--")) {
                const size_t commentEnd = page.find("-->", i + 4);
                i = commentEnd == std::string_view::npos ? page.size() : commentEnd + 3;
                text += ' ';
                continue;
            }
            const char next = page[i + 1];
            if (letter(next) || next == '/' || next == '!' || next == '?') {
                if (tagClose != std::string_view::npos && tagClose < i) tagClose = page.find('>', i + 1);
                if (tagClose != std::string_view::npos) {
                    // The code of a script or a style is no text of the page: it runs to its end tag.
                    const std::string name = tagName(page, i + 1);
                    i = name == "script" || name == "style" ? rawTextEnd(page, tagClose + 1, "</" + name) : tagClose + 1;
                    text += ' ';
                    continue;
                }
            }
        }
        text += c;
        ++i;
    }
    return text;
}

}  // namespace kestrova
