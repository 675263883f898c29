#include "charts/ChartText.h"

#include "charts/ChordTokens.h"
#include "charts/SectionNames.h"
#include "charts/detail/ChordPlacement.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <algorithm>

namespace selvy::charts {

namespace {

/// The longest heading line: a section word with a qualifier or two, a number, a repeat count
/// and a short remark. Longer lines are lyrics.
constexpr size_t kLongestHeading = 32;

/// Repeat dots, beat slashes and bar repeats a chord row may be drawn with; they carry no chord.
bool isBarFurniture(std::string_view token)
{
    static const Regex furniture("^(?::+|/+|-+|%)$");
    return furniture.matches(token);
}

/// "x2", "2x", "(x2)", "×3": how often a row is played.
bool isRepeatMark(std::string_view token)
{
    static const Regex repeat("^\\(?(?:[xX×] *\\d+|\\d+ *[xX×])\\)?$");
    return repeat.matches(token);
}

/// The chords of a chord row with the column each starts at; bar lines, beat slashes and
/// repeat marks left out. `marks` receives the repeat marks.
std::vector<std::pair<size_t, std::string>> rowChords(std::string_view row, std::vector<std::string>* marks = nullptr)
{
    std::vector<std::pair<size_t, std::string>> chords;
    for (auto& [column, token] : chordColumns(row)) {
        if (isBarFurniture(token)) continue;
        if (isRepeatMark(token)) {
            if (marks) marks->push_back(token);
            continue;
        }
        chords.emplace_back(column, std::move(token));
    }
    return chords;
}

/// True for a row of chords only: at least one chord, besides bar lines, beat slashes and
/// repeat marks.
/// The row with its bar lines blanked, so that a chord touching one ("|G", "G|") reads as a
/// chord and every chord keeps its column.
std::string barsApart(std::string_view row)
{
    std::string out(row);
    std::replace(out.begin(), out.end(), '|', ' ');
    return out;
}

bool isChordRow(std::string_view line)
{
    std::vector<std::string_view> words;
    const std::string blanked = barsApart(line);
    for (std::string_view word : splitAtBlanks(blanked))
        if (!isBarFurniture(word) && !isRepeatMark(word)) words.push_back(word);
    if (words.empty()) return false;
    return std::all_of(words.begin(), words.end(), [](std::string_view word) { return isWholeChord(word) || isChordFragment(word); });
}

std::string tidyBlanks(std::string_view text)
{
    static const Regex runs("[ \\t]{2,}");
    return Text::trimHorizontal(runs.replaceAll(text, " "));
}

/// The lyric line with the chords of the rows above it placed before the words under them.
/// Unlike a SongSelect chart's, the lyric keeps its full stops.
std::string mergeRows(const std::vector<std::string>& rows, std::string_view lyric)
{
    std::vector<std::pair<size_t, std::string>> chords;
    for (const std::string& row : rows)
        for (auto& chord : rowChords(row)) chords.push_back(std::move(chord));
    const auto isBlank = [](std::string_view c) { return c == " " || c == "\t"; };
    return tidyBlanks(detail::placeChords(graphemes(lyric), chords, isBlank));
}

/// Chord rows no lyric followed: "[G] [C] [D] [G]", a repeat mark after them as written.
void flushRows(std::vector<std::string>& rows, std::vector<SectionBlock>& blocks)
{
    for (const std::string& row : rows) {
        std::vector<std::string> marks;
        std::vector<std::string> words;
        for (const auto& [column, chord] : rowChords(row, &marks)) words.push_back("[" + chord + "]");
        words.insert(words.end(), marks.begin(), marks.end());
        if (!words.empty()) appendToLastSection(Text::join(words, " "), blocks);
    }
    rows.clear();
}

/// A heading on its own: the SongSelect and Chart Pro forms ('Verse 2', 'Chorus x2', 'V1 Verse
/// 1', 'Bridge (softly)'), a section word after a capitalised qualifier or two ('Final Chorus',
/// 'Last Chorus 2'), any of them in square brackets or ending in a colon.
std::optional<std::string> plainHeading(std::string_view text)
{
    static const Regex qualified("^(?:[A-Z][\\p{L}'’]* +){1,2}(?i:" + sectionWordPattern() +
                                 ")(?: +\\d+)?(?: *[xX×] *\\d+| +\\d+ *[xX×])?(?: *\\([^)]*\\))?$");
    std::string line = Text::trimHorizontal(text);
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') line = Text::trimHorizontal(std::string_view(line).substr(1, line.size() - 2));
    if (line.ends_with(':')) line = Text::trimHorizontal(std::string_view(line).substr(0, line.size() - 1));
    if (line.empty() || Text::graphemeCount(line) > kLongestHeading || line.find(',') != std::string::npos || isChordRow(line))
        return std::nullopt;
    if (isSongSelectHeading(line) || qualified.matches(line)) {
        std::string name = canonicalSectionName(line);
        if (!name.empty()) return name;
    }
    return chartProHeading(line);
}

}  // namespace

std::optional<TextChartHeading> textChartHeading(std::string_view line)
{
    const std::string trimmed = Text::trimHorizontal(line);
    if (auto name = plainHeading(trimmed)) return TextChartHeading{std::move(*name), {}};
    // A heading with the chords it plays on the same line: "Intro: G C D G", "Intro | G | C |".
    for (const char mark : {':', '|'}) {
        const size_t at = trimmed.find(mark);
        if (at == std::string::npos || at == 0) continue;
        const std::string rest = Text::trimHorizontal(std::string_view(trimmed).substr(mark == ':' ? at + 1 : at));
        if (rest.empty() || !isChordRow(barsApart(rest))) continue;
        if (auto name = plainHeading(std::string_view(trimmed).substr(0, at))) return TextChartHeading{std::move(*name), barsApart(rest)};
    }
    return std::nullopt;
}

void readTextChartHeader(const std::vector<std::string>& header, ParsedChart& chart)
{
    static const std::string keyLabels = "(?:[Kk]ey|KEY|Tono|Tonalidad|Clave|Tonalité|Tom)";
    static const Regex key("\\b" + keyLabels + "\\b *(?:of *)?[:\\-]? *" + keyPatternText() + "(?!\\p{L})");
    static const Regex labelledTempo("\\b(?:[Tt]empo|TEMPO|Tiempo|BPM|[Bb]pm)\\b *[:\\-]? *(\\d{2,3})(?!\\d)");
    static const Regex tempoWithUnit("(?<!\\d)(\\d{2,3}) *(?:[Bb][Pp][Mm])\\b");
    static const Regex labelledMeter("\\b(?:[Tt]ime [Ss]ignature|[Tt]ime|TIME|[Mm]eter|Compás|Compas|Mesure|Compasso)\\b *[:\\-]? *(\\d{1,2}/\\d{1,2})");
    static const Regex bareMeter("(?<![\\d/])(\\d{1,2}/\\d{1,2})(?![\\d/])");
    static const Regex labelLine("^[\\p{L} ]{2,24}:");
    static const Regex byline("^(?:[Bb]y|BY) +(.+)$");
    static const Regex titleLabel("^(?:[Tt]itle|TITLE|[Ss]ong|SONG|Título|Titre) *: *(.+)$");
    static const Regex artistLabel("^(?:[Aa]rtist|ARTIST|[Bb]y|BY|Artista|Artiste) *: *(.+)$");
    for (const std::string& raw : header) {
        const std::string line = Text::trimHorizontal(raw);
        if (line.empty() || isChordRow(line)) continue;
        if (line.find('|') != std::string::npos) {
            parseHeaderLine(line, chart);
            continue;
        }
        if (const auto match = titleLabel.search(line)) {
            if (!chart.title) chart.title = Text::trimHorizontal(match->group(1));
            continue;
        }
        if (const auto match = artistLabel.search(line)) {
            if (!chart.artist) chart.artist = Text::trimHorizontal(match->group(1));
            continue;
        }
        bool labelled = labelLine.matches(line) || Text::lower(line).find("bpm") != std::string::npos;
        if (const auto match = key.search(line)) {
            labelled = true;
            if (!chart.key) chart.key = keyAsWritten(match->group(1));
        }
        const auto tempo = labelledTempo.search(line);
        if (const auto match = tempo ? tempo : tempoWithUnit.search(line)) {
            labelled = true;
            if (!chart.bpm) chart.bpm = parseDecimal(match->group(1));
        }
        if (const auto match = labelledMeter.search(line)) {
            labelled = true;
            if (!chart.timeSig) chart.timeSig = match->group(1);
        } else if (const auto bare = bareMeter.search(line); bare && labelled && !chart.timeSig) {
            // "Key: G   Tempo: 72   4/4": a meter among the song's labels needs none of its own.
            chart.timeSig = bare->group(1);
        }
        if (labelled) continue;
        // The first two lines that are no label lines name the song and who sings it.
        if (!chart.title) {
            chart.title = line;
        } else if (!chart.artist) {
            const auto match = byline.search(line);
            chart.artist = match ? Text::trimHorizontal(match->group(1)) : line;
        }
    }
}

ParsedChart parseTextChart(const std::vector<std::string>& lines)
{
    ParsedChart chart;
    chart.format = ChartFormat::unknown;
    size_t first = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (textChartHeading(lines[i])) {
            first = i;
            break;
        }
    readTextChartHeader(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first)), chart);

    std::vector<SectionBlock> blocks;
    std::vector<std::string> rows;
    for (size_t i = first; i < lines.size(); ++i) {
        const std::string& raw = lines[i];
        if (Text::trimHorizontal(raw).empty()) continue;
        if (std::optional<TextChartHeading> heading = textChartHeading(raw)) {
            flushRows(rows, blocks);
            blocks.push_back({std::move(heading->name), {}});
            if (!heading->chords.empty()) {
                rows.push_back(std::move(heading->chords));
                flushRows(rows, blocks);
            }
        } else if (isChordRow(raw)) {
            rows.push_back(barsApart(raw));
        } else {
            appendToLastSection(mergeRows(rows, raw), blocks);
            rows.clear();
        }
    }
    flushRows(rows, blocks);
    chart.body = bodyFromSections(blocks);
    chart.arrangement = arrangementFromSections(blocks);
    return chart;
}

}  // namespace selvy::charts
