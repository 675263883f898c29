// What a PDF font tells of its text beyond a character map: the widths it declares or a
// standard face's metrics, which set each character of a run where it stands, and the encoding
// that names the characters of a font without a map.
#include "charts/ChartPdf.h"
#include "charts/ChartPrinters.h"
#include "charts/PdfFontText.h"
#include "fixtures/ChartPdfFixtures.h"
#include "support/TestSupport.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

namespace selvy::charts {
namespace {

namespace fs = std::filesystem;
using test::PdfFixtureFont;
using test::PdfFixturePage;
using test::showTwoByte;

fs::path groffCourierChart() { return fs::path(KESTROVA_SOURCE_DIR) / "tests/charts/data/groff-courier-chart.pdf"; }

std::vector<TextRun> shownRuns(const std::string& content, std::vector<PdfFixtureFont> fonts)
{
    test::TempDir dir;
    const fs::path file = dir / "runs.pdf";
    test::writeFixturePdf(file, {PdfFixturePage{content, std::move(fonts)}});
    const OpenedPdf opened = ChartPdf::open(file);
    EXPECT_TRUE(opened.pdf);
    if (!opened.pdf) return {};
    const auto scan = opened.pdf->scanPage(1, false);
    return scan ? scan->runs : std::vector<TextRun>{};
}

TEST(PdfFontText, LaysCharactersOutByTheFontsOwnWidths)
{
    // Helvetica's own metrics: H 722, i 222, l 222 thousandths. A font's declared widths win
    // over any standard face's; glyphs all as wide (Courier's 600) share the run evenly, as does a
    // font that gives no widths at all; character spacing a blank wide (Courier's, 6 at size 10)
    // sets glyphs apart as runs of their own.
    struct Case {
        const char* label;
        std::string content;
        std::vector<TextRun> runs;
    };
    const std::vector<Case> cases = {
        {"a standard font without widths advances by its metrics",
         "BT /F4 10 Tf 72 700 Td (Hil) Tj (H) Tj ET",
         {{"Hil", 72, 700, 11.66, 10, {0, 7.22, 9.44}}, {"H", 83.66, 700, 7.22, 10}}},
        {"kerning inside an array moves the characters after it",
         "BT /F4 10 Tf 72 700 Td [(Hi) -100 (l)] TJ ET", {{"Hil", 72, 700, 12.66, 10, {0, 7.22, 10.44}}}},
        {"declared widths, spacing and a scaled matrix",
         "BT /F5 1 Tf 2 0 0 2 0 0 Tm 0.1 Tc (abc) Tj ET", {{"abc", 0, 0, 3.9, 2, {0, 1.2, 1.9}}}},
        {"glyphs all as wide share the run evenly", "BT /F6 10 Tf (GC) Tj ET", {{"GC", 0, 0, 12, 10}}},
        {"character spacing a blank wide sets the glyphs apart", "BT /F6 10 Tf 42 Tc (GC) Tj ET",
         {{"G", 0, 0, 6, 10}, {" ", 6, 0, 42, 10}, {"C", 48, 0, 6, 10}}},
        {"a font of no standard face without widths keeps the estimate", "BT /F2 10 Tf (Hil) Tj ET", {{"Hil", 0, 0, 15, 10}}},
    };
    std::string courierWidths = "/FirstChar 32 /Widths [";
    for (int code = 32; code < 127; ++code) courierWidths += " 600";
    courierWidths += "]";
    const std::vector<PdfFixtureFont> fonts = {{"/F2", PdfFixtureFont::Kind::oneByte, ""},
                                               {"/F4", PdfFixtureFont::Kind::helvetica, ""},
                                               {"/F5", PdfFixtureFont::Kind::helvetica, "", "/FirstChar 97 /Widths [500 250 1000]"},
                                               {"/F6", PdfFixtureFont::Kind::oneByte, "", courierWidths}};
    for (const Case& c : cases) {
        const std::vector<TextRun> runs = shownRuns(c.content, fonts);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.label;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].text) << c.label;
            EXPECT_NEAR(runs[i].x, c.runs[i].x, 1e-9) << c.label;
            EXPECT_NEAR(runs[i].w, c.runs[i].w, 1e-9) << c.label;
            EXPECT_NEAR(runs[i].size, c.runs[i].size, 1e-9) << c.label;
            ASSERT_EQ(runs[i].starts.size(), c.runs[i].starts.size()) << c.label;
            for (size_t j = 0; j < runs[i].starts.size(); ++j) EXPECT_NEAR(runs[i].starts[j], c.runs[i].starts[j], 1e-9) << c.label;
        }
    }
}

