#include "charts/ChartProPages.h"

#include "charts/ChartText.h"
#include "charts/ChordTokens.h"
#include "charts/SectionNames.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvy::charts {

namespace {

/// Rows of a chart page are this close; song map rows, set in a looser grid, twice as close.
constexpr double kRowTolerance = 6;
constexpr double kMapRowTolerance = 12;
/// A chord this far left of the letter below it stands over a gap and stays apart from it.
constexpr double kChordOverGap = 8;
/// A song map's note starts this far right of its cell.
constexpr double kNoteOffset = 8;
/// Gutter bins: beyond this many the fragments span far more than any page.
constexpr double kGutterBin = 6;
constexpr double kMostGutterBins = 100'000;

FragRow sortedByX(FragRow row)
{
    std::stable_sort(row.begin(), row.end(), [](const Frag& a, const Frag& b) { return a.x < b.x; });
    return row;
}

const Frag& firstInX(const FragRow& row)
{
    const Frag* first = &row.front();
    for (const Frag& fragment : row)
        if (fragment.x < first->x) first = &fragment;
    return *first;
}

std::string bracketed(const std::vector<PlacedChord>& chords, std::string_view separator)
{
    std::string out;
    for (size_t i = 0; i < chords.size(); ++i) out += (i ? std::string(separator) : std::string()) + "[" + chords[i].first + "]";
    return out;
}

const Regex& bracketPattern()
{
    static const Regex regex("\\[([^\\]]*)\\]");
    return regex;
}


std::string trimmedRowText(const FragRow& row) { return Text::trimHorizontal(rowText(row)); }

/// The song-map survey of the pages: headings, label rows, and lyric rows under chord rows.
struct MapSurvey {
    size_t headings = 0;
    size_t labels = 0;
    size_t lyricsUnderChords = 0;
};

}  // namespace

std::vector<FragRow> groupRows(const std::vector<Frag>& fragments, double tolerance)
{
    std::vector<Frag> ordered(fragments);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Frag& a, const Frag& b) { return a.y > b.y; });
    std::vector<FragRow> rows;
    double mean = 0;
    for (Frag& fragment : ordered) {
        if (!rows.empty() && std::abs(mean - fragment.y) <= tolerance) {
            rows.back().push_back(std::move(fragment));
            const double n = static_cast<double>(rows.back().size());
            mean = (rows.back().back().y + mean * (n - 1)) / n;
            continue;
        }
        mean = fragment.y;
        rows.push_back({std::move(fragment)});
    }
    return rows;
}

std::string rowText(const FragRow& row)
{
    std::vector<std::string> texts;
    for (const Frag& fragment : sortedByX(row)) texts.push_back(fragment.text);
    return Text::join(texts, " ");
}

std::optional<double> findGutter(const std::vector<Frag>& fragments)
{
    if (fragments.empty()) return std::nullopt;
    double left = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    for (const Frag& fragment : fragments) {
        left = std::min(left, fragment.x);
        right = std::max(right, fragment.x + fragment.w);
    }
    const double width = right - left;
    if (!std::isfinite(width) || width <= 200 || width / kGutterBin > kMostGutterBins) return std::nullopt;
    const auto lastBin = static_cast<long>(std::floor(width / kGutterBin));
    // Each fragment counts once in every bin it spans: marked at its ends, summed up after.
    std::vector<long> counts(static_cast<size_t>(lastBin) + 2, 0);
    for (const Frag& fragment : fragments) {
        const double from = std::floor((fragment.x - left) / kGutterBin);
        const double to = std::floor((fragment.x + fragment.w - left) / kGutterBin);
        if (!std::isfinite(from) || !std::isfinite(to)) continue;
        const long first = std::max(0L, static_cast<long>(std::min(from, static_cast<double>(lastBin) + 1)));
        const long last = std::min(lastBin, static_cast<long>(std::max(to, -1.0)));
        if (first > last) continue;
        ++counts[static_cast<size_t>(first)];
        --counts[static_cast<size_t>(last) + 1];
    }
    for (size_t bin = 1; bin < counts.size(); ++bin) counts[bin] += counts[bin - 1];
    counts.pop_back();
    const long peak = *std::max_element(counts.begin(), counts.end());
    const long threshold = peak < 6 ? 1 : peak / 6;
    long bestStart = 0, bestLength = 0, runStart = 0, runLength = 0;
    for (long bin = 0; bin <= lastBin; ++bin) {
        const double edge = left + kGutterBin * static_cast<double>(bin);
        const bool sparse = edge > left + 0.3 * width && edge < left + 0.7 * width && counts[static_cast<size_t>(bin)] <= threshold;
        if (!sparse) {
            runLength = 0;
            continue;
        }
        if (runLength == 0) runStart = bin;
        ++runLength;
        if (runLength > bestLength) {
            bestLength = runLength;
            bestStart = runStart;
        }
    }
    if (bestLength <= 2) return std::nullopt;
    return left + (static_cast<double>(bestLength) * 0.5 + static_cast<double>(bestStart)) * kGutterBin;
}

