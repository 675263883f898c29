/*
 * Reads free section names in two ways: a table search that finds a cue word at the start of a
 * word in the name, and an exact alias lookup on the upper-cased name once its trailing number is
 * split off. sectionLocatorName uses both: the search picks out count-ins, and other names go to
 * CueNameSpelling::canonicalName, which sends their words back through normalizedCueName. The
 * tables are constants, so the functions can be called in any order.
 */
#include "cuenames/CueNames.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "cuenames/CueNameSpelling.h"

#include <algorithm>
#include <array>
#include <utility>

namespace selvy::cuenames {

namespace {

// Patterns are compared with the lower-cased name, so a pattern holding an upper-case letter would
// match nothing.
struct CueRow {
    std::u32string_view pattern;
    std::string_view cue;
    bool wholeWord;
};

// Longer or more specific patterns stand before the shorter ones they contain
// ("pre-chorus" before "chorus", "breakdown" before "break"); the first match decides.
constexpr std::array<CueRow, 22> kCueRows{{
    {U"pre-chorus", "PRE-CHORUS", false},
    {U"pre chorus", "PRE-CHORUS", false},
    {U"prechorus", "PRE-CHORUS", false},
    {U"pre-c", "PRE-CHORUS", true},
    {U"post-chorus", "POST-CHORUS", false},
    {U"post chorus", "POST-CHORUS", false},
    {U"post-c", "POST-CHORUS", true},
    {U"breakdown", "BREAKDOWN", false},
    {U"turnaround", "TURNAROUND", false},
    {U"interlude", "INTERLUDE", false},
    {U"instrumental", "INSTRUMENTAL", false},
    {U"count", "COUNT-IN", false},
    {U"intro", "INTRO", false},
    {U"verse", "VERSE", false},
    {U"chorus", "CHORUS", false},
    {U"refrain", "REFRAIN", false},
    {U"break", "BREAK", false},
    {U"bridge", "BRIDGE", false},
    {U"tag", "TAG", false},
    {U"vamp", "VAMP", false},
    {U"outro", "OUTRO", false},
    {U"ending", "ENDING", false},
}};

// No output is itself an input, so one lookup gives the final spelling.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kAliases{{
    {"PRE-C", "PRE-CHORUS"},
    {"PRE CHORUS", "PRE-CHORUS"},
    {"POST-C", "POST-CHORUS"},
    {"POST CHORUS", "POST-CHORUS"},
    {"KC UP", "KEY CHANGE UP"},
    {"KC DOWN", "KEY CHANGE DOWN"},
    {"WORSHIP FREE", "WORSHIP FREELY"},
    {"EXHORTAION", "EXHORTATION"},
    {"EXHORT ATION", "EXHORTATION"},
    {"ACAPELA", "ACAPELLA"},
    {"CONTINUE BUILD", "CONTINUE TO BUILD"},
}};

// A rejected hit does not end the search: in "universe verse" the hit at 3 follows a letter, and
// the one at 9 matches.
bool rowMatches(const std::u32string& name, const CueRow& row)
{
    // An empty pattern would be found at position 0 of every name.
    if (row.pattern.empty()) return false;
    for (size_t at = name.find(row.pattern); at != std::u32string::npos; at = name.find(row.pattern, at + 1)) {
        // A pattern must start a word: matching inside a word turns "Universe" into a verse
        // and "Encounter" into a count-in. Letters may follow ("Introduction", "Verses"),
        // except for the short whole-word rows, where "pre-cx" is no pre-chorus.
        const bool startsWord = at == 0 || !Text::isLetter(name[at - 1]);
        const size_t after = at + row.pattern.size();
        const bool endsWord = after == name.size() || !Text::isLetter(name[after]);
        if (startsWord && (!row.wholeWord || endsWord)) return true;
    }
    return false;
}

const Regex& trailingNumberPattern()
{
    // The blank is required: "VERSE 2" splits, while "VERSE2" goes to the alias table whole.
    static const Regex pattern("\\s+\\d+$");
    return pattern;
}

}  // namespace

std::string canonicalCueName(std::string_view sectionName)
{
    // Decoding to code points lets the word-start test look at a whole letter, not one byte of it.
    const std::u32string name = Text::codePoints(Text::lower(sectionName));
    for (const CueRow& row : kCueRows)
        if (rowMatches(name, row)) return std::string(row.cue);
    return {};
}

std::vector<std::string> cueTableNames()
{
    std::vector<std::string> names;
    for (const CueRow& row : kCueRows) {
        if (std::find(names.begin(), names.end(), row.cue) == names.end()) names.emplace_back(row.cue);
    }
    return names;
}

std::string cueAlias(std::string_view text)
{
    for (const auto& [input, output] : kAliases)
        if (text == input) return std::string(output);
    return std::string(text);
}

std::string normalizedCueName(std::string_view sectionName)
{
    // Trimming comes first because the number pattern is anchored at the end, where a trailing
    // blank would hide the number.
    const std::string text = Text::upper(Text::trimHorizontal(sectionName));
    if (text.empty()) return {};
    const auto match = trailingNumberPattern().search(text);
    if (!match) return cueAlias(text);
    // The match includes the blanks before the digits. For "KC UP  3" it starts at 5, the number
    // becomes "3" and the head "KC UP", giving "KEY CHANGE UP 3".
    const std::string number = Text::trimWhitespace(match->group(0));
    const std::string head = Text::trimHorizontal(std::string_view(text).substr(0, match->start));
    return cueAlias(head) + " " + number;
}

std::string sectionNameFromLocator(std::string_view locatorName)
{
    // Counting starts at the first character, so a ">" after a leading blank stays in the name.
    size_t markers = 0;
    while (markers < locatorName.size() && locatorName[markers] == '>') ++markers;
    return Text::trimHorizontal(locatorName.substr(markers));
}

bool isSongEndName(std::string_view locatorName) { return Text::upper(locatorName) == "SONG END"; }

std::string sectionLocatorName(std::string_view clipName)
{
    std::string_view namePart = clipName;
    std::string braces;
    if (const size_t open = clipName.find('{'); open != std::string_view::npos) {
        braces = Text::trimHorizontal(clipName.substr(open));
        namePart = clipName.substr(0, open);
    }
    const std::string name = Text::trimHorizontal(namePart);
    // A count-in loses its other words: "Count 4 {x2}" becomes "> COUNT-IN {x2}".
    const std::string spelled = canonicalCueName(name) == "COUNT-IN"
                                    ? std::string("COUNT-IN")
                                    : CueNameSpelling::canonicalName(Text::upper(name));
    std::string result = "> " + spelled;
    if (!braces.empty()) result += " " + braces;
    return result;
}

}  // namespace selvy::cuenames
