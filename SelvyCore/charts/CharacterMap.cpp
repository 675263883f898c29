/*
 * Decodes a ToUnicode stream into text per character code. The bytes are first turned into valid
 * UTF-8, then cut into sections, and patterns pick the hex tokens out of each; codes become
 * numbers, destinations become UTF-16 units and then UTF-8. Single-code entries are stored before
 * ranges, and a later entry replaces an earlier one, so a code given in both ends up with the
 * range's text. Each store goes through one bounded map, which limits how much a stream can make
 * it hold.
 */
#include "charts/CharacterMap.h"

#include "foundation/Limits.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <optional>

namespace selvy::charts {

namespace {

// Leading zeros are dropped before the length test, so "0000000041" is still 0x41 despite its ten
// digits. At most eight significant digits remain, which exactly fit 32 bits, so the
// multiplication cannot overflow. Empty or all-zero input gives 0; a character that is no hex
// digit gives none.
std::optional<uint32_t> readCode(std::string_view hex)
{
    size_t start = hex.find_first_not_of('0');
    if (start == std::string_view::npos) return 0;
    if (hex.size() - start > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : hex.substr(start)) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

std::string utf16Text(const std::vector<uint16_t>& units)
{
    std::u32string points;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint16_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // A surrogate pair carries ten bits in each half: D834 DD1E gives 0x10000 + 0xD000 +
            // 0x11E = 0x1D11E. The low half is consumed too, hence the extra step of `i`.
            points += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            points += U'\uFFFD';  // a lone surrogate
        } else {
            points += static_cast<char32_t>(unit);
        }
    }
    return Text::fromCodePoints(points);
}

/// The map with its size bound: once full, further codes are not added.
struct BoundedMap {
    CharacterMap map;
    bool full() const { return map.size() >= Limits::maxChartCharacterMapCodes; }
    void set(uint32_t code, std::string text)
    {
        // A full map still lets a code it already holds take a new text, since that does not make
        // it grow.
        if (full() && !map.count(code)) return;
        map[code] = std::move(text);
    }
};

}  // namespace

std::vector<std::string_view> cmapSections(std::string_view text, std::string_view begin, std::string_view end)
{
    std::vector<std::string_view> sections;
    for (size_t at = text.find(begin); at != std::string_view::npos; at = text.find(begin, at)) {
        const size_t start = at + begin.size();
        const size_t stop = text.find(end, start);
        // A section without its end keyword is dropped, and the search stops there.
        if (stop == std::string_view::npos) break;
        sections.push_back(text.substr(start, stop - start));
        at = stop + end.size();
    }
    return sections;
}

std::string hexToText(std::string_view hex)
{
    std::vector<uint16_t> units;
    // A last piece shorter than four digits is read as a unit of its own, so "41" gives 'A'. Four
    // hex digits fit 16 bits, so the cast loses nothing.
    for (size_t at = 0; at < hex.size(); at += 4)
        if (const auto unit = readCode(hex.substr(at, 4))) units.push_back(static_cast<uint16_t>(*unit));
    return utf16Text(units);
}

CharacterMap parseToUnicode(std::string_view bytes)
{
    static const Regex bfchar("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>");
    static const Regex destination("<([0-9A-Fa-f]+)>");
    static const Regex arrayRange("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*\\[([^\\]]*)\\]");
    static const Regex startRange("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>");

    // The stream is Latin-1: every byte is one character, so the patterns see the bytes as
    // they are (only ASCII matters to them).
    std::u32string latin;
    latin.reserve(bytes.size());
    for (unsigned char byte : bytes) latin += static_cast<char32_t>(byte);
    // Bytes from 0x80 up become two-byte sequences here. The section views below point into this
    // string.
    const std::string text = Text::fromCodePoints(latin);

    BoundedMap result;
    for (std::string_view section : cmapSections(text, "beginbfchar", "endbfchar"))
        for (const Regex::Match& entry : bfchar.searchAll(section))
            if (const auto code = readCode(entry.group(1))) result.set(*code, hexToText(entry.group(2)));

    for (std::string_view sectionView : cmapSections(text, "beginbfrange", "endbfrange")) {
        std::string section(sectionView);
        // Array ranges are taken first and then cut out, because three destinations in a row
        // inside the brackets, as in "[<0041> <0042> <0043>]", would otherwise match `startRange`
        // as low, high and destination.
        const std::vector<Regex::Match> arrays = arrayRange.searchAll(section);
        for (const Regex::Match& entry : arrays) {
            const auto low = readCode(entry.group(1));
            if (!low) continue;
            // Held in 64 bits so that counting past the highest 32-bit code is noticed instead of
            // wrapping round to 0.
            uint64_t code = *low;
            if (result.full()) break;
            for (const Regex::Match& target : destination.searchAll(entry.group(3))) {
                if (code > UINT32_MAX) break;
                result.set(static_cast<uint32_t>(code++), hexToText(target.group(1)));
            }
        }
        // Replaced from the last to the first, so that the offsets of the matches still to be cut
        // stay right.
        for (auto entry = arrays.rbegin(); entry != arrays.rend(); ++entry)
            section.replace(entry->start, entry->end - entry->start, " ");
        for (const Regex::Match& entry : startRange.searchAll(section)) {
            const auto low = readCode(entry.group(1));
            const auto high = readCode(entry.group(2));
            // The difference is one less than the number of codes: 0x0000 to 0x1387 differs by
            // 4999 and is accepted with 5000 codes. A longer range is skipped whole, not cut
            // short.
            if (!low || !high || *high < *low || *high - *low > 4999) continue;
            // The destination's last code unit counts up through the range, the units before
            // it stay: '<00E900E8>' from 0x41 gives 'éè', then 'éé' for 0x42. Reading only
            // the low 16 bits would decode ligature and surrogate ranges as wrong letters.
            const std::string digits = entry.group(3);
            std::vector<uint16_t> units;
            for (size_t at = 0; at < digits.size(); at += 4)
                if (const auto unit = readCode(std::string_view(digits).substr(at, 4))) units.push_back(static_cast<uint16_t>(*unit));
            if (units.empty()) continue;
            const uint16_t last = units.back();
            // A full map takes no new codes, so the rest of a hostile map is not walked.
            if (result.full()) break;
            // Counting the offset rather than the code lets the loop end even when `high` is the
            // largest 32-bit value.
            for (uint32_t k = 0; k <= *high - *low; ++k) {
                units.back() = static_cast<uint16_t>(last + k);
                result.set(*low + k, utf16Text(units));
            }
        }
    }
    // A member of a local is not moved implicitly on return, so without the move the whole map
    // would be copied.
    return std::move(result.map);
}

}  // namespace selvy::charts