std::vector<std::vector<Frag>> splitColumns(const std::vector<Frag>& fragments)
{
    const auto gutter = findGutter(fragments);
    if (!gutter) return {fragments};
    std::vector<std::vector<Frag>> columns(2);
    for (const Frag& fragment : fragments) columns[fragment.x < *gutter ? 0 : 1].push_back(fragment);
    return columns;
}

bool isChordRow(const FragRow& row)
{
    bool any = false;
    for (const Frag& fragment : row) {
        for (std::string_view word : splitAtBlanks(fragment.text)) {
            any = true;
            if (!isWholeChord(word) && !isChordFragment(word) && !splitRunTogetherChords(word)) return false;
        }
    }
    return any;
}

std::vector<PlacedChord> placedChords(const FragRow& row)
{
    std::vector<PlacedChord> placed;
    for (const Frag& fragment : sortedByX(row)) {
        // Words of one fragment stand where their first character does, measured as the lyric's
        // characters are (by the font's widths, or the fragment's width shared evenly): chords
        // set apart by blanks in one piece of text keep their columns.
        const std::vector<size_t> bounds = Text::graphemeBoundaries(fragment.text);
        const size_t count = bounds.size() > 1 ? bounds.size() - 1 : 0;
        const bool even = fragment.starts.size() != count;
        const double perCharacter = count > 0 ? fragment.w / static_cast<double>(count) : 0;
        const auto xAt = [&](size_t column) {
            if (even) return fragment.x + static_cast<double>(column) * perCharacter;
            return column < count ? fragment.x + fragment.starts[column] : fragment.x + fragment.w;
        };
        for (std::string_view word : splitAtBlanks(fragment.text)) {
            const auto offset = static_cast<size_t>(word.data() - fragment.text.data());
            const auto column = static_cast<size_t>(std::lower_bound(bounds.begin(), bounds.end(), offset) - bounds.begin());
            const size_t length = graphemes(word).size();
            const double x = xAt(column);
            const double w = even ? static_cast<double>(length) * perCharacter : xAt(column + length) - x;
            if (const auto chords = splitRunTogetherChords(word)) {
                const double n = static_cast<double>(chords->size());
                for (size_t i = 0; i < chords->size(); ++i) placed.emplace_back((*chords)[i], x + static_cast<double>(i) * w / n);
                continue;
            }
            placed.emplace_back(std::string(word), x);
        }
    }
    return joinPlacedChordFragments(placed);
}

