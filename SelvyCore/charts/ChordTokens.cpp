/*
 * Decides by two regular expressions whether a token is a whole chord or only the tail of one,
 * then repairs tokens that were cut or glued wrongly. Both patterns are built from the same root
 * and tail pieces, so a change to either piece shifts every check here. Splitting cuts a run of
 * chords into whole ones, while joining puts tails back on the token before them, relying on the
 * order of the tokens.
 */
#include "charts/ChordTokens.h"

#include "charts/ChartText.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

namespace selvy::charts {

namespace {

constexpr std::string_view kAccidental = "[#b♯♭]";
constexpr std::string_view kDegree =
    "(?:[1-7]|VII|VI|IV|III|II|I|V|vii|vi|iv|iii|ii|i|v|SOL|SO|DO|RE|MI|FA|LA|TI|SI|Sol|So|Do|Re|Mi|Fa|La|Ti|Si)";

std::string rootPattern()
{
    const std::string accidental(kAccidental);
    // A letter takes its accidental after it ('Bb'), a degree on either side ('b7', '4#').
    return "(?:[A-G]" + accidental + "?|" + accidental + "?" + std::string(kDegree) + accidental + "?)";
}

// Every part is optional, so this also matches empty text, and callers must rule that out first.
// 'Bm7b5/A' reads as root B, quality m, digits 7, alteration b5 and bass A. The minus quality is
// left out for tails, so a dash standing alone is never joined to a chord.
std::string tailBody(bool withMinusQuality)
{
    const std::string accidental(kAccidental);
    return std::string("(?:maj|min|sus|add|dim|aug|m|M|Δ|°|\\+") + (withMinusQuality ? "|-" : "") + ")?\\d*(?:(?:sus|add)\\d|" +
           accidental + "\\d+)*(?:/" + rootPattern() + ")?";
}

const Regex& chordRegex()
{
    // Compiled on the first call and kept, since the check runs for every word.
    static const Regex regex(chordPatternText());
    return regex;
}

const Regex& tailRegex()
{
    static const Regex regex(chordTailPatternText());
    return regex;
}

bool isLetterFragmentOnLetterChord(std::string_view fragment, std::string_view chord)
{
    const auto isAsciiLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return !fragment.empty() && isAsciiLetter(fragment.front()) && !chord.empty() && chord.front() >= 'A' &&
           chord.front() <= 'G';
}

// The second test is needed because '7', '11' and '13' also pass as whole chords (a degree, or
// degree 1 with a digit), which the fragment test refuses.
bool joinsPrevious(std::string_view token) { return isChordFragment(token) || isExtensionFragment(token); }

}  // namespace

const std::string& chordPatternText()
{
    static const std::string pattern = "^" + rootPattern() + tailBody(true) + "$";
    return pattern;
}

const std::string& chordTailPatternText()
{
    static const std::string pattern = "^" + tailBody(false) + "$";
    return pattern;
}

bool isWholeChord(std::string_view token)
{
    const std::string trimmed = Text::trimHorizontal(token);
    return !trimmed.empty() && chordRegex().matches(trimmed);
}

bool isChordFragment(std::string_view token)
{
    const std::string trimmed = Text::trimHorizontal(token);
    // A token that fits both patterns, such as '4', counts as a chord and not as a tail.
    if (trimmed.empty() || isWholeChord(trimmed)) return false;
    return tailRegex().matches(trimmed);
}

bool isChordLine(std::string_view line)
{
    const auto words = splitAtBlanks(line);
    if (words.empty()) return false;
    for (std::string_view word : words)
        if (!isWholeChord(word) && !isChordFragment(word)) return false;
    return true;
}

std::vector<std::string> bracketedChords(std::string_view text)
{
    // The text between brackets is returned unchecked, so '[]' gives an empty entry and '[Chorus]'
    // gives 'Chorus'.
    static const Regex bracket("\\[([^\\]]*)\\]");
    std::vector<std::string> chords;
    for (const Regex::Match& match : bracket.searchAll(text)) chords.push_back(match.group(1));
    return chords;
}

std::optional<std::vector<std::string>> splitRunTogetherChords(std::string_view token)
{
    if (!Text::trimHorizontal(token).empty() && isWholeChord(token)) return std::nullopt;
    const std::vector<size_t> bounds = Text::graphemeBoundaries(token);
    const size_t n = bounds.size() - 1;
    if (n < 2) return std::nullopt;
    const size_t inf = n + 2;
    // best[l] is the fewest chords that cover the text from character l to the end, and next[l] is
    // where the first of them stops; inf marks a position no split reaches. Filling runs from the
    // end, so best[i] is final before l uses it. Fewest pieces keeps extensions on their chord:
    // 'Gm7C' gives 'Gm7' and 'C' (2), not 'Gm', '7' and 'C' (3).
    std::vector<size_t> best(n + 1, inf);
    std::vector<size_t> next(n + 1, inf);
    best[n] = 0;
    for (size_t l = n; l-- > 0;) {
        for (size_t i = n; i > l; --i) {
            if (best[i] >= inf || best[i] + 1 >= best[l]) continue;
            const std::string_view piece = token.substr(bounds[l], bounds[i] - bounds[l]);
            if (Text::trimHorizontal(piece).empty() || !isWholeChord(piece)) continue;
            best[l] = best[i] + 1;
            next[l] = i;
        }
    }
    if (best[0] < 2 || best[0] >= inf) return std::nullopt;
    std::vector<std::string> pieces;
    for (size_t at = 0; at < n; at = next[at]) pieces.emplace_back(token.substr(bounds[at], bounds[next[at]] - bounds[at]));
    return pieces;
}

bool isExtensionFragment(std::string_view token)
{
    return token == "7" || token == "9" || token == "11" || token == "13";
}

// A tail at the very start has nothing to join and stays a token of its own. letterJoined is only
// ever set to true, so the caller must initialise it and can gather it over several rows.
std::vector<std::string> joinChordFragments(const std::vector<std::string>& tokens, bool& letterJoined)
{
    std::vector<std::string> joined;
    for (const std::string& token : tokens) {
        if (joined.empty() || !joinsPrevious(token)) {
            joined.push_back(token);
            continue;
        }
        std::string& last = joined.back();
        // A tail the chord already ends with is taken as a repeat: 'Gm7' followed by '7' stays
        // 'Gm7'.
        if (last.ends_with(token)) continue;
        if (isLetterFragmentOnLetterChord(token, last)) letterJoined = true;
        last += token;
    }
    return joined;
}

std::vector<std::pair<std::string, double>> joinPlacedChordFragments(
    const std::vector<std::pair<std::string, double>>& tokens)
{
    std::vector<std::pair<std::string, double>> joined;
    for (const auto& token : tokens) {
        if (joined.empty() || !joinsPrevious(token.first)) {
            joined.push_back(token);
            continue;
        }
        // The joined chord keeps the x of its first token: 'G' at 10 and 'm7' at 18 give 'Gm7' at
        // 10.
        if (!joined.back().first.ends_with(token.first)) joined.back().first += token.first;
    }
    return joined;
}

}  // namespace selvy::charts
