/*
 * Turns the extracted text lines of a chart into a ParsedChart, working without any positions on
 * the page. parseChartPro drives it: it searches the whole text for key, tempo and meter, takes
 * title and artist from the top, then walks the lines once, trying each as boilerplate, heading,
 * chord fragments, chords, note and at last lyric. Chords wait in a pending list until a lyric, a
 * heading or the end of the text takes them. The tests for headings, boilerplate and notes also
 * serve the page reader, so a change to them shifts both readings.
 */
#include "charts/ChartText.h"

#include "charts/ChordTokens.h"
#include "charts/SectionNames.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <algorithm>
#include <array>

namespace selvy::charts {

namespace {

// Compared with a whole lowered line, so entries must be in lower case. The array size must match
// the list: a larger one leaves empty entries, which an empty line would equal.
constexpr std::array<std::string_view, 11> kNotePhrases{
    "piano line", "synth bass in", "drums in",          "softly",  "tom groove",  "breakdown",
    "full groove", "all in",       "build with energy", "cymbals", "half groove",
};

/// Notes recognised only by their shape (a line right under a heading, one ending " in",
/// starting "build" or holding "groove") are short; a longer line there is a lyric.
constexpr size_t kMostWordsOfLooseNote = 4;

// Shape alone is weak evidence: a lyric such as "Let me in" passes too, so readsAsPerformanceNote
// also asks for few words and no pending chords.
bool isLooseNote(std::string_view line)
{
    const std::string lower = Text::lower(line);
    return lower.ends_with(" in") || lower.starts_with("build") || lower.find("groove") != std::string::npos;
}

const Regex& headingPattern()
{
    // Group 1 is the section word with its number, group 3 a repeat count, group 4 what follows.
    // The lookahead keeps a repeat out of the name: "CHORUS 2x" gives "CHORUS" and " 2x". The
    // group numbers hold only while sectionWordPattern() adds no capturing group of its own.
    static const Regex regex("^(?:[A-Za-z]{1,3} +)?(?:[A-Za-z]{1,2}\\d? *)?(" + sectionWordPattern() +
                                 "( +\\d+(?! *[xX×]))?)( +\\d+ *[xX×]| +[xX×] *\\d+)?(.*)$",
                             Regex::Options{true});
    return regex;
}

bool hasLowercase(std::string_view text)
{
    const std::u32string points = Text::codePoints(text);
    return std::any_of(points.begin(), points.end(), [](char32_t c) { return Text::isLowercase(c); });
}

}  // namespace

// Expects a trimmed line, since the writers pattern is anchored at its start; the other tests
// match anywhere in the line.
bool isChartProMarker(std::string_view trimmedLine)
{
    static const Regex pageMarker("\\b(?:Page|Página|Pagina|Pág\\.?|Seite|Pagina)\\s*:?\\s*\\d+\\s*/\\s*\\d+");
    static const Regex writers("^(?:Writers|As recorded by|Compositores|Compositor|Autores|Escrito por)\\s*:");
    static const Regex recorded(
        "(?:Según lo registrado por|Como (?:lo )?grabó|Como grabado por|Tel qu'enregistré par|Como gravado por)\\s*:");
    const auto contains = [&](std::string_view needle) { return trimmedLine.find(needle) != std::string_view::npos; };
    return contains("mtID:") || contains(kChartProVendorAddress) || contains(kSecondVendorAddress) ||
           pageMarker.matches(trimmedLine) || writers.matches(trimmedLine) || recorded.matches(trimmedLine);
}

// Adds to the markers the line that holds a key label and, further on, a tempo label; a key label
// alone is not enough.
bool isChartProBoilerplate(std::string_view trimmedLine)
{
    static const Regex header("(?:Key|Tono|Tonalidad|Clave|Tonalité|Tom)\\s*:\\s*.+Tempo\\s*:");
    return isChartProMarker(trimmedLine) || header.matches(trimmedLine);
}

std::optional<std::string> chartProHeading(std::string_view line)
{
    const std::string trimmed = Text::trimHorizontal(line);
    const auto match = headingPattern().search(trimmed);
    if (!match || !(*match)[1]) return std::nullopt;
    // Chart Pro prints headings in capitals and may follow them with a remark; a line written
    // in lower case that goes on after the section word is a lyric ("A chorus of angels").
    const std::string rest = Text::trimHorizontal(match->group(4));
    // A remark in parentheses is let through in lower case too: "Chorus (softly)" remains a
    // heading.
    if (!rest.empty() && hasLowercase(match->group(1)) && !rest.starts_with('(')) return std::nullopt;
    std::string name = canonicalSectionName(match->group(1));
    if (name.empty()) return std::nullopt;
    return name;
}

// Reads a line of at least three section abbreviations, each of one to three letters with an
// optional digit. One word that does not fit rejects the whole line.
std::optional<std::vector<std::string>> chartProArrangement(std::string_view line)
{
    static const Regex token("^([A-Za-z]{1,3})(\\d?)$");
    const auto tokens = splitAtBlanks(line);
    if (tokens.size() < 3) return std::nullopt;
    std::vector<std::string> names;
    for (std::string_view word : tokens) {
        const auto match = token.search(word);
        if (!match) return std::nullopt;
        // Every token must stand for a section: a chord line "G C D" is no arrangement.
        if (!expandSectionAbbreviation(match->group(1), match->group(2))) return std::nullopt;
        if (std::string name = canonicalSectionName(word); !name.empty()) names.push_back(std::move(name));
    }
    // Words without a canonical name were dropped above, so the minimum of three is tested again
    // on what is left.
    if (names.size() < 3) return std::nullopt;
    return names;
}

bool isPerformanceNote(std::string_view line)
{
    const std::string lower = Text::lower(line);
    if (std::find(kNotePhrases.begin(), kNotePhrases.end(), lower) != kNotePhrases.end()) return true;
    return lower.find(": 2nd half") != std::string::npos;
}

// A known phrase is a note even with chords pending or right after a lyric; the limits below bind
// only the looser guesses.
bool readsAsPerformanceNote(std::string_view line, bool afterHeading, bool chordsPending)
{
    if (isPerformanceNote(line)) return true;
    // A line with chords above it is sung; so is a long one. Only short lines without chords
    // are read as notes by their position or shape.
    return !chordsPending && splitAtBlanks(line).size() <= kMostWordsOfLooseNote && (afterHeading || isLooseNote(line));
}

// Lists the first six notes and marks the rest with "…", while the count covers them all.
// parsePDFDocument removes this warning by its first word, "Skipped", so the two must change
// together.
std::string skippedNotesWarning(const std::vector<std::string>& notes)
{
    if (notes.empty()) return {};
    const std::vector<std::string> shown(notes.begin(), notes.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(6, notes.size())));
    return "Skipped " + std::to_string(notes.size()) + " performance note(s): " + Text::join(shown, ", ") +
           (notes.size() > 6 ? "…" : "");
}