std::string mergeChordsIntoLyric(const FragRow& row, const std::vector<PlacedChord>& chords)
{
    struct Character {
        std::string ch;
        double x = 0;
        double end = 0;  ///< where the next character of its fragment starts, or the fragment ends
        bool isSpace = false;
    };
    std::vector<Character> characters;
    bool first = true;
    for (const Frag& fragment : sortedByX(row)) {
        if (!first) characters.push_back({" ", fragment.x - 0.1, fragment.x, true});
        first = false;
        // Each character where the font set it, or at its even share of the fragment's width.
        const std::vector<std::string> letters = graphemes(fragment.text);
        const std::vector<double> xs = characterXs(fragment);
        const size_t n = std::min(letters.size(), xs.size());
        for (size_t j = 0; j < n; ++j)
            characters.push_back({letters[j], xs[j], j + 1 < n ? xs[j + 1] : fragment.x + fragment.w, letters[j] == " "});
    }
    std::vector<PlacedChord> ordered(chords);
    std::stable_sort(ordered.begin(), ordered.end(), [](const PlacedChord& a, const PlacedChord& b) { return a.second < b.second; });
    if (characters.empty()) return bracketed(ordered, " ");

    // The letters by x (of equal x the first in the line first), searched for the one nearest
    // each chord; of equal distances the first in the line wins.
    std::vector<std::pair<double, size_t>> letters;
    for (size_t i = 0; i < characters.size(); ++i)
        if (!characters[i].isSpace) letters.emplace_back(characters[i].x, i);
    std::sort(letters.begin(), letters.end());
    const auto nearestLetter = [&](double x) -> size_t {
        if (letters.empty() || std::isnan(x)) return 0;
        const auto above = std::lower_bound(letters.begin(), letters.end(), std::pair{x, size_t{0}});
        std::optional<std::pair<double, size_t>> best;
        const auto consider = [&](const std::pair<double, size_t>& letter) {
            const double distance = std::abs(letter.first - x);
            if (!best || distance < best->first || (distance == best->first && letter.second < best->second))
                best = std::pair{distance, letter.second};
        };
        if (above != letters.end()) consider(*above);
        if (above != letters.begin()) {
            // The first letter at the largest x below.
            consider(*std::lower_bound(letters.begin(), above, std::pair{std::prev(above)->first, size_t{0}}));
        }
        return best ? best->second : letters.front().second;
    };
    // The first letter of the next word after each letter that ends a word.
    std::vector<std::optional<size_t>> wordAfter(characters.size());
    std::optional<size_t> letterAhead;
    for (size_t i = characters.size(); i-- > 0;) {
        if (i + 1 < characters.size() && characters[i + 1].isSpace) wordAfter[i] = letterAhead;
        if (!characters[i].isSpace) letterAhead = i;
    }
    // A chord that stands past the end of a word, over the gap before the next (a blank drawn or
    // left as space, as monospaced charts set a chord one column early), belongs to the next word.
    const auto targetOf = [&](double x) -> size_t {
        if (std::isnan(x)) return nearestLetter(x);
        const auto after = std::upper_bound(letters.begin(), letters.end(), std::pair{x, std::numeric_limits<size_t>::max()});
        if (after != letters.begin()) {
            const Character& before = characters[std::prev(after)->second];
            const std::optional<size_t> next = wordAfter[std::prev(after)->second];
            if (next && x >= before.end - 0.25 * (before.end - before.x) && x < characters[*next].x) return *next;
        }
        return nearestLetter(x);
    };

    std::vector<std::string> insertions(characters.size() + 1);
    for (const PlacedChord& chord : ordered) {
        const size_t target = targetOf(chord.second);
        insertions[target] += "[" + chord.first + "]";
        if (characters[target].x - chord.second > kChordOverGap) insertions[target] += " ";
    }
    std::string line;
    for (size_t i = 0; i < characters.size(); ++i) line += insertions[i] + characters[i].ch;
    return line + insertions.back();
}

void flushPlacedChords(std::vector<PlacedChord>& pending, std::vector<std::string>& output)
{
    if (pending.empty()) return;
    output.push_back(bracketed(pending, " "));
    pending.clear();
}

