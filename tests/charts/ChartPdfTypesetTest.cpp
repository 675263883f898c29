// Chart PDFs typeset by a real layout library (cairo, with embedded subset fonts and their
// character maps), the kind of file chart apps export.
#include "charts/ChartPdf.h"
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
    if (test::run("/usr/bin/python3 -c 'import cairo'").exitCode != 0) return false;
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
    const fs::path scriptFile = file.parent_path() / "typeset.py";
    const fs::path linesFile = file.parent_path() / "lines.txt";
    test::writeBytes(scriptFile, script);
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    test::writeBytes(linesFile, text);
    const auto result = test::run("/usr/bin/python3 " + test::shellQuote(scriptFile.string()) + " " +
                                  test::shellQuote(file.string()) + " " + test::shellQuote(linesFile.string()));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.exitCode == 0;
}

struct TypesetCase {
    const char* label;
    std::vector<std::string> lines;
    ChartFormat format;
    std::optional<std::string> title;
    std::optional<std::string> key;
    std::string body;
    std::vector<std::string> warnings;
};

void PrintTo(const TypesetCase& c, std::ostream* os) { *os << c.label; }

class ReadsTypesetCharts : public testing::TestWithParam<TypesetCase> {};

TEST_P(ReadsTypesetCharts, IntoSectionsWithTheirChords)
{
    const TypesetCase& c = GetParam();
    test::TempDir dir;
    const fs::path file = dir / "chart.pdf";
    if (!typeset(file, c.lines)) GTEST_SKIP() << "python3-cairo is not installed";
    const auto chart = parsePDF(file);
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
    EXPECT_EQ(scan->runs.front().text, c.lines.front());
}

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
                    "{Verse 1}\n[D][F♯m][B♭]Lanterns on the water\n{Chorus}\n[G][Asus4]We will sing until the morning comes",
                    {"Skipped 1 performance note(s): Drums in",
                     "Letter chords from Chart Pro can drop sharps/flats: verify accidentals (the Numbers PDF avoids this)."}}),
    test::LabelName{});

}  // namespace
}  // namespace selvy::charts
