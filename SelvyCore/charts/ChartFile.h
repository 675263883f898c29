#pragma once

#include "charts/ParsedChart.h"
#include "foundation/FileError.h"

#include <filesystem>
#include <string>

/// A chord chart file, PDF or text, read into a chart.
namespace selvy::charts {

/// A chart file that cannot be read. `what()` names the file and says what to do instead.
class ChartFileError : public FileError {
public:
    using FileError::FileError;
};

/// True when the bytes start like a PDF file (its header may follow a little junk).
bool looksLikePdf(std::string_view head);

/// The chart in the file: a PDF is read through its text and pages, anything else must be
/// UTF-8 text. Throws `ChartFileError` for a missing, oversized, damaged, encrypted, empty or
/// binary file, for a PDF past the page, content or drawing bounds, and for a PDF that reads as
/// nothing because it holds no text (its words drawn as outlines or pictures).
ParsedChart readChartFile(const std::filesystem::path& file);

/// The reports on how the file reads: its defects, and for a PDF each page's runs and the
/// fonts' character maps. Throws `ChartFileError` as `readChartFile` does.
std::string chartDiagnostics(const std::filesystem::path& file, const ParsedChart& chart);

}  // namespace selvy::charts