AssembledChart assembleLines(const std::vector<std::vector<Frag>>& pages)
{
    std::vector<std::string> output;
    AssembledChart chart;
    for (size_t pageIndex = 0; pageIndex < pages.size(); ++pageIndex) {
        std::vector<Frag> kept;
        for (FragRow& row : groupRows(pages[pageIndex], kRowTolerance)) {
            if (isChartProBoilerplate(trimmedRowText(row))) continue;
            for (Frag& fragment : row) kept.push_back(std::move(fragment));
        }
        if (pageIndex == 0) {
            // Title, artist and the key line above the first heading of the chart are no part
            // of its body.
            std::optional<double> highest;
            for (const std::vector<Frag>& column : splitColumns(kept)) {
                for (const FragRow& row : groupRows(column, kRowTolerance)) {
                    if (!chartProHeading(trimmedRowText(row))) continue;
                    for (const Frag& fragment : row) highest = std::max(highest.value_or(fragment.y), fragment.y);
                }
            }
            if (highest)
                std::erase_if(kept, [&](const Frag& fragment) { return fragment.y > *highest + 1; });
        }
        for (const std::vector<Frag>& column : splitColumns(kept)) {
            std::vector<PlacedChord> pending;
            bool chordsPending = false;
            bool afterHeading = false;
            for (const FragRow& row : groupRows(column, kRowTolerance)) {
                const std::string text = rowText(row);
                const std::string trimmed = Text::trimHorizontal(text);
                if (auto heading = chartProHeading(trimmed)) {
                    flushPlacedChords(pending, output);
                    output.push_back("{" + *heading + "}");
                    chart.cues.push_back({std::move(*heading), ""});
                    afterHeading = true;
                    chordsPending = false;
                    continue;
                }
                if (isChartProBoilerplate(trimmed)) continue;
                if (isChordRow(row)) {
                    // A chord row that found no lyric row below it is a line of its own.
                    if (chordsPending) flushPlacedChords(pending, output);
                    for (PlacedChord& chord : placedChords(row)) pending.push_back(std::move(chord));
                    chordsPending = true;
                    afterHeading = false;
                    continue;
                }
                if (readsAsPerformanceNote(trimmed, afterHeading, chordsPending)) {
                    // A note between a chord row and its lyric row leaves them together.
                    if (!chart.cues.empty()) {
                        std::string& note = chart.cues.back().note;
                        note += (note.empty() ? "" : "; ") + text;
                    }
                    continue;
                }
                output.push_back(mergeChordsIntoLyric(row, pending));
                pending.clear();
                chordsPending = false;
                afterHeading = false;
            }
            flushPlacedChords(pending, output);
        }
    }
    chart.body = Text::join(output, "\n");
    return chart;
}

const std::set<std::string, std::less<>>& sectionAbbreviations()
{
    static const std::set<std::string, std::less<>> abbreviations = {"I",   "V",     "C",    "PC", "B",    "RF",
                                                                     "REF", "TG",    "T",    "E",  "O",    "INT",
                                                                     "INTER", "INST", "VP",   "VAMP", "TA", "PRE"};
    return abbreviations;
}

std::optional<std::string> songMapLabel(std::string_view text)
{
    static const Regex cell("^([A-Za-z]{1,4})\\d*$");
    const std::string trimmed = Text::trimWhitespace(text);
    const auto match = cell.search(trimmed);
    if (!match) return std::nullopt;
    if (!sectionAbbreviations().contains(Text::upper(match->group(1)))) return std::nullopt;
    return canonicalSectionName(trimmed);
}

namespace {

/// True for a row that opens with a map cell and goes on with a note in sentence case ('V2' then
/// 'Breakdown'): a map row, even when its note is a section word. Chart Pro prints its headings in
/// capitals ('BREAKDOWN'), so a row whose words after the cell are all capitals stays a heading.
bool isCellWithNote(const FragRow& row)
{
    const Frag& cell = firstInX(row);
    if (!songMapLabel(cell.text)) return false;
    bool lowercase = false;
    for (const Frag& fragment : row) {
        if (fragment.x <= cell.x + kNoteOffset) continue;
        for (char32_t c : Text::codePoints(fragment.text)) lowercase = lowercase || Text::isLowercase(c);
    }
    return lowercase;
}

}  // namespace

