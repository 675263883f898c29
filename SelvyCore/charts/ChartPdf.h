#pragma once

#include "charts/CharacterMap.h"
#include "charts/DrawnAccidentals.h"
#include "charts/ParsedChart.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Chord charts read from PDF files. A chart PDF is seen two ways: its document text, as a
/// PDF text extractor lays it out, feeds the chart text readers; its page content streams,
/// read operator by operator, give the positioned runs of text that the diagnostics show.
/// Positions are in PDF page space (y grows upward). Hostile files are refused by the bounds
/// of `Limits` before any page is read. Any thread; nothing is shared between documents.
namespace selvy::charts {

/// An affine transform (a, b, c, d, tx, ty): a point maps to (a·x + c·y + tx, b·x + d·y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const Affine&) const = default;
};
/// The product that applies `first`, then `second`.
Affine concat(const Affine& first, const Affine& second);
/// `t` moved by (dx, dy) in its own coordinates.
Affine translate(const Affine& t, double dx, double dy);

/// One shown piece of text on a page, placed as the PDF text model draws it (character and word
/// spacing, horizontal scaling and rise applied). `w` reaches from its first character's start to
/// its last one's end: the glyphs are as wide as the font's own widths (those its dictionary
/// declares, else a standard font's metrics) or, for a font that gives neither, half the font size
/// each, and the spacing between them counts; `size` is the font size the matrices give.
struct TextRun {
    std::string text;
    double x = 0, y = 0, w = 0, size = 0;
    /// Where each character starts, from `x`, when they do not share `w` evenly; empty when
    /// they do.
    std::vector<double> starts{};
    /// How wide a blank of the run's font is on the page, when the font gives its widths (so
    /// that `w` ends where its last glyph ends); 0 when the widths are estimated.
    double blank = 0;
    bool operator==(const TextRun&) const = default;
};

/// A piece of a text line on a page: its text, left edge, width and the line's y.
struct Frag {
    std::string text;
    double x = 0, w = 0, y = 0;
    /// Where each character starts, from `x`, when its runs' fonts set them unevenly; empty
    /// when the characters share `w` evenly.
    std::vector<double> starts{};
    bool operator==(const Frag&) const = default;
};

/// The x of each character of the fragment: its own starts, or `w` shared evenly.
std::vector<double> characterXs(const Frag& fragment);

/// Where a page's text comes from: the fonts' character maps alone, or, for the fonts that
/// carry none, also their encodings.
enum class PageTextSource { characterMaps, encodings };

/// A shown character code that has no printable text in its font's character map.
struct UnmappedCode {
    uint32_t code = 0;
    double x = 0, y = 0, size = 0;
};

/// What one page's content stream shows: its text runs in content order and the sharp and flat
/// signs it draws as shapes, in drawing order (at most `Limits::maxChartPageRuns` runs and
/// `Limits::maxChartPageMarks` marks are kept).
struct PageScan {
    std::vector<TextRun> runs;
    std::vector<UnmappedCode> unmapped;  ///< only when asked for
    std::vector<AccidentalMark> marks;
};

/// Why a file is not read as a chart PDF: `pageTooLarge` a page's content inflates past its bound,
/// `pageTooManyStreams` a page lists more content streams than its bound, `pageTooBusy` it draws
/// more operators than its bound, `formsTooDeep` its form objects draw one another deeper than
/// their bound (or draw themselves).
enum class PdfRefusal {
    unreadable,
    encrypted,
    tooLarge,
    tooManyPages,
    pageTooLarge,
    pageTooManyStreams,
    pageTooBusy,
    formsTooDeep
};

class ChartPdf;

/// A page drawn as 32-bit pixels (0xAARRGGBB in native byte order), rows of `bytesPerRow` bytes.
struct RenderedPage {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<unsigned char> pixels;
};

/// An opened chart PDF, or why it was refused (`pages` is the count the file claims).
struct OpenedPdf {
    std::unique_ptr<ChartPdf> pdf;
    std::optional<PdfRefusal> refusal;
    size_t pages = 0;
};

/// Both views of one chart PDF.
class ChartPdf {
public:
    /// Opens the file, checking every bound before the text is extracted.
    static OpenedPdf open(const std::filesystem::path& file);
    ~ChartPdf();

