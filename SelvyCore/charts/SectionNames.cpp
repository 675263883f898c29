/*
 * Brings the many spellings of a section heading down to one name and uses that to rearrange a
 * chart body. canonicalSectionName strips repeat marks, expands abbreviations, translates
 * guide-language words and settles the capitals; sectionKey squeezes its result into a string for
 * comparison. alignSectionHeaders runs both the headings in the body and the requested names
 * through sectionKey, so "{V1}" and "Verse 1" meet. The word tables and the pattern are built on
 * first use and stay constant; the running state is a counter map, local to one alignment.
 */
#include "charts/SectionNames.h"

#include "charts/ChartText.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <algorithm>
#include <array>

namespace selvy::charts {

namespace {

// The guide languages' words for the canonical sections (Spanish, French, Portuguese, in the
// order they are looked up), followed by the Spanish spellings of the quiet breakdown.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> kLocalized{{
    {"VERSO", "VERSE"},           {"CORO", "CHORUS"},           {"POST CORO", "POST-CHORUS"},
    {"PRE CORO", "PRE-CHORUS"},   {"PUENTE", "BRIDGE"},         {"REPETIR", "TAG"},
    {"FINAL", "ENDING"},          {"INTERLUDIO", "INTERLUDE"},  {"BAJAR INTENSIDAD", "BREAKDOWN"},
    {"PAUSA", "BREAK"},           {"ACAPELA", "ACAPELLA"},      {"COUPLET", "VERSE"},
    {"POST REFRAIN", "POST-CHORUS"}, {"PRÉ REFRAIN", "PRE-CHORUS"}, {"PONT", "BRIDGE"},
    {"BOUCLE", "REFRAIN"},        {"FINALE", "ENDING"},         {"TRANSITION", "VAMP"},
    {"RETOUR", "TURNAROUND"},     {"PAUSE", "BREAK"},           {"A CAPPELLA", "ACAPELLA"},
    {"REFRÃO", "CHORUS"},         {"PÓS REFRÃO", "POST-CHORUS"}, {"PRÉ REFRÃO", "PRE-CHORUS"},
    {"PONTE", "BRIDGE"},          {"CHORO", "REFRAIN"},         {"REPETE", "TAG"},
    {"SAÍDA", "OUTRO"},           {"INTERLÚDIO", "INTERLUDE"},  {"RAMPA", "VAMP"},
    {"GRANDE PAUSA", "BREAKDOWN"}, {"A CAPELA", "ACAPELLA"},    {"BAJE INTENSIDAD", "BREAKDOWN"},
    {"BAJA INTENSIDAD", "BREAKDOWN"},
}};

// Every spelling a chart may use for a section word: the canonical words, the guide
// languages' words as the packs spell them (hyphens kept) and the fixed aliases.
constexpr std::array<std::string_view, 52> kSectionWords{
    "BAJAR INTENSIDAD", "BAJA INTENSIDAD", "BAJE INTENSIDAD", "GRANDE PAUSA", "INSTRUMENTAL", "POST-REFRAIN",
    "POST-CHORUS",      "PRÉ-REFRAIN",     "A CAPPELLA",      "INTERLUDIO",   "INTERLÚDIO",   "PRE-CHORUS",
    "PRÉ-REFRÃO",       "PÓS-REFRÃO",      "TRANSITION",      "TURNAROUND",   "BREAKDOWN",    "INTERLUDE",
    "POST-CORO",        "A CAPELA",        "ACAPELLA",        "PRE CORO",     "ACAPELA",      "COUPLET",
    "REFRAIN",          "REPETIR",         "BOUCLE",          "BRIDGE",       "CHORUS",       "ENDING",
    "FINALE",           "PUENTE",          "REFRÃO",          "REPETE",       "RETOUR",       "BREAK",
    "CHORO",            "FINAL",           "INTRO",           "OUTRO",        "PAUSA",        "PAUSE",
    "PONTE",            "RAMPA",           "SAÍDA",           "VERSE",        "VERSO",        "CODA",
    "CORO",             "PONT",            "VAMP",            "TAG",
};

