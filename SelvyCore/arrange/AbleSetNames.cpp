/*
 * Reads loop, skip and jump flags out of section names and writes them back. parse and baseName
 * both cut at the first "{", so the text from there on can't be taken for flags, and tail keeps
 * it. withFlags joins these pieces through compose, which replaces the old flags and leaves the
 * base name and the tail in place.
 */
#include "arrange/AbleSetNames.h"

#include "foundation/Text.h"

#include <charconv>
#include <unicode/uchar.h>

namespace selvy::arrange {

namespace {

std::string_view nameBeforeFirst(std::string_view text, std::string_view mark)
{
    const size_t at = text.find(mark);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

/// A character that Unicode gives a numeric value: decimal digits, and also fractions,
/// superscripts, Roman numerals and the like, so a loop count such as "2½" is read as one run
/// (which then fails to read as a plain decimal count).
bool isNumberCharacter(char32_t c)
{
    if (c < 0x80) return c >= '0' && c <= '9';
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

namespace AbleSetName {

int64_t loopCount(std::string_view text)
{
    const size_t at = text.find("+LOOP");
    if (at == std::string_view::npos) return 0;
    // 5 is the length of "+LOOP". Without a colon right behind it, as in "+LOOPS", the loop is
    // open.
    const std::string_view rest = text.substr(at + 5);
    if (rest.empty() || rest.front() != ':') return 1;
    const std::u32string points = Text::codePoints(rest.substr(1));
    std::string digits;
    for (const char32_t c : points) {
        if (!isNumberCharacter(c)) break;
        // A numeral outside ASCII does not read as a decimal count.
        if (c >= 0x80) return 1;
        digits += static_cast<char>(c);
    }
    if (digits.empty()) return 1;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports a number beyond int64_t as an error, so it falls back to an open loop.
    if (error != std::errc() || end != digits.data() + digits.size()) return 1;
    return value < 2 ? 1 : value;
}

SectionFlags parse(std::string_view name)
{
    const std::string_view cut = nameBeforeFirst(name, "{");
    SectionFlags flags;
    flags.loopCount = loopCount(cut);
    // Any case of "+SKIP" counts, unlike "+LOOP".
    flags.skip = Text::upper(cut).find("+SKIP") != std::string::npos;
    const size_t arrows = cut.find(">>>");
    if (arrows != std::string_view::npos) {
        const std::string target = Text::trimHorizontal(cut.substr(arrows + 3));
        // "Verse >>> Chorus +LOOP" yields the jump "Chorus". `kept` points into `target`, so it is
        // copied into the flags before `target` goes away.
        const std::string_view kept = nameBeforeFirst(target, " +");
        if (!kept.empty()) flags.jump = std::string(kept);
    }
    return flags;
}

std::string baseName(std::string_view name)
{
    // "A+B +LOOP:2 >>> Outro" gives "A+B": a plus ends the base only with a blank before it.
    return Text::trimHorizontal(nameBeforeFirst(nameBeforeFirst(nameBeforeFirst(name, "{"), " +"), ">>>"));
}

std::string tail(std::string_view name)
{
    const size_t brace = name.find('{');
    return brace == std::string_view::npos ? std::string() : Text::trimHorizontal(name.substr(brace));
}

std::string compose(std::string_view base, int64_t loopCount, bool skip, const std::optional<std::string>& jump,
                    std::string_view tail)
{
    // For "Chorus", 3, true, "Outro" and "{x}" the result is "Chorus +LOOP:3 +SKIP >>> Outro {x}".
    std::string name = Text::trimHorizontal(base);
    if (loopCount == 1) name += " +LOOP";
    else if (loopCount >= 2) name += " +LOOP:" + std::to_string(loopCount);
    if (skip) name += " +SKIP";
    if (jump && !jump->empty()) name += " >>> " + *jump;
    const std::string trimmedTail = Text::trimHorizontal(tail);
    if (!trimmedTail.empty()) name += " " + trimmedTail;
    return name;
}

std::string withFlags(std::string_view name, int64_t loopCount, bool skip, const std::optional<std::string>& jump)
{
    return compose(baseName(name), loopCount, skip, jump, tail(name));
}

}  // namespace AbleSetName

}  // namespace selvy::arrange
