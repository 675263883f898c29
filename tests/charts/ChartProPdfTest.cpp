// Chart Pro PDFs written byte for byte: two columns with chords over lyrics, raised extensions,
// kerned text, sharps and flats drawn as shapes, song maps, pages without character maps, and the
// reports on how they read.
#include "charts/ChartFile.h"
#include "charts/ChartPdf.h"
#include "charts/ChartExpectations.h"
#include "charts/ChartPrinters.h"
#include "fixtures/ChartPdfFixtures.h"
#include "foundation/Limits.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace selvy::charts {
namespace {

namespace fs = std::filesystem;
using test::PdfFixtureFont;
using test::PdfFixturePage;
using test::showTwoByte;

// Writes text as a PDF hex string with one two-byte code per byte, so "A" becomes <0041>. It suits
// ASCII alone: a character of several UTF-8 bytes would turn into several codes.
std::string codes(const std::string& text)
{
    std::string hex;
    // Read as unsigned so that a byte above 127 is not sign-extended into more than four digits.
    for (unsigned char c : text) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%04X", c);
        hex += buffer;
    }
    return "<" + hex + ">";
}

/// A sharp (two full strokes) or a flat (a stem and a low bowl) drawn with its lower-left corner
/// at (x, y), inside its own transformation.
std::string drawnSharp(double x, double y)
{
    // The translation sits between q and Q, so it does not move whatever is drawn next. Both
    // strokes are closed outlines painted by one fill: one spans x 0 to 1, the other 4 to 5, each
    // 8 units tall.
    return "q 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) +
           " cm 0 0 m 0 8 l 1 8 l 1 0 l h 4 0 m 4 8 l 5 8 l 5 0 l h f Q\n";
}
std::string drawnFlat(double x, double y)
{
    return "q 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " cm 0 0 m 0 9 l 0.8 9 l 0.8 4 l 4 4.5 l 4 1 l 0.8 0 l h f Q\n";
}

/// Page 1 of a one-page fixture PDF of the content, scanned.
PageScan firstPageScan(const std::string& content)
{
    test::TempDir dir;
    const fs::path file = dir / "page.pdf";
    test::writeFixturePdf(file, {PdfFixturePage{content}});
    const OpenedPdf opened = ChartPdf::open(file);
    // A function that returns a value cannot use ASSERT_TRUE, so the failure is recorded and an
    // empty scan returned, which callers can still examine without a crash.
    EXPECT_TRUE(opened.pdf);
    if (!opened.pdf) return {};
    return opened.pdf->scanPage(1, false).value_or(PageScan{});
}

/// Paths that look like nothing: a rectangle drawn with "re" alone, a sharp ended as a clip, a
/// square and a shape twelve units tall.
std::string drawnNoise()
{
    // The rectangle is 5 by 8, the outer size of a drawn sharp, and the second path repeats the
    // sharp's outline exactly but is never painted. Neither size nor outline alone may therefore
    // make a mark.
    return "400 100 5 8 re f\n"
           "q 1 0 0 1 420 100 cm 0 0 m 0 8 l 1 8 l 1 0 l h 4 0 m 4 8 l 5 8 l 5 0 l h n Q\n"
           "440 100 m 446 100 l 446 106 l 440 106 l h f\n"
           "460 100 m 460 112 l 465 112 l 465 100 l h f\n";
}

