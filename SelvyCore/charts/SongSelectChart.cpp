/*
 * Turns a chart with chord rows above its lyrics into a ParsedChart whose lyric lines carry the
 * chords in square brackets. parseSongSelect splits the lines at the first section heading: those
 * before it go to readHeader, the rest are sorted one by one into section blocks. Chord rows wait
 * in `pending` until a lyric line takes them through mergeChordLines or flushChordLines writes
 * them out alone. The header has to be read first, since the noise filter compares footer lines
 * with the title.
 */
#include "charts/ChartText.h"

#include "charts/ChordTokens.h"
#include "charts/SectionNames.h"
#include "charts/detail/ChordPlacement.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <algorithm>
#include <functional>

namespace selvy::charts {

namespace {

const Regex& blankRuns()
{
    static const Regex regex("[ \\t]{2,}");
    return regex;
}

std::string tidySpaces(std::string_view text) { return Text::trimHorizontal(blankRuns().replaceAll(text, " ")); }

std::string periodsAsBlanks(std::string_view text)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), '.', ' ');
    return out;
}

// Periods turn into blanks before runs are collapsed, so "G . C" ends as "G C" and not with three
// blanks.
std::string cleaned(std::string_view raw) { return tidySpaces(periodsAsBlanks(raw)); }

bool isSeparator(std::string_view character) { return character == "." || character == " " || character == "\t"; }

/// Reading the lines of one chart: the footer (licence and copyright lines) is where running
/// comma lines are page furniture; in the body they are lyrics.
struct NoiseFilter {
    std::optional<std::string> title;
    bool inFooter = false;

    // Call order matters, as a licence line changes the state for the lines after it: comma lines
    // can be dropped until parseSongSelect meets a heading or chord line and clears `inFooter`.
    bool isNoise(std::string_view raw, const std::string& line)
    {
        static const Regex pageNumber("^\\d{1,3}$");
        if (line.find("CCLI") != std::string::npos || line.starts_with("©")) {
            inFooter = true;
            return true;
        }
        // `line` has lost its periods, so only `raw` tells a bare "4" from a row such as "..4..",
        // which is kept.
        if (pageNumber.matches(line) && raw.find('.') == std::string_view::npos) return true;
        if (!inFooter) return false;
        const size_t commas = static_cast<size_t>(std::count(line.begin(), line.end(), ','));
        if (commas > 2) return true;
        if (commas == 0 || !title || title->empty() || title->size() > line.size()) return false;
        // A searcher that skips ahead: a long title over a long line costs their sum, not product.
        return std::search(line.begin(), line.end(), std::boyer_moore_searcher(title->begin(), title->end())) != line.end();
    }
};

void readHeader(const std::vector<std::string>& header, ParsedChart& chart)
{
    static const Regex tempo("(?<!\\d)(\\d{2,3}) *bpm");
    static const Regex meter("(\\d{1,2}/\\d{1,2})");
    static const Regex bracket("\\[([^\\]]+)\\]");
    static const Regex key("[Kk]ey *(?:of)? *" + keyPatternText());
    for (const std::string& raw : header) {
        const std::string line = Text::trimHorizontal(raw);
        if (line.empty()) continue;
        if (!chart.title) {
            // A line that starts with '[' leaves no title, and the next line is tried. Either way
            // the line is searched for tempo and meter only, not for artist, sections or key.
            std::string candidate = Text::trimHorizontal(std::string_view(line).substr(0, line.find('[')));
            if (!candidate.empty()) chart.title = std::move(candidate);
            if (const auto match = tempo.search(line)) chart.bpm = parseDecimal(Text::trimHorizontal(match->group(1)));
            if (!chart.timeSig)
                if (const auto match = meter.search(line)) chart.timeSig = Text::trimHorizontal(match->group(1));
            continue;
        }
        if (!chart.artist) {
            if (const auto match = bracket.search(line)) {
                std::string candidate = Text::trimHorizontal(match->group(1));
                const std::string lower = Text::lower(candidate);
                if (lower.find("bpm") == std::string::npos && lower.find("number") == std::string::npos &&
                    lower.find("chord") == std::string::npos)
                    chart.artist = std::move(candidate);
            }
        }
        if (std::count(line.begin(), line.end(), ',') >= 2) {
            std::vector<std::string> names;
            size_t start = 0;
            // Two commas make three parts, the last one taken when find returns npos: "V1, V2, V1"
            // gives "Verse 1", "Verse 2", "Verse 1". A later line of this kind replaces the list.
            for (size_t comma = line.find(',');; comma = line.find(',', start)) {
                const std::string_view part =
                    std::string_view(line).substr(start, comma == std::string::npos ? line.npos : comma - start);
                if (std::string name = canonicalSectionName(Text::trimHorizontal(part)); !name.empty())
                    names.push_back(std::move(name));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (!names.empty()) chart.arrangement = std::move(names);
        }
        if (!chart.key)
            if (const auto match = key.search(line)) chart.key = keyAsWritten(match->group(1));
    }
}

// Writes out rows that no lyric line took: "G . | . C" becomes "[G] [C]", and a row of lone bar
// lines adds nothing.
void flushChordLines(std::vector<std::string>& pending, std::vector<SectionBlock>& blocks)
{
    for (const std::string& line : pending) {
        std::string tokens;
        for (const auto& [column, chord] : chordColumns(line)) {
            if (!tokens.empty()) tokens += ' ';
            tokens += "[" + chord + "]";
        }
        if (!tokens.empty()) appendToLastSection(std::move(tokens), blocks);
    }
    pending.clear();
}

}  // namespace

