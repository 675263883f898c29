#pragma once

#include "charts/ParsedChart.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/// A chart file as a chart review starts from it: a PDF read through its text and pages,
/// anything else read as UTF-8 text, and the label that names the format found. Nothing here
/// throws; any thread (a PDF is best read away from the GUI thread).
namespace selvy::ChartImporter {

/// What reading a chart file gave: exactly one of `chart` and `error`; `pdf` only with a chart
/// read from a PDF.
struct ReadResult {
    std::optional<charts::ParsedChart> chart;
    std::optional<std::filesystem::path> pdf;
    std::optional<std::string> error;  ///< one sentence for the user, naming the file
};

/// True when the file's extension, in any letter case, is "pdf".
bool isPDF(const std::filesystem::path& file);

/// The file's whole contents when they are UTF-8 text of at most `Limits::maxChartTextBytes`;
/// absent when the file cannot be read, is larger or is not UTF-8.
std::optional<std::string> text(const std::filesystem::path& file);

/// The chart of a file read as text: `text` parsed, or "Couldn’t read “name”.". Reads no PDF,
/// so a program that calls only this links no PDF library.
ReadResult readText(const std::filesystem::path& file);

/// The chart of the file, chosen by its extension alone. A PDF that does not open gives
/// "Couldn’t open “name” as a PDF."; a text file that cannot be read as UTF-8 gives
/// "Couldn’t read “name”.". A PDF that opens is a chart with its location, also one that holds
/// no text to read (its words drawn as outlines or pictures): whatever the PDF reader makes of
/// it, which reads no shapes as chords. An empty text file is a chart (whatever the text reader
/// makes of it).
ReadResult read(const std::filesystem::path& file);

/// "Detected: SongSelect chart", "Detected: MultiTracks Chart Pro", "Detected: song map",
/// "Detected: standard chart" or "Detected: unknown, best effort".
std::string_view formatLabel(charts::ChartFormat format);

}  // namespace selvy::ChartImporter
