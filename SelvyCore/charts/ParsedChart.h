#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The chart model every chart reader fills, the section blocks readers assemble it from and
/// the detection of a chart text's format. Pure functions; any thread.
namespace selvy::charts {

/// The layout a chart was read as.
enum class ChartFormat { songSelect, chartPro, songMap, standard, unknown };

/// The format's name as written in charts and JSON ("songSelect", "chartPro", ...).
std::string_view formatName(ChartFormat format);
/// The format of that name; absent for any other text.
std::optional<ChartFormat> formatNamed(std::string_view name);

/// A performance note a chart attaches to one of its sections.
struct ChartSectionCue {
    std::string section;
    std::string note;
    bool operator==(const ChartSectionCue&) const = default;
};

/// A chart read into sections. `body` holds "{Section}" lines, each followed by its lyric lines
/// with "[chord]" tokens before the syllables they fall on, joined by "\n" (no final break).
struct ParsedChart {
    ChartFormat format = ChartFormat::unknown;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> key;
    std::optional<double> bpm;
    std::optional<std::string> timeSig;
    std::vector<std::string> arrangement;   ///< section names in playing order
    std::string body;
    std::vector<std::string> warnings;      ///< doubts about the reading, in the order raised
    std::vector<ChartSectionCue> sectionCues;
    bool operator==(const ParsedChart&) const = default;
};

/// One section while a reader walks a chart's lines.
struct SectionBlock {
    std::string name;
    std::vector<std::string> lines;
    bool operator==(const SectionBlock&) const = default;
};

/// Appends the line to the last block; without blocks the line is dropped.
void appendToLastSection(std::string line, std::vector<SectionBlock>& blocks);
/// Writes the pending chords as one line "[G] [C]" into the last block and empties them.
void flushChordTokens(std::vector<std::string>& pending, std::vector<SectionBlock>& blocks);
/// The names of the blocks in order, empty names left out.
std::vector<std::string> arrangementFromSections(const std::vector<SectionBlock>& blocks);
/// The chart body of the blocks; a block with an empty name is left out with its lines.
std::string bodyFromSections(const std::vector<SectionBlock>& blocks);

/// The layout of a chart given as lines (never `songMap`).
ChartFormat detectFormat(const std::vector<std::string>& lines);
/// Lines holding at least three "." and something besides dots and white space.
size_t countDottedLines(const std::vector<std::string>& lines);

/// The two vendor web addresses Chart Pro exports print on every page.
inline constexpr std::string_view kChartProVendorAddress = "multitracks.com";
inline constexpr std::string_view kSecondVendorAddress = "loopcommunity.com";

}  // namespace selvy::charts