std::optional<std::vector<ChartSectionCue>> readSongMap(const std::vector<std::vector<Frag>>& pages)
{
    if (pages.empty()) return std::nullopt;
    std::vector<std::vector<FragRow>> columns;
    MapSurvey survey;
    for (const std::vector<Frag>& page : pages) {
        for (const std::vector<Frag>& column : splitColumns(page)) {
            columns.push_back(groupRows(column, kMapRowTolerance));
            for (const FragRow& row : columns.back()) {
                if (chartProHeading(trimmedRowText(row)) && !isCellWithNote(row)) ++survey.headings;
                if (songMapLabel(firstInX(row).text)) ++survey.labels;
            }
            // A map holds cells and notes only. Rows of words right under rows of chords, on
            // the chart's own line spacing, are sung lines: such pages are a chart whose
            // lyrics must not be lost, even when its chord rows start with 'C' or 'B'.
            const std::vector<FragRow> lines = groupRows(column, kRowTolerance);
            for (size_t i = 1; i < lines.size(); ++i) {
                const std::string text = trimmedRowText(lines[i]);
                if (!text.empty() && isChordRow(lines[i - 1]) && !isChordRow(lines[i]) &&
                    !songMapLabel(firstInX(lines[i]).text) && !isChartProBoilerplate(text))
                    ++survey.lyricsUnderChords;
            }
        }
    }
    if (survey.headings > 0 || survey.labels < 4 || survey.lyricsUnderChords >= 2) return std::nullopt;

    std::vector<ChartSectionCue> cues;
    for (const std::vector<FragRow>& rows : columns) {
        for (const FragRow& row : rows) {
            const Frag& cell = firstInX(row);
            auto label = songMapLabel(cell.text);
            if (!label) continue;
            std::vector<std::string> note;
            for (const Frag& fragment : sortedByX(row))
                if (fragment.x > cell.x + kNoteOffset) note.push_back(fragment.text);
            cues.push_back({std::move(*label), Text::join(note, " ")});
        }
    }
    if (cues.empty()) return std::nullopt;
    return cues;
}

std::string cleanChordTokens(std::string_view body)
{
    const std::vector<std::string_view> lines = splitAtLineFeeds(body);
    size_t tokens = 0, numbers = 0;
    for (std::string_view line : lines) {
        if (line.starts_with('{')) continue;
        for (const Regex::Match& match : bracketPattern().searchAll(line)) {
            ++tokens;
            if (startsWithDigit(Text::trimWhitespace(match.group(1)))) ++numbers;
        }
    }
    const bool numberChart = numbers >= 6 && static_cast<double>(numbers) / static_cast<double>(std::max<size_t>(tokens, 1)) >= 0.4;

    std::vector<std::string> kept;
    for (std::string_view line : lines) {
        if (line.starts_with('{')) {
            kept.emplace_back(line);
            continue;
        }
        std::string rebuilt;
        size_t at = 0;
        for (const Regex::Match& match : bracketPattern().searchAll(line)) {
            rebuilt += line.substr(at, match.start - at);
            const std::string token = Text::trimWhitespace(match.group(1));
            if (!token.empty() && isWholeChord(token) && (numberChart || !startsWithDigit(token)))
                rebuilt += line.substr(match.start, match.end - match.start);
            at = match.end;
        }
        rebuilt += line.substr(at);
        if (!Text::trimWhitespace(rebuilt).empty() || Text::trimWhitespace(line).empty()) kept.push_back(std::move(rebuilt));
    }
    return Text::join(kept, "\n");
}

std::vector<std::string> chordWarnings(std::string_view body)
{
    std::vector<std::string> warnings;
    std::set<std::string, std::less<>> warned;
    for (std::string_view line : splitAtLineFeeds(body)) {
        if (line.starts_with('{')) continue;
        for (const Regex::Match& match : bracketPattern().searchAll(line)) {
            const std::string token = Text::trimWhitespace(match.group(1));
            if (token.empty() || warned.contains(token)) continue;
            const std::vector<std::string> letters = graphemes(token);
            bool strayOne = false;
            if (letters.size() >= 2 && letters.back() == "1") {
                const std::string& beforeLast = letters[letters.size() - 2];
                const std::string rest = Text::trimWhitespace(std::string_view(token).substr(0, token.size() - 1));
                strayOne = !startsWithDigit(beforeLast) && beforeLast != "/" && !rest.empty() && isWholeChord(rest);
            }
            if (isWholeChord(token) && !strayOne) continue;
            warned.insert(token);
            const std::string trimmed = Text::trimWhitespace(line);
            const std::vector<std::string> characters = graphemes(trimmed);
            std::string excerpt;
            for (size_t i = 0; i < characters.size() && i < 44; ++i) excerpt += characters[i];
            if (characters.size() >= 45) excerpt += "…";
            warnings.push_back("Check chord [" + token + "]: “" + excerpt + "”");
        }
    }
    return warnings;
}

}  // namespace selvy::charts
