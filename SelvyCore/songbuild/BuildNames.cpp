/*
 * Turns the names of cues, sections, lanes and locators into the keys and pieces that builds
 * compare or read numbers from. The key functions trim, upper-case and cut a name, some handing
 * the last step to `cuenames` or `liveset`. The three public splits differ only in the separator
 * test they pass to `splitWhere`, and `intsIn` can then pick the numbers out of their pieces. No
 * state is kept between calls.
 */
#include "songbuild/BuildNames.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "cuenames/CueNames.h"
#include "liveset/LyricsLane.h"
#include "music/SetNumbers.h"

namespace selvy::songbuild {

namespace {

/// Splits at the code points `isSeparator` accepts. With empty pieces omitted, separators
/// that would only make empty pieces do not count against `maxSplits`.
template <typename IsSeparator>
std::vector<std::string> splitWhere(std::string_view text, SplitOptions options, IsSeparator isSeparator)
{
    std::vector<std::string> pieces;
    std::u32string piece;
    size_t splits = 0;
    const std::u32string points = Text::codePoints(text);
    for (size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        // Once the limit is reached every further character, separators included, goes into the
        // last piece: "1--2" with one split gives "1" and "-2".
        if (splits >= options.maxSplits || !isSeparator(c)) {
            piece += c;
            continue;
        }
        if (piece.empty() && options.omitEmpty) continue;
        pieces.push_back(Text::fromCodePoints(piece));
        piece.clear();
        ++splits;
    }
    // For an empty text this gives one empty piece when empty pieces are kept, and no piece at all
    // when they are omitted.
    if (!piece.empty() || !options.omitEmpty) pieces.push_back(Text::fromCodePoints(piece));
    return pieces;
}

}  // namespace

std::string cueBaseName(std::string_view name)
{
    static const Regex trailingNumber("[\\s\\d]+$");
    std::string upper = Text::upper(Text::trimWhitespace(name));
    // The match starts at the first character of the closing run, so "VERSE 12" is cut to "VERSE"
    // with its blank gone too. A name made of digits alone becomes empty before the alias lookup.
    if (const auto match = trailingNumber.search(upper)) upper.erase(match->start);
    return cuenames::cueAlias(upper);
}

std::vector<std::string> sectionBaseNames(const std::vector<liveset::TimedName>& sections)
{
    std::vector<std::string> names;
    names.reserve(sections.size());
    for (const liveset::TimedName& section : sections) {
        const std::string_view name = section.name;
        // Without a "{" `find` gives `npos` and `substr` keeps the whole name. One entry is made
        // per section, so indexes match those of `sections`.
        names.push_back(Text::upper(Text::trimWhitespace(name.substr(0, name.find('{')))));
    }
    return names;
}

bool isCountInName(std::string_view name)
{
    std::string squeezed;
    for (char c : Text::upper(name))
        if (c != '-' && c != ' ') squeezed += c;
    return squeezed.starts_with("COUNTIN");
}

std::string plainLocatorName(std::string_view name) { return cuenames::sectionNameFromLocator(Text::trimWhitespace(name)); }

std::string lyricLaneMatchKey(std::string_view laneName) { return liveset::lyricLaneKey(laneName); }

std::string chartLaneTrackName(const liveset::LoopLyrics::ChartLane& lane)
{
    const std::string trimmed = Text::trimWhitespace(lane.name);
    // Only the test ignores case; the name goes back as typed, so "Keys +Lyrics" stays as it is
    // while "Keys" becomes "Keys +LYRICS".
    if (Text::upper(trimmed).find("+LYRICS") != std::string::npos) return trimmed;
    return trimmed + " +LYRICS";
}

std::vector<std::string> upperCasedNames(const std::set<std::string>& names)
{
    std::vector<std::string> upper;
    upper.reserve(names.size());
    // Names that differ only in case give equal entries, and the order is that of the names before
    // upper-casing.
    for (const std::string& name : names) upper.push_back(Text::upper(name));
    return upper;
}

std::vector<int64_t> intsIn(const std::vector<std::string>& pieces)
{
    std::vector<int64_t> ints;
    // Pieces that do not parse are skipped, so positions shift: "3", "x", "7" gives 3, 7.
    for (const std::string& piece : pieces)
        if (const std::optional<int64_t> value = music::parseInteger(piece)) ints.push_back(*value);
    return ints;
}

std::vector<std::string> splitAtColonOrSlash(std::string_view text, SplitOptions options)
{
    return splitWhere(text, options, [](char32_t c) { return c == U':' || c == U'/'; });
}

std::vector<std::string> splitAtBlankDashUnderscore(std::string_view text, SplitOptions options)
{
    return splitWhere(text, options, [](char32_t c) { return c == U' ' || c == U'-' || c == U'_'; });
}

std::vector<std::string> splitAtNonDigits(std::string_view text, SplitOptions options)
{
    // A minus sign is a separator here, so "-5" gives "5".
    return splitWhere(text, options, [](char32_t c) { return !Text::isDigit(c); });
}

}  // namespace selvy::songbuild