// Keys are in capitals because letters are compared after upper-casing, and none is longer than
// the four letters canonicalSectionName lets through. Expansions are returned as they stand, so
// they carry their final capitals and hyphens.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kAbbreviations{{
    {"I", "Intro"},     {"V", "Verse"},          {"C", "Chorus"},     {"PC", "Pre-Chorus"}, {"B", "Bridge"},
    {"RF", "Refrain"},  {"REF", "Refrain"},      {"TG", "Tag"},       {"E", "Ending"},      {"O", "Outro"},
    {"INT", "Interlude"}, {"INST", "Instrumental"}, {"VP", "Vamp"},   {"VAMP", "Vamp"},     {"TA", "Turnaround"},
}};

// One pass from left to right; text already written is not searched again. `from` must not be
// empty, since an empty match would never move `last` forward.
std::string replaceAllText(const std::string& text, std::string_view from, std::string_view to)
{
    // Built anew rather than replaced in place: a replacement in place moves the rest of the
    // text each time, and a long run of blanks would cost the square of its length.
    std::string out;
    out.reserve(text.size());
    size_t last = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, last)) {
        out.append(text, last, at - last).append(to);
        last = at + from.size();
    }
    return out.append(text, last, std::string::npos);
}

/// How many characters before `end` pass the test, counted back from `end`.
size_t runBefore(const std::u32string& points, size_t end, bool (*test)(char32_t))
{
    size_t at = end;
    while (at > 0 && test(points[at - 1])) --at;
    return end - at;
}

// A plain letter x counts, so both callers also demand digits beside it; "Vox" keeps its last
// letter.
bool isTimesSign(char32_t c) { return c == U'×' || c == U'x' || c == U'X'; }

/// Where the text ends without a repeat count written after its times sign ("x2", " × 3"),
/// blanks before it included; the whole length without one.
size_t endBeforeRepeatAfter(const std::u32string& points)
{
    // "Verse 2 x3" has 10 characters: the digit, the x and the blank go, which returns 7 and
    // leaves "Verse 2". For "Verse 2" itself no times sign is found, so its number survives.
    size_t at = points.size();
    const size_t digits = runBefore(points, at, Text::isDigit);
    if (digits == 0) return points.size();
    at -= digits;
    at -= runBefore(points, at, Text::isWhitespace);
    if (at == 0 || !isTimesSign(points[at - 1])) return points.size();
    --at;
    return at - runBefore(points, at, Text::isWhitespace);
}

/// Where the text ends without a repeat count written before its times sign ("2x", " 3 ×"),
/// blanks before it included; the whole length without one.
size_t endBeforeRepeatBefore(const std::u32string& points)
{
    // "Chorus 2x" ends after 6 characters. Digits before the sign are taken as the count, never as
    // a section number.
    size_t at = points.size();
    if (at == 0 || !isTimesSign(points[at - 1])) return points.size();
    --at;
    at -= runBefore(points, at, Text::isWhitespace);
    const size_t digits = runBefore(points, at, Text::isDigit);
    if (digits == 0) return points.size();
    at -= digits;
    return at - runBefore(points, at, Text::isWhitespace);
}

std::string hyphensAsBlanks(std::string text)
{
    std::replace(text.begin(), text.end(), '-', ' ');
    return text;
}

}  // namespace

const std::vector<std::string>& canonicalSectionNames()
{
    static const std::vector<std::string> names{"INTRO",      "VERSE",     "CHORUS",       "POST-CHORUS", "PRE-CHORUS",
                                                "BRIDGE",     "REFRAIN",   "TAG",          "ENDING",      "OUTRO",
                                                "INTERLUDE",  "INSTRUMENTAL", "VAMP",      "TURNAROUND",  "BREAKDOWN",
                                                "BREAK",      "CODA",      "ACAPELLA"};
    return names;
}

const std::map<std::string, std::string, std::less<>>& localizedSectionNames()
{
    // Keys hold blanks in place of hyphens, so a lookup has to blank its hyphens and upper-case
    // its text first. For a word listed twice the earlier entry would win, as emplace does not
    // overwrite.
    static const std::map<std::string, std::string, std::less<>> table = [] {
        std::map<std::string, std::string, std::less<>> words;
        for (const auto& [word, canonical] : kLocalized) words.emplace(std::string(word), std::string(canonical));
        return words;
    }();
    return table;
}