ParsedChart parseChartPro(const std::vector<std::string>& lines)
{
    static const Regex keyPattern("(?:Key|Tono|Tonalidad|Clave|Tonalité|Tom): *" + keyPatternText());
    static const Regex tempoPattern("(?:Tempo|Tiempo): *(\\d{2,3})");
    static const Regex meterPattern("(?:Time|Compás|Compas|Mesure|Compasso): *(\\d{1,2}/\\d{1,2})");

    ParsedChart chart;
    chart.format = ChartFormat::chartPro;
    // The first match in the whole text wins. The tempo and meter patterns allow only spaces after
    // the label, so a value on the next line is not found.
    const std::string text = Text::join(lines, "\n");
    if (const auto match = keyPattern.search(text)) chart.key = keyAsWritten(match->group(1));
    if (const auto match = tempoPattern.search(text)) chart.bpm = parseDecimal(Text::trimHorizontal(match->group(1)));
    if (const auto match = meterPattern.search(text)) chart.timeSig = Text::trimHorizontal(match->group(1));
    for (const std::string& line : lines) {
        std::string trimmed = Text::trimHorizontal(line);
        if (trimmed.empty()) continue;
        if (!chart.title)
            chart.title = std::move(trimmed);
        else {
            chart.artist = std::move(trimmed);
            break;
        }
    }

    std::vector<SectionBlock> blocks;
    std::vector<std::string> pending;
    std::vector<std::string> notes;
    std::vector<std::string> arrangement;
    bool afterHeading = true;
    bool letterJoined = false;
    for (const std::string& line : lines) {
        const std::string t = Text::trimHorizontal(line);
        if (t.empty() || isChartProBoilerplate(t)) continue;
        if (auto heading = chartProHeading(t)) {
            // Flushed before the new block is added, while the section these chords stood in is
            // still the last one.
            flushChordTokens(pending, blocks);
            blocks.push_back({std::move(*heading), {}});
            afterHeading = true;
            continue;
        }
        // Above the first heading only an arrangement is picked up, the first one found; other
        // lines there stay out of the body. Past this point a last section exists to append to.
        if (blocks.empty()) {
            if (arrangement.empty())
                if (auto names = chartProArrangement(t)) arrangement = std::move(*names);
            continue;
        }
        const auto words = splitAtBlanks(t);
        std::vector<std::string> tokens(words.begin(), words.end());
        // A line of nothing but fragments continues the last pending chord: with "C" pending, the
        // fragments "sus" and "4" would make "Csus4". Tested before isChordLine, so a line passing
        // both extends that chord instead of adding new ones.
        if (!tokens.empty() && !pending.empty() &&
            std::all_of(tokens.begin(), tokens.end(), [](const std::string& token) { return isChordFragment(token); })) {
            for (const std::string& token : tokens) pending.back() += token;
            afterHeading = false;
            continue;
        }
        if (isChordLine(t)) {
            for (std::string& chord : joinChordFragments(tokens, letterJoined)) pending.push_back(std::move(chord));
            afterHeading = false;
            continue;
        }
        if (readsAsPerformanceNote(t, afterHeading, !pending.empty())) {
            // Leaves afterHeading and pending as they are: several short notes may follow one
            // heading, and a known phrase between chords and their lyric does not part them.
            notes.push_back(t);
            continue;
        }
        // Without positions all waiting chords go in front of the lyric: "G" and "C" above
        // "Amazing grace" give "[G][C]Amazing grace".
        std::string lyric;
        for (const std::string& chord : pending) lyric += "[" + chord + "]";
        pending.clear();
        appendToLastSection(lyric + t, blocks);
        afterHeading = false;
    }
    // Chords after the last lyric have no later line to take them.
    flushChordTokens(pending, blocks);
    chart.body = bodyFromSections(blocks);
    // A printed arrangement takes precedence over the order of the sections found.
    chart.arrangement = arrangement.empty() ? arrangementFromSections(blocks) : std::move(arrangement);
    if (!notes.empty()) chart.warnings.push_back(skippedNotesWarning(notes));
    if (letterJoined) chart.warnings.emplace_back(kLetterChordWarning);
    return chart;
}

}  // namespace selvy::charts
