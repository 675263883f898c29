/*
 * Reads a chart from disk, as PDF or as plain text, and reports what it refuses as a
 * `ChartFileError` that names the file and tells the user what to do. Both entry points first
 * check the file's kind and size, then look at its first bytes to choose the path; the file's
 * extension plays no part. A PDF is opened and handed to the parser, while text has to pass the
 * size, encoding and emptiness checks before it is parsed. The diagnostics take the same route but
 * collect reports on a chart already parsed.
 */
#include "charts/ChartFile.h"

#include "charts/ChartPdf.h"
#include "charts/ChartText.h"
#include "foundation/Limits.h"
#include "foundation/Text.h"

#include <fstream>

namespace selvy::charts {

namespace {

std::string quoted(const std::filesystem::path& file) { return "\"" + file.string() + "\""; }

// A file shorter than 1024 bytes gives just the bytes it has. One that cannot be opened gives an
// empty string, which does not look like a PDF, so `readChartFile` goes on to `readText`, and that
// reports the failure.
std::string head(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(1024, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The error-code overloads keep the filesystem from throwing its own exceptions, so callers see a
// `ChartFileError`. A missing file, a folder and a failed lookup share the first message. The
// bound here holds for both kinds of chart; `readText` applies its own to text.
void checkReadable(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw ChartFileError(file, "The chart " + quoted(file) + " does not exist or is no file: choose a chart file.");
    const auto size = std::filesystem::file_size(file, error);
    if (error) throw ChartFileError(file, "The chart " + quoted(file) + " cannot be read: check its permissions.");
    if (size > Limits::maxChartFileBytes)
        throw ChartFileError(file, "The chart " + quoted(file) + " is larger than " +
                                       std::to_string(Limits::maxChartFileBytes >> 20) +
                                       " MB, far more than any chart: choose the chart's own PDF or text file.");
}

// Returns an open document or throws, so callers need no null test. The refusal is looked at only
// when there is no document, and a missing refusal counts as `unreadable`.
std::unique_ptr<ChartPdf> openPdf(const std::filesystem::path& file)
{
    OpenedPdf opened = ChartPdf::open(file);
    if (opened.pdf) return std::move(opened.pdf);
    const std::string name = quoted(file);
    switch (opened.refusal.value_or(PdfRefusal::unreadable)) {
    case PdfRefusal::encrypted:
        throw ChartFileError(file, "The chart " + name + " is a password-protected PDF: export it again without a password.");
    case PdfRefusal::tooLarge:
        throw ChartFileError(file, "The chart " + name + " is larger than any chart PDF: choose the chart's own PDF.");
    case PdfRefusal::tooManyPages:
        throw ChartFileError(file, "The chart " + name + " has " + std::to_string(opened.pages) +
                                       " pages; charts of more than " + std::to_string(Limits::maxChartPages) +
                                       " pages are not read: choose the chart's own PDF.");
    case PdfRefusal::pageTooLarge:
        throw ChartFileError(file, "A page of the chart " + name + " holds more than " +
                                       std::to_string(Limits::maxChartPageContentBytes >> 20) +
                                       " MB of drawing, more than any chart: choose the chart's own PDF.");
    case PdfRefusal::pageTooManyStreams:
        throw ChartFileError(file, "A page of the chart " + name + " is drawn from more than " +
                                       std::to_string(Limits::maxChartPageStreams) +
                                       " content streams, more than any chart: choose the chart's own PDF.");
    case PdfRefusal::pageTooBusy:
        throw ChartFileError(file, "A page of the chart " + name + " asks for more than " +
                                       std::to_string(Limits::maxChartPageOperators) +
                                       " drawing steps, more than any chart: choose the chart's own PDF.");
    case PdfRefusal::formsTooDeep:
        throw ChartFileError(file, "A page of the chart " + name + " nests its drawings more than " +
                                       std::to_string(Limits::maxChartFormDepth) +
                                       " deep, more than any chart: choose the chart's own PDF.");
    // Leaves the switch for the general message below, which also ends the function for a value
    // that no case handles.
    case PdfRefusal::unreadable: break;
    }
    throw ChartFileError(file, "The chart " + name + " could not be opened as a PDF; it may be damaged: export it again.");
}

std::string readText(const std::filesystem::path& file)
{
    const auto tooLarge = [&file] {
        return ChartFileError(file, "The chart " + quoted(file) + " is larger than " +
                                        std::to_string(Limits::maxChartTextBytes >> 20) +
                                        " MB, far more than any text chart: choose the chart's own PDF or text file.");
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ChartFileError(file, "The chart " + quoted(file) + " cannot be read: check its permissions.");
    // One byte past the bound is read, so that a file grown since its size was taken is still refused.
    std::string text(Limits::maxChartTextBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Only `bad` tells of a real read error: a file shorter than the buffer sets the end and fail
    // flags as well, and that is the normal case here.
    if (in.bad()) throw ChartFileError(file, "The chart " + quoted(file) + " cannot be read: check its permissions.");
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > Limits::maxChartTextBytes) throw tooLarge();
    // The byte order mark goes before the checks below, so a file that holds nothing else is
    // refused as empty and the mark does not reach the parser as part of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    // Zero bytes are valid UTF-8 and need their own test. It catches, for example, plain English
    // text saved as UTF-16, where every other byte is zero.
    if (!Text::isValidUtf8(text) || text.find('\0') != std::string::npos)
        throw ChartFileError(file, "The file " + quoted(file) +
                                       " is neither a PDF nor a text chart: choose a chart saved as PDF or as UTF-8 text.");
    // An empty file would read as a chart without a line; it is refused, not passed on as one.
    if (Text::trimWhitespace(text).empty())
        throw ChartFileError(file, "The chart " + quoted(file) + " is empty: choose the file that holds the chart.");
    return text;
}

}  // namespace

// The marker may stand anywhere in the given bytes, not just at their start, so a PDF with other
// bytes before its header is still recognised.
bool looksLikePdf(std::string_view headBytes) { return headBytes.find("%PDF-") != std::string_view::npos; }

ParsedChart readChartFile(const std::filesystem::path& file)
{
    checkReadable(file);
    if (looksLikePdf(head(file))) {
        const auto pdf = openPdf(file);
        ParsedChart chart = parsePDFDocument(*pdf);
        // Asked after parsing because the answer depends on the parsed chart as well as the
        // document. A PDF without text to read ends in an error instead of being returned as a
        // chart.
        if (const auto noText = noTextToRead(*pdf, chart)) throw ChartFileError(file, "The chart PDF " + quoted(file) + " " + *noText);
        return chart;
    }
    return parse(readText(file));
}

std::string chartDiagnostics(const std::filesystem::path& file, const ParsedChart& chart)
{
    // The file is checked and opened anew, since `chart` holds only the parsed result. It can
    // therefore throw as `readChartFile` does, and the part of the report already built is then
    // lost.
    checkReadable(file);
    std::string report = defectReport(file.filename().string(), chart) + "\n";
    // The remaining reports describe PDF pages and fonts, so a text chart ends with its defect
    // report.
    if (!looksLikePdf(head(file))) return report;
    const auto pdf = openPdf(file);
    report += marksReport(*pdf);
    // Pages are numbered from 1 here, so the last one equals the page count.
    for (size_t page = 1; page <= pdf->pageCount(); ++page) {
        report += "---- LINES OF PAGE " + std::to_string(page) + " ----\n" + pageLinesReport(*pdf, page);
        report += "---- RUNS OF PAGE " + std::to_string(page) + " ----\n" + pageRunsReport(*pdf, page);
    }
    return report + fontMapReport(*pdf);
}

}  // namespace selvy::charts
