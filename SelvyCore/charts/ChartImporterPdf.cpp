// The PDF side of the chart importer, an object of its own: only programs that read chart PDFs
// link the PDF libraries.
#include "charts/ChartImporter.h"

#include "charts/ChartPdf.h"

namespace selvy::ChartImporter {

ReadResult read(const std::filesystem::path& file)
{
    if (!isPDF(file)) return readText(file);
    ReadResult result;
    if (auto chart = charts::parsePDF(file)) {
        result.chart = std::move(chart);
        result.pdf = file;
    } else {
        result.error = "Couldn\u2019t open \u201c" + file.filename().string() + "\u201d as a PDF.";
    }
    return result;
}

}  // namespace selvy::ChartImporter
