/*
 * Cuts a raw section name down to the pieces shown on screen. Each function starts from the raw
 * name and none relies on another's result. Cutting at a mark relies on substr taking the whole
 * text when find returns npos, so names without the mark need no special case. Letters and digits
 * are handled as code points, so a character of several bytes is never split.
 */
#include "cards/SectionLabels.h"

#include "songbuild/BuildNames.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "cuenames/CueNames.h"

#include <vector>

namespace selvy::cards {

namespace {

std::string upperFirst(std::u32string_view word)
{
    return Text::upper(Text::fromCodePoints(word.substr(0, 1)));
}

// An empty word is not a number, although the loop alone would let it pass.
bool allDigits(std::string_view word)
{
    const std::u32string points = Text::codePoints(word);
    if (points.empty()) return false;
    for (char32_t c : points)
        if (!Text::isDigit(c)) return false;
    return true;
}

}  // namespace

std::string sectionDisplayName(std::string_view sectionName)
{
    const std::string name = cuenames::sectionNameFromLocator(sectionName);
    return Text::trimWhitespace(std::string_view(name).substr(0, name.find('{')));
}

std::string sectionNote(std::string_view sectionName)
{
    const size_t open = sectionName.find('{');
    if (open == std::string_view::npos) return {};
    const std::string_view rest = sectionName.substr(open + 1);
    return Text::trimWhitespace(rest.substr(0, rest.find('}')));
}

std::string sectionShortLabel(std::string_view sectionName)
{
    std::string_view name = sectionName;
    while (!name.empty() && name.front() == '>') name.remove_prefix(1);
    name = name.substr(0, name.find('{'));
    name = name.substr(0, name.find("+LOOP"));

    std::vector<std::string> words = songbuild::splitAtBlankDashUnderscore(name);
    if (words.empty()) return "?";
    std::string number;
    // A number is split off only if another word remains, so a section called just "2" keeps "2"
    // as its label.
    if (words.size() >= 2 && allDigits(words.back())) {
        number = words.back();
        words.pop_back();
    }
    const std::u32string first = Text::codePoints(words.front());
    if (words.size() < 2) return upperFirst(first) + number;
    // The number is dropped here, unlike in the one-word case. A first word of one letter is fine:
    // substr at its end is empty, so "A Part" gives "A".
    return upperFirst(first) + Text::lower(Text::fromCodePoints(std::u32string_view(first).substr(1, 1)));
}

std::string sectionBaseName(std::string_view name)
{
    // Only the last number goes, as the pattern is tied to the end: "Verse 2 3" gives "Verse 2".
    static const Regex trailingNumber("\\s+\\d+$");
    return Text::trimWhitespace(trailingNumber.replaceAll(name, ""));
}

}  // namespace selvy::cards