/// Page one of a two-column Chart Pro chart.
std::string chartProPageOne()
{
    std::string c;
    c += showTwoByte("Lanterns On The Water", 60, 760);
    c += showTwoByte("The Harbour Choir", 60, 742);
    c += showTwoByte("Key: D  Tempo: 118  Time: 4/4", 60, 724);
    // Left column.
    c += showTwoByte("VERSE 1", 60, 690);
    c += showTwoByte("Drums in", 60, 674);
    // Characters at full size are 6 units wide, so a chord at x 60 + 6n stands over character n of
    // the lyric. F at 108 is over character 8, "grace"; B at 144 over 14, "how"; C at 204 over 24,
    // "the". The signs are drawn one unit past their letter's end, and the 7 is set 5 units higher
    // in size 8.
    c += showTwoByte("G", 60, 658) + showTwoByte("F", 108, 658) + drawnSharp(115, 657) + showTwoByte("B", 144, 658) +
         drawnFlat(151, 657) + showTwoByte("C", 204, 658) + showTwoByte("7", 211, 663, 8);
    c += showTwoByte("Amazing grace how sweet the sound", 60, 642);
    // The raised 1 after D is expected to vanish from the chord, while the raised 13 stays with
    // its A. G1 is set at full size, so it is kept as written and brings the one warning of this
    // case.
    c += showTwoByte("D", 60, 618) + showTwoByte("1", 67, 623, 8) + showTwoByte("G1", 126, 618) + showTwoByte("A", 178, 618) +
         showTwoByte("13", 185, 623, 8);
    // No space character is shown between the two strings. The -250 moves the next one right by
    // 250/1000 of 12, that is 3 units, and this gap has to be read as the space in "That saved".
    c += "BT /F1 12 Tf 60 602 Td [" + codes("That") + " -250 " + codes("saved a wretch like me") + "] TJ ET\n";
    // Right column.
    c += showTwoByte("CHORUS x2", 330, 690);
    // F at 408 is 78 units, or 13 characters, into the line and so stands over "until". The 'm'
    // follows the drawn sharp as a run of its own and must still join it as F#m.
    c += showTwoByte("B", 330, 674) + drawnFlat(337, 673) + showTwoByte("F", 408, 674) + drawnSharp(415, 673) +
         showTwoByte("m", 419, 674);
    c += showTwoByte("We will sing until the morning comes", 330, 658);
    // No lyric follows this row, so its chords are expected as a line of their own, "[C] [G]".
    c += showTwoByte("C", 330, 634) + showTwoByte("G", 400, 634);
    // Page furniture.
    c += showTwoByte("mtID: 4242", 60, 40) + showTwoByte("Page 1/1", 480, 40);
    return c;
}

// The first part returned holds the title and key line, each later one a map row. Rows are 24
// units apart with the note 48 units right of its cell, and an empty note draws nothing.
std::vector<std::string> mapRowsContent(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::vector<std::string> content = {showTwoByte("Lanterns On The Water", 72, 760) +
                                        showTwoByte("Key: D  Tempo: 118  Time: 4/4", 72, 740)};
    double y = 700;
    for (const auto& [cell, note] : rows) {
        content.push_back(showTwoByte(cell, 72, y) + (note.empty() ? "" : showTwoByte(note, 120, y)));
        y -= 24;
    }
    return content;
}

std::string concatenated(const std::vector<std::string>& parts)
{
    std::string all;
    for (const std::string& part : parts) all += part;
    return all;
}

// The pages are written by writeFixturePdf, and the values after them are what expectChartRead
// must find in the file.
struct PdfCase {
    const char* label;
    std::vector<PdfFixturePage> pages;
    ChartFormat format;
    std::string body;
    std::vector<ChartSectionCue> cues;
    std::vector<std::string> warnings;
};

void PrintTo(const PdfCase& c, std::ostream* os) { *os << c.label; }

class ReadsChartProPdfs : public testing::TestWithParam<PdfCase> {};

TEST_P(ReadsChartProPdfs, FromTheirPages)
{
    const PdfCase& c = GetParam();
    test::TempDir dir;
    const fs::path file = dir / "chart.pdf";
    test::writeFixturePdf(file, c.pages);
    expectChartRead(file, c.format, c.body, c.cues, c.warnings);
}

// The reader spells the cells out, V1 as "Verse 1" for instance, and a row without a note still
// gives a cue with an empty one. Five rows are enough for a song map, and the first three are also
// used alone as a page that is not one.
const std::vector<std::pair<std::string, std::string>> kMap = {
    {"I", "Piano line"}, {"V1", "Drums in"}, {"C", "Full groove"}, {"V2", ""}, {"C", ""}};

// Text shown in /F2 has no character map, so pages using it test the other way of reading text.
const std::vector<PdfFixtureFont> kTwoFonts = {PdfFixtureFont{}, {"/F2", PdfFixtureFont::Kind::winAnsiOnly, ""}};

/// A Chart Pro page whose chord row sets the sharp of 'D/F#' as a run of its own, right where
/// 'D/F' ends (three characters of six units from x 72).
std::string slashChordWithItsSharpApart()
{
    // The '#' starts at 91, one unit after 'D/F' ends at 90, and must join it. G at 156 is 84
    // units, or 14 characters, from the lyric's start and so belongs to "how".
    return showTwoByte("Lanterns On The Water", 72, 760) + showTwoByte("Key: D  Tempo: 118  Time: 4/4", 72, 740) +
           showTwoByte("VERSE 1", 72, 700) + showTwoByte("D/F", 72, 676) + showTwoByte("#", 91, 676) +
           showTwoByte("G", 156, 676) + showTwoByte("Amazing grace how sweet", 72, 660);
}

