// Chart PDFs typeset by a real layout library (cairo, with embedded subset fonts and their
// character maps), the kind of file chart apps export.
#include "charts/ChartPdf.h"
#include "charts/ChartExpectations.h"
#include "charts/ChartPrinters.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::charts {
namespace {

namespace fs = std::filesystem;

/// Typesets the lines top down in DejaVu Sans Mono with cairo; false when cairo's Python
/// binding is not installed.
bool typeset(const fs::path& file, const std::vector<std::string>& lines)
{
    // The import runs in an interpreter of its own before anything is written. A machine without
    // the binding therefore yields false here, which the test turns into a skip, while a failure
    // of the real script below counts as a test failure.
    if (test::run("/usr/bin/python3 -c 'import cairo'").exitCode != 0) return false;
    // The script takes the PDF path as its first argument and the lines file as its second.
    // Baselines start 60 units from the top of a 612 by 792 page and move down 16 per line. An
    // empty line still moves y, which leaves the gaps between blocks. A line holding just a form
    // feed ends the page and puts y back to 60 without taking up a line itself.
    std::string script = "import cairo, sys\n"
                         "surface = cairo.PDFSurface(sys.argv[1], 612, 792)\n"
                         "c = cairo.Context(surface)\n"
                         "c.select_font_face('DejaVu Sans Mono')\n"
                         "c.set_font_size(11)\n"
                         "y = 60\n"
                         "for line in open(sys.argv[2], encoding='utf-8').read().split('\\n'):\n"
                         "    if line == '\\f':\n"
                         "        c.show_page(); y = 60; continue\n"
                         "    c.move_to(60, y); c.show_text(line); y += 16\n"
                         "surface.finish()\n";
    // Both helper files get fixed names beside the PDF, so a second call for the same directory
    // overwrites them. The test gives each case its own temporary directory.
    const fs::path scriptFile = file.parent_path() / "typeset.py";
    const fs::path linesFile = file.parent_path() / "lines.txt";
    test::writeBytes(scriptFile, script);
    std::string text;
    // The newline goes between lines, not after the last, so the script's split returns no extra
    // empty line. This relies on the first entry not being empty, since the separator is left out
    // as long as the text is empty.
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    test::writeBytes(linesFile, text);
    const auto result = test::run("/usr/bin/python3 " + test::shellQuote(scriptFile.string()) + " " +
                                  test::shellQuote(file.string()) + " " + test::shellQuote(linesFile.string()));
    // The failure is recorded with Python's error output, and the false result then keeps the
    // caller from reading a PDF that may not have been written.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.exitCode == 0;
}

// One chart and what reading it must give: `lines` goes to typeset, the other values are compared
// with the parsed chart. An entry of "\f" starts a new page. The first entry must be visible text,
// because the test also compares it with the first run scanned on page 1.
struct TypesetCase {
    const char* label;
    std::vector<std::string> lines;
    ChartFormat format;
    std::optional<std::string> title;
    std::optional<std::string> key;
    std::string body;
    std::vector<std::string> warnings;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TypesetCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const TypesetCase& c, std::ostream* os) { *os << c.label; }

class ReadsTypesetCharts : public testing::TestWithParam<TypesetCase> {};

TEST_P(ReadsTypesetCharts, IntoSectionsWithTheirChords)
{
    const TypesetCase& c = GetParam();
    test::TempDir dir;
    const fs::path file = dir / "chart.pdf";
    if (!typeset(file, c.lines)) GTEST_SKIP() << "python3-cairo is not installed";
    const auto chart = parsePDF(file);
    // The checks below dereference the chart, so the test has to stop here when there is none. The
    // asserts on the opened PDF, the scan and its runs guard their uses in the same way.
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->format, c.format);
    EXPECT_EQ(chart->title, c.title);
    EXPECT_EQ(chart->key, c.key);
    EXPECT_EQ(chart->body, c.body);
    EXPECT_EQ(chart->warnings, c.warnings);

    // The page content is read through the embedded fonts' character maps as well.
    const OpenedPdf opened = ChartPdf::open(file);
    ASSERT_TRUE(opened.pdf);
    const auto scan = opened.pdf->scanPage(1, false);
    ASSERT_TRUE(scan);
    ASSERT_FALSE(scan->runs.empty());
    // The script draws each line with a single show_text, so the whole title is expected back as
    // one run, in drawing order the first of the page.
    EXPECT_EQ(scan->runs.front().text, c.lines.front());
}

