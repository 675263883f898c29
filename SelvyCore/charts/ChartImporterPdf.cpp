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
    // A PDF that opens is a chart even when it holds no text (its words drawn as outlines or a
    // picture): the review shows the page beside an empty chart the musician can type.
    result.chart = charts::parsePDFDocument(*opened.pdf);
    result.pdf = file;
    return result;
}

}  // namespace selvy::ChartImporter