/// A song map in two columns: cells at x 72 and 320, each with its note 28 units to the right.
std::string songMapInTwoColumns()
{
    const std::vector<std::pair<std::string, std::string>> left = {{"I", "Piano line"}, {"V1", "Drums in"}, {"C", "Full groove"}};
    const std::vector<std::pair<std::string, std::string>> right = {{"V2", "Breakdown"}, {"C", "All in"}, {"O", "Softly"}};
    std::string content = showTwoByte("Lanterns On The Water", 72, 760) + showTwoByte("Key: D  Tempo: 118  Time: 4/4", 72, 740);
    // Both columns start at y 700, so cells of the left and right share their lines. The expected
    // order still runs down the left column first: Intro, Verse 1, Chorus, then Verse 2.
    for (const auto& [column, x] : {std::pair{&left, 72.0}, std::pair{&right, 320.0}}) {
        double y = 700;
        for (const auto& [cell, note] : *column) {
            content += showTwoByte(cell, x, y) + showTwoByte(note, x + 28, y);
            y -= 24;
        }
    }
    return content;
}

// The cases around song maps mark where one ends: five rows are a map with an empty body, the same
// rows with a spelled-out "VERSE 3" below are a chart, and so are three rows alone, which then
// give no cues. The last two cases cover missing character maps, first on one page of two and then
// on the whole file, and in both the lyrics and headings must survive.
INSTANTIATE_TEST_SUITE_P(
    ChartPdf, ReadsChartProPdfs,
    testing::Values(
        PdfCase{"two columns with drawn accidentals raised extensions and kerning",
                {PdfFixturePage{chartProPageOne()}},
                ChartFormat::chartPro,
                "{Verse 1}\n[G]Amazing [F#]grace [Bb]how sweet [C7]the sound\n[D]That saved [G1]a wretch [A13]like me\n"
                "{Chorus}\n[Bb]We will sing [F#m]until the morning comes\n[C] [G]",
                {{"Verse 1", "Drums in"}, {"Chorus", ""}},
                {"Check chord [G1]: “[D]That saved [G1]a wretch [A13]like me”"}},
        PdfCase{"a song map", {PdfFixturePage{concatenated(mapRowsContent(kMap))}}, ChartFormat::songMap, "",
                {{"Intro", "Piano line"}, {"Verse 1", "Drums in"}, {"Chorus", "Full groove"}, {"Verse 2", ""}, {"Chorus", ""}},
                {}},
        PdfCase{"a song map in two columns",
                {PdfFixturePage{songMapInTwoColumns()}},
                ChartFormat::songMap,
                "",
                {{"Intro", "Piano line"}, {"Verse 1", "Drums in"}, {"Chorus", "Full groove"}, {"Verse 2", "Breakdown"},
                 {"Chorus", "All in"}, {"Outro", "Softly"}},
                {}},
        PdfCase{"a slash chord whose sharp is a run of its own",
                {PdfFixturePage{slashChordWithItsSharpApart()}},
                ChartFormat::chartPro,
                "{Verse 1}\n[D/F#]Amazing grace [G]how sweet",
                {{"Verse 1", ""}},
                {}},
        PdfCase{"a map with a spelled-out heading is a chart",
                {PdfFixturePage{concatenated(mapRowsContent(kMap)) + showTwoByte("VERSE 3", 72, 500)}},
                ChartFormat::chartPro,
                "{Verse 3}",
                {{"Verse 3", ""}},
                {}},
        PdfCase{"three map rows are a chart",
                {PdfFixturePage{concatenated(mapRowsContent({kMap[0], kMap[1], kMap[2]}))}},
                ChartFormat::chartPro,
                "Lanterns On The Water\nI Piano line",
                {},
                {}},
        PdfCase{"a page without character maps keeps its lyrics beside a page with them",
                {PdfFixturePage{test::linesContent({"Lanterns", "Key: D  Tempo: 118", "VERSE 1", "D", "Lanterns on the water"})},
                 PdfFixturePage{"BT /F2 12 Tf 72 700 Td (CHORUS) Tj ET BT /F2 12 Tf 72 680 Td (We will sing until morning) Tj ET",
                                kTwoFonts}},
                ChartFormat::chartPro,
                "{Verse 1}\n[D]Lanterns on the water\n{Chorus}\nWe will sing until morning",
                {{"Verse 1", ""}, {"Chorus", ""}},
                {}},
        PdfCase{"pages without character maps read through the text lines",
                {PdfFixturePage{"BT /F2 12 Tf 72 740 Td (Lanterns) Tj ET BT /F2 12 Tf 72 724 Td (Key: D  Tempo: 118) Tj ET "
                                "BT /F2 12 Tf 72 700 Td (VERSE 1) Tj ET BT /F2 12 Tf 72 684 Td (G) Tj ET "
                                "BT /F2 12 Tf 72 668 Td (Lanterns on the water) Tj ET",
                                kTwoFonts}},
                ChartFormat::chartPro,
                "{Verse 1}\n[G]Lanterns on the water",
                {{"Verse 1", ""}},
                {}}),
    test::LabelName{});

