// Tags, attributes and key text in song names.

#include "library/LibraryScanner.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "library/detail/NameText.h"

namespace selvy::LibraryScanner {

namespace {

const Regex& tagPattern()
{
    static const Regex pattern("(?:^|\\s)#([\\p{L}\\p{N}_][^\\s#]*)");
    return pattern;
}

const Regex& bracketGroupPattern()
{
    static const Regex pattern("\\[[^\\[\\]]*\\]");
    return pattern;
}

std::string replaceSharpAndFlatSigns(std::string_view text)
{
    return detail::replaceAll(detail::replaceAll(text, "\u266F", "#"), "\u266D", "b");
}

/// The upper-cased note letter the text begins with; absent when it begins with none.
std::optional<char> noteLetter(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    const std::u32string first = Text::codePoints(text.substr(0, 4)).substr(0, 1);
    const std::string upper = Text::upper(Text::fromCodePoints(first));
    if (upper.size() != 1 || upper[0] < 'A' || upper[0] > 'G') return std::nullopt;
    return upper[0];
}

/// Takes an accidental off the front of `rest`: "#", "sharp" or "flat" in any letter case,
/// or a lower-case "b". An upper-case "B" is no flat: "EB" is no way of writing E flat that
/// this system can tell from a typo, and reading it as E major would name a wrong key.
std::string takeAccidental(std::string& rest)
{
    if (rest.starts_with("#")) {
        rest.erase(0, 1);
        return "#";
    }
    if (detail::startsWithAsciiNoCase(rest, "sharp")) {
        rest.erase(0, 5);
        return "#";
    }
    if (detail::startsWithAsciiNoCase(rest, "flat")) {
        rest.erase(0, 4);
        return "b";
    }
    if (rest.starts_with("b")) {
        rest.erase(0, 1);
        return "b";
    }
    return {};
}

/// The letters of the lower-cased text; digits, spaces and punctuation dropped.
std::string lowerLetters(std::string_view text)
{
    std::u32string letters;
    for (char32_t c : Text::codePoints(Text::lower(text))) {
        if (Text::isLetter(c)) letters.push_back(c);
    }
    return Text::fromCodePoints(letters);
}

enum class Mode { major, minor, unknown };

Mode modeOfLetters(std::string_view letters)
{
    if (isMinorSuffix(letters)) return Mode::minor;
    if (letters.empty() || letters.starts_with("maj")) return Mode::major;
    return Mode::unknown;
}

}  // namespace

TagSplit splitTags(std::string_view text)
{
    if (text.find('#') == std::string_view::npos) return {std::string(text), {}};
    const std::vector<Regex::Match> matches = tagPattern().searchAll(text);
    if (matches.empty()) return {std::string(text), {}};
    TagSplit split;
    for (const Regex::Match& match : matches) split.tags.push_back(match.group(1));
    const std::string rest = detail::collapseSpaces(tagPattern().replaceAll(text, " "));
    split.rest = rest.empty() ? std::string(text) : rest;
    return split;
}

AttributeSplit splitAttributes(std::string_view text)
{
    if (text.find('[') == std::string_view::npos) return {std::string(text), {}};
    AttributeSplit split;
    std::string kept;
    size_t cursor = 0;
    for (const Regex::Match& match : bracketGroupPattern().searchAll(text)) {
        const std::string_view group = text.substr(match.start, match.end - match.start);
        if (!isAttributeText(group.substr(1, group.size() - 2))) continue;
        split.attributes.emplace_back(group);
        kept.append(text.substr(cursor, match.start - cursor));
        kept += ' ';
        cursor = match.end;
    }
    if (split.attributes.empty()) return {std::string(text), {}};
    kept.append(text.substr(cursor));
    split.rest = detail::collapseSpaces(kept);
    // A name made only of attributes keeps them as its name.
    if (split.rest.empty()) return {std::string(text), {}};
    return split;
}

bool isAttributeText(std::string_view inside)
{
    static const Regex duration("^\\d+[:.]\\d{2}$");
    static const Regex cue("^\\.[\\w-]+$");
    const std::string text = Text::lower(Text::trimHorizontal(inside));
    return ableSetColors().contains(text) || text == "nosong" || duration.matches(text) || cue.matches(text);
}

const std::unordered_set<std::string>& ableSetColors()
{
    static const std::unordered_set<std::string> colors = {
        "gray", "red",    "orange", "amber",  "yellow", "lime",   "green",   "emerald", "teal",
        "cyan", "sky",    "blue",   "indigo", "violet", "purple", "fuchsia", "pink",    "rose",
    };
    return colors;
}

std::optional<std::string> titleColor(std::string_view name)
{
    const TagSplit tags = splitTags(name);
    for (const std::string& attribute : splitAttributes(tags.rest).attributes) {
        std::string inside = Text::lower(Text::trimHorizontal(detail::withoutFirstAndLastCharacter(attribute)));
        if (ableSetColors().contains(inside)) return inside;
    }
    return std::nullopt;
}

bool isColorAttribute(std::string_view attribute)
{
    return ableSetColors().contains(Text::lower(Text::trimHorizontal(detail::withoutFirstAndLastCharacter(attribute))));
}

std::string bareTitle(std::string_view name) { return splitAttributes(splitTags(name).rest).rest; }

std::string normalizeKey(std::string_view text)
{
    const std::string trimmed = replaceSharpAndFlatSigns(Text::trimHorizontal(text));
    const std::optional<char> root = noteLetter(trimmed);
    if (!root) return std::string(text);
    std::string rest = Text::trimHorizontal(std::string_view(trimmed).substr(detail::firstCharacterLength(trimmed)));
    const std::string accidental = takeAccidental(rest);
    // A quality that is neither major nor minor ("dim", "sus", "aug") names no key in the
    // form keys are stored in; calling it major would give a wrong key.
    const Mode mode = modeOfLetters(lowerLetters(rest));
    if (mode == Mode::unknown) return std::string(text);
    return std::string(1, *root) + accidental + (mode == Mode::minor ? "min" : "maj");
}

bool isMinorSuffix(std::string_view letters)
{
    if (letters.starts_with("min") || letters == "mi") return true;
    return !letters.empty() && letters.find_first_not_of('m') == std::string_view::npos;
}

bool isKeyToken(std::string_view word)
{
    const std::string text = replaceSharpAndFlatSigns(word);
    if (!noteLetter(text)) return false;
    std::string rest = Text::trimHorizontal(std::string_view(text).substr(detail::firstCharacterLength(text)));
    takeAccidental(rest);
    return modeOfLetters(lowerLetters(rest)) != Mode::unknown;
}

bool isKeyField(std::string_view field)
{
    if (Text::trimHorizontal(field).empty()) return false;
    bool any = false;
    for (const std::string& piece : detail::splitKeepingEmpty(field, '-')) {
        if (piece.empty()) continue;
        any = true;
        if (!isKeyToken(Text::trimHorizontal(piece))) return false;
    }
    return any;
}

}  // namespace selvy::LibraryScanner