// The font gives each character the same width, so a chord's column is its character position. In
// the first chart D stands at column 5 and G at 13, where "saved" and "wretch" begin. In the
// second, F♯m at column 5 splits "Lanterns" after "Lante", while B♭ at column 11 lies over a space
// and goes to "the" at 12. "A sus4" is joined into one chord, and page numbers, licence lines and
// the "x2" of a heading stay out of the body.
INSTANTIATE_TEST_SUITE_P(
    ChartPdf, ReadsTypesetCharts,
    testing::Values(
        TypesetCase{"songselect chart with column chords",
                    {"Amazing Grace", "[Traditional]", "Key of G", "", "Verse 1", "G              C            G",
                     "Amazing grace, how sweet the sound", "", "Chorus", "     D       G", "That saved a wretch like me",
                     "", "CCLI Song # 0000000", "© Words: Public Domain"},
                    ChartFormat::songSelect,
                    "Amazing Grace",
                    "G",
                    "{Verse 1}\n[G]Amazing grace, [C]how sweet the [G]sound\n{Chorus}\nThat [D]saved a [G]wretch like me",
                    {}},
        TypesetCase{"chart pro chart with sharps and flats over two pages",
                    {"Lanterns On The Water", "The Harbour Choir", "Key: D  Tempo: 118  Time: 4/4", "VERSE 1", "Drums in",
                     "D    F♯m   B♭", "Lanterns on the water", "Page 1/2", "\f", "CHORUS x2",
                     "G  A sus4", "We will sing until the morning comes", "Page 2/2"},
                    ChartFormat::chartPro,
                    "Lanterns On The Water",
                    "D",
                    "{Verse 1}\n[D]Lante[F♯m]rns on [B♭]the water\n{Chorus}\n[G]We [Asus4]will sing until the morning comes",
                    {"Letter chords from Chart Pro can drop sharps/flats: verify accidentals (the Numbers PDF avoids this)."}}),
    test::LabelName{});

/// Sets a chart the way chart apps export one: DejaVu Sans, each lyric word placed where it
/// falls, chords placed over the words they belong to, raised extensions in small type, and
/// sharps and flats drawn as filled shapes after their letter (a '#' or 'b' right after a chord's
/// letter is drawn; any other sign is text). `body` is Python calling text, lyric, chord, raised
/// and page; false when cairo's Python binding is not installed.
bool typesetPlaced(const fs::path& file, const std::string& body)
{
    if (test::run("/usr/bin/python3 -c 'import cairo'").exitCode != 0) return false;
    // In cairo y grows downwards, so `raised` subtracts 4 to lift its text. `lyric` draws each
    // word separately with no space characters and returns the words' starting x, which the body
    // uses to place chords. `chord` draws the letter, then the shape, then the rest: 'C#m' becomes
    // C, a filled sharp, 7 units of advance and 'm', so no sign exists as text. In 'E/G#' the sign
    // follows the slash part and is shown as a character.
    const std::string script = R"(import cairo, sys
surface = cairo.PDFSurface(sys.argv[1], 612, 792)
c = cairo.Context(surface)
def font(size, bold=False):
    c.select_font_face('DejaVu Sans', cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    c.set_font_size(size)
def text(x, y, s, size=11, bold=False):
    font(size, bold); c.move_to(x, y); c.show_text(s)
    return x + c.text_extents(s).x_advance
def lyric(x, y, line):
    font(11); starts = []
    space = c.text_extents('a b').x_advance - c.text_extents('ab').x_advance
    for word in line.split(' '):
        starts.append(x); c.move_to(x, y); c.show_text(word); x += c.text_extents(word).x_advance + space
    return starts
def sharp(x, y):
    c.move_to(x, y); c.line_to(x + 1, y); c.line_to(x + 1.2, y - 8); c.line_to(x + 0.2, y - 8); c.close_path()
    c.move_to(x + 4, y); c.line_to(x + 5, y); c.line_to(x + 5.2, y - 8); c.line_to(x + 4.2, y - 8); c.close_path(); c.fill()
def flat(x, y):
    for i, (px, py) in enumerate([(0, 0), (0, 9), (0.8, 9), (0.8, 4), (4, 4.5), (4, 1), (0.8, 0)]):
        (c.move_to if i == 0 else c.line_to)(x + px, y - py)
    c.close_path(); c.fill()
def chord(x, y, name):
    x = text(x, y, name[0])
    rest = name[1:]
    if rest[:1] == '#': sharp(x + 1, y + 1); x += 7; rest = rest[1:]
    elif rest[:1] == 'b': flat(x + 1, y + 1); x += 6; rest = rest[1:]
    if rest: text(x, y, rest)
def raised(x, y, s):
    text(x, y - 4, s, 7)
def page():
    c.show_page()
exec(open(sys.argv[2], encoding='utf-8').read())
surface.finish()
)";
    const fs::path scriptFile = file.parent_path() / "place.py";
    const fs::path bodyFile = file.parent_path() / "body.py";
    test::writeBytes(scriptFile, script);
    // The body is run by exec inside the script's own namespace, which is how it reaches the
    // helpers. The script finishes the surface afterwards, so a body calls page() only between
    // pages.
    test::writeBytes(bodyFile, body);
    const auto result = test::run("/usr/bin/python3 " + test::shellQuote(scriptFile.string()) + " " +
                                  test::shellQuote(file.string()) + " " + test::shellQuote(bodyFile.string()));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.exitCode == 0;
}

