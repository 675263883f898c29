// The PDF side of the chart importer, an object of its own: only programs that read chart PDFs
// link the PDF libraries.
#include "charts/ChartImporter.h"

#include "charts/ChartPdf.h"

namespace selvy::ChartImporter {

ReadResult read(const std::filesystem::path& file)
{
    if (!isPDF(file)) return readText(file);
    ReadResult result;
    const charts::OpenedPdf opened = charts::ChartPdf::open(file);
    if (!opened.pdf) {
        result.error = "Couldn\u2019t open \u201c" + file.filename().string() + "\u201d as a PDF.";
        return result;
    }
    charts::ParsedChart chart = charts::parsePDFDocument(*opened.pdf);
    if (const auto noText = charts::noTextToRead(*opened.pdf, chart)) {
        result.error = "The PDF \u201c" + file.filename().string() + "\u201d " + *noText;
        return result;
    }
    result.chart = std::move(chart);
    result.pdf = file;
    return result;
}

}  // namespace selvy::ChartImporter
