// The chart PDF reader on any bytes: opening a file as a chart PDF (with every bound checked
// first), its chart read from both views, the look for text when it reads as nothing, and the diagnostics that walk each page's runs, signs
// and font maps. A refusal must be the reader's own (an absent chart, a refusal reason);
// anything else (a crash, a sanitizer report, an exception, a hang) is a finding.
#include "FuzzInput.h"

#include "charts/ChartPdf.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace selvy;
    const auto file = fuzz::scratch() / "Chart.pdf";
    fuzz::writeInput(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const charts::OpenedPdf opened = charts::ChartPdf::open(file);
    if (!opened.pdf) return 0;
    const charts::ChartPdf& pdf = *opened.pdf;
    const charts::ParsedChart chart = charts::parsePDFDocument(pdf);
    (void)charts::noTextToRead(pdf, chart);
    (void)charts::marksReport(pdf);
    (void)charts::fontMapReport(pdf);
    for (size_t page = 1; page <= pdf.pageCount() && page <= 4; ++page) {
        (void)charts::pageLinesReport(pdf, page);
        (void)charts::pageRunsReport(pdf, page);
    }
    return 0;
}