TEST(PdfFontText, AGlyphWhoseTextIsABlankIsABlankWhateverItsCode)
{
    // A TrueType subset numbers its glyphs from 1 and maps the blank, here code 3, in its
    // character map; code 32 is another glyph. The blank parts the words by its own width, and
    // word spacing still widens only the single-byte code 32. A blank whose width the font does
    // not declare is measured as a quarter of the size, not as the width of a missing glyph.
    const std::vector<PdfFixtureFont> fonts = {
        {"/F2", PdfFixtureFont::Kind::oneByte,
         "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 3 beginbfchar <01> <0041> <02> <006D> <03> <0020> "
         "endbfchar 1 beginbfchar <20> <0078> endbfchar endcmap",
         "/FirstChar 1 /Widths [600 600 300]"},
        {"/F3", PdfFixtureFont::Kind::oneByte, "", "/FirstChar 65 /Widths [600]"}};
    struct Case {
        const char* label;
        std::string content;
        std::vector<TextRun> runs;
    };
    const std::vector<Case> cases = {
        {"the mapped blank parts two words", "BT /F2 10 Tf 72 700 Td (\\001\\003\\002) Tj ET",
         {{"A m", 72, 700, 15, 10, {0, 6, 9}, 3}}},
        {"word spacing passes the mapped blank by", "BT /F2 10 Tf 72 700 Td 5 Tw (\\001\\003\\002) Tj ET",
         {{"A m", 72, 700, 15, 10, {0, 6, 9}, 3}}},
        // pdfTeX declares no width for the blank its fonts never show (TeX leaves blanks as gaps).
        {"a blank without a declared width is a quarter of the size", "BT /F3 10 Tf 72 700 Td (A) Tj ET",
         {{"A", 72, 700, 6, 10, {}, 2.5}}},
    };
    for (const Case& c : cases) {
        const std::vector<TextRun> runs = shownRuns(c.content, fonts);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.label << ": " << testing::PrintToString(runs);
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].text) << c.label;
            EXPECT_NEAR(runs[i].x, c.runs[i].x, 1e-9) << c.label;
            EXPECT_NEAR(runs[i].w, c.runs[i].w, 1e-9) << c.label;
            EXPECT_NEAR(runs[i].blank, c.runs[i].blank, 1e-9) << c.label;
            EXPECT_EQ(runs[i].starts, c.runs[i].starts) << c.label;
        }
    }
}

