/*
 * Turns raw chart text into a parsed chart in three steps: line ends are unified, the lines are
 * handed to the layout detection, and the reader for that layout runs over them. The rest is
 * string handling with no changing state. The splitters return views into the caller's text, so
 * that text must outlive them, while the functions that return strings own their result.
 */
#include "charts/ChartText.h"

#include "foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace selvy::charts {

bool isBraceHeading(std::string_view trimmedLine)
{
    // The count rules out '{}', which passes both end checks but names no section.
    return trimmedLine.starts_with('{') && trimmedLine.ends_with('}') && Text::graphemeCount(trimmedLine) >= 3;
}

std::vector<std::string_view> splitAtBlanks(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t start = 0;
    // The index runs one past the last character, so the end of the text closes a word as a blank
    // does; runs of blanks give no empty words.
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != ' ' && text[at] != '\t') continue;
        if (at > start) words.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return words;
}

std::vector<std::string_view> splitAtLineFeeds(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> graphemes(std::string_view text)
{
    const std::vector<size_t> bounds = Text::graphemeBoundaries(text);
    std::vector<std::string> characters;
    characters.reserve(bounds.size());
    for (size_t i = 0; i + 1 < bounds.size(); ++i) characters.emplace_back(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
    return characters;
}

bool startsWithDigit(std::string_view text)
{
    // Four bytes hold the longest UTF-8 character, so a long line is not decoded just to look at
    // its start.
    const std::u32string points = Text::codePoints(text.substr(0, std::min<size_t>(text.size(), 4)));
    return !points.empty() && Text::isDigit(points.front());
}

std::optional<double> parseDecimal(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character it can't use, so the end check is what
    // rejects '72 bpm'; it also accepts 'inf' and 'nan', which the finite check drops.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

const std::string& keyPatternText()
{
    // Blanks are allowed only before ♯ and ♭, so in 'A bright' the key stays 'A' and the 'b' is
    // not taken as a flat.
    static const std::string pattern = "([A-G](?:[#b]| *[♯♭])?(?:maj|min|m)?)";
    return pattern;
}

std::string keyAsWritten(std::string_view captured)
{
    std::string key;
    for (size_t at = 0; at < captured.size(); ++at) {
        const std::string_view rest = captured.substr(at);
        if (rest.starts_with("♯") || rest.starts_with("♭")) {
            key += rest.starts_with("♯") ? '#' : 'b';
            // Both signs take three bytes in UTF-8; the loop's own step covers the last one.
            at += std::string_view("♯").size() - 1;
        } else if (captured[at] != ' ') {
            key += captured[at];
        }
    }
    return key;
}

std::vector<std::string> chartLines(std::string_view text)
{
    std::string normalized;
    normalized.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            normalized += text[i];
            continue;
        }
        normalized += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    std::vector<std::string> lines;
    // The lines are copied because the views point into a local string.
    for (std::string_view line : splitAtLineFeeds(normalized)) lines.emplace_back(line);
    return lines;
}

ParsedChart parseLines(const std::vector<std::string>& lines)
{
    switch (detectFormat(lines)) {
    case ChartFormat::songSelect: return parseSongSelect(lines);
    case ChartFormat::standard: return parseStandard(lines);
    case ChartFormat::chartPro:
    case ChartFormat::songMap: return parseChartPro(lines);
    case ChartFormat::unknown: break;
    }
    // No producer's marks: chord rows stand over the words they are played on, as typed.
    return parseTextChart(lines);
}

ParsedChart parse(std::string_view text) { return parseLines(chartLines(text)); }

}  // namespace selvy::charts