// Alternatives keep the order of the word list, where longer words stand before their own
// beginnings: BREAKDOWN before BREAK, PONTE before PONT. In an engine that takes the first
// alternative that fits, swapping them would let the short word match and leave the rest. The
// group is non-capturing, so it does not shift the group numbers of a pattern that embeds it.
const std::string& sectionWordPattern()
{
    static const std::string pattern = [] {
        std::vector<std::string> alternatives;
        for (std::string_view word : kSectionWords) {
            std::string alternative;
            // A blank or hyphen becomes optional: PRE-CHORUS also covers "PRE CHORUS" and
            // "PRECHORUS".
            for (char32_t c : Text::codePoints(word)) {
                if (c == U' ' || c == U'-')
                    alternative += "[- ]?";
                else if (c < 0x80 && !std::isalnum(static_cast<int>(c)))
                    alternative += "\\" + Text::fromCodePoints(std::u32string(1, c));
                else
                    alternative += Text::fromCodePoints(std::u32string(1, c));
            }
            alternatives.push_back(std::move(alternative));
        }
        return "(?:" + Text::join(alternatives, "|") + ")";
    }();
    return pattern;
}

// Takes letters in either case: "v" with "2" gives "Verse 2". Short words that are no listed
// abbreviation, such as "Tag", give nothing, and canonicalSectionName goes on to its other rules.
std::optional<std::string> expandSectionAbbreviation(std::string_view letters, std::string_view number)
{
    const std::string upper = Text::upper(letters);
    for (const auto& [abbreviation, expansion] : kAbbreviations) {
        if (abbreviation != upper) continue;
        std::string name(expansion);
        if (!number.empty()) name += " " + std::string(number);
        return name;
    }
    return std::nullopt;
}

std::string titleCaseSectionName(std::string_view name)
{
    std::vector<std::string> words;
    // The words are views into this text, so it lives as long as the loop.
    const std::string blanked = hyphensAsBlanks(std::string(name));
    for (std::string_view word : splitAtBlanks(blanked)) {
        const std::u32string points = Text::codePoints(word);
        if (std::all_of(points.begin(), points.end(), [](char32_t c) { return Text::isDigit(c); })) {
            words.emplace_back(word);
            continue;
        }
        std::u32string lower = Text::codePoints(Text::lower(word));
        const std::string first = Text::upper(Text::fromCodePoints(lower.substr(0, 1)));
        words.push_back(first + Text::fromCodePoints(lower.substr(1)));
    }
    // Blanking the hyphens split two of the names, which get theirs back here, while other hyphens
    // stay blanks: "POST-CHORUS" passes through "Post Chorus" to "Post-Chorus".
    std::string joined = Text::join(words, " ");
    joined = replaceAllText(joined, "Pre Chorus", "Pre-Chorus");
    return replaceAllText(joined, "Post Chorus", "Post-Chorus");
}

std::string canonicalSectionName(std::string_view name)
{
    static const Regex abbreviation("^([A-Za-z]{1,4})(\\d*)$");

    // The repeat mark and the number are read from the end, each run once: a pattern searched
    // from every position would walk a long run of blanks once for each of its characters.
    std::u32string points = Text::codePoints(Text::trimHorizontal(name));
    // A bare repeat mark such as "x2" is cut to nothing and ends in the empty name below.
    points.resize(endBeforeRepeatAfter(points));
    points.resize(endBeforeRepeatBefore(points));
    std::string text = Text::trimHorizontal(Text::fromCodePoints(points));
    if (text.empty()) return {};
    // "PC2" becomes "Pre-Chorus 2". The digits must touch the letters here, unlike the number
    // split off further down.
    if (const auto parts = abbreviation.search(text))
        if (auto expanded = expandSectionAbbreviation(parts->group(1), parts->group(2))) return *expanded;

    std::string base = text;
    std::string suffix;
    points = Text::codePoints(text);
    const size_t digits = runBefore(points, points.size(), Text::isDigit);
    const size_t blanks = digits > 0 ? runBefore(points, points.size() - digits, Text::isWhitespace) : 0;
    // The number comes off when a blank precedes it: "VERSO 2" gives the base "VERSO" and the
    // suffix " 2", and returns as "Verse 2". Digits stuck to the word stay in it.
    if (blanks > 0) {
        suffix = " " + Text::fromCodePoints(points.substr(points.size() - digits));
        base = Text::fromCodePoints(points.substr(0, points.size() - digits - blanks));
    }
    // Puts the word in the spelling of the table's keys: "Post-Coro" is looked up as "POST CORO".
    std::string key = hyphensAsBlanks(Text::upper(base));
    key = Text::trimHorizontal(replaceAllText(key, "  ", " "));
    const auto& localized = localizedSectionNames();
    if (const auto hit = localized.find(key); hit != localized.end()) return titleCaseSectionName(hit->second) + suffix;
    return titleCaseSectionName(text);
}