bool isSongSelectHeading(std::string_view text)
{
    // The section word may be followed by a number, a repeat count and a remark in brackets,
    // nothing else: "Break every chain" and "Tag, you're it" are lyrics.
    static const Regex heading(
        "^(Intro|Verse|Chorus|Pre[- ]?Chorus|Prechorus|Bridge|Tag|Outro|Ending|Vamp|Interlude|Inter|Turnaround|Refrain|"
        "Instrumental|Break|Coda|Reprise)\\b\\s*\\d*\\s*(?:[x×]\\s*\\d+|\\d+\\s*[x×])?\\s*(?:\\(.*\\))?\\s*$",
        Regex::Options{true});
    const std::string trimmed = Text::trimHorizontal(text);
    return !trimmed.empty() && Text::graphemeCount(trimmed) <= 24 && trimmed.find(',') == std::string::npos &&
           heading.matches(trimmed);
}

// Splits a row at blanks, tabs and periods and gives each token the column of its first character:
// "G...C" yields G at 0 and C at 4. Columns count graphemes, not bytes, because placeChords uses
// them as indexes into the lyric's graphemes. A lone "|" is dropped.
std::vector<std::pair<size_t, std::string>> chordColumns(std::string_view chordLine)
{
    std::vector<std::pair<size_t, std::string>> columns;
    std::optional<std::pair<size_t, std::string>> open;
    const auto close = [&] {
        if (open && open->second != "|") columns.push_back(std::move(*open));
        open.reset();
    };
    const std::vector<std::string> characters = graphemes(chordLine);
    for (size_t column = 0; column < characters.size(); ++column) {
        if (isSeparator(characters[column])) {
            close();
        } else if (open) {
            open->second += characters[column];
        } else {
            open = std::pair{column, characters[column]};
        }
    }
    close();
    return columns;
}

// A chord over a word goes before that word, one over a gap before the next word: "G...C" over
// "Holy holy" gives "[G]Holy [C]holy". Blanks are collapsed only after placing, since that shifts
// the columns.
std::string mergeChordLines(const std::vector<std::string>& chordLines, std::string_view lyricLine)
{
    std::vector<std::pair<size_t, std::string>> chords;
    for (const std::string& line : chordLines)
        for (auto& chord : chordColumns(line)) chords.push_back(std::move(chord));
    return tidySpaces(periodsAsBlanks(detail::placeChords(graphemes(lyricLine), chords, isSeparator)));
}

ParsedChart parseSongSelect(const std::vector<std::string>& lines)
{
    ParsedChart chart;
    chart.format = ChartFormat::songSelect;
    size_t first = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isSongSelectHeading(Text::trimHorizontal(periodsAsBlanks(lines[i])))) {
            first = i;
            break;
        }
    }
    readHeader(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first)), chart);

    std::vector<SectionBlock> blocks;
    std::vector<std::string> pending;
    NoiseFilter noise{chart.title};
    for (size_t i = first; i < lines.size(); ++i) {
        const std::string& raw = lines[i];
        const std::string line = cleaned(raw);
        // Noise is skipped without a flush, so a chord row still meets its lyric when a page
        // number stands between them.
        if (line.empty() || noise.isNoise(raw, line)) continue;
        if (isSongSelectHeading(line)) {
            noise.inFooter = false;
            flushChordLines(pending, blocks);
            blocks.push_back({canonicalSectionName(line), {}});
        } else if (blocks.empty()) {
            // The noise filter can drop the opening heading, as with "Verse (CCLI)"; lines are
            // then skipped until another heading opens a section.
            continue;
        } else if (line.starts_with('|')) {
            flushChordLines(pending, blocks);
            appendToLastSection(line, blocks);
        } else if (isChordLine(line)) {
            noise.inFooter = false;
            // The raw row is stored, not `line`: cleaning closes up the gaps that hold each chord
            // over its word.
            pending.push_back(raw);
        } else {
            appendToLastSection(mergeChordLines(pending, raw), blocks);
            pending.clear();
        }
    }
    flushChordLines(pending, blocks);
    chart.body = bodyFromSections(blocks);
    // An order written out in the header wins over the order of the sections.
    if (chart.arrangement.empty()) chart.arrangement = arrangementFromSections(blocks);
    return chart;
}

}  // namespace selvy::charts
