/*
 * Maps chart formats to their names and back, assembles section blocks into a chart's body and
 * arrangement, and guesses the layout of raw chart lines. The append and flush helpers write into
 * the caller's block vector, always at its last entry, so a reader has to open a block before it
 * feeds in lines. The arrangement and the body both pass over nameless blocks, which keeps the two
 * in step.
 */
#include "charts/ParsedChart.h"

#include "charts/ChartText.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <array>
#include <utility>

namespace selvy::charts {

namespace {

constexpr std::array<std::pair<ChartFormat, std::string_view>, 5> kFormatNames{{
    {ChartFormat::songSelect, "songSelect"},
    {ChartFormat::chartPro, "chartPro"},
    {ChartFormat::songMap, "songMap"},
    {ChartFormat::standard, "standard"},
    {ChartFormat::unknown, "unknown"},
}};

}  // namespace

std::string_view formatName(ChartFormat format)
{
    for (const auto& [value, name] : kFormatNames)
        if (value == format) return name;
    return "unknown";
}

std::optional<ChartFormat> formatNamed(std::string_view name)
{
    for (const auto& [value, known] : kFormatNames)
        if (known == name) return value;
    return std::nullopt;
}

void appendToLastSection(std::string line, std::vector<SectionBlock>& blocks)
{
    if (!blocks.empty()) blocks.back().lines.push_back(std::move(line));
}

void flushChordTokens(std::vector<std::string>& pending, std::vector<SectionBlock>& blocks)
{
    if (pending.empty()) return;
    std::string line;
    for (const std::string& token : pending) {
        if (!line.empty()) line += ' ';
        line += "[" + token + "]";
    }
    appendToLastSection(std::move(line), blocks);
    // Cleared even when no block was open and the line was dropped, so chords found before the
    // first heading do not leak into a later section.
    pending.clear();
}

std::vector<std::string> arrangementFromSections(const std::vector<SectionBlock>& blocks)
{
    std::vector<std::string> names;
    for (const SectionBlock& block : blocks)
        if (!block.name.empty()) names.push_back(block.name);
    return names;
}

std::string bodyFromSections(const std::vector<SectionBlock>& blocks)
{
    std::vector<std::string> lines;
    for (const SectionBlock& block : blocks) {
        if (block.name.empty()) continue;
        lines.push_back("{" + block.name + "}");
        lines.insert(lines.end(), block.lines.begin(), block.lines.end());
    }
    return Text::join(lines, "\n");
}

size_t countDottedLines(const std::vector<std::string>& lines)
{
    size_t count = 0;
    for (const std::string& line : lines) {
        size_t dots = 0;
        bool other = false;
        for (char32_t c : Text::codePoints(line)) {
            if (c == U'.')
                ++dots;
            else if (!Text::isWhitespace(c))
                other = true;
        }
        // The dots need not touch: "G . . ." counts, while "..." alone and "G . ." do not.
        if (dots >= 3 && other) ++count;
    }
    return count;
}

ChartFormat detectFormat(const std::vector<std::string>& lines)
{
    // One brace heading anywhere settles the matter, ahead of the marks tested below.
    for (const std::string& line : lines)
        if (isBraceHeading(Text::trimHorizontal(line))) return ChartFormat::standard;

    // Chart Pro is told by the marks its pages carry (song id, vendor address, page markers,
    // credits), never by a "Key: … Tempo: …" line: any chart typed by hand may have one.
    static const Regex bracketKind("\\[(Numbers|Chords)");
    for (const std::string& line : lines)
        if (isChartProMarker(Text::trimHorizontal(line))) return ChartFormat::chartPro;
    // Joined with line feeds, so a mark cannot be pieced together from the end of one line and the
    // start of the next.
    const std::string text = Text::join(lines, "\n");
    const auto contains = [&](std::string_view needle) { return text.find(needle) != std::string::npos; };
    if (contains("CCLI") || bracketKind.matches(text)) return ChartFormat::songSelect;
    // Two dotted lines are not enough; such a chart stays unknown.
    return countDottedLines(lines) >= 3 ? ChartFormat::songSelect : ChartFormat::unknown;
}

}  // namespace selvy::charts