// "V2", "verse 2" and "Verse 2 x3" share the key "verse2".
std::string sectionKey(std::string_view name)
{
    std::string key = Text::lower(canonicalSectionName(name));
    key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
    return key;
}

// Hands out the blocks in turn and then repeats the last: with two blocks, a third request gets
// the second one again. The result is a copy, so the caller may move its lines away.
std::vector<std::string> nextOccurrence(const std::vector<std::vector<std::string>>& blocks, const std::string& label,
                                        std::map<std::string, size_t>& counters)
{
    if (blocks.empty()) return {};
    const size_t counter = counters[label]++;
    return blocks[std::min(counter, blocks.size() - 1)];
}

std::string alignSectionHeaders(std::string_view body, const std::vector<std::string>& sectionNames)
{
    if (sectionNames.empty()) return std::string(body);
    static const Regex trailingDigits("[0-9]+$");

    struct Block {
        std::string key;
        std::vector<std::string> lines;
    };
    std::vector<Block> blocks;
    std::optional<Block> open;
    // Lines ahead of the first heading belong to no block and are left out of the result.
    for (std::string_view line : splitAtLineFeeds(body)) {
        const std::string trimmed = Text::trimHorizontal(line);
        if (isBraceHeading(trimmed)) {
            if (open) blocks.push_back(std::move(*open));
            open = Block{sectionKey(std::string_view(trimmed).substr(1, trimmed.size() - 2)), {}};
        } else if (open) {
            open->lines.emplace_back(line);
        }
    }
    if (open) blocks.push_back(std::move(*open));

    std::map<std::string, std::vector<std::vector<std::string>>> byKey;
    // Holds each block a second time under its key without the trailing number, "verse2" as
    // "verse".
    std::map<std::string, std::vector<std::vector<std::string>>> byBareKey;
    for (const Block& block : blocks) {
        byKey[block.key].push_back(block.lines);
        byBareKey[trailingDigits.replaceAll(block.key, "")].push_back(block.lines);
    }

    std::map<std::string, size_t> counters;
    std::vector<std::string> out;
    for (const std::string& name : sectionNames) {
        out.push_back("{" + name + "}");
        const std::string key = sectionKey(name);
        std::vector<std::string> taken;
        // An exact key wins. Otherwise "Verse 3" against a body with verses 1 and 2 takes the
        // first of them under "verse", and a further unmatched verse takes the second. The "=" and
        // "~" prefixes keep the two counts apart, since "verse" can be a key in both maps.
        if (const auto hit = byKey.find(key); hit != byKey.end()) {
            taken = nextOccurrence(hit->second, "=" + key, counters);
        } else {
            const std::string bare = trailingDigits.replaceAll(key, "");
            if (const auto near = byBareKey.find(bare); near != byBareKey.end())
                taken = nextOccurrence(near->second, "~" + bare, counters);
        }
        // Empty lines are dropped; a name that matched nothing keeps its heading alone.
        for (std::string& line : taken)
            if (!line.empty()) out.push_back(std::move(line));
    }
    return Text::join(out, "\n");
}

}  // namespace selvy::charts
