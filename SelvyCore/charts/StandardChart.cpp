/*
 * Reads charts whose sections open with a heading in braces. Until the first named heading, lines
 * go to parseHeaderLine, which looks for title, artist, key, tempo and meter; after it they belong
 * to the section opened last. Body and arrangement are both built from those sections.
 */
#include "charts/ChartText.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <algorithm>

namespace selvy::charts {

ParsedChart parseStandard(const std::vector<std::string>& lines)
{
    ParsedChart chart;
    chart.format = ChartFormat::standard;
    std::vector<SectionBlock> blocks;
    for (const std::string& raw : lines) {
        const std::string line = Text::trimHorizontal(raw);
        if (line.empty()) continue;
        if (isBraceHeading(line)) {
            // Drops the braces, then the blanks inside them: "{ Verse 1 }" gives "Verse 1". The
            // name is otherwise kept as written.
            std::string name = Text::trimHorizontal(std::string_view(line).substr(1, line.size() - 2));
            // A heading without a name ("{ }") opens nothing: the lines after it stay with the
            // section before it rather than vanish with a nameless one.
            if (!name.empty()) blocks.push_back({std::move(name), {}});
            continue;
        }
        if (!blocks.empty())
            appendToLastSection(line, blocks);
        else
            parseHeaderLine(line, chart);
    }
    chart.body = bodyFromSections(blocks);
    chart.arrangement = arrangementFromSections(blocks);
    return chart;
}

// Works on one header line at a time and fills only fields that are still unset, so the first line
// to give a value wins.
void parseHeaderLine(std::string_view line, ParsedChart& chart)
{
    static const Regex keyPattern("[Kk]ey:? *" + keyPatternText());
    // Not preceded by a digit: "1200 bpm" is no tempo of 200.
    static const Regex tempoPattern("(?<!\\d)(\\d{2,3}) *[Bb][Pp][Mm]");
    static const Regex meterPattern("(\\d{1,2}/\\d{1,2})");

    if (!chart.key)
        if (const auto match = keyPattern.search(line)) chart.key = keyAsWritten(match->group(1));
    if (const auto match = tempoPattern.search(line); match && !chart.bpm)
        chart.bpm = parseDecimal(Text::trimHorizontal(match->group(1)));
    if (!chart.timeSig)
        if (const auto match = meterPattern.search(line)) chart.timeSig = Text::trimHorizontal(match->group(1));

    std::vector<std::string> parts;
    size_t start = 0;
    // The text after the last bar is stored before the loop ends, so `parts` has at least one
    // entry and parts[0] exists even for an empty line.
    for (size_t bar = line.find('|');; bar = line.find('|', start)) {
        parts.push_back(Text::trimHorizontal(line.substr(start, bar == std::string_view::npos ? line.npos : bar - start)));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    const auto hasColon = [](const std::string& part) { return part.find(':') != std::string::npos; };
    if (!parts[0].empty() && !hasColon(parts[0]) && !chart.title) chart.title = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // The digit test passes over tempo and meter parts: in "Title | 72 bpm | Artist" the
        // second part is skipped and the third becomes the artist.
        const bool hasDigit = std::any_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (part.empty() || hasColon(part) || hasDigit) continue;
        if (!chart.artist) chart.artist = part;
        break;
    }
}

}  // namespace selvy::charts