TEST(ChartPdfRead, ReadsTheFlatSignOfTheKeyLine)
{
    // "Key: E♭" with the flat as its own code in the font's character map.
    std::string map = test::defaultTwoByteMap();
    // The new entry has to stand before endcmap to be part of the map. It lets code 266D read as
    // the flat sign, which the default map is extended for here.
    map.insert(map.find("endcmap"), "1 beginbfchar\n<266D> <266D>\nendbfchar\n");
    const std::string flat = "<266D>";
    // The three strings are shown in one text object without a move between them, so each starts
    // where the last ended and the flat directly follows the E.
    const std::string content = showTwoByte("Lanterns On The Water", 72, 760) + "BT /F1 12 Tf 72 740 Td " + codes("Key: E") +
                                " Tj " + flat + " Tj " + codes("  Tempo: 118  Time: 4/4") + " Tj ET\n" +
                                showTwoByte("VERSE 1", 72, 700) + showTwoByte("Amazing grace", 72, 684);
    test::TempDir dir;
    const fs::path file = dir / "flat.pdf";
    test::writeFixturePdf(file, {PdfFixturePage{content, {PdfFixtureFont{"/F1", PdfFixtureFont::Kind::twoByte, map}}}});
    const auto chart = parsePDF(file);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->format, ChartFormat::chartPro);
    // The key comes back with a plain 'b' even though the page shows the flat sign.
    EXPECT_EQ(chart->key, "Eb");
}

TEST(ChartPdfDiagnostics, ReportsMarksLinesAndFilesThatDoNotOpen)
{
    test::TempDir dir;
    const fs::path file = dir / "Lanterns Numbers.pdf";
    std::string content = showTwoByte("F", 100, 700) + drawnSharp(107, 699) + showTwoByte("C", 100, 650) + drawnSharp(107, 649) +
                          showTwoByte("B", 100, 600) + drawnFlat(107, 599) + drawnNoise() + showTwoByte("100% sure", 72, 550);
    test::writeFixturePdf(file, {PdfFixturePage{content}, PdfFixturePage{""}});
    const OpenedPdf opened = ChartPdf::open(file);
    ASSERT_TRUE(opened.pdf);
    // The noise paths add no mark, so the three drawn signs are all that is counted. A page
    // without marks still gets its line with zeros.
    EXPECT_EQ(marksReport(*opened.pdf), "PAGE 1: 3 marks  (♯ 2, ♭ 1)\n"
                                        "   #  x=107.0 y=699.0 h=8.0\n"
                                        "   #  x=107.0 y=649.0 h=8.0\n"
                                        "   b  x=107.0 y=599.0 h=9.0\n"
                                        "PAGE 2: 0 marks  (♯ 0, ♭ 0)\n");
    // Each sign has been joined to its letter and widens the line, while "100% sure" is nine
    // characters of 6 units, 54 in all.
    EXPECT_EQ(pageLinesReport(*opened.pdf, 1), "  y=700.0 x=100.0 w=11.0  'F#'\n"
                                               "  y=650.0 x=100.0 w=11.0  'C#'\n"
                                               "  y=600.0 x=100.0 w=11.5  'Bb'\n"
                                               "  y=550.0 x=72.0 w=54.0  '100% sure'\n");
    EXPECT_EQ(pageLinesReport(*opened.pdf, 2), "");
    // Page 2 exists but is blank and gives an empty report, whereas page 3 is past the end and
    // gives a message.
    EXPECT_EQ(pageLinesReport(*opened.pdf, 3), "cannot open");

    const fs::path broken = dir / "Broken.pdf";
    // A header with nothing after it cannot be opened as a PDF. The report names the file without
    // its directory.
    test::writeBytes(broken, "%PDF-1.7\n");
    EXPECT_EQ(defectReportOfFile(broken), "OPEN-FAIL Broken.pdf");

    // The command's report holds every part, each page's lines included.
    const std::string report = chartDiagnostics(file, readChartFile(file));
    for (const char* part : {"PAGE 1: 3 marks", "---- LINES OF PAGE 1 ----", "'100% sure'", "---- RUNS OF PAGE 2 ----", "UNMAPPED CIDs"})
        EXPECT_NE(report.find(part), std::string::npos) << part << " in\n" << report;
}