    size_t pageCount() const;
    /// The whole text, pages in order, lines in reading order with their column layout.
    std::string documentText() const;
    /// The runs of page `number` (1-based); absent when there is no such page. A font without a
    /// character map shows no text unless `source` also takes the fonts' encodings.
    std::optional<PageScan> scanPage(size_t number, bool recordUnmapped,
                                     PageTextSource source = PageTextSource::characterMaps) const;
    /// The code-to-text map each font of page `number` is read with, by resource name ("/F1").
    std::map<std::string, CharacterMap> fontMaps(size_t number, PageTextSource source = PageTextSource::characterMaps) const;
    /// The text lines of page `number` as the text extractor finds them, one fragment per line
    /// with the line's bounds in page space (for pages whose fonts carry no character maps).
    std::vector<Frag> fallbackFragments(size_t number) const;
    /// The page (1-based) of every match, in the pages' text ignoring case, of the first of
    /// `phrases` that is found at all, in document order and at most
    /// `Limits::maxChartSearchMatches`; each page is opened once for the whole list. Empty when
    /// none is found or the list is empty; empty phrases are passed over.
    std::vector<size_t> findFirstText(const std::vector<std::string>& phrases) const;
    /// Page `number` (1-based) drawn `width` pixels wide (at most `Limits::maxChartRenderWidth`),
    /// its height in proportion; absent when there is no such page or it cannot be drawn.
    std::optional<RenderedPage> renderPage(size_t number, int width) const;

private:
    struct Impl;
    explicit ChartPdf(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

/// The chart of a PDF file; absent when the file is refused or cannot be opened as a PDF.
std::optional<ParsedChart> parsePDF(const std::filesystem::path& file);
/// The chart of an opened PDF: its document text read by the chart text readers; a Chart Pro
/// chart (or one of no known layout) is then read again from its pages, as a song map or with
/// its chords placed over the syllables below them and the notes under its headings.
ParsedChart parsePDFDocument(const ChartPdf& pdf);
/// How the reader takes a page's text: through its fonts' character maps; when they show no
/// text at all, through the fonts' encodings too. Absent when there is no such page.
std::optional<PageScan> readPageText(const ChartPdf& pdf, size_t number, bool recordUnmapped,
                                     PageTextSource* source = nullptr);
/// The fragments of every page, in page order: the page's runs (`readPageText`) with its drawn
/// signs glued into fragments, or the text extractor's lines for a page whose runs give none.
std::vector<std::vector<Frag>> readPages(const ChartPdf& pdf);
/// The fragments of one page as `readPages` reads them.
std::vector<Frag> readPageFragments(const ChartPdf& pdf, size_t number);
/// True when some page shows text (to the text extractor, or through its fonts' maps or
/// encodings); false for a PDF whose marks are all drawn shapes or pictures.
bool holdsText(const ChartPdf& pdf);
/// For a chart read from the PDF as nothing at all (no title, an empty body) whose PDF holds no
/// text: the rest of the sentence that names the file ("has no text to read: … export the chart
/// with its text …"). Absent for any other chart.
std::optional<std::string> noTextToRead(const ChartPdf& pdf, const ParsedChart& chart);

/// The class of notation a chord token is written in.
enum class ChartNotation { letter, number, roman, solfege, other };
ChartNotation chordNotation(std::string_view token);

/// "OK  name", or "DEFECTS(n)  name" and one line per defect: section words outside headings,
/// bracketed tokens that are no chords, and letters in a numbers chart or numbers in a letter one.
std::string defectReport(std::string_view fileName, const ParsedChart& chart);
/// The defect report of a chart PDF file; "OPEN-FAIL name" when it does not open.
std::string defectReportOfFile(const std::filesystem::path& file);
/// Per page, the count of drawn sharps and flats and each one's position, in reading order.
std::string marksReport(const ChartPdf& pdf);
/// One line per fragment of the page in reading order: position, width and text.
std::string pageLinesReport(const ChartPdf& pdf, size_t page);
/// One line per run of the page in content order: position, width, size and text.
std::string pageRunsReport(const ChartPdf& pdf, size_t page);
/// Per page: each font's map size, accidental and symbol targets, codes without printable
/// text, and the shown codes that have none ("UNMAPPED CIDs").
std::string fontMapReport(const ChartPdf& pdf);
/// "U+0041" for each scalar of the text.
std::vector<std::string> scalarCodes(std::string_view text);

}  // namespace selvy::charts