// `script` is the Python body for typesetPlaced, the values after it are what expectChartRead must
// find. Cues pair a section with the note printed under its heading.
struct PlacedCase {
    const char* label;
    std::string script;
    ChartFormat format;
    std::string body;
    std::vector<ChartSectionCue> cues;
    std::vector<std::string> warnings;
};

void PrintTo(const PlacedCase& c, std::ostream* os) { *os << c.label; }

class ReadsTypesetChartProPages : public testing::TestWithParam<PlacedCase> {};

// The font here is proportional, so unlike in the monospaced charts a chord's word follows from
// measured positions and not from counting columns.
TEST_P(ReadsTypesetChartProPages, WithChordsOverTheirWords)
{
    const PlacedCase& c = GetParam();
    test::TempDir dir;
    const fs::path file = dir / "chart.pdf";
    if (!typesetPlaced(file, c.script)) GTEST_SKIP() << "python3-cairo is not installed";
    expectChartRead(file, c.format, c.body, c.cues, c.warnings);
}

// Drawn at the top of the first page in both cases, down to y 100, so bodies start below that. It
// is wrapped in std::string where used because two character pointers cannot be added.
const char* const kPlacedHeader = "text(60, 60, 'Morning Lanterns', 16, True)\n"
                                  "text(60, 80, 'The Harbour Choir')\n"
                                  "text(60, 100, 'Key: E  Tempo: 96  Time: 4/4')\n";

// In the first case the left column's chord row and the right column's lyric share y 176, so the
// columns must be told apart before chords are paired with lyrics. The small '7' joins C#m to give
// C#m7. In the second case page two has no header and its bridge simply continues the chart, and
// "Build with energy" becomes a cue instead of a lyric.
INSTANTIATE_TEST_SUITE_P(
    ChartPdf, ReadsTypesetChartProPages,
    testing::Values(
        PlacedCase{"two columns with drawn signs and a raised extension",
                   std::string(kPlacedHeader) +
                       "text(60, 140, 'VERSE 1', 11, True)\n"
                       "text(60, 156, 'Softly')\n"
                       "w = lyric(60, 192, 'Morning lanterns over the harbour')\n"
                       "chord(w[0], 176, 'E'); chord(w[1], 176, 'C#m'); raised(w[1] + 19, 176, '7'); chord(w[3], 176, 'Bb')\n"
                       "w = lyric(60, 224, 'Carry every sailor home')\n"
                       "chord(w[0], 208, 'A'); chord(w[2], 208, 'F#'); chord(w[3], 208, 'E')\n"
                       "text(330, 140, 'CHORUS x2', 11, True)\n"
                       "w = lyric(330, 176, 'Sing until the morning')\n"
                       "chord(w[0], 160, 'A'); chord(w[2], 160, 'E/G#')\n"
                       "text(60, 760, 'mtID: 9001'); text(500, 760, 'Page 1/1')\n",
                   ChartFormat::chartPro,
                   "{Verse 1}\n[E]Morning [C#m7]lanterns over [Bb]the harbour\n[A]Carry every [F#]sailor [E]home\n"
                   "{Chorus}\n[A]Sing until [E/G#]the morning",
                   {{"Verse 1", "Softly"}, {"Chorus", ""}},
                   {}},
        PlacedCase{"symbol signs from the font over two pages",
                   std::string(kPlacedHeader) +
                       "text(60, 140, 'VERSE 1', 11, True)\n"
                       "w = lyric(60, 172, 'Morning lanterns over the harbour')\n"
                       "text(w[0], 156, 'F♯m'); text(w[2], 156, 'B♭sus'); raised(w[2] + 26, 156, '4')\n"
                       "text(500, 760, 'Page 1/2')\n"
                       "page()\n"
                       "text(60, 60, 'BRIDGE', 11, True)\n"
                       "text(60, 76, 'Build with energy')\n"
                       "w = lyric(60, 108, 'Carry every sailor home')\n"
                       "text(w[1], 92, 'D♭'); text(w[3], 92, 'G♯')\n"
                       "text(500, 760, 'Page 2/2')\n",
                   ChartFormat::chartPro,
                   "{Verse 1}\n[F♯m]Morning lanterns [B♭sus4]over the harbour\n{Bridge}\nCarry [D♭]every sailor [G♯]home",
                   {{"Verse 1", ""}, {"Bridge", "Build with energy"}},
                   {}}),
    test::LabelName{});

}  // namespace
}  // namespace selvy::charts