TEST(ChartPdfRead, ReadsPagesOfHugeRunCountsWithinTheirBound)
{
    // Forty thousand single letters on lines of their own: only the bounded number is read.
    std::string content = "BT /F1 1 Tf\n";
    // Each letter moves 4 units down before it is shown, so no two share a line and runs cannot be
    // merged into fewer. The last one lies 160,000 units below the start.
    for (int i = 0; i < 40'000; ++i) content += "0 -4 Td <0041> Tj\n";
    content += "ET\n";
    // The count must meet the limit exactly: the scan stops there but keeps what it has read. This
    // holds as long as the limit stays below 40,000.
    EXPECT_EQ(firstPageScan(content).runs.size(), Limits::maxChartPageRuns);
    test::TempDir dir;
    const fs::path file = dir / "dense.pdf";
    test::writeFixturePdf(file, {PdfFixturePage{content}});
    const auto chart = parsePDF(file);
    ASSERT_TRUE(chart);
    // Reaching the bound must not make the whole file unreadable; a chart still comes back.
    EXPECT_EQ(chart->format, ChartFormat::chartPro);
}

}  // namespace
}  // namespace selvy::charts

namespace selvy::charts {
namespace {

TEST(ChartPdfRead, PlacesTheTextExtractorsLinesInPageSpace)
{
    test::TempDir dir;
    const fs::path file = dir / "helvetica.pdf";
    test::writeFixturePdf(file, {PdfFixturePage{"BT /F2 12 Tf 72 700 Td (VERSE 1) Tj ET BT /F2 12 Tf 300 668 Td (Lanterns on the water) Tj ET",
                                                kTwoFonts}});
    const OpenedPdf opened = ChartPdf::open(file);
    ASSERT_TRUE(opened.pdf);
    const std::vector<Frag> lines = opened.pdf->fallbackFragments(1);
    // The elements are indexed below, so a different count has to end the test here.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "VERSE 1");
    EXPECT_NEAR(lines[0].x, 72, 1);
    EXPECT_EQ(lines[1].text, "Lanterns on the water");
    EXPECT_NEAR(lines[1].x, 300, 1);
    EXPECT_NEAR(lines[1].w, 120, 15);
    // The line's bounds reach a little below the baseline.
    EXPECT_GT(lines[1].y, 662);
    // PDF page space counts y upwards, so the line shown at 668 must come back just below that
    // value and not as a distance from the top.
    EXPECT_LE(lines[1].y, 668);
    // A page past the end gives an empty list and no error.
    EXPECT_TRUE(opened.pdf->fallbackFragments(2).empty());
}

}  // namespace
}  // namespace selvy::charts

namespace selvy::charts {
namespace {

TEST(ChartPdfScan, FindsDrawnSignsThroughTheirTransformations)
{
    // An unmatched Q changes nothing; a sign drawn in a scaled space is found where the page
    // shows it, and after Q the earlier space applies again.
    const std::string content = "Q q 1.2 0 0 1.2 0 0 cm " + drawnSharp(100, 100) + "Q " + drawnFlat(300, 300) +
                                "q 1 0 0 1 50 50 cm 0 0 m 0 8 l 1 8 l 1 0 l h 4 0 m 4 8 l 5 8 l 5 0 l h S Q";
    // The drawnSharp here sits inside a scale of 1.2, so its corner (100, 100) lands at (120, 120)
    // and its height 8 becomes 9.6. The flat comes after the Q and keeps its own 300, 300 and 9.
    // The last sharp is stroked with S instead of filled, and counts as well.
    const std::vector<AccidentalMark> marks = firstPageScan(content).marks;
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].kind, AccidentalKind::sharp);
    // Multiplying by 1.2 is not exact in floating point, so this mark is compared with a
    // tolerance, while the two that are only translated by whole numbers are compared exactly.
    EXPECT_NEAR(marks[0].x, 120, 1e-9);
    EXPECT_NEAR(marks[0].y, 120, 1e-9);
    EXPECT_NEAR(marks[0].size, 9.6, 1e-9);
    EXPECT_EQ(marks[1], (AccidentalMark{AccidentalKind::flat, 300, 300, 9}));
    EXPECT_EQ(marks[2], (AccidentalMark{AccidentalKind::sharp, 50, 50, 8}));
}

}  // namespace
}  // namespace selvy::charts