TEST(PdfFontText, APageWithoutCharacterMapsIsReadThroughItsFontsEncodings)
{
    // A page whose maps show nothing is read through its fonts' encodings, with their widths;
    // a page whose maps show text keeps to them, so a font without one shows nothing there.
    const OpenedPdf opened = ChartPdf::open(groffCourierChart());
    ASSERT_TRUE(opened.pdf);
    const auto throughMaps = opened.pdf->scanPage(1, false);
    ASSERT_TRUE(throughMaps);
    for (const TextRun& run : throughMaps->runs) EXPECT_EQ(run.text, " ") << "only the wide gaps show";
    PageTextSource source = PageTextSource::characterMaps;
    const auto scan = readPageText(*opened.pdf, 1, false, &source);
    ASSERT_TRUE(scan);
    EXPECT_EQ(source, PageTextSource::encodings);
    std::vector<std::string> texts;
    for (const TextRun& run : scan->runs) texts.push_back(run.text);
    // groff spaces each chord row out by character spacing: its chords stand apart.
    EXPECT_EQ(texts, (std::vector<std::string>{"Amazing Grace", "Key: G", " ", "Tempo: 72", " ", "Time: 3/4", "VERSE 1", "G", " ",
                                               "C", "Amazing grace how sweet", "D", " ", "G", "That saved"}));
    // Courier's glyphs are 0.6 of the size: ten points make six units each.
    EXPECT_NEAR(scan->runs[10].w, 23 * 6.0, 1e-6);
    EXPECT_TRUE(scan->runs[10].starts.empty()) << "glyphs all as wide share the run evenly";
    EXPECT_NEAR(scan->runs[9].x - scan->runs[7].x, 8 * 6.0, 1e-6) << "C stands eight characters after G";

    test::TempDir dir;
    const fs::path mixed = dir / "mixed.pdf";
    test::writeFixturePdf(mixed, {PdfFixturePage{showTwoByte("Amazing", 72, 700) + "BT /F2 12 Tf 72 680 Td (grace) Tj ET",
                                                 {PdfFixtureFont{}, {"/F2", PdfFixtureFont::Kind::winAnsiOnly, ""}}}});
    const OpenedPdf both = ChartPdf::open(mixed);
    ASSERT_TRUE(both.pdf);
    const auto kept = readPageText(*both.pdf, 1, false, &source);
    ASSERT_TRUE(kept);
    EXPECT_EQ(source, PageTextSource::characterMaps);
    ASSERT_EQ(kept->runs.size(), 1u);
    EXPECT_EQ(kept->runs[0].text, "Amazing");
}

TEST(PdfFontText, EncodingsAndGlyphNamesGiveTheirCharacters)
{
    const CharacterMap winAnsi = encodingMap("WinAnsiEncoding", {{0x41, "Aacute"}, {0x42, "no-such-glyph"}, {0x43, "uni266F"}});
    EXPECT_EQ(winAnsi.at(0x61), "a");
    EXPECT_EQ(winAnsi.at(0x92), "’");
    EXPECT_EQ(winAnsi.at(0xE9), "é");
    EXPECT_EQ(winAnsi.at(0x41), "Á");
    EXPECT_FALSE(winAnsi.count(0x42)) << "an unknown glyph name leaves its code without text";
    EXPECT_EQ(winAnsi.at(0x43), "♯");
    const CharacterMap standard = encodingMap("StandardEncoding", {});
    EXPECT_EQ(standard.at(0x27), "’");
    EXPECT_EQ(standard.at(0xAE), "fi");
    EXPECT_EQ(encodingMap("MacRomanEncoding", {}).at(0x8E), "é");
    EXPECT_TRUE(encodingMap("Identity-H", {}).empty());
    const std::vector<std::pair<std::string, std::optional<std::string>>> names = {
        {"eacute", "é"}, {"f_f", "ff"}, {"a.sc", "a"}, {"u1D11E", "𝄞"}, {"quoteright", "’"}, {"g3", std::nullopt}, {"", std::nullopt}};
    for (const auto& [name, text] : names) EXPECT_EQ(glyphNameText(name), text) << name;
}

TEST(PdfFontText, StandardFontsAreKnownByTheirNames)
{
    const std::vector<std::pair<std::string, double>> cases = {
        {"/Courier", 1200}, {"/ABCDEF+Courier-Bold", 1200}, {"/Helvetica", 944}, {"/Helvetica-BoldOblique", 1000},
        {"/ArialMT", 944}, {"/Times-Roman", 1000}, {"/TimesNewRomanPS-BoldItalicMT", 1056}};
    for (const auto& [name, width] : cases) {
        const auto metrics = StandardFontMetrics::named(name);
        ASSERT_TRUE(metrics) << name;
        EXPECT_DOUBLE_EQ(metrics->widthOf("Hi"), width) << name;
    }
    EXPECT_FALSE(StandardFontMetrics::named("/FixtureSerif"));
    EXPECT_DOUBLE_EQ(StandardFontMetrics::named("/Helvetica")->widthOf("é"), 556) << "an accented letter is as wide as its letter";
}

}  // namespace
}  // namespace selvy::charts
